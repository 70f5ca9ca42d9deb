// The link layer, through our libKRVINTFC.so loaded as the program loads it, against an
// mx33sim of the test's own.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "link/KrvintfcLibrary.h"
#include "link/Transaction.h"
#include "protocol/Commands.h"
#include "sim/Client.h"
#include "sim/FactoryBench.h"
#include "sim/Pic18Chip.h"
#include "sim/StateFile.h"
#include "sim/Wire.h"
#include "tests/sim/SimProcess.h"
#include "tests/support/FakeServices.h"

using namespace mx;
using namespace mx::sim;
using mx::sim::test::ProgramRun;
using mx::sim::test::SimProcess;

namespace {

const std::string kAbsent = "MXA/MXB Absent";
const HandleTimeouts kFast{150, 30, 150};

class SimSocket : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(sim.start()) << sim.log(); }

    // One exchange with messages on, as the program makes it.
    bool Send(int32_t id, const std::optional<Command>& command, ByteArray& reply) {
        EXPECT_TRUE(command.has_value());
        Transaction transaction(library, fakes.services, flags);
        return transaction.EnvoieCommande(id, command->bytes, 16, reply, command->replyLength,
                                          kAbsent, true, "");
    }
    int ReadByte(const std::optional<Command>& command, int32_t id = kCurrentMx33Id) {
        ByteArray reply;
        return Send(id, command, reply) ? reply[1] : -1;
    }
    // The legacy probe as the device list makes it, TimeOut cleared first.
    ByteArray Legacy(int32_t id) {
        flags.TimeOut = false;
        Transaction transaction(library, fakes.services, flags);
        return transaction.LitIdentiteAncienne(id);
    }
    int32_t Position() {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i) {
            value = value << 8 | static_cast<uint32_t>(ReadByte(commands::LitEEprom(2 + i)));
        }
        return static_cast<int32_t>(value);
    }
    void Ctl(const std::vector<std::string>& args) {
        const ProgramRun run = sim.ctl(args);
        ASSERT_EQ(run.status, 0) << run.err;
    }

    SimProcess sim;
    mx::test::FakeServices fakes;
    LinkFlags flags;
    KrvintfcLibrary library{fakes.dialogs, kFast};
};

}  // namespace

TEST_F(SimSocket, ListsTheBenchAndIdentifiesEachKindOfDevice) {
    ASSERT_EQ(library.deviceCount(), 3);
    EXPECT_EQ(library.uniqueId(0), kCurrentMx33Id);
    EXPECT_EQ(library.uniqueId(1), kLegacyMx33Id);
    EXPECT_EQ(library.uniqueId(2), kOtherProductId);
    EXPECT_EQ(library.uniqueId(3), -1);

    ByteArray reply;
    ASSERT_TRUE(Send(kCurrentMx33Id, commands::Identite(), reply));
    EXPECT_EQ(ByteArray(reply.begin(), reply.begin() + 5), (ByteArray{0xF0, 2, 23, 70, 0}));
    ASSERT_TRUE(Send(kOtherProductId, commands::Identite(), reply));
    EXPECT_EQ(ByteArray(reply.begin(), reply.begin() + 5), (ByteArray{0xF0, 1, 19, 5, 0}));
    EXPECT_TRUE(fakes.dialogs.boxes.empty());

    // The legacy actuator answers only the 12-byte frame, the current one only the 16-byte one.
    EXPECT_FALSE(Send(kLegacyMx33Id, commands::Identite(), reply));
    ASSERT_EQ(fakes.dialogs.boxes.size(), 1u);
    EXPECT_EQ(fakes.dialogs.boxes[0].text, kAbsent + " (Time Out)");
    EXPECT_EQ(Legacy(kLegacyMx33Id), (ByteArray{0xF0, 2, 23, 65, 0}));
    EXPECT_FALSE(flags.TimeOut);
    EXPECT_EQ(Legacy(kCurrentMx33Id), ByteArray(5, 0));
    EXPECT_TRUE(flags.TimeOut);
    EXPECT_EQ(Legacy(kOtherProductId), ByteArray(5, 0));
    EXPECT_EQ(fakes.dialogs.boxes.size(), 1u);
}

