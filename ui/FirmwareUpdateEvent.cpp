/*
 * Builds one history event from the end of a loader run: first the actuator's identity, then
 * outcome and step, then the detail text; a run without a result returns before the parts that
 * read it.
 */
#include "ui/FirmwareUpdateEvent.h"

#include <cstdlib>

#include "configfile/Configuration.h"

namespace mx::ui {

using history::Outcome;

history::Event FirmwareUpdateEvent(const LoaderEnd& end, const ActuatorImage& image,
                                   Services& services) {
    history::Event event =
        history::NewEvent(history::Operation::FirmwareUpdate, end.target.usbId, services);
    // The image counts only when its id matches the updated actuator; otherwise the target's own
    // data serve, and its firmware is taken only along with a serial number.
    if (image.deviceId() == end.target.usbId) {
        history::TakeIdentity(event, configfile::FromImage(image, services));
    } else if (!end.target.serialNumber.empty()) {
        event.serialNumber = std::strtoll(end.target.serialNumber.c_str(), nullptr, 10);
        event.firmware = end.target.firmware;
    }
    if (!end.result) {
        event.outcome = Outcome::Failed;
        event.step = "start of the loader";
        event.detail = "the loader ended with status " + std::to_string(end.status) +
                       " and left no result; file " + end.file;
        return event;
    }
    const LoaderResult& result = *end.result;
    if (result.outcome == kLoaderComplete) {
        event.outcome = Outcome::Done;
        // Set after the identity step, which can also write the firmware and would otherwise
        // replace the file's version.
        event.firmware = VersionText(end.digits);
    } else {
        event.outcome = result.outcome == kLoaderStopped ? Outcome::Cancelled : Outcome::Failed;
        event.step = result.step.empty() ? "start of the loader" : result.step;
    }
    event.detail = "verification: " + result.verification + "; file " + end.file;
    if (!result.message.empty() && event.outcome != Outcome::Done) {
        event.detail += "; " + result.message;
    }
    return event;
}

}  // namespace mx::ui
