#pragma once

#include <string>

#include "device/Records.h"
#include "screen/FullRead.h"
#include "screen/Screen.h"

namespace mx {

// The modification records on the Maintenance tab (date, computer and user of the last change of
// each kind) and its two counter clearings.
class Records {
  public:
    // Reads back through `fullRead`, which shows the records through this.
    Records(Screen& screen, FullRead& fullRead);

    // Computer name, "_", user name: the first 28 characters, blanks at both ends removed.
    std::string UserComputer() { return writer_.UserComputer(); }
    // Writes a whole record at `adresse`: now, then the stamp. Nothing more is written when the
    // first byte fails.
    bool EcritDateModif(int adresse) { return writer_.EcritDateModif(adresse); }
    // Reads the record at `adresse` and shows it in the caption of `label`: date, blank, stamp;
    // ".." for none, "--" when it could not be read. True when it was read.
    bool LitDateModif(int adresse, form::Control& label);
    // Reads the five records and shows them in `Labelvaldatemod(0)` to `(4)`.
    bool ShowRecords();
    // Shows the records as the image holds them.
    void showRecords();
    void showRecord(int adresse, form::Control& label);

    // Clears the ten diagnostic counters, stamps the clearing and shows everything again.
    void RazCtn_Click();
    // Clears the motor statistics of the internal memory and reads the parameters again.
    void RazCompteurs_Click();

  private:
    Screen& screen_;
    FullRead& fullRead_;
    RecordWriter writer_;
};

}  // namespace mx
