#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ProgramFolders.h"
#include "store/ConfigStore.h"
#include "store/ConfigUpgrade.h"
#include "tests/support/TempFolder.h"

namespace mx {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// An installed tree PREFIX/lib/etorq-mx33-tool and PREFIX/share/etorq-mx33-tool in a temp
// folder, with the user's home beside it.
class Installed : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(program());
        fs::create_directories(shipped());
        fs::create_directories(home());
    }
    fs::path program() const { return temp.path() / "usr" / "lib" / kPackageName; }
    fs::path shipped() const { return temp.path() / "usr" / "share" / kPackageName; }
    fs::path home() const { return temp.path() / "home"; }
    fs::path data() const { return home() / ".local" / "share" / kPackageName; }
    ProgramFolders folders() const {
        return FindProgramFolders(program().string(), "", home().string());
    }
    void ship(const std::string& bytes) { WriteBytes(shipped() / "fwloader.INI", bytes); }
    std::string user(const std::string& suffix = "") const {
        return ReadBytes(data() / ("fwloader.INI" + suffix));
    }

    TempFolder temp;
};

TEST_F(Installed, TheDataFolderIsTheUsersOwnOnlyForAnInstalledProgram) {
    const std::string root = temp.path().string();
    const fs::path dataHome = temp.path() / "xdg" / "data";
    const ProgramFolders installed =
        FindProgramFolders(program().string(), dataHome.string(), home().string());
    EXPECT_TRUE(installed.installed);
    EXPECT_EQ(installed.program, program().string());
    EXPECT_EQ(installed.shipped, shipped().string());
    EXPECT_EQ(installed.data, (dataHome / kPackageName).string());
    // XDG_DATA_HOME counts only as an absolute path.
    for (const char* dataHome : {"", "relative/data"}) {
        EXPECT_EQ(FindProgramFolders(program().string(), dataHome, home().string()).data,
                  data().string())
            << dataHome;
    }
    // A build tree, a folder of another name, and the installed name without its shared files
    // are not installed: everything stays in the program's folder.
    fs::create_directories(temp.path() / "usr" / "lib" / "other");
    fs::create_directories(temp.path() / "opt" / "lib" / kPackageName);
    for (const fs::path& folder : {temp.path() / "build" / "bin", temp.path() / "usr/lib/other",
                                   temp.path() / "opt" / "lib" / kPackageName}) {
        const ProgramFolders local =
            FindProgramFolders(folder.string(), dataHome.string(), home().string());
        EXPECT_FALSE(local.installed) << folder;
        EXPECT_EQ(local.shipped, folder.string());
        EXPECT_EQ(local.data, folder.string());
    }
}

TEST_F(Installed, TheFirstRunCopiesTheShippedFileAndLaterRunsLeaveTheUsersAlone) {
    ship("[PIC18FBOOT]\nprogmem=progmem.txt\n");
    EXPECT_EQ(KeepUserCopy(folders(), "fwloader.INI", nullptr), "");
    EXPECT_EQ(user(), "[PIC18FBOOT]\nprogmem=progmem.txt\n");
    EXPECT_EQ(ReadBytes(data() / ".shipped" / "fwloader.INI"), user());

    WriteBytes(data() / "fwloader.INI", "edited by the user\n");
    EXPECT_EQ(KeepUserCopy(folders(), "fwloader.INI", nullptr), "");
    EXPECT_EQ(user(), "edited by the user\n");
    EXPECT_FALSE(fs::exists(data() / "fwloader.INI.new"));

    // A user file removed is made again.
    fs::remove(data() / "fwloader.INI");
    EXPECT_EQ(KeepUserCopy(folders(), "fwloader.INI", nullptr), "");
    EXPECT_EQ(user(), "[PIC18FBOOT]\nprogmem=progmem.txt\n");
}

TEST_F(Installed, ANewerShippedFileReplacesOnlyAnUnchangedUserFile) {
    ship("version 1\n");
    KeepUserCopy(folders(), "fwloader.INI", nullptr);
    ship("version 2\n");
    EXPECT_EQ(KeepUserCopy(folders(), "fwloader.INI", nullptr), "");
    EXPECT_EQ(user(), "version 2\n");

    WriteBytes(data() / "fwloader.INI", "version 2, edited\n");
    ship("version 3\n");
    const std::string told = KeepUserCopy(folders(), "fwloader.INI", nullptr);
    EXPECT_NE(told.find((data() / "fwloader.INI.new").string()), std::string::npos) << told;
    EXPECT_EQ(user(), "version 2, edited\n");
    EXPECT_EQ(user(".new"), "version 3\n");
    // Told once: the next start has nothing new to say.
    EXPECT_EQ(KeepUserCopy(folders(), "fwloader.INI", nullptr), "");
}

