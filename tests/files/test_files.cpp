// The file routines every writer and reader of the programs goes through: a whole file replaced
// at once, a row appended, a file read, each on every kind of thing a path can name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "tests/support/TempFolder.h"

using namespace mx;
namespace fs = std::filesystem;

namespace {

// The umask of the test, set for its life and given back after.
class Umask {
  public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }

  private:
    mode_t old_;
};

mode_t ModeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Everything a folder holds, by name.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The things a path can name besides a regular file, made in `folder`; a device only where the
// system lets the test make one (as root), which makes a node of the null device.
struct Oddities {
    explicit Oddities(const test::TempFolder& folder)
        : fifo(folder.file("fifo")),
          device(folder.file("device")),
          socket(folder.file("socket")),
          subfolder(folder.file("subfolder")) {
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        hasDevice = ::mknod(device.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
        listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socket.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        fs::create_directory(subfolder);
    }
    ~Oddities() { ::close(listener); }

    struct Named {
        std::string path;
        std::string kind;
    };
    std::vector<Named> all() const {
        std::vector<Named> named = {
            {fifo, "a FIFO"}, {socket, "a socket"}, {subfolder, "a folder"}};
        if (hasDevice) {
            named.push_back({device, "a device"});
        }
        return named;
    }

    std::string fifo, device, socket, subfolder;
    bool hasDevice = false;
    int listener = -1;
};

}  // namespace

TEST(ReplaceFile, WritesTheFileWholeWithTheModeItHadOrTheUmaskGives) {
    Umask mask(027);
    test::TempFolder folder;
    const std::string created = folder.file("new.mx33");
    ASSERT_EQ(ReplaceFile(created, "first"), "");
    EXPECT_EQ(test::ReadBytes(created), "first");
    EXPECT_EQ(ModeOf(created), 0640u);  // 0666 less the umask, not 0600

    ASSERT_EQ(::chmod(created.c_str(), 0604), 0);
    const std::vector<std::string_view> pieces = {"one ", "", "two ", "three"};
    ASSERT_EQ(ReplaceFile(created, pieces), "");
    EXPECT_EQ(test::ReadBytes(created), "one two three");
    EXPECT_EQ(ModeOf(created), 0604u);
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"new.mx33"});

    // A piece larger than the gathering buffer and many small ones after it.
    std::vector<std::string_view> many;
    const std::string large(200000, 'x');
    many.push_back(large);
    for (int i = 0; i < 5000; ++i) {
        many.push_back("ab");
    }
    ASSERT_EQ(ReplaceFile(created, many), "");
    std::string expected = large;
    for (int i = 0; i < 5000; ++i) {
        expected += "ab";
    }
    EXPECT_EQ(test::ReadBytes(created), expected);
}

TEST(ReplaceFile, ALinkHasItsFileReplacedInThatFilesFolderAndOtherKindsAreRefused) {
    test::TempFolder folder;
    test::TempFolder elsewhere;
    const std::string target = elsewhere.file("real.mx33");
    test::WriteBytes(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const std::string link = folder.file("link.mx33");
    fs::create_symlink(target, link);
    fs::create_symlink("link.mx33", folder.file("link2.mx33"));  // relative, to a link
    fs::create_symlink(elsewhere.file("later.mx33"), folder.file("dangling.mx33"));
    fs::create_symlink("loop-b", folder.file("loop-a"));
    fs::create_symlink("loop-a", folder.file("loop-b"));
    const Oddities odd(folder);

    ASSERT_EQ(ReplaceFile(folder.file("link2.mx33"), "new"), "");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_symlink(folder.file("link2.mx33")));
    EXPECT_EQ(test::ReadBytes(target), "new");
    EXPECT_EQ(ModeOf(target), 0640u);
    EXPECT_EQ(Names(elsewhere.path()), std::vector<std::string>{"real.mx33"});

    ASSERT_EQ(ReplaceFile(folder.file("dangling.mx33"), "made"), "");
    EXPECT_TRUE(fs::is_symlink(folder.file("dangling.mx33")));
    EXPECT_EQ(test::ReadBytes(elsewhere.file("later.mx33")), "made");

    struct Refused {
        std::string path;
        std::string problem;
        int error;
    };
    std::vector<Refused> cases = {
        {folder.file("loop-a"), folder.file("loop-a") + " is a loop of symbolic links", ELOOP},
        {folder.file("no-such/x.mx33"),
         "cannot create " + folder.file("no-such/x.mx33") + ": No such file or directory", ENOENT},
    };
    for (const auto& [path, kind] : odd.all()) {
        cases.push_back({path, path + " is " + kind + ", not a regular file",
                         kind == "a folder" ? EISDIR : EINVAL});
    }
    const std::vector<std::string> before = Names(folder.path());
    for (const Refused& c : cases) {
        errno = 0;
        EXPECT_EQ(ReplaceFile(c.path, "x"), c.problem);
        EXPECT_EQ(errno, c.error) << c.path;
        EXPECT_EQ(Names(folder.path()), before) << c.path;  // nothing made, nothing replaced
    }
    EXPECT_TRUE(fs::is_fifo(odd.fifo));
    EXPECT_TRUE(fs::is_socket(odd.socket));
    EXPECT_TRUE(!odd.hasDevice || fs::is_character_file(odd.device));
}

