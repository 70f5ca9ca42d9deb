// The simulator's frame handling: a factory bench driven by a fuzzed sequence of frames (with or
// without a right CRC), bootloader packets (the bootload request, the PIC18 requests, the link
// closing), time steps, hello packets of the socket and control commands, and state files.
// Replies must keep the wire contract, the bootloader never changes its own code, and whatever
// happened the bench must still be stored as a state file that reads back as the same bench.

#include <algorithm>
#include <string>
#include <vector>

#include "protocol/BootProtocol.h"
#include "protocol/Commands.h"
#include "protocol/Frame.h"
#include "sim/Bench.h"
#include "sim/Control.h"
#include "sim/FactoryBench.h"
#include "sim/StateFile.h"
#include "sim/Wire.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using mx::ByteArray;
using mx::fuzz::Bytes;
namespace sim = mx::sim;

constexpr int kMaxSteps = 200;

bool IsKnownCode(uint8_t code) {
    switch (code) {
        case mx::CmdModeEtalonnage:
        case mx::CmdPointHaut:
        case mx::CmdPointBas:
        case mx::CmdMoteur:
        case mx::CmdCourse:
        case mx::CmdAutotest:
        case mx::CmdIdentite:
        case mx::CmdMesures:
        case mx::CmdEEpromEXT:
        case mx::CmdForcage:
        case mx::CmdLitEEprom:
        case mx::CmdEcritEEprom:
            return true;
        default:
            return false;
    }
}

bool FaultsQuiet(sim::Bench& bench) {
    return bench.faults().describe() == "drop 0, corrupt 0, short 0, delay 0 ms";
}

void CheckRoundTrip(const std::vector<sim::StoredDevice>& devices, const std::string& what) {
    const sim::ParsedBench parsed = sim::ParseBench(sim::FormatBench(devices));
    FUZZ_CHECK(parsed.ok(), what + " is stored as a file that does not read back: " + parsed.error);
    FUZZ_CHECK(parsed.devices == devices, what + " reads back as another bench");
}

class Session {
  public:
    explicit Session(Bytes& input) : input_(input), bench_(sim::FactoryBench(), 0) {}

    void run() {
        for (int step = 0; step < kMaxSteps && !input_.empty(); ++step) {
            switch (input_.byte() % 9) {
                case 0:
                    frame();
                    break;
                case 1:
                    legacyFrame();
                    break;
                case 2:
                    nowMs_ += int64_t{input_.word()} * (input_.byte() % 2 ? 1000 : 1);
                    break;
                case 3:
                    hello(input_.take(input_.byte() % 64));
                    break;
                case 4:
                    control();
                    break;
                case 5:
                    stateFile(input_.take(input_.word() % 4096));
                    break;
                case 6:
                    bootPacket(false);
                    break;
                case 7:
                    bootPacket(true);
                    break;
                case 8:
                    bootLinkClosed();
                    break;
            }
            checkBootBlocks();
        }
        bench_.settle(nowMs_);
        CheckRoundTrip(bench_.stored(), "the bench");
    }

  private:
    int32_t pickDevice() {
        const uint8_t pick = input_.byte() % 4;
        const auto& devices = bench_.devices();
        return pick < devices.size() ? devices[pick].uid : static_cast<int32_t>(input_.word());
    }

