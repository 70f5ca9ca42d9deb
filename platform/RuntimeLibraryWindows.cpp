#include <windows.h>

#include "platform/RuntimeLibrary.h"
#include "platform/WindowsText.h"

namespace mx {

namespace {

// The error of the last failed load, kept for RuntimeLibraryError as dlerror keeps its own.
thread_local DWORD lastLoadError = 0;

}  // namespace

std::string RuntimeLibraryFileName(const std::string& name) {
    return name + ".dll";
}

void* OpenRuntimeLibrary(const std::string& location) {
    const std::wstring path = Wide(location);
    // A library named by its path finds the libraries it needs beside itself; a bare name is
    // looked for where the system looks.
    const DWORD flags =
        path.find_first_of(L"\\/") == std::wstring::npos ? 0 : LOAD_WITH_ALTERED_SEARCH_PATH;
    HMODULE library = ::LoadLibraryExW(path.c_str(), nullptr, flags);
    if (library == nullptr) {
        lastLoadError = ::GetLastError();
    }
    return reinterpret_cast<void*>(library);
}

void* RuntimeSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseRuntimeLibrary(void* library) {
    ::FreeLibrary(static_cast<HMODULE>(library));
}

std::string RuntimeLibraryError() {
    return WindowsErrorText(lastLoadError);
}

}  // namespace mx
