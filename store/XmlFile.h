#pragma once

#include <pugixml.hpp>

#include <string>

#include "platform/Files.h"
#include "store/TextCodec.h"

namespace mx {

// An XML file read whole into memory, remembering how it was written so that saving it changes
// only what the program changed: its encoding, its line ends and its whitespace are kept.
// The document is parsed in place from `text`, which it points into: neither is copied or moved.
struct XmlFile {
    XmlFile() = default;
    XmlFile(const XmlFile&) = delete;
    XmlFile& operator=(const XmlFile&) = delete;

    std::string text;  // the file's text in UTF-8, as the document's storage
    pugi::xml_document document;
    FileEncoding encoding = FileEncoding::Utf8;
    bool crlf = false;
};

// Loads `path` into `file`. On failure returns a text telling why (missing, unreadable, not a
// regular file, an encoding this program cannot read, not well-formed, no root element); an
// empty text otherwise.
std::string LoadXmlFile(const std::string& path, XmlFile& file);

// The two steps of LoadXmlFile: the file's bytes, then the document they hold (`path` names the
// file in the reasons).
std::string ReadFileBytes(const std::string& path, std::string& bytes);
// Whether the file at `path` holds exactly `bytes`, compared where the system maps it, without a
// copy; `problem` says why the file could not be opened (a file that cannot be mapped is not
// the same, so the caller reads it the usual way).
bool FileHolds(const std::string& path, const std::string& bytes, std::string& problem);
std::string ParseXmlFile(std::string bytes, const std::string& path, XmlFile& file);

// Replaces `path` by the document whole (ReplaceFile), so that a failure or a crash leaves the
// old file whole. Returns an empty text or why it failed.
std::string SaveXmlFile(const std::string& path, const XmlFile& file);

}  // namespace mx
