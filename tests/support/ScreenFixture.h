#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ProcessStarter.h"
#include "screen/Screen.h"
#include "sim/Bench.h"
#include "sim/FactoryBench.h"
#include "store/ConfigStore.h"
#include "tests/support/FakeServices.h"
#include "tests/support/InProcessBench.h"
#include "tests/support/RecordingAccess.h"
#include "tests/support/TempFolder.h"
#include "ui/MainScreen.h"
#include "ui/Windows.h"

namespace mx::test {

// Follows a shown window until it hides itself.
class HideTracker : public form::FormObserver {
  public:
    explicit HideTracker(std::function<void()> hidden) : hidden_(std::move(hidden)) {}
    void controlChanged(form::Control&, form::Property) override {}
    void focusRequested(form::Control&) override {}
    void busyChanged(bool) override {}
    void operationChanged() override {}
    void hideRequested() override { hidden_(); }

  private:
    std::function<void()> hidden_;
};

// The program's other windows as a test sees them. Every window shown is recorded by name. A
// modal window runs the next scripted user action; when the action leaves it open, or when no
// action is left, the user closes it with its title-bar button.
class FakeWindows : public ui::Windows {
  public:
    using Action = std::function<void(form::Form& form)>;

    void showModal(form::Form& form) override;
    void show(form::Form& form) override;

    // True while a window shown without waiting (the splash) has not hidden itself.
    bool isOpen(const std::string& name) const { return open_.count(name) > 0; }

    std::vector<std::string> shown;  // names of the windows shown, in order
    std::deque<Action> actions;      // what the user does in the next modal windows

  private:
    std::set<std::string> open_;
    std::vector<std::unique_ptr<HideTracker>> trackers_;
};

// Programs started, without starting anything; a watched one ends when the test calls its
// `ended`.
class FakeStarter : public ProcessStarter {
  public:
    struct Start {
        std::string program;
        std::vector<std::string> arguments;
        std::function<void(int status)> ended;  // empty for a program started unwatched
    };
    void start(const std::string& program, const std::vector<std::string>& arguments) override {
        starts.push_back({program, arguments, {}});
    }
    std::unique_ptr<ProcessWatch> startWatched(const std::string& program,
                                               const std::vector<std::string>& arguments,
                                               std::function<void(int)> ended) override {
        starts.push_back({program, arguments, std::move(ended)});
        return std::make_unique<ProcessWatch>();
    }
    std::vector<Start> starts;
};

// The whole main window as the program assembles it, over fake services, a copy of the shipped
// config.xml in a temp folder (which is also the program's folder) and the simulator's bench
// inside the test process. Time runs on the fake clock: the waits of the exchanges move it.
//
// By default the bench holds one current MX33 (sim::kCurrentMx33Id) and the window is loaded
// as at start-up with that actuator picked in the device list; the boxes and windows of the
// start-up are then forgotten, so a test sees only what it causes. Activation (splash, lists,
// settings, full read) is left to the test: call activate().
struct ScreenFixture {
    struct Options {
        std::vector<sim::StoredDevice> devices = OneActuator();
        bool load = true;          // run Form_Load, picking the first line of the device list
        bool splash = false;       // the Splash setting in config.xml
        bool maintenance = false;  // the Maintenance setting in config.xml
    };

    ScreenFixture() : ScreenFixture(Options{}) {}
    explicit ScreenFixture(Options options);

    static std::vector<sim::StoredDevice> OneActuator();

    TempFolder folder;
    FakeServices fakes;
    sim::Bench bench;
    sim::InProcessBench inProcess;
    RecordingAccess access{inProcess};
    ConfigStore store;
    FakeWindows windows;
    FakeStarter starter;
    ui::MainScreen main;
    form::Form& form;
    Screen& screen;
    MainState& state;

    form::Control& operator()(const std::string& name, int index = -1) { return form(name, index); }
    // Types into a box as the user does: focus first, then the text.
    void type(const std::string& name, int index, const std::string& text);
    // The next device list picks the line of `uid` (the first line when `uid` is 0), as a click
    // of the user does.
    void pickDevice(int32_t uid = 0);
    // The next device list is left with Cancel.
    void cancelDeviceList();
    void activate() { main.Form_Activate(); }

    // The simulated device, its position brought up to the fake clock.
    sim::Device& device(int32_t uid = sim::kCurrentMx33Id);
    int internal(int address, int32_t uid = sim::kCurrentMx33Id);
    int external(int address, int32_t uid = sim::kCurrentMx33Id);
    int64_t nowMs() const { return fakes.clock.sleptMs; }

    // The texts of the boxes shown so far.
    std::vector<std::string> boxTexts() const;
    void forgetBoxes() { fakes.dialogs.boxes.clear(); }

  private:
    static std::string copyConfig(const TempFolder& folder, const Options& options);
};

}  // namespace mx::test
