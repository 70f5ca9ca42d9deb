#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace mx::sim {

// The languages spoken on a device connection, named in the hello. Krv ("KRV"): the actuator
// frames of the USB access library (libKRVINTFC.so), answered by the application firmware.
// Picboot ("PICBOOT"): the packets of the bootloader library (libPICBOOT_M.so): the bootload
// request to the application, then the requests of the PIC18 bootloader (sim/Bootloader.h),
// answered on the same connection.
enum class Protocol { Krv, Picboot };

const char* ProtocolName(Protocol protocol);
std::optional<Protocol> ProtocolByName(std::string_view name);

// Whether a packet of `length` bytes can be a message of `protocol`; anything else on a device
// connection is garbage and ends the connection.
bool FitsProtocol(Protocol protocol, size_t length);

}  // namespace mx::sim
