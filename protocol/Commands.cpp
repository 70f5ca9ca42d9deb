#include "protocol/Commands.h"

#include <utility>

#include "protocol/Frame.h"
#include "protocol/MemoryMap.h"

namespace mx::commands {

namespace {

constexpr int kExternalBase = address::kExternalBase;
constexpr int kMesuresLength = 29;
constexpr int kMaxTops = 65534;

bool InRange(int value, int low, int high) {
    return value >= low && value <= high;
}

bool IsByte(int value) {
    return InRange(value, 0, 255);
}

uint8_t Byte(int value) {
    return static_cast<uint8_t>(value);
}

Command Make(CommandCode code, ByteArray parameters = {}) {
    parameters.insert(parameters.begin(), code);
    return {std::move(parameters), ReplyLength(code)};
}

std::optional<Command> External(int mode, int address, int value) {
    if (!InRange(address, kExternalBase, kExternalBase + 255) || !IsByte(value)) {
        return std::nullopt;
    }
    return Make(CmdEEpromEXT, {Byte(mode), Byte(address - kExternalBase), Byte(value), 0});
}

std::optional<Command> Point(CommandCode code, int milliamps) {
    if (!InRange(milliamps, 4, 20)) {
        return std::nullopt;
    }
    return Make(code, {Byte(milliamps)});
}

}  // namespace

std::optional<Command> LitEEprom(int address) {
    if (!IsByte(address)) {
        return std::nullopt;
    }
    return Make(CmdLitEEprom, {Byte(address)});
}

std::optional<Command> EcritEEprom(int address, int value) {
    if (!IsByte(address) || !IsByte(value)) {
        return std::nullopt;
    }
    return Make(CmdEcritEEprom, {Byte(address), Byte(value)});
}

std::optional<Command> LitEEpromEXT(int address) {
    return External(0, address, 0);
}

std::optional<Command> EcritEEpromEXT(int address, int value) {
    return External(1, address, value);
}

Command RelectureCompteur() {
    return Make(CmdEEpromEXT, {0, 0, 0, 1});
}

Command Mesures() {
    Command command = Make(CmdMesures);
    command.bytes.resize(kMesuresLength, 0);
    return command;
}

std::optional<Command> Forcage(bool on, int setpoint) {
    const int sent = on ? setpoint : 0;
    if (!InRange(sent, 0, 100)) {
        return std::nullopt;
    }
    return Make(CmdForcage, {Byte(on ? 1 : 0), Byte(OctetBas(sent)), Byte(OctetHaut(sent))});
}

std::optional<Command> Course(int lowTops, int highTops) {
    if (!InRange(lowTops, 0, kMaxTops) || !InRange(highTops, 0, kMaxTops)) {
        return std::nullopt;
    }
    return Make(CmdCourse, {Byte(OctetHaut(lowTops)), Byte(OctetBas(lowTops)),
                            Byte(OctetHaut(highTops)), Byte(OctetBas(highTops)), 4, 20});
}

Command ModeEtalonnage(bool enter) {
    return Make(CmdModeEtalonnage, {Byte(enter ? 1 : 0)});
}

std::optional<Command> PointHaut(int milliamps) {
    return Point(CmdPointHaut, milliamps);
}

std::optional<Command> PointBas(int milliamps) {
    return Point(CmdPointBas, milliamps);
}

Command Moteur(MotorDirection direction) {
    return Make(CmdMoteur, {static_cast<uint8_t>(direction)});
}

Command Autotest() {
    return Make(CmdAutotest);
}

Command Identite() {
    return Make(CmdIdentite);
}

}  // namespace mx::commands
