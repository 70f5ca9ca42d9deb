#include "device/Records.h"

#include "device/Encodings.h"
#include "device/Parameters.h"
#include "platform/CodePage.h"
#include "protocol/MemoryMap.h"

namespace mx {

namespace {

std::string TrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A name as the system gives it, up to its first NUL character.
std::string UpToNul(const std::string& name) {
    return name.substr(0, name.find('\0'));
}

}  // namespace

RecordWriter::RecordWriter(Memory& memory, Services& services)
    : memory_(memory), services_(services) {}

std::string RecordWriter::UserComputer() {
    SystemNames& names = services_.names;
    const std::string stamp = UpToNul(names.computerName()) + "_" + UpToNul(names.userName());
    return TrimBlanks(FirstCharacters(stamp, address::kStampLength));
}

bool RecordWriter::EcritUserComputer(int adresse) {
    const std::string bytes = ToWindows1252(UserComputer());
    for (int i = 0; i < address::kStampLength; ++i) {
        const int value = i < static_cast<int>(bytes.size()) ? static_cast<uint8_t>(bytes[i]) : ' ';
        memory_.EcritEEpromEXT(adresse + i, value);
        if (memory_.failed()) {
            return false;
        }
    }
    return true;
}

bool RecordWriter::EcritDateModif(int adresse) {
    const ByteArray date = EntierVersOctets(DateVersSecondes(services_.clock.now()));
    memory_.EcritEEpromEXT(adresse, date[0]);
    if (memory_.failed()) {
        return false;
    }
    bool all = true;
    for (int k = 1; k < 4; ++k) {
        memory_.EcritEEpromEXT(adresse + k, date[k]);
        all = all && !memory_.failed();
    }
    return EcritUserComputer(adresse + 4) && all;
}

bool ClearCpuCounter(Memory& memory, int j) {
    bool all = true;
    const int address = param::Of(param::kCpuCounters.at(j)).address;
    for (int k = 0; k < 4; ++k) {
        memory.EcritEEpromEXT(address + k, 0);
        all = all && !memory.failed();
    }
    return all;
}

bool ClearMotorStatistics(Memory& memory) {
    memory.EcritEEprom(address::kMotorCommands, 0);
    if (memory.failed()) {
        return false;
    }
    const auto write = [&](int index, int value) { memory.EcritEEprom(index, value); };
    for (int index = address::kMotorCommands + 1; index < address::kSetByRaz46; ++index) {
        write(index, 0);
    }
    write(address::kSetByRaz46, 255);
    write(address::kSetByRaz46 + 1, 255);
    for (int k = 0; k < 4; ++k) {
        write(address::kClearedByRaz124 + k, 0);
    }
    return true;
}

}  // namespace mx
