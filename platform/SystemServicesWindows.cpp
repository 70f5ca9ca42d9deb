#include <windows.h>

#include <shellapi.h>

#include <cstdlib>

#include "platform/SystemServices.h"
#include "platform/WindowsText.h"

namespace mx {

namespace {

// A setting of the user's regional settings, in UTF-8; empty when the system has none.
std::string UserLocaleText(LCTYPE item) {
    wchar_t text[128] = {};
    const int length = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, item, text, 128);
    return length > 1 ? Utf8(std::wstring(text, static_cast<size_t>(length - 1))) : "";
}

}  // namespace

std::string SystemLocaleFormats::shortDatePattern() {
    return NumericDatePattern(PatternOfWindowsFormat(UserLocaleText(LOCALE_SSHORTDATE)));
}

std::string SystemLocaleFormats::longTimePattern() {
    const std::string format = UserLocaleText(LOCALE_STIMEFORMAT);
    return format.empty() ? "HH:mm:ss" : RenderableTimePattern(PatternOfWindowsFormat(format));
}

char SystemLocaleFormats::decimalSeparator() {
    const std::string point = UserLocaleText(LOCALE_SDECIMAL);
    return point.size() == 1 && static_cast<unsigned char>(point[0]) < 128 ? point[0] : '.';
}

std::string LocalSystemNames::computerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    return ::GetComputerNameW(name, &length) ? Utf8(std::wstring(name, length)) : "";
}

std::string LocalSystemNames::userName() {
    wchar_t name[257] = {};
    DWORD length = 257;
    if (::GetUserNameW(name, &length) && length > 0) {
        return Utf8(std::wstring(name, length - 1));
    }
    return EnvironmentValue("USERNAME");
}

std::tm LocalTime(std::time_t seconds) {
    std::tm local{};
    ::localtime_s(&local, &seconds);
    return local;
}

std::string EnvironmentValue(const char* name) {
    return Utf8(::_wgetenv(Wide(name).c_str()));
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(Utf8(wide[i]));
    }
    ::LocalFree(wide);
    return arguments;
}

void UseUtf8Console() {
    ::SetConsoleOutputCP(CP_UTF8);
    ::SetConsoleCP(CP_UTF8);
}

}  // namespace mx
