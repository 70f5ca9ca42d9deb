#include "loader/HexImage.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "loader/Text.h"

namespace mx {

namespace {

constexpr int kRecordData = 0;
constexpr int kRecordEnd = 1;
constexpr int kRecordExtendedLinear = 4;

std::string InFolder(const std::string& path, const std::string& folder) {
    const std::filesystem::path file(path);
    return file.is_absolute() ? path : (std::filesystem::path(folder) / file).string();
}

void DropCarriageReturn(std::string& line) {
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
}

struct Record {
    int count = 0;
    uint16_t address = 0;
    int type = 0;
    std::vector<uint8_t> data;
    uint8_t checksum = 0;
};

// The fields of a record line (":" first); nothing when its text is not a whole record.
std::optional<Record> DecodeRecord(const std::string& line) {
    Record record;
    std::vector<uint8_t> bytes;
    const auto count = HexByteAt(line, 1);
    if (!count) {
        return std::nullopt;
    }
    for (int i = 0; i < *count + 5; ++i) {
        const auto byte = HexByteAt(line, 1 + 2 * static_cast<size_t>(i));
        if (!byte) {
            return std::nullopt;
        }
        bytes.push_back(*byte);
    }
    record.count = *count;
    record.address = static_cast<uint16_t>(bytes[1] << 8 | bytes[2]);
    record.type = bytes[3];
    record.data.assign(bytes.begin() + 4, bytes.end() - 1);
    record.checksum = bytes.back();
    return record;
}

bool ChecksumHolds(const Record& record) {
    unsigned sum = static_cast<unsigned>(record.count) + (record.address >> 8) +
                   (record.address & 0xFF) + static_cast<unsigned>(record.type) + record.checksum;
    for (uint8_t byte : record.data) {
        sum += byte;
    }
    return (sum & 0xFF) == 0;
}

bool FitsLineBuffer(const Record& record) {
    return record.address % 16 + record.count <= kLineBufferSize;
}

int CheckLine(const std::string& line) {
    const char first = line.empty() ? ' ' : line.front();
    if (first == ' ' || first == '\t' || first == '\r' || first == '\n') {
        return 0;
    }
    if (first != ':') {
        return kHexStrayLine;
    }
    const auto record = DecodeRecord(line);
    if (!record) {
        return kHexUnreadable;
    }
    if (!ChecksumHolds(*record)) {
        return kHexChecksum;
    }
    if (record->type == kRecordData && !FitsLineBuffer(*record)) {
        return kHexTooLong;
    }
    return record->type == kRecordEnd ? kHexSound : 0;
}

// Which work file takes data under an extended linear address, and the line address base.
struct Area {
    int file = -1;  // index into the files in creation order; -1 drops the data
    uint32_t base = 0;
};

enum FileIndex { kProgmem = 0, kEedata = 1, kUserid = 2, kConfig = 3 };

Area AreaOf(uint32_t extended) {
    if (extended <= 0x001F) {
        return {kProgmem, extended * 65536};
    }
    if (extended == 0x0020) {
        return {kUserid, 0x200000};
    }
    if (extended == 0x0030) {
        return {kConfig, 0x300000};
    }
    if (extended == 0x00F0) {
        return {kEedata, 0};
    }
    return {};
}

// The file-access marks reported in the "ERR " box.
int WriteMark(int file) {
    switch (file) {
        case kProgmem:
            return 8;
        case kUserid:
            return 9;
        case kConfig:
            return 10;
        default:
            return 11;
    }
}

struct SplitError {
    int number;
    int mark;
};

class Splitter {
  public:
    Splitter(std::string path, const WorkFiles& files) : path_(std::move(path)), files_(files) {}

