// Hostile files, paths, command lines and user folders against the real programs, an mx33sim of
// each test's own and our device libraries: whatever comes, the program answers with its exit
// code and a clear message, without a crash or a hang, and writes nothing it should not.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ConsoleProgram.h"

using namespace mx;
using namespace mx::test;
using mx::sim::test::ProgramRun;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

const std::string kActuator = std::to_string(sim::kCurrentMx33Id);

// The program in a folder of its own and a simulator of its own.
class Console : public ::testing::Test, public test::ConsoleProgram {};

// Everything a folder holds, by name.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

fs::file_type KindOf(const std::string& path) {
    return fs::symlink_status(path).type();
}

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A node of the device that is always full, where the test may make one (as root); nothing
// where it may not.
std::optional<std::string> FullDevice(const std::string& path) {
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        return std::nullopt;
    }
    return path;
}

}  // namespace

TEST_F(Console, DamagedFilesAreRefusedByCompareAndRestoreAndNothingIsWritten) {
    start();
    const std::string file = saved();
    const std::string text = test::ReadBytes(file);
    const auto replaced = [&](const std::string& name, const std::string& from,
                              const std::string& to) {
        std::string changed = text;
        const size_t at = changed.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        const std::string path = folder.file(name);
        test::WriteBytes(path,
                         at == std::string::npos ? changed : changed.replace(at, from.size(), to));
        return path;
    };
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const std::string nul = folder.file("nul.mx33");
    test::WriteBytes(nul, text + std::string(1, '\0') + "junk");
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {replaced("big.mx33", "\"value\":120", "\"value\":1e400"),
         "The file is damaged: values.deadBand.value: the number \"1e400\" is out of range"},
        {replaced("small.mx33", "\"value\":120", "\"value\":-1e400"),
         "The file is damaged: values.deadBand.value: the number \"-1e400\" is out of range"},
        {replaced("deep.mx33", "\"value\":120", "\"value\":" + deep),
         "The file is damaged: values.deadBand.value[0]: nested deeper than a configuration can "
         "be"},
        {replaced("twice.mx33", "\"value\":120,", "\"value\":120,\"value\":200,"),
         "The file is damaged: values.deadBand.value: given twice"},
        {nul, "The file is damaged: bytes after the end of the document, from byte " +
                  std::to_string(text.size() + 1)},
        {replaced("after.mx33", "\n}\n", "\n}\n}\n"), "The file is damaged: not JSON (byte"},
        {replaced("outcome.mx33", "\"unit\":\"tops\"", "\"unit\":\"tops\",\"outcome\":\"maybe\""),
         "The file is damaged: values.deadBand.outcome: \"maybe\" beside a value that was read"},
        {edited(file, "other.mx33",
                [](Json& j) {
                    j["identity"]["productCode"] = 19;
                    j["identity"]["product"] = "e-Rec 33";
                    j["values"]["productCode"]["value"] = 19;
                }),
         "The file is of another product: file: 19 (e-Rec 33)"},
        {replaced("huge.mx33", "\"value\":120", "\"value\":1e300"),
         "A value of the file does not fit the actuator's memory: deadBand = 1e+300 tops"},
        {edited(file, "record.mx33", [](Json& j) { j["values"]["lastCalibration"]["value"] = 5; }),
         "The file is damaged: values.lastCalibration.value: 5 is neither \"none\" nor a record"},
    };
    const std::string before = dump();
    const std::vector<std::string> files = Names(folder.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        for (const std::vector<std::string>& command : {std::vector<std::string>{"compare", c.path},
                                                        {"compare", file, c.path},
                                                        {"restore", c.path, "--yes"}}) {
            const ProgramRun refused = run(command);
            EXPECT_EQ(refused.status, 5) << command[0] << ": " << refused.err;
            EXPECT_TRUE(Holds(refused.err, "eTorqMX33: " + c.path + ": " + c.error)) << refused.err;
            EXPECT_FALSE(Holds(refused.out, "Written")) << refused.out;
        }
    }
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(Names(folder.path()), files);
}

