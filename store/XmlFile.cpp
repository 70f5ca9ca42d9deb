#include "store/XmlFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <utility>

namespace mx {

namespace {

// Whitespace between elements is kept as text nodes, and comments, processing instructions, the
// declaration and the document type are kept too, so that a save writes them back unchanged.
constexpr unsigned kParseOptions = pugi::parse_full | pugi::parse_ws_pcdata;

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The parser turns the line ends of texts, comments and CDATA into line feeds but keeps those of
// processing instructions and the document type as they are; they get the same treatment, so that
// every line end in the document is a line feed and saving writes the file's own kind back.
class LineEndNormalizer : public pugi::xml_tree_walker {
  public:
    bool for_each(pugi::xml_node& node) override {
        const bool keepsLineEnds =
            node.type() == pugi::node_pi || node.type() == pugi::node_doctype;
        if (keepsLineEnds && std::strchr(node.value(), '\r') != nullptr) {
            const std::string value = node.value();
            std::string normalized;
            for (size_t i = 0; i < value.size(); ++i) {
                if (value[i] != '\r') {
                    normalized += value[i];
                } else if (i + 1 == value.size() || value[i + 1] != '\n') {
                    normalized += '\n';
                }
            }
            node.set_value(normalized.c_str());
        }
        return true;
    }
};

void NormalizeLineEnds(pugi::xml_document& document) {
    LineEndNormalizer normalizer;
    document.traverse(normalizer);
}

std::string Serialize(const XmlFile& file) {
    // The nodes around the root are written one per line, as files are usually laid out.
    std::ostringstream out;
    for (const pugi::xml_node node : file.document.children()) {
        node.print(out, "", pugi::format_raw, pugi::encoding_utf8);
        out << '\n';
    }
    // Every line end of the document is a line feed (see NormalizeLineEnds), so a carriage return
    // left in it is one a text holds (from &#13; or set by the program): it is written as a
    // reference, which reads back as itself, where a bare one would read back as a line feed.
    const std::string text = out.str();
    std::string written;
    written.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\r') {
            written += "&#13;";
        } else if (c == '\n' && file.crlf) {
            written += "\r\n";
        } else {
            written += c;
        }
    }
    return written;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

constexpr const char* kTemporarySuffix = ".XXXXXX";

// The name mkstemp makes from path + kTemporarySuffix: the suffix's X replaced by letters and
// digits.
bool IsTemporaryName(const std::string& name, const std::string& base) {
    const size_t letters = std::strlen(kTemporarySuffix) - 1;
    if (name.size() != base.size() + 1 + letters || name.compare(0, base.size(), base) != 0 ||
        name[base.size()] != '.') {
        return false;
    }
    return std::all_of(name.begin() + static_cast<long>(base.size()) + 1, name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

std::string ReplaceFile(const std::string& path, const std::string& bytes) {
    std::string temporary = path + kTemporarySuffix;
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return SystemError("cannot create a temporary file beside " + path);
    }
    struct stat original {};
    if (stat(path.c_str(), &original) == 0) {
        fchmod(fd, original.st_mode & 07777);
    }
    bool written = WriteAll(fd, bytes) && fsync(fd) == 0;
    std::string problem = written ? "" : SystemError("cannot write " + temporary);
    if (close(fd) != 0 && problem.empty()) {
        problem = SystemError("cannot write " + temporary);
    }
    if (problem.empty() && rename(temporary.c_str(), path.c_str()) != 0) {
        problem = SystemError("cannot replace " + path);
    }
    if (!problem.empty()) {
        unlink(temporary.c_str());
    }
    return problem;
}

size_t RemoveStaleTemporaries(const std::string& path, std::chrono::seconds age) {
    const std::filesystem::path file(path);
    const std::string base = file.filename().string();
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    const auto oldest = std::chrono::system_clock::now() - age;
    size_t removed = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        struct stat status {};
        if (!IsTemporaryName(name, base) || lstat(entry.path().c_str(), &status) != 0 ||
            !S_ISREG(status.st_mode) || status.st_uid != geteuid() ||
            std::chrono::system_clock::from_time_t(status.st_mtime) > oldest) {
            continue;
        }
        removed += unlink(entry.path().c_str()) == 0 ? 1 : 0;
    }
    return removed;
}

std::string ReadFileBytes(const std::string& path, std::string& bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return SystemError("cannot open " + path);
    }
    std::string problem;
    struct stat status {};
    if (fstat(fd, &status) == 0 && status.st_size > 0) {
        bytes.reserve(static_cast<size_t>(status.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            problem = SystemError("cannot read " + path);
        }
        if (count <= 0) {
            break;
        }
        bytes.append(buffer, static_cast<size_t>(count));
    }
    close(fd);
    return problem;
}

bool FileHolds(const std::string& path, const std::string& bytes, std::string& problem) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        problem = SystemError("cannot open " + path);
        return false;
    }
    struct stat status {};
    bool same = fstat(fd, &status) == 0 && static_cast<size_t>(status.st_size) == bytes.size();
    if (same && !bytes.empty()) {
        // Mapped, the pages are compared where the system keeps them, without a copy.
        void* mapped = mmap(nullptr, bytes.size(), PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED) {
            same = false;
        } else {
            same = std::memcmp(mapped, bytes.data(), bytes.size()) == 0;
            munmap(mapped, bytes.size());
        }
    }
    close(fd);
    return same;
}

std::string LoadXmlFile(const std::string& path, XmlFile& file) {
    std::string bytes;
    if (std::string problem = ReadFileBytes(path, bytes); !problem.empty()) {
        return problem;
    }
    return ParseXmlFile(std::move(bytes), path, file);
}

std::string ParseXmlFile(std::string bytes, const std::string& path, XmlFile& file) {
    const auto encoding = DetectEncoding(bytes);
    if (!encoding) {
        return path + " is written in an encoding this program cannot read";
    }
    auto text = DecodeToUtf8(std::move(bytes), *encoding);
    if (!text) {
        return path + " holds bytes that are not valid in its encoding";
    }
    file.encoding = *encoding;
    file.crlf = text->find("\r\n") != std::string::npos;
    const bool carriageReturns = file.crlf || text->find('\r') != std::string::npos;
    const bool declarationFirst = text->starts_with("<?xml");

    // Parsing in place writes into the text, which the document then points into.
    file.text = std::move(*text);
    const pugi::xml_parse_result parsed = file.document.load_buffer_inplace(
        file.text.data(), file.text.size(), kParseOptions, pugi::encoding_utf8);
    if (!parsed && parsed.status != pugi::status_no_document_element) {
        return path + " is not well-formed XML (" + parsed.description() + " at offset " +
               std::to_string(parsed.offset) + ")";
    }
    if (!file.document.document_element()) {
        return path + " has no root element";
    }
    int roots = 0;
    for (const pugi::xml_node node : file.document.children()) {
        roots += node.type() == pugi::node_element ? 1 : 0;
        // The encoding was taken from a declaration at the very start; one anywhere else would
        // be written first on saving and then decide how the file is read.
        const bool first = node == file.document.first_child() && declarationFirst;
        if (node.type() == pugi::node_declaration && !first) {
            return path + " is not well-formed XML (the XML declaration is not at its start)";
        }
    }
    if (roots > 1) {
        return path + " has more than one root element";
    }
    if (carriageReturns) {
        NormalizeLineEnds(file.document);
    }
    return "";
}

std::string SaveXmlFile(const std::string& path, const XmlFile& file) {
    return ReplaceFile(path, EncodeFromUtf8(Serialize(file), file.encoding));
}

}  // namespace mx