TEST(CheckReplaceable, TellsBeforehandWhatAReplaceWouldRefuse) {
    test::TempFolder folder;
    const Oddities odd(folder);
    test::WriteBytes(folder.file("plain"), "x");
    fs::create_symlink(odd.fifo, folder.file("to-fifo"));
    const std::vector<std::string> before = Names(folder.path());
    EXPECT_EQ(CheckReplaceable(folder.file("plain")), "");
    EXPECT_EQ(CheckReplaceable(folder.file("missing")), "");
    EXPECT_EQ(CheckReplaceable(folder.file("to-fifo")),
              odd.fifo + " is a FIFO, not a regular file");
    EXPECT_EQ(CheckReplaceable(folder.file("plain/inside")),
              "cannot create a file beside " + folder.file("plain/inside") + ": Not a directory");
    if (odd.hasDevice) {
        EXPECT_EQ(CheckReplaceable(odd.device), odd.device + " is a device, not a regular file");
    }
    EXPECT_EQ(Names(folder.path()), before);  // the trial file is gone, nothing else made
}

TEST(AppendToFile, AppendsToRegularFilesOfItsFolderOnlyAndNeverWaits) {
    Umask mask(022);
    test::TempFolder folder;
    test::TempFolder elsewhere;
    const Oddities odd(folder);
    const std::string log = folder.file("1234.log");
    ASSERT_EQ(AppendToFile(log, "a"), "");
    ASSERT_EQ(AppendToFile(log, "b"), "");
    EXPECT_EQ(test::ReadBytes(log), "ab");
    EXPECT_EQ(ModeOf(log), 0644u);

    fs::create_symlink("1234.log", folder.file("same.log"));
    ASSERT_EQ(AppendToFile(folder.file("same.log"), "c"), "");
    EXPECT_EQ(test::ReadBytes(log), "abc");

    const std::string outside = elsewhere.file("passwd");
    test::WriteBytes(outside, "root");
    fs::create_symlink(outside, folder.file("out.log"));
    fs::create_symlink(elsewhere.file("none"), folder.file("dangling-out.log"));
    const struct {
        std::string path;
        std::string problem;
    } cases[] = {
        {folder.file("out.log"),
         folder.file("out.log") + " is a symbolic link to " + outside + ", outside its folder"},
        {folder.file("dangling-out.log"), folder.file("dangling-out.log") +
                                              " is a symbolic link to " + elsewhere.file("none") +
                                              ", outside its folder"},
        {odd.fifo, odd.fifo + " is a FIFO, not a regular file"},  // nobody reads it: at once
        {odd.subfolder, odd.subfolder + " is a folder, not a regular file"},
        {odd.socket, odd.socket + " is a socket, not a regular file"},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(AppendToFile(c.path, "x"), c.problem);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
    EXPECT_EQ(test::ReadBytes(outside), "root");
    EXPECT_FALSE(fs::exists(elsewhere.file("none")));

    // A FIFO with a reader opens, and is still refused.
    const int reader = ::open(odd.fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(AppendToFile(odd.fifo, "x"), odd.fifo + " is a FIFO, not a regular file");
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0);  // nothing went into it
    ::close(reader);
    if (odd.hasDevice) {
        EXPECT_EQ(AppendToFile(odd.device, "x"), odd.device + " is a device, not a regular file");
    }
}

TEST(ReadRegularFile, ReadsRegularFilesOnlyWithoutWaiting) {
    test::TempFolder folder;
    const Oddities odd(folder);
    test::WriteBytes(folder.file("small"), "12345");
    fs::create_symlink("small", folder.file("link"));
    std::string bytes;
    EXPECT_TRUE(ReadRegularFile(folder.file("link"), bytes).ok());
    EXPECT_EQ(bytes, "12345");

    const struct {
        std::string path;
        size_t largest;
        ReadFailure failure;
        std::string problem;
    } cases[] = {
        {folder.file("small"), 4, ReadFailure::TooLarge,
         folder.file("small") + " is larger than 4 bytes"},
        {folder.file("missing"), 100, ReadFailure::CannotOpen,
         "cannot open " + folder.file("missing") + ": No such file or directory"},
        {odd.fifo, 100, ReadFailure::NotRegular, odd.fifo + " is a FIFO, not a regular file"},
        {odd.subfolder, 100, ReadFailure::NotRegular,
         odd.subfolder + " is a folder, not a regular file"},
    };
    for (const auto& c : cases) {
        bytes = "left over";
        const FileReading reading = ReadRegularFile(c.path, bytes, c.largest);
        EXPECT_EQ(reading.failure, c.failure) << c.path;
        EXPECT_EQ(reading.problem, c.problem);
        EXPECT_EQ(bytes, "");
    }
}

TEST(LeadsInto, FollowsTheLinksOfThePathAndComparesWholeNames) {
    test::TempFolder folder;
    const fs::path data = folder.path() / "etorq";
    fs::create_directories(data / "sub");
    fs::create_directories(folder.path() / "etorq2");
    fs::create_symlink(data, folder.path() / "alias");
    fs::create_symlink(folder.path() / "etorq2", data / "out");
    const struct {
        fs::path path;
        bool inside;
    } cases[] = {
        {data / "config.xml", true},
        {data / "sub" / "x", true},
        {folder.path() / "alias" / "config.xml", true},
        {data / ".." / "etorq2" / "x", false},
        {folder.path() / "etorq2" / "x", false},
        {data / "out" / "x", false},
        {data, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LeadsInto(c.path.string(), data.string()), c.inside) << c.path;
        EXPECT_EQ(LeadsInto(c.path.string(), data.string() + "/"), c.inside) << c.path;
    }
}
