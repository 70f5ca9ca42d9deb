#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>

#include "platform/DateFormat.h"
#include "platform/SystemServices.h"
#include "platform/Timestamp.h"
#include "tests/support/TempFolder.h"
#ifdef _WIN32
#include "platform/WindowsText.h"
#endif

using namespace mx;

namespace {

TEST(LocalePatterns, StrftimeFormatsBecomeThePatternsOfTheDateFormatter) {
    const struct {
        const char* format;
        const char* pattern;
    } cases[] = {
        {"%d.%m.%Y", "dd.MM.yyyy"},
        {"%m/%d/%y", "MM/dd/yy"},
        {"%Y-%m-%d", "yyyy-MM-dd"},
        {"%F", "yyyy-MM-dd"},
        {"%-d/%-m/%Y", "d/M/yyyy"},
        {"%e %b %Y", "d MMM yyyy"},
        {"%A %d %B %Y", "ddd dd MMM yyyy"},
        {"%H:%M:%S", "HH:mm:ss"},
        {"%T %Z", "HH:mm:ss t"},
        {"%I:%M:%S %p", "hh:mm:ss AP"},
        {"%r", "hh:mm:ss AP"},
        {"%Hh%M", "HH'h'mm"},
        {"%H.%M.%S %%", "HH.mm.ss %"},
        {"%Ey", "yy"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PatternOfStrftime(c.format), c.pattern) << c.format;
    }
}

TEST(LocalePatterns, WindowsFormatsKeepTheirLettersAndTheirMarkerBecomesAP) {
    EXPECT_EQ(PatternOfWindowsFormat("h:mm:ss tt"), "h:mm:ss AP");
    EXPECT_EQ(PatternOfWindowsFormat("tt hh:mm"), "AP hh:mm");
    EXPECT_EQ(PatternOfWindowsFormat("HH:mm:ss"), "HH:mm:ss");
    EXPECT_EQ(PatternOfWindowsFormat("dd/MM/yyyy"), "dd/MM/yyyy");
    EXPECT_EQ(PatternOfWindowsFormat("H 'h' mm 'tt'"), "H 'h' mm 'tt'");
    EXPECT_EQ(PatternOfWindowsFormat("gg yyyy/M/d"), " yyyy/M/d");
}

TEST(LocalePatterns, NumericDatePatternsAreKeptAndNamedOnesReplaced) {
    EXPECT_EQ(NumericDatePattern("dd/MM/yyyy"), "dd/MM/yyyy");
    EXPECT_EQ(NumericDatePattern("M/d/yy"), "M/d/yy");
    EXPECT_EQ(NumericDatePattern("dd.MM.yy"), "dd.MM.yy");
    EXPECT_EQ(NumericDatePattern("d MMM yyyy"), "dd/MM/yyyy");
    EXPECT_EQ(NumericDatePattern("dddd d MMMM yyyy"), "dd/MM/yyyy");
    EXPECT_EQ(NumericDatePattern("yyyy'MMM'dd"), "yyyy'MMM'dd");  // quoted text is text
    EXPECT_EQ(NumericDatePattern(""), "dd/MM/yyyy");
}

TEST(LocalePatterns, TimePatternsKeepHoursAndMarkerAndDropZoneAndMilliseconds) {
    const struct {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"h:mm:ss AP t", "h:mm:ss AP"}, {"hh:mm:ss ap", "hh:mm:ss ap"},
        {"HH:mm:ss t", "HH:mm:ss"},     {"HH.mm.ss.zzz", "HH.mm.ss"},
        {"AP h:mm:ss", "AP h:mm:ss"},   {"H 'h' mm 'et' ss", "H 'h' mm 'et' ss"},
        {"HH:mm:ss", "HH:mm:ss"},       {"  HH:mm   ss ", "HH:mm ss"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RenderableTimePattern(c.pattern), c.expected) << c.pattern;
    }
}

