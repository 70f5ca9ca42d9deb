#include <windows.h>

#include <shlobj.h>

#include <filesystem>

#include "platform/Paths.h"
#include "platform/ProgramFolders.h"
#include "platform/WindowsText.h"

namespace mx {

namespace {

std::string KnownFolder(REFKNOWNFOLDERID which) {
    wchar_t* path = nullptr;
    std::string folder;
    if (::SHGetKnownFolderPath(which, KF_FLAG_DEFAULT, nullptr, &path) == S_OK) {
        folder = Utf8(path);
    }
    ::CoTaskMemFree(path);
    return folder;
}

}  // namespace

std::string RunningProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return "";
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return TextOf(std::filesystem::path(path).parent_path());
}

std::string UserDataHome() {
    return KnownFolder(FOLDERID_RoamingAppData);
}

std::string UserHome() {
    return KnownFolder(FOLDERID_Profile);
}

}  // namespace mx
