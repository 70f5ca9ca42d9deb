#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "device/MainState.h"
#include "device/Reading.h"
#include "link/Transaction.h"
#include "platform/ScopedValue.h"
#include "protocol/Bytes.h"
#include "protocol/Commands.h"

namespace mx {

// The firmware version bytes at internal 32 to 35.
struct FirmwareVersion {
    int product = 0;
    int major = 0;
    int digit = 0;  // shown before a minor version below 10
    int minor = 0;
    // "(23) 2.70"; with a minor below 10 the digit comes first: "(23) 2.05".
    std::string caption() const;
    // The version alone: "2.70", "2.05".
    std::string number() const;
    bool operator==(const FirmwareVersion&) const = default;
};

// Byte access to the selected actuator's memories, one exchange per byte, failures reported by
// the exchange itself and left in TimeOut/CrcError. An address or value outside its memory is a
// fault of the caller: it throws std::out_of_range and nothing is sent.
class Memory {
  public:
    // `absentMessage` gives the translated "MXA/MXB Absent" in the current language. The
    // transaction must publish its outcome in `state.link`.
    Memory(Transaction& transaction, MainState& state, std::function<std::string()> absentMessage);

    int LitEEprom(int index);
    int EcritEEprom(int index, int valeur);
    int LitEEpromEXT(int index);
    int EcritEEpromEXT(int index, int valeur);
    // Asks the actuator to reload its counters; true when the exchange went through.
    bool ForceRelectureCompteur();
    // The live measures block with the outcome of its exchange: no value when the exchange
    // failed, nor when the reply that came is not a measures block (its outcome is then Read). A
    // block that came is kept in `state.Mesures` too.
    Reading<MeasuresBlock> LitMesures();
    // The version with the outcome of its reads: no value, and the outcome of the byte that
    // failed, when one did (the reads stop there).
    Reading<FirmwareVersion> LitVersion();

    // One byte of either memory (external from 512 up) with the outcome of its exchange: no value
    // when it failed or was not sent (the flags say so too).
    Reading<uint8_t> readByte(int address);
    // Writes one byte of either memory; true when its exchange went through (the flags say why
    // not).
    bool writeByte(int address, int value);

    // Sends any command to the selected actuator with the failure message on (unless failures
    // are kept quiet); true on a reply.
    bool send(const ByteArray& command, int replyLength, ByteArray& reply);
    bool failed() const { return state_.link.failed(); }
    // How many exchanges have been asked for since the memory was made: whether an operation
    // reached the actuator.
    int64_t exchanges() const { return exchanges_; }
    // The last exchange went out and got no good reply (a stopped job's exchange did not go out).
    bool linkFailed() const { return state_.link.linkFailed(); }

    // While it lives, a failed exchange shows no box of its own: the operation that holds it
    // tells the failure once, with what it means for the operation (TellFailure).
    class QuietFailures : ScopedValue<bool> {
      public:
        explicit QuietFailures(Memory& memory) : ScopedValue(memory.quiet_, true) {}
    };
    // One box for the last failed exchange: its own text, then `consequence`.
    void TellFailure(const std::string& consequence);
    // Told after every byte written, with the outcome of its exchange (Read when it went
    // through, NotRead when it was not sent).
    std::function<void(int address, Outcome outcome)> afterWrite;
    // Told at once when an exchange fails (no reply, or none that passed its CRC), before any box
    // says so.
    std::function<void()> onLinkFailure;
    // What a failure box is about, put before the date and time of its title; none when unset.
    std::function<std::string()> failureSubject;

    Transaction& transaction() { return transaction_; }
    MainState& state() { return state_; }

  private:
    int byteExchange(const ByteArray& command, int replyLength);
    // The failure box of the last exchange, `after` added to its text.
    void showFailure(const std::string& after);
    int writeExchange(int address, const Command& command);

    Transaction& transaction_;
    MainState& state_;
    std::function<std::string()> absentMessage_;
    bool quiet_ = false;
    int64_t exchanges_ = 0;
};

}  // namespace mx
