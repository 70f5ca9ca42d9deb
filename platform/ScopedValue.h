#pragma once

namespace mx {

// Gives a variable a value for as long as it lives, and puts the earlier value back however the
// scope ends.
template <class T>
class ScopedValue {
  public:
    ScopedValue(T& variable, T value) : variable_(variable), before_(variable) {
        variable_ = value;
    }
    ~ScopedValue() { variable_ = before_; }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

  private:
    T& variable_;
    T before_;
};

}  // namespace mx
