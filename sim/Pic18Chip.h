#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>

namespace mx::sim {

// The PIC18 microcontroller of a device as its bootloader sees it: program memory, the
// configuration bytes, data EEPROM with the run-mode byte, and the chip ID word at 0x3FFFFE.
// Survives a restart of the simulator.
struct Pic18Chip {
    uint16_t chipId = 0;
    std::map<uint32_t, uint8_t> flash;   // program-memory bytes that are not erased (0xFF)
    std::array<uint8_t, 16> config{};    // 0x300000 to 0x30000F
    std::array<uint8_t, 1024> eeprom{};  // data EEPROM; 0x0FF holds the run-mode byte
    uint8_t requestedMajor = 0;          // firmware version of the last bootload request
    uint8_t requestedMinor = 0;          // that the application accepted
    bool operator==(const Pic18Chip&) const = default;
};

// Working state of the bootloader and of the request handling, lost at power-off.
struct BootSession {
    int refusalsLeft = 0;    // bootload requests still to be refused
    bool reflashed = false;  // program memory was erased or written since the bootloader started
};

inline constexpr uint16_t kPic18F67K22 = 651 * 32 + 3;  // device code 651, revision 3
inline constexpr uint16_t kPic18F46K22 = 672 * 32 + 1;  // device code 672, revision 1
inline constexpr uint32_t kBootBlockEnd = 0x000200;     // the bootloader's own code lies below

// Bytes of program memory of the chip with that ID word; 0 for a chip the bench does not carry.
uint32_t FlashSize(uint16_t chipId);
uint8_t FlashByte(const Pic18Chip& chip, uint32_t address);

// The bootloader starts the application when its reset vector holds a GOTO and the run-mode
// byte does not ask to stay in the bootloader.
bool ApplicationRuns(const Pic18Chip& chip);

// A chip with everything erased: program memory and data EEPROM all FF.
Pic18Chip BlankChip(uint16_t chipId);

// A chip as it leaves the factory: its application programmed, run-mode byte 0x00.
Pic18Chip FactoryChip(uint16_t chipId);

// The chip's lines of a device block in the state file:
//   chip 20835                       (the chip ID word, decimal)
//   flash 0x000200: 00 EF 02 F0 ...  (program memory, lines that are not all FF)
//   config 0x300000: ...             (the 16 configuration bytes)
//   eeprom 0x0F0: ...                (data EEPROM, lines that are not all FF)
//   requested 2 71                   (version of the last accepted bootload request)
void FormatChip(std::ostringstream& out, const Pic18Chip& chip);
bool IsChipKeyword(const std::string& keyword);
// Takes one chip line into `chip`; the error text, empty when the line is sound.
std::string TakeChipLine(const std::string& keyword, std::istringstream& words, Pic18Chip& chip);

}  // namespace mx::sim
