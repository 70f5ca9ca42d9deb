#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/Device.h"

namespace mx::sim {

// The bench as text. One block per device:
//
//   device 33001
//   kind current            (current, legacy or other)
//   plugged yes             (yes or no)
//   identity 2 23 70 0      (major, product code, minor, digit)
//   int 000: 78 00 ...      (16 lines of 16 hex bytes: internal 000-255)
//   ext 512: 2A 00 ...      (16 lines of 16 hex bytes: external 512-767)
//   chip 20835 ...          (the PIC18 chip: see Pic18Chip.h; the factory chip when absent)
//   end
//
// The file starts with "mx33sim-state 2" and its last line is "end of bench", so that a file
// cut short is told from a smaller bench. A file of version 1, without that line, is still read.
// Blank lines and lines starting with '#' are ignored. `dump` prints the same block.
std::string FormatDevice(const StoredDevice& device);
// The same block appended to `out`.
void AppendDevice(std::string& out, const StoredDevice& device);
// The text before the first device block and after the last; each block follows a blank line.
std::string BenchOpening();
std::string BenchClosing();
std::string FormatBench(const std::vector<StoredDevice>& devices);

struct ParsedBench {
    std::vector<StoredDevice> devices;
    std::string error;  // "line N: ..." when the text is not a valid bench
    bool ok() const { return error.empty(); }
};
ParsedBench ParseBench(std::string_view text);

// The device printed by `mx33sim ctl dump ID`; nothing when `dump` is not one device block.
std::optional<StoredDevice> ParseDump(const std::string& dump);

struct LoadedBench {
    std::vector<StoredDevice> devices;
    std::vector<std::string> notes;  // what happened, for the log
    std::string error;               // the factory bench could not be saved either
};

// The bench stored in `path`. A missing file is created with the factory bench (written whole,
// as every save of the bench, by ReplaceFile). A broken file
// is renamed aside (path.broken, path.broken.1, ...) and the factory bench takes its place.
LoadedBench LoadOrCreate(const std::string& path);

}  // namespace mx::sim