TEST_F(SimSocket, ByteRoundTripsInBothMemoriesSurviveARestart) {
    EXPECT_EQ(ReadByte(commands::LitEEprom(32)), 23);
    EXPECT_EQ(ReadByte(commands::EcritEEprom(200, 0x5A)), 0x5A);
    EXPECT_EQ(ReadByte(commands::EcritEEpromEXT(700, 0xC3)), 0xC3);
    EXPECT_EQ(ReadByte(commands::EcritEEpromEXT(767, 0x07)), 0x07);
    EXPECT_EQ(ReadByte(commands::LitEEprom(200)), 0x5A);
    EXPECT_EQ(ReadByte(commands::LitEEpromEXT(700)), 0xC3);

    const ProgramRun dump = sim.ctl({"dump", std::to_string(kCurrentMx33Id)});
    ASSERT_EQ(dump.status, 0) << dump.err;
    const std::optional<StoredDevice> dumped = ParseDump(dump.out);
    ASSERT_TRUE(dumped.has_value()) << dump.out;
    EXPECT_EQ(dumped->uid, kCurrentMx33Id);
    EXPECT_EQ(dumped->internal.at(200), 0x5A);
    EXPECT_EQ(dumped->external.at(700 - 512), 0xC3);
    EXPECT_EQ(dumped->external.at(767 - 512), 0x07);
    EXPECT_EQ(dumped->internal.s32(64), 330127);

    ASSERT_EQ(sim.stop(), 0);
    ASSERT_TRUE(sim.start()) << sim.log();
    EXPECT_EQ(ReadByte(commands::LitEEprom(200)), 0x5A);
    EXPECT_EQ(ReadByte(commands::LitEEpromEXT(700)), 0xC3);
    EXPECT_EQ(ReadByte(commands::LitEEpromEXT(767)), 0x07);
    EXPECT_TRUE(fakes.dialogs.boxes.empty());
    EXPECT_NE(sim.log().find("state loaded from " + sim.statePath()), std::string::npos);
}

TEST_F(SimSocket, EachInjectedFaultIsSeenAsItsFlagWithOneBox) {
    struct Case {
        std::vector<std::string> fault;
        std::vector<std::string> cleared;  // what puts the bench right again
        bool answered;
        bool timeOut;
        bool crcError;
    };
    const std::string id = std::to_string(kCurrentMx33Id);
    const std::vector<Case> cases = {
        {{"drop", "3"}, {}, false, true, false},
        {{"corrupt", "3"}, {}, false, false, true},
        {{"short", "3"}, {}, false, false, true},
        {{"delay", "400"}, {"delay", "0"}, false, true, false},
        {{"unplug", id}, {"plug", id}, false, true, false},
        {{"drop", "2"}, {}, true, false, false},     // the third attempt gets through
        {{"corrupt", "1"}, {}, true, false, false},  // so does the second
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault[0] + " " + c.fault[1]);
        fakes.dialogs.boxes.clear();
        Ctl(c.fault);
        ByteArray reply;
        EXPECT_EQ(Send(kCurrentMx33Id, commands::LitEEprom(32), reply), c.answered);
        EXPECT_EQ(flags.TimeOut, c.timeOut);
        EXPECT_EQ(flags.CrcError, c.crcError);
        if (c.answered) {
            EXPECT_EQ(reply[1], 23);
            EXPECT_TRUE(fakes.dialogs.boxes.empty());
        } else {
            EXPECT_EQ(reply, ByteArray(4, 0));
            ASSERT_EQ(fakes.dialogs.boxes.size(), 1u);
            EXPECT_EQ(fakes.dialogs.boxes[0].text,
                      kAbsent + (c.timeOut ? " (Time Out)" : " (CRC error)"));
        }
        if (!c.cleared.empty()) {
            Ctl(c.cleared);
            // Let a delayed reply fall on the closed handle before the next case.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        fakes.dialogs.boxes.clear();
        EXPECT_EQ(ReadByte(commands::LitEEprom(32)), 23);
        EXPECT_TRUE(fakes.dialogs.boxes.empty());
    }
}

TEST_F(SimSocket, UnpluggedDeviceLeavesTheListAndCannotBeOpened) {
    Ctl({"unplug", std::to_string(kLegacyMx33Id)});
    EXPECT_EQ(library.deviceCount(), 2);
    EXPECT_EQ(library.uniqueId(1), kOtherProductId);
    EXPECT_EQ(library.open(kLegacyMx33Id), -1);
    EXPECT_EQ(library.open(4242), -1);
    Ctl({"plug", std::to_string(kLegacyMx33Id)});
    EXPECT_EQ(library.deviceCount(), 3);
}

TEST_F(SimSocket, RefusedCalibrationExitIsAnsweredZero) {
    Ctl({"refuse-exit", std::to_string(kCurrentMx33Id), "1"});
    ByteArray reply;
    ASSERT_TRUE(Send(kCurrentMx33Id, commands::ModeEtalonnage(true), reply));
    ASSERT_TRUE(Send(kCurrentMx33Id, commands::ModeEtalonnage(false), reply));
    EXPECT_EQ(reply[0], 0);
    ASSERT_TRUE(Send(kCurrentMx33Id, commands::ModeEtalonnage(false), reply));
    EXPECT_EQ(reply[0], 1);
}

