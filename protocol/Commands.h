#pragma once

#include <cstdint>
#include <optional>

#include "protocol/Bytes.h"

namespace mx {

// Command codes, frame offset 0.
enum CommandCode : uint8_t {
    CmdModeEtalonnage = 0x01,
    CmdPointHaut = 0x02,
    CmdPointBas = 0x03,
    CmdMoteur = 0x04,
    CmdCourse = 0x05,
    CmdAutotest = 0xEE,
    CmdIdentite = 0xF0,
    CmdMesures = 0xF2,
    CmdEEpromEXT = 0xFB,
    CmdForcage = 0xFC,
    CmdLitEEprom = 0xFE,
    CmdEcritEEprom = 0xFF,
};

// Number of reply data bytes N (the CRC adds 2) for each command.
constexpr int ReplyLength(CommandCode code) {
    switch (code) {
        case CmdIdentite:
            return 5;
        case CmdMesures:
            return 29;
        case CmdEEpromEXT:
        case CmdLitEEprom:
        case CmdEcritEEprom:
            return 2;
        case CmdForcage:
            return 3;
        default:
            return 1;
    }
}

// A command array (element k = frame offset k) and the number N of reply data bytes it expects.
struct Command {
    ByteArray bytes;
    int replyLength = 0;
};

enum class MotorDirection : uint8_t { Stop = 0, Plus = 1, Minus = 2 };

// One builder per command. Builders whose parameters have a range return nothing when a
// parameter lies outside it, so that a wrong value never wraps into another address or value.
namespace commands {

// Internal memory, addresses and values 0 to 255.
std::optional<Command> LitEEprom(int address);
std::optional<Command> EcritEEprom(int address, int value);
// External memory, addresses 512 to 767, values 0 to 255.
std::optional<Command> LitEEpromEXT(int address);
std::optional<Command> EcritEEpromEXT(int address, int value);
// Makes the actuator reload its CPU counters from external memory.
Command RelectureCompteur();
// 29 elements, all 0 but the code; only the first 16 are sent.
Command Mesures();
// Override on with a set-point of 0 to 100 percent; off always carries set-point 0.
std::optional<Command> Forcage(bool on, int setpoint);
// Static travel in tops (turns x 455), each 0 to 65534, high byte first.
std::optional<Command> Course(int lowTops, int highTops);
Command ModeEtalonnage(bool enter);
// Signal in whole mA, 4 to 20, for the present position.
std::optional<Command> PointHaut(int milliamps);
std::optional<Command> PointBas(int milliamps);
Command Moteur(MotorDirection direction);
Command Autotest();
Command Identite();

}  // namespace commands

}  // namespace mx
