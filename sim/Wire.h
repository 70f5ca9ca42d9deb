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
//
// A connection whose first packet is not a hello is logged and dropped.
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
};

std::string EncodeHello(const Hello& hello);
// The hello in `packet`, or nothing with the reason in `error`.
std::optional<Hello> ParseHello(std::string_view packet, std::string& error);

// The unique ids of an "OK ..." answer to LIST; nothing when the answer is not one.
std::optional<std::vector<int32_t>> ParseDeviceList(std::string_view answer);

// `bytes` as printable text for a log line: hex, at most `limit` bytes.
std::string HexText(const uint8_t* bytes, size_t length, size_t limit = 32);

}  // namespace mx::sim
