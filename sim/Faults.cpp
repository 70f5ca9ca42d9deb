#include "sim/Faults.h"

#include "protocol/Frame.h"

namespace mx::sim {

ByteArray ShortenedReply(const ByteArray& reply) {
    for (size_t length = reply.size(); length-- > 1;) {
        ByteArray padded(reply.begin(), reply.begin() + static_cast<long>(length));
        padded.resize(reply.size(), 0);
        if (!ReplyIsIntact(padded)) {
            return ByteArray(reply.begin(), reply.begin() + static_cast<long>(length));
        }
    }
    return ByteArray(reply.begin(), reply.begin() + (reply.empty() ? 0 : 1));
}

std::optional<Delivery> Faults::apply(ByteArray reply) {
    if (drop_ > 0) {
        --drop_;
        return std::nullopt;
    }
    if (corrupt_ > 0 && !reply.empty()) {
        --corrupt_;
        reply.back() ^= 0x01;  // a one-bit error, which the CRC always catches
    } else if (shorten_ > 0) {
        --shorten_;
        reply = ShortenedReply(reply);
    }
    return Delivery{std::move(reply), delayMs_};
}

std::string Faults::describe() const {
    return "drop " + std::to_string(drop_) + ", corrupt " + std::to_string(corrupt_) + ", short " +
           std::to_string(shorten_) + ", delay " + std::to_string(delayMs_) + " ms";
}

}  // namespace mx::sim
