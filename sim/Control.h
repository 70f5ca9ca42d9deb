#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/Bench.h"

namespace mx::sim {

// The commands of `mx33sim ctl`, one line each, for --help.
extern const char kControlUsage[];

struct ControlReply {
    bool ok = false;
    std::string text;  // what to print: the result, or the reason for a refusal
};

// Runs one control command, given as its words ("drop", "3"), on the bench at `nowMs`.
ControlReply RunControl(Bench& bench, const std::vector<std::string>& words, int64_t nowMs);

}  // namespace mx::sim
