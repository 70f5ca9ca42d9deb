#pragma once

#include <string>

namespace mx {

// Where a library loaded at run time is taken from: the file named by the environment variable,
// else `fileName` beside the running program, else `fileName` alone for the system's search path.
std::string LocateRuntimeLibrary(const char* environmentName, const char* fileName);

// The loader's last error text.
std::string RuntimeLibraryError();

}  // namespace mx
