#pragma once

#include <cstdint>
#include <string>

#include "link/DeviceAccess.h"
#include "link/ExchangeGate.h"
#include "platform/Services.h"
#include "protocol/Bytes.h"

namespace mx {

// Outcome of the last exchange, kept until the next one starts.
struct LinkFlags {
    bool TimeOut = false;
    bool CrcError = false;
    // The exchange was not sent: the job it belongs to was stopped (a read the user cancelled).
    bool Cancelled = false;
    // No exchange since the device choice was cancelled: the window reads nothing of its own
    // accord. Neither a failure nor a stop.
    bool ChoiceCancelled = false;
    // The exchange did not go through, whatever the reason: a sequence stops here.
    bool failed() const { return TimeOut || CrcError || Cancelled; }
    // The actuator did not answer as it should.
    bool linkFailed() const { return TimeOut || CrcError; }
};

// One request/reply exchange with an actuator: open, write the frame, read and check the reply,
// close; up to three attempts and one failure box. Every frame written and every read is in the
// frame trace when it is on.
class Transaction {
  public:
    Transaction(DeviceAccess& device, Services& services, LinkFlags& flags);

    bool EnvoieCommande(int32_t deviceId, const ByteArray& command, int writeLength,
                        ByteArray& reply, int replyLength, const std::string& message, bool show,
                        const std::string& title);

    bool OuvreUsb(int32_t deviceId);
    void FermeUsb();
    void EcritTrame(const ByteArray& command, int length);
    void EcritTrameBrute(const ByteArray& command, int length);
    ByteArray LitReponse(int replyLength);
    ByteArray LitReponseBrute(int length);

    // The identity exchange of firmware older than 2.70: 12-byte frame, 5 bytes back, no CRC,
    // one attempt, no message. Returns the 5 bytes (zeros when nothing came). The caller clears
    // TimeOut first: like LitReponseBrute, the exchange reads nothing while it is set.
    ByteArray LitIdentiteAncienne(int32_t deviceId);

    // The text of the failure box of the last exchange: `message` + " (Time Out)" or
    // " (CRC error)".
    std::string FailureText(const std::string& message) const;
    // A box titled as the failure boxes are: `title` (what it is about), a comma, a blank, the
    // date and time; the date and time alone without a title.
    void ShowStampedBox(const std::string& text, const std::string& title);

    // Asked before each exchange (nothing asked without one); an exchange it holds back is not
    // sent and ends Cancelled, without a box.
    void setGate(ExchangeGate* gate) { gate_ = gate; }
    ExchangeGate* gate() const { return gate_; }

    intptr_t writingHandle() const { return writingHandle_; }
    intptr_t readingHandle() const { return readingHandle_; }
    LinkFlags& flags() { return flags_; }
    DeviceAccess& device() { return device_; }

  private:
    // Closes both handles without cancelling pending input.
    void CloseHandles();
    // False, with the flags saying Cancelled, when the gate holds the exchange back.
    bool mayExchange();
    void WriteWithRetries(const ByteArray& frame);
    // Reads into the whole buffer; the number of bytes delivered, 0 on a closed handle.
    size_t Read(ByteArray& buffer);

    DeviceAccess& device_;
    Services& services_;
    LinkFlags& flags_;
    intptr_t writingHandle_ = 0;
    intptr_t readingHandle_ = 0;
    ExchangeGate* gate_ = nullptr;
    int32_t deviceId_ = 0;  // the device the handles were last opened on, for the trace
};

}  // namespace mx
