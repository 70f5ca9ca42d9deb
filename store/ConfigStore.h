#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace mx {

struct XmlFile;

// The list control that shows the languages of the file.
class LanguageList {
  public:
    virtual ~LanguageList() = default;
    virtual void clear() = 0;
    virtual void addItem(const std::string& text) = 0;
    // Selecting an item raises the list's click handling.
    virtual void select(int index) = 0;
};

// Texts by language and the program's settings, in config.xml of the program's folder. The file
// is looked at for every call and saved when an entry is added or a setting written. The
// document parsed from the last bytes read is kept, so that the same bytes are not read and
// parsed again: a call always works on what the file holds at that moment. The file counts as
// unchanged while it has the stamp (device, inode, size, modification and change times) it had
// when its bytes were read, once that stamp has settled (see FileStamp); until then, and when the
// stamp differs, its bytes are compared with those parsed. The calls of one Pass look at the
// file once, at the first of them: a language pass over a window works on the file as it was
// when the pass began, and an edit made meanwhile takes effect at the next call after it.
class ConfigStore {
  public:
    // The default step covers the coarsest times of the file systems (FAT's two seconds).
    explicit ConfigStore(std::string folder,
                         std::chrono::nanoseconds timeStep = std::chrono::seconds(2));
    ~ConfigStore();
    ConfigStore(const ConfigStore&) = delete;
    ConfigStore& operator=(const ConfigStore&) = delete;

    // The calls made while it lives form one pass; passes may be nested.
    class Pass {
      public:
        explicit Pass(ConfigStore& store);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

      private:
        ConfigStore& store_;
    };

    std::string TraduitMessage(const std::string& language, const std::string& key,
                               const std::string& defaultText);
    void RemplitListeLangues(LanguageList& list, const std::string& selected);
    bool LitOptionSplash();
    bool LitOptionMaintenance();
    // A Boolean setting; `fallback` when it is missing or unreadable.
    bool LitOptionBooleenne(const std::string& name, bool fallback);
    // The text of a setting, or nothing when it is missing.
    std::optional<std::string> LitParametre(const std::string& name, const std::string& file = "");
    void EcritParametre(const std::string& name, const std::string& value,
                        const std::string& file = "");

    // Removes what saves killed before they ended left beside config.xml (see
    // RemoveStaleTemporaries), once it is ten minutes old; called at start-up.
    void RemoveStaleTemporaryFiles();

    const std::string& path() const { return path_; }
    // Why the last call could not read or save the file; empty when it could. A new problem is
    // also written to the standard error output.
    const std::string& problem() const { return problem_; }

  private:
    struct Parsed;
    // The document of the file at `path` as it is now; nothing when it cannot be read (the
    // problem is noted). The document may be changed only to be saved (see Save).
    XmlFile* Load(const std::string& path);
    // Whether the file at `path` still holds the bytes parsed last; `problem` says why it could
    // not be opened.
    bool StillHolds(const std::string& path, std::string& problem);
    void Save(const std::string& path, XmlFile& file);

    std::string folder_;
    std::string path_;
    std::string problem_;
    std::chrono::nanoseconds timeStep_;
    std::unique_ptr<Parsed> parsed_;
    int openPasses_ = 0;
    uint64_t pass_ = 0;  // the number of the outermost pass open, counted from 1
};

}  // namespace mx
