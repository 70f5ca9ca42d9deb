// A whole firmware update of the full chip (8159 program-memory lines, the last one left to the end
// marker) as the technician runs it: fwloader --console with its real waits, through the real
// libPICBOOT_M.so and a private mx33sim. Its floor is what the run must take: every request it must
// send times the simulator's bare round trip of that request (measured straight through the library
// after the runs; the verification reads program memory back three lines a request), plus the
// mandated waits: the 250 ms in which the bootload request gets no reply and the wait until the
// clock's seconds have advanced by 2, as it fell in that run. The cost per line at the start and at
// the end of the image shows whether it grows with the flash written. The verification pass alone
// (from "Verifying ..." to the next status) is held to the reads it needs, each at the bare round
// trip of a read of three lines. The loader's own time is what the run takes above its floor, in
// milliseconds: the ratio alone hides it, the floor being mostly the wait.

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "loader/PicbootLibrary.h"
#include "protocol/BootProtocol.h"
#include "sim/FactoryBench.h"
#include "sim/StateFile.h"
#include "tests/bench/BenchSupport.h"
#include "tests/bench/FirmwareImage.h"
#include "tests/sim/SimProcess.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TempFolder.h"

namespace {

using mx::bench::NowMs;

constexpr int kRuns = 3;
// The chip's section of fwloader.INI.
constexpr uint32_t kEraseBlock = 64;
constexpr uint32_t kWriteBlock = 64;
constexpr uint32_t kRangeHigh = 0x01FFFF;
constexpr int kEraseRequests = (kRangeHigh - mx::bench::kApplicationStart) / kEraseBlock + 1;
// Program memory is read back for verification three lines a request.
constexpr int kVerifyBytes = 48;
constexpr int kVerifyRequests = (mx::bench::kFullChipLines * 16 + kVerifyBytes - 1) / kVerifyBytes;
// The other requests of a run: the bootload request, the chip ID, three configuration reads
// and two writes, the reset-vector read, the end marker and the run-mode byte twice.
constexpr int kOtherRequests = 11;
constexpr double kBootloadReplyWaitMs = 250;  // OpenPIC's time-out of the bootload request
constexpr int kProgressSteps = 20;            // the console prints the bar in 5 % steps

struct Line {
    double ms = 0;     // NowMs when it came
    double wallS = 0;  // the wall clock then, in seconds
    std::string text;
};

struct Update {
    bool complete = false;
    std::string output;
    double ms = 0;           // from launch to exit
    double mandatedMs = 0;   // the two waits as they fell in this run
    double firstLineMs = 0;  // cost per line over the first 5 % of the image
    double lastLineMs = 0;   // over the last 5 %
    double verifyMs = 0;     // the verification pass, to the status that follows it
    double loaderCpuMs = 0;
    double simCpuMs = 0;
};

double WallSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The lines the loader prints, each with the moment it came.
std::vector<Line> ReadLines(int fd) {
    std::vector<Line> lines;
    std::string pending;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
        const double at = NowMs();
        const double wall = WallSeconds();
        pending.append(buffer, static_cast<size_t>(got));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            lines.push_back({at, wall, pending.substr(0, end)});
            pending.erase(0, end + 1);
        }
    }
    ::close(fd);
    return lines;
}

const Line* Find(const std::vector<Line>& lines, const std::string& text, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].text == text) {
            return &lines[i];
        }
    }
    return nullptr;
}

// The cost per line over the first and the last step of the programming bar.
bool ProgrammingCosts(const std::vector<Line>& lines, Update& update) {
    const Line* programming = Find(lines, "status: Programming ...");
    if (programming == nullptr) {
        return false;
    }
    const size_t start = static_cast<size_t>(programming - lines.data());
    std::vector<const Line*> steps;
    for (size_t i = start + 1; i < lines.size() && lines[i].text.rfind("status: ", 0) != 0; ++i) {
        if (lines[i].text.rfind("progress: ", 0) == 0) {
            steps.push_back(&lines[i]);
        }
    }
    // 0 % when the bar is set up, then one line per 5 %.
    if (steps.size() != kProgressSteps + 1) {
        return false;
    }
    const double linesPerStep = static_cast<double>(mx::bench::kFullChipLines) / kProgressSteps;
    update.firstLineMs = (steps[1]->ms - steps[0]->ms) / linesPerStep;
    update.lastLineMs = (steps[kProgressSteps]->ms - steps[kProgressSteps - 1]->ms) / linesPerStep;
    return true;
}

