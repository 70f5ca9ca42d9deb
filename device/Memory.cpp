/*
 * Carries every byte read and write, and the longer commands, to the selected actuator through one
 * send method. Each exchange leaves its outcome in the link flags shared with the main state, and
 * the callers here read those flags straight afterwards, because the integer results cannot tell a
 * stored 0 from a failure. readByte and writeByte choose the memory from the address, then turn
 * the flags into a Reading or a bool. Failure boxes, callbacks and the exchange count are all
 * handled around that same path.
 */
#include "device/Memory.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include "protocol/Commands.h"
#include "protocol/Frame.h"
#include "protocol/MemoryMap.h"

namespace mx {

namespace {

// A command built from the caller's address and value, or the caller's fault.
Command Checked(const std::optional<Command>& command, const char* operation, int index) {
    // The command builders return nothing for an address or value they refuse, and throwing here
    // happens before send, so the exchange count does not move either.
    if (!command) {
        throw std::out_of_range(std::string(operation) + ": address or value out of range at " +
                                std::to_string(index));
    }
    return *command;
}

}  // namespace

Memory::Memory(Transaction& transaction, MainState& state,
               std::function<std::string()> absentMessage)
    : transaction_(transaction), state_(state), absentMessage_(std::move(absentMessage)) {
    // The objects must be the same one, not merely equal: failed() and OutcomeOf look at
    // state.link, which would keep stale flags if the transaction wrote its outcome elsewhere.
    if (&transaction.flags() != &state.link) {
        throw std::invalid_argument("the transaction must publish its outcome in the state");
    }
}

bool Memory::send(const ByteArray& command, int replyLength, ByteArray& reply) {
    // Counted before the outcome is known, so failed and cancelled exchanges are included.
    ++exchanges_;
    // The message is looked up for the box of a failed exchange only, not at every exchange.
    const bool sent = transaction_.EnvoieCommande(state_.UsbId, command, kFrameLength, reply,
                                                  replyLength, "", false, "");
    // A job stopped on purpose (a read the user cancelled) did not fail: nothing to tell.
    if (!sent && !state_.link.Cancelled) {
        // The callback runs even while failures are kept quiet; only the box is held back.
        if (onLinkFailure) {
            onLinkFailure();
        }
        if (!quiet_) {
            showFailure("");
        }
    }
    return sent;
}

// The text describes the last exchange, so call this before starting another one.
void Memory::TellFailure(const std::string& consequence) {
    showFailure("\r\n\r\n" + consequence);
}

void Memory::showFailure(const std::string& after) {
    transaction_.ShowStampedBox(transaction_.FailureText(absentMessage_()) + after,
                                failureSubject ? failureSubject() : "");
}

// Reply offset 1; 0 when the exchange failed, since the reply is then all zeros.
int Memory::byteExchange(const ByteArray& command, int replyLength) {
    ByteArray reply;
    send(command, replyLength, reply);
    // The size test also covers a reply too short to hold offset 1.
    return reply.size() > 1 ? reply[1] : 0;
}

int Memory::LitEEprom(int index) {
    const Command command = Checked(commands::LitEEprom(index), "LitEEprom", index);
    return byteExchange(command.bytes, command.replyLength);
}

int Memory::EcritEEprom(int index, int valeur) {
    return writeExchange(index,
                         Checked(commands::EcritEEprom(index, valeur), "EcritEEprom", index));
}

int Memory::LitEEpromEXT(int index) {
    const Command command = Checked(commands::LitEEpromEXT(index), "LitEEpromEXT", index);
    return byteExchange(command.bytes, command.replyLength);
}

int Memory::EcritEEpromEXT(int index, int valeur) {
    return writeExchange(index,
                         Checked(commands::EcritEEpromEXT(index, valeur), "EcritEEpromEXT", index));
}

int Memory::writeExchange(int address, const Command& command) {
    const int reply = byteExchange(command.bytes, command.replyLength);
    // Called for failed writes too. writeByte looks at the flags after this callback returns, so
    // an exchange made inside it would change what writeByte answers.
    if (afterWrite) {
        afterWrite(address, OutcomeOf(state_.link));
    }
    return reply;
}

bool Memory::ForceRelectureCompteur() {
    const Command command = commands::RelectureCompteur();
    ByteArray reply;
    return send(command.bytes, command.replyLength, reply);
}

Reading<MeasuresBlock> Memory::LitMesures() {
    const Command command = commands::Mesures();
    ByteArray reply;
    send(command.bytes, command.replyLength, reply);
    Reading<MeasuresBlock> measures{std::nullopt, OutcomeOf(state_.link)};
    if (failed()) {
        return measures;
    }
    // Offset 0 holds the command code and the 28 measures follow, so at least 29 bytes are needed.
    // A shorter reply, or one with another code, leaves the block kept in the state unchanged.
    if (reply.size() > state_.Mesures.size() && reply[0] == CmdMesures) {
        std::copy_n(reply.begin() + 1, state_.Mesures.size(), state_.Mesures.begin());
        measures.value = state_.Mesures;
    }
    transaction_.FermeUsb();
    return measures;
}

Reading<FirmwareVersion> Memory::LitVersion() {
    FirmwareVersion version;
    // Each pair ties a member to its address, and the order here is the order of the exchanges.
    const std::pair<int*, int> parts[] = {{&version.product, address::kProductCode},
                                          {&version.major, address::kVersionMajor},
                                          {&version.digit, address::kVersionDigit},
                                          {&version.minor, address::kVersionMinor}};
    for (const auto& [part, address] : parts) {
        const Reading<uint8_t> byte = readByte(address);
        if (!byte.value) {
            // The bytes gathered so far are dropped with the local version, so a caller cannot
            // receive a mix of read parts and default zeros.
            return {std::nullopt, byte.outcome};
        }
        *part = *byte.value;
    }
    return {version, Outcome::Read};
}

Reading<uint8_t> Memory::readByte(int address) {
    const int value =
        address >= address::kExternalBase ? LitEEpromEXT(address) : LitEEprom(address);
    // Taken right after the exchange, since the next one overwrites the flags. On failure the
    // integer above is 0 and is discarded.
    const Outcome outcome = OutcomeOf(state_.link);
    if (failed()) {
        return {std::nullopt, outcome};
    }
    return {static_cast<uint8_t>(value), outcome};
}

bool Memory::writeByte(int address, int value) {
    if (address >= address::kExternalBase) {
        EcritEEpromEXT(address, value);
    } else {
        EcritEEprom(address, value);
    }
    return !failed();
}

std::string FirmwareVersion::caption() const {
    return "(" + std::to_string(product) + ") " + number();
}

std::string FirmwareVersion::number() const {
    std::string text = std::to_string(major) + ".";
    // A minor of 10 or more already fills two places, so the digit is left out: major 2, digit 7
    // and minor 12 give "2.12".
    if (minor < 10) {
        text += std::to_string(digit);
    }
    return text + std::to_string(minor);
}

}  // namespace mx
