#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mx {

// The encodings config.xml may be written in. Everything inside the program is UTF-8.
enum class FileEncoding { Utf8, Utf8Bom, Utf16Le, Utf16Be, Latin1, Windows1252, Ascii };

// The encoding of a file from its byte order mark or its XML declaration (UTF-8 when it has
// neither); nothing when it declares an encoding this program cannot read.
std::optional<FileEncoding> DetectEncoding(std::string_view bytes);

// The file's text as UTF-8; nothing when the bytes are not valid in that encoding. UTF-8 bytes
// are handed back as they are, without a copy.
std::optional<std::string> DecodeToUtf8(std::string bytes, FileEncoding encoding);

// UTF-8 text in the file's encoding. A character the encoding cannot hold is written as a
// character reference (&#8364;), which is what XML reads back as the same character.
std::string EncodeFromUtf8(std::string_view utf8, FileEncoding encoding);

// Upper case of UTF-8 text for the Latin scripts (ASCII, Latin-1, Latin Extended-A); other
// characters are kept as they are.
std::string UpperCase(std::string_view utf8);

// The text without blanks (spaces, tabs, line ends) at either end.
std::string_view TrimBlanks(std::string_view text);

}  // namespace mx
