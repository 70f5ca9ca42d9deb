#include "loader/HexImage.h"

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "loader/Text.h"
#include "platform/Files.h"
#include "protocol/BootProtocol.h"

namespace mx {

namespace {

constexpr int kRecordData = 0;
constexpr int kRecordEnd = 1;
constexpr int kRecordExtendedLinear = 4;
constexpr uint32_t kLastProgramArea = 0x001F;

std::string InFolder(const std::string& path, const std::string& folder) {
    const std::filesystem::path file(path);
    return file.is_absolute() ? path : (std::filesystem::path(folder) / file).string();
}

// The whole file into `text`. Only a regular file is read (a pipe or a device could block or
// never end), and only up to kMaxHexFileBytes. kHexSound or the refusal's code; errno tells why
// a file could not be opened or read.
int ReadHexText(const std::string& path, std::string& text) {
    switch (ReadRegularFile(path, text, kMaxHexFileBytes).failure) {
        case ReadFailure::None:
            return kHexSound;
        case ReadFailure::NotRegular:
            return kHexNotAFile;
        case ReadFailure::TooLarge:
            return kHexFileTooBig;
        default:
            return kHexUnreadable;
    }
}

// The lines of a text, as the platform's line reader gives them: each without its line feed
// and without a carriage return before it.
class LineReader {
  public:
    explicit LineReader(const std::string& text) : text_(text) {}

    bool next(std::string_view& line) {
        if (at_ >= text_.size()) {
            return false;
        }
        size_t end = text_.find('\n', at_);
        if (end == std::string::npos) {
            end = text_.size();
        }
        line = std::string_view(text_).substr(at_, end - at_);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        at_ = end + 1;
        ++number_;
        return true;
    }
    size_t number() const { return number_; }

  private:
    const std::string& text_;
    size_t at_ = 0;
    size_t number_ = 0;
};

struct Record {
    int count = 0;
    uint16_t address = 0;
    int type = 0;
    std::array<uint8_t, 255> data{};
    uint8_t checksum = 0;

