#include "loader/TracingBootloader.h"

#include <vector>

#include "platform/Trace.h"

namespace mx {

int32_t TracingBootloader::OpenPIC(int32_t connectionId, int32_t reserved, int32_t timeout) {
    return library_.OpenPIC(connectionId, reserved, timeout);
}

void TracingBootloader::ClosePIC(int32_t handle) {
    library_.ClosePIC(handle);
}

int16_t TracingBootloader::SendGetPacket(int32_t handle, uint8_t* buffer, int32_t bytesToSend,
                                         int32_t replyLimit, int32_t retries) {
    trace::Frame(device_, '>', buffer, bytesToSend > 0 ? static_cast<size_t>(bytesToSend) : 0);
    const int16_t result = library_.SendGetPacket(handle, buffer, bytesToSend, replyLimit, retries);
    received(buffer, result);
    return result;
}

int16_t TracingBootloader::ReadPIC(int32_t handle, BootRequest& request, uint8_t* buffer) {
    sent(request, nullptr);
    const int16_t result = library_.ReadPIC(handle, request, buffer);
    received(buffer, result);
    return result;
}

int16_t TracingBootloader::WritePIC(int32_t handle, BootRequest& request, uint8_t* buffer) {
    sent(request, buffer);
    const int16_t result = library_.WritePIC(handle, request, buffer);
    if (result < 0) {
        received(nullptr, 0);
    }
    return result;
}

void TracingBootloader::SendRawData(int32_t handle, uint8_t* buffer, uint8_t count) {
    trace::Frame(device_, '>', buffer, count);
    library_.SendRawData(handle, buffer, count);
}

int16_t TracingBootloader::ReadRawData(int32_t handle, uint8_t* buffer, uint8_t& count) {
    const int16_t result = library_.ReadRawData(handle, buffer, count);
    received(buffer, result);
    return result;
}

void TracingBootloader::sent(const BootRequest& request, const uint8_t* data) {
    if (!trace::Enabled()) {
        return;
    }
    std::vector<uint8_t> bytes = {
        request.command, request.dataLength, static_cast<uint8_t>(request.address),
        static_cast<uint8_t>(request.address >> 8), static_cast<uint8_t>(request.address >> 16)};
    if (data != nullptr) {
        bytes.insert(bytes.end(), data, data + request.dataLength);
    }
    trace::Frame(device_, '>', bytes.data(), bytes.size());
}

void TracingBootloader::received(const uint8_t* bytes, int count) {
    trace::Frame(device_, '<', bytes,
                 bytes != nullptr && count > 0 ? static_cast<size_t>(count) : 0);
}

}  // namespace mx
