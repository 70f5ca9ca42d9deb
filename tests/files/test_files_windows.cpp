// The file routines on Windows, under wine: a whole file replaced at once, a row appended, a file
// read, each on every kind of thing a Windows path can name (a file, a folder, a named pipe, a
// device), with the texts and errno of their refusals.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "tests/support/TempFolder.h"

using namespace mx;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A named pipe that nobody reads or writes, which a read or an append must not wait on; it has
// instances for a few opens.
class Pipe {
  public:
    explicit Pipe(const test::TempFolder& folder)
        : path("\\\\.\\pipe\\" + folder.path().filename().string() + "-pipe") {
        for (HANDLE& instance : instances_) {
            instance = ::CreateNamedPipeA(path.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 4, 512,
                                          512, 0, nullptr);
        }
    }
    ~Pipe() {
        for (HANDLE instance : instances_) {
            ::CloseHandle(instance);
        }
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool made() const { return instances_[0] != INVALID_HANDLE_VALUE; }
    const std::string path;

  private:
    HANDLE instances_[4] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE,
                            INVALID_HANDLE_VALUE};
};

void SetWriteTime(const std::string& path, std::chrono::system_clock::time_point when) {
    const HANDLE file = ::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    const long long ticks =
        std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count() *
            10000000LL +
        116444736000000000LL;
    FILETIME time{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
    EXPECT_TRUE(::SetFileTime(file, nullptr, nullptr, &time));
    ::CloseHandle(file);
}

TEST(FileKinds, EachKindOfThingAPathNamesIsToldApart) {
    test::TempFolder folder;
    test::WriteBytes(folder.file("file"), "x");
    fs::create_directory(folder.file("folder"));
    Pipe pipe(folder);
    ASSERT_TRUE(pipe.made());
    EXPECT_EQ(FileKindOf(folder.file("file")), FileKind::Regular);
    EXPECT_EQ(FileKindOf(folder.file("folder")), FileKind::Folder);
    EXPECT_EQ(FileKindOf(folder.file("missing")), FileKind::Missing);
    EXPECT_EQ(FileKindOf(pipe.path), FileKind::Fifo);
    EXPECT_EQ(FileKindOf("//./pipe/other"), FileKind::Fifo);
    EXPECT_EQ(FileKindOf("NUL"), FileKind::Device);
    EXPECT_EQ(FileKindOf(folder.file("nul.txt")), FileKind::Device);  // in any folder
    EXPECT_EQ(FileKindOf("\\\\.\\COM9"), FileKind::Device);
    std::string problem;
    EXPECT_EQ(LinkTarget(folder.file("file"), problem), folder.file("file"));
    EXPECT_EQ(LinkTarget(folder.file("missing"), problem), folder.file("missing"));
}

TEST(ReplaceFile, WritesTheFileWholeKeepsItsAttributesAndLeavesNothingBeside) {
    test::TempFolder folder;
    const std::string path = folder.file("config.xml");
    const std::string large(200000, 'x');  // more than one write takes
    const std::string_view pieces[] = {"<Config>", large, "</Config>"};
    ASSERT_EQ(ReplaceFile(path, pieces), "");
    EXPECT_EQ(test::ReadBytes(path), "<Config>" + large + "</Config>");

    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_EQ(ReplaceFile(path, "second"), "");
    EXPECT_EQ(test::ReadBytes(path), "second");
    EXPECT_NE(::GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"config.xml"});

    // A file that cannot be made leaves nothing behind, and says why as the C library would.
    const std::string nowhere = folder.file("no-folder\\x.mx33");
    const std::string failed = ReplaceFile(nowhere, "x");
    EXPECT_EQ(failed.rfind("cannot create " + nowhere + ": ", 0), 0u) << failed;
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(CheckReplaceable(nowhere).rfind("cannot create a file beside " + nowhere, 0), 0u);
    EXPECT_EQ(CheckReplaceable(path), "");
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"config.xml"});
}

