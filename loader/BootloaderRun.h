#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "loader/Bootloader.h"
#include "loader/ChipDatabase.h"
#include "loader/IniFile.h"
#include "loader/LoaderUi.h"
#include "loader/Options.h"

namespace mx {

// The loader's own version as one byte: ((major - 2) x 10 + minor) x 10 + revision.
constexpr uint8_t LoaderVersionByte(int major, int minor, int revision) {
    return static_cast<uint8_t>(((major - 2) * 10 + minor) * 10 + revision);
}
inline constexpr int kLoaderVersionMajor = 2;
inline constexpr int kLoaderVersionMinor = 4;
inline constexpr int kLoaderVersionRevision = 2;
inline constexpr uint8_t kLoaderVersion =
    LoaderVersionByte(kLoaderVersionMajor, kLoaderVersionMinor, kLoaderVersionRevision);

// How a run ended: "Programming complete." (or the identify box), a failure box, or neither
// (window closed, file dialog cancelled).
enum class RunOutcome { Complete, Failed, Stopped };

// Program memory is read back for verification in blocks of this many bytes: three work-file
// lines, so that a request and its five-byte head fit a 64-byte packet of the bootloader link.
inline constexpr uint8_t kVerifyBlockBytes = 48;

// The outcome of reading program memory back: `result` 1 when it holds what the work file
// programs; 0 at the first byte that differs (its address, the byte written and the byte read);
// the failing request's negative code, or -1 when the work file cannot be read.
struct Verification {
    int result = 1;
    uint32_t address = 0;
    uint8_t written = 0;
    uint8_t read = 0;
};

// One job of the loader over the bootloader library: the monitor, the boot loop or the normal
// run, which restarts the actuator into its bootloader, identifies the chip, writes its
// configuration bytes, erases, programs and verifies the firmware and sets the run-mode byte.
// The link is closed on every way out. When the window is closed the run stops after the request
// in progress, without a box and without writing the run-mode byte. The parameter file and the
// HEX file are checked before the actuator is asked to restart; when the run fails after that
// request but before anything was written, the actuator is sent back to its application.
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

    // A box that ends the run: what went wrong, then what the actuator is left doing (from how
    // far the run got) and `advice`, a key of the texts, when the user can do more than run the
    // update again.
    struct Failure {
        std::string text;
        BoxIcon icon = BoxIcon::Error;
        std::string advice = "";
    };

    // Nothing when the run may go on; otherwise the box to show.
    std::optional<Failure> IdentifyDevice();
    int32_t ReadDeviceId();
    int EraseProgramMemory(int32_t low, int32_t high);
    int ProgramFromFile(uint8_t writeBlock, uint8_t bytesPerAddress, uint8_t command,
                        const std::string& file, int lineCount);
    Verification VerifyProgramMemory(uint8_t bytesPerAddress, const std::string& file,
                                     int lineCount);
    // The byte, or a negative code; a reply without the byte is a failure.
    int ReadConfigByte(uint32_t address);
    int WriteConfigByte(uint32_t address, uint8_t value);
    // 1, or the failing request's negative code.
    int WriteEndMarker(uint8_t writeBlock, uint8_t bytesPerAddress, uint8_t command);
    // 1 when every write was taken (both places with TryBoth), else the first failing code.
    int WriteRunMode(uint8_t value);
    void CloseLink();

    const ChipParameters& chip() const { return chip_; }

  private:
    // How far the run has taken the actuator, which tells what a failure or a stop leaves it
    // doing.
    enum class Reach {
        Untouched,          // nothing sent to it
        BootloadAsked,      // the boot loop's request sent, its answer not read
        Refused,            // its firmware refused to restart
        Restarted,          // it agreed to restart into its bootloader, nothing written yet
        SentBack,           // nothing written, sent back to its application
        NotSentBack,        // nothing written, but it could not be sent back
        InBootloader,       // it waits in its bootloader until an update completes
        RunModeHalfWritten  // the run-mode byte taken where the bootloader reads it first only
    };
    std::string reachText();

    RunOutcome Monitor();
    RunOutcome BootLoop();
    RunOutcome NormalRun();
    bool chooseHexFile();
    std::optional<Failure> checkFiles();
    RunOutcome enterBootloader();
    RunOutcome programDevice(int lineCount);
    RunOutcome programMemory(int lineCount);
    RunOutcome finish(Failure& failure);
    std::string configReport();
    RunOutcome writeConfigRow();
    RunOutcome failBeforeWriting(const Failure& failure);
    bool returnToApplication();
    int readResetVector();
    bool endMarkerIntact(const ChipParameters& chip);
    // The run-mode byte goes first where this device's bootloader reads it, then, with TryBoth,
    // to the other place: the results of both writes (1 for the one not made).
    struct RunModeWrites {
        int16_t taken;
        int16_t copied;
    };
    RunModeWrites writeRunModeBytes(uint8_t value);
    uint32_t runModeAddress() const;
    uint32_t otherRunModeAddress() const;
    int16_t writeRunModeAt(uint32_t address, uint8_t value);
    std::string iniName() const;
    // A programming run writes the end marker, except with the old run-mode byte.
    bool writesEndMarker() const;

    bool openLink(int32_t timeout);
    // Sends again after reconnecting, up to three times, while `send` fails.
    int retried(const std::function<int()>& send);
    void sendBootloadRequest();
    int16_t sendPacket(std::initializer_list<uint8_t> head, int32_t retries);
    int16_t writeRecord(uint8_t command, uint32_t address, uint8_t bytesPerBlock,
                        uint8_t bytesPerAddress, uint8_t* data, uint8_t length);

    // The text of `key` in the user's language.
    std::string words(const std::string& key) const { return ui_.words(key); }
    void status(const std::string& text);
    bool stopped();
    void waitSeconds(int seconds);
    void waitMilliseconds(int milliseconds);
    void box(const std::string& text, BoxIcon icon);
    RunOutcome fail(const Failure& failure);

    RunSettings& settings_;
    const ProgramPlace& place_;
    IniFile ini_;
    Bootloader& library_;
    LoaderUi ui_;
    int32_t handle_ = 0;
    bool linkOpen_ = false;
    ChipParameters chip_;
    bool chipSectionRead_ = false;
    Reach reach_ = Reach::Untouched;
    std::vector<ChipParameters> targets_;  // the chips the device may carry
    std::array<uint8_t, 257> packet_{};
};

}  // namespace mx
