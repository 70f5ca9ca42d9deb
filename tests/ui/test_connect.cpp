#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/Identity.h"
#include "protocol/Commands.h"
#include "tests/support/ScreenFixture.h"
#include "ui/Connect.h"

using namespace mx;
using namespace mx::test;
using mx::sim::DeviceKind;

namespace {

constexpr int32_t kCurrent = sim::kCurrentMx33Id;
constexpr int32_t kLegacy = sim::kLegacyMx33Id;
constexpr int32_t kOther = sim::kOtherProductId;

sim::StoredDevice Current() {
    return sim::FactoryMx33(kCurrent, DeviceKind::Current, {2, 23, 70, 0}, 330127);
}
sim::StoredDevice Legacy() {
    return sim::FactoryMx33(kLegacy, DeviceKind::Legacy, {2, 23, 65, 0}, 310455);
}
sim::StoredDevice Other() {
    return sim::FactoryMx33(kOther, DeviceKind::OtherProduct, {1, 19, 5, 0}, 190233);
}

// The device dialog over a bench of the given devices, before anything was listed.
struct ConnectTest : ::testing::Test {
    std::unique_ptr<ScreenFixture> fixture;
    void bench(std::vector<sim::StoredDevice> devices) {
        ScreenFixture::Options options;
        options.devices = std::move(devices);
        options.load = false;
        fixture = std::make_unique<ScreenFixture>(options);
    }
    ui::Connect& connect() { return fixture->main.connect(); }
    form::Control& list() { return connect().form()("Listetorq"); }
    std::vector<std::string> lines() { return list().items(); }
};

}  // namespace

TEST_F(ConnectTest, ACurrentActuatorIsListedWithItsSerialNumberAndHighlightedWhenSelected) {
    bench({Current()});
    fixture->state.UsbId = kCurrent;
    connect().Form_Load();
    EXPECT_EQ(lines(), (std::vector<std::string>{"MXA-MXB : (23) 2.70-->330127"}));
    EXPECT_EQ(list().itemData(0), kCurrent);
    EXPECT_EQ(list().selected(), 0);
    EXPECT_EQ(fixture->state.UsbId, kCurrent);
    EXPECT_TRUE(fixture->fakes.dialogs.boxes.empty());
}

TEST_F(ConnectTest, OtherProductsAreListedOnlyWithViewAllAndWithoutSerialNumber) {
    bench({Current(), Other()});
    connect().Form_Load();
    EXPECT_EQ(lines(), (std::vector<std::string>{"MXA-MXB : (23) 2.70-->330127"}));
    connect().form()("ViewAll").userClick();
    EXPECT_EQ(lines(),
              (std::vector<std::string>{"MXA-MXB : (23) 2.70-->330127", "e-Rec 33 : (19) 1.05"}));
    EXPECT_EQ(list().itemData(1), kOther);
    connect().form()("ViewAll").userClick();
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_TRUE(fixture->fakes.dialogs.boxes.empty());
    EXPECT_EQ(fixture->state.UsbId, 1);
}

TEST_F(ConnectTest, ALegacyActuatorHidesTheOthersBehindItsWarningLine) {
    bench({Current(), Legacy(), Other()});
    fixture->main.AppliqueLangue("English", true);
    connect().Form_Load();
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "Warning : you must Upgrade to Firmware V2.70 or higher MXA-MXB : "
                           "(23) 2.65"}));
    EXPECT_EQ(list().itemData(0), ui::Connect::kLegacyLine);
    EXPECT_EQ(fixture->state.UsbId, 1);
    EXPECT_TRUE(fixture->fakes.dialogs.boxes.empty());
    // A line under the list says that the others are hidden, and why.
    const form::Control& hidden = connect().form()("LabelOthersHidden");
    EXPECT_TRUE(hidden.visible());
    EXPECT_EQ(hidden.text(),
              "Other actuators are hidden until the one above is updated or unplugged.");

    // Once the old one is unplugged, the others are listed and the line goes.
    fixture->bench.setPlugged(kLegacy, false, fixture->nowMs());
    connect().form()("RefreshList").userClick();
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_NE(list().itemData(0), ui::Connect::kLegacyLine);
    EXPECT_FALSE(hidden.visible());
}

TEST_F(ConnectTest, AnOldActuatorAloneHidesNothingAndSaysNothingOfOthers) {
    bench({Legacy()});
    connect().Form_Load();
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_FALSE(connect().form()("LabelOthersHidden").visible());
}

