#pragma once

#include <cstddef>
#include <cstdint>

namespace mx::sim {

// The links of our bootloader library to the simulator, one a handle: on POSIX a Unix socket
// whose descriptor is the handle, on Windows a TCP connection behind a number of its own. A
// wait for a reply lasts no longer than the time-out the link was opened with.

// A link to the bootloader of device `connectionId`; -1 when the simulator refused or is not
// there.
int32_t OpenBootLink(int32_t connectionId, int timeoutMs);
// Closes a link this library opened; any other value is left alone.
void CloseBootLink(int32_t handle);
bool IsBootLink(int32_t handle);

// Drops replies that came too late for an earlier request, without waiting.
void DiscardStaleBootReplies(int32_t handle);
// True when the whole packet went.
bool SendBootPacket(int32_t handle, const uint8_t* data, size_t length);

enum class BootReply { Packet, None, Closed };
// One reply packet into `reply`, of which at most `capacity` bytes are kept (`length`); None when
// none came within the link's time-out, Closed when the simulator ended the link.
BootReply ReceiveBootPacket(int32_t handle, uint8_t* reply, size_t capacity, size_t& length);

}  // namespace mx::sim
