// libKRVINTFC.so: the actuator USB access library, reaching the devices of mx33sim.
// A handle is a connected socket whose reads and writes time out after HandleTimeoutMs().

#include <unistd.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/KrvintfcApi.h"
#include "sim/Client.h"
#include "sim/Wire.h"

namespace {

using namespace mx::sim;

std::optional<std::vector<int32_t>> PluggedDevices() {
    const Greeting greeting =
        Greet(DefaultSocketPath(), EncodeHello({HelloKind::List, {}, 0, {}}), HandleTimeoutMs());
    if (greeting.fd < 0) {
        return std::nullopt;
    }
    ::close(greeting.fd);
    return ParseDeviceList(greeting.answer);
}

}  // namespace

#define KRVINTFC_EXPORT extern "C" __attribute__((visibility("default")))

KRVINTFC_EXPORT int32_t USB_GetDeviceCount(void) {
    const auto devices = PluggedDevices();
    return devices ? static_cast<int32_t>(devices->size()) : 0;
}

// -1 when there is no device of that number.
KRVINTFC_EXPORT int32_t USB_GetDeviceUniqueID(int32_t deviceNumber) {
    const auto devices = PluggedDevices();
    if (!devices || deviceNumber < 0 || deviceNumber >= static_cast<int32_t>(devices->size())) {
        return -1;
    }
    return (*devices)[static_cast<size_t>(deviceNumber)];
}

KRVINTFC_EXPORT intptr_t USB_OpenDevice(int32_t uniqueId) {
    const int timeoutMs = HandleTimeoutMs();
    const Greeting greeting =
        Greet(DefaultSocketPath(), EncodeHello({HelloKind::Open, Protocol::Krv, uniqueId, {}}),
              timeoutMs);
    if (greeting.fd < 0) {
        return -1;
    }
    if (greeting.answer != "OK" || !SetTimeouts(greeting.fd, timeoutMs)) {
        ::close(greeting.fd);
        return -1;
    }
    return greeting.fd;
}
