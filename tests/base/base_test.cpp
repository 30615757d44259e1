// The error log and number reading.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "base/numbers.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ErrorLog, EntriesFromManyThreadsNeverInterleave) {
    test::TempDir dir;
    set_log_path_for_testing(dir / "run_log.txt");
    constexpr int threads = 8;
    constexpr int per_thread = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            const std::string entry = "start_processing error:\nthread " + std::to_string(t) +
                                      " 错误 " + std::string(300, static_cast<char>('a' + t));
            for (int i = 0; i < per_thread; ++i) {
                log_err(entry);
            }
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    std::istringstream lines(read_all(dir / "run_log.txt"));
    std::string context;
    std::string body;
    int entries = 0;
    while (std::getline(lines, context) && std::getline(lines, body)) {
        ASSERT_EQ(context, "start_processing error:");
        const int t = body.at(7) - '0';
        ASSERT_EQ(body, "thread " + std::to_string(t) + " 错误 " +
                            std::string(300, static_cast<char>('a' + t)));
        ++entries;
    }
    EXPECT_EQ(entries, threads * per_thread);
    set_log_path_for_testing({});
}

TEST(ErrorLog, AnUnwritableLogIsIgnored) {
    test::TempDir dir;
    set_log_path_for_testing(dir / "missing_folder" / "run_log.txt");
    log_err("update_preview error:\nnothing happens");
    EXPECT_FALSE(std::filesystem::exists(dir / "missing_folder"));
    set_log_path_for_testing(dir.path());  // a folder, not a file
    log_err("still nothing");
    set_log_path_for_testing({});
}

TEST(Numbers, IntegersAndDecimalsAsTyped) {
    struct IntCase {
        const char* text;
        std::optional<int> value;
    };
    const IntCase ints[] = {{"20", 20},
                            {"  -5 ", -5},
                            {"+7", 7},
                            {"", std::nullopt},
                            {"12a", std::nullopt},
                            {"1.5", std::nullopt},
                            {"+-1", std::nullopt},
                            {"99999999999", std::nullopt}};
    for (const auto& c : ints) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_int(c.text), c.value);
    }
    struct DecCase {
        const char* text;
        std::optional<double> value;
    };
    const DecCase decs[] = {
        {"1.0", 1.0},          {" 1.5 ", 1.5},       {".5", 0.5},           {"2", 2.0},
        {"1e1", 10.0},         {"-0.25", -0.25},     {"abc", std::nullopt}, {"", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt}};
    for (const auto& c : decs) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_decimal(c.text), c.value);
    }
}

}  // namespace
}  // namespace vt
