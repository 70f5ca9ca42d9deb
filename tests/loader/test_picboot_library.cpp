#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "LoaderFakes.h"
#include "loader/PicbootLibrary.h"
#include "platform/RuntimeLibrary.h"

using namespace mx;
using namespace mx::test;

namespace {

// Points the loader at a given library file for one test.
class LibraryChoice {
  public:
    explicit LibraryChoice(const std::string& path) {
        SetEnvironment("PICBOOT_M_LIBRARY", path.c_str());
    }
    ~LibraryChoice() { UnsetEnvironment("PICBOOT_M_LIBRARY"); }
};

}  // namespace

TEST(PicbootLibrary, EveryCallReachesTheLibraryWithItsArguments) {
    LibraryChoice choice(PICBOOT_STANDIN);
    FakeDialogs dialogs;
    PicbootLibrary library(dialogs, "fwloader");
    EXPECT_EQ(PicbootLocation(), PICBOOT_STANDIN);
    ASSERT_TRUE(library.available());
    EXPECT_EQ(library.OpenPIC(5, 0, 150), 5150);

    library.ClosePIC(42);
    uint8_t packet[257] = {6, 1, 2, 0, 0x30};
    EXPECT_EQ(library.SendGetPacket(9, packet, 5, 255, 1), 9 + 50 + 1);
    EXPECT_EQ(packet[5], 42);  // the handle ClosePIC was given

    BootRequest request{1, 2, {0, 0}, 0x3FFFFE, 1, 1, 0};
    uint8_t buffer[257] = {};
    EXPECT_EQ(library.ReadPIC(1, request, buffer), 2);
    EXPECT_EQ(buffer[0], 0xFE);
    EXPECT_EQ(buffer[2], 0x3F);

    BootRequest write{5, 1, {0, 0}, 0xFF, 1, 1, 0};
    uint8_t value = 0x55;
    EXPECT_EQ(library.WritePIC(1, write, &value), 5 * 100 + 0x55);

    uint8_t raw[9] = {23, 0xA5, 0x5A, 0xC3, 2, 71, 0, 42, 0};
    library.SendRawData(1, raw, 9);
    uint8_t count = 8;
    uint8_t reply[257] = {};
    EXPECT_EQ(library.ReadRawData(1, reply, count), 8);
    EXPECT_EQ(count, 9);
    EXPECT_EQ(reply[7], 42);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST(PicbootLibrary, MissingLibraryOrFunctionIsToldOnceAndEveryCallFails) {
    struct Case {
        std::string path;
        std::string box;
    };
    const std::vector<Case> cases = {
        {"/nonexistent/libPICBOOT_M.so",
         "The bootloader library PICBOOT_M (/nonexistent/libPICBOOT_M.so) could not be loaded: "},
        {PICBOOT_INCOMPLETE, std::string("The bootloader library PICBOOT_M (") +
                                 PICBOOT_INCOMPLETE +
                                 ") has no function ReadRawData. No actuator can be programmed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LibraryChoice choice(c.path);
        FakeDialogs dialogs;
        PicbootLibrary library(dialogs, "fwloader");
        EXPECT_EQ(library.OpenPIC(5, 0, 250), -1);
        uint8_t buffer[257] = {6, 1};
        BootRequest request{1, 2, {0, 0}, 0x3FFFFE, 1, 1, 0};
        uint8_t count = 8;
        EXPECT_LT(library.SendGetPacket(1, buffer, 5, 255, 1), 0);
        EXPECT_LT(library.ReadPIC(1, request, buffer), 1);
        EXPECT_LT(library.WritePIC(1, request, buffer), 0);
        library.SendRawData(1, buffer, 9);
        EXPECT_EQ(library.ReadRawData(1, buffer, count), 0);
        EXPECT_EQ(count, 0);
        library.ClosePIC(1);
        EXPECT_FALSE(library.available());
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text.rfind(c.box, 0), 0u) << dialogs.boxes[0].text;
        EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Error);
        EXPECT_EQ(dialogs.boxes[0].title, "fwloader");
    }
}

TEST(PicbootLibrary, WithoutTheVariableTheBareNameIsLeftToTheSystem) {
    UnsetEnvironment("PICBOOT_M_LIBRARY");
    // The test program's folder holds no libPICBOOT_M.so (PICBOOT_M.dll).
    EXPECT_EQ(PicbootLocation(), RuntimeLibraryFileName("PICBOOT_M"));
}
