#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/Protocol.h"

namespace mx::sim {

// Between our device libraries and mx33sim: a Unix socket of type SOCK_SEQPACKET, so that each
// write is one packet and a frame keeps its length. The first packet of a connection is a hello
// in text, answered by one text packet:
//
//   "MX33SIM/1 LIST"             -> "OK 33001 32907 19005"  (plugged devices), then closed
//   "MX33SIM/1 OPEN KRV 33001"   -> "OK", then frames and replies as packets on this connection
//                                   (reply routing: see Routing.h); or "ERR reason", then closed
//   "MX33SIM/1 OPEN PICBOOT 33001" -> the same for bootloader packets, answered on the same
//                                   connection (see sim/Bootloader.h)
//   "MX33SIM/1 CTL drop 3"       -> "OK\n" + output, or "ERR reason", in one or more packets
//                                   and an end packet (see ControlAnswerPackets), then closed
//   "MX33SIM/1 OPEN KRV 33001 TERMINAL" -> "OK /dev/pts/7": the frames go over that terminal,
//                                   which stands for the device's port (one write a frame, raw,
//                                   replies routed as for a connection); the terminal is the
//                                   opener's once it closes this connection, and the device
//                                   handle ends when the last opener of the terminal closes it
//
// A connection whose first packet is not a hello is logged and dropped.
//
// The same is spoken over TCP on 127.0.0.1 (mx33sim serve --tcp PORT), where each packet goes
// with its length first (FramePacket): our Windows libraries reach the simulator so, and open
// their device handles as terminals, which wine gives them as serial ports.
constexpr std::string_view kHelloMagic = "MX33SIM/1";
constexpr size_t kMaxHelloLength = 1024;

// A control answer may be far longer than one packet can be (a dump of a full flash is about
// 500 KB), so it goes in parts of at most kAnswerPartLength bytes, then the end packet
// "MX33SIM/1 END <total length>", which lets the reader tell a whole answer from a cut one.
constexpr size_t kAnswerPartLength = 32 * 1024;

std::vector<std::string> ControlAnswerPackets(const std::string& answer);
// The total length announced by an end packet; nothing when `packet` is not one.
std::optional<size_t> ParseAnswerEnd(std::string_view packet);

enum class HelloKind { List, Open, Control };

struct Hello {
    HelloKind kind = HelloKind::List;
    Protocol protocol = Protocol::Krv;  // Open
    int32_t uid = 0;                    // Open
    std::vector<std::string> words;     // Control
    bool terminal = false;              // Open, Krv: the frames over a terminal of their own
};

std::string EncodeHello(const Hello& hello);
// The hello in `packet`, or nothing with the reason in `error`.
std::optional<Hello> ParseHello(std::string_view packet, std::string& error);

// The unique ids of an "OK ..." answer to LIST; nothing when the answer is not one.
std::optional<std::vector<int32_t>> ParseDeviceList(std::string_view answer);

// A packet on a TCP connection: its length (4 bytes, least significant first), then its bytes.
inline constexpr size_t kPacketLengthSize = 4;
// No packet between our libraries and the simulator is longer.
inline constexpr size_t kMaxFramedPacket = kAnswerPartLength + 1024;
std::string FramePacket(std::string_view packet);
// The length announced by the first kPacketLengthSize bytes of `framed`; nothing when it is not
// one of a packet.
std::optional<size_t> PacketLengthOf(std::string_view framed);
// The first whole packet at the start of `received`, taken out of it; nothing while it is not
// all there. `garbage` is set when the length announced is not one of a packet.
std::optional<std::string> TakeFramedPacket(std::string& received, bool& garbage);

// The port of the simulator on 127.0.0.1 when none is named ($MX33SIM_PORT for our Windows
// libraries, --tcp for the simulator).
inline constexpr int kDefaultTcpPort = 33033;

// The read time-out of device handles: $MX33SIM_TIMEOUT_MS (1 to 60000), else 200 ms.
int HandleTimeoutMs();

// `bytes` as printable text for a log line: hex, at most `limit` bytes.
std::string HexText(const uint8_t* bytes, size_t length, size_t limit = 32);

}  // namespace mx::sim
