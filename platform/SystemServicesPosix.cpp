#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/SystemServices.h"

namespace mx {

namespace {

// The locale the environment names for `category`, as setlocale would take it: LC_ALL, then
// the category's own variable, then LANG.
std::string LocaleName(const char* category) {
    for (const char* name : {"LC_ALL", category, "LANG"}) {
        if (const std::string value = EnvironmentValue(name); !value.empty()) {
            return value;
        }
    }
    return "C";
}

bool IsCLocale(const std::string& name) {
    return name == "C" || name == "POSIX" || name.starts_with("C.");
}

// The text of `item` in the environment's locale for `category`; empty in the C locale or when
// the locale is not installed.
std::string LocaleText(int mask, const char* category, nl_item item) {
    const std::string name = LocaleName(category);
    if (IsCLocale(name)) {
        return "";
    }
    const locale_t locale = ::newlocale(mask, name.c_str(), static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) {
        return "";
    }
    std::string text = ::nl_langinfo_l(item, locale);
    ::freelocale(locale);
    return text;
}

}  // namespace

std::string SystemLocaleFormats::shortDatePattern() {
    return NumericDatePattern(PatternOfStrftime(LocaleText(LC_TIME_MASK, "LC_TIME", D_FMT)));
}

std::string SystemLocaleFormats::longTimePattern() {
    const std::string format = LocaleText(LC_TIME_MASK, "LC_TIME", T_FMT);
    return format.empty() ? "HH:mm:ss" : RenderableTimePattern(PatternOfStrftime(format));
}

char SystemLocaleFormats::decimalSeparator() {
    const std::string point = LocaleText(LC_NUMERIC_MASK, "LC_NUMERIC", RADIXCHAR);
    return point.size() == 1 && static_cast<unsigned char>(point[0]) < 128 ? point[0] : '.';
}

std::string LocalSystemNames::computerName() {
    std::vector<char> name(1024, '\0');
    if (::gethostname(name.data(), name.size() - 1) != 0) {
        return "";
    }
    return name.data();
}

std::string LocalSystemNames::userName() {
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name) {
        return entry->pw_name;
    }
    return EnvironmentValue("USER");
}

std::tm LocalTime(std::time_t seconds) {
    std::tm local{};
    ::localtime_r(&seconds, &local);
    return local;
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

void UseUtf8Console() {}

}  // namespace mx
