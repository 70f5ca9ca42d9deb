#pragma once

#include <optional>

#include "link/Transaction.h"

namespace mx {

// What became of a value the program asked the actuator for.
enum class Outcome {
    NotRead,   // not asked for (yet), or a read that stopped before it
    Read,      // every byte arrived
    TimeOut,   // a byte got no reply after its attempts
    CrcError,  // a byte kept failing its CRC
};

// The outcome the flags of the last exchange tell.
inline Outcome OutcomeOf(const LinkFlags& flags) {
    if (flags.Cancelled) {
        return Outcome::NotRead;
    }
    return flags.TimeOut ? Outcome::TimeOut : flags.CrcError ? Outcome::CrcError : Outcome::Read;
}

inline bool Failed(Outcome outcome) {
    return outcome == Outcome::TimeOut || outcome == Outcome::CrcError;
}

// A value read from the actuator with its outcome: it has a value only when it was read.
template <class T>
struct Reading {
    std::optional<T> value;
    Outcome outcome = Outcome::NotRead;

    bool read() const { return outcome == Outcome::Read; }
    // The value, or `fallback` when there is none.
    T operator|(T fallback) const { return value.value_or(fallback); }
};

}  // namespace mx