// The time from the status "Verifying ..." to the next status line.
bool VerificationTime(const std::vector<Line>& lines, Update& update) {
    const Line* verifying = Find(lines, "status: Verifying ...");
    if (verifying == nullptr) {
        return false;
    }
    for (const Line* line = verifying + 1; line < lines.data() + lines.size(); ++line) {
        if (line->text.rfind("status: ", 0) == 0) {
            update.verifyMs = line->ms - verifying->ms;
            return true;
        }
    }
    return false;
}

Update RunUpdate(const std::string& loader, const std::string& image, pid_t simPid,
                 const std::string& errPath) {
    const std::string options =
        "device=e-TorqMX33;try_both;USBID=" + std::to_string(mx::sim::kCurrentMx33Id) +
        ";prg=" + image + ";firmware=271";
    Update update;
    const double simBefore = mx::bench::ProcessCpuMs(simPid);
    int out = -1;
    const double start = NowMs();
    const pid_t pid = mx::bench::Start(loader, {"--console", options}, errPath, &out);
    if (pid < 0) {
        return update;
    }
    const std::vector<Line> lines = ReadLines(out);
    rusage usage{};
    const int status = mx::bench::Finish(pid, &usage);
    update.ms = NowMs() - start;
    update.loaderCpuMs = mx::bench::CpuMs(usage);
    update.simCpuMs = mx::bench::ProcessCpuMs(simPid) - simBefore;
    for (const Line& line : lines) {
        update.output += line.text + "\n";
    }
    const Line* starting = Find(lines, "status: Starting boot loader ...");
    update.complete = status == 0 && starting != nullptr &&
                      Find(lines, "box: fwloader [information] Programming complete.") &&
                      ProgrammingCosts(lines, update) && VerificationTime(lines, update);
    if (update.complete) {
        // The wait starts once the bootload request has gone unanswered, and ends when the
        // clock's seconds have advanced by 2.
        const double waitStart = starting->wallS + kBootloadReplyWaitMs / 1000;
        update.mandatedMs = kBootloadReplyWaitMs + (std::floor(waitStart) + 2 - waitStart) * 1000;
    }
    return update;
}

// The bootload request that the application obeys.
bool EnterBootloader(mx::PicbootLibrary& library) {
    const int32_t handle = library.OpenPIC(mx::sim::kCurrentMx33Id, 0, 250);
    if (handle < 1) {
        return false;
    }
    uint8_t request[mx::boot::kBootloadBufferSize] = {mx::boot::kBootloadRequestCode};
    std::copy(mx::boot::kBootloadGuard.begin(), mx::boot::kBootloadGuard.end(),
              request + mx::boot::kGuardOffset);
    library.SendRawData(handle, request, 9);
    uint8_t reply[257] = {};
    uint8_t count = mx::boot::kRefusalLength;
    const int16_t received = library.ReadRawData(handle, reply, count);
    library.ClosePIC(handle);
    return received < mx::boot::kRefusalMinimum;
}

bool SendHead(mx::PicbootLibrary& library, int32_t handle, uint8_t command, uint32_t address,
              int retries) {
    uint8_t packet[260] = {command, 1, static_cast<uint8_t>(address),
                           static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address >> 16)};
    return library.SendGetPacket(handle, packet, 5, 255, retries) >= 0;
}

// The simulator's bare round trips, straight through the library, in ms a request.
struct RoundTrips {
    double eraseMs = 0;
    double firstLinesMs = 0;  // writes of the first 5 % of the image
    double lastLinesMs = 0;   // and of the last 5 %, the rest of program memory written
    double readMs = 0;        // a one-byte read
    double verifyMs = 0;      // a read of three lines
    bool ok = false;
};

