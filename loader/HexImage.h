#pragma once

#include <string>

#include "loader/Options.h"
#include "platform/Services.h"

namespace mx {

// Results of CheckHexFile.
enum HexCheck : int {
    kHexSound = 1,
    kHexEmpty = -1,
    kHexChecksum = -3,
    kHexStrayLine = -4,
    kHexNoEnd = -5,
    kHexUnreadable = -6,  // cannot be opened or read, or a record that is not hexadecimal text
    kHexTooLong = -7,     // a data record that does not fit the 256-byte line buffer
};

inline constexpr int kLineBufferSize = 256;

// Checks the whole Intel HEX file; a relative path is taken from `folder`.
int CheckHexFile(const std::string& path, const std::string& folder);

// Checks the file, then splits its data into the four work files (created or replaced), one
// line of 16 bytes each. The number of program-memory lines, CheckHexFile's code when that is
// negative, or -1 after an "ERR " box when a file cannot be written.
int SplitHexFile(const std::string& path, const std::string& folder, const WorkFiles& files,
                 Dialogs& dialogs, const std::string& title);

}  // namespace mx
