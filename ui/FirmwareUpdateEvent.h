#pragma once

#include "device/ActuatorImage.h"
#include "history/Event.h"
#include "platform/Services.h"
#include "update/UpdateFirmware.h"

namespace mx::ui {

// The history's event of a firmware update from how the loader's run ended: done once program
// memory read back equals the file (the actuator then has the file's firmware), failed at the
// last step the loader reached, cancelled when its window was closed before the end; failed at
// its start when it left no result. It names the actuator as the window last read it (`image`,
// when it is of that actuator) and tells the verification, the file and the loader's last box.
history::Event FirmwareUpdateEvent(const LoaderEnd& end, const ActuatorImage& image,
                                   Services& services);

}  // namespace mx::ui