RoundTrips MeasureRoundTrips(mx::PicbootLibrary& library) {
    RoundTrips trips;
    const int32_t handle = library.OpenPIC(mx::sim::kCurrentMx33Id, 0, 150);
    trips.ok = handle >= 1;
    trips.eraseMs = mx::bench::TimeMs([&] {
                        for (uint32_t address = mx::bench::kApplicationStart;
                             trips.ok && address <= kRangeHigh; address += kEraseBlock) {
                            trips.ok =
                                SendHead(library, handle, mx::boot::kEraseProgram, address, 5);
                        }
                    }) /
                    kEraseRequests;
    const auto writeLines = [&](uint32_t from, uint32_t to) {
        for (uint32_t address = from; trips.ok && address < to; address += 16) {
            std::vector<uint8_t> bytes = mx::bench::LineBytes(address);
            BootRequest request{mx::boot::kWriteProgram, 16, {0, 0}, address, kWriteBlock, 1, 0};
            trips.ok = library.WritePIC(handle, request, bytes.data()) >= 0;
        }
    };
    const uint32_t step = mx::bench::kFullChipLines / kProgressSteps * 16;
    const uint32_t lastStart = mx::bench::kEndMarkerLine - step;
    trips.firstLinesMs =
        mx::bench::TimeMs([&] {
            writeLines(mx::bench::kApplicationStart, mx::bench::kApplicationStart + step);
        }) /
        (step / 16);
    writeLines(mx::bench::kApplicationStart + step, lastStart);
    // The last lines are written again for the median: a batch is easily stretched by the
    // machine's other work, and writing a line again with the same bytes leaves it as it was.
    trips.lastLinesMs =
        mx::bench::MedianMs(5, [&] { writeLines(lastStart, mx::bench::kEndMarkerLine); }) /
        (step / 16);
    constexpr int kReads = 200;
    trips.readMs = mx::bench::TimeMs([&] {
                       for (int i = 0; i < kReads && trips.ok; ++i) {
                           trips.ok = SendHead(library, handle, mx::boot::kReadByte,
                                               mx::boot::kResetVectorHigh, 1);
                       }
                   }) /
                   kReads;
    // The verification's own count of reads, in batches whose median stands, since a read of a
    // few microseconds is easily stretched by the machine's other work.
    constexpr int kVerifyBatches = 5;
    const auto readBack = [&] {
        uint8_t buffer[kVerifyBytes];
        BootRequest request{
            mx::boot::kReadProgram, kVerifyBytes, {0, 0}, mx::bench::kApplicationStart, 1, 1, 0};
        for (int i = 0; i < kVerifyRequests && trips.ok; ++i) {
            trips.ok = library.ReadPIC(handle, request, buffer) == kVerifyBytes;
        }
    };
    trips.verifyMs = mx::bench::MedianMs(kVerifyBatches, readBack) / kVerifyRequests;
    library.ClosePIC(handle);
    return trips;
}

