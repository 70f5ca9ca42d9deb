#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "loader/Bootloader.h"
#include "loader/IniFile.h"
#include "loader/LoaderUi.h"
#include "loader/Options.h"

namespace mx {

// The loader's own version as one byte: ((major - 2) x 10 + minor) x 10 + revision.
constexpr uint8_t LoaderVersionByte(int major, int minor, int revision) {
    return static_cast<uint8_t>(((major - 2) * 10 + minor) * 10 + revision);
}
inline constexpr uint8_t kLoaderVersion = LoaderVersionByte(2, 4, 2);

// How a run ended: "Programming complete." (or the identify box), a failure box, or neither
// (window closed, file dialog cancelled).
enum class RunOutcome { Complete, Failed, Stopped };

// The identified chip and its section of the parameter file.
struct ChipParameters {
    uint32_t deviceCode = 0;
    uint32_t revision = 0;
    std::string name;
    int32_t pmRangeLow = 0;
    int32_t pmRangeHigh = 0;
    uint8_t bytesPerAddress = 1;
    uint8_t eraseBlock = 1;
    uint8_t writeBlock = 1;
};

// One configuration byte of a device's row.
struct ConfigWrite {
    uint32_t address;
    uint8_t value;
};

// The configuration bytes written for a device, in order; none for an unknown device.
std::vector<ConfigWrite> ConfigRow(const std::string& deviceName, const std::string& chipName);

// One job of the loader over the bootloader library: the monitor, the boot loop or the normal
// run, which restarts the actuator into its bootloader, identifies the chip, writes its
// configuration bytes, erases and programs the firmware and sets the run-mode byte. The link is
// closed on every way out. When the window is closed the run stops after the request in
// progress, without a box and without writing the run-mode byte.
class BootloaderRun {
  public:
    BootloaderRun(RunSettings& settings, const ProgramPlace& place, Bootloader& library,
                  LoaderUi ui);
    ~BootloaderRun();
    BootloaderRun(const BootloaderRun&) = delete;
    BootloaderRun& operator=(const BootloaderRun&) = delete;

    RunOutcome Run();

    // The zero-filled request buffer; its first request-length bytes are sent.
    std::array<uint8_t, boot::kBootloadBufferSize> BootloadCommand() const;

    bool IdentifyDevice();
    int32_t ReadDeviceId();
    int EraseProgramMemory(int32_t low, int32_t high);
    int ProgramFromFile(uint8_t writeBlock, uint8_t bytesPerAddress, uint8_t command,
                        const std::string& file, int lineCount);
    int ReadConfigByte(uint32_t address);
    int WriteConfigByte(uint32_t address, uint8_t value);
    void WriteEndMarker(uint8_t writeBlock, uint8_t bytesPerAddress, uint8_t command);
    void WriteRunMode(uint8_t value);
    void CloseLink();

    const ChipParameters& chip() const { return chip_; }

  private:
    RunOutcome Monitor();
    RunOutcome BootLoop();
    RunOutcome NormalRun();
    bool chooseHexFile();
    RunOutcome enterBootloader();
    RunOutcome programDevice(int lineCount);
    RunOutcome finish();
    std::string configReport();
    RunOutcome writeConfigRow();
    bool readChipSection();

    bool openLink(int32_t timeout);
    void sendBootloadRequest();
    int16_t sendPacket(std::initializer_list<uint8_t> head, int32_t retries);
    int16_t writeRecord(uint8_t command, uint32_t address, uint8_t bytesPerBlock,
                        uint8_t bytesPerAddress, uint8_t* data, uint8_t length);

    void status(const std::string& text);
    bool stopped();
    void waitSeconds(int seconds);
    void waitMilliseconds(int milliseconds);
    void box(const std::string& text, BoxIcon icon);
    RunOutcome fail(const std::string& text, BoxIcon icon);

    RunSettings& settings_;
    const ProgramPlace& place_;
    IniFile ini_;
    Bootloader& library_;
    LoaderUi ui_;
    int32_t handle_ = 0;
    bool linkOpen_ = false;
    ChipParameters chip_;
    std::array<uint8_t, 257> packet_{};
};

}  // namespace mx
