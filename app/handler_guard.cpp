#include "app/handler_guard.hpp"

#include <exception>

#include "base/log.hpp"

namespace vt {
namespace {

// The message of the error being handled, for the user.
std::string current_message() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "未知错误";
    }
}

// Logs the error being handled under `context`.
void log_current(std::string_view context) noexcept {
    try {
        log_failure(context, describe_current_exception());
    } catch (...) {
        // Out of memory while describing it: log_err itself cannot fail, so say less.
        log_err("handler error");
    }
}

}  // namespace

void guard(std::string_view context, const std::function<void()>& body) noexcept {
    guard(context, body, {});
}

void guard(std::string_view context, const std::function<void()>& body,
           const std::function<void(const std::string& message)>& on_error) noexcept {
    std::string message;
    try {
        body();
        return;
    } catch (...) {
        log_current(context);
        if (!on_error) {
            return;
        }
        try {
            message = current_message();
        } catch (...) {
            // Out of memory: the entry is written; the user hears of it without the details.
        }
    }
    try {
        on_error(message);
    } catch (...) {
        log_current(context);
    }
}

}  // namespace vt
