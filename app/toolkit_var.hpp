#pragma once
// A value bound to a control: read and written through it, with hooks that run on every write.
// UI thread only.

#include <functional>
#include <utility>
#include <vector>

namespace vt {

template <typename T>
class ToolkitVar {
public:
    explicit ToolkitVar(T initial = T{}) : value_(std::move(initial)) {}

    const T& get() const { return value_; }

    // Stores the value and runs every write hook (also when the value is unchanged, as a
    // toolkit variable does). A hook may write the variable again; that write runs no hooks.
    void set(T value) {
        value_ = std::move(value);
        if (in_hooks_) {
            return;
        }
        in_hooks_ = true;
        for (const auto& hook : hooks_) {
            hook();
        }
        in_hooks_ = false;
    }

    void on_write(std::function<void()> hook) { hooks_.push_back(std::move(hook)); }

private:
    T value_;
    std::vector<std::function<void()>> hooks_;
    bool in_hooks_ = false;
};

}  // namespace vt
