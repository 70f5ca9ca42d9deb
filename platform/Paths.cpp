#include "platform/Paths.h"

#include <cctype>

namespace mx {

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string TextOf(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool IsAbsolutePath(const std::string& path) {
#ifdef _WIN32
    const auto separator = [&](size_t at) {
        return at < path.size() && (path[at] == '\\' || path[at] == '/');
    };
    const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
                       path[1] == ':' && separator(2);
    return drive || separator(0);
#else
    return !path.empty() && path[0] == '/';
#endif
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder + static_cast<char>(std::filesystem::path::preferred_separator) + name;
}

}  // namespace mx
