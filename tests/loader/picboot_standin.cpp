// A stand-in for PICBOOT_M whose answers are made from its arguments, so that a test can see
// that every call reaches it with what the loader passed. Built a second time without
// ReadRawData to stand for an incomplete library.

#include <cstring>

#include "protocol/PicbootApi.h"

namespace {
int32_t closedHandle = 0;
uint8_t rawSent[256];
uint8_t rawCount = 0;
}  // namespace

extern "C" {

int32_t OpenPIC(int32_t connectionId, int32_t reserved, int32_t timeout) {
    return connectionId * 1000 + reserved * 100 + timeout;
}

void ClosePIC(int32_t handle) {
    closedHandle = handle;
}

int16_t SendGetPacket(int32_t handle, uint8_t* buffer, int32_t bytesToSend, int32_t replyLimit,
                      int32_t retries) {
    buffer[bytesToSend] = static_cast<uint8_t>(closedHandle);
    return static_cast<int16_t>(handle + bytesToSend * 10 + retries + replyLimit * 0);
}

int16_t ReadPIC(int32_t, BootRequest* request, uint8_t* buffer) {
    std::memcpy(buffer, &request->address, sizeof request->address);
    return request->dataLength;
}

int16_t WritePIC(int32_t, BootRequest* request, uint8_t* buffer) {
    return static_cast<int16_t>(request->command * 100 + buffer[0]);
}

void SendRawData(int32_t, uint8_t* buffer, uint8_t count) {
    std::memcpy(rawSent, buffer, count);
    rawCount = count;
}

#ifndef WITHOUT_READRAWDATA
int16_t ReadRawData(int32_t, uint8_t* buffer, uint8_t* count) {
    std::memcpy(buffer, rawSent, rawCount);
    const uint8_t wanted = *count;
    *count = rawCount;
    return static_cast<int16_t>(wanted);
}
#endif
}
