#include <dlfcn.h>

#include "platform/RuntimeLibrary.h"

namespace mx {

std::string RuntimeLibraryFileName(const std::string& name) {
    return "lib" + name + ".so";
}

void* OpenRuntimeLibrary(const std::string& location) {
    return ::dlopen(location.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* RuntimeSymbol(void* library, const char* name) {
    return ::dlsym(library, name);
}

void CloseRuntimeLibrary(void* library) {
    ::dlclose(library);
}

std::string RuntimeLibraryError() {
    const char* text = ::dlerror();
    return text != nullptr ? text : "unknown error";
}

}  // namespace mx
