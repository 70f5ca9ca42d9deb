#include <gtest/gtest.h>

#include <string>

#include "link/Frame.h"

using namespace mx;

TEST(Crc, StandardCheckValues) {
    const std::string check = "123456789";
    EXPECT_EQ(CalculCrc(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x4B37);
    EXPECT_EQ(CalculCrc(nullptr, 0), 0xFFFF);
}
