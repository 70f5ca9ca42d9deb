// When mx33sim writes its state file: each case changes a byte of the current MX33 over the
// socket and then does what must leave the change in the file.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "protocol/Commands.h"
#include "protocol/Frame.h"
#include "sim/Client.h"
#include "sim/FactoryBench.h"
#include "sim/StateFile.h"
#include "sim/Wire.h"
#include "tests/sim/SimProcess.h"

using namespace mx;
using namespace mx::sim;
using namespace mx::sim::test;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int kAddress = 10;

// Writes `value` at internal address kAddress of the current MX33 and waits for its reply.
bool WriteByte(const SimProcess& sim, uint8_t value) {
    const Greeting greeting = Greet(
        sim.socketPath(), EncodeHello({HelloKind::Open, Protocol::Krv, kCurrentMx33Id, {}}), 1000);
    if (greeting.fd < 0) {
        return false;
    }
    const ByteArray frame = AssembleFrame(commands::EcritEEprom(kAddress, value)->bytes);
    uint8_t reply[16];
    const bool answered = ::send(greeting.fd, frame.data(), frame.size(), MSG_NOSIGNAL) ==
                              static_cast<ssize_t>(frame.size()) &&
                          ::recv(greeting.fd, reply, sizeof reply, 0) > 0;
    ::close(greeting.fd);
    return answered;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The byte as the state file holds it, or -1 when the file is not a whole bench.
int SavedByte(const SimProcess& sim) {
    const ParsedBench parsed = ParseBench(ReadText(sim.statePath()));
    if (!parsed.ok() || parsed.devices.size() != FactoryBench().size()) {
        ADD_FAILURE() << "state file: " << parsed.error;
        return -1;
    }
    return parsed.devices[0].internal.at(kAddress);
}

}  // namespace

TEST(SimSaving, TheFileHoldsEveryChangeWhenItMust) {
    struct Case {
        const char* what;
        std::function<void(SimProcess&)> then;
    };
    const std::vector<Case> cases = {
        {"stopped by SIGTERM", [](SimProcess& sim) { EXPECT_EQ(sim.stop(SIGTERM), 0); }},
        {"stopped by SIGINT", [](SimProcess& sim) { EXPECT_EQ(sim.stop(SIGINT), 0); }},
        {"ctl list", [](SimProcess& sim) { EXPECT_EQ(sim.ctl({"list"}).status, 0); }},
        {"ctl dump",
         [](SimProcess& sim) {
             EXPECT_EQ(sim.ctl({"dump", "33001"}).status, 0);
         }},
        {"quiet for 0.5 s",
         [](SimProcess&) { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimProcess sim;
        ASSERT_TRUE(sim.start(false)) << sim.log();
        for (uint8_t value = 1; value <= 20; ++value) {
            ASSERT_TRUE(WriteByte(sim, value));
        }
        c.then(sim);
        EXPECT_EQ(SavedByte(sim), 20);
    }
}

TEST(SimSaving, SigkillLosesAtMostTheLastSecondAndNeverBreaksTheFile) {
    SimProcess sim;
    ASSERT_TRUE(sim.start(false)) << sim.log();
    // Busy: a change every 10 ms for 2.5 s, each one's answer timed.
    std::vector<SteadyClock::time_point> answered(1);  // index = value written
    for (int value = 1; value <= 250; ++value) {
        ASSERT_TRUE(WriteByte(sim, static_cast<uint8_t>(value)));
        answered.push_back(SteadyClock::now());
        std::this_thread::sleep_for(std::chrono::milliseconds(9));
    }
    const auto killed = SteadyClock::now();
    EXPECT_EQ(sim.stop(SIGKILL), -1);

    const int saved = SavedByte(sim);
    int oldEnough = 0;  // the last change made more than a second before the kill
    while (oldEnough + 1 < static_cast<int>(answered.size()) &&
           killed - answered[oldEnough + 1] > std::chrono::seconds(1)) {
        ++oldEnough;
    }
    EXPECT_GE(oldEnough, 100);
    EXPECT_GE(saved, oldEnough);
    EXPECT_LE(saved, 250);
    const LoadedBench loaded = LoadOrCreate(sim.statePath());
    ASSERT_FALSE(loaded.notes.empty());
    EXPECT_EQ(loaded.notes.front().rfind("state loaded from", 0), 0u) << loaded.notes.front();
}
