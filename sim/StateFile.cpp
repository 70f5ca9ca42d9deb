#include "sim/StateFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <utility>

#include "platform/Files.h"
#include "sim/FactoryBench.h"
#include "sim/Pic18Chip.h"

namespace mx::sim {

namespace {

// Version 1 files have no closing line; version 2 files must end with it.
constexpr char kHeaderVersion1[] = "mx33sim-state 1";
constexpr char kHeader[] = "mx33sim-state 2";
constexpr char kClosingLine[] = "end of bench";
constexpr int kBytesPerLine = 16;

const std::map<std::string, DeviceKind> kKinds = {
    {"current", DeviceKind::Current},
    {"legacy", DeviceKind::Legacy},
    {"other", DeviceKind::OtherProduct},
};

void FormatMemory(std::string& out, const char* name, const Eeprom& memory, int base) {
    char label[16];
    for (int row = 0; row < 256; row += kBytesPerLine) {
        std::snprintf(label, sizeof label, "%s %03d:", name, base + row);
        AppendHexLine(out, label, &memory.bytes[row], kBytesPerLine);
    }
}

bool ParseNumber(const std::string& word, long long min, long long max, long long& value) {
    if (word.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(word.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value >= min && value <= max;
}

// Lines that start a device block, at most: lines that begin with "device ".
size_t CountDeviceLines(std::string_view text) {
    size_t count = text.rfind("device ", 0) == 0 ? 1 : 0;
    for (size_t at = 0; (at = text.find("\ndevice ", at)) != std::string_view::npos; ++at) {
        ++count;
    }
    return count;
}

// Reads the state file line by line into devices, stopping at the first fault.
class BenchParser {
  public:
    ParsedBench parse(std::string_view text) {
        result_.devices.reserve(CountDeviceLines(text));
        while (result_.ok() && !text.empty()) {
            const size_t length = std::min(text.find('\n'), text.size());
            std::string_view line = text.substr(0, length);
            text.remove_prefix(std::min(length + 1, text.size()));
            ++lineNumber_;
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            if (line.empty() || line[0] == '#') {
                continue;
            }
            take(std::string(line));
        }
        if (result_.ok() && !seenHeader_) {
            fail("the file does not start with \"" + std::string(kHeader) + "\"");
        } else if (result_.ok() && inDevice_) {
            fail("device " + std::to_string(device_.uid) + " has no \"end\" line");
        } else if (result_.ok() && needsClosingLine_ && !closed_) {
            fail("the file ends before its last line \"" + std::string(kClosingLine) +
                 "\": it was cut short");
        }
        return std::move(result_);  // a large bench is never copied
    }

  private:
    void fail(const std::string& message) {
        result_.error = "line " + std::to_string(lineNumber_) + ": " + message;
    }

    void take(const std::string& line) {
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (!seenHeader_) {
            seenHeader_ = line == kHeader || line == kHeaderVersion1;
            needsClosingLine_ = line == kHeader;
            if (!seenHeader_) {
                fail("expected \"" + std::string(kHeader) + "\"");
            }
            return;
        }
        if (closed_) {
            fail("text after \"" + std::string(kClosingLine) + "\"");
            return;
        }
        if (!inDevice_ && needsClosingLine_ && line == kClosingLine) {
            closed_ = true;
            return;
        }
        if (!inDevice_) {
            startDevice(keyword, words);
            return;
        }
        if (keyword == "kind") {
            takeKind(words);
        } else if (keyword == "plugged") {
            takePlugged(words);
        } else if (keyword == "identity") {
            takeIdentity(words);
        } else if (keyword == "int" || keyword == "ext") {
            takeMemoryLine(keyword, words);
        } else if (IsChipKeyword(keyword)) {
            takeChipLine(keyword, words);
        } else if (keyword == "end") {
            finishDevice();
        } else if (keyword == "device") {
            fail("device " + std::to_string(device_.uid) + " has no \"end\" line");
        } else {
            fail("unknown entry \"" + keyword + "\"");
        }
    }

    void startDevice(const std::string& keyword, std::istringstream& words) {
        std::string id;
        long long uid = 0;
        if (keyword != "device" || !(words >> id) || !ParseNumber(id, INT32_MIN, INT32_MAX, uid)) {
            fail("expected \"device ID\"");
            return;
        }
        for (const StoredDevice& other : result_.devices) {
            if (other.uid == uid) {
                fail("device " + id + " appears twice");
                return;
            }
        }
        device_ = StoredDevice{};
        device_.uid = static_cast<int32_t>(uid);
        rowsSeen_.clear();
        seen_.clear();
        chipSeen_ = false;
        inDevice_ = true;
    }

    void takeChipLine(const std::string& keyword, std::istringstream& words) {
        if (keyword == "flash" && !seen_.count("chip")) {
            fail("flash lines must come after the chip line");
            return;
        }
        if (!chipSeen_) {
            device_.chip = BlankChip(0);
            chipSeen_ = true;
        }
        const std::string error = TakeChipLine(keyword, words, device_.chip);
        if (!error.empty()) {
            fail(error);
        } else if (keyword == "chip" || keyword == "config" || keyword == "requested") {
            once(keyword);
        }
    }

    bool once(const std::string& keyword) {
        if (!seen_.insert({keyword, true}).second) {
            fail("\"" + keyword + "\" given twice");
            return false;
        }
        return true;
    }

    void takeKind(std::istringstream& words) {
        std::string name;
        words >> name;
        const auto kind = kKinds.find(name);
        if (kind == kKinds.end()) {
            fail("kind must be current, legacy or other");
        } else if (once("kind")) {
            device_.kind = kind->second;
        }
    }

    void takePlugged(std::istringstream& words) {
        std::string value;
        words >> value;
        if (value != "yes" && value != "no") {
            fail("plugged must be yes or no");
        } else if (once("plugged")) {
            device_.plugged = value == "yes";
        }
    }

    void takeIdentity(std::istringstream& words) {
        long long values[4];
        std::string word;
        for (long long& value : values) {
            if (!(words >> word) || !ParseNumber(word, 0, 255, value)) {
                fail("identity needs four numbers 0-255: major, product code, minor, digit");
                return;
            }
        }
        if (once("identity")) {
            device_.identity = {static_cast<uint8_t>(values[0]), static_cast<uint8_t>(values[1]),
                                static_cast<uint8_t>(values[2]), static_cast<uint8_t>(values[3])};
        }
    }

    void takeMemoryLine(const std::string& keyword, std::istringstream& words) {
        const bool internal = keyword == "int";
        const int base = internal ? 0 : 512;
        std::string label;
        long long address = 0;
        words >> label;
        if (label.size() < 2 || label.back() != ':' ||
            !ParseNumber(label.substr(0, label.size() - 1), base, base + 255, address) ||
            (address - base) % kBytesPerLine != 0) {
            fail(keyword + " line must start with an address " + std::to_string(base) + "-" +
                 std::to_string(base + 255) + " that is a multiple of 16, then ':'");
            return;
        }
        Eeprom& memory = internal ? device_.internal : device_.external;
        for (int i = 0; i < kBytesPerLine; ++i) {
            std::string hex;
            if (!(words >> hex) || hex.size() != 2 ||
                !std::isxdigit(static_cast<unsigned char>(hex[0])) ||
                !std::isxdigit(static_cast<unsigned char>(hex[1]))) {
                fail(keyword + " line needs 16 bytes of two hex digits");
                return;
            }
            memory.set(static_cast<int>(address - base) + i,
                       static_cast<uint8_t>(std::stoi(hex, nullptr, 16)));
        }
        std::string extra;
        if (words >> extra) {
            fail(keyword + " line has more than 16 bytes");
            return;
        }
        if (!rowsSeen_.insert({keyword + std::to_string(address), true}).second) {
            fail(keyword + " " + std::to_string(address) + " given twice");
        }
    }

    void finishDevice() {
        for (const char* keyword : {"kind", "plugged", "identity"}) {
            if (!seen_.count(keyword)) {
                fail("device " + std::to_string(device_.uid) + " has no \"" + keyword + "\"");
                return;
            }
        }
        if (rowsSeen_.size() != 32) {
            fail("device " + std::to_string(device_.uid) +
                 " needs all 16 int and all 16 ext lines");
            return;
        }
        if (chipSeen_ && !seen_.count("chip")) {
            fail("device " + std::to_string(device_.uid) + " has chip memory but no \"chip\"");
            return;
        }
        if (!chipSeen_) {
            // A bench saved before the bootloader was simulated: the chip as it left the factory.
            device_.chip = FactoryChipOf(device_.kind);
        }
        result_.devices.push_back(std::move(device_));
        inDevice_ = false;
    }

    ParsedBench result_;
    int lineNumber_ = 0;
    bool seenHeader_ = false;
    bool needsClosingLine_ = false;
    bool closed_ = false;
    bool inDevice_ = false;
    bool chipSeen_ = false;
    StoredDevice device_;
    std::map<std::string, bool> seen_;
    std::map<std::string, bool> rowsSeen_;
};

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

std::string ReadWhole(std::ifstream& file) {
    file.seekg(0, std::ios::end);
    std::string text(static_cast<size_t>(std::max<std::streamoff>(file.tellg(), 0)), '\0');
    file.seekg(0);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    return text;
}

// A name beside `path` that no file has yet.
std::string AsideName(const std::string& path) {
    std::string aside = path + ".broken";
    for (int n = 1; std::filesystem::exists(aside); ++n) {
        aside = path + ".broken." + std::to_string(n);
    }
    return aside;
}

}  // namespace

void AppendDevice(std::string& out, const StoredDevice& device) {
    out +=
        "device " + std::to_string(device.uid) + "\nkind " + KindName(device.kind) + "\nplugged " +
        (device.plugged ? "yes" : "no") + "\nidentity " + std::to_string(device.identity.major) +
        ' ' + std::to_string(device.identity.productCode) + ' ' +
        std::to_string(device.identity.minor) + ' ' + std::to_string(device.identity.digit) + '\n';
    FormatMemory(out, "int", device.internal, 0);
    FormatMemory(out, "ext", device.external, 512);
    FormatChip(out, device.chip);
    out += "end\n";
}

std::string FormatDevice(const StoredDevice& device) {
    std::string out;
    AppendDevice(out, device);
    return out;
}

std::string BenchOpening() {
    return std::string(kHeader) +
           "\n# mx33sim bench: one block per device, memories in hex, 16 bytes a line.\n"
           "# Written by mx33sim shortly after each change; stop it before editing.\n";
}

std::string BenchClosing() {
    return std::string("\n") + kClosingLine + '\n';
}

std::string FormatBench(const std::vector<StoredDevice>& devices) {
    std::string text = BenchOpening();
    for (const StoredDevice& device : devices) {
        text += '\n' + FormatDevice(device);
    }
    return text + BenchClosing();
}

ParsedBench ParseBench(std::string_view text) {
    return BenchParser().parse(text);
}

std::optional<StoredDevice> ParseDump(const std::string& dump) {
    ParsedBench parsed = ParseBench(std::string(kHeaderVersion1) + "\n" + dump);
    if (!parsed.ok() || parsed.devices.size() != 1) {
        return std::nullopt;
    }
    return parsed.devices.front();
}

LoadedBench LoadOrCreate(const std::string& path) {
    LoadedBench loaded;
    std::ifstream file(path, std::ios::binary);
    if (file) {
        ParsedBench parsed = ParseBench(ReadWhole(file));
        if (parsed.ok()) {
            loaded.devices = std::move(parsed.devices);
            loaded.notes.push_back("state loaded from " + path);
            return loaded;
        }
        const std::string aside = AsideName(path);
        std::error_code renameError;
        std::filesystem::rename(path, aside, renameError);
        if (renameError) {
            loaded.error = "state file " + path + " is broken (" + parsed.error +
                           ") and cannot be moved aside: " + renameError.message();
            return loaded;
        }
        loaded.notes.push_back("state file " + path + " is broken (" + parsed.error +
                               "); kept as " + aside + ", starting from the factory bench");
    } else if (std::filesystem::exists(path)) {
        loaded.error = SystemError("cannot read state file", path);
        return loaded;
    } else {
        loaded.notes.push_back("no state file " + path + ", starting from the factory bench");
    }
    loaded.devices = FactoryBench();
    loaded.error = ReplaceFile(path, FormatBench(loaded.devices));
    return loaded;
}

}  // namespace mx::sim
