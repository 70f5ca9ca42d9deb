#include "sim/Control.h"

#include "sim/FactoryBench.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

namespace mx::sim {

const char kControlUsage[] =
    "  drop N              drop the next N replies (of any device)\n"
    "  corrupt N           break the CRC of the next N replies\n"
    "  short N             cut the next N replies short\n"
    "  delay MS            hold every reply MS milliseconds (0 to stop)\n"
    "  unplug ID           unplug device ID: it leaves the list and stops answering\n"
    "  plug ID             plug device ID back in (its firmware starts afresh)\n"
    "  add ID [SERIAL]     plug in a new MX33 with firmware 2.70 as it left the factory, its\n"
    "                      serial number SERIAL (by default ID); kept in the state file\n"
    "  unplug-at-write ID N  unplug device ID as the Nth next write to its memories arrives\n"
    "                      (that write neither carried out nor answered; 0 cancels)\n"
    "  refuse-exit ID N    answer 0 to the next N leave-calibration commands of ID\n"
    "  refuse-boot ID N    refuse the next N bootload requests to ID (a refusal reply)\n"
    "  drop-read ID A N    the bootloader of ID leaves the next N one-byte reads of the chip\n"
    "                      address A (hex, 0x...) unanswered\n"
    "  short-read ID A N   ... answers them with the request's head alone, without the byte\n"
    "  drop-write ID A N   the bootloader of ID leaves the next N writes of program memory or\n"
    "                      data EEPROM at the chip address A (hex) unanswered, not carried out\n"
    "  dump ID             print the device block of ID (format below)\n"
    "  list                print one line per device: id, kind, plugged, firmware\n"
    "  faults              print the faults still pending\n";

namespace {

constexpr int kMaxCount = 1000000;
constexpr int kMaxDelayMs = 600000;

bool ToInt(const std::string& word, long min, long max, long& value) {
    if (word.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtol(word.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value >= min && value <= max;
}

ControlReply Refuse(const std::string& why) {
    return {false, why};
}

ControlReply UnknownDevice(const std::string& id) {
    return Refuse("no device " + id);
}

std::string ListDevices(const Bench& bench) {
    std::ostringstream out;
    for (const Device& device : bench.devices()) {
        const Identity& id = device.identity;
        out << device.uid << ' ' << KindName(device.kind) << ' '
            << (device.plugged ? "plugged" : "unplugged") << " product " << int{id.productCode}
            << " firmware " << int{id.major} << '.';
        if (id.minor < 10) {
            out << int{id.digit};
        }
        out << int{id.minor} << '\n';
    }
    return out.str();
}

ControlReply SetFault(Bench& bench, const std::string& name, long value) {
    Faults& faults = bench.faults();
    const int n = static_cast<int>(value);
    if (name == "drop") {
        faults.dropNext(n);
    } else if (name == "corrupt") {
        faults.corruptNext(n);
    } else if (name == "short") {
        faults.shortenNext(n);
    } else {
        faults.setDelayMs(n);
    }
    return {true, "faults: " + faults.describe() + "\n"};
}

// drop-read, short-read and drop-write: ID, chip address, count.
ControlReply AddressFault(Bench& bench, const std::vector<std::string>& words) {
    const std::string& name = words[0];
    long uid = 0;
    long count = 0;
    char* end = nullptr;
    const unsigned long address = std::strtoul(words[2].c_str(), &end, 16);
    if (!ToInt(words[1], INT32_MIN, INT32_MAX, uid) || words[2].rfind("0x", 0) != 0 ||
        *end != '\0' || address > 0xFFFFFF || !ToInt(words[3], 0, kMaxCount, count)) {
        return Refuse("usage: " + name + " ID 0xADDRESS N");
    }
    Device* device = bench.find(static_cast<int32_t>(uid));
    if (device == nullptr) {
        return UnknownDevice(words[1]);
    }
    if (name == "drop-write") {
        device->boot.faultyWrite = static_cast<uint32_t>(address);
        device->boot.writesToDrop = static_cast<int>(count);
        return {true, "device " + words[1] + " drops the next " + words[3] + " writes at " +
                          words[2] + "\n"};
    }
    const bool drops = name == "drop-read";
    device->boot.faultyRead = static_cast<uint32_t>(address);
    device->boot.readsToDrop = drops ? static_cast<int>(count) : 0;
    device->boot.readsToShorten = drops ? 0 : static_cast<int>(count);
    return {true, "device " + words[1] + (drops ? " drops" : " cuts short") + " the next " +
                      words[3] + " reads of " + words[2] + "\n"};
}

ControlReply DeviceCommand(Bench& bench, const std::vector<std::string>& words, int64_t nowMs) {
    const std::string& name = words[0];
    long uid = 0;
    if (!ToInt(words[1], INT32_MIN, INT32_MAX, uid)) {
        return Refuse("ID must be a whole number: " + words[1]);
    }
    const auto id = static_cast<int32_t>(uid);
    if (name == "dump") {
        const auto block = bench.dump(id, nowMs);
        return block ? ControlReply{true, *block} : UnknownDevice(words[1]);
    }
    if (name == "unplug-at-write") {
        long count = 0;
        if (!ToInt(words[2], 0, kMaxCount, count)) {
            return Refuse("usage: " + name + " ID N");
        }
        if (!bench.unplugAtWrite(id, static_cast<int>(count))) {
            return UnknownDevice(words[1]);
        }
        return {true,
                "device " + words[1] + " is unplugged at the write " + words[2] + " from now\n"};
    }
    if (name == "refuse-exit" || name == "refuse-boot") {
        long count = 0;
        if (!ToInt(words[2], 0, kMaxCount, count)) {
            return Refuse("usage: " + name + " ID N");
        }
        const bool exits = name == "refuse-exit";
        if (!(exits ? bench.refuseExits(id, static_cast<int>(count))
                    : bench.refuseBootloads(id, static_cast<int>(count)))) {
            return UnknownDevice(words[1]);
        }
        return {true, "device " + words[1] + " refuses the next " + words[2] +
                          (exits ? " exits\n" : " bootload requests\n")};
    }
    const bool plug = name == "plug";
    if (!bench.setPlugged(id, plug, nowMs)) {
        return UnknownDevice(words[1]);
    }
    return {true, "device " + words[1] + (plug ? " plugged\n" : " unplugged\n")};
}

// add ID [SERIAL]: a current MX33 as it left the factory.
ControlReply AddDevice(Bench& bench, const std::vector<std::string>& words, int64_t nowMs) {
    long uid = 0;
    long serial = 0;
    if (!ToInt(words[1], INT32_MIN, INT32_MAX, uid) ||
        !ToInt(words.size() == 3 ? words[2] : words[1], 0, INT32_MAX, serial)) {
        return Refuse("usage: add ID [SERIAL], SERIAL from 0 to " + std::to_string(INT32_MAX));
    }
    StoredDevice device = FactoryMx33(static_cast<int32_t>(uid), DeviceKind::Current,
                                      kCurrentMx33Identity, static_cast<int32_t>(serial));
    if (!bench.add(std::move(device), nowMs)) {
        return Refuse("device " + words[1] + " is on the bench already");
    }
    return {true, "device " + words[1] + " added, serial number " + std::to_string(serial) + "\n"};
}

}  // namespace

ControlReply RunControl(Bench& bench, const std::vector<std::string>& words, int64_t nowMs) {
    if (words.empty()) {
        return Refuse("no command given");
    }
    const std::string& name = words[0];
    if (name == "list" && words.size() == 1) {
        return {true, ListDevices(bench)};
    }
    if (name == "faults" && words.size() == 1) {
        return {true, "faults: " + bench.faults().describe() + "\n"};
    }
    if (name == "drop" || name == "corrupt" || name == "short" || name == "delay") {
        long value = 0;
        const long max = name == "delay" ? kMaxDelayMs : kMaxCount;
        if (words.size() != 2 || !ToInt(words[1], 0, max, value)) {
            return Refuse("usage: " + name + (name == "delay" ? " MS" : " N") + ", 0 to " +
                          std::to_string(max));
        }
        return SetFault(bench, name, value);
    }
    if (name == "drop-read" || name == "short-read" || name == "drop-write") {
        return words.size() == 4 ? AddressFault(bench, words)
                                 : Refuse("usage: " + name + " ID 0xADDRESS N");
    }
    if (name == "add") {
        return words.size() == 2 || words.size() == 3 ? AddDevice(bench, words, nowMs)
                                                      : Refuse("usage: add ID [SERIAL]");
    }
    const bool takesId = name == "unplug" || name == "plug" || name == "dump";
    const bool takesCount =
        name == "refuse-exit" || name == "refuse-boot" || name == "unplug-at-write";
    if ((takesId && words.size() == 2) || (takesCount && words.size() == 3)) {
        return DeviceCommand(bench, words, nowMs);
    }
    if (takesId || takesCount) {
        return Refuse("usage: " + name + (takesCount ? " ID N" : " ID"));
    }
    return Refuse("unknown command \"" + name + "\"");
}

}  // namespace mx::sim
