#pragma once
// A failed property check in a fuzz target: the message goes to standard error and the process
// aborts, so libFuzzer keeps the input that caused it.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vt::fuzz {

[[noreturn]] inline void fail(std::string_view what, std::string_view detail = {}) {
    std::fprintf(stderr, "check failed: %.*s\n", static_cast<int>(what.size()), what.data());
    if (!detail.empty()) {
        std::fprintf(stderr, "  [%.*s]\n", static_cast<int>(detail.size()), detail.data());
    }
    std::abort();
}

inline void check(bool ok, std::string_view what, std::string_view detail = {}) {
    if (!ok) {
        fail(what, detail);
    }
}

}  // namespace vt::fuzz