TEST_F(Installed, AChangedUserFileIsMergedWithTheNewerOneAndKeptAsItWasBefore) {
    ship("version 1\n");
    KeepUserCopy(folders(), "fwloader.INI", nullptr);
    WriteBytes(data() / "fwloader.INI", "version 1, edited\n");
    ship("version 2\n");
    std::vector<std::string> calls;
    std::string problem = "disk full";
    const MergeShippedFile merge = [&](const std::string& from, const std::string& base,
                                       const std::string& to) {
        calls.push_back(ReadBytes(from) + ReadBytes(base) + ReadBytes(to));
        if (problem.empty()) {
            WriteBytes(to, "merged\n");
        }
        return problem;
    };
    const std::string told = KeepUserCopy(folders(), "fwloader.INI", merge);
    EXPECT_NE(told.find("disk full"), std::string::npos) << told;
    EXPECT_EQ(user(), "version 1, edited\n");

    problem.clear();  // tried again at the next start, since the base is still the old one
    EXPECT_EQ(KeepUserCopy(folders(), "fwloader.INI", merge), "");
    EXPECT_EQ(user(), "merged\n");
    EXPECT_EQ(user(".old"), "version 1, edited\n");
    EXPECT_EQ(calls, (std::vector<std::string>(2, "version 2\nversion 1\nversion 1, edited\n")));
    EXPECT_EQ(KeepUserCopy(folders(), "fwloader.INI", merge), "");
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(Installed, NothingIsCopiedForAProgramThatIsNotInstalledAndFailuresAreTold) {
    const fs::path build = temp.path() / "build" / "bin";
    fs::create_directories(build);
    EXPECT_EQ(KeepUserCopy(FindProgramFolders(build.string(), "", home().string()), "fwloader.INI",
                           nullptr),
              "");
    EXPECT_TRUE(fs::is_empty(build));

    ship("version 1\n");
    WriteBytes(temp.file("a-file"), "");
    const std::string told =
        KeepUserCopy(FindProgramFolders(program().string(), temp.file("a-file"), home().string()),
                     "fwloader.INI", nullptr);
    EXPECT_NE(told.find("Cannot create the folder"), std::string::npos) << told;
    EXPECT_NE(KeepUserCopy(folders(), "missing.INI", nullptr).find("Cannot read"),
              std::string::npos);
}

// A config.xml of three languages at most and a settings section.
std::string Config(const std::string& english, const std::string& others,
                   const std::string& settings) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config>\n  <Messages>\n"
           "    <Langue Nom=\"English\">\n" +
           english + "    </Langue>\n" + others + "  </Messages>\n  <Configuration>\n" + settings +
           "  </Configuration>\n</Config>\n";
}

std::string Entry(const std::string& key, const std::string& text) {
    return "      <Message><Cle>" + key + "</Cle><Texte>" + text + "</Texte></Message>\n";
}

std::string Language(const std::string& name, const std::string& entries) {
    return "    <Langue Nom=\"" + name + "\">\n" + entries + "    </Langue>\n";
}

std::string Setting(const std::string& name, const std::string& value) {
    return "    <" + name + ">" + value + "</" + name + ">\n";
}

// The file the user's copy was made from, the user's copy after use, and a newer shipped file.
class Upgrade : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteBytes(base, Config(Entry("Lire", "Read") + Entry("Sortir", "Quit"),
                                Language("Français", Entry("Lire", "Lire")),
                                Setting("Splash", "True") + Setting("Maintenance", "False") +
                                    Setting("Langue", "English")));
        WriteBytes(user, Config(Entry("Lire", "Read it") + Entry("Sortir", "Quit") +
                                    Entry("Hello", "Hello") + Entry("Bye", "Goodbye") +
                                    Entry("LIRE", "a later entry of a key is never read"),
                                Language("Français", Entry("Lire", "Lire")) +
                                    Language("Deutsch", Entry("Lire", "Lesen")),
                                Setting("Splash", "True") + Setting("Maintenance", "True") +
                                    Setting("Langue", "Deutsch") + Setting("Extra", "7")));
        WriteBytes(
            shipped,
            Config(Entry("Lire", "Read From e-Torq") + Entry("Sortir", "Quit the application") +
                       Entry("Hello", "Hello there"),
                   Language("Français", Entry("Lire", "Lire l'e-Torq")) +
                       Language("Italiano", Entry("Lire", "Leggi")),
                   Setting("Splash", "False") + Setting("Maintenance", "False") +
                       Setting("Langue", "English") + Setting("TestRandom", "False")));
    }
    std::string Text(const std::string& language, const std::string& key) {
        return store.TraduitMessage(language, key, "(missing)");
    }
    std::string Value(const std::string& name) {
        return store.LitParametre(name).value_or("(missing)");
    }

    TempFolder temp;
    std::string base = temp.file("base.xml");
    std::string user = temp.file("config.xml");
    std::string shipped = temp.file("shipped.xml");
    ConfigStore store{temp.path().string()};
};

