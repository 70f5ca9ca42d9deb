#include "store/XmlFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

namespace mx {

namespace {

// Whitespace between elements is kept as text nodes, and comments, processing instructions, the
// declaration and the document type are kept too, so that a save writes them back unchanged.
constexpr unsigned kParseOptions = pugi::parse_full | pugi::parse_ws_pcdata;

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

std::string Serialize(const XmlFile& file) {
    // The nodes around the root are written one per line, as files are usually laid out.
    std::ostringstream out;
    for (const pugi::xml_node node : file.document.children()) {
        node.print(out, "", pugi::format_raw, pugi::encoding_utf8);
        out << '\n';
    }
    std::string text = out.str();
    if (!file.crlf) {
        return text;
    }
    std::string withCr;
    withCr.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') {
            withCr += '\r';
        }
        withCr += c;
    }
    return withCr;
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

std::string ReadFile(const std::string& path, std::string& bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return SystemError("cannot open " + path);
    }
    std::string problem;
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

std::string ReplaceFile(const std::string& path, const std::string& bytes) {
    std::string temporary = path + ".XXXXXX";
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

}  // namespace

std::string LoadXmlFile(const std::string& path, XmlFile& file) {
    std::string bytes;
    if (std::string problem = ReadFile(path, bytes); !problem.empty()) {
        return problem;
    }
    const auto encoding = DetectEncoding(bytes);
    if (!encoding) {
        return path + " is written in an encoding this program cannot read";
    }
    const auto text = DecodeToUtf8(bytes, *encoding);
    if (!text) {
        return path + " holds bytes that are not valid in its encoding";
    }
    file.encoding = *encoding;
    file.crlf = text->find("\r\n") != std::string::npos;

    const pugi::xml_parse_result parsed =
        file.document.load_buffer(text->data(), text->size(), kParseOptions, pugi::encoding_utf8);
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
    }
    if (roots > 1) {
        return path + " has more than one root element";
    }
    return "";
}

std::string SaveXmlFile(const std::string& path, const XmlFile& file) {
    return ReplaceFile(path, EncodeFromUtf8(Serialize(file), file.encoding));
}

}  // namespace mx
