#pragma once

#include <string>

namespace mx {

// The file name the system gives the library `name`: libNAME.so, or NAME.dll on Windows.
std::string RuntimeLibraryFileName(const std::string& name);

// Where a library loaded at run time is taken from: the file named by the environment variable,
// else `fileName` beside the running program, else `fileName` alone for the system's search path.
std::string LocateRuntimeLibrary(const char* environmentName, const std::string& fileName);

// The library at `location`, loaded with everything it needs; null when it cannot be, and then
// RuntimeLibraryError tells why.
void* OpenRuntimeLibrary(const std::string& location);
// The address of the function `name` in a loaded library; null when it has none.
void* RuntimeSymbol(void* library, const char* name);
void CloseRuntimeLibrary(void* library);

// Why the last OpenRuntimeLibrary failed.
std::string RuntimeLibraryError();

}  // namespace mx