    void frame() {
        const int32_t uid = pickDevice();
        const bool withCrc = input_.byte() % 4 != 0;
        const std::string bytes = input_.take(14);
        ByteArray frame(bytes.begin(), bytes.end());
        frame.resize(16, 0);
        if (withCrc) {
            const uint16_t crc = mx::CalculCrc(frame, 14);
            frame[14] = static_cast<uint8_t>(crc & 0xFF);
            frame[15] = static_cast<uint8_t>(crc >> 8);
        }
        const sim::Device* device = bench_.find(uid);
        const bool application = device != nullptr && device->mode == sim::RunMode::Application;
        const bool answers =
            application && device->plugged && FaultsQuiet(bench_) &&
            mx::CalculCrc(frame, 16) == 0 && IsKnownCode(frame[0]) &&
            (device->kind == sim::DeviceKind::Current ||
             (device->kind == sim::DeviceKind::OtherProduct && frame[0] == mx::CmdIdentite));
        const bool silent = !application || !device->plugged ||
                            device->kind == sim::DeviceKind::Legacy || !IsKnownCode(frame[0]) ||
                            mx::CalculCrc(frame, 16) != 0;
        const auto delivery = bench_.exchange(sim::Protocol::Krv, uid, frame.data(), 16, nowMs_);
        if (silent) {
            FUZZ_CHECK(!delivery, "a reply to a frame that must go unanswered");
        }
        if (!answers) {
            return;
        }
        FUZZ_CHECK(delivery.has_value(), "no reply to command " + std::to_string(frame[0]) +
                                             " from device " + std::to_string(uid) + " (" +
                                             sim::KindName(device->kind) + ")");
        const auto code = static_cast<mx::CommandCode>(frame[0]);
        const ByteArray& reply = delivery->bytes;
        FUZZ_CHECK(
            reply.size() == static_cast<size_t>(mx::ReplyLength(code)) + 2,
            "a reply of " + std::to_string(reply.size()) + " bytes to " + std::to_string(frame[0]));
        FUZZ_CHECK(mx::ReplyIsIntact(reply), "a reply with a wrong CRC");
        FUZZ_CHECK(code == mx::CmdModeEtalonnage || reply[0] == code, "a reply to another code");
        FUZZ_CHECK(delivery->delayMs == 0, "a delay without a fault");
    }

    void legacyFrame() {
        const int32_t uid = pickDevice();
        const std::string bytes = input_.take(12);
        ByteArray frame(bytes.begin(), bytes.end());
        frame.resize(12, 0);
        const sim::Device* device = bench_.find(uid);
        const bool identity = device != nullptr && device->plugged && FaultsQuiet(bench_) &&
                              device->mode == sim::RunMode::Application &&
                              device->kind == sim::DeviceKind::Legacy && frame[0] == 0xF0;
        const auto delivery = bench_.exchange(sim::Protocol::Krv, uid, frame.data(), 12, nowMs_);
        if (identity) {
            FUZZ_CHECK(delivery && delivery->bytes.size() == 5, "a legacy identity of 5 bytes");
        } else if (device == nullptr || device->kind != sim::DeviceKind::Legacy) {
            FUZZ_CHECK(!delivery, "a reply to a 12-byte frame from a current device");
        }
    }

    void hello(const std::string& packet) {
        std::string error;
        const auto parsed = sim::ParseHello(packet, error);
        FUZZ_CHECK(parsed.has_value() == error.empty(), "a hello both taken and refused");
        if (!parsed) {
            return;
        }
        if (parsed->kind == sim::HelloKind::Control) {
            const sim::ControlReply reply = sim::RunControl(bench_, parsed->words, nowMs_);
            FUZZ_CHECK(reply.ok || !reply.text.empty(), "a control refused without a reason");
        }
        const auto again = sim::ParseHello(sim::EncodeHello(*parsed), error);
        FUZZ_CHECK(again && again->kind == parsed->kind && again->uid == parsed->uid &&
                       again->words == parsed->words,
                   "a hello that does not encode back");
    }

