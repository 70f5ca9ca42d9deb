#include "tests/support/ScreenFixture.h"

#include "sim/Motion.h"

namespace mx::test {

void FakeWindows::showModal(form::Form& form) {
    shown.push_back(form.name());
    bool hidden = false;
    HideTracker tracker([&hidden] { hidden = true; });
    form::FormObserver* previous = form.observer();
    form.setObserver(&tracker);
    if (!actions.empty()) {
        Action action = std::move(actions.front());
        actions.pop_front();
        action(form);
    }
    if (!hidden && form.onUserClose) {
        form.onUserClose();
    }
    form.setObserver(previous);
}

void FakeWindows::show(form::Form& form) {
    shown.push_back(form.name());
    open_.insert(form.name());
    trackers_.push_back(
        std::make_unique<HideTracker>([this, name = form.name()] { open_.erase(name); }));
    form.setObserver(trackers_.back().get());
}

std::vector<sim::StoredDevice> ScreenFixture::OneActuator() {
    return {
        sim::FactoryMx33(sim::kCurrentMx33Id, sim::DeviceKind::Current, {2, 23, 70, 0}, 330127)};
}

std::string ScreenFixture::copyConfig(const TempFolder& folder, const Options& options) {
    std::string text = ReadBytes(std::string(ETORQ_DATA_DIR) + "/config.xml");
    auto set = [&text](const std::string& name, bool value) {
        const std::string open = "<" + name + ">";
        const size_t start = text.find(open);
        const size_t end = text.find("</" + name + ">", start);
        if (start != std::string::npos && end != std::string::npos) {
            text.replace(start + open.size(), end - start - open.size(), value ? "True" : "False");
        }
    };
    set("Splash", options.splash);
    set("Maintenance", options.maintenance);
    WriteBytes(folder.file("config.xml"), text);
    return folder.path().string();
}

ScreenFixture::ScreenFixture(Options options)
    : bench(options.devices, 0),
      inProcess(bench, [this] { return static_cast<int64_t>(fakes.clock.sleptMs); }),
      store(copyConfig(folder, options)),
      main(ui::Platform{access, store, fakes.services, windows, starter, folder.path().string(),
                        folder.path().string()}),
      form(main.form()),
      screen(main.screen()),
      state(main.state()) {
    if (options.load) {
        pickDevice();
        main.Form_Load();
        forgetBoxes();
        windows.shown.clear();
    }
}

void ScreenFixture::type(const std::string& name, int index, const std::string& text) {
    form(name, index).setFocus();
    form(name, index).userSetText(text);
}

void ScreenFixture::pickDevice(int32_t uid) {
    windows.actions.push_back([uid](form::Form& dialog) {
        form::Control& list = dialog("Listetorq");
        for (int line = 0; line < list.itemCount(); ++line) {
            if (uid == 0 || list.itemData(line) == uid) {
                if (list.selected() == line) {
                    list.userClick();
                } else {
                    list.setSelected(line);
                }
                return;
            }
        }
    });
}

void ScreenFixture::cancelDeviceList() {
    windows.actions.push_back([](form::Form& dialog) { dialog("ExitEtalonnage", 0).userClick(); });
}

sim::Device& ScreenFixture::device(int32_t uid) {
    sim::Device& found = *bench.find(uid);
    sim::UpdateMotion(found, nowMs());
    return found;
}

int ScreenFixture::internal(int address, int32_t uid) {
    return device(uid).internal.at(address);
}

int ScreenFixture::external(int address, int32_t uid) {
    return device(uid).external.at(address - 512);
}

std::vector<std::string> ScreenFixture::boxTexts() const {
    std::vector<std::string> texts;
    for (const ShownBox& box : fakes.dialogs.boxes) {
        texts.push_back(box.text);
    }
    return texts;
}

}  // namespace mx::test