TEST_F(SimSocket, MotorMovesThePositionWhileItRuns) {
    const int32_t start = Position();
    ByteArray reply;
    ASSERT_TRUE(Send(kCurrentMx33Id, commands::ModeEtalonnage(true), reply));
    ASSERT_TRUE(Send(kCurrentMx33Id, commands::Moteur(MotorDirection::Plus), reply));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(Send(kCurrentMx33Id, commands::Mesures(), reply));
    EXPECT_GT(reply[3] | reply[4] << 8, 100);  // motor current, mA
    EXPECT_EQ(reply[15] | reply[16] << 8, 1);  // one increase
    ASSERT_TRUE(Send(kCurrentMx33Id, commands::Moteur(MotorDirection::Stop), reply));
    const int32_t moved = Position() - start;
    EXPECT_GE(moved, 5460 * 3 / 10);  // 300 ms at least; all of it when the exchanges are quick
    EXPECT_LT(moved, 5460 * 3);
}

TEST_F(SimSocket, GarbageDropsOnlyThatConnection) {
    Greeting garbage = Greet(sim.socketPath(), std::string("\x01\x02GET / HTTP/1.0", 16), 500);
    ASSERT_GE(garbage.fd, 0) << garbage.error;
    EXPECT_EQ(garbage.answer.rfind("ERR not a hello", 0), 0u) << garbage.answer;
    char rest[8];
    EXPECT_EQ(::recv(garbage.fd, rest, sizeof rest, 0), 0);  // closed by the simulator
    ::close(garbage.fd);

    const intptr_t handle = library.open(kCurrentMx33Id);
    ASSERT_GT(handle, 0);
    const uint8_t odd[5] = {0xFE, 1, 2, 3, 4};
    ASSERT_TRUE(library.write(handle, odd, sizeof odd));
    EXPECT_EQ(::recv(static_cast<int>(handle), rest, sizeof rest, 0), 0);
    library.close(handle);

    EXPECT_EQ(ReadByte(commands::LitEEprom(32)), 23);
    const std::string log = sim.log();
    EXPECT_NE(log.find("not a hello: 01 02 47 45 54"), std::string::npos) << log;
    EXPECT_NE(log.find("5-byte packet is not a frame (FE 01 02 03 04); connection dropped"),
              std::string::npos)
        << log;
}

TEST_F(SimSocket, HandleReadTimesOutWithNothing) {
    const intptr_t handle = library.open(kCurrentMx33Id);
    ASSERT_GT(handle, 0);
    uint8_t buffer[4];
    const auto before = std::chrono::steady_clock::now();
    EXPECT_LT(::read(static_cast<int>(handle), buffer, sizeof buffer), 1);
    const auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_GE(waited, std::chrono::milliseconds(150));
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
    library.close(handle);
}

TEST(SimStart, BrokenStateFileIsKeptAsideAndTheBenchStillRuns) {
    SimProcess sim;
    const std::string broken = "mx33sim-state 1\ndevice 1\nkind current\nint 000: 00\n";
    std::ofstream(sim.statePath()) << broken;
    ASSERT_TRUE(sim.start()) << sim.log();
    std::ifstream kept(sim.statePath() + ".broken");
    std::ostringstream text;
    text << kept.rdbuf();
    EXPECT_EQ(text.str(), broken);
    EXPECT_NE(sim.log().find("is broken (line 4:"), std::string::npos) << sim.log();
    const ProgramRun list = sim.ctl({"list"});
    EXPECT_EQ(list.out.find("33001 current plugged"), 0u) << list.out;
}

TEST(SimStart, StateThatCannotBeSavedIsKeptUntilItCanBe) {
    SimProcess sim("missing/bench.txt");
    ASSERT_TRUE(sim.start()) << sim.log();
    mx::test::FakeServices fakes;
    LinkFlags flags;
    KrvintfcLibrary library(fakes.dialogs, kFast);
    Transaction transaction(library, fakes.services, flags);
    const auto write = [&](int address, int value) {
        const Command command = *commands::EcritEEprom(address, value);
        ByteArray reply;
        return transaction.EnvoieCommande(kCurrentMx33Id, command.bytes, 16, reply,
                                          command.replyLength, kAbsent, true, "");
    };
    EXPECT_TRUE(write(150, 0x11));           // answered although it cannot be saved
    EXPECT_EQ(sim.ctl({"list"}).status, 0);  // a control command has the state saved first
    EXPECT_NE(sim.log().find("cannot save the state: cannot create " + sim.statePath()),
              std::string::npos)
        << sim.log();
    std::filesystem::create_directory(sim.folder() + "/missing");
    EXPECT_TRUE(write(151, 0x22));
    EXPECT_EQ(sim.ctl({"list"}).status, 0);
    std::ifstream file(sim.statePath());
    std::ostringstream text;
    text << file.rdbuf();
    const ParsedBench saved = ParseBench(text.str());
    ASSERT_TRUE(saved.ok()) << saved.error;
    EXPECT_EQ(saved.devices[0].internal.at(150), 0x11);
    EXPECT_EQ(saved.devices[0].internal.at(151), 0x22);
    EXPECT_NE(sim.log().find("state saved again"), std::string::npos);
}