TEST_F(ConnectTest, TheLegacyLineOffersTheUpdateAndTheDialogStaysOpen) {
    bench({Legacy()});
    fixture->state.UsbId = 4711;
    bool hidden = false;
    HideTracker tracker([&] { hidden = true; });
    connect().form().setObserver(&tracker);
    connect().Form_Load();
    FakeDialogs& dialogs = fixture->fakes.dialogs;

    dialogs.answers = {BoxAnswer::Cancel};
    list().setSelected(0);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "eTorqMX33 - Updating the firmware");
    EXPECT_EQ(dialogs.boxes[0].buttons, BoxButtons::OkCancel);
    EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Error);
    EXPECT_EQ(dialogs.boxes[0].text,
              "The connected device firmware must be updated to v2.70 or higher. Would you like "
              "to proceed with firmware update?");
    EXPECT_FALSE(hidden);
    EXPECT_EQ(fixture->state.UsbId, 4711);

    // OK starts the update, which asks for its confirmation first, naming the actuator of the
    // line; declined, nothing starts and the selection is as it was.
    dialogs.answers = {BoxAnswer::Ok, BoxAnswer::No};
    list().userClick();
    ASSERT_EQ(dialogs.boxes.size(), 3u);
    EXPECT_EQ(dialogs.boxes[2].buttons, BoxButtons::YesNo);
    EXPECT_EQ(dialogs.boxes[2].text,
              "Etes vous sur de vouloir changer la version actuelle ? \r\n\r\nActuator 32907\r\n"
              "Firmware 2.65");
    EXPECT_TRUE(fixture->starter.starts.empty());
    EXPECT_FALSE(hidden);
    EXPECT_EQ(fixture->state.UsbId, 4711);
    connect().form().setObserver(nullptr);
}

// The line's own actuator is the one updated, whatever was selected before.
TEST_F(ConnectTest, AnUpdateFromTheListIsForTheActuatorOfTheLine) {
    bench({Current(), Legacy()});
    WriteBytes(fixture->folder.file("fwloader"), "#!/bin/sh\n");
    fixture->state.UsbId = kCurrent;
    connect().Form_Load();
    FakeDialogs& dialogs = fixture->fakes.dialogs;
    dialogs.answers = {BoxAnswer::Ok, BoxAnswer::Yes, BoxAnswer::Yes};
    dialogs.chosenFiles = {"/fw/E-MX33_V2.71.hex"};
    list().setSelected(0);
    ASSERT_EQ(fixture->starter.starts.size(), 1u);
    const std::vector<std::string>& arguments = fixture->starter.starts[0].arguments;
    EXPECT_NE(arguments.back().find(";USBID=32907;"), std::string::npos) << arguments.back();
    EXPECT_EQ(fixture->state.UsbId, kLegacy);
}

TEST_F(ConnectTest, ADeviceThatAnswersNoIdentityIsListedWithAnOfferToUpdateIt) {
    bench({Current(), Other()});
    fixture->device(kCurrent).mode = sim::RunMode::Bootloader;  // an update was interrupted
    WriteBytes(fixture->folder.file("fwloader"), "#!/bin/sh\n");
    fixture->state.UsbId = 4711;
    connect().Form_Load();
    EXPECT_EQ(lines(), (std::vector<std::string>{"Device ID 33001 does not answer \u2014 it may be "
                                                 "waiting in its bootloader"}));
    EXPECT_EQ(list().itemData(0), ui::Connect::kLegacyLine);
    connect().form()("ViewAll").userClick();
    EXPECT_EQ(lines().size(), 2u);  // with the other product, which answers

    FakeDialogs& dialogs = fixture->fakes.dialogs;
    dialogs.answers = {BoxAnswer::Ok, BoxAnswer::Yes, BoxAnswer::Yes};
    dialogs.chosenFiles = {"/fw/E-MX33_V2.71.hex"};
    list().setSelected(0);
    ASSERT_EQ(dialogs.boxes.size(), 3u);
    EXPECT_EQ(dialogs.boxes[0].text,
              "This device does not answer: it may be waiting in its bootloader after an "
              "interrupted update. Would you like to proceed with firmware update?");
    EXPECT_EQ(dialogs.boxes[1].text,
              "Etes vous sur de vouloir changer la version actuelle ? \r\n\r\nActuator 33001\r\n"
              "It does not answer: it may be waiting in its bootloader.");
    ASSERT_EQ(fixture->starter.starts.size(), 1u);
    EXPECT_NE(fixture->starter.starts[0].arguments.back().find(";USBID=33001;"), std::string::npos);
    EXPECT_EQ(fixture->state.UsbId, kCurrent);
}

