// A whole firmware update against the simulator: fwloader --console with a 32 KiB application,
// through the real libPICBOOT_M.so and a private mx33sim. The loader's time per program-memory
// line is the difference between that run and one with a short image (the same bootload
// request, waits and erasing) over the lines between them. The simulator's bare round
// trip is the same programming done straight through the library: program memory erased as the
// loader erases it, then every line's write request sent in turn, so that the simulator goes
// through the same states as under the loader.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "loader/PicbootLibrary.h"
#include "protocol/BootProtocol.h"
#include "sim/FactoryBench.h"
#include "tests/bench/BenchSupport.h"
#include "tests/bench/FirmwareImage.h"
#include "tests/sim/SimProcess.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr uint32_t kShortImageEnd = 0x000300;
constexpr uint32_t kImageEnd = 0x008000;
// The chip's section of fwloader.INI.
constexpr uint32_t kEraseBlock = 64;
constexpr uint32_t kWriteBlock = 64;
constexpr uint32_t kRangeHigh = 0x01FFFF;

struct Update {
    double ms = 0;
    bool complete = false;
    std::string output;
};

// One update of the actuator with `image`, the loader's two-second waits passing fast.
Update RunUpdate(const std::string& loader, const std::string& image) {
    const std::string options =
        "device=e-TorqMX33;try_both;USBID=" + std::to_string(mx::sim::kCurrentMx33Id) +
        ";prg=" + image + ";firmware=271";
    Update update;
    mx::sim::test::ProgramRun run;
    update.ms = mx::bench::TimeMs([&] {
        run = mx::sim::test::RunProgram(loader, {"--console", options});
    });
    update.complete = run.status == 0 && run.out.find("Programming complete.") != std::string::npos;
    update.output = run.out + run.err;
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

struct RoundTrips {
    double lineMs = 0;  // the write request of one program-memory line
    double readMs = 0;  // a one-byte read
    bool ok = false;
};

RoundTrips MeasureRoundTrips(mx::PicbootLibrary& library) {
    RoundTrips trips;
    const int32_t handle = library.OpenPIC(mx::sim::kCurrentMx33Id, 0, 150);
    trips.ok = handle >= 1;
    for (uint32_t address = mx::bench::kApplicationStart; trips.ok && address <= kRangeHigh;
         address += kEraseBlock) {
        trips.ok = SendHead(library, handle, mx::boot::kEraseProgram, address, 5);
    }
    const double writesMs = mx::bench::TimeMs([&] {
        for (uint32_t address = mx::bench::kApplicationStart; trips.ok && address < kImageEnd;
             address += 16) {
            std::vector<uint8_t> bytes = mx::bench::LineBytes(address);
            BootRequest request{mx::boot::kWriteProgram, 16, {0, 0}, address, kWriteBlock, 1, 0};
            trips.ok = library.WritePIC(handle, request, bytes.data()) >= 0;
        }
    });
    trips.lineMs = writesMs / mx::bench::ImageLines(kImageEnd);
    constexpr int kReads = 200;
    trips.readMs = mx::bench::TimeMs([&] {
                       for (int i = 0; i < kReads && trips.ok; ++i) {
                           trips.ok = SendHead(library, handle, mx::boot::kReadByte,
                                               mx::boot::kResetVectorHigh, 1);
                       }
                   }) /
                   kReads;
    library.ClosePIC(handle);
    return trips;
}

}  // namespace

int main() {
    mx::sim::test::SimProcess sim;
    if (!sim.start()) {
        std::fprintf(stderr, "mx33sim did not start:\n%s\n", sim.log().c_str());
        return 1;
    }
    // The loader beside its parameter file and library, where it also writes its work files.
    mx::test::TempFolder place;
    for (const char* file : {FWLOADER_PATH, FWLOADER_INI_PATH, PICBOOT_M_PATH}) {
        std::filesystem::copy_file(file, place.path() / std::filesystem::path(file).filename());
    }
    const std::string loader = place.file("fwloader");
    ::setenv("FWLOADER_CLOCK_SPEED", "1000", 1);
    ::setenv("PICBOOT_M_LIBRARY", place.file("libPICBOOT_M.so").c_str(), 1);
    mx::test::WriteBytes(place.file("short.hex"), mx::bench::ApplicationImage(kShortImageEnd));
    mx::test::WriteBytes(place.file("application.hex"), mx::bench::ApplicationImage(kImageEnd));

    std::printf("Firmware update (fwloader --console) through libPICBOOT_M.so and mx33sim\n");
    const Update part = RunUpdate(loader, place.file("short.hex"));
    const Update full = RunUpdate(loader, place.file("application.hex"));
    if (!full.complete || !part.complete) {
        std::printf("  an update did not complete:\n%s\n",
                    (full.complete ? part : full).output.c_str());
        return 1;
    }
    mx::test::FakeDialogs dialogs;
    mx::PicbootLibrary library(dialogs, "bench");
    const RoundTrips trips = EnterBootloader(library) ? MeasureRoundTrips(library) : RoundTrips{};
    if (!trips.ok) {
        std::printf("  the bare round trips could not be measured\n");
        return 1;
    }
    const int shortLines = mx::bench::ImageLines(kShortImageEnd);
    const int lines = mx::bench::ImageLines(kImageEnd);
    const double perLine = (full.ms - part.ms) / (lines - shortLines);
    std::printf("  32 KiB image %.1f s (%d lines), short image %.1f s (%d lines)\n", full.ms / 1000,
                lines, part.ms / 1000, shortLines);
    std::printf("  loader %.3f ms a line; bare: %.3f ms a line, %.3f ms a one-byte read\n", perLine,
                trips.lineMs, trips.readMs);
    std::printf("  %-58s %8.3f\n", "loader per line over the bare round trip of a line",
                perLine / trips.lineMs);
    return 0;
}