// Whether the state file, written before a control command is answered, holds the image:
// every line as written, and the end marker's 0x55 in the last one.
bool StateHoldsTheImage(const mx::sim::test::SimProcess& sim) {
    if (sim.ctl({"list"}).status != 0) {
        return false;
    }
    const mx::sim::ParsedBench bench = mx::sim::ParseBench(mx::test::ReadBytes(sim.statePath()));
    if (!bench.ok() || bench.devices.empty() || bench.devices[0].uid != mx::sim::kCurrentMx33Id) {
        return false;
    }
    const mx::sim::Flash& flash = bench.devices[0].chip.flash;
    for (uint32_t address = mx::bench::kApplicationStart; address < mx::bench::kFlashEnd;
         address += 16) {
        const bool marker = address == mx::bench::kEndMarkerLine;
        const std::vector<uint8_t> bytes =
            marker ? std::vector<uint8_t>(16, 0x55) : mx::bench::LineBytes(address);
        for (uint32_t i = 0; i < 16; ++i) {
            if (flash.at(address + i) != bytes[i]) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

int main() {
    mx::sim::test::SimProcess sim;
    if (!sim.start(false)) {
        std::fprintf(stderr, "mx33sim did not start:\n%s\n", sim.log().c_str());
        return 1;
    }
    // The loader beside its parameter file and library, where it also writes its work files.
    mx::test::TempFolder place;
    for (const char* file : {FWLOADER_PATH, FWLOADER_INI_PATH, PICBOOT_M_PATH, CONFIG_XML_PATH}) {
        std::filesystem::copy_file(file, place.path() / std::filesystem::path(file).filename());
    }
    ::unsetenv("FWLOADER_CLOCK_SPEED");  // the real waits
    ::setenv("PICBOOT_M_LIBRARY", place.file("libPICBOOT_M.so").c_str(), 1);
    const std::string image = place.file("E-MX33_V9.99.hex");
    mx::test::WriteBytes(image, mx::bench::FullChipImage());

    std::printf(
        "Full-chip firmware update (%d lines), fwloader --console, libPICBOOT_M.so and "
        "mx33sim\n",
        mx::bench::kFullChipLines);
    std::vector<Update> updates;
    for (int run = 0; run < kRuns; ++run) {
        updates.push_back(
            RunUpdate(place.file("fwloader"), image, sim.pid(), place.file("loader.err")));
        if (!updates.back().complete) {
            std::printf("  the update did not complete:\n%s%s\n", updates.back().output.c_str(),
                        mx::test::ReadBytes(place.file("loader.err")).c_str());
            return 1;
        }
    }
    const bool holdsImage = StateHoldsTheImage(sim);
    mx::test::FakeDialogs dialogs;
    mx::PicbootLibrary library(dialogs, "bench");
    const RoundTrips trips = EnterBootloader(library) ? MeasureRoundTrips(library) : RoundTrips{};
    if (!trips.ok) {
        std::printf("  the bare round trips could not be measured\n");
        return 1;
    }
    const double lines = mx::bench::kFullChipLines;
    const double requestsMs = kEraseRequests * trips.eraseMs +
                              lines * (trips.firstLinesMs + trips.lastLinesMs) / 2 +
                              kVerifyRequests * trips.verifyMs + kOtherRequests * trips.readMs;
    const double verifyFloorMs = kVerifyRequests * trips.verifyMs;
    std::vector<double> ratios, ownMs, seconds, firstCosts, lastCosts, loaderCpu, simCpu,
        verifyRatios, verifySeconds;
    for (const Update& update : updates) {
        const double floorMs = requestsMs + update.mandatedMs;
        std::printf(
            "  run: %.2f s, floor %.2f s (requests %.2f s + waits %.2f s), the loader's own time"
            " above it %.0f ms\n",
            update.ms / 1000, floorMs / 1000, requestsMs / 1000, update.mandatedMs / 1000,
            update.ms - floorMs);
        ratios.push_back(update.ms / floorMs);
        ownMs.push_back(update.ms - floorMs);
        seconds.push_back(update.ms / 1000);
        firstCosts.push_back(update.firstLineMs);
        lastCosts.push_back(update.lastLineMs);
        loaderCpu.push_back(update.loaderCpuMs * 1000 / lines);
        simCpu.push_back(update.simCpuMs * 1000 / lines);
        verifyRatios.push_back(update.verifyMs / verifyFloorMs);
        verifySeconds.push_back(update.verifyMs / 1000);
    }
    using mx::bench::Median;
    std::printf(
        "  bare round trips: erase %.3f ms, line %.3f ms at the start, %.3f ms at the end,"
        " one-byte read %.3f ms, read of three lines %.3f ms\n",
        trips.eraseMs, trips.firstLinesMs, trips.lastLinesMs, trips.readMs, trips.verifyMs);
    std::printf("  cost per line in the update: %.3f ms at the start, %.3f ms at the end\n",
                Median(firstCosts), Median(lastCosts));
    std::printf("  loader CPU %.1f us a line; simulator CPU %.1f us a line\n", Median(loaderCpu),
                Median(simCpu));
    std::printf(
        "  verification: %.2f s, its %d reads of three lines at the bare round trip %.2f s\n",
        Median(verifySeconds), kVerifyRequests, verifyFloorMs / 1000);
    std::printf("  state file after the update holds the image: %s\n", holdsImage ? "yes" : "NO");
    const std::string runs = " (median of " + std::to_string(kRuns) + ")";
    mx::bench::Result("full-chip update over its floor" + runs, Median(ratios), 1.5);
    mx::bench::Result("  the loader's own time above its floor, ms", Median(ownMs), 300);
    mx::bench::Result("full-chip update, seconds" + runs, Median(seconds), 3.0);
    mx::bench::Result("verification over its reads' bare round trips" + runs, Median(verifyRatios),
                      1.5);
    mx::bench::Result("cost per line at the end over the start" + runs,
                      Median(lastCosts) / Median(firstCosts), 1.5);
    mx::bench::Result("simulator CPU per 16-byte line, us" + runs, Median(simCpu), 20);
    return holdsImage ? 0 : 1;
}