TEST_F(ConnectTest, PickingALineSelectsTheActuatorAndCancelKeepsTheSelection) {
    bench({Current()});
    fixture->state.UsbId = 1;
    connect().Form_Load();
    list().setSelected(0);
    EXPECT_EQ(fixture->state.UsbId, kCurrent);
    EXPECT_FALSE(fixture->state.link.failed());

    connect().Form_Load();
    EXPECT_EQ(list().selected(), 0);  // the current selection is highlighted
    connect().form()("ExitEtalonnage", 0).userClick();
    EXPECT_EQ(fixture->state.UsbId, kCurrent);
    // The listing's probes failed as they must (the legacy probe of a current actuator); Cancel
    // leaves the link as it was, and says only that the choice was cancelled.
    EXPECT_FALSE(fixture->state.link.failed());
    EXPECT_TRUE(fixture->state.link.ChoiceCancelled);

    // Closing the window is the same as Cancel; a failure from before the list stays.
    fixture->state.link = {.CrcError = true};
    connect().Form_Load();
    connect().form().onUserClose();
    EXPECT_EQ(fixture->state.UsbId, kCurrent);
    EXPECT_TRUE(fixture->state.link.CrcError);
    EXPECT_FALSE(fixture->state.link.TimeOut);
    EXPECT_TRUE(fixture->state.link.ChoiceCancelled);
}

TEST_F(ConnectTest, ListingShowsTheHourglassAndLeavesNoDeviceOpen) {
    bench({Current(), Legacy()});
    std::vector<bool> busy;
    struct BusyLog : HideTracker {
        std::vector<bool>& log;
        explicit BusyLog(std::vector<bool>& log) : HideTracker([] {}), log(log) {}
        void busyChanged(bool on) override { log.push_back(on); }
    } observer(busy);
    fixture->form.setObserver(&observer);
    connect().Form_Load();
    fixture->form.setObserver(nullptr);
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(fixture->inProcess.openHandles(), 0u);
}

TEST_F(ConnectTest, ADeviceThatDoesNotAnswerIsLeftOutAndOnlyItsSerialNumberShowsABox) {
    bench({Current(), Other()});
    fixture->bench.setPlugged(kOther, false, fixture->nowMs());
    connect().form()("ViewAll").setChecked(true);
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_TRUE(fixture->fakes.dialogs.boxes.empty());  // the silent device is left out quietly

    fixture->bench.setPlugged(kOther, true, fixture->nowMs());
    fixture->access.deafTo = [](const ByteArray& frame) { return frame[0] == CmdLitEEprom; };
    connect().form()("ViewAll").setChecked(false);
    connect().form()("ViewAll").setChecked(true);
    EXPECT_EQ(lines(), (std::vector<std::string>{"e-Rec 33 : (19) 1.05"}));
    ASSERT_EQ(fixture->fakes.dialogs.boxes.size(), 2u);  // one per listing, for the first byte
    EXPECT_EQ(fixture->boxTexts()[0], "MXA/MXB Absent (Time Out)");
    EXPECT_EQ(fixture->inProcess.openHandles(), 0u);
}

TEST_F(ConnectTest, WithNothingAttachedTheListStaysEmpty) {
    bench({});
    connect().Form_Load();
    EXPECT_TRUE(lines().empty());
    EXPECT_TRUE(fixture->fakes.dialogs.boxes.empty());
}

TEST(NomProduit, NamesEveryProductCode) {
    const std::pair<int, const char*> names[] = {
        {1, "e-Rec"},           {2, "e-Sage L1"},
        {3, "e-Sage L2"},       {4, "e-Hoist"},
        {5, "e-Stream"},        {6, "e-Torq"},
        {7, "e-Torq PB"},       {8, "QSN"},
        {9, "QSN PB"},          {10, "e-Govern"},
        {11, "e-Volt"},         {12, "e-Clock"},
        {13, "e-StreamMeter"},  {14, ""},
        {15, "e-Sage5-12"},     {16, "e-Sage12-24"},
        {17, "Generic e-Span"}, {18, "e-QTV"},
        {19, "e-Rec 33"},       {20, "e-Rec 33"},
        {21, "Generic e-Span"}, {23, "MXA-MXB"},
        {24, "e-Torq-34"},      {25, "e-Torq-35"},
        {0, "Generic e-Span"},  {255, "Generic e-Span"},
    };
    for (const auto& [code, name] : names) {
        EXPECT_EQ(NomProduit(code), name) << code;
    }
}

