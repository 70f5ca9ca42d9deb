#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Paths.h"
#include "platform/ProcessStarter.h"
#include "tests/support/TempFolder.h"
#ifdef _WIN32
#include "platform/WindowsText.h"
#endif

using namespace mx;

namespace {

// Arguments that a command line must keep apart and whole: blanks, quotes, backslashes before
// quotes and at the end, an empty one, letters beyond ASCII.
const std::vector<std::string> kArguments = {
    "LANGUE=English",
    ";device=e-TorqMX33;prg=C:\\Firmware files\\E-MX33_V2.71.hex",
    "",
    "say \"hi\"",
    "ends with a backslash\\",
    "a\\\\\"b",
    "Fran\xc3\xa7"
    "ais",
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// What record_arguments wrote into `file`, once it is there (within five seconds).
std::vector<std::string> Recorded(const std::filesystem::path& file) {
    for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Lines(test::ReadBytes(file));
}

TEST(CommandLines, EachArgumentIsQuotedSoThatItIsReadBackWhole) {
    const struct {
        std::string argument;
        std::string written;
    } cases[] = {
        {"plain", "plain"},
        {"two words", "\"two words\""},
        {"", "\"\""},
        {"a\"b", "\"a\\\"b\""},
        {"C:\\folder\\", "C:\\folder\\"},  // nothing to quote: backslashes stay as they are
        {"C:\\my folder\\", "\"C:\\my folder\\\\\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowsCommandLine("fwloader", {c.argument}), "fwloader " + c.written)
            << c.argument;
    }
    EXPECT_EQ(WindowsCommandLine("C:\\Program Files\\fwloader.exe", {}),
              "\"C:\\Program Files\\fwloader.exe\"");
#ifdef _WIN32
    // The system's own splitting gives the arguments back.
    const std::string line = WindowsCommandLine("C:\\Program Files\\fwloader.exe", kArguments);
    int count = 0;
    wchar_t** split = ::CommandLineToArgvW(Wide(line).c_str(), &count);
    ASSERT_NE(split, nullptr);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(Utf8(split[i]));
    }
    ::LocalFree(split);
    EXPECT_EQ(arguments, kArguments);
#endif
}

TEST(StartedPrograms, ADetachedProgramGetsEveryArgumentAsGiven) {
    test::TempFolder folder;
    const std::filesystem::path file = folder.path() / "arguments.txt";
    std::vector<std::string> arguments = {TextOf(file)};
    arguments.insert(arguments.end(), kArguments.begin(), kArguments.end());
    DetachedProcessStarter().start(RECORD_ARGUMENTS, arguments);
    EXPECT_EQ(Recorded(file), kArguments);
}

TEST(StartedPrograms, AProgramRunInPlaceGivesItsExitStatus) {
    test::TempFolder folder;
    const std::filesystem::path file = folder.path() / "arguments.txt";
    std::vector<std::string> arguments = {RECORD_ARGUMENTS, TextOf(file)};
    arguments.insert(arguments.end(), kArguments.begin(), kArguments.end());
    std::string problem;
#ifdef _WIN32
    EXPECT_EQ(RunInPlace(RECORD_ARGUMENTS, arguments, problem), 7) << problem;
#else
    // The process becomes the program: it is tried in a child of the test.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RunInPlace(RECORD_ARGUMENTS, arguments, problem);
        ::_exit(99);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
#endif
    EXPECT_EQ(Recorded(file), kArguments);

    EXPECT_EQ(RunInPlace(TextOf(folder.path() / "missing"), {"missing"}, problem), -1);
    EXPECT_FALSE(problem.empty());
}

// The exit status told into `ended`, once it is (within five seconds); -2 when it is not.
int EndedStatus(std::mutex& mutex, std::optional<int>& ended) {
    for (int i = 0; i < 500; ++i) {
        if (std::lock_guard lock(mutex); ended) {
            return *ended;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -2;
}

TEST(StartedPrograms, AWatchedProgramTellsItsExitStatusOnceItHasEnded) {
    test::TempFolder folder;
    const std::filesystem::path file = folder.path() / "arguments.txt";
    std::vector<std::string> arguments = {TextOf(file)};
    arguments.insert(arguments.end(), kArguments.begin(), kArguments.end());
    std::mutex mutex;
    std::optional<int> ended;
    bool written = false;
    std::unique_ptr<ProcessWatch> watch =
        DetachedProcessStarter().startWatched(RECORD_ARGUMENTS, arguments, [&](int status) {
            std::lock_guard lock(mutex);
            written = std::filesystem::exists(file);
            ended = status;
        });
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(EndedStatus(mutex, ended), 7);
    EXPECT_TRUE(written);  // told after the program's work, not before
    watch.reset();
    EXPECT_EQ(Recorded(file), kArguments);

    // A program that cannot run: Windows says so at the start; on POSIX the child ends with 127.
    ended.reset();
    watch = DetachedProcessStarter().startWatched(TextOf(folder.path() / "missing"), {},
                                                  [&](int status) {
                                                      std::lock_guard lock(mutex);
                                                      ended = status;
                                                  });
#ifdef _WIN32
    EXPECT_EQ(watch, nullptr);
#else
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(EndedStatus(mutex, ended), 127);
#endif
}

TEST(StartedPrograms, AMissingWindowProgramIsToldAndEndsTheCommandLine) {
    std::ostringstream err;
    EXPECT_EQ(RunWindowProgram("eTorqMX33", "no-such-window-program", {"eTorqMX33"}, err), 2);
    EXPECT_NE(err.str().find("eTorqMX33: the windows are not part of this build ("),
              std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find(ExecutableFileName("no-such-window-program") +
                             " is missing); eTorqMX33 --console runs without them\n"),
              std::string::npos)
        << err.str();
}

}  // namespace
