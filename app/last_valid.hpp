#pragma once
// The fallback of a number control: the last value the control held that read. A reading of
// the control whose text does not parse uses it. UI thread only.

#include <utility>

namespace vt {

// Written by the control's binder alone (control_bindings.cpp), on every change of the
// control's text that reads, whether the user typed it or code set it (a corner preset, a drag,
// the kept settings); so it is always the control's last valid value, by one rule for every
// number control.
template <typename T>
class LastValid {
public:
    explicit LastValid(T initial) : value_(std::move(initial)) {}

    const T& get() const { return value_; }

    // The binder's update: `value` is what the control's text now reads as.
    void follow(T value) { value_ = std::move(value); }

private:
    T value_;
};

}  // namespace vt
