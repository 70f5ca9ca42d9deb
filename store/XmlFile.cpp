#include "store/XmlFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

}  // namespace

std::string ReadFileBytes(const std::string& path, std::string& bytes) {
    return ReadRegularFile(path, bytes).problem;
}

bool FileHolds(const std::string& path, const std::string& bytes, std::string& problem) {
    // Without waiting on a FIFO; only a regular file is compared.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        problem = SystemError("cannot open " + path);
        return false;
    }
    struct stat status {};
    bool same = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                static_cast<size_t>(status.st_size) == bytes.size();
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
