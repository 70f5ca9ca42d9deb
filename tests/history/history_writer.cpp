// Adds events to a history as fast as it can, as one of two programs writing at once:
// history_writer LOCAL_FILE SHARED_CONNECTION COUNT TAG. The events' details are "TAG 0",
// "TAG 1", ... Exits 1 when an event was not kept or a problem was told (on standard error).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "history/History.h"

namespace {

class CountedDialogs : public mx::Dialogs {
  public:
    mx::BoxAnswer showMessage(const std::string& text, const std::string&, mx::BoxButtons,
                              mx::BoxIcon) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        ++shown;
        return mx::BoxAnswer::Ok;
    }
    std::string chooseOpenFile(const std::string&, const std::string&,
                               const std::string&) override {
        return "";
    }
    std::string chooseSaveFile(const std::string&, const std::string&,
                               const std::string&) override {
        return "";
    }
    int shown = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: history_writer LOCAL_FILE SHARED_CONNECTION COUNT TAG\n");
        return 2;
    }
    mx::history::Settings settings;
    settings.localPath = argv[1];
    settings.shared = argv[2];
    const int count = std::atoi(argv[3]);
    const std::string tag = argv[4];
    CountedDialogs dialogs;
    mx::history::History history(settings, dialogs, [](const std::string& key) { return key; });
    bool kept = true;
    for (int k = 0; k < count; ++k) {
        mx::history::Event event;
        event.time = {2025, 3, 14, 10, k / 60, k % 60};
        event.computer = "WS" + tag;
        event.user = "tech";
        event.actuator = 33001;
        event.serialNumber = 330127;
        event.detail = tag + " " + std::to_string(k);
        kept = history.add(event) && kept;
    }
    return kept && dialogs.shown == 0 ? 0 : 1;
}
