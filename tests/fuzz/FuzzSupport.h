#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/support/TempFolder.h"

// What every fuzz target shares: the entry point, a check that stops the run the way a crash
// does, a temp folder kept for the whole process, and the cutting of one input into fields.

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace mx::fuzz {

// A property that does not hold: the message goes out and the process aborts, which the fuzzer
// records as a failure with the input that caused it.
#define FUZZ_CHECK(condition, message)                                                             \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", __FILE__, __LINE__, #condition, \
                         std::string(message).c_str());                                            \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// One folder under the system's temp folder for the whole run; every input works in it.
inline const test::TempFolder& Folder() {
    static const test::TempFolder folder;
    return folder;
}

// The input as consecutive fields: each call to `line` takes up to the next line feed, `rest`
// takes everything left.
class Fields {
  public:
    Fields(const uint8_t* data, size_t size) : text_(reinterpret_cast<const char*>(data), size) {}

    std::string line() {
        const size_t end = text_.find('\n');
        const std::string_view field = text_.substr(0, end);
        text_.remove_prefix(end == std::string_view::npos ? text_.size() : end + 1);
        return std::string(field);
    }
    std::string rest() {
        const std::string all(text_);
        text_ = {};
        return all;
    }

  private:
    std::string_view text_;
};

// The input as a stream of bytes; reads past the end give zeros.
class Bytes {
  public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t word() { return static_cast<uint16_t>(byte() | byte() << 8); }
    // Up to `count` bytes, fewer at the end of the input.
    std::string take(size_t count) {
        const size_t length = count < size_ - at_ ? count : size_ - at_;
        std::string bytes(reinterpret_cast<const char*>(data_ + at_), length);
        at_ += length;
        return bytes;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace mx::fuzz
