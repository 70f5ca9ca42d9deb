#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace mx::sim {

// Program memory, FF where erased: a flat table of 1 KiB pages, each taken when a byte in it is
// first programmed, so that the devices of a large bench keep only what they hold.
class Flash {
  public:
    static constexpr uint32_t kPageSize = 1024;

    Flash() = default;
    explicit Flash(uint32_t size);
    Flash(const Flash& other);
    Flash& operator=(const Flash& other);
    // A flash moved from is empty.
    Flash(Flash&& other) noexcept;
    Flash& operator=(Flash&& other) noexcept;

    uint32_t size() const { return size_; }
    // FF beyond the size.
    uint8_t at(uint32_t address) const;
    // Addresses beyond the size are ignored.
    void set(uint32_t address, uint8_t value);
    // Bytes from `from` up to, not including, `to` read FF again.
    void erase(uint32_t from, uint32_t to);
    // The page's bytes; nullptr for a page that holds nothing.
    const uint8_t* page(uint32_t index) const;
    uint32_t pageCount() const { return static_cast<uint32_t>(pages_.size()); }
    // Counts the changes, so that a change shows without comparing the contents.
    uint64_t revision() const { return revision_; }
    // Same size and same bytes.
    bool operator==(const Flash& other) const;

  private:
    using Page = std::array<uint8_t, kPageSize>;
    uint32_t size_ = 0;
    std::vector<std::unique_ptr<Page>> pages_;
    uint64_t revision_ = 0;
};

// The PIC18 microcontroller of a device as its bootloader sees it: program memory, the
// configuration bytes, data EEPROM with the run-mode byte, and the chip ID word at 0x3FFFFE.
// Survives a restart of the simulator.
struct Pic18Chip {
    uint16_t chipId = 0;
    Flash flash;                         // sized by the chip ID word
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
    // One-byte reads of `faultyRead` still to go unanswered, or to be answered with the head
    // alone, without the byte.
    uint32_t faultyRead = 0;
    int readsToDrop = 0;
    int readsToShorten = 0;
    // Writes (of program memory or data EEPROM) at `faultyWrite` still to go unanswered, and
    // not carried out: the link went before the bootloader got them.
    uint32_t faultyWrite = 0;
    int writesToDrop = 0;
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

// A chip as it leaves the factory: its application programmed, with the loader's end marker on
// the last line of program memory, run-mode byte 0x00.
Pic18Chip FactoryChip(uint16_t chipId);

// The chip's lines of a device block in the state file:
//   chip 20835                       (the chip ID word, decimal; before the flash lines)
//   flash 0x000200: 00 EF 02 F0 ...  (program memory, lines that are not all FF)
//   config 0x300000: ...             (the 16 configuration bytes)
//   eeprom 0x0F0: ...                (data EEPROM, lines that are not all FF)
//   requested 2 71                   (version of the last accepted bootload request)
void FormatChip(std::string& out, const Pic18Chip& chip);
bool IsChipKeyword(const std::string& keyword);
// "NAME ADDRESS:" and `count` bytes in hex, each after a blank, then a line break.
void AppendHexLine(std::string& out, const std::string& label, const uint8_t* bytes, int count);
// Takes one chip line into `chip`; the error text, empty when the line is sound.
std::string TakeChipLine(const std::string& keyword, std::istringstream& words, Pic18Chip& chip);

}  // namespace mx::sim
