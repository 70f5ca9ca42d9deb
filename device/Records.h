#pragma once

#include <string>

#include "device/Screen.h"

namespace mx {

// The single-byte code page of the actuator's stamps and of the report files (Windows-1252).
// A character it does not hold, or a byte that is not UTF-8, becomes "?".
std::string ToWindows1252(const std::string& utf8);
// Bytes of that code page as UTF-8; the five unassigned codes read as "?".
std::string FromWindows1252(const std::string& bytes);

// The modification records of the external memory (date, computer and user of the last change
// of each kind) and the two counter clearings of the Maintenance tab.
class Records {
  public:
    explicit Records(Screen& screen);

    // Computer name, "_", user name: the first 28 characters, blanks at both ends removed.
    std::string UserComputer();
    // Writes the stamp into the 28 bytes from `adresse`, blank-padded, one byte per character;
    // stops at the first failed write.
    void EcritUserComputer(int adresse);
    // The 28 characters from `adresse`, untrimmed; empty when a read failed.
    std::string LitUserComputer(int adresse);
    // Writes a whole record at `adresse`: now, then the stamp. Nothing more is written when the
    // first byte fails.
    void EcritDateModif(int adresse);
    // Shows the record at `adresse` in the caption of `label`: date, blank, stamp; ".." for none.
    void LitDateModif(int adresse, form::Control& label);
    // The five records into `Labelvaldatemod(0)` to `(4)`.
    void ShowRecords();

    // Clears the ten diagnostic counters, stamps the clearing and shows everything again.
    void RazCtn_Click();
    // Clears the motor statistics of the internal memory and reads the parameters again.
    void RazCompteurs_Click();

  private:
    Screen& screen_;
};

}  // namespace mx
