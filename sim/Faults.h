#pragma once

#include <optional>
#include <string>

#include "protocol/Bytes.h"

namespace mx::sim {

// A reply on its way to the reading handle.
struct Delivery {
    ByteArray bytes;
    int delayMs = 0;
};

// Faults injected into the replies of every device: the next N replies dropped, corrupted
// (CRC broken) or cut short, and a delay added to every reply.
class Faults {
  public:
    void dropNext(int count) { drop_ = count; }
    void corruptNext(int count) { corrupt_ = count; }
    void shortenNext(int count) { shorten_ = count; }
    void setDelayMs(int delayMs) { delayMs_ = delayMs; }

    // The reply as it leaves the device, or nothing when it is dropped.
    std::optional<Delivery> apply(ByteArray reply);

    std::string describe() const;

  private:
    int drop_ = 0;
    int corrupt_ = 0;
    int shorten_ = 0;
    int delayMs_ = 0;
};

// The reply cut to the longest length whose zero-padded form fails the CRC check.
ByteArray ShortenedReply(const ByteArray& reply);

}  // namespace mx::sim