TEST(IdentityText, ShowsTheDigitOnlyBeforeAMinorVersionBelowTen) {
    EXPECT_EQ(Identity::FromReply({0xF0, 2, 23, 70, 0}).text(), "MXA-MXB : (23) 2.70");
    EXPECT_EQ(Identity::FromReply({0xF0, 2, 23, 5, 0}).text(), "MXA-MXB : (23) 2.05");
    EXPECT_EQ(Identity::FromReply({0xF0, 2, 23, 70, 1}).text(), "MXA-MXB : (23) 2.70");
    EXPECT_EQ(Identity::FromReply({0xF0, 1, 19, 5, 3}).text(), "e-Rec 33 : (19) 1.35");
}

TEST_F(ConnectTest, RefreshRunsTheSamePassesAsOpeningWithViewAllAsItIs) {
    bench({Current(), Other()});
    connect().Form_Load();
    const size_t opening = fixture->access.frames.size();
    const std::vector<std::string> shown = lines();
    connect().form()("RefreshList").userClick();
    EXPECT_EQ(fixture->access.frames.size(), 2 * opening);  // the same exchanges again
    EXPECT_EQ(lines(), shown);

    connect().form()("ViewAll").userClick();
    const size_t viewAll = fixture->access.frames.size();
    const std::vector<std::string> all = lines();
    ASSERT_EQ(all.size(), 2u);
    connect().form()("RefreshList").userClick();
    EXPECT_EQ(lines(), all);
    EXPECT_EQ(fixture->access.frames.size() - viewAll, viewAll - 2 * opening);
    EXPECT_TRUE(fixture->fakes.dialogs.boxes.empty());
}

TEST_F(ConnectTest, ConnectTakesTheHighlightedLineAndDoesNothingWithoutOne) {
    bench({Current()});
    bool hidden = false;
    HideTracker tracker([&] { hidden = true; });
    connect().form().setObserver(&tracker);
    fixture->state.UsbId = 4711;
    connect().Form_Load();
    ASSERT_EQ(list().selected(), -1);
    connect().form()("ConnectDevice").userClick();
    EXPECT_FALSE(hidden);
    EXPECT_EQ(fixture->state.UsbId, 4711);

    fixture->state.UsbId = kCurrent;  // the line of the actuator selected is highlighted
    connect().form()("RefreshList").userClick();
    ASSERT_EQ(list().selected(), 0);
    fixture->state.link.TimeOut = true;
    connect().form()("ConnectDevice").userClick();
    EXPECT_TRUE(hidden);
    EXPECT_EQ(fixture->state.UsbId, kCurrent);
    EXPECT_FALSE(fixture->state.link.failed());  // a fresh choice: the main window reads it
    connect().form().setObserver(nullptr);
}

// Once the loader an update started from the dialog has had the focus, the dialog lists afresh
// when it gets it back: the actuator that waited in its bootloader shows as it is now.
TEST_F(ConnectTest, BackFromTheUpdateItStartedTheDialogListsAfresh) {
    bench({Current()});
    fixture->device(kCurrent).mode = sim::RunMode::Bootloader;
    WriteBytes(fixture->folder.file("fwloader"), "#!/bin/sh\n");
    connect().Form_Load();
    const std::vector<std::string> silent = {
        "Device ID 33001 does not answer \u2014 it may be waiting in its bootloader"};
    ASSERT_EQ(lines(), silent);
    form::Form& dialog = connect().form();
    dialog.userActivation(false);  // a box of the dialog, say: nothing to list again
    dialog.userActivation(true);
    EXPECT_EQ(lines(), silent);

    FakeDialogs& dialogs = fixture->fakes.dialogs;
    dialogs.answers = {BoxAnswer::Ok, BoxAnswer::Yes, BoxAnswer::Yes};
    dialogs.chosenFiles = {"/fw/E-MX33_V2.71.hex"};
    list().setSelected(0);
    ASSERT_EQ(fixture->starter.starts.size(), 1u);
    fixture->device(kCurrent).mode = sim::RunMode::Application;  // the loader has done its work
    dialog.userActivation(true);  // not away yet: the loader had no focus
    EXPECT_EQ(lines(), silent);
    dialog.userActivation(false);
    dialog.userActivation(true);
    EXPECT_EQ(lines(), (std::vector<std::string>{"MXA-MXB : (23) 2.70-->330127"}));
    // Once only: the next return lists nothing again.
    fixture->device(kCurrent).mode = sim::RunMode::Bootloader;
    dialog.userActivation(false);
    dialog.userActivation(true);
    EXPECT_EQ(lines(), (std::vector<std::string>{"MXA-MXB : (23) 2.70-->330127"}));
}
