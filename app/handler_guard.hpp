#pragma once
// The one guard around every UI handler: an error never reaches the event loop, and it is never
// dropped without a word either. UI thread (any thread, in fact: log_err is serialised).

#include <functional>
#include <string>
#include <string_view>

namespace vt {

// Runs `body`. An error escaping it is logged as one entry, `context` " error:", a line feed
// and describe() of the error ("update_preview error:\n..."), and then goes no further. Never
// throws.
void guard(std::string_view context, const std::function<void()>& body) noexcept;

// As above, and after the entry `on_error` runs with the error's message ("未知错误" for an error
// that is no std::exception), for a handler that also tells the user or undoes a half-done step.
// What escapes `on_error` is logged under the same context.
void guard(std::string_view context, const std::function<void()>& body,
           const std::function<void(const std::string& message)>& on_error) noexcept;

// A handler for a signal or an event: `body` run under guard() with `context`. The signal's
// arguments, if any, are not passed on; a handler reads what it needs from its control.
inline auto guarded(std::string_view context, std::function<void()> body) {
    return [context, body = std::move(body)] { guard(context, body); };
}

}  // namespace vt
