#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "link/Transaction.h"
#include "protocol/Bytes.h"

namespace mx {

// Product code 23 marks the e-Torq actuator this program configures.
inline constexpr int kEtorqProductCode = 23;

// The name of a product of the family by its code ("MXA-MXB" for 23, "Generic e-Span" for a code
// without a name).
std::string NomProduit(int code);

// The bootloader version as the window shows it: the high byte times ten and the low byte, joined
// as texts (high 2 and low 4 give "204", high 1 and low 12 give "1012").
std::string BootloaderVersionText(int low, int high);

// What a device says of itself: identity reply offsets 1 to 4.
struct Identity {
    int major = 0;
    int product = 0;
    int minor = 0;
    int digit = 0;  // shown before a minor version below 10
    bool etorq() const { return product == kEtorqProductCode; }
    // "MXA-MXB : (23) 2.70".
    std::string text() const;
    static Identity FromReply(const ByteArray& reply);
};

// The identity in the form firmware older than 2.70 answers (no CRC, one attempt, no box). The
// caller clears TimeOut first; nothing when no byte came.
std::optional<Identity> ProbeLegacyIdentity(Transaction& transaction, int32_t deviceId);
// The identity asked with the identity command, without a failure box; nothing when the
// exchange failed.
std::optional<Identity> ProbeIdentity(Transaction& transaction, int32_t deviceId);

}  // namespace mx
