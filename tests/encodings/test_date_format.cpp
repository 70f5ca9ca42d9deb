#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/DateFormat.h"

using namespace mx;

namespace {

TEST(DateFormat, PatternLetters) {
    const LocalDateTime morning{2024, 3, 5, 9, 7, 4};
    const LocalDateTime evening{1999, 11, 25, 21, 45, 30};
    const std::vector<std::tuple<LocalDateTime, std::string, std::string>> cases = {
        {morning, "dd/MM/yyyy", "05/03/2024"},
        {morning, "d/M/yy", "5/3/24"},
        {evening, "d.M.yyyy", "25.11.1999"},
        {morning, "HH:mm:ss", "09:07:04"},
        {morning, "H:m:s", "9:7:4"},
        {evening, "h:mm:ss AP", "9:45:30 PM"},
        {morning, "hh:mm ap", "09:07 am"},
        {LocalDateTime{2024, 1, 1, 0, 0, 0}, "h:mm AP", "12:00 AM"},
        {LocalDateTime{2024, 1, 1, 12, 5, 0}, "h:mm AP", "12:05 PM"},
        {evening, "hh:mm", "21:45"},  // no marker: 24-hour
        {morning, "yyyy'-'MM'-'dd", "2024-03-05"},
        {morning, "'Today is' d 'at' H", "Today is 5 at 9"},
        {morning, "d''M", "5'3"},
        {LocalDateTime{7, 1, 1, 0, 0, 0}, "yyyy", "0007"},
        {morning, "", ""},
        {morning, "'unclosed", "unclosed"},
    };
    for (const auto& [when, pattern, expected] : cases) {
        EXPECT_EQ(FormatDateTime(when, pattern), expected) << pattern;
    }
}

}  // namespace
