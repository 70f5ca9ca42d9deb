#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/RuntimeLibrary.h"
#include "tests/support/TempFolder.h"

using namespace mx;

namespace {

// Letters beyond ASCII and beyond the code page of a Western Windows.
const std::string kWideName = "Pumpe \xc3\xa4\xc3\xb6 \xe6\xb0\xb4.mx33";

TEST(Paths, TextAndSystemPathsConvertWithoutAnyCodePage) {
    test::TempFolder folder;
    const std::string path = TextOf(folder.path()) + "/" + kWideName;
    EXPECT_EQ(TextOf(PathOf(path)), path);
    EXPECT_EQ(TextOf(PathOf(kWideName).filename()), kWideName);

    // A file made through PathOf is listed by the system under the same name.
    test::WriteBytes(PathOf(JoinPath(TextOf(folder.path()), kWideName)), "x");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        names.push_back(TextOf(entry.path().filename()));
    }
    EXPECT_EQ(names, std::vector<std::string>{kWideName});
}

TEST(Paths, JoiningUsesTheSystemsSeparatorAndKeepsTheTextsAsTheyAre) {
#ifdef _WIN32
    EXPECT_EQ(JoinPath("C:\\data", "fwloader.INI"), "C:\\data\\fwloader.INI");
#else
    EXPECT_EQ(JoinPath("/data", "fwloader.INI"), "/data/fwloader.INI");
#endif
}

TEST(Paths, APathFromARootIsNotJoinedToAFolder) {
    const struct {
        const char* path;
        bool absolute;
    } cases[] = {
#ifdef _WIN32
        {"C:\\fw\\E-MX33_V2.71.hex", true},
        {"c:/fw/E-MX33_V2.71.hex", true},
        {"\\\\server\\share\\E-MX33_V2.71.hex", true},
        {"//server/share/E-MX33_V2.71.hex", true},
        {"\\\\.\\pipe\\name", true},
        {"\\fw\\E-MX33_V2.71.hex", true},  // from the root of the present drive
        {"C:E-MX33_V2.71.hex", false},     // in the present folder of drive C
        {"fw\\E-MX33_V2.71.hex", false},
#else
        {"/fw/E-MX33_V2.71.hex", true},      {"//server/E-MX33_V2.71.hex", true},
        {"C:\\fw\\E-MX33_V2.71.hex", false}, {"fw/E-MX33_V2.71.hex", false},
#endif
        {"E-MX33_V2.71.hex", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << c.path;
    }
}

TEST(RuntimeLibraries, TheSystemsLibraryIsLoadedAndAMissingOneIsToldWhy) {
#ifdef _WIN32
    EXPECT_EQ(RuntimeLibraryFileName("KRVINTFC"), "KRVINTFC.dll");
    const char* system = "kernel32.dll";
    const char* function = "GetTickCount";
#else
    EXPECT_EQ(RuntimeLibraryFileName("KRVINTFC"), "libKRVINTFC.so");
    const char* system = "libc.so.6";
    const char* function = "getpid";
#endif
    void* library = OpenRuntimeLibrary(system);
    ASSERT_NE(library, nullptr) << RuntimeLibraryError();
    EXPECT_NE(RuntimeSymbol(library, function), nullptr);
    EXPECT_EQ(RuntimeSymbol(library, "USB_GetDeviceCount"), nullptr);
    CloseRuntimeLibrary(library);

    test::TempFolder folder;
    EXPECT_EQ(OpenRuntimeLibrary(TextOf(folder.path() / RuntimeLibraryFileName("KRVINTFC"))),
              nullptr);
    EXPECT_FALSE(RuntimeLibraryError().empty());
}

}  // namespace