    std::span<const uint8_t> bytes() const { return {data.data(), static_cast<size_t>(count)}; }
};

// The fields of a record line (":" first); false when its text is not a whole record.
bool DecodeRecord(std::string_view line, Record& record) {
    const auto count = HexByteAt(line, 1);
    if (!count) {
        return false;
    }
    std::array<uint8_t, 4> head{};
    for (size_t i = 0; i < head.size(); ++i) {
        const auto byte = HexByteAt(line, 1 + 2 * i);
        if (!byte) {
            return false;
        }
        head[i] = *byte;
    }
    for (size_t i = 0; i < *count; ++i) {
        const auto byte = HexByteAt(line, 9 + 2 * i);
        if (!byte) {
            return false;
        }
        record.data[i] = *byte;
    }
    const auto checksum = HexByteAt(line, 9 + 2 * size_t{*count});
    if (!checksum) {
        return false;
    }
    record.count = *count;
    record.address = static_cast<uint16_t>(head[1] << 8 | head[2]);
    record.type = head[3];
    record.checksum = *checksum;
    return true;
}

bool ChecksumHolds(const Record& record) {
    unsigned sum = static_cast<unsigned>(record.count) + (record.address >> 8) +
                   (record.address & 0xFF) + static_cast<unsigned>(record.type) + record.checksum;
    for (uint8_t byte : record.bytes()) {
        sum += byte;
    }
    return (sum & 0xFF) == 0;
}

bool FitsLineBuffer(const Record& record) {
    return record.address % 16 + record.count <= kLineBufferSize;
}

// Which work file takes data under an extended linear address, and the line address base.
struct Area {
    int file = -1;  // index into the files in creation order; -1: no memory of the chip
    uint32_t base = 0;
};

enum FileIndex { kProgmem = 0, kEedata = 1, kUserid = 2, kConfig = 3 };

Area AreaOf(uint32_t extended) {
    if (extended <= kLastProgramArea) {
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

std::string Address(uint32_t address) {
    return "0x" + HexPad(address, 6);
}

std::string RangesText(std::span<const ProgramRange> ranges, const Translate& words) {
    std::string text;
    for (const ProgramRange& range : ranges) {
        const std::string span = Fill(words("%1 to %2"), {Address(range.low), Address(range.high)});
        text = text.empty() ? span : Fill(words("%1 or %2"), {text, span});
    }
    return text;
}

// Every data byte of the image by its linear address, to find records that give one address
// two values, and the span of the program-memory data. The bytes are kept in pages, taken as
// data first falls in them: only the known areas reach here, so they are few.
class ImageScan {
  public:
    // Takes a data record under `extended`; a refusal's code, or 0.
    int take(uint32_t extended, const Record& record, uint32_t& at) {
        if (record.count > 0 && AreaOf(extended).file < 0) {
            return kHexUnknownArea;
        }
        const std::span<const uint8_t> bytes = record.bytes();
        for (size_t i = 0; i < bytes.size(); ++i) {
            at = (extended << 16) + record.address + static_cast<uint32_t>(i);
            Page& page = pageOf(at);
            const uint32_t offset = at % kPageSize;
            if (page.filled[offset] && page.bytes[offset] != bytes[i]) {
                return kHexOverlap;
            }
            page.filled[offset] = true;
            page.bytes[offset] = bytes[i];
        }
        const uint32_t first = (extended << 16) + record.address;
        const uint32_t last = first + static_cast<uint32_t>(bytes.size()) - 1;
        if (extended <= kLastProgramArea && !bytes.empty()) {
            programLow_ = std::min(programLow_, first);
            programHigh_ = std::max(programHigh_, last);
            program_ = true;
        }
        if (AreaOf(extended).file == kEedata && !bytes.empty()) {
            eepromLow_ = std::min(eepromLow_, first - (extended << 16));
            eepromHigh_ = std::max(eepromHigh_, last - (extended << 16));
            eeprom_ = true;
        }
        return 0;
    }

    // The verdict on the image once it is known whole: sound when it suits one of `ranges` (or
    // no range is given); else why not, for the first range that holds its program data.
    HexVerdict programVerdict(std::span<const ProgramRange> ranges, const Translate& words) const {
        if (!program_) {
            return {kHexNoProgram, words("no program-memory data")};
        }
        std::optional<HexVerdict> first;
        for (const ProgramRange& range : ranges) {
            const HexVerdict verdict = verdictFor(range, words);
            if (verdict.code == kHexSound) {
                return verdict;
            }
            if (verdict.code != kHexOutsideRange && !first) {
                first = verdict;
            }
        }
        if (ranges.empty()) {
            return {};
        }
        return first.value_or(HexVerdict{
            kHexOutsideRange,
            Fill(words("program-memory data from %1 to %2 lies outside the writable program "
                       "memory %3"),
                 {Address(programLow_), Address(programHigh_), RangesText(ranges, words)})});
    }

  private:
    static constexpr uint32_t kPageSize = 4096;
    struct Page {
        std::bitset<kPageSize> filled;
        std::array<uint8_t, kPageSize> bytes{};
    };

    HexVerdict verdictFor(const ProgramRange& range, const Translate& words) const {
        const uint32_t per = std::max<uint32_t>(range.bytesPerAddress, 1);
        if (programLow_ / per < range.low || programHigh_ / per > range.high) {
            return {kHexOutsideRange, ""};
        }
        // The run starts the application only with a GOTO in the high byte of its first word,
        // read as one byte: a rule of chips of one byte per address whose range holds it.
        const bool holdsVector = per == 1 && range.low <= boot::kApplicationStart;
        const std::optional<uint8_t> vector = byteAt(boot::kResetVectorHigh);
        if (holdsVector && vector != boot::kGotoOpcode) {
            return {kHexNoResetVector,
                    Fill(words("no GOTO at the reset vector %1 (%2): the application would not "
                               "start"),
                         {Address(boot::kApplicationStart),
                          vector ? Fill(words("its high byte is %1"), {HexPad(*vector, 2)})
                                 : words("no data there")})};
        }
        const uint32_t markerLine = range.high & ~0xFu;
        if (range.endMarker && programHigh_ / per >= markerLine) {
            return {kHexEndMarkerLine,
                    Fill(words("program-memory data up to %1 reaches the line %2 to %3, where the "
                               "end marker is written"),
                         {Address(programHigh_), Address(markerLine), Address(markerLine + 15)})};
        }
        if (eeprom_ && (eepromLow_ < range.eepromLow || eepromHigh_ > range.eepromHigh)) {
            return {kHexEepromOutside,
                    Fill(words("data EEPROM data from %1 to %2 lies outside the chip's data "
                               "EEPROM %3 to %4"),
                         {Address(eepromLow_), Address(eepromHigh_), Address(range.eepromLow),
                          Address(range.eepromHigh)})};
        }
        return {};
    }

    std::optional<uint8_t> byteAt(uint32_t at) const {
        const auto found = pages_.find(at / kPageSize);
        if (found == pages_.end() || !found->second->filled[at % kPageSize]) {
            return std::nullopt;
        }
        return found->second->bytes[at % kPageSize];
    }

    Page& pageOf(uint32_t at) {
        const uint32_t index = at / kPageSize;
        if (page_ == nullptr || index != pageIndex_) {
            std::unique_ptr<Page>& slot = pages_[index];
            if (!slot) {
                slot = std::make_unique<Page>();
            }
            page_ = slot.get();
            pageIndex_ = index;
        }
        return *page_;
    }

    std::unordered_map<uint32_t, std::unique_ptr<Page>> pages_;
    Page* page_ = nullptr;
    uint32_t pageIndex_ = 0;
    bool program_ = false;
    uint32_t programLow_ = UINT32_MAX;
    uint32_t programHigh_ = 0;
    bool eeprom_ = false;
    uint32_t eepromLow_ = UINT32_MAX;
    uint32_t eepromHigh_ = 0;
};

class Checker {
  public:
    Checker(std::span<const ProgramRange> ranges, const Translate& words)
        : ranges_(ranges), words_(words) {}

    HexVerdict run(const std::string& text) {
        if (text.empty()) {
            return {kHexEmpty, words_("the file is empty")};
        }
        LineReader lines(text);
        std::string_view view;
        while (lines.next(view)) {
            number_ = lines.number();
            if (view.size() > kMaxHexLine) {
                return refuse(kHexLineTooLong, Fill(words_("longer than %1 characters"),
                                                    {std::to_string(kMaxHexLine)}));
            }
            const std::optional<HexVerdict> verdict = checkLine(view);
            if (verdict) {
                return *verdict;
            }
        }
        return {kHexNoEnd, words_("no end-of-file record")};
    }

  private:
    HexVerdict refuse(int code, const std::string& why) const {
        return {code, Fill(words_("line %1: %2"), {std::to_string(number_), why})};
    }

    // The verdict when the line ends the check.
    std::optional<HexVerdict> checkLine(std::string_view line) {
        const char first = line.empty() ? ' ' : line.front();
        if (first == ' ' || first == '\t' || first == '\r' || first == '\n') {
            return std::nullopt;
        }
        if (first != ':') {
            return refuse(kHexStrayLine, words_("not a record"));
        }
        if (!DecodeRecord(line, record_)) {
            return refuse(kHexUnreadable, words_("not a whole record in hexadecimal digits"));
        }
        if (!ChecksumHolds(record_)) {
            return refuse(kHexChecksum, words_("checksum error"));
        }
        switch (record_.type) {
            case kRecordEnd:
                return scan_.programVerdict(ranges_, words_);
            case kRecordExtendedLinear:
                if (record_.count >= 2) {
                    extended_ = static_cast<uint32_t>(record_.data[0] << 8 | record_.data[1]);
                }
                return std::nullopt;
            case kRecordData:
                return checkData(record_);
            default:
                return std::nullopt;
        }
    }

    std::optional<HexVerdict> checkData(const Record& record) {
        if (!FitsLineBuffer(record)) {
            return refuse(kHexTooLong, words_("the record does not fit a line of 256 bytes"));
        }
        uint32_t at = 0;
        switch (scan_.take(extended_, record, at)) {
            case kHexUnknownArea:
                return refuse(kHexUnknownArea,
                              Fill(words_("data under the extended address %1, which is no "
                                          "memory of the chip"),
                                   {"0x" + HexPad(extended_, 4)}));
            case kHexOverlap:
                return refuse(
                    kHexOverlap,
                    Fill(words_("gives %1 another value than an earlier record"), {Address(at)}));
            default:
                return std::nullopt;
        }
    }

    std::span<const ProgramRange> ranges_;
    const Translate& words_;
    Record record_;
    ImageScan scan_;
    uint32_t extended_ = 0;
    size_t number_ = 0;
};

HexVerdict UnreadableVerdict(int code, const Translate& words) {
    switch (code) {
        case kHexNotAFile:
            return {code, words("not a regular file")};
        case kHexFileTooBig:
            return {code,
                    Fill(words("larger than %1 MiB"), {std::to_string(kMaxHexFileBytes >> 20)})};
        default:
            return {kHexUnreadable, Fill(words("cannot be read (%1)"), {std::strerror(errno)})};
    }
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

// A work-file line: 6 digits of address, a blank, 16 bytes each with a blank after it, CR LF.
constexpr size_t kWorkLineLength = 6 + 1 + 16 * 3 + 2;

std::array<char, kWorkLineLength> WorkLineText(uint32_t address, const uint8_t* bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::array<char, kWorkLineLength> text{};
    for (int i = 5; i >= 0; --i, address >>= 4) {
        text[static_cast<size_t>(i)] = kDigits[address & 0xF];
    }
    text[6] = ' ';
    for (size_t i = 0; i < 16; ++i) {
        text[7 + 3 * i] = kDigits[bytes[i] >> 4];
        text[8 + 3 * i] = kDigits[bytes[i] & 0xF];
        text[9 + 3 * i] = ' ';
    }
    text[kWorkLineLength - 2] = '\r';
    text[kWorkLineLength - 1] = '\n';
    return text;
}

struct SplitError {
    int number;
    int mark;
};

class Splitter {
  public:
    Splitter(std::string path, const WorkFiles& files) : path_(std::move(path)), files_(files) {}

    // The program-memory line count, or the error that stopped the split. The work files are
    // made in memory and each written whole once every line is known (ReplaceFile), so that a
    // failure leaves no half-written work file.
    std::optional<SplitError> run(int& lines) {
        mark_ = 2;
        std::string text;
        if (ReadHexText(path_, text) != kHexSound) {
            return error();
        }
        mark_ = 7;
        LineReader reader(text);
        std::string_view line;
        while (reader.next(line)) {
            if (line.empty() || line.front() != ':') {
                continue;
            }
            if (!DecodeRecord(line, record_)) {
                return SplitError{EINVAL, mark_};
            }
            mark_ = 99;
            if (record_.type == kRecordEnd) {
                break;
            }
            if (record_.type == kRecordExtendedLinear && record_.count >= 2) {
                extended_ = static_cast<uint32_t>(record_.data[0] << 8 | record_.data[1]);
            } else if (record_.type == kRecordData && !takeData(record_)) {
                return error();
            }
        }
        const std::array<const std::string*, 4> names = {&files_.progmem, &files_.eedata,
                                                         &files_.userid, &files_.config};
        for (size_t i = 0; i < names.size(); ++i) {
            mark_ = 3 + static_cast<int>(i);
            if (!ReplaceFile(*names[i], texts_[i]).empty()) {
                return error();
            }
        }
        lines = progmemLines_;
        return std::nullopt;
    }

  private:
    SplitError error() const { return {errno != 0 ? errno : EIO, mark_}; }

    bool takeData(const Record& record) {
        std::array<uint8_t, kLineBufferSize> buffer;
        buffer.fill(0xFF);
        const int start = record.address % 16;
        if (start + record.count > kLineBufferSize) {
            errno = EOVERFLOW;
            return false;
        }
        std::copy(record.bytes().begin(), record.bytes().end(), buffer.begin() + start);
        const Area area = AreaOf(extended_);
        if (area.file < 0) {
            return true;
        }
        mark_ = WriteMark(area.file);
        std::string& output = texts_[static_cast<size_t>(area.file)];
        for (int k = 0; k < start + record.count; k += 16) {
            const uint32_t address =
                area.base + (record.address & 0xFFF0u) + static_cast<uint32_t>(k);
            const std::array<char, kWorkLineLength> text =
                WorkLineText(address, &buffer[static_cast<size_t>(k)]);
            output.append(text.data(), text.size());
            if (area.file == kProgmem) {
                ++progmemLines_;
            }
        }
        return true;
    }

    std::string path_;
    const WorkFiles& files_;
    std::array<std::string, 4> texts_;
    Record record_;
    int mark_ = 1;
    uint32_t extended_ = 0;
    int progmemLines_ = 0;
};

}  // namespace

HexVerdict CheckHexFile(const std::string& path, const std::string& folder,
                        std::span<const ProgramRange> ranges, const Translate& words) {
    std::string text;
    const int read = ReadHexText(InFolder(path, folder), text);
    if (read != kHexSound) {
        return UnreadableVerdict(read, words);
    }
    return Checker(ranges, words).run(text);
}

int SplitHexFile(const std::string& path, const std::string& folder, const WorkFiles& files,
                 std::span<const ProgramRange> ranges, Dialogs& dialogs, const std::string& title,
                 HexVerdict* verdict, const Translate& words) {
    const HexVerdict check = CheckHexFile(path, folder, ranges, words);
    if (verdict != nullptr) {
        *verdict = check;
    }
    if (check.code < 0) {
        return check.code;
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

std::optional<WorkLine> ParseWorkLine(const std::string& line) {
    WorkLine parsed;
    if (line.size() < 7 + 3 * parsed.data.size() - 1 || line[6] != ' ') {
        return std::nullopt;
    }
    for (size_t i = 0; i < 3; ++i) {
        const auto byte = HexByteAt(line, 2 * i);
        if (!byte) {
            return std::nullopt;
        }
        parsed.address = parsed.address << 8 | *byte;
    }
    for (size_t i = 0; i < parsed.data.size(); ++i) {
        const auto byte = HexByteAt(line, 7 + 3 * i);
        if (!byte) {
            return std::nullopt;
        }
        parsed.data[i] = *byte;
    }
    return parsed;
}

std::optional<std::map<uint32_t, std::array<uint8_t, 16>>> ReadProgramImage(
    const std::string& file) {
    std::ifstream lines(file, std::ios::binary);
    if (!lines.is_open()) {
        return std::nullopt;
    }
    std::map<uint32_t, std::array<uint8_t, 16>> image;
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::optional<WorkLine> parsed = ParseWorkLine(line);
        if (!parsed) {
            return std::nullopt;
        }
        std::array<uint8_t, 16> blank;
        blank.fill(0xFF);
        auto& bytes = image.try_emplace(parsed->address, blank).first->second;
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] &= parsed->data[i];
        }
    }
    if (lines.bad()) {
        return std::nullopt;
    }
    return image;
}

}  // namespace mx
