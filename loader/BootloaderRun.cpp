#include "loader/BootloaderRun.h"

#include <fstream>
#include <utility>

#include "loader/HexImage.h"
#include "loader/Text.h"

namespace mx {

namespace {

constexpr int32_t kRequestTimeout = 250;
constexpr int32_t kProgrammingTimeout = 150;
constexpr int32_t kReplyLimit = 255;
constexpr int32_t kEraseRetries = 5;
constexpr int kConfigRetries = 3;
constexpr int kWaitStepMs = 20;
constexpr const char* kCannotConnect = "Cannot connect. Please check the USB cable";

// Seconds since 1970-01-01 of a local date and time, to compare two readings of the clock.
int64_t SecondsOf(const LocalDateTime& t) {
    const int64_t y = t.month <= 2 ? t.year - 1 : t.year;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t dayOfYear = (153 * (t.month + (t.month > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const int64_t days = era * 146097 + dayOfEra - 719468;
    return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

std::string TwoDigits(int value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

std::string RefusalText(const uint8_t* reply) {
    return "Device refused to enter bootload: you are trying to\r\n"
           "install an older, incompatible firmware version, OR\r\n"
           "you are using an incompatible version of this program.\r\n"
           "Current version is " +
           std::to_string(reply[1]) + "." + TwoDigits(reply[4] * 10 + reply[3]) +
           "\r\nProduct code " + std::to_string(reply[2]) + "\r\nRequired programming software V" +
           std::to_string(reply[5]) + "." + std::to_string(reply[6]);
}

std::string LoadErrorText(const std::string& hexPath) {
    return "Error loading file: " + hexPath;
}

// A configuration byte as the report shows it; a failed read shows its code as 4 digits.
std::string ReportValue(int value) {
    return value < 0 ? HexPad(static_cast<uint16_t>(value), 4) : Hex(static_cast<uint32_t>(value));
}

// The address and the 16 data bytes of a program-memory work-file line.
bool ParseWorkLine(const std::string& line, uint32_t& address, std::array<uint8_t, 16>& data) {
    if (line.size() < 7 + 3 * data.size() - 1 || line[6] != ' ') {
        return false;
    }
    address = 0;
    for (size_t i = 0; i < 3; ++i) {
        const auto byte = HexByteAt(line, 2 * i);
        if (!byte) {
            return false;
        }
        address = address << 8 | *byte;
    }
    for (size_t i = 0; i < data.size(); ++i) {
        const auto byte = HexByteAt(line, 7 + 3 * i);
        if (!byte) {
            return false;
        }
        data[i] = *byte;
    }
    return true;
}

}  // namespace

std::vector<ConfigWrite> ConfigRow(const std::string& deviceName, const std::string& chipName) {
    if (deviceName == "E-SAGEPILE") {
        return {{0x300002, 0x0D}, {0x300003, 0x0F}};
    }
    if (deviceName == "E-SAGE5-12") {
        return {{0x300002, 0x01}, {0x300003, 0x0F}};
    }
    if (deviceName == "E-SAGE") {
        return {{0x300002, 0x03}, {0x300003, 0x0F}};
    }
    if (deviceName == "E-SAGE12-24") {
        return {{0x300002, 0x07},
                {0x300003, chipName == "PIC18F67K22" ? uint8_t{0x1F} : uint8_t{0x0F}}};
    }
    if (deviceName == "E-REC") {
        return {{0x300002, 0x1F}, {0x300003, 0x0F}, {0x300005, 0x83}};
    }
    if (deviceName == "E-STREAMMETER") {
        return {{0x300002, 0x19}, {0x300003, 0x0F}};
    }
    if (deviceName == "E-TORQ") {
        return {{0x300002, 0x1F}, {0x300003, 0x0F}};
    }
    if (deviceName == "E-TORQMX33") {
        return {{0x300002, 0x1F}, {0x300003, 0x1F}};
    }
    return {};
}

BootloaderRun::BootloaderRun(RunSettings& settings, const ProgramPlace& place, Bootloader& library,
                             LoaderUi ui)
    : settings_(settings),
      place_(place),
      ini_(IniPath(place.folder, place.name)),
      library_(library),
      ui_(std::move(ui)) {}

BootloaderRun::~BootloaderRun() {
    CloseLink();
}

RunOutcome BootloaderRun::Run() {
    const RunOutcome outcome = settings_.monitor    ? Monitor()
                               : settings_.bootLoop ? BootLoop()
                                                    : NormalRun();
    CloseLink();
    return outcome;
}

std::array<uint8_t, boot::kBootloadBufferSize> BootloaderRun::BootloadCommand() const {
    std::array<uint8_t, boot::kBootloadBufferSize> command{};
    command[0] = static_cast<uint8_t>(settings_.requestCode);
    std::copy(boot::kBootloadGuard.begin(), boot::kBootloadGuard.end(),
              command.begin() + boot::kGuardOffset);
    command[boot::kVersionHighOffset] = settings_.firmwareHigh;
    command[boot::kVersionLowOffset] = settings_.firmwareLow;
    command[boot::kProductCodeOffset] = settings_.productCode;
    command[boot::kLoaderVersionOffset] = kLoaderVersion;
    return command;
}

RunOutcome BootloaderRun::Monitor() {
    if (!openLink(kRequestTimeout)) {
        return fail(kCannotConnect, BoxIcon::Error);
    }
    while (!stopped()) {
        uint8_t count = 255;
        if (library_.ReadRawData(handle_, packet_.data(), count) > 0) {
            ui_.window.processEvents();
        } else {
            // A dropped link answers at once with nothing: pause instead of spinning.
            waitMilliseconds(kWaitStepMs);
        }
    }
    return RunOutcome::Stopped;
}

RunOutcome BootloaderRun::BootLoop() {
    for (;;) {
        if (!openLink(kRequestTimeout)) {
            return fail(kCannotConnect, BoxIcon::Error);
        }
        sendBootloadRequest();
        CloseLink();
        waitMilliseconds(800);
        if (stopped()) {
            return RunOutcome::Stopped;
        }
    }
}

RunOutcome BootloaderRun::NormalRun() {
    if (!settings_.noProgram) {
        if (!chooseHexFile()) {
            return RunOutcome::Stopped;
        }
        // Checked before the actuator is restarted, so that a broken file leaves it running.
        if (CheckHexFile(settings_.hexPath, place_.folder) < 1) {
            return fail(LoadErrorText(settings_.hexPath), BoxIcon::Error);
        }
    }
    if (const RunOutcome entered = enterBootloader(); entered != RunOutcome::Complete) {
        return entered;
    }
    status("Waiting on connection ...");
    if (!IdentifyDevice()) {
        return stopped() ? RunOutcome::Stopped : RunOutcome::Failed;
    }
    int lineCount = 0;
    if (!settings_.noProgram) {
        lineCount = SplitHexFile(settings_.hexPath, place_.folder, settings_.workFiles, ui_.dialogs,
                                 ui_.title);
        if (lineCount < 1) {
            return fail(LoadErrorText(settings_.hexPath), BoxIcon::Error);
        }
    }
    return programDevice(lineCount);
}

bool BootloaderRun::chooseHexFile() {
    status("Chargement du fichier en cours ...");
    if (settings_.hexPath.empty()) {
        settings_.hexPath = ui_.dialogs.chooseOpenFile(
            "Open HEX File", "INHEX32 Files (*.HEX)|*.HEX|All Files (*.*)|*.*", "");
    }
    return !settings_.hexPath.empty() && !stopped();
}

// Asks the running firmware to restart into its bootloader; Complete when it agreed.
RunOutcome BootloaderRun::enterBootloader() {
    status("Starting boot loader ...");
    if (stopped()) {
        return RunOutcome::Stopped;
    }
    if (!openLink(kRequestTimeout)) {
        return fail(kCannotConnect, BoxIcon::None);
    }
    sendBootloadRequest();
    std::array<uint8_t, 257> reply{};
    uint8_t count = boot::kRefusalLength;
    if (library_.ReadRawData(handle_, reply.data(), count) >= boot::kRefusalMinimum) {
        return fail(RefusalText(reply.data()), BoxIcon::Error);
    }
    CloseLink();
    waitSeconds(2);
    return stopped() ? RunOutcome::Stopped : RunOutcome::Complete;
}

RunOutcome BootloaderRun::programDevice(int lineCount) {
    const std::string report = configReport();
    if (stopped()) {
        return RunOutcome::Stopped;
    }
    if (!settings_.identifyOnly) {
        if (const RunOutcome written = writeConfigRow(); written != RunOutcome::Complete) {
            return written;
        }
    }
    if (!settings_.noProgram) {
        ui_.window.showProgress();
        status("Erasing FLASH ...");
        const int erased = EraseProgramMemory(chip_.pmRangeLow, chip_.pmRangeHigh);
        if (stopped()) {
            return RunOutcome::Stopped;
        }
        if (erased != 1) {
            return fail("Erreur effacement", BoxIcon::Error);
        }
        status("Programming ...");
        const int written =
            ProgramFromFile(chip_.writeBlock, chip_.bytesPerAddress, boot::kWriteProgram,
                            settings_.workFiles.progmem, lineCount);
        if (stopped()) {
            return RunOutcome::Stopped;
        }
        if (written != 1) {
            return fail("Write error!", BoxIcon::Error);
        }
    }
    if (const RunOutcome finished = finish(); finished != RunOutcome::Complete) {
        return finished;
    }
    if (settings_.identifyOnly) {
        box("Device = " + chip_.name + " (Code = " + Hex(chip_.deviceCode) + ") REV " +
                std::to_string(chip_.revision) + "\r" + report,
            BoxIcon::None);
    }
    CloseLink();
    if (!settings_.identifyOnly) {
        box("Programming complete.", BoxIcon::Information);
    }
    return RunOutcome::Complete;
}

// The reset-vector check and the run-mode byte.
RunOutcome BootloaderRun::finish() {
    const int resetVector = ReadConfigByte(boot::kResetVectorHigh);
    if (stopped()) {
        return RunOutcome::Stopped;
    }
    uint8_t runMode = boot::kStayInBootloader;
    if (resetVector == boot::kGotoOpcode) {
        status("Leaving boot loader");
        if (!settings_.noProgram && !settings_.OldMode) {
            WriteEndMarker(chip_.writeBlock, chip_.bytesPerAddress, boot::kWriteProgram);
        }
        runMode = settings_.noProgram ? boot::kRunConfigOnly : boot::kRunProgrammed;
    } else {
        status("FLASH empty or corrupt");
    }
    if (stopped()) {
        return RunOutcome::Stopped;
    }
    WriteRunMode(runMode);
    return RunOutcome::Complete;
}

std::string BootloaderRun::configReport() {
    std::string report = "CONFIG bits: ";
    for (uint32_t address : {0x300002u, 0x300003u, 0x300006u}) {
        report += "\r\n   0x" + Hex(address) + " - " + ReportValue(ReadConfigByte(address));
    }
    return report;
}

RunOutcome BootloaderRun::writeConfigRow() {
    status("Programming CONFIG bits ...");
    const std::vector<ConfigWrite> row = ConfigRow(settings_.deviceName, chip_.name);
    int failedCode = 1;
    size_t failedPosition = 0;
    for (size_t i = 0; i < row.size(); ++i) {
        if (settings_.deviceName == "E-TORQ" && i == 1 && failedPosition != 0) {
            break;
        }
        const int result = WriteConfigByte(row[i].address, row[i].value);
        if (stopped()) {
            return RunOutcome::Stopped;
        }
        if (result != 1 && failedPosition == 0) {
            failedCode = result;
            failedPosition = i + 1;
        }
    }
    if (failedPosition != 0) {
        return fail("Error programming CONFIG bits, code " + std::to_string(failedCode) + "/" +
                        std::to_string(failedPosition),
                    BoxIcon::Error);
    }
    return RunOutcome::Complete;
}

bool BootloaderRun::IdentifyDevice() {
    if (!linkOpen_) {
        handle_ = library_.OpenPIC(settings_.UsbID, 0, kProgrammingTimeout);
        if (handle_ < 0) {
            box("USB connection impossible", BoxIcon::Error);
            return false;
        }
        linkOpen_ = true;
    }
    const int32_t word = ReadDeviceId();
    if (word < 0) {
        box("Communication error", BoxIcon::Error);
        return false;
    }
    chip_.deviceCode = static_cast<uint32_t>(word) / 32;
    chip_.revision = static_cast<uint32_t>(word) % 32;
    chip_.name = ini_.ReadIni("DEVICELIST", std::to_string(chip_.deviceCode));
    if (chip_.name.empty()) {
        chip_.name = "UNKNOWN";
    }
    if (settings_.identifyOnly) {
        return true;
    }
    if (chip_.name == "UNKNOWN") {
        box("Device code " + Hex(chip_.deviceCode) + " Rev " + std::to_string(chip_.revision) +
                " not defined",
            BoxIcon::Warning);
        return false;
    }
    if (settings_.targetChips.find(chip_.name) == std::string::npos) {
        box(settings_.targetChips + ":" + chip_.name + " not defined for this hardware",
            BoxIcon::None);
        return false;
    }
    return readChipSection();
}

// The chip's memory layout. A missing or unusable value would make the erase loop endless or
// the addresses meaningless, so it ends the run with a clear box.
bool BootloaderRun::readChipSection() {
    const std::string& section = chip_.name;
    auto bad = [&](const char* key) {
        box("Chip " + section + ": " + key + " missing or invalid in " + place_.name + ".INI",
            BoxIcon::Error);
        return false;
    };
    const auto low = ParseHexNumber(ini_.ReadIni(section, "pmrangelow"), INT32_MAX);
    if (!low) {
        return bad("pmrangelow");
    }
    const auto high = ParseHexNumber(ini_.ReadIni(section, "pmrangehigh"), INT32_MAX);
    if (!high) {
        return bad("pmrangehigh");
    }
    const std::pair<const char*, uint8_t*> blocks[] = {{"bytesperaddr", &chip_.bytesPerAddress},
                                                       {"eraseblock", &chip_.eraseBlock},
                                                       {"writeblock", &chip_.writeBlock}};
    for (const auto& [key, field] : blocks) {
        const auto value = ParseWholeNumber(ini_.ReadIni(section, key), 1, 255);
        if (!value) {
            return bad(key);
        }
        *field = static_cast<uint8_t>(*value);
    }
    chip_.pmRangeLow = static_cast<int32_t>(*low);
    chip_.pmRangeHigh = static_cast<int32_t>(*high);
    return true;
}

int32_t BootloaderRun::ReadDeviceId() {
    BootRequest request{boot::kReadProgram, 2, {0, 0}, boot::kChipIdAddress, 1, 1, 0};
    packet_.fill(0);
    if (library_.ReadPIC(handle_, request, packet_.data()) < 1) {
        return -1;
    }
    return packet_[1] * 256 + packet_[0];
}

int BootloaderRun::EraseProgramMemory(int32_t low, int32_t high) {
    ui_.window.setProgressRange(0, high - low);
    for (int64_t address = low; address <= high; address += chip_.eraseBlock) {
        ui_.window.setProgressValue(static_cast<int>(address - low));
        ui_.window.processEvents();
        if (stopped()) {
            return 0;
        }
        const auto a = static_cast<uint32_t>(address);
        const int16_t result = sendPacket(
            {boot::kEraseProgram, 1, uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16)}, kEraseRetries);
        if (result < 0) {
            return result;
        }
    }
    return 1;
}

int BootloaderRun::ProgramFromFile(uint8_t writeBlock, uint8_t bytesPerAddress, uint8_t command,
                                   const std::string& file, int lineCount) {
    ui_.window.setProgressRange(0, lineCount);
    std::ifstream lines(file, std::ios::binary);
    if (!lines.is_open() || bytesPerAddress == 0) {
        return -1;
    }
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        ui_.window.setProgressValue(number);
        ui_.window.processEvents();
        if (stopped()) {
            return 0;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        uint32_t address = 0;
        std::array<uint8_t, 16> data{};
        if (!ParseWorkLine(line, address, data)) {
            return -1;
        }
        const int16_t result = writeRecord(command, address / bytesPerAddress, writeBlock,
                                           bytesPerAddress, data.data(), 16);
        if (result < 0) {
            return result;
        }
    }
    return lines.bad() ? -1 : 1;
}

int BootloaderRun::ReadConfigByte(uint32_t address) {
    const int16_t result = sendPacket(
        {boot::kReadByte, 1, uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16)}, 1);
    if (result < 0) {
        return result;
    }
    return packet_[boot::kHeadLength];
}

int BootloaderRun::WriteConfigByte(uint32_t address, uint8_t value) {
    auto send = [&] {
        return sendPacket({boot::kWriteConfig, 1, uint8_t(address), uint8_t(address >> 8),
                           uint8_t(address >> 16), value},
                          1);
    };
    int result = send();
    for (int retry = 0; result < 0 && retry < kConfigRetries; ++retry) {
        CloseLink();
        waitSeconds(2);
        if (stopped()) {
            return result;
        }
        if (!openLink(kProgrammingTimeout)) {
            result = handle_ < 0 ? handle_ : -1;
            continue;
        }
        result = send();
    }
    return result < 0 ? result : 1;
}

void BootloaderRun::WriteEndMarker(uint8_t writeBlock, uint8_t bytesPerAddress, uint8_t command) {
    if (bytesPerAddress == 0) {
        return;
    }
    std::array<uint8_t, 16> marker;
    marker.fill(boot::kEndMarkerByte);
    const uint32_t lastLine = static_cast<uint32_t>(chip_.pmRangeHigh) & ~0xFu;
    writeRecord(command, lastLine / bytesPerAddress, writeBlock, bytesPerAddress, marker.data(),
                16);
}

void BootloaderRun::WriteRunMode(uint8_t value) {
    const uint32_t first = settings_.OldMode ? boot::kOldRunModeAddress : boot::kRunModeAddress;
    const uint32_t other = settings_.OldMode ? boot::kRunModeAddress : boot::kOldRunModeAddress;
    writeRecord(boot::kWriteEeprom, first, 1, 1, &value, 1);
    if (settings_.TryBoth) {
        writeRecord(boot::kWriteEeprom, other, 1, 1, &value, 1);
    }
}

void BootloaderRun::CloseLink() {
    if (linkOpen_) {
        library_.ClosePIC(handle_);
        linkOpen_ = false;
    }
}

bool BootloaderRun::openLink(int32_t timeout) {
    CloseLink();
    handle_ = library_.OpenPIC(settings_.UsbID, 0, timeout);
    linkOpen_ = handle_ >= 1;
    return linkOpen_;
}

void BootloaderRun::sendBootloadRequest() {
    auto command = BootloadCommand();
    library_.SendRawData(handle_, command.data(), settings_.requestLength);
}

int16_t BootloaderRun::sendPacket(std::initializer_list<uint8_t> head, int32_t retries) {
    packet_.fill(0);
    std::copy(head.begin(), head.end(), packet_.begin());
    return library_.SendGetPacket(handle_, packet_.data(), static_cast<int32_t>(head.size()),
                                  kReplyLimit, retries);
}

int16_t BootloaderRun::writeRecord(uint8_t command, uint32_t address, uint8_t bytesPerBlock,
                                   uint8_t bytesPerAddress, uint8_t* data, uint8_t length) {
    BootRequest request{command, length, {0, 0}, address, bytesPerBlock, bytesPerAddress, 0};
    return library_.WritePIC(handle_, request, data);
}

void BootloaderRun::status(const std::string& text) {
    ui_.window.setStatus(text);
    ui_.window.processEvents();
}

bool BootloaderRun::stopped() {
    return ui_.window.windowClosed();
}

// Waits until the clock's seconds have advanced by `seconds`, keeping the window alive; a clock
// set back ends the wait rather than stretching it.
void BootloaderRun::waitSeconds(int seconds) {
    const int64_t start = SecondsOf(ui_.clock.now());
    for (;;) {
        ui_.window.processEvents();
        const int64_t now = SecondsOf(ui_.clock.now());
        if (stopped() || now < start || now - start >= seconds) {
            return;
        }
        ui_.clock.sleepMs(kWaitStepMs);
    }
}

void BootloaderRun::waitMilliseconds(int milliseconds) {
    for (int waited = 0; waited < milliseconds && !stopped(); waited += kWaitStepMs) {
        ui_.window.processEvents();
        ui_.clock.sleepMs(kWaitStepMs);
    }
}

void BootloaderRun::box(const std::string& text, BoxIcon icon) {
    ui_.dialogs.showMessage(text, ui_.title, BoxButtons::Ok, icon);
}

RunOutcome BootloaderRun::fail(const std::string& text, BoxIcon icon) {
    CloseLink();
    box(text, icon);
    return RunOutcome::Failed;
}

}  // namespace mx
