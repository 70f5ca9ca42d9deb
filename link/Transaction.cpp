#include "link/Transaction.h"

#include <algorithm>

#include "platform/DateFormat.h"
#include "platform/Trace.h"
#include "protocol/Frame.h"

namespace mx {

namespace {

constexpr int kAttempts = 3;
constexpr int kWriteAttempts = 3;
constexpr int kWaitMs = 10;

bool IsOpen(intptr_t handle) {
    return handle != 0 && handle != -1;
}

size_t ReplySize(int replyLength) {
    return static_cast<size_t>(std::max(replyLength, 0)) + 2;
}

size_t Length(int length) {
    return static_cast<size_t>(std::max(length, 0));
}

}  // namespace

Transaction::Transaction(DeviceAccess& device, Services& services, LinkFlags& flags)
    : device_(device), services_(services), flags_(flags) {}

bool Transaction::EnvoieCommande(int32_t deviceId, const ByteArray& command, int writeLength,
                                 ByteArray& reply, int replyLength, const std::string& message,
                                 bool show, const std::string& title) {
    if (!mayExchange()) {
        reply.assign(ReplySize(replyLength), 0);
        return false;
    }
    FermeUsb();
    int failedAttempts = 0;
    ByteArray received;
    do {
        OuvreUsb(deviceId);  // a failed open ends the attempt as a time-out
        flags_ = LinkFlags{};
        EcritTrame(command, writeLength);
        received = LitReponse(replyLength);
        if (flags_.failed()) {
            ++failedAttempts;
        }
        FermeUsb();
    } while (flags_.failed() && failedAttempts < kAttempts);

    if (show && flags_.failed()) {
        ShowStampedBox(FailureText(message), title);
    }
    reply.assign(ReplySize(replyLength), 0);
    if (flags_.failed()) {
        return false;
    }
    reply = received;
    return true;
}

std::string Transaction::FailureText(const std::string& message) const {
    return message + (flags_.TimeOut ? " (Time Out)" : " (CRC error)");
}

void Transaction::ShowStampedBox(const std::string& text, const std::string& title) {
    const LocalDateTime now = services_.clock.now();
    const std::string stamp = FormatDateTime(now, services_.locale.shortDatePattern()) + " " +
                              FormatDateTime(now, services_.locale.longTimePattern());
    services_.dialogs.showMessage(text, title.empty() ? stamp : title + ", " + stamp,
                                  BoxButtons::Ok, BoxIcon::None);
}

bool Transaction::OuvreUsb(int32_t deviceId) {
    FermeUsb();
    deviceId_ = deviceId;
    writingHandle_ = device_.open(deviceId);
    readingHandle_ = device_.open(deviceId);
    return writingHandle_ != -1 && readingHandle_ != -1;
}

void Transaction::FermeUsb() {
    if (IsOpen(readingHandle_)) {
        device_.cancel(readingHandle_);
    }
    CloseHandles();
}

void Transaction::CloseHandles() {
    if (IsOpen(readingHandle_)) {
        device_.close(readingHandle_);
    }
    if (IsOpen(writingHandle_)) {
        device_.close(writingHandle_);
    }
    readingHandle_ = 0;
    writingHandle_ = 0;
}

void Transaction::EcritTrame(const ByteArray& command, int length) {
    const ByteArray frame = FrameForWrite(command, Length(length));
    services_.clock.sleepMs(kWaitMs);
    WriteWithRetries(frame);
}

void Transaction::EcritTrameBrute(const ByteArray& command, int length) {
    if (command.size() < Length(length)) {
        return;  // a caller fault: nothing is sent and the read ends as a time-out
    }
    WriteWithRetries(ByteArray(command.begin(), command.begin() + Length(length)));
}

void Transaction::WriteWithRetries(const ByteArray& frame) {
    if (!IsOpen(writingHandle_)) {
        return;
    }
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        if (device_.write(writingHandle_, frame.data(), frame.size())) {
            trace::Frame(deviceId_, '>', frame.data(), frame.size());
            return;
        }
    }
}

size_t Transaction::Read(ByteArray& buffer) {
    if (!IsOpen(readingHandle_)) {
        return 0;
    }
    const size_t got =
        std::min(device_.read(readingHandle_, buffer.data(), buffer.size()), buffer.size());
    trace::Frame(deviceId_, '<', buffer.data(), got);
    return got;
}

ByteArray Transaction::LitReponse(int replyLength) {
    const ByteArray zeros(ReplySize(replyLength), 0);
    if (flags_.TimeOut) {
        return zeros;
    }
    services_.clock.sleepMs(kWaitMs);
    ByteArray buffer = zeros;  // missing trailing bytes count as 0 in the CRC check
    if (Read(buffer) == 0) {
        CloseHandles();
        flags_.TimeOut = true;
        return zeros;
    }
    if (!ReplyIsIntact(buffer)) {
        flags_.CrcError = true;
        return zeros;
    }
    flags_.TimeOut = false;
    flags_.CrcError = false;
    return buffer;
}

ByteArray Transaction::LitReponseBrute(int length) {
    const ByteArray zeros(Length(length), 0);
    if (flags_.TimeOut) {
        return zeros;
    }
    ByteArray buffer = zeros;
    if (Read(buffer) == 0) {
        CloseHandles();
        flags_.TimeOut = true;
        return zeros;
    }
    flags_.TimeOut = false;
    return buffer;
}

bool Transaction::mayExchange() {
    if (!gate_ || gate_->beforeExchange()) {
        return true;
    }
    flags_ = LinkFlags{.Cancelled = true};
    return false;
}

ByteArray Transaction::LitIdentiteAncienne(int32_t deviceId) {
    if (!mayExchange()) {
        return ByteArray(5, 0);
    }
    OuvreUsb(deviceId);
    EcritTrameBrute(LegacyIdentityFrame(), kLegacyFrameLength);
    services_.clock.sleepMs(kWaitMs);
    ByteArray identity = LitReponseBrute(5);
    FermeUsb();
    return identity;
}

}  // namespace mx
