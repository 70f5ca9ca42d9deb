#pragma once

#include <string>

namespace mx {

// The whole HEX file at `path` into `text`. Only a regular file is read (a pipe or a device could
// block or never end), and only up to kMaxHexFileBytes. kHexSound or the refusal's code; errno
// tells why a file could not be opened or read.
int ReadHexText(const std::string& path, std::string& text);

}  // namespace mx
