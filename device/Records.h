#pragma once

#include <string>

#include "device/Memory.h"
#include "platform/Services.h"

namespace mx {

// The computer's and the user's names as the records take them: up to a NUL character.
std::string ComputerName(SystemNames& names);
std::string UserName(SystemNames& names);

// Writes the modification records of the external memory (the date, computer and user of the
// last change of each kind) and clears the two sets of counters.
class RecordWriter {
  public:
    RecordWriter(Memory& memory, Services& services);

    // Computer name, "_", user name: the first 28 characters, blanks at both ends removed.
    std::string UserComputer();
    // Writes the stamp into the 28 bytes from `adresse`, blank-padded, one byte per character;
    // stops at the first failed write. True when every byte went.
    bool EcritUserComputer(int adresse);
    // Writes a whole record at `adresse`: now, then the stamp, nothing more after a failed byte.
    // True when every byte went.
    bool EcritDateModif(int adresse);

  private:
    Memory& memory_;
    Services& services_;
};

// Writes 0 into the four bytes of diagnostic counter j (0 to 9); true when every byte went.
bool ClearCpuCounter(Memory& memory, int j);
// Clears the motor statistics of the internal memory (36 to 45 and 124 to 127 to 0, 46 and 47 to
// 255), nothing more after a failed byte; true when every byte went.
bool ClearMotorStatistics(Memory& memory);

}  // namespace mx
