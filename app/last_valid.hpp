#pragma once
// The fallback of a number control: what a reading of the control uses when its text does not
// parse. UI thread only.

#include <utility>

namespace vt {

// When each fallback moves is that control's own rule, written where the control is bound
// (control_bindings.cpp): the outline width follows every text of its entry that reads; the
// position follows what the user types into X and Y when both read, and a drag, but not a
// corner preset; the scale and the jagged strength keep the value they start with.
template <typename T>
class LastValid {
public:
    explicit LastValid(T initial) : value_(std::move(initial)) {}

    const T& get() const { return value_; }

    void set(T value) { value_ = std::move(value); }

private:
    T value_;
};

}  // namespace vt
