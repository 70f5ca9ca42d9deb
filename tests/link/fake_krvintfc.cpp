// A small stand-in for the actuator USB access library, in its C form. Each open gives one end
// of a socket pair; opens come in pairs (writing, then reading handle) and a thread per pair
// answers every 16-byte frame with a reply of the catalogue's length, sent in two parts.
// Built with FAKE_SILENT it accepts frames and never answers; with FAKE_WITHOUT_OPEN it lacks
// USB_OpenDevice.

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "protocol/Commands.h"
#include "protocol/Frame.h"

#define EXPORTED extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kFirstId = 1000;
constexpr int32_t kDevices = 2;

std::mutex guard;
int pendingWriterPeer = -1;
std::vector<int> silentPeers;

bool ReadFrame(int fd, uint8_t* frame) {
    size_t got = 0;
    while (got < mx::kFrameLength) {
        const ssize_t count = ::read(fd, frame + got, mx::kFrameLength - got);
        if (count <= 0) {
            return false;
        }
        got += static_cast<size_t>(count);
    }
    return true;
}

// Data: the code, the frame's first parameter, then zeros; identity answers with product 23.
mx::ByteArray ReplyTo(const uint8_t* frame) {
    const auto code = static_cast<mx::CommandCode>(frame[0]);
    mx::ByteArray data(mx::ReplyLength(code), 0);
    data[0] = frame[0];
    if (code == mx::CmdIdentite) {
        data = {0xF0, 2, 23, 75, 0};
    } else if (data.size() > 1) {
        data[1] = frame[1];
    }
    const uint16_t crc = mx::CalculCrc(data, data.size());
    data.push_back(static_cast<uint8_t>(crc & 0xFF));
    data.push_back(static_cast<uint8_t>(crc >> 8));
    return data;
}

void Answer(int writerPeer, int readerPeer) {
    uint8_t frame[mx::kFrameLength];
    while (ReadFrame(writerPeer, frame)) {
        const mx::ByteArray reply = ReplyTo(frame);
        const size_t half = reply.size() / 2;
        ::send(readerPeer, reply.data(), half, MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::send(readerPeer, reply.data() + half, reply.size() - half, MSG_NOSIGNAL);
    }
    ::close(writerPeer);
    ::close(readerPeer);
}

}  // namespace

EXPORTED int32_t USB_GetDeviceCount(void) {
    return kDevices;
}

EXPORTED int32_t USB_GetDeviceUniqueID(int32_t deviceNumber) {
    return kFirstId + deviceNumber;
}

#ifdef FAKE_SILENT
constexpr bool kSilent = true;
#else
constexpr bool kSilent = false;
#endif

namespace {

[[maybe_unused]] intptr_t OpenDevice(int32_t uniqueId) {
    if (uniqueId < kFirstId || uniqueId >= kFirstId + kDevices) {
        return -1;
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return -1;
    }
    const std::lock_guard<std::mutex> lock(guard);
    if (kSilent) {
        silentPeers.push_back(ends[1]);  // kept open: a read on the handle would wait forever
    } else if (pendingWriterPeer < 0) {
        pendingWriterPeer = ends[1];
    } else {
        std::thread(Answer, pendingWriterPeer, ends[1]).detach();
        pendingWriterPeer = -1;
    }
    return ends[0];
}

}  // namespace

#ifndef FAKE_WITHOUT_OPEN
EXPORTED intptr_t USB_OpenDevice(int32_t uniqueId) {
    return OpenDevice(uniqueId);
}
#endif
