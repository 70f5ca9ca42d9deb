// Adds events to a history as fast as it can, as one of two programs writing at once:
// history_writer LOCAL_FILE SHARED_CONNECTION COUNT TAG. The events' details are "TAG 0",
// "TAG 1", ... Exits 1 when an event was not kept or a problem was told (on standard error).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "history/History.h"
#include "tests/history/SampleEvent.h"
#include "tests/support/FakeServices.h"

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
    mx::test::FakeDialogs dialogs;
    mx::history::History history(settings, dialogs, [](const std::string& key) { return key; });
    bool kept = true;
    for (int k = 0; k < count; ++k) {
        mx::history::Event event = mx::history::test::SampleEvent(k, 330127);
        event.detail = tag + " " + std::to_string(k);
        kept = history.add(event) && kept;
    }
    for (const mx::test::ShownBox& box : dialogs.boxes) {
        std::fprintf(stderr, "%s\n", box.text.c_str());
    }
    return kept && dialogs.boxes.empty() ? 0 : 1;
}
