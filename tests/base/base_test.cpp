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
    // The per-user fallback cannot be written either: a regular file stands where its folder
    // would be made.
    std::ofstream(dir / "blocked") << "a file";
    test::ScopedEnv state("XDG_STATE_HOME", (dir / "blocked").string());
    set_log_path_for_testing(dir / "missing_folder" / "run_log.txt");
    log_err("update_preview error:\nnothing happens");
    EXPECT_FALSE(std::filesystem::exists(dir / "missing_folder"));
    set_log_path_for_testing(dir.path());  // a folder, not a file
    log_err("still nothing");
    set_log_path_for_testing({});
}

TEST(ErrorLog, FallbackInThePerUserStateFolder) {
    struct Case {
        std::string xdg_state_home;
        std::filesystem::path home;
        std::filesystem::path expected;
    };
    const std::filesystem::path tail = "veltaro/video_timestamp_add/run_log.txt";
    const std::vector<Case> cases = {
        {"/srv/state", "/home/mei", "/srv/state" / tail},
        {"", "/home/mei", "/home/mei/.local/state" / tail},
        {"relative/state", "/home/mei", "/home/mei/.local/state" / tail},  // not absolute
        {"/srv/state", "", "/srv/state" / tail},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg_state_home + " | " + c.home.string());
        EXPECT_EQ(fallback_log_path(c.xdg_state_home, c.home), c.expected);
    }
}

TEST(ErrorLog, EntriesGoToTheStateFolderOnlyWhenTheProgramFolderIsUnwritable) {
    test::TempDir dir;
    std::ofstream(dir / "a_file") << "a file";
    struct Case {
        std::string what;
        std::filesystem::path primary;
        std::optional<std::string> xdg_state_home;
        std::filesystem::path home;
        std::filesystem::path expected;  // the file that receives the entry
    };
    const std::filesystem::path tail = "veltaro/video_timestamp_add/run_log.txt";
    const std::vector<Case> cases = {
        {"writable", dir / "prog/run_log.txt", (dir / "state").string(), dir / "home",
         dir / "prog/run_log.txt"},
        {"unwritable, XDG", dir / "a_file/run_log.txt", (dir / "state").string(), dir / "home",
         dir / "state" / tail},
        {"unwritable, home", dir / "a_file/run_log.txt", std::nullopt, dir / "home",
         dir / "home/.local/state" / tail},
        {"unwritable, relative XDG", dir / "a_file/run_log.txt", "state", dir / "home",
         dir / "home/.local/state" / tail},
    };
    std::filesystem::create_directories(dir / "prog");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScopedEnv state("XDG_STATE_HOME", c.xdg_state_home);
        test::ScopedEnv home("HOME", c.home.string());
        set_log_path_for_testing(c.primary);
        const std::string entry = "start_processing error:\n" + c.what;
        log_err(entry);
        log_err(entry);
        set_log_path_for_testing({});
        EXPECT_EQ(read_all(c.expected), entry + "\n" + entry + "\n");
        std::filesystem::remove(c.expected);
        // Nothing went anywhere else.
        for (const auto& other :
             {dir / "prog/run_log.txt", dir / "state" / tail, dir / "home/.local/state" / tail}) {
            EXPECT_FALSE(std::filesystem::exists(other)) << other;
        }
    }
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
