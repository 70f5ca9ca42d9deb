#pragma once

#include <cstdint>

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

}  // namespace mx
