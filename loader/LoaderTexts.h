#pragma once

#include <memory>
#include <string>

#include "platform/Services.h"

namespace mx {

class ConfigStore;

// The language the loader speaks when nothing else names one.
inline constexpr const char* kDefaultLanguage = "English";

// The loader's texts in the user's language, looked up in config.xml of the loader's folder as
// the configuration program's are (a key missing from the file is added to it). The language is
// the LANGUE option of the command line when config.xml has it, else the language last chosen
// in the configuration program (its setting Langue), else English.
class LoaderTexts {
  public:
    LoaderTexts(const std::string& folder, const std::string& commandLine);
    ~LoaderTexts();
    LoaderTexts(const LoaderTexts&) = delete;
    LoaderTexts& operator=(const LoaderTexts&) = delete;

    const std::string& language() const { return language_; }
    std::string operator()(const std::string& key);
    // A Translate over these texts, valid while they live.
    Translate translate();

  private:
    std::unique_ptr<ConfigStore> store_;
    std::string language_;
};

// Every key as its own text: the loader's texts as the program holds them, for the callers that
// show none to the user.
const Translate& KeysAsTexts();

// What the loader says of the actuator when it fails before it has sent it anything.
inline constexpr const char* kNothingSent =
    "Nothing was sent to the actuator: it still runs its firmware (or, after an interrupted "
    "update, still waits in its bootloader).";
inline constexpr const char* kCorrectTheParameterFile =
    "Correct the parameter file, then start the update again.";

}  // namespace mx
