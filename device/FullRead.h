#pragma once

#include <cstdint>
#include <optional>

#include "device/Screen.h"
#include "protocol/Bytes.h"

namespace mx {

// Reads everything the actuator keeps and shows it in the main window. Each step stands alone
// (continuous reading and the counter clearings run some of them) and writes the controls it
// owns. Values are assembled from single-byte reads, lowest address first; addresses from 512
// up are the external memory.
class FullRead {
  public:
    explicit FullRead(Screen& screen);

    // The whole read with the busy pointer and the progress bar; stops after a failed serial
    // number, otherwise runs every step whatever fails on the way.
    void Lire_Click();
    // True when the four bytes arrived.
    bool LitNumeroSerie();
    // The firmware version into the `Version` label (left as it was when a read fails).
    void LitVersion();
    void LitParametres();
    void LitPosition();
    void LitDateModification();
    void LitEtalonnage();
    void LitPointHaut();
    // The ten diagnostic counters into `ctn_text(0)` to `(9)`.
    void LitCompteurs();

    // One byte; 0 when the exchange failed.
    int readByte(int address);
    // `count` bytes from `address` up; nothing when `stopAtFailure` and an exchange failed
    // (the rest is not read), failed bytes as 0 otherwise.
    std::optional<ByteArray> readBytes(int address, int count, bool stopAtFailure);
    // Signed values read without stopping, failed bytes counting as 0.
    int32_t readLong(int address);
    int readWord(int address);

  private:
    void showLiveMeasures();
    void showCurrentShare(double current);
    // Clears the continuous-reading box, which stops the monitoring.
    void stopMonitoring();
    // The value with the pattern's decimals, in the locale.
    std::string format(double value, const char* pattern);
    void advanceProgress(int exchanges);

    Screen& screen_;
    bool reading_ = false;  // the progress bar follows the exchanges
};

}  // namespace mx
