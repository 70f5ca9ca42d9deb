#include "device/Records.h"

#include "device/Encodings.h"
#include "device/Parameters.h"
#include "device/Writes.h"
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

std::string ComputerName(SystemNames& names) {
    return UpToNul(names.computerName());
}

std::string UserName(SystemNames& names) {
    return UpToNul(names.userName());
}

RecordWriter::RecordWriter(Memory& memory, Services& services)
    : memory_(memory), services_(services) {}

std::string RecordWriter::UserComputer() {
    const std::string stamp = ComputerName(services_.names) + "_" + UserName(services_.names);
    return TrimBlanks(FirstCharacters(stamp, address::kStampLength));
}

bool RecordWriter::EcritUserComputer(int adresse) {
    const std::string text = ToWindows1252(UserComputer());
    ByteArray bytes(text.begin(), text.end());
    bytes.resize(address::kStampLength, ' ');
    return WriteBytes(memory_, adresse, bytes);
}

bool RecordWriter::EcritDateModif(int adresse) {
    const ByteArray date = EntierVersOctets(DateVersSecondes(services_.clock.now()));
    return WriteBytes(memory_, adresse, date) && EcritUserComputer(adresse + 4);
}

bool ClearCpuCounter(Memory& memory, int j) {
    return WriteStored(memory, param::kCpuCounters.at(j), 0);
}

bool ClearMotorStatistics(Memory& memory) {
    ByteArray statistics(address::kSetByRaz46 - address::kMotorCommands, 0);
    statistics.push_back(255);
    statistics.push_back(255);
    return WriteBytes(memory, address::kMotorCommands, statistics) &&
           WriteBytes(memory, address::kClearedByRaz124, ByteArray(4, 0));
}

}  // namespace mx
