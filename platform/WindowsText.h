#pragma once

// Windows only: the program's UTF-8 text as the wide text of the system's functions, and back.

#include <string>

namespace mx {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
std::string Utf8(const wchar_t* wide);

// The system's text for an error code (GetLastError), without its line end.
std::string WindowsErrorText(unsigned long code);

}  // namespace mx
