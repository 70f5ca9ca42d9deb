#include "loader/LoaderTexts.h"

#include <optional>
#include <vector>

#include "loader/Options.h"
#include "store/ConfigStore.h"
#include "store/TextCodec.h"

namespace mx {

namespace {

class LanguageNames : public LanguageList {
  public:
    void clear() override { names.clear(); }
    void addItem(const std::string& text) override { names.push_back(text); }
    void select(int) override {}
    std::vector<std::string> names;
};

// `wanted` when the file has it (in any case, as lookups find it), else nothing.
std::optional<std::string> Offered(const std::vector<std::string>& names,
                                   const std::string& wanted) {
    for (const std::string& name : names) {
        if (!wanted.empty() && UpperCase(name) == UpperCase(wanted)) {
            return wanted;
        }
    }
    return std::nullopt;
}

}  // namespace

LoaderTexts::LoaderTexts(const std::string& folder, const std::string& commandLine)
    : store_(std::make_unique<ConfigStore>(folder)) {
    // A language the file does not have would give every key as its text (and have the file
    // saved at every lookup): the loader then speaks the user's last language or English.
    LanguageNames languages;
    store_->RemplitListeLangues(languages, "");
    std::optional<std::string> language = Offered(languages.names, LanguageOption(commandLine));
    if (!language) {
        language = Offered(languages.names, store_->LitParametre("Langue").value_or(""));
    }
    language_ = language.value_or(kDefaultLanguage);
}

LoaderTexts::~LoaderTexts() = default;

std::string LoaderTexts::operator()(const std::string& key) {
    return store_->TraduitMessage(language_, key, "");
}

Translate LoaderTexts::translate() {
    return [this](const std::string& key) { return (*this)(key); };
}

const Translate& KeysAsTexts() {
    static const Translate keys = [](const std::string& key) { return key; };
    return keys;
}

}  // namespace mx