TEST(SystemServices, TheRegionalSettingsGiveNumericDatesAndRenderableTimes) {
    SystemLocaleFormats locale;
#ifndef _WIN32
    // The C locale gives what the windows show there.
    const std::string before = EnvironmentValue("LC_ALL");
    test::SetEnvironment("LC_ALL", "C");
    EXPECT_EQ(locale.shortDatePattern(), "dd/MM/yyyy");
    EXPECT_EQ(locale.longTimePattern(), "HH:mm:ss");
    EXPECT_EQ(locale.decimalSeparator(), '.');
    before.empty() ? test::UnsetEnvironment("LC_ALL") : test::SetEnvironment("LC_ALL", before);
#endif
    const std::string date = locale.shortDatePattern();
    const std::string time = locale.longTimePattern();
    EXPECT_EQ(date.find("MMM"), std::string::npos) << date;
    EXPECT_NE(time.find("mm"), std::string::npos) << time;
    EXPECT_EQ(time.find_first_of("tz"), std::string::npos) << time;
    const std::string shown = FormatDateTime({2024, 5, 17, 14, 30, 5}, date + " " + time);
    EXPECT_NE(shown.find("2024"), std::string::npos) << shown;
    EXPECT_NE(shown.find("30"), std::string::npos) << shown;
    const char point = locale.decimalSeparator();
    EXPECT_TRUE(point == '.' || point == ',') << point;
}

TEST(SystemServices, TheClockIsTheLocalTimeAndItsWaitsLastAsLongAsAsked) {
    SystemClock clock;
    const std::tm expected = LocalTime(std::time(nullptr));
    const LocalDateTime now = clock.now();
    EXPECT_EQ(now.year, expected.tm_year + 1900);
    EXPECT_EQ(now.month, expected.tm_mon + 1);
    EXPECT_EQ(now.day, expected.tm_mday);
    EXPECT_LE(now.second, 60);
    const auto start = std::chrono::steady_clock::now();
    clock.sleepMs(30);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST(SystemServices, TheClocksMomentHasItsMillisecondsAndTheZonesOffset) {
    SystemClock clock;
    std::set<int> milliseconds;
    for (int i = 0; i < 5; ++i) {
        const Timestamp stamp = clock.stamp();
        const auto since1970 = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch());
        EXPECT_LE(std::llabs(EpochMilliseconds(stamp) - since1970.count()), 500);
        EXPECT_EQ(stamp.utcOffsetMinutes, LocalUtcOffsetMinutes(stamp.local));
        EXPECT_LE(stamp.millisecond, 999);
        milliseconds.insert(stamp.millisecond);
        clock.sleepMs(7);
    }
    // Moments 7 ms apart are told apart by their milliseconds.
    EXPECT_EQ(milliseconds.size(), 5u);
}

TEST(SystemServices, TheNamesAreTheComputersAndTheUsers) {
    LocalSystemNames names;
#ifdef _WIN32
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(::GetComputerNameW(computer, &length));
    EXPECT_EQ(names.computerName(), Utf8(std::wstring(computer, length)));
    EXPECT_FALSE(names.userName().empty());
    EXPECT_EQ(names.userName(), EnvironmentValue("USERNAME"));
#else
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_EQ(names.computerName(), host);
    EXPECT_EQ(names.userName(), ::getpwuid(::getuid())->pw_name);
#endif
    EXPECT_FALSE(names.computerName().empty());
}

TEST(SystemServices, TheEnvironmentIsReadInUtf8) {
    const std::string value = "C:\\Users\\Jos\xc3\xa9\\KRVINTFC.dll";
#ifdef _WIN32
    // Set as the system keeps it, in wide text.
    ::_wputenv_s(L"ETORQ_TEST_VALUE", L"C:\\Users\\Jos\u00e9\\KRVINTFC.dll");
#else
    test::SetEnvironment("ETORQ_TEST_VALUE", value);
#endif
    EXPECT_EQ(EnvironmentValue("ETORQ_TEST_VALUE"), value);
    test::UnsetEnvironment("ETORQ_TEST_VALUE");
    EXPECT_EQ(EnvironmentValue("ETORQ_TEST_VALUE"), "");
}

}  // namespace