TEST(SimStart, SecondSimulatorOnTheSameSocketRefusesToStart) {
    SimProcess first;
    ASSERT_TRUE(first.start());
    const ProgramRun second = mx::sim::test::RunProgram(
        MX33SIM_PATH,
        {"serve", "--state", first.folder() + "/other.txt", "--socket", first.socketPath()});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("already listening"), std::string::npos) << second.err;
    EXPECT_FALSE(std::filesystem::exists(first.folder() + "/other.txt"));
    EXPECT_EQ(first.ctl({"list"}).status, 0);
}

TEST(SimAbsent, NoSimulatorMeansNoDevicesAndNoWait) {
    SimProcess notStarted;  // sets the socket path; nothing listens there
    mx::test::FakeServices fakes;
    KrvintfcLibrary library(fakes.dialogs, kFast);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(library.deviceCount(), 0);
    EXPECT_EQ(library.uniqueId(0), -1);
    EXPECT_EQ(library.open(kCurrentMx33Id), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
    EXPECT_TRUE(fakes.dialogs.boxes.empty());
    EXPECT_EQ(notStarted.ctl({"list"}).status, 3);
}

TEST(SimControl, DumpOfAFullFlashArrivesWhole) {
    SimProcess sim;
    std::vector<StoredDevice> bench = FactoryBench();
    StoredDevice& device = bench[0];
    for (uint32_t address = 0; address < FlashSize(device.chip.chipId); ++address) {
        device.chip.flash.set(address, static_cast<uint8_t>(address % 251));  // never erased (FF)
    }
    std::ofstream(sim.statePath()) << FormatBench(bench);
    ASSERT_TRUE(sim.start()) << sim.log();

    const ProgramRun dump = sim.ctl({"dump", std::to_string(device.uid)});
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_GT(dump.out.size(), 8 * kAnswerPartLength);  // far more than one packet can hold
    const std::optional<StoredDevice> dumped = ParseDump(dump.out);
    ASSERT_TRUE(dumped.has_value()) << dump.out.substr(dump.out.size() - 200);
    EXPECT_TRUE(*dumped == device);
    // Only the dump's own answer counts: a start-up probe that gave up early may lose its answer.
    EXPECT_EQ(sim.log().find("control answer lost"), std::string::npos) << sim.log();
}

// A stand-in simulator that answers one control hello with `packets`, then closes.
class FakeControlSimulator {
  public:
    FakeControlSimulator(const std::string& path, std::vector<std::string> packets)
        : listener_(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        bound_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(listener_, 1) == 0;
        thread_ = std::thread([this, packets = std::move(packets)] {
            const int fd = ::accept(listener_, nullptr, nullptr);
            char hello[kMaxHelloLength];
            if (fd >= 0 && ::recv(fd, hello, sizeof hello, 0) > 0) {
                for (const std::string& packet : packets) {
                    ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
                }
            }
            if (fd >= 0) {
                ::close(fd);
            }
        });
    }
    ~FakeControlSimulator() {
        ::shutdown(listener_, SHUT_RDWR);  // lets accept return when nobody came
        thread_.join();
        ::close(listener_);
    }
    bool bound() const { return bound_; }

  private:
    int listener_;
    bool bound_ = false;
    std::thread thread_;
};

TEST(SimControl, CutOrMissingAnswerFailsClearly) {
    struct Case {
        const char* name;
        std::vector<std::string> packets;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"no end packet", {"OK\ndevice 33001\n"}, "broke off after 16 bytes"},
        {"parts missing", {"OK\ndevice 33001\n", "MX33SIM/1 END 40000"}, "16 of its 40000 bytes"},
        {"nothing at all", {}, "no simulator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimProcess notStarted;
        FakeControlSimulator fake(notStarted.socketPath(), c.packets);
        ASSERT_TRUE(fake.bound());
        const ProgramRun run = notStarted.ctl({"dump", "33001"});
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
}

TEST(Mx33simCommandLine, HelpAndUsageErrors) {
    const ProgramRun help = mx::sim::test::RunProgram(MX33SIM_PATH, {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* part : {"refuse-exit ID N", "int 000:", "ext 512:", "MX33SIM_SOCKET"}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(mx::sim::test::RunProgram(MX33SIM_PATH, {"fly"}).status, 2);
    EXPECT_EQ(mx::sim::test::RunProgram(MX33SIM_PATH, {"serve", "--colour"}).status, 2);

    SimProcess sim;
    ASSERT_TRUE(sim.start());
    const ProgramRun bad = sim.ctl({"drop", "many"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "mx33sim ctl: usage: drop N, 0 to 1000000\n");
    const ProgramRun unknown = sim.ctl({"dump", "5"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "mx33sim ctl: no device 5\n");
}

TEST_F(SimSocket, AddedActuatorsJoinTheBenchAsFactoryMx33sAndStayAfterARestart) {
    Ctl({"add", "33002", "330128"});
    Ctl({"add", "33003"});  // its serial number is its id
    ASSERT_EQ(library.deviceCount(), 5);
    EXPECT_EQ(library.uniqueId(3), 33002);
    EXPECT_EQ(library.uniqueId(4), 33003);
    ByteArray reply;
    ASSERT_TRUE(Send(33002, commands::Identite(), reply));
    EXPECT_EQ(ByteArray(reply.begin(), reply.begin() + 5), (ByteArray{0xF0, 2, 23, 70, 0}));

    const struct {
        std::vector<std::string> words;
        const char* error;
    } refused[] = {
        {{"add", "33002"}, "device 33002 is on the bench already"},
        {{"add", std::to_string(kCurrentMx33Id)}, "is on the bench already"},
        {{"add", "pump"}, "usage: add ID [SERIAL]"},
        {{"add", "33004", "-1"}, "usage: add ID [SERIAL]"},
        {{"add"}, "usage: add ID [SERIAL]"},
        {{"add", "33004", "1", "2"}, "usage: add ID [SERIAL]"},
    };
    for (const auto& c : refused) {
        const ProgramRun run = sim.ctl(c.words);
        EXPECT_EQ(run.status, 1) << c.error;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
    EXPECT_EQ(library.deviceCount(), 5);

    // The factory device of the default bench, but for its id and serial number.
    StoredDevice expected = FactoryMx33(33002, DeviceKind::Current, kCurrentMx33Identity, 330128);
    const auto dumped = [&](int32_t id) {
        const ProgramRun dump = sim.ctl({"dump", std::to_string(id)});
        EXPECT_EQ(dump.status, 0) << dump.err;
        return ParseDump(dump.out).value_or(StoredDevice{});
    };
    EXPECT_EQ(FormatDevice(dumped(33002)), FormatDevice(expected));
    EXPECT_EQ(dumped(33003).internal.s32(64), 33003);
    Ctl({"unplug", "33003"});
    EXPECT_EQ(library.deviceCount(), 4);

    ASSERT_EQ(sim.stop(), 0);
    ASSERT_TRUE(sim.start()) << sim.log();
    ASSERT_EQ(library.deviceCount(), 4);
    EXPECT_EQ(library.uniqueId(3), 33002);
    EXPECT_EQ(FormatDevice(dumped(33002)), FormatDevice(expected));
    EXPECT_FALSE(dumped(33003).plugged);
}

TEST_F(SimSocket, AnActuatorUnpluggedAtAWriteLeavesThatWriteUndoneAndUnanswered) {
    Ctl({"unplug-at-write", std::to_string(kCurrentMx33Id), "2"});
    EXPECT_EQ(ReadByte(commands::LitEEprom(200)), 0xFF);  // reads do not count
    EXPECT_EQ(ReadByte(commands::EcritEEprom(200, 0x5A)), 0x5A);
    EXPECT_EQ(ReadByte(commands::EcritEEpromEXT(700, 0xC3)), -1);
    EXPECT_EQ(library.deviceCount(), 2);
    Ctl({"plug", std::to_string(kCurrentMx33Id)});
    EXPECT_EQ(ReadByte(commands::LitEEprom(200)), 0x5A);
    EXPECT_EQ(ReadByte(commands::LitEEpromEXT(700)), 0xFF);
    EXPECT_EQ(sim.ctl({"unplug-at-write", "4242", "1"}).status, 1);
    EXPECT_EQ(sim.ctl({"unplug-at-write", std::to_string(kCurrentMx33Id), "x"}).status, 1);
}
