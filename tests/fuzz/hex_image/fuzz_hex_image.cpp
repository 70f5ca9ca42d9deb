// CheckHexFile and SplitHexFile on an arbitrary file. A small model of the HEX rules, written
// from the file format and not from the loader's code, predicts the check's code (also for
// overlapping records, unknown areas and program data outside the chip's range) and the exact
// contents of the four work files; the loader must agree with it on every input.

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "loader/HexImage.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/FakeServices.h"

namespace {

using mx::fuzz::Folder;

int Digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The byte at 0-based text position `at`, or -1.
int ByteAt(const std::string& line, size_t at) {
    if (at + 1 >= line.size()) {
        return -1;
    }
    const int high = Digit(line[at]);
    const int low = Digit(line[at + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

struct Record {
    int type = 0;
    unsigned address = 0;
    std::vector<int> data;
    bool sumHolds = false;
};

std::optional<Record> Decode(const std::string& line) {
    const int count = ByteAt(line, 1);
    if (count < 0) {
        return std::nullopt;
    }
    std::vector<int> bytes;
    unsigned sum = 0;
    for (int i = 0; i < count + 5; ++i) {
        const int byte = ByteAt(line, 1 + 2 * static_cast<size_t>(i));
        if (byte < 0) {
            return std::nullopt;
        }
        bytes.push_back(byte);
        sum += static_cast<unsigned>(byte);
    }
    Record record;
    record.address = static_cast<unsigned>(bytes[1] * 256 + bytes[2]);
    record.type = bytes[3];
    record.data.assign(bytes.begin() + 4, bytes.end() - 1);
    record.sumHolds = (sum & 0xFF) == 0;
    return record;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The chip the check is given: program memory 0x000200 to 0x01FFFF, one byte per address, no
// end marker, no limit of its data EEPROM.
constexpr unsigned kLow = 0x200;
constexpr unsigned kHigh = 0x1FFFF;

bool KnownArea(unsigned extended) {
    return extended <= 0x1F || extended == 0x20 || extended == 0x30 || extended == 0xF0;
}

int ExpectedCheck(const std::string& text) {
    if (text.empty()) {
        return mx::kHexEmpty;
    }
    std::map<unsigned, int> image;  // every data byte by its linear address
    unsigned extended = 0;
    unsigned programLow = UINT32_MAX;
    unsigned programHigh = 0;
    unsigned eepromHigh = 0;  // the highest data EEPROM address given, plus one; 0 for none
    for (const std::string& line : Lines(text)) {
        if (line.size() > 521) {
            return mx::kHexLineTooLong;
        }
        const char first = line.empty() ? ' ' : line[0];
        if (first == ' ' || first == '\t' || first == '\r' || first == '\n') {
            continue;
        }
        if (first != ':') {
            return mx::kHexStrayLine;
        }
        const auto record = Decode(line);
        if (!record) {
            return mx::kHexUnreadable;
        }
        if (!record->sumHolds) {
            return mx::kHexChecksum;
        }
        if (record->type == 0 && record->address % 16 + record->data.size() > 256) {
            return mx::kHexTooLong;
        }
        if (record->type == 0 && !record->data.empty() && !KnownArea(extended)) {
            return mx::kHexUnknownArea;
        }
        for (size_t i = 0; record->type == 0 && i < record->data.size(); ++i) {
            const unsigned at = extended * 65536 + record->address + static_cast<unsigned>(i);
            const auto [kept, added] = image.emplace(at, record->data[i]);
            if (!added && kept->second != record->data[i]) {
                return mx::kHexOverlap;
            }
            if (extended <= 0x1F) {
                programLow = std::min(programLow, at);
                programHigh = std::max(programHigh, at);
            }
            if (extended == 0xF0) {
                eepromHigh = std::max(eepromHigh, record->address + static_cast<unsigned>(i) + 1);
            }
        }
        if (record->type == 4 && record->data.size() >= 2) {
            extended = static_cast<unsigned>(record->data[0] * 256 + record->data[1]);
        }
        if (record->type == 1) {
            if (programLow > programHigh) {
                return mx::kHexNoProgram;
            }
            if (programLow < kLow || programHigh > kHigh) {
                return mx::kHexOutsideRange;
            }
            // The application starts with a GOTO: 0xEF in the high byte of its first word.
            const auto vector = image.find(0x201);
            if (vector == image.end() || vector->second != 0xEF) {
                return mx::kHexNoResetVector;
            }
            // The chip's data EEPROM: the 16 bits of the addresses under 0x00F0.
            return eepromHigh > 0x10000 ? mx::kHexEepromOutside : mx::kHexSound;
        }
    }
    return mx::kHexNoEnd;
}

std::string Hex(unsigned value, int width) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text(static_cast<size_t>(width), '0');
    for (int i = width - 1; i >= 0; --i, value /= 16) {
        text[static_cast<size_t>(i)] = kDigits[value % 16];
    }
    return text;
}

// The four work files in creation order: program memory, EEPROM, user ID, configuration.
using WorkTexts = std::array<std::string, 4>;

struct Split {
    WorkTexts files;
    int programLines = 0;
};

Split ExpectedSplit(const std::string& text) {
    Split split;
    unsigned extended = 0;
    for (const std::string& line : Lines(text)) {
        if (line.empty() || line[0] != ':') {
            continue;
        }
        const Record record = *Decode(line);  // the check has read every record up to the end
        if (record.type == 1) {
            break;
        }
        if (record.type == 4 && record.data.size() >= 2) {
            extended = static_cast<unsigned>(record.data[0] * 256 + record.data[1]);
        }
        if (record.type != 0) {
            continue;
        }
        int file = -1;
        unsigned base = 0;
        if (extended <= 0x1F) {
            file = 0;
            base = extended * 65536;
        } else if (extended == 0x20) {
            file = 2;
            base = 0x200000;
        } else if (extended == 0x30) {
            file = 3;
            base = 0x300000;
        } else if (extended == 0xF0) {
            file = 1;
        }
        if (file < 0) {
            continue;
        }
        std::array<int, 256> buffer;
        buffer.fill(0xFF);
        const size_t start = record.address % 16;
        for (size_t i = 0; i < record.data.size(); ++i) {
            buffer[start + i] = record.data[i];
        }
        for (size_t k = 0; k < start + record.data.size(); k += 16) {
            std::string out = Hex(base + (record.address & 0xFFF0) + static_cast<unsigned>(k), 6);
            out += ' ';
            for (size_t i = 0; i < 16; ++i) {
                out += Hex(static_cast<unsigned>(buffer[k + i]), 2) + ' ';
            }
            split.files[static_cast<size_t>(file)] += out + "\r\n";
            split.programLines += file == 0 ? 1 : 0;
        }
    }
    return split;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string folder = Folder().path().string();
    const mx::WorkFiles files{Folder().file("progmem.txt"), Folder().file("eedata.txt"),
                              Folder().file("userid.txt"), Folder().file("config.txt")};
    const std::array<std::string, 4> paths = {files.progmem, files.eedata, files.userid,
                                              files.config};
    for (const std::string& path : paths) {
        std::filesystem::remove(path);
    }
    mx::test::WriteBytes(Folder().file("image.hex"), text);

    const mx::ProgramRange range{kLow, kHigh, 1};
    const int check = mx::CheckHexFile("image.hex", folder, {&range, 1}).code;
    const int expected = ExpectedCheck(text);
    FUZZ_CHECK(check == expected, "CheckHexFile gave " + std::to_string(check) + ", expected " +
                                      std::to_string(expected));

    mx::test::FakeDialogs dialogs;
    const int split =
        mx::SplitHexFile("image.hex", folder, files, {&range, 1}, dialogs, "fwloader");
    FUZZ_CHECK(dialogs.boxes.empty(), "a box on a readable file: " + dialogs.boxes[0].text);
    if (check < 0) {
        FUZZ_CHECK(split == check, "SplitHexFile did not return the check's code");
        for (const std::string& path : paths) {
            FUZZ_CHECK(!std::filesystem::exists(path), path + " written for a refused file");
        }
        return 0;
    }
    const Split model = ExpectedSplit(text);
    FUZZ_CHECK(split == model.programLines, "SplitHexFile gave " + std::to_string(split) +
                                                " lines, expected " +
                                                std::to_string(model.programLines));
    for (size_t i = 0; i < paths.size(); ++i) {
        FUZZ_CHECK(mx::test::ReadBytes(paths[i]) == model.files[i],
                   paths[i] + " differs from the records");
    }
    return 0;
}
