#pragma once

#include <string>
#include <vector>

namespace mx {

// One INI file read the way the platform's private-profile call reads it: section and key names
// match in any case, blanks around names and values are dropped, a value in matching quotes
// loses them, lines starting with ";" are comments, the first match wins, and a value is cut
// to 49 characters. The file is read anew for every value; only a regular file of at most
// kLargestFile bytes is read (a FIFO or a device holds no value and is not waited on).
class IniFile {
  public:
    static constexpr size_t kValueLimit = 49;
    static constexpr size_t kLargestFile = 1 << 20;

    explicit IniFile(std::string path);

    // The value, or an empty text when the file, the section or the key is missing.
    std::string ReadIni(const std::string& section, const std::string& key) const;

    struct Entry {
        std::string key;
        std::string value;
    };
    // The keys and values of the section, in file order; empty when it is missing.
    std::vector<Entry> ReadSection(const std::string& section) const;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// True when the file called name + ".INI" in `folder` cannot be read (IniFile's rules).
bool IniMissing(const std::string& folder, const std::string& name);

// The path of name + ".INI" in `folder`.
std::string IniPath(const std::string& folder, const std::string& name);

}  // namespace mx
