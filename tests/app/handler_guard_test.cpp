// The guard around every handler: an error is one log entry in the one shape, never an escape,
// and a handler that tells the user hears the error's message.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/handler_guard.hpp"
#include "base/log.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

// Each test logs to a file in its own temporary folder, so log_text() can be compared whole, with
// no entries from another test mixed in.
class HandlerGuard : public ::testing::Test {
protected:
    void SetUp() override { set_log_path_for_testing(dir / "run_log.txt"); }
    // Runs before the fixture's members are destroyed, so the log path no longer points into dir
    // when that folder goes.
    void TearDown() override { set_log_path_for_testing({}); }

    // Opened as binary so that line ends are compared exactly as written. A log that was not
    // created reads as an empty string.
    std::string log_text() const {
        std::ifstream in(dir / "run_log.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    test::TempDir dir;
};

TEST_F(HandlerGuard, AnErrorIsLoggedAsDescribedAndGoesNoFurther) {
    std::vector<std::string> told;
    const auto tell = [&](const std::string& message) { told.push_back(message); };
    EXPECT_NO_THROW(guard("update_preview", [] { throw std::runtime_error("坏帧"); }));
    // An int is not a std::exception and carries no message, so the log says "unknown error" and
    // the user is told "未知错误".
    EXPECT_NO_THROW(guard(
        "open_preview_window", [] { throw 7; }, tell));
    EXPECT_NO_THROW(guard(
        "start_processing", [] { throw std::length_error("太长"); }, tell));
    EXPECT_NO_THROW(guard(
        "ok", [] {}, tell));
    EXPECT_EQ(log_text(),
              "update_preview error:\nstd::runtime_error: 坏帧\n"
              "open_preview_window error:\nunknown error\n"
              "start_processing error:\nstd::length_error: 太长\n");
    // Four guarded calls give only two messages: the first has no callback, and the last throws
    // nothing.
    EXPECT_EQ(told, (std::vector<std::string>{"未知错误", "太长"}));
}

TEST_F(HandlerGuard, AFailureWhileTellingTheUserIsLoggedToo) {
    // Both errors are logged under the same handler name, the handler's own first.
    EXPECT_NO_THROW(guard(
        "open_preview_window", [] { throw std::runtime_error("first"); },
        [](const std::string&) { throw std::runtime_error("second"); }));
    EXPECT_EQ(log_text(),
              "open_preview_window error:\nstd::runtime_error: first\n"
              "open_preview_window error:\nstd::runtime_error: second\n");
}

}  // namespace
}  // namespace vt
