#include "ui/Connect.h"

#include "device/Encodings.h"
#include "protocol/Commands.h"
#include "protocol/Frame.h"
#include "protocol/MemoryMap.h"

namespace mx::ui {

using form::Kind;

namespace {

constexpr int kEtorqProductCode = 23;
constexpr char kLegacyWarning[] = "Warning : you must Upgrade to Firmware V2.70 or higher ";
constexpr char kUpdateOffer[] =
    "The connected device firmware must be updated to v2.70 or higher. Would you like to "
    "proceed with firmware update?";

// Identity reply offsets.
constexpr int kMajor = 1;
constexpr int kProduct = 2;
constexpr int kMinor = 3;
constexpr int kDigit = 4;

int ProductCode(const ByteArray& reply) {
    return reply.size() > kProduct ? reply[kProduct] : 0;
}

}  // namespace

Connect::Connect(Screen& screen, std::function<void()> updateFirmware)
    : screen_(screen),
      updateFirmware_(std::move(updateFirmware)),
      form_("frmConnect", "e-Span", {0, 0, 6120, 3660}) {
    form_.add(Kind::ListBox, "Listetorq", {120, 120, 5760, 2400}).onClick = [this] {
        Listetorq_Click();
    };
    form_.add(Kind::CheckBox, "ViewAll", {120, 2700, 1800, 255}, "View All").onClick = [this] {
        ViewAll_Click();
    };
    form_.add(Kind::Button, "ExitEtalonnage", {4080, 2640, 1800, 375}, "Cancel", 0).onClick =
        [this] { Cancel_Click(); };
    // Closing the window without a choice is the same as Cancel.
    form_.onUserClose = [this] { Cancel_Click(); };
}

std::string Connect::NomProduit(int code) {
    switch (code) {
        case 1:
            return "e-Rec";
        case 2:
            return "e-Sage L1";
        case 3:
            return "e-Sage L2";
        case 4:
            return "e-Hoist";
        case 5:
            return "e-Stream";
        case 6:
            return "e-Torq";
        case 7:
            return "e-Torq PB";
        case 8:
            return "QSN";
        case 9:
            return "QSN PB";
        case 10:
            return "e-Govern";
        case 11:
            return "e-Volt";
        case 12:
            return "e-Clock";
        case 13:
            return "e-StreamMeter";
        case 14:
            return "";
        case 15:
            return "e-Sage5-12";
        case 16:
            return "e-Sage12-24";
        case 18:
            return "e-QTV";
        case 19:
        case 20:
            return "e-Rec 33";
        case 23:
            return "MXA-MXB";
        case 24:
            return "e-Torq-34";
        case 25:
            return "e-Torq-35";
        default:
            return "Generic e-Span";
    }
}

std::string Connect::IdentityText(const ByteArray& reply) {
    ByteArray bytes = reply;
    bytes.resize(kDigit + 1, 0);
    const int product = bytes[kProduct];
    std::string text = NomProduit(product) + " : (" + std::to_string(product) + ") " +
                       std::to_string(bytes[kMajor]) + ".";
    if (bytes[kMinor] < 10) {
        text += std::to_string(bytes[kDigit]);
    }
    return text + std::to_string(bytes[kMinor]);
}

std::string Connect::LitVersionAvantV270(int32_t usbId, bool& etorq) {
    const ByteArray reply = screen_.memory.transaction().LitIdentiteAncienne(usbId);
    etorq = ProductCode(reply) == kEtorqProductCode;
    return ProductCode(reply) < kEtorqProductCode ? "" : IdentityText(reply);
}

std::string Connect::LitVersion(int32_t usbId, bool& etorq) {
    const Command command = commands::Identite();
    ByteArray reply;
    screen_.memory.transaction().EnvoieCommande(usbId, command.bytes, kFrameLength, reply,
                                                command.replyLength, "", false, "");
    etorq = ProductCode(reply) == kEtorqProductCode;
    return IdentityText(reply);
}

std::string Connect::LitNumeroSerie() {
    ByteArray bytes;
    for (int k = 0; k < 4; ++k) {
        bytes.push_back(static_cast<uint8_t>(screen_.memory.LitEEprom(address::kSerialNumber + k)));
        if (screen_.memory.failed()) {
            return "";
        }
    }
    return std::to_string(OctetsVersEntier(bytes));
}

void Connect::RemplitListeAppareils(bool viewAll) {
    form::Control& list = form_("Listetorq");
    MainState& state = screen_.state;
    DeviceAccess& device = screen_.memory.transaction().device();
    list.clearItems();
    form::BusyPointer busy(screen_.form);
    const int32_t remembered = state.UsbId;
    count_ = device.deviceCount();

    bool legacyFound = false;
    for (int32_t i = 0; i < count_; ++i) {
        state.UsbId = device.uniqueId(i);
        state.link.TimeOut = false;
        bool etorq = false;
        const std::string text = LitVersionAvantV270(state.UsbId, etorq);
        if (!text.empty() && !state.link.TimeOut && etorq) {
            list.addItem(kLegacyWarning + text, kLegacyLine);
            legacyFound = true;
        }
    }
    // Actuators that need an update are all that is shown while one is attached.
    for (int32_t i = 0; i < count_ && !legacyFound; ++i) {
        state.UsbId = device.uniqueId(i);
        state.link.TimeOut = false;
        bool etorq = false;
        std::string line = LitVersion(state.UsbId, etorq);
        // A reply that kept failing its CRC is no more an answer than none at all.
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
    for (int item = 0; item < static_cast<int>(list.items().size()); ++item) {
        if (list.itemData(item) == remembered) {
            list.setSelected(item);
        }
    }
    if (remembered != 0) {
        state.UsbId = remembered;
    }
}

void Connect::Form_Load() {
    filling_ = true;
    form_("ViewAll").setChecked(false);
    RemplitListeAppareils(false);
    filling_ = false;
}

void Connect::ViewAll_Click() {
    if (filling_) {
        return;
    }
    filling_ = true;
    RemplitListeAppareils(form_("ViewAll").checked());
    filling_ = false;
}

void Connect::Listetorq_Click() {
    form::Control& list = form_("Listetorq");
    if (filling_ || list.selected() < 0) {
        return;
    }
    const int32_t data = list.itemData(list.selected());
    if (data == kLegacyLine) {
        const BoxAnswer answer = screen_.services.dialogs.showMessage(
            screen_.T(kUpdateOffer), "MXA/MXB", BoxButtons::OkCancel, BoxIcon::Error);
        if (answer == BoxAnswer::Ok) {
            updateFirmware_();
        }
        return;
    }
    screen_.state.UsbId = data;
    // The choice is fresh: a probe of another device that failed while listing is no reason
    // not to read the one picked.
    screen_.state.link = LinkFlags{};
    form_.hide();
}

void Connect::Cancel_Click() {
    screen_.state.link.TimeOut = true;
    form_.hide();
}

}  // namespace mx::ui