    // A well-formed control command with fuzzed numbers.
    void control() {
        static const char* const kCommands[] = {"drop",        "corrupt", "short",      "delay",
                                                "unplug",      "plug",    "dump",       "list",
                                                "refuse-exit", "faults",  "refuse-boot"};
        const std::string name = kCommands[input_.byte() % std::size(kCommands)];
        std::string text = std::string(sim::kHelloMagic) + " CTL " + name;
        const bool takesId =
            name == "unplug" || name == "plug" || name == "dump" || name == "refuse-exit";
        if (takesId) {
            text += " " + std::to_string(pickDevice());
        }
        if (name == "refuse-exit" || !takesId) {
            text += " " + std::to_string(input_.byte() % 8);
        }
        if (name == "list" || name == "faults") {
            text.erase(text.rfind(' '));
        }
        std::string error;
        const auto parsed = sim::ParseHello(text, error);
        FUZZ_CHECK(parsed && parsed->kind == sim::HelloKind::Control, text + ": " + error);
        const sim::ControlReply reply = sim::RunControl(bench_, parsed->words, nowMs_);
        FUZZ_CHECK(reply.ok || !reply.text.empty(), text + " refused without a reason");
        if (name == "dump" && reply.ok) {
            const sim::ParsedBench dumped = sim::ParseBench("mx33sim-state 1\n" + reply.text);
            FUZZ_CHECK(dumped.ok() && dumped.devices.size() == 1, "a dump that does not read");
        }
    }

    void stateFile(const std::string& text) {
        const sim::ParsedBench parsed = sim::ParseBench(text);
        if (parsed.ok()) {
            CheckRoundTrip(parsed.devices, "a state file");
        } else {
            FUZZ_CHECK(parsed.error.rfind("line ", 0) == 0, "an error without its line");
        }
    }

    // A packet on a bootloader link: fuzzed bytes, or a bootload request with the right guard.
    void bootPacket(bool request) {
        const int32_t uid = pickDevice();
        std::string bytes = input_.take(1 + input_.byte() % 64);
        if (request) {
            bytes.resize(std::max<size_t>(bytes.size(), mx::boot::kVersionLowOffset + 1), '\0');
            bytes[0] = static_cast<char>(mx::boot::kBootloadRequestCode);
            std::copy(mx::boot::kBootloadGuard.begin(), mx::boot::kBootloadGuard.end(),
                      bytes.begin() + mx::boot::kGuardOffset);
        }
        const ByteArray packet(bytes.begin(), bytes.end());
        const sim::Device* device = bench_.find(uid);
        const bool checked =
            device != nullptr && device->mode == sim::RunMode::Bootloader && FaultsQuiet(bench_);
        const auto delivery =
            bench_.exchange(sim::Protocol::Picboot, uid, packet.data(), packet.size(), nowMs_);
        if (!delivery || !checked) {
            return;
        }
        const ByteArray& reply = delivery->bytes;
        FUZZ_CHECK(
            reply.size() >= mx::boot::kHeadLength &&
                std::equal(packet.begin(), packet.begin() + mx::boot::kHeadLength, reply.begin()),
            "a bootloader reply without the request's head");
        const uint32_t address = packet[2] | packet[3] << 8 | packet[4] << 16;
        if ((packet[0] == mx::boot::kReadProgram || packet[0] == mx::boot::kReadByte) &&
            address == mx::boot::kChipIdAddress && packet[1] >= 2) {
            FUZZ_CHECK(
                reply[5] == (device->chip.chipId & 0xFF) && reply[6] == device->chip.chipId >> 8,
                "the chip ID word reads wrong");
        }
    }

    void bootLinkClosed() {
        const int32_t uid = pickDevice();
        bench_.bootLinkClosed(uid, nowMs_);
    }

    // The bootloader's own code, below the application, is never written nor erased.
    void checkBootBlocks() {
        FUZZ_CHECK(BootBlocks(bench_) == bootBlocks_, "the bootloader's own code changed");
    }

    static std::vector<std::vector<uint8_t>> BootBlocks(const sim::Bench& bench) {
        std::vector<std::vector<uint8_t>> blocks;
        for (const sim::Device& device : bench.devices()) {
            std::vector<uint8_t>& block = blocks.emplace_back();
            for (uint32_t address = 0; address < sim::kBootBlockEnd; ++address) {
                block.push_back(device.chip.flash.at(address));
            }
        }
        return blocks;
    }

    Bytes& input_;
    sim::Bench bench_;
    const std::vector<std::vector<uint8_t>> bootBlocks_ = BootBlocks(bench_);
    int64_t nowMs_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes input(data, size);
    Session(input).run();
    return 0;
}
