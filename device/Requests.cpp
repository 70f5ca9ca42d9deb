#include "device/Requests.h"

namespace mx {

namespace {

bool Send(Memory& memory, const std::optional<Command>& command) {
    if (!command) {
        return false;
    }
    ByteArray reply;
    return memory.send(command->bytes, command->replyLength, reply);
}

}  // namespace

bool EnterCalibrationMode(Memory& memory) {
    return Send(memory, commands::ModeEtalonnage(true));
}

std::optional<uint8_t> LeaveCalibrationMode(Memory& memory) {
    const Command leave = commands::ModeEtalonnage(false);
    ByteArray reply;
    if (!memory.send(leave.bytes, leave.replyLength, reply) || reply.empty()) {
        return std::nullopt;
    }
    return reply[0];
}

bool SendTravel(Memory& memory, int lowTops, int highTops) {
    return Send(memory, commands::Course(lowTops, highTops));
}

bool RecordPoint(Memory& memory, bool high, int milliamps) {
    return Send(memory, high ? commands::PointHaut(milliamps) : commands::PointBas(milliamps));
}

bool RunMotor(Memory& memory, MotorDirection direction) {
    return Send(memory, commands::Moteur(direction));
}

bool StartSelfTest(Memory& memory) {
    return Send(memory, commands::Autotest());
}

bool EnvoieForcage(Memory& memory, int mode, int consigne) {
    return Send(memory, commands::Forcage(mode != 0, consigne));
}

}  // namespace mx
