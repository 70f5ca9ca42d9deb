#pragma once

// The C functions of the bootloader library PICBOOT_M. The loader resolves them at run time;
// our own library over the simulator defines them.

#include <cstdint>

#include "protocol/BootProtocol.h"

extern "C" {
int32_t OpenPIC(int32_t connectionId, int32_t reserved, int32_t timeout);
void ClosePIC(int32_t handle);
int16_t SendGetPacket(int32_t handle, uint8_t* buffer, int32_t bytesToSend, int32_t replyLimit,
                      int32_t retries);
int16_t ReadPIC(int32_t handle, BootRequest* request, uint8_t* buffer);
int16_t WritePIC(int32_t handle, BootRequest* request, uint8_t* buffer);
void SendRawData(int32_t handle, uint8_t* buffer, uint8_t count);
int16_t ReadRawData(int32_t handle, uint8_t* buffer, uint8_t* count);
}

namespace mx::boot {
using OpenPICFunction = decltype(&::OpenPIC);
using ClosePICFunction = decltype(&::ClosePIC);
using SendGetPacketFunction = decltype(&::SendGetPacket);
using ReadPICFunction = decltype(&::ReadPIC);
using WritePICFunction = decltype(&::WritePIC);
using SendRawDataFunction = decltype(&::SendRawData);
using ReadRawDataFunction = decltype(&::ReadRawData);
}  // namespace mx::boot