TEST(ReplaceFile, WhatIsNoRegularFileIsRefusedAndLeftAlone) {
    test::TempFolder folder;
    fs::create_directory(folder.file("folder"));
    Pipe pipe(folder);
    ASSERT_TRUE(pipe.made());
    const struct {
        std::string path;
        std::string told;
    } cases[] = {
        {folder.file("folder"), folder.file("folder") + " is a folder, not a regular file"},
        {pipe.path, pipe.path + " is a FIFO, not a regular file"},
        {"NUL", "NUL is a device, not a regular file"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReplaceFile(c.path, "x"), c.told);
        EXPECT_EQ(CheckReplaceable(c.path), c.told);
    }
    EXPECT_TRUE(fs::is_directory(folder.file("folder")));
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"folder"});
}

TEST(AppendToFile, AppendsToRegularFilesOnlyAndNeverWaits) {
    test::TempFolder folder;
    const std::string log = folder.file("1234.log");
    ASSERT_EQ(AppendToFile(log, "first\r\n"), "");
    ASSERT_EQ(AppendToFile(log, "second\r\n"), "");
    EXPECT_EQ(test::ReadBytes(log), "first\r\nsecond\r\n");
    fs::create_directory(folder.file("folder"));
    Pipe pipe(folder);
    ASSERT_TRUE(pipe.made());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(AppendToFile(pipe.path, "x"), pipe.path + " is a FIFO, not a regular file");
    EXPECT_EQ(AppendToFile("NUL", "x"), "NUL is a device, not a regular file");
    EXPECT_EQ(AppendToFile(folder.file("folder"), "x"),
              folder.file("folder") + " is a folder, not a regular file");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(ReadRegularFile, ReadsRegularFilesOnlyWithoutWaiting) {
    test::TempFolder folder;
    test::WriteBytes(folder.file("small"), "0123456789");
    std::string bytes;
    EXPECT_TRUE(ReadRegularFile(folder.file("small"), bytes).ok());
    EXPECT_EQ(bytes, "0123456789");
    EXPECT_EQ(ReadRegularFile(folder.file("small"), bytes, 9).failure, ReadFailure::TooLarge);
    EXPECT_TRUE(bytes.empty());

    fs::create_directory(folder.file("folder"));
    Pipe pipe(folder);
    ASSERT_TRUE(pipe.made());
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& odd : {pipe.path, std::string("NUL"), folder.file("folder")}) {
        const FileReading reading = ReadRegularFile(odd, bytes);
        EXPECT_EQ(reading.failure, ReadFailure::NotRegular) << odd;
        EXPECT_NE(reading.problem.find(", not a regular file"), std::string::npos);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    const FileReading missing = ReadRegularFile(folder.file("missing"), bytes);
    EXPECT_EQ(missing.failure, ReadFailure::CannotOpen);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(missing.problem.rfind("cannot open " + folder.file("missing") + ": ", 0), 0u);
}

TEST(RemoveStaleTemporaries, RemovesOnlyOldFilesOfAReplaceOfThatFile) {
    test::TempFolder folder;
    const std::string path = folder.file("config.xml");
    test::WriteBytes(path, "<Config/>");
    const auto old = std::chrono::system_clock::now() - std::chrono::hours(2);
    const struct {
        std::string name;
        bool old;
        bool removed;
    } cases[] = {
        {"config.xml.Ab3xZ9", true, true},   {"config.xml.q1w2e3", true, true},
        {"config.xml.Ab3xZ8", false, false}, {"config.xml.bak", true, false},
        {"config.xml.Ab3-Z9", true, false},  {"other.xml.Ab3xZ9", true, false},
    };
    for (const auto& c : cases) {
        test::WriteBytes(folder.file(c.name), "<Config><Tronq");
        if (c.old) {
            SetWriteTime(folder.file(c.name), old);
        }
    }
    fs::create_directory(folder.file("config.xml.Dir123"));
    EXPECT_EQ(RemoveStaleTemporaries(path, std::chrono::hours(1)), 2u);
    for (const auto& c : cases) {
        EXPECT_EQ(fs::exists(folder.file(c.name)), !c.removed) << c.name;
    }
    EXPECT_TRUE(fs::is_directory(folder.file("config.xml.Dir123")));
    EXPECT_EQ(test::ReadBytes(path), "<Config/>");
}

}  // namespace
