#include "ui/Connect.h"
#include "screen/Controls.h"

#include <algorithm>
#include <vector>

#include "device/Encodings.h"
#include "device/Identity.h"
#include "protocol/MemoryMap.h"

namespace mx::ui {

using form::Kind;

namespace {

constexpr char kLegacyWarning[] = "Warning : you must Upgrade to Firmware V2.70 or higher ";
constexpr char kUpdateOffer[] =
    "The connected device firmware must be updated to v2.70 or higher. Would you like to "
    "proceed with firmware update?";
constexpr char kSilentOffer[] =
    "This device does not answer: it may be waiting in its bootloader after an interrupted "
    "update. Would you like to proceed with firmware update?";

std::string SilentLine(int32_t uid) {
    return "Device ID " + std::to_string(uid) +
           " does not answer \u2014 it may be waiting in its bootloader";
}

// "2.65" of "MXA-MXB : (23) 2.65".
std::string VersionOf(const std::string& identityText) {
    const size_t at = identityText.rfind(") ");
    return at == std::string::npos ? identityText : identityText.substr(at + 2);
}

}  // namespace

Connect::Connect(Screen& screen, UpdateFirmware updateFirmware)
    : screen_(screen),
      updateFirmware_(std::move(updateFirmware)),
      form_("frmConnect", kCaption, {0, 0, 8400, 3900}) {
    // The dialog can be resized: the list takes the room, the buttons keep to the corner.
    form_.setResizable(true);
    form::Control& help = form_.add(
        Kind::Label, control::LabelConnectHelp, {120, 90, 8160, 255},
        "Pick the actuator to work with: click its line, or select it and press Connect.");
    help.setAnchors({.growWidth = true});
    form::Control& list = form_.add(Kind::ListBox, control::Listetorq, {120, 420, 8160, 2460});
    list.onClick = [this] { Listetorq_Click(); };
    list.setAnchors({.growWidth = true, .growHeight = true});
    // Under the list while an actuator that needs its update hides the others.
    form::Control& hidden =
        form_.add(Kind::Label, control::LabelOthersHidden, {120, 2940, 8160, 255},
                  "Other actuators are hidden until the one above is updated or unplugged.");
    hidden.setAnchors({.growWidth = true, .moveDown = true});
    hidden.setVisible(false);
    form::Control& viewAll =
        form_.add(Kind::CheckBox, control::ViewAll, {120, 3360, 1800, 255}, "View All");
    viewAll.onClick = [this] { ViewAll_Click(); };
    viewAll.setAnchors({.moveDown = true});
    const form::Control::Anchors corner{.moveRight = true, .moveDown = true};
    form::Control& refresh =
        form_.add(Kind::Button, control::RefreshList, {3360, 3300, 1560, 375}, "Refresh");
    refresh.onClick = [this] { Refresh_Click(); };
    refresh.setAnchors(corner);
    form::Control& pick =
        form_.add(Kind::Button, control::ConnectDevice, {5040, 3300, 1560, 375}, "Connect");
    pick.onClick = [this] { Listetorq_Click(); };
    pick.setAnchors(corner);
    form::Control& cancel =
        form_.add(Kind::Button, control::ExitEtalonnage, {6720, 3300, 1560, 375}, "Cancel", 0);
    cancel.onClick = [this] { Cancel_Click(); };
    cancel.setAnchors(corner);
    // Closing the window without a choice is the same as Cancel.
    form_.onUserClose = [this] { Cancel_Click(); };
    form_.onActivationChange = [this](bool active) { activationChanged(active); };
}

std::string Connect::LitVersionAvantV270(int32_t usbId, bool& etorq) {
    const std::optional<Identity> identity =
        ProbeLegacyIdentity(screen_.memory.transaction(), usbId);
    etorq = identity && identity->etorq();
    return identity && identity->product >= kEtorqProductCode ? identity->text() : "";
}

std::string Connect::LitVersion(int32_t usbId, bool& etorq) {
    const Identity identity =
        ProbeIdentity(screen_.memory.transaction(), usbId).value_or(Identity{});
    etorq = identity.etorq();
    return identity.text();
}

std::string Connect::LitNumeroSerie() {
    ByteArray bytes;
    for (int k = 0; k < 4; ++k) {
        const Reading<uint8_t> byte = screen_.memory.readByte(address::kSerialNumber + k);
        if (!byte.value) {
            return "";
        }
        bytes.push_back(*byte.value);
    }
    return std::to_string(OctetsVersEntier(bytes));
}

void Connect::RemplitListeAppareils(bool viewAll) {
    form::Control& list = form_(control::Listetorq);
    MainState& state = screen_.state;
    DeviceAccess& device = screen_.memory.transaction().device();
    list.clearItems();
    updateLines_.clear();
    form::BusyPointer busy(screen_.form);
    const int32_t remembered = state.UsbId;
    count_ = device.deviceCount();
    const auto addUpdateLine = [&](const std::string& text, const UpdateTarget& target) {
        updateLines_[list.itemCount()] = target;
        list.addItem(text, kLegacyLine);
    };

    bool legacyFound = false;
    std::vector<bool> answeredLegacy(static_cast<size_t>(std::max(count_, 0)), false);
    for (int32_t i = 0; i < count_; ++i) {
        state.UsbId = device.uniqueId(i);
        state.link.TimeOut = false;
        bool etorq = false;
        const std::string text = LitVersionAvantV270(state.UsbId, etorq);
        answeredLegacy[static_cast<size_t>(i)] = !state.link.failed();
        if (!text.empty() && !state.link.TimeOut && etorq) {
            addUpdateLine(kLegacyWarning + text, {state.UsbId, "", VersionOf(text), false});
            legacyFound = true;
        }
    }
    // Actuators that need an update are all that is shown while one is attached.
    // Said when there are devices the list does not show.
    form_(control::LabelOthersHidden)
        .setVisible(legacyFound && static_cast<int32_t>(updateLines_.size()) < count_);
    for (int32_t i = 0; i < count_ && !legacyFound; ++i) {
        state.UsbId = device.uniqueId(i);
        state.link.TimeOut = false;
        bool etorq = false;
        std::string line = LitVersion(state.UsbId, etorq);
        // A reply that kept failing its CRC is no more an answer than none at all. A device that
        // answers neither identity frame may be an actuator left in its bootloader.
        if (state.link.failed() && !answeredLegacy[static_cast<size_t>(i)]) {
            addUpdateLine(SilentLine(state.UsbId), {state.UsbId, "", "", true});
            continue;
        }
        if (state.link.failed() || !(viewAll || etorq)) {
            continue;
        }
        if (etorq) {
            const std::string serial = LitNumeroSerie();
            if (state.link.failed()) {
                continue;
            }
            line += "-->" + serial;
        }
        list.addItem(line, state.UsbId);
    }
    for (int item = 0; item < list.itemCount(); ++item) {
        if (list.itemData(item) == remembered) {
            list.setSelected(item);
        }
    }
    if (remembered != 0) {
        state.UsbId = remembered;
    }
}

// Back from the loader an update started: the devices may have changed (an actuator that waited in
// its bootloader answers again), so the list is made afresh.
void Connect::activationChanged(bool active) {
    if (!updateStarted_) {
        return;
    }
    if (!active) {
        awayDuringUpdate_ = true;
        return;
    }
    if (awayDuringUpdate_) {
        updateStarted_ = awayDuringUpdate_ = false;
        Refresh_Click();
    }
}

void Connect::Form_Load() {
    // The probes of the listing leave their outcomes; Cancel puts back those of before.
    linkBefore_ = screen_.state.link;
    updateStarted_ = awayDuringUpdate_ = false;
    for (const char* name : {control::LabelConnectHelp, control::LabelOthersHidden,
                             control::RefreshList, control::ConnectDevice}) {
        form::Control& control = form_(name);
        control.setText(screen_.T(control.name(), control.text()));
    }
    filling_ = true;
    form_(control::ViewAll).setChecked(false);
    RemplitListeAppareils(false);
    filling_ = false;
}

void Connect::ViewAll_Click() {
    if (!filling_) {
        Refresh_Click();
    }
}

// The same two passes as at opening, with the View All choice as it is.
void Connect::Refresh_Click() {
    filling_ = true;
    RemplitListeAppareils(form_(control::ViewAll).checked());
    filling_ = false;
}

void Connect::Listetorq_Click() {
    form::Control& list = form_(control::Listetorq);
    if (filling_ || list.selected() < 0) {
        return;
    }
    const int32_t data = list.itemData(list.selected());
    if (data == kLegacyLine) {
        offerUpdate(updateLines_.at(list.selected()));
        return;
    }
    screen_.state.UsbId = data;
    // The choice is fresh: a probe of another device that failed while listing is no reason
    // not to read the one picked.
    screen_.state.link = LinkFlags{};
    form_.hide();
}

// The update is for the actuator of the line: its id is the main window's UsbId while the update
// runs, and stays so once the loader has started.
void Connect::offerUpdate(const UpdateTarget& target) {
    const BoxAnswer answer = screen_.services.dialogs.showMessage(
        screen_.T(target.silent ? kSilentOffer : kUpdateOffer), screen_.T("Updating the firmware"),
        BoxButtons::OkCancel, BoxIcon::Error);
    if (answer != BoxAnswer::Ok) {
        return;
    }
    const int32_t previous = screen_.state.UsbId;
    screen_.state.UsbId = target.usbId;
    if (!updateFirmware_(target)) {
        screen_.state.UsbId = previous;
        return;
    }
    updateStarted_ = true;
    awayDuringUpdate_ = false;
}

void Connect::Cancel_Click() {
    // The actuator selected, its values and how its link went stay as they were; the main window
    // only skips its own read.
    screen_.state.link = linkBefore_;
    screen_.state.link.ChoiceCancelled = true;
    form_.hide();
}

}  // namespace mx::ui