TEST_F(Console, SavesAndReportsWriteRegularFilesOnly) {
    start();
    test::TempFolder elsewhere;
    const std::string fifo = folder.file("fifo.mx33");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string subfolder = folder.file("folder.mx33");
    fs::create_directory(subfolder);
    const std::optional<std::string> full = FullDevice(folder.file("full.mx33"));
    const std::string target = elsewhere.file("real.mx33");
    test::WriteBytes(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    fs::create_symlink(target, folder.file("link.mx33"));
    fs::create_symlink(elsewhere.file("new.mx33"), folder.file("dangling.mx33"));

    struct Refused {
        std::string path;
        fs::file_type kind;
        std::string error;
    };
    std::vector<Refused> refused = {
        {fifo, fs::file_type::fifo, fifo + " is a FIFO, not a regular file"},
        {subfolder, fs::file_type::directory, subfolder + " is a folder, not a regular file"},
    };
    if (full) {
        refused.push_back(
            {*full, fs::file_type::character, *full + " is a device, not a regular file"});
    }
    const std::vector<std::string> before = Names(folder.path());
    for (const Refused& c : refused) {
        const ProgramRun save = run({"save", c.path});
        EXPECT_EQ(save.status, 5) << c.path << ": " << save.err;
        EXPECT_TRUE(Holds(save.err, "The configuration file cannot be written: " + c.error))
            << save.err;
        EXPECT_EQ(save.out, "");
        EXPECT_EQ(KindOf(c.path), c.kind) << c.path;
    }
    EXPECT_EQ(Names(folder.path()), before);  // nothing left beside them

    // A link: the file it leads to is written, in its own folder, and keeps its mode.
    for (const char* link : {"link.mx33", "dangling.mx33"}) {
        const ProgramRun save = run({"save", folder.file(link)});
        EXPECT_EQ(save.status, 0) << link << ": " << save.err;
        EXPECT_EQ(KindOf(folder.file(link)), fs::file_type::symlink);
    }
    for (const std::string& written : {target, elsewhere.file("new.mx33")}) {
        EXPECT_TRUE(Holds(test::ReadBytes(written), "\"format\": \"e-Torq MX33 configuration\""))
            << written;
    }
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Names(elsewhere.path()), (std::vector<std::string>{"new.mx33", "real.mx33"}));

    // Reports: an order number names a plain file, and the report is appended only to a regular
    // file of the folder.
    ASSERT_EQ(::mkfifo(folder.file("pipe.log").c_str(), 0644), 0);
    const std::string passwd = elsewhere.file("passwd");
    test::WriteBytes(passwd, "root:x:0:0\n");
    fs::create_symlink(passwd, folder.file("out.log"));
    test::WriteBytes(folder.file("1234.log"), "");
    fs::create_symlink("1234.log", folder.file("alias.log"));
    const std::string order = "The order number is empty or holds a control character";
    const struct {
        std::string order;
        int status;
        std::string message;
    } reports[] = {
        {"", 5, order},
        {"12\n34", 5, order},
        {"12\t34", 5, order},
        {"12\x7F", 5, order},
        {"pipe", 5, folder.file("pipe.log") + " is a FIFO, not a regular file"},
        {"out", 5,
         folder.file("out.log") + " is a symbolic link to " + passwd + ", outside its folder"},
        {"alias", 0, "added to " + folder.file("alias.log")},
    };
    const std::vector<std::string> beforeReports = Names(folder.path());
    for (const auto& c : reports) {
        const ProgramRun report = run({"report", c.order});
        EXPECT_EQ(report.status, c.status) << c.order << ": " << report.err;
        EXPECT_TRUE(Holds(c.status == 0 ? report.out : report.err, c.message))
            << report.out << report.err;
    }
    EXPECT_EQ(Names(folder.path()), beforeReports);  // no ".log", no name with a line break
    EXPECT_EQ(KindOf(folder.file("pipe.log")), fs::file_type::fifo);
    EXPECT_EQ(test::ReadBytes(passwd), "root:x:0:0\n");
    EXPECT_TRUE(Holds(test::ReadBytes(folder.file("1234.log")), "Serial No. : 330127"));
}

TEST_F(Console, ActuatorIdsAreDigitsOnlyAndOptionsComeOnce) {
    start();
    const std::string before = dump();
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"read", "--device"}, "--device needs an actuator id"},
        {{"read", "--device", " 33001"}, "--device takes the id of a device"},
        {{"read", "--device", "+33001"}, "--device takes the id of a device"},
        {{"read", "--device", "33001 "}, "--device takes the id of a device"},
        {{"read", "--device", "-33001"}, "--device takes the id of a device"},
        {{"read", "--device", "0x80E9"}, "--device takes the id of a device"},
        {{"read", "--device", "99999999999"}, "--device takes the id of a device"},
        {{"read", "--device", ""}, "--device takes the id of a device"},
        {{"read", "--device", "33001", "--device", "33002"}, "--device is given twice"},
        {{"read", "--device", "33001", "--json", "--json"}, "--json is given twice"},
        {{"report", "1", "--comment"}, "--comment needs a text"},
        {{"report", "1", "--comment", "a", "--comment", "b"}, "--comment is given twice"},
        {{"restore", "a.mx33", "--yes", "--yes"}, "--yes is given twice"},
        {{"history", "--serial"}, "--serial needs a serial number"},
        {{"history", "--serial", "+330127"}, "--serial takes a serial number"},
        {{"history", "--serial", " 330127"}, "--serial takes a serial number"},
        {{"history", "--csv"}, "--csv needs a file"},
    };
    for (const auto& c : cases) {
        const ProgramRun wrong = run(c.arguments);
        EXPECT_EQ(wrong.status, 2) << c.error << ": " << wrong.err;
        EXPECT_TRUE(Holds(wrong.err, "eTorqMX33: " + c.error)) << wrong.err;
        EXPECT_EQ(wrong.out, "");
    }
    EXPECT_FALSE(fs::exists(folder.file("1.log")));
    const ProgramRun named = run({"read", "--device", kActuator});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_TRUE(Holds(named.out, "Actuator 33001: serial number 330127"));
    EXPECT_EQ(dump(), before);
}

