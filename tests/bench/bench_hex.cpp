// CheckHexFile and SplitHexFile on a full image of the simulated chip, against srec_cat reading
// the same file and writing it out again, in the same run. SplitHexFile checks the file with
// CheckHexFile first, as the loader runs it.

#include <cstdio>
#include <string>

#include "loader/HexImage.h"
#include "tests/bench/BenchSupport.h"
#include "tests/bench/FirmwareImage.h"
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

    int lines = 0;
    const double loaderMs = mx::bench::MedianMs(kRuns, [&] {
        lines = mx::SplitHexFile(image, folder.path().string(), files, {}, dialogs, "fwloader");
    });
    bool copied = true;
    const double srecMs = mx::bench::MedianMs(kRuns, [&] {
        const auto run = mx::sim::test::RunProgram(
            SREC_CAT, {image, "-Intel", "-o", folder.file("copy.hex"), "-Intel"});
        copied = copied && run.status == 0;
    });

    std::printf("HEX image of the whole chip (%zu bytes)\n", mx::test::ReadBytes(image).size());
    if (lines != mx::bench::kFullChipLines || !copied) {
        std::printf("  the loader split %d lines (expected %d); srec_cat %s\n", lines,
                    mx::bench::kFullChipLines, copied ? "copied it" : "failed");
        return 1;
    }
    std::printf("  CheckHexFile + SplitHexFile %.1f ms (%d program lines), srec_cat %.1f ms\n",
                loaderMs, lines, srecMs);
    mx::bench::Result("loader over srec_cat (median of " + std::to_string(kRuns) + ")",
                      loaderMs / srecMs, 1.0);
    return 0;
}
