#pragma once

#include <climits>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "loader/Bootloader.h"
#include "loader/Text.h"

namespace mx::test {

// A bootloader library over a small chip model that logs every call in order. Faults are set
// up front: refusing the bootload request, failing opens, reads or configuration writes.
class ScriptedBootloader : public Bootloader {
  public:
    int32_t OpenPIC(int32_t connectionId, int32_t, int32_t timeout) override {
        log.push_back("OpenPIC " + std::to_string(connectionId) + " " + std::to_string(timeout));
        if (failingOpens.count(++opens) != 0) {
            return -1;
        }
        ++openLinks;
        return nextHandle;
    }
    void ClosePIC(int32_t handle) override {
        log.push_back("ClosePIC");
        if (handle == nextHandle) {
            --openLinks;
        }
    }
    int16_t SendGetPacket(int32_t, uint8_t* buffer, int32_t bytesToSend, int32_t replyLimit,
                          int32_t retries) override {
        std::string entry = "Packet";
        for (int32_t i = 0; i < bytesToSend; ++i) {
            entry += " " + HexPad(buffer[i], 2);
        }
        log.push_back(entry + " /" + std::to_string(replyLimit) + "/" + std::to_string(retries));
        const uint32_t address = buffer[2] | buffer[3] << 8 | buffer[4] << 16;
        switch (buffer[0]) {
            case 3:
                if (failErases > 0) {
                    --failErases;
                    return -3;
                }
                for (uint32_t a = address; a < address + eraseBlock; ++a) {
                    program.erase(a);
                }
                return 5;
            case 6:
                if (failReads.count(address) != 0 && failReads.at(address) > 0) {
                    --failReads.at(address);
                    return -4;
                }
                if (shortReads.count(address) != 0) {
                    return 5;  // the head alone, without the byte
                }
                buffer[5] = Read(address);
                return 6;
            case 7:
                if (failConfigWrites > 0) {
                    --failConfigWrites;
                    return -2;
                }
                config[address] = buffer[5];
                return 6;
            default:
                return -9;
        }
    }
    int16_t ReadPIC(int32_t, BootRequest& request, uint8_t* buffer) override {
        log.push_back("ReadPIC " + std::to_string(request.command) + " " +
                      HexPad(request.address, 6) + " " + std::to_string(request.dataLength));
        if (request.address == 0x3FFFFE) {
            if (failChipId) {
                return -1;
            }
            buffer[0] = static_cast<uint8_t>(chipId);
            buffer[1] = static_cast<uint8_t>(chipId >> 8);
            return request.dataLength;
        }
        if (failProgramReads > 0) {
            --failProgramReads;
            return -6;
        }
        for (uint32_t i = 0; i < request.dataLength; ++i) {
            buffer[i] = Read(request.address * request.bytesPerAddress + i);
        }
        return request.dataLength;
    }
    int16_t WritePIC(int32_t, BootRequest& request, uint8_t* buffer) override {
        std::string entry = "WritePIC " + std::to_string(request.command) + " " +
                            HexPad(request.address, 6) + " " +
                            std::to_string(request.bytesPerBlock) + " " +
                            std::to_string(request.bytesPerAddress) + " :";
        for (int i = 0; i < request.dataLength; ++i) {
            entry += " " + HexPad(buffer[i], 2);
        }
        log.push_back(entry);
        if (failProgramWrites > 0) {
            --failProgramWrites;
            return -5;
        }
        if (request.command == 5 && failEepromWrites.count(request.address) != 0) {
            return -2;
        }
        for (int i = 0; i < request.dataLength; ++i) {
            const uint32_t at =
                request.address * request.bytesPerAddress + static_cast<uint32_t>(i);
            if (request.command == 5) {
                eeprom[request.address] = buffer[i];
            } else if (at < ignoredWritesFrom) {
                program[at] = static_cast<uint8_t>(Read(at) & buffer[i]);
            }
        }
        return request.dataLength;
    }
    void SendRawData(int32_t, uint8_t* buffer, uint8_t count) override {
        std::string entry = "SendRawData";
        for (int i = 0; i < count; ++i) {
            entry += " " + HexPad(buffer[i], 2);
        }
        log.push_back(entry);
    }
    int16_t ReadRawData(int32_t, uint8_t* buffer, uint8_t& count) override {
        log.push_back("ReadRawData " + std::to_string(count));
        if (failRawReads) {
            count = 0;
            return -1;
        }
        const size_t n = std::min<size_t>(reply.size(), count);
        std::copy(reply.begin(), reply.begin() + static_cast<long>(n), buffer);
        count = static_cast<uint8_t>(n);
        return static_cast<int16_t>(n);
    }

    uint8_t Read(uint32_t address) const {
        if (address >= 0x300000) {
            const auto it = config.find(address);
            return it == config.end() ? 0x00 : it->second;
        }
        const auto it = program.find(address);
        return it == program.end() ? 0xFF : it->second;
    }
    // The log entries that start with `prefix`.
    std::vector<std::string> calls(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& entry : log) {
            if (entry.rfind(prefix, 0) == 0) {
                found.push_back(entry);
            }
        }
        return found;
    }

    std::vector<std::string> log;
    std::map<uint32_t, uint8_t> program;
    std::map<uint32_t, uint8_t> config;
    std::map<uint32_t, uint8_t> eeprom;
    std::vector<uint8_t> reply;  // what each raw read receives: the answer to the bootload request
    bool failRawReads = false;
    uint16_t chipId = 0x5163;  // device code 0x28B, revision 3
    uint32_t eraseBlock = 64;
    int32_t nextHandle = 7;
    int openLinks = 0;
    int opens = 0;
    std::set<int> failingOpens;  // which calls of OpenPIC fail, from 1
    int failConfigWrites = 0;
    int failErases = 0;
    int failProgramWrites = 0;
    int failProgramReads = 0;
    // Written program-memory bytes at or above this address keep the old value (a write that
    // the chip did not take although the request was acknowledged).
    uint32_t ignoredWritesFrom = UINT32_MAX;
    bool failChipId = false;
    std::map<uint32_t, int> failReads;    // how many one-byte reads of an address fail
    std::set<uint32_t> shortReads;        // one-byte reads whose reply lacks the byte
    std::set<uint32_t> failEepromWrites;  // data EEPROM addresses whose writes fail
};

}  // namespace mx::test
