// The HEX work of a run on a full image of the simulated chip, as the loader does it: the file
// checked before the restart (CheckHexFile), then checked again and split (SplitHexFile).
// Against srec_cat reading the same file and writing it out again, less srec_cat's own start
// (the same command on a file holding only the end record), in the same run.

#include <cstdio>
#include <span>
#include <string>

#include "loader/HexImage.h"
#include "tests/bench/BenchSupport.h"
#include "tests/bench/FirmwareImage.h"
#include "tests/loader/HexRecords.h"
#include "tests/sim/SimProcess.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr int kRuns = 9;

}  // namespace

int main() {
    mx::test::TempFolder folder;
    const std::string image = folder.file("E-MX33_V9.99.hex");
    mx::test::WriteBytes(image, mx::bench::FullChipImage());
    const mx::WorkFiles files{folder.file("progmem.txt"), folder.file("eedata.txt"),
                              folder.file("userid.txt"), folder.file("config.txt")};
    mx::test::FakeDialogs dialogs;

    const std::string endOnly = folder.file("end-only.hex");
    mx::test::WriteBytes(endOnly, mx::test::kEndRecord + "\r\n");

    // The chip's writable program memory, as the run checks the image against it.
    const mx::ProgramRange range{mx::bench::kApplicationStart, mx::bench::kFlashEnd - 1, 1};
    const std::span<const mx::ProgramRange> ranges(&range, 1);
    int checked = 0;
    int lines = 0;
    const double loaderMs = mx::bench::MedianMs(kRuns, [&] {
        checked = mx::CheckHexFile(image, folder.path().string(), ranges).code;
        lines = mx::SplitHexFile(image, folder.path().string(), files, ranges, dialogs, "fwloader");
    });
    bool copied = true;
    // srec_cat copies the image; the end record alone it reads and refuses ("no data").
    const auto srecCat = [&](const std::string& file, int status) {
        return mx::bench::MedianMs(kRuns, [&] {
            const auto run = mx::sim::test::RunProgram(
                SREC_CAT, {file, "-Intel", "-o", folder.file("copy.hex"), "-Intel"});
            copied = copied && run.status == status;
        });
    };
    const double srecMs = srecCat(image, 0);
    const double srecStartMs = srecCat(endOnly, 1);
    const double srecWorkMs = srecMs - srecStartMs;

    std::printf("HEX image of the whole chip (%zu bytes)\n", mx::test::ReadBytes(image).size());
    if (checked != mx::kHexSound || lines != mx::bench::kFullChipLines || !copied ||
        srecWorkMs <= 0) {
        std::printf("  the loader split %d lines (expected %d); srec_cat %s\n", lines,
                    mx::bench::kFullChipLines, copied ? "copied it" : "failed");
        return 1;
    }
    std::printf(
        "  CheckHexFile, then SplitHexFile %.1f ms (%d program lines); srec_cat %.1f ms,"
        " of which its start %.1f ms (the end record alone)\n",
        loaderMs, lines, srecMs, srecStartMs);
    mx::bench::Result(
        "loader over srec_cat less its start (median of " + std::to_string(kRuns) + ")",
        loaderMs / srecWorkMs, 1.0);
    return 0;
}
