// The link layer's exchange and reply check over a scripted device that returns fuzzed bytes.
// Input: the reply length N, a flags byte, the command, then up to five scripted replies, each
// a header byte (length in bits 0-5; bit 6 appends the right CRC) and its bytes. A model of the
// exchange predicts the outcome: which attempt succeeds, the reply handed back, the one box, and
// that every handle is closed again.

#include <algorithm>
#include <string>

#include "link/Transaction.h"
#include "protocol/Frame.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/link/ScriptedDevice.h"
#include "tests/support/FakeServices.h"

namespace {

using mx::ByteArray;

constexpr int kAttempts = 3;

uint16_t Crc(const ByteArray& bytes) {
    uint16_t crc = 0xFFFF;
    for (const uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
        }
    }
    return crc;
}

struct Script {
    int replyLength = 0;
    bool show = false;
    int failOpens = 0;
    int failWrites = 0;
    bool legacy = false;
    ByteArray command;
    std::deque<ByteArray> replies;
};

Script ReadScript(mx::fuzz::Bytes& input) {
    Script script;
    script.replyLength = input.byte() % 40;
    const uint8_t flags = input.byte();
    script.show = flags & 1;
    script.failOpens = (flags >> 1) & 7;
    script.failWrites = (flags >> 4) & 7;
    script.legacy = flags & 0x80;
    const std::string command = input.take(input.byte() % 32);
    script.command.assign(command.begin(), command.end());
    while (!input.empty() && script.replies.size() < 5) {
        const uint8_t header = input.byte();
        const std::string bytes = input.take(header & 0x3F);
        ByteArray reply(bytes.begin(), bytes.end());
        if (header & 0x40) {
            const uint16_t crc = Crc(reply);
            reply.push_back(static_cast<uint8_t>(crc & 0xFF));
            reply.push_back(static_cast<uint8_t>(crc >> 8));
        }
        script.replies.push_back(reply);
    }
    return script;
}

// What the exchange should see, played on a copy of the script.
struct Expected {
    bool ok = false;
    bool lastTimedOut = false;
    ByteArray reply;
};

Expected Predict(Script script) {
    Expected expected;
    const size_t size = static_cast<size_t>(script.replyLength) + 2;
    auto open = [&] { return script.failOpens > 0 ? (--script.failOpens, false) : true; };
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        open();  // the writing handle
        const bool readerOpen = open();
        ByteArray buffer(size, 0);
        size_t count = 0;
        if (readerOpen && !script.replies.empty()) {
            const ByteArray reply = script.replies.front();
            script.replies.pop_front();
            count = std::min(size, reply.size());
            std::copy_n(reply.begin(), count, buffer.begin());
        }
        expected.lastTimedOut = count == 0;
        if (count > 0 && Crc(buffer) == 0) {
            expected.ok = true;
            expected.reply = buffer;
            return expected;
        }
    }
    expected.reply.assign(size, 0);
    return expected;
}

void CheckFrames(const mx::test::ScriptedDevice& device, const ByteArray& command) {
    ByteArray sent(14, 0);
    std::copy_n(command.begin(), std::min<size_t>(command.size(), 14), sent.begin());
    for (const auto& write : device.writes) {
        FUZZ_CHECK(write.bytes.size() == 16, "a frame of " + std::to_string(write.bytes.size()));
        FUZZ_CHECK(Crc(write.bytes) == 0, "a frame with a wrong CRC");
        FUZZ_CHECK(std::equal(sent.begin(), sent.end(), write.bytes.begin()),
                   "a frame that is not the command");
    }
}

void CheckClosed(const mx::Transaction& link, const mx::test::ScriptedDevice& device) {
    FUZZ_CHECK(link.writingHandle() == 0 && link.readingHandle() == 0, "a handle kept");
    FUZZ_CHECK(device.openHandleCount() == 0, "a device handle left open");
    FUZZ_CHECK(device.misuse.empty(), device.misuse.empty() ? "" : device.misuse[0]);
}

void CheckLegacyIdentity(mx::test::ScriptedDevice& device, mx::Transaction& link) {
    const bool readerOpen = device.failOpens < 2;
    const ByteArray next =
        readerOpen && !device.replies.empty() ? device.replies.front() : ByteArray{};
    link.flags().TimeOut = false;
    device.writes.clear();
    const ByteArray identity = link.LitIdentiteAncienne(7);
    ByteArray expected(5, 0);
    std::copy_n(next.begin(), std::min<size_t>(next.size(), 5), expected.begin());
    FUZZ_CHECK(identity == expected, "the legacy identity is not the bytes that came");
    FUZZ_CHECK(link.flags().TimeOut == next.empty(), "legacy identity time-out flag");
    for (const auto& write : device.writes) {
        FUZZ_CHECK(write.bytes == mx::LegacyIdentityFrame(), "not the legacy identity frame");
    }
    CheckClosed(link, device);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mx::fuzz::Bytes input(data, size);
    const Script script = ReadScript(input);
    const Expected expected = Predict(script);

    mx::test::ScriptedDevice device;
    device.failOpens = script.failOpens;
    device.failWrites = script.failWrites;
    device.replies = script.replies;
    mx::test::FakeServices fakes;
    mx::LinkFlags flags;
    mx::Transaction link(device, fakes.services, flags);

    ByteArray reply;
    const bool ok = link.EnvoieCommande(7, script.command, 16, reply, script.replyLength,
                                        "MXA/MXB Absent", script.show, "");
    FUZZ_CHECK(ok == expected.ok, ok ? "accepted a reply the model refuses" : "refused a reply");
    FUZZ_CHECK(ok == !flags.failed(), "result and flags disagree");
    FUZZ_CHECK(reply == expected.reply, "the reply handed back is not the one received");
    const size_t boxes = script.show && !ok ? 1 : 0;
    FUZZ_CHECK(fakes.dialogs.boxes.size() == boxes,
               std::to_string(fakes.dialogs.boxes.size()) + " boxes");
    if (boxes == 1) {
        const std::string reason = expected.lastTimedOut ? " (Time Out)" : " (CRC error)";
        FUZZ_CHECK(fakes.dialogs.boxes[0].text == "MXA/MXB Absent" + reason,
                   fakes.dialogs.boxes[0].text);
        FUZZ_CHECK(flags.TimeOut == expected.lastTimedOut, "the time-out flag");
    }
    CheckFrames(device, script.command);
    CheckClosed(link, device);
    if (script.legacy) {
        CheckLegacyIdentity(device, link);
    }
    return 0;
}
