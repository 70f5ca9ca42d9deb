// A whole language pass of the main window (AppliqueLangue over every control) on the shipped
// config.xml and on one grown to ten times its entries: the time of the pass, and of one parse
// of the same file by pugixml, the parser of the store, with the openings of config.xml the pass
// makes (counted by watching the file's folder). Then the whole language switch as the user makes
// it, choosing the other language in the real widgets (the list ListeLangues of the window built
// by FormView), with its openings: the pass, the lists filled again, the summary and the save of
// the Langue setting.

#include <QApplication>
#include <QComboBox>
#include <pugixml.hpp>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "screen/Controls.h"
#include "tests/bench/BenchSupport.h"
#include "tests/support/OpeningCounter.h"
#include "tests/support/ScreenFixture.h"
#include "ui/qt/FormView.h"

namespace {

using mx::bench::MedianMs;

constexpr int kRuns = 5;

// The file with every entry followed by nine copies under keys of their own, so that an entry
// sits ten times as deep as before and the file holds ten times the entries.
std::string Grown(const std::string& text) {
    std::string grown;
    size_t at = 0;
    for (size_t start; (start = text.find("<Message>", at)) != std::string::npos;) {
        const size_t end = text.find("</Message>", start) + std::string("</Message>").size();
        const std::string entry = text.substr(start, end - start);
        grown += text.substr(at, end - at);
        const size_t key = entry.find("</Cle>");
        for (int copy = 1; copy < 10; ++copy) {
            grown += entry.substr(0, key) + " #" + std::to_string(copy) + entry.substr(key);
        }
        at = end;
    }
    return grown + text.substr(at);
}

// The language switch through the real list: each run picks the other language.
double SwitchMs(mx::test::ScreenFixture& screen) {
    mx::ui::FormView view(screen.main.form(),
                          QString::fromStdString(screen.folder.path().string()));
    view.show();
    auto* list = qobject_cast<QComboBox*>(view.widget(mx::control::ListeLangues));
    if (list == nullptr || list->count() < 2) {
        throw std::runtime_error("the window has no list of two languages");
    }
    return MedianMs(kRuns, [&] {
        // What the list does when the user picks an entry.
        const int other = list->currentIndex() == 0 ? 1 : 0;
        list->setCurrentIndex(other);
        emit list->activated(other);
        QApplication::processEvents();
    });
}

void Measure(const std::string& label, mx::test::ScreenFixture& screen, const std::string& text) {
    const std::string path = screen.folder.file("config.xml");
    mx::test::WriteBytes(path, text);
    screen.main.AppliqueLangue("English", false);  // adds what is missing, once
    mx::test::OpeningCounter openings(screen.folder.path().string(), "config.xml");
    const double passMs = MedianMs(kRuns, [&] { screen.main.AppliqueLangue("English", false); });
    const int passOpenings = openings.count() / kRuns;
    std::string bytes = mx::test::ReadBytes(path);
    const double parseMs = MedianMs(kRuns * 4, [&] {
        std::string copy = bytes;
        pugi::xml_document document;
        if (!document.load_buffer_inplace(copy.data(), copy.size(),
                                          pugi::parse_full | pugi::parse_ws_pcdata)) {
            throw std::runtime_error("pugixml cannot read " + path);
        }
    });
    const int openedBefore = openings.count();
    const double switchMs = SwitchMs(screen);
    const int switchOpenings = (openings.count() - openedBefore) / kRuns;
    if (switchOpenings == 0) {
        throw std::runtime_error("the switch in the widgets did not save the language");
    }
    std::printf("  %s: %zu bytes, config.xml opened %d times in a pass, %d in a switch\n",
                label.c_str(), bytes.size(), passOpenings, switchOpenings);
    std::printf(
        "    pass %.2f ms; pugixml parse of the file %.3f ms (the pass takes %.1f parses); the"
        " whole switch in the widgets %.1f ms\n",
        passMs, parseMs, passMs / parseMs, switchMs);
    if (label != "shipped") {
        mx::bench::Result("language pass on the ten-times file, ms", passMs, 20);
        mx::bench::Result("language switch in the widgets, ten-times file, ms", switchMs, 20);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    mx::test::ScreenFixture::Options options;
    options.load = true;  // fills the language list
    mx::test::ScreenFixture screen(options);
    const std::string shipped = mx::test::ReadBytes(screen.folder.file("config.xml"));
    std::printf("Language pass (AppliqueLangue over every control)\n");
    Measure("shipped", screen, shipped);
    Measure("ten times the entries", screen, Grown(shipped));
    return 0;
}