TEST_F(Upgrade, TheNewFileKeepsWhatTheUserChangedOrAddedAndTakesTheRest) {
    ASSERT_EQ(MergeShippedConfig(shipped, base, user), "");
    const std::pair<const char*, const char*> english[] = {
        {"Lire", "Read it"},                 // changed by the user
        {"Sortir", "Quit the application"},  // unchanged by the user: the new text
        {"Hello", "Hello there"},            // added by the program with its key as text
        {"Bye", "Goodbye"},                  // added, and not shipped
    };
    for (const auto& [key, text] : english) {
        EXPECT_EQ(Text("English", key), text) << key;
    }
    EXPECT_EQ(Text("Français", "Lire"), "Lire l'e-Torq");
    EXPECT_EQ(Text("Deutsch", "Lire"), "Lesen");
    EXPECT_EQ(Text("Italiano", "Lire"), "Leggi");
    const std::pair<const char*, const char*> settings[] = {
        {"Splash", "False"},     {"Maintenance", "True"}, {"Langue", "Deutsch"},
        {"TestRandom", "False"}, {"Extra", "7"},
    };
    for (const auto& [name, value] : settings) {
        EXPECT_EQ(Value(name), value) << name;
    }
    EXPECT_EQ(ReadBytes(user).find("a later entry"), std::string::npos);
    EXPECT_EQ(store.problem(), "");
}

TEST_F(Upgrade, WithoutTheBaseEveryDifferingTextOfTheUserWins) {
    ASSERT_EQ(MergeShippedConfig(shipped, "", user), "");
    EXPECT_EQ(Text("English", "Sortir"), "Quit");
    EXPECT_EQ(Text("English", "Hello"), "Hello there");
    // A text equal to its key looks like one the program added: the shipped text takes its place.
    EXPECT_EQ(Text("Français", "Lire"), "Lire l'e-Torq");
    EXPECT_EQ(Value("Splash"), "True");
    EXPECT_EQ(Value("TestRandom"), "False");
}

TEST_F(Upgrade, AnUnreadableFileIsToldAndTheUsersFileStaysAsItWas) {
    const std::string sound = ReadBytes(user);
    WriteBytes(user, "not xml at all");
    EXPECT_NE(MergeShippedConfig(shipped, base, user), "");
    EXPECT_EQ(ReadBytes(user), "not xml at all");

    WriteBytes(user, sound);
    WriteBytes(shipped, "<Config><Messages>");
    EXPECT_NE(MergeShippedConfig(shipped, base, user), "");
    EXPECT_EQ(ReadBytes(user), sound);
}

// The whole way: installed, used, upgraded.
TEST_F(Installed, AnUpgradedConfigKeepsTheSettingWrittenAndTheTextAdded) {
    WriteBytes(shipped() / "config.xml",
               Config(Entry("Lire", "Read"), "", Setting("Langue", "English")));
    ASSERT_EQ(KeepUserCopy(folders(), "config.xml", MergeShippedConfig), "");
    ConfigStore store(folders().data);
    store.EcritParametre("Langue", "Français");
    EXPECT_EQ(store.TraduitMessage("English", "Quit", ""), "Quit");

    WriteBytes(shipped() / "config.xml",
               Config(Entry("Lire", "Read From e-Torq"), "", Setting("Langue", "English")));
    ASSERT_EQ(KeepUserCopy(folders(), "config.xml", MergeShippedConfig), "");
    EXPECT_EQ(store.TraduitMessage("English", "Lire", ""), "Read From e-Torq");
    EXPECT_EQ(store.LitParametre("Langue"), std::optional<std::string>("Français"));
    const std::string merged = ReadBytes(data() / "config.xml");
    EXPECT_NE(merged.find("<Cle>Quit</Cle>"), std::string::npos) << merged;
    EXPECT_NE(ReadBytes(data() / "config.xml.old").find("<Langue>Français</Langue>"),
              std::string::npos);
}

}  // namespace
}  // namespace mx
