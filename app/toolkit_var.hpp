#pragma once
// A setting shared by a control and the code: written by the control when the user changes it
// and by the code, read by both. UI thread only.

#include <functional>
#include <utility>
#include <vector>

namespace vt {

// A value with hooks that run on every write. Bound to a control (bind), it is two-way: the
// control's changes write the variable (the binder connects them), and a write moves the
// control to the new value.
template <typename T>
class ToolkitVar {
public:
    explicit ToolkitVar(T initial = T{}) : value_(std::move(initial)) {}

    const T& get() const { return value_; }

    // Stores the value, moves the bound control to it, then runs every write hook (also when
    // the value is unchanged, as a toolkit variable does). A write made while this one runs (by
    // a hook, or by the control being moved) only stores its value.
    void set(T value) {
        value_ = std::move(value);
        if (writing_) {
            return;
        }
        writing_ = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{writing_};
        if (show_) {
            show_(value_);
        }
        for (const auto& hook : hooks_) {
            hook();
        }
    }

    // Adds a hook run after every write.
    void on_write(std::function<void()> hook) { hooks_.push_back(std::move(hook)); }

    // Ties the variable to a control: `show` moves the control to a value, and is called at once
    // with the current one and then on every write. One control per variable.
    void bind(std::function<void(const T&)> show) {
        show_ = std::move(show);
        show_(value_);
    }

private:
    T value_;
    std::function<void(const T&)> show_;
    std::vector<std::function<void()>> hooks_;
    bool writing_ = false;
};

}  // namespace vt
