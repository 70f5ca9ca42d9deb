#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "form/Form.h"
#include "protocol/Bytes.h"
#include "screen/Screen.h"
#include "update/UpdateFirmware.h"

namespace mx::ui {

// The device selection dialog `frmConnect`: lists the attached devices by product and
// firmware, offers an update to actuators older than 2.70 and to devices that answer no identity
// frame (perhaps waiting in their bootloader), and sets the main window's UsbId to the actuator
// picked.
class Connect {
  public:
    // Item data of the line of an actuator that needs a firmware update.
    static constexpr int32_t kLegacyLine = 255;
    // The title names the tool and the dialog, so that it is known for what it is on the task
    // bar.
    static constexpr const char* kCaption = "eTorqMX33 - Device selection (e-Span)";

    // `updateFirmware` runs the firmware update of the main window for an actuator; true when
    // it started the loader.
    using UpdateFirmware = std::function<bool(const UpdateTarget& target)>;
    Connect(Screen& screen, UpdateFirmware updateFirmware);

    form::Form& form() { return form_; }

    void Form_Load();
    void RemplitListeAppareils(bool viewAll);
    // The identity text of a legacy probe; empty when the product code is below 23.
    std::string LitVersionAvantV270(int32_t usbId, bool& etorq);
    // The identity text from CmdIdentite, asked without a failure message.
    std::string LitVersion(int32_t usbId, bool& etorq);
    // The serial number of the selected actuator in decimal; empty when a read failed.
    std::string LitNumeroSerie();

  private:
    void ViewAll_Click();
    void Refresh_Click();
    void Listetorq_Click();
    void Cancel_Click();

    void offerUpdate(const UpdateTarget& target);
    void activationChanged(bool active);

    Screen& screen_;
    UpdateFirmware updateFirmware_;
    form::Form form_;
    std::map<int, UpdateTarget> updateLines_;  // the actuator of each line that offers an update
    int32_t count_ = 0;
    bool filling_ = false;
    LinkFlags linkBefore_;  // the outcome of the main window's last exchange, as the list opened
    // An update started from a line, and whether the dialog has lost the focus since.
    bool updateStarted_ = false;
    bool awayDuringUpdate_ = false;
};

}  // namespace mx::ui
