#include "app/handler_guard.hpp"

#include <exception>
#include <string>
#include <typeinfo>

#include "base/log.hpp"

namespace vt {

void guard(std::string_view context, const std::function<void()>& body) noexcept {
    try {
        body();
    } catch (const std::exception& e) {
        try {
            log_err(std::string(context) + " error:\n" + typeid(e).name() + ": " + e.what());
        } catch (...) {
            // Out of memory while building the entry: log_err itself cannot fail, so say less.
            log_err("handler error");
        }
    } catch (...) {
        try {
            log_err(std::string(context) + " error:\nunknown error");
        } catch (...) {
            log_err("handler error");
        }
    }
}

}  // namespace vt
