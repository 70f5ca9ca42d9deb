#include "platform/Files.h"

#include <filesystem>
#include <system_error>

namespace mx {

std::string FileKindName(FileKind kind) {
    switch (kind) {
        case FileKind::Missing:
            return "missing";
        case FileKind::Regular:
            return "a regular file";
        case FileKind::Link:
            return "a symbolic link";
        case FileKind::Folder:
            return "a folder";
        case FileKind::Fifo:
            return "a FIFO";
        case FileKind::Device:
            return "a device";
        case FileKind::Socket:
            return "a socket";
        case FileKind::Other:
            break;
    }
    return "not a regular file";
}

bool LeadsInto(const std::string& path, const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path inside = fs::weakly_canonical(fs::absolute(folder, error), error);
    if (error) {
        return false;
    }
    const fs::path target = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error) {
        return false;
    }
    // Component by component: /data/etorq2 is not inside /data/etorq.
    auto at = target.begin();
    for (const fs::path& part : inside) {
        if (part.empty()) {
            continue;  // the empty last part of a folder written with a slash at its end
        }
        if (at == target.end() || *at != part) {
            return false;
        }
        ++at;
    }
    return at != target.end();
}

std::string ReplaceFile(const std::string& path, std::string_view bytes) {
    return ReplaceFile(path, std::span<const std::string_view>(&bytes, 1));
}

}  // namespace mx