namespace {

// The programs installed as the package lays them out, PREFIX/lib/etorq-mx33-tool and
// PREFIX/share/etorq-mx33-tool in a temp folder, with the user's home beside them.
class InstalledUserFolder : public Console {
  protected:
    void SetUp() override {
        fs::create_directories(lib());
        fs::create_directories(share());
        for (const char* program : {ETORQ_PATH, FWLOADER_PATH, PICBOOT_PATH}) {
            fs::copy_file(program, lib() / fs::path(program).filename());
        }
        for (const char* file : {"config.xml", "fwloader.INI"}) {
            fs::copy_file(fs::path(ETORQ_DATA_DIR) / file, share() / file);
        }
        fs::create_directories(data());
        const char* home = std::getenv("HOME");
        savedHome_ = home != nullptr ? std::optional<std::string>(home) : std::nullopt;
        ::setenv("HOME", (root.path() / "home").c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
    }
    void TearDown() override {
        if (savedHome_) {
            ::setenv("HOME", savedHome_->c_str(), 1);
        }
    }
    fs::path lib() const { return root.path() / "usr" / "lib" / "etorq-mx33-tool"; }
    fs::path share() const { return root.path() / "usr" / "share" / "etorq-mx33-tool"; }
    fs::path data() const { return root.path() / "home" / ".local" / "share" / "etorq-mx33-tool"; }

    test::TempFolder root;

  private:
    std::optional<std::string> savedHome_;
};

}  // namespace

TEST_F(InstalledUserFolder, EntriesThatAreNoRegularFileOfTheFolderAreLeftAsTheyAreAndTold) {
    start();
    test::TempFolder outside;
    const std::string passwd = outside.file("passwd");
    test::WriteBytes(passwd, "root:x:0:0\n");
    const fs::path user = data() / "config.xml";
    const std::string kept = ": it is left as it is.";
    struct Case {
        std::string name;
        std::function<void()> make;
        fs::file_type kind;
        std::string told;  // empty: nothing to tell
    };
    const std::vector<Case> cases = {
        {"a folder", [&] { fs::create_directory(user); }, fs::file_type::directory,
         user.string() + " is a folder, not a regular file" + kept},
        {"a FIFO", [&] { ::mkfifo(user.c_str(), 0644); }, fs::file_type::fifo,
         user.string() + " is a FIFO, not a regular file" + kept},
        {"a link out of the folder", [&] { fs::create_symlink(passwd, user); },
         fs::file_type::symlink,
         user.string() + " is a symbolic link to " + passwd + ", outside " + data().string() +
             kept},
        {"a dangling link", [&] { fs::create_symlink(data() / "gone.xml", user); },
         fs::file_type::symlink,
         user.string() + " is a symbolic link to " + (data() / "gone.xml").string() +
             ", which does not exist" + kept},
        {"a loop of links",
         [&] {
             fs::create_symlink("config-b.xml", user);
             fs::create_symlink("config.xml", data() / "config-b.xml");
         },
         fs::file_type::symlink, user.string() + " is a loop of symbolic links" + kept},
        {"a link to a file of the folder",
         [&] {
             fs::copy_file(share() / "config.xml", data() / "mine.xml");
             fs::create_symlink("mine.xml", user);
             fs::create_directory(data() / ".shipped");
             fs::copy_file(share() / "config.xml", data() / ".shipped" / "config.xml");
         },
         fs::file_type::symlink, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data());
        fs::create_directories(data());
        c.make();
        const ProgramRun list = RunBounded((lib() / "eTorqMX33").string(), {"--console", "list"});
        EXPECT_EQ(list.status, 0) << list.err;  // 124 would be a hang, 134 an abort
        EXPECT_TRUE(Holds(list.out, "33001      MXA-MXB")) << list.out;
        if (c.told.empty()) {
            EXPECT_EQ(list.err, "") << list.err;
        } else {
            EXPECT_EQ(list.err.substr(0, list.err.find('\n')), "eTorqMX33: " + c.told);
        }
        EXPECT_EQ(KindOf(user.string()), c.kind);
        EXPECT_FALSE(fs::exists(data() / "config.xml.old"));
        EXPECT_EQ(test::ReadBytes(passwd), "root:x:0:0\n");
        EXPECT_FALSE(fs::exists(data() / "gone.xml"));
    }

    // The loader's parameter file: a FIFO neither hangs the loader nor is read.
    fs::remove_all(data());
    fs::create_directories(data());
    const fs::path ini = data() / "fwloader.INI";
    ASSERT_EQ(::mkfifo(ini.c_str(), 0644), 0);
    const ProgramRun loader =
        RunBounded((lib() / "fwloader").string(),
                   {"--console", "device=e-TorqMX33;usbid=" + kActuator + ";noprog"});
    EXPECT_EQ(loader.status, 1) << loader.out << loader.err;
    EXPECT_EQ(loader.err,
              "fwloader: " + ini.string() + " is a FIFO, not a regular file" + kept + "\n");
    EXPECT_TRUE(Holds(loader.out, "Parameter file fwloader.INI missing")) << loader.out;
    EXPECT_EQ(KindOf(ini.string()), fs::file_type::fifo);
}
