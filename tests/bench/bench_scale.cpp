// A bench of 10,000 actuators in one mx33sim: how long a frame takes to be answered while the
// bench is kept busy with writes (so that the state file is written meanwhile), and the most
// memory the simulator held, from its start to a state file written whole.

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "protocol/Commands.h"
#include "protocol/Frame.h"
#include "sim/Client.h"
#include "sim/FactoryBench.h"
#include "sim/StateFile.h"
#include "sim/Wire.h"
#include "tests/bench/BenchSupport.h"
#include "tests/sim/SimProcess.h"
#include "tests/support/TempFolder.h"

namespace {

using mx::bench::NowMs;

constexpr int kDevices = 10000;
constexpr int32_t kFirstId = 100000;
constexpr int kFrames = 4000;

// Peak resident memory of a process, in MB, from /proc.
double PeakMegabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024;
        }
    }
    return -1;
}

}  // namespace

int main() {
    mx::sim::test::SimProcess sim;
    std::vector<mx::sim::StoredDevice> devices;
    for (int i = 0; i < kDevices; ++i) {
        devices.push_back(
            mx::sim::FactoryMx33(kFirstId + i, mx::sim::DeviceKind::Current, {2, 23, 71, 0}, i));
    }
    std::ofstream(sim.statePath()) << mx::sim::FormatBench(devices);
    devices.clear();
    const double startMs = mx::bench::TimeMs([&] { sim.start(false); });
    if (sim.pid() <= 0) {
        std::fprintf(stderr, "mx33sim did not start:\n%s\n", sim.log().c_str());
        return 1;
    }
    std::printf("A bench of %d actuators in mx33sim (started in %.0f ms)\n", kDevices, startMs);

    const int32_t uid = kFirstId + kDevices / 2;
    const mx::sim::Greeting link = mx::sim::Greet(
        sim.socketPath(),
        mx::sim::EncodeHello({mx::sim::HelloKind::Open, mx::sim::Protocol::Krv, uid, {}}), 2000);
    if (link.fd < 0 || link.answer != "OK") {
        std::printf("  device %d cannot be opened: %s\n", uid, link.error.c_str());
        return 1;
    }
    // Reads and writes in turn: every write changes the device, so the file is written while
    // the frames go on.
    std::vector<double> frameMs;
    for (int i = 0; i < kFrames; ++i) {
        const auto command =
            i % 2 == 0 ? mx::commands::LitEEprom(100) : mx::commands::EcritEEprom(100, i / 2 % 256);
        const mx::ByteArray frame = mx::AssembleFrame(command->bytes);
        uint8_t reply[64];
        const double sent = NowMs();
        if (::send(link.fd, frame.data(), frame.size(), MSG_NOSIGNAL) !=
                static_cast<ssize_t>(frame.size()) ||
            ::recv(link.fd, reply, sizeof reply, 0) <= 0) {
            std::printf("  frame %d got no answer\n", i);
            return 1;
        }
        frameMs.push_back(NowMs() - sent);
    }
    ::close(link.fd);
    const double saveMs = mx::bench::TimeMs([&] { sim.ctl({"list"}); });
    const mx::sim::ParsedBench saved = mx::sim::ParseBench(mx::test::ReadBytes(sim.statePath()));
    const bool whole = saved.ok() && saved.devices.size() == static_cast<size_t>(kDevices) &&
                       saved.devices[kDevices / 2].internal.at(100) == (kFrames / 2 - 1) % 256;
    const double peakMb = PeakMegabytes(sim.pid());

    std::sort(frameMs.begin(), frameMs.end());
    const double median = frameMs[frameMs.size() / 2];
    const double p99 = frameMs[frameMs.size() * 99 / 100];
    std::printf("  %d frames: median %.3f ms, 99th percentile %.3f ms, slowest %.3f ms\n", kFrames,
                median, p99, frameMs.back());
    std::printf(
        "  a control command with the file written first: %.0f ms; the file holds the "
        "whole bench and the last write: %s\n",
        saveMs, whole ? "yes" : "NO");
    mx::bench::Result("frame answered, median, ms", median, 1.0);
    mx::bench::Result("frame answered, 99th percentile, ms", p99, 1.0);
    mx::bench::Result("simulator's peak memory, MB", peakMb, 100);
    return whole ? 0 : 1;
}