    // The program-memory line count, or the error that stopped the split.
    std::optional<SplitError> run(int& lines) {
        mark_ = 2;
        std::ifstream hex(path_, std::ios::binary);
        if (!hex.is_open()) {
            return error();
        }
        const std::array<const std::string*, 4> names = {&files_.progmem, &files_.eedata,
                                                         &files_.userid, &files_.config};
        for (size_t i = 0; i < names.size(); ++i) {
            mark_ = 3 + static_cast<int>(i);
            outputs_[i].open(*names[i], std::ios::binary | std::ios::trunc);
            if (!outputs_[i].is_open()) {
                return error();
            }
        }
        mark_ = 7;
        std::string line;
        while (std::getline(hex, line)) {
            DropCarriageReturn(line);
            if (line.empty() || line.front() != ':') {
                continue;
            }
            const auto record = DecodeRecord(line);
            if (!record) {
                return SplitError{EINVAL, mark_};
            }
            mark_ = 99;
            if (record->type == kRecordEnd) {
                break;
            }
            if (record->type == kRecordExtendedLinear && record->data.size() >= 2) {
                extended_ = static_cast<uint32_t>(record->data[0] << 8 | record->data[1]);
            } else if (record->type == kRecordData && !writeData(*record)) {
                return error();
            }
        }
        if (hex.bad()) {
            return error();
        }
        for (auto& output : outputs_) {
            output.close();
            if (output.fail()) {
                return error();
            }
        }
        lines = progmemLines_;
        return std::nullopt;
    }

  private:
    SplitError error() const { return {errno != 0 ? errno : EIO, mark_}; }

    bool writeData(const Record& record) {
        std::array<uint8_t, kLineBufferSize> buffer;
        buffer.fill(0xFF);
        const int start = record.address % 16;
        if (start + record.count > kLineBufferSize) {
            errno = EOVERFLOW;
            return false;
        }
        std::copy(record.data.begin(), record.data.end(), buffer.begin() + start);
        const Area area = AreaOf(extended_);
        if (area.file < 0) {
            return true;
        }
        mark_ = WriteMark(area.file);
        std::ofstream& output = outputs_[static_cast<size_t>(area.file)];
        for (int k = 0; k < start + record.count; k += 16) {
            const uint32_t address =
                area.base + (record.address & 0xFFF0u) + static_cast<uint32_t>(k);
            std::string text = HexPad(address, 6) + " ";
            for (int i = 0; i < 16; ++i) {
                text += HexPad(buffer[static_cast<size_t>(k + i)], 2) + " ";
            }
            output << text << "\r\n";
            if (area.file == kProgmem) {
                ++progmemLines_;
            }
        }
        return output.good();
    }

    std::string path_;
    const WorkFiles& files_;
    std::array<std::ofstream, 4> outputs_;
    int mark_ = 1;
    uint32_t extended_ = 0;
    int progmemLines_ = 0;
};

}  // namespace

int CheckHexFile(const std::string& path, const std::string& folder) {
    std::ifstream file(InFolder(path, folder), std::ios::binary);
    if (!file.is_open()) {
        return kHexUnreadable;
    }
    if (file.peek() == std::ifstream::traits_type::eof()) {
        return file.bad() ? kHexUnreadable : kHexEmpty;
    }
    std::string line;
    while (std::getline(file, line)) {
        DropCarriageReturn(line);
        const int result = CheckLine(line);
        if (result != 0) {
            return result;
        }
    }
    return file.bad() ? kHexUnreadable : kHexNoEnd;
}

int SplitHexFile(const std::string& path, const std::string& folder, const WorkFiles& files,
                 Dialogs& dialogs, const std::string& title) {
    const int check = CheckHexFile(path, folder);
    if (check < 0) {
        return check;
    }
    errno = 0;
    int lines = 0;
    Splitter splitter(InFolder(path, folder), files);
    if (const auto failure = splitter.run(lines)) {
        dialogs.showMessage("ERR " + std::to_string(failure->number) + "/" +
                                std::to_string(failure->mark) + " (" +
                                std::strerror(failure->number) + ")",
                            title, BoxButtons::Ok, BoxIcon::Warning);
        return -1;
    }
    return lines;
}

}  // namespace mx
