#include "configfile/Batch.h"

#include "device/ActuatorImage.h"
#include "device/Identity.h"
#include "device/ImageReader.h"
#include "link/Transaction.h"

namespace mx::configfile {

namespace {

std::string KeysOf(const std::vector<ComparedRow>& rows) {
    std::string keys;
    for (const ComparedRow& row : rows) {
        keys += (keys.empty() ? "" : ", ") + row.key;
    }
    return keys;
}

const char* OperationName(Operation operation) {
    switch (operation) {
        case Operation::Programmer:
            return "Programmer";
        case Operation::SetRange:
            return "Set Range";
        case Operation::PowerSettings:
            return "power settings";
        case Operation::SerialNumber:
            return "serial number";
    }
    return "write";
}

// The step a restore stopped at: the operation, and the first change not known to have gone.
std::string FailedStep(const RestoreResult& result) {
    const auto& unsure = result.mayBeWritten.empty() ? result.notWritten : result.mayBeWritten;
    const std::string operation =
        result.failedOperation ? OperationName(*result.failedOperation) : "write";
    return unsure.empty() ? operation : operation + " (" + unsure.front().key + ")";
}

}  // namespace

BatchLine BatchQuestions::lineOf(const BatchActuator& actuator, RestoreEnd end) const {
    BatchLine line;
    line.actuator = actuator;
    line.written = result_.written;
    switch (end) {
        case RestoreEnd::Done:
            line.outcome = BatchOutcome::Done;
            break;
        case RestoreEnd::NothingToWrite:
            line.outcome = BatchOutcome::AlreadyEqual;
            break;
        case RestoreEnd::Differs:
            line.outcome = BatchOutcome::Differs;
            line.reason = KeysOf(left_);
            break;
        case RestoreEnd::Refused:
            line.outcome = BatchOutcome::Refused;
            line.reason = reason_;
            break;
        case RestoreEnd::NotConfirmed:
            // Only the serial number is ever answered no, and it is never part of the plan.
            line.outcome = BatchOutcome::Refused;
            line.reason = "not confirmed";
            break;
        case RestoreEnd::NotRead:
            line.step = "read";
            line.reason = "the actuator could not be read; nothing was written";
            break;
        case RestoreEnd::WriteFailed:
            line.step = FailedStep(result_);
            line.reason =
                result_.failure ? result_.failure->text() : std::string("the writes stopped");
            if (!result_.written.empty()) {
                line.reason += "; written: " + KeysOf(result_.written);
            }
            if (!result_.mayBeWritten.empty()) {
                line.reason += "; may have been written: " + KeysOf(result_.mayBeWritten);
            }
            break;
        case RestoreEnd::NotReadBack:
            line.step = "read back";
            line.reason =
                "written: " + KeysOf(result_.written) + "; the read back did not complete";
            break;
    }
    return line;
}

std::vector<BatchActuator> CurrentActuators(Memory& memory) {
    std::vector<BatchActuator> found;
    Transaction& transaction = memory.transaction();
    MainState& state = memory.state();
    const int32_t selected = state.UsbId;
    DeviceAccess& device = transaction.device();
    for (int32_t i = 0; i < device.deviceCount(); ++i) {
        const int32_t id = device.uniqueId(i);
        state.link.TimeOut = false;
        const std::optional<Identity> identity = ProbeIdentity(transaction, id);
        if (!identity || !identity->etorq()) {
            continue;
        }
        BatchActuator actuator;
        actuator.id = id;
        actuator.firmware =
            FirmwareVersion{identity->product, identity->major, identity->digit, identity->minor}
                .number();
        state.UsbId = id;
        ActuatorImage image;
        image.reset(id);
        if (ImageReader(memory, image).readSerialNumber()) {
            actuator.serialNumber = *image.stored(param::Id::SerialNumber).value;
        }
        found.push_back(actuator);
    }
    state.UsbId = selected;
    state.link = LinkFlags{};
    return found;
}

std::vector<BatchLine> RestoreEach(
    const std::vector<BatchActuator>& actuators,
    const std::function<RestoreEnd(const BatchActuator&, RestoreQuestions&)>& restoreOne,
    const std::function<void(const BatchLine&)>& finished) {
    std::vector<BatchLine> lines;
    for (const BatchActuator& actuator : actuators) {
        BatchQuestions questions;
        const RestoreEnd end = restoreOne(actuator, questions);
        lines.push_back(questions.lineOf(actuator, end));
        finished(lines.back());
    }
    return lines;
}

std::string OutcomeText(const BatchLine& line) {
    switch (line.outcome) {
        case BatchOutcome::Done:
            return "done";
        case BatchOutcome::AlreadyEqual:
            return "already equal";
        case BatchOutcome::Differs:
            return "still differs: " + line.reason;
        case BatchOutcome::Refused:
            return "refused: " + line.reason;
        case BatchOutcome::Failed:
            break;
    }
    return "failed at " + line.step + ": " + line.reason;
}

std::string SerialText(const BatchActuator& actuator) {
    return actuator.serialNumber ? std::to_string(*actuator.serialNumber) : "--";
}

}  // namespace mx::configfile
