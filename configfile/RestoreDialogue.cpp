/*
 * Runs a restore as one straight sequence that a failed read, a refusal or a declined confirmation
 * ends early with its own RestoreEnd. The first reading of the actuator serves the refusal check,
 * the questions, the plan and the writes alike. Nothing is written before writeChanges has been
 * answered yes; after the writes, a second reading decides between Done and Differs.
 */
#include "configfile/RestoreDialogue.h"

#include "configfile/Template.h"

namespace mx::configfile {

RestoreEnd RunRestore(const RestoreRun& run, RestoreQuestions& questions) {
    const Configuration& file = run.file;
    const std::optional<Configuration> actuator = run.read(RestoreRead::Before);
    if (!actuator) {
        return RestoreEnd::NotRead;
    }
    // Checked against the plan with the serial number in it, so the file is judged on the widest
    // set of writes before the user is asked anything.
    if (const auto problem = RefuseRestore(file, *actuator, PlanRestore(file, *actuator, true))) {
        questions.refused(*problem);
        return RestoreEnd::Refused;
    }
    // A template is of no firmware and no actuator: it is written into any of the product.
    const bool ofOneActuator = !IsTemplate(file);
    if (ofOneActuator && OtherFirmware(file, *actuator) &&
        !questions.restoreOtherFirmware(file, *actuator)) {
        return RestoreEnd::NotConfirmed;
    }
    const bool otherActuator = ofOneActuator && OtherSerialNumber(file, *actuator);
    if (otherActuator && !questions.restoreOtherActuator(file, *actuator)) {
        return RestoreEnd::NotConfirmed;
    }
    // The serial number is identity: written only in maintenance, on request.
    const bool serialNumber =
        otherActuator && run.maintenance && questions.writeSerialNumberToo(file, *actuator);
    RestorePlan plan = PlanRestore(file, *actuator, serialNumber);
    if (plan.empty()) {
        questions.nothingToWrite(plan);
        return plan.leftAlone.empty() ? RestoreEnd::NothingToWrite : RestoreEnd::Differs;
    }
    if (!questions.writeChanges(plan, *actuator)) {
        return RestoreEnd::NotConfirmed;
    }
    if (serialNumber && !questions.changeSerialNumber(file, *actuator)) {
        // Declining the serial number drops only that: the plan is built again without it, and
        // when nothing remains the run ends with nothing written.
        plan = PlanRestore(file, *actuator, false);
        if (plan.empty()) {
            return RestoreEnd::NotConfirmed;
        }
    }
    const RestoreResult result =
        Restore(run.memory, run.services, run.translate, file, *actuator, plan);
    if (result.failure) {
        questions.writeFailed(result);
        return RestoreEnd::WriteFailed;
    }
    questions.written(result);
    const std::optional<Configuration> after = run.read(RestoreRead::After);
    if (!after) {
        return RestoreEnd::NotReadBack;
    }
    const Comparison comparison = Compare(file, *after);
    questions.readBack(result, comparison);
    return comparison.differences() == 0 ? RestoreEnd::Done : RestoreEnd::Differs;
}

}  // namespace mx::configfile
