#pragma once

#include <functional>
#include <string>

namespace mx {

// The name the programs are installed under: <prefix>/lib/<name> holds the programs and the
// device libraries, <prefix>/share/<name> the files shipped with them.
inline constexpr const char* kPackageName = ETORQ_PACKAGE_NAME;

// The folder of the running program's file (symbolic links followed); empty when the system does
// not say, which names the working folder to the callers that build paths from it.
std::string RunningProgramFolder();

// Where a program finds its files.
struct ProgramFolders {
    std::string program;  // the programs and the device libraries: fwloader is started from here
    std::string shipped;  // read-only files that come with the programs: pictures, the first
                          // config.xml and fwloader.INI
    std::string data;     // what the programs write: config.xml, reports, fwloader.INI and the
                          // loader's work files
    bool installed = false;
};

// A program in <prefix>/lib/<package> beside <prefix>/share/<package> is installed: its data
// folder is the user's own, `dataHome`/<package> when `dataHome` is an absolute path, else
// `home`/.local/share/<package>. Anywhere else (a build tree, a copy of one) all three folders
// are the program's own.
ProgramFolders FindProgramFolders(const std::string& programFolder, const std::string& dataHome,
                                  const std::string& home);

// FindProgramFolders for the running program, $XDG_DATA_HOME and $HOME (the account's home
// folder when HOME is not set).
ProgramFolders RunningProgramFolders();

// Makes the user's file `user` from a newer shipped copy `shipped` and the user's own, given the
// shipped copy the user's was made from (`base`, empty when it is not known). Returns why it
// failed, leaving `user` as it was; an empty text when it is done.
using MergeShippedFile = std::function<std::string(
    const std::string& shipped, const std::string& base, const std::string& user)>;

// Gives an installed program's data folder its own copy of the shipped file `name`; does nothing
// for a program that is not installed. The first time the folder (and the file) are created
// from the shipped copy, which is also kept in the folder's ".shipped" folder as the base of
// later upgrades. When a newer copy is shipped, a user file that is still the base is replaced;
// one that has changed is merged with `merge` (its former content kept as `name`.old), or, with
// no `merge`, kept as it is, the new copy put beside it as `name`.new. Only regular files of
// the folder are read or written, a symbolic link followed only to one of them: an entry that is
// a folder, FIFO, device or socket, or a link that leads out of the folder, nowhere or round in a
// loop, is left as it is and told. Every file is written whole (ReplaceFile). Returns what the
// user should be told (a failure, or a new copy put beside theirs); an empty text otherwise.
std::string KeepUserCopy(const ProgramFolders& folders, const std::string& name,
                         const MergeShippedFile& merge);

}  // namespace mx
