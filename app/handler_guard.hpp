#pragma once
// The one guard around every UI handler: an error never reaches the event loop, and it is never
// dropped without a word either. UI thread (any thread, in fact: log_err is serialised).

#include <functional>
#include <string_view>

namespace vt {

// Runs `body`. An error escaping it is appended to the error log as `context` followed by
// " error:", a line feed and the error's type and message ("update_preview error:\n..."), and
// then goes no further. Never throws.
void guard(std::string_view context, const std::function<void()>& body) noexcept;

}  // namespace vt

namespace vt {

// A handler for a signal or an event: `body` run under guard() with `context`. The signal's
// arguments, if any, are not passed on; a handler reads what it needs from its control.
inline auto guarded(std::string_view context, std::function<void()> body) {
    return [context, body = std::move(body)] { guard(context, body); };
}

}  // namespace vt
