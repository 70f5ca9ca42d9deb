#pragma once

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
// is read for every call and saved when an entry is added or a setting written. The document
// parsed from the last bytes read is kept, so that the same bytes are not parsed again: a call
// always works on what the file holds at that moment.
class ConfigStore {
  public:
    explicit ConfigStore(std::string folder);
    ~ConfigStore();
    ConfigStore(const ConfigStore&) = delete;
    ConfigStore& operator=(const ConfigStore&) = delete;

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
    void Save(const std::string& path, XmlFile& file);

    std::string folder_;
    std::string path_;
    std::string problem_;
    std::unique_ptr<Parsed> parsed_;
};

}  // namespace mx
