#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mx {

// How a run of the firmware loader ended, as the loader leaves it for the configuration program
// that started it: one line in the file LoaderResultName(USBID) beside the loader's work files,
// written whole when the run ends, fields "name=value" separated by tabs.
struct LoaderResult {
    std::string outcome;       // kLoaderComplete, kLoaderFailed or kLoaderStopped
    std::string step;          // the last status the run showed ("Erasing FLASH ...")
    std::string verification;  // program memory read back: kVerified, what differed, or why not
    std::string message;       // the box that ended a failed run, its lines joined by " | "
    std::string file;          // the HEX file
    bool operator==(const LoaderResult&) const = default;
};

inline constexpr char kLoaderComplete[] = "complete";
inline constexpr char kLoaderFailed[] = "failed";
inline constexpr char kLoaderStopped[] = "stopped";
inline constexpr char kVerified[] = "equal to the file";
inline constexpr char kNotVerified[] = "not reached";

// "fwloader-33001.result".
std::string LoaderResultName(int32_t usbId);

// The line, ended by a line feed; tabs and line ends inside a value become blanks.
std::string LoaderResultLine(const LoaderResult& result);
// The result a line holds; nothing when it holds no outcome. Names it does not know are skipped.
std::optional<LoaderResult> ParseLoaderResult(std::string_view line);

}  // namespace mx
