// The error log, number reading and the text helpers.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/files.hpp"
#include "base/log.hpp"
#include "base/numbers.hpp"
#include "base/owner_mark.hpp"
#include "base/paths.hpp"
#include "base/strings.hpp"
#include "base/temp_folder.hpp"
#include "base/utf8.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

// Reads in binary mode, so line ends come back as they were written. A file that cannot be opened
// gives an empty string, which a caller sees as a plain mismatch with the text it expects.
std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each entry is two lines, and its body is built from one thread's number and letter: thread 2
// writes "thread 2 错误 " and 300 times "c". Text from two threads mixed within an entry therefore
// cannot match what the reading loop rebuilds.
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
                // The entry has no line end of its own. log_err adds it, which is what lets the
                // entries be read back line by line.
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
    // Reads one entry per turn. A lost or extra line shifts the pairs and fails the context check,
    // and a single line left at the end stops the loop uncounted, so the total below catches it.
    while (std::getline(lines, context) && std::getline(lines, body)) {
        ASSERT_EQ(context, "start_processing error:");
        // "thread " is seven characters long, so index 7 holds the thread's digit. This works for
        // up to ten threads, numbered 0 to 9. at() throws on a body that is too short, which fails
        // the test instead of reading past the end.
        const int t = body.at(7) - '0';
        ASSERT_EQ(body, "thread " + std::to_string(t) + " 错误 " +
                            std::string(300, static_cast<char>('a' + t)));
        ++entries;
    }
    EXPECT_EQ(entries, threads * per_thread);
    // The log path is reset while the temporary folder still exists, so later tests do not log
    // into a folder that is gone.
    set_log_path_for_testing({});
}

// Stands in the unnamed namespace inside vt, so its described name has to show both scopes, as the
// "own type" case expects.
struct CameraError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Every failure is described one way: the type as the code names it, then the message, or a
// detailed error's fuller log text.
TEST(ErrorLog, DescribeNamesTheTypeAndTheMessage) {
    // The throwers are stored as functions so that each exception is thrown inside the try block
    // of the loop. describe_current_exception can describe it only while a handler is running.
    const struct {
        std::string what;
        std::function<void()> thrower;
        std::string expected;
    } cases[] = {
        {"runtime_error", [] { throw std::runtime_error("无法打开"); },
         "std::runtime_error: 无法打开"},
        {"own type", [] { throw CameraError("no card"); },
         "vt::(anonymous namespace)::CameraError: no card"},
        {"detailed", [] { throw DetailedError("FFmpeg 编码失败：a", "FFmpeg 编码失败：a\nb"); },
         "vt::DetailedError: FFmpeg 编码失败：a\nb"},
        {"detailed without a log text", [] { throw DetailedError("shown"); },
         "vt::DetailedError: shown"},
        {"no std::exception", [] { throw 42; }, "unknown error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A thrower that returns normally reaches ADD_FAILURE. Catching by reference keeps the
        // thrown type, so a DetailedError caught as std::exception is still named as itself. The
        // int 42 is no std::exception and lands in the last handler, where there is no object to
        // pass to describe.
        try {
            c.thrower();
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::exception& e) {
            EXPECT_EQ(describe(e), c.expected);
            EXPECT_EQ(describe_current_exception(), c.expected);
        } catch (...) {
            EXPECT_EQ(describe_current_exception(), c.expected);
        }
    }
    EXPECT_EQ(describe_current_exception(), "unknown error");  // outside any catch
}

TEST(ErrorLog, AFailureIsOneEntryUnderItsContext) {
    test::TempDir dir;
    set_log_path_for_testing(dir / "run_log.txt");
    log_failure(JOB_LOG_CONTEXT, "std::runtime_error: 无法打开");
    // An empty message still makes a full entry: the context line, then an empty line. That is why
    // the expected text ends in two line ends.
    log_failure("update_preview", "");
    set_log_path_for_testing({});
    EXPECT_EQ(read_all(dir / "run_log.txt"),
              "start_processing error:\nstd::runtime_error: 无法打开\nupdate_preview error:\n\n");
}

TEST(ErrorLog, AnUnwritableLogIsIgnored) {
    test::TempDir dir;
    // The per-user fallback cannot be written either: a regular file stands where its folder
    // would be made.
    std::ofstream(dir / "blocked") << "a file";
    test::ScopedEnv state("XDG_STATE_HOME", path_to_utf8(dir / "blocked"));
    set_log_path_for_testing(dir / "missing_folder" / "run_log.txt");
    // Nothing is asserted about the call itself. The test relies on an exception from log_err
    // failing it, so returning quietly is the result wanted here.
    log_err("update_preview error:\nnothing happens");
    // The logger must not create the missing parent folder of the path it was given.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing_folder"));
    set_log_path_for_testing(dir.path());  // a folder, not a file
    log_err("still nothing");
    set_log_path_for_testing({});
}

#ifndef _WIN32
// The XDG rules of the fallback folder; on Windows it is %LOCALAPPDATA% (the tests below the
// POSIX ones).
TEST(ErrorLog, FallbackInThePerUserStateFolder) {
    struct Case {
        std::string xdg_state_home;
        std::filesystem::path home;
        std::filesystem::path expected;
    };
    // The XDG value is taken when it is an absolute path, even with no home folder. An empty or
    // relative value falls back to .local/state under the home folder, and with neither there is
    // no fallback, given as an empty path.
    const std::filesystem::path tail = "veltaro/video_timestamp_add/run_log.txt";
    const std::vector<Case> cases = {
        {"/srv/state", "/home/mei", "/srv/state" / tail},
        {"", "/home/mei", "/home/mei/.local/state" / tail},
        {"relative/state", "/home/mei", "/home/mei/.local/state" / tail},  // not absolute
        {"/srv/state", "", "/srv/state" / tail},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg_state_home + " | " + path_to_utf8(c.home));
        EXPECT_EQ(fallback_log_path(c.xdg_state_home, c.home), c.expected);
    }
}

TEST(ErrorLog, EntriesGoToTheStateFolderOnlyWhenTheProgramFolderIsUnwritable) {
    test::TempDir dir;
    // A regular file used as the parent folder makes the path below it impossible to create for
    // any user. Permission bits would not do, since root ignores them.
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
        {"writable", dir / "prog/run_log.txt", path_to_utf8(dir / "state"), dir / "home",
         dir / "prog/run_log.txt"},
        {"unwritable, XDG", dir / "a_file/run_log.txt", path_to_utf8(dir / "state"), dir / "home",
         dir / "state" / tail},
        {"unwritable, home", dir / "a_file/run_log.txt", std::nullopt, dir / "home",
         dir / "home/.local/state" / tail},
        {"unwritable, relative XDG", dir / "a_file/run_log.txt", "state", dir / "home",
         dir / "home/.local/state" / tail},
    };
    std::filesystem::create_directories(dir / "prog");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew for each case; std::nullopt means the variable is not set at all, which differs
        // from an empty value.
        test::ScopedEnv state("XDG_STATE_HOME", c.xdg_state_home);
        test::ScopedEnv home("HOME", path_to_utf8(c.home));
        set_log_path_for_testing(c.primary);
        const std::string entry = "start_processing error:\n" + c.what;
        log_err(entry);
        // The second, identical entry shows that the chosen file is appended to and not replaced,
        // and that the choice of file is the same for the second call.
        log_err(entry);
        set_log_path_for_testing({});
        EXPECT_EQ(read_all(c.expected), entry + "\n" + entry + "\n");
        // Removed before the loop below, which can then require that all three possible files are
        // absent. It also clears the way for the next case: the last two cases expect the same
        // file under the home folder and would otherwise add up.
        std::filesystem::remove(c.expected);
        // Nothing went anywhere else.
        for (const auto& other :
             {dir / "prog/run_log.txt", dir / "state" / tail, dir / "home/.local/state" / tail}) {
            EXPECT_FALSE(std::filesystem::exists(other)) << other;
        }
    }
}
#else
TEST(ErrorLog, EntriesGoToTheLocalAppDataFolderOnlyWhenTheProgramFolderIsUnwritable) {
    test::TempDir dir;
    std::ofstream(dir / "a_file") << "a file";
    const std::filesystem::path local = dir / path_from_utf8("本地 数据");
    const std::filesystem::path fallback =
        local / "veltaro" / "video_timestamp_add" / "run_log.txt";
    // Both cases share this value, so the primary path alone decides where an entry goes. The
    // folder does not exist yet, so the logger has to create it together with the folders below
    // it.
    test::ScopedEnv local_env("LOCALAPPDATA", path_to_utf8(local));
    struct Case {
        std::string what;
        std::filesystem::path primary;
        std::filesystem::path expected;  // the file that receives the entry
    };
    std::filesystem::create_directories(dir / "prog");
    const Case cases[] = {
        {"writable", dir / "prog" / "run_log.txt", dir / "prog" / "run_log.txt"},
        {"unwritable", dir / "a_file" / "run_log.txt", fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_log_path_for_testing(c.primary);
        const std::string entry = "start_processing error:\n" + c.what;
        log_err(entry);
        log_err(entry);
        set_log_path_for_testing({});
        EXPECT_EQ(read_all(c.expected), entry + "\n" + entry + "\n");
        // With the receiving file removed, any log file still found below was written by mistake.
        std::filesystem::remove(c.expected);
        for (const auto& other : {dir / "prog" / "run_log.txt", fallback}) {
            EXPECT_FALSE(std::filesystem::exists(other)) << other;
        }
    }
}
#endif

TEST(Numbers, IntegersAndDecimalsAsTyped) {
    struct IntCase {
        const char* text;
        std::optional<int> value;
    };
    // The whole text has to be a number: spaces around it and one sign are accepted, but a letter
    // after the digits, a fraction or a second sign gives no value. 99999999999 is beyond the
    // range of a 32-bit int and gives no value either, rather than a clamped or wrapped one.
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
    // The accepted values, such as 0.5 and -0.25, are exact in binary, so comparing them with ==
    // is sound. "inf" and "nan" are refused although the C library's number reading knows them,
    // which keeps callers from having to handle values that are not finite.
    const DecCase decs[] = {
        {"1.0", 1.0},          {" 1.5 ", 1.5},       {".5", 0.5},           {"2", 2.0},
        {"1e1", 10.0},         {"-0.25", -0.25},     {"abc", std::nullopt}, {"", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt}};
    for (const auto& c : decs) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_decimal(c.text), c.value);
    }
}

// Division that rounds down, as times before 1970 and negative ASS times want it: the quotient
// times the divisor plus the remainder gives the number back, and the remainder has the
// divisor's sign.
TEST(Numbers, FloorDivisionBorrowsFromTheQuotient) {
    struct Case {
        std::int64_t a;
        std::int64_t b;
        FloorDivision expected;
    };
    constexpr std::int64_t MICROS = 1'000'000;
    // C++ division rounds toward zero, so -7 / 2 gives -3 with remainder -1. Rounding down takes
    // one from the quotient and adds the divisor to the remainder: -4 and 1, since -4 * 2 + 1 =
    // -7. Likewise one second before three full days back, -259201 seconds, is day -4 at second
    // 86399.
    const Case cases[] = {
        {7, 2, {3, 1}},
        {-7, 2, {-4, 1}},
        {-8, 2, {-4, 0}},
        {7, -2, {-4, -1}},
        {-7, -2, {3, -1}},
        {0, 5, {0, 0}},
        {-1, MICROS, {-1, MICROS - 1}},
        {-MICROS, MICROS, {-1, 0}},
        {-86'400 * 3 - 1, 86'400, {-4, 86'399}},
        {INT64_MIN, 1000, {INT64_MIN / 1000 - 1, INT64_MIN % 1000 + 1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " / " + std::to_string(c.b));
        const FloorDivision d = floor_divide(c.a, c.b);
        EXPECT_EQ(d, c.expected);
        // For INT64_MIN the quotient rounded down, times 1000, lies below the smallest 64-bit
        // value. The multiplication would overflow, which is undefined for signed numbers, so this
        // case is checked by its expected result alone.
        if (c.a != INT64_MIN) {
            EXPECT_EQ(d.quotient * c.b + d.remainder, c.a);
        }
    }
}

TEST(Utf8, DecodingOfWellFormedAndBrokenSequences) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u32string code_points;  // what next_code_point reads, one call each
        std::string lossy;           // utf8_lossy
    };
    // Broken input is replaced byte by byte, not sequence by sequence: the two bytes left of a
    // truncated character read as two U+FFFD, and the three bytes of an encoded surrogate as
    // three. utf8_lossy drops the same bytes instead of replacing them. F4 8F BF BF is the last
    // valid code point, and F4 90 80 80 would be the one after it.
    const Case cases[] = {
        {"ascii", "a b", U"a b", "a b"},
        {"two to four bytes", "\xc3\xa9\xe6\x98\x9f\xf0\x9f\x98\x80", U"é星😀",
         "\xc3\xa9\xe6\x98\x9f\xf0\x9f\x98\x80"},
        {"stray continuation", "a\x80z", U"a\uFFFDz", "az"},
        {"truncated at the end", "\xe6\x98", U"\uFFFD\uFFFD", ""},
        {"overlong slash", "\xc0\xaf!", U"\uFFFD\uFFFD!", "!"},
        {"overlong three bytes", "\xe0\x80\xaf", U"\uFFFD\uFFFD\uFFFD", ""},
        {"surrogate", "\xed\xa0\x80", U"\uFFFD\uFFFD\uFFFD", ""},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD", ""},
        {"largest", "\xf4\x8f\xbf\xbf", U"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u32string read;
        // next_code_point moves i forward itself, so the loop has no step of its own. It ends only
        // because a broken byte also moves i on.
        for (std::size_t i = 0; i < c.bytes.size();) {
            read.push_back(next_code_point(c.bytes, i));
        }
        EXPECT_EQ(read, c.code_points);
        EXPECT_EQ(utf8_lossy(c.bytes), c.lossy);
    }
}

TEST(Utf8, CuttingByCharacters) {
    const std::string text = "ab星期一";
    // "a" and "b" take one byte each and each Chinese character three, so the characters start at
    // bytes 0, 1, 2, 5 and 8 of 11. The end of the text is not listed as a start.
    EXPECT_EQ(code_point_starts(text), (std::vector<std::size_t>{0, 1, 2, 5, 8}));
    // The count is in characters, not bytes: 3 gives "ab星", which is five bytes. A count beyond
    // the length gives the whole text.
    const std::pair<std::size_t, std::string> prefixes[] = {
        {0, ""}, {2, "ab"}, {3, "ab星"}, {5, "ab星期一"}, {50, "ab星期一"}};
    for (const auto& [n, expected] : prefixes) {
        SCOPED_TRACE(n);
        EXPECT_EQ(first_code_points(text, n), expected);
    }
}

TEST(Strings, AsciiTrimmingAndLowerCase) {
    // The last row starts with U+3000, the wide space of Chinese text. It is not ASCII, so it has
    // to stay.
    const std::pair<std::string_view, std::string_view> trims[] = {
        {" \t\n\r\f\vx y\v\f\r\n\t ", "x y"},
        {"", ""},
        {" \n ", ""},
        {"\xe3\x80\x80x", "\xe3\x80\x80x"}};
    for (const auto& [text, expected] : trims) {
        SCOPED_TRACE(text);
        EXPECT_EQ(trim_ascii(text), expected);
    }
    EXPECT_EQ(ascii_lower("MSYH.TTC Arial 星Ä"), "msyh.ttc arial 星Ä");
    // Goes through all 256 byte values. Those from 128 up are parts of UTF-8 characters, so they
    // must count as neither space nor digit and must not change in lower case, whatever the C
    // library says of them. The C functions get the int c and not ch, which could be negative, a
    // value they do not allow.
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        const char ch = static_cast<char>(c);
        EXPECT_EQ(is_ascii_space(ch), c < 128 && std::isspace(c) != 0);
        EXPECT_EQ(is_ascii_digit(ch), c < 128 && std::isdigit(c) != 0);
        EXPECT_EQ(ascii_lower(ch), static_cast<char>(c < 128 ? std::tolower(c) : c));
    }
}

// Messages show a path as the system writes it: a path a dialog gave with "/" reads with "\\"
// on Windows; elsewhere "/" is the system's own.
TEST(Paths, APathForDisplayHasTheSystemsSeparators) {
    // The second row mixes both separators. Outside Windows a backslash is an ordinary character
    // of a file name, so it has to stay as given there.
    struct Case {
        const char* given;
        const char* windows;
        const char* elsewhere;
    } cases[] = {
        {"C:/视频/旅行 1/clip.mp4", "C:\\视频\\旅行 1\\clip.mp4", "C:/视频/旅行 1/clip.mp4"},
        {"C:\\a/b\\c.mp4", "C:\\a\\b\\c.mp4", "C:\\a/b\\c.mp4"},
        {"/home/用户/v.mov", "\\home\\用户\\v.mov", "/home/用户/v.mov"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
#ifdef _WIN32
        EXPECT_EQ(path_for_display(path_from_utf8(c.given)), c.windows);
#else
        EXPECT_EQ(path_for_display(path_from_utf8(c.given)), c.elsewhere);
#endif
    }
}

TEST(Paths, Utf8TextAndPathsConvertBothWays) {
    test::TempDir dir;
    const std::string folder = path_to_utf8(dir.path()) + "/视频 文件夹";
    const std::filesystem::path made = path_from_utf8(folder);
    ASSERT_TRUE(std::filesystem::create_directories(made));
    std::ofstream(made / path_from_utf8("片段 1.mkv")) << "x";
    // The name is taken from the folder listing, so it has been through the file system and is not
    // just the text given above. The folder was newly made and holds this one file, so the first
    // entry is the right one.
    const auto entry = *std::filesystem::directory_iterator(made);
    EXPECT_EQ(path_to_utf8(entry.path().filename()), "片段 1.mkv");
    EXPECT_EQ(entry.path(), path_from_utf8(folder + "/片段 1.mkv"));
    EXPECT_EQ(path_from_utf8(path_to_utf8(entry.path())), entry.path());
}

TEST(Utf16, ConvertsBothWaysAndReplacesWhatCannotBeConverted) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    // U+1F3AC shows the surrogate arithmetic: less 0x10000 it is 0xF3AC, whose upper ten bits give
    // D83C and lower ten bits DFAC.
    const Case both_ways[] = {
        {"", u""},
        {"video 1.mkv", u"video 1.mkv"},
        {"视频 文件夹/片段 1.mkv", u"视频 文件夹/片段 1.mkv"},
        {"\xF0\x9F\x8E\xAC clip", u"\U0001F3AC clip"},  // beyond the BMP: a surrogate pair
        {"\xC3\xA9\xE2\x82\xAC\xF4\x8F\xBF\xBF", u"\u00E9\u20AC\U0010FFFF"},
    };
    for (const Case& c : both_ways) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(utf16_from_utf8(c.utf8), c.utf16);
        EXPECT_EQ(utf8_from_utf16(c.utf16), c.utf8);
    }
    // Bytes that are not UTF-8 and unpaired surrogates become U+FFFD, one for each.
    EXPECT_EQ(utf16_from_utf8("a\xFF\xC3"
                              "b\xED\xA0\x80"),
              u"a\uFFFD\uFFFDb\uFFFD\uFFFD\uFFFD");
    // D800 is a first half followed by a plain letter, and DC00 a second half with no first half
    // before it. The array has no terminating zero, so its length is passed below.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00};
    // The literal is split before "b" because a \x escape takes in all hex digits that follow, and
    // b is one of them.
    EXPECT_EQ(utf8_from_utf16(std::u16string(lone, 4)),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
}

// Folders and files named in Chinese, with spaces, as users name them.
TEST(Files, OpenReadAndAppendUnderChineseNames) {
    test::TempDir dir;
    const std::filesystem::path folder = dir / path_from_utf8("我的 文件/字幕 目录");
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    const std::filesystem::path file = folder / path_from_utf8("日志 文件.txt");
    {
        // Opened in a block of its own, so that the file is closed, and its buffered text written,
        // before it is opened again. The binary modes keep "\n" from becoming "\r\n" on Windows,
        // which the comparison below depends on.
        const FilePtr out = open_file(file, "wb");
        ASSERT_NE(out, nullptr);
        std::fputs("第一行\n", out.get());
    }
    {
        const FilePtr out = open_file(file, "ab");
        ASSERT_NE(out, nullptr);
        std::fputs("second\n", out.get());
    }
    EXPECT_EQ(read_file(file), "第一行\nsecond\n");
    EXPECT_EQ(read_file(folder / "missing.txt"), std::nullopt);
    EXPECT_EQ(open_file(folder / "missing.txt", "rb"), nullptr);
    EXPECT_EQ(read_file(folder), std::nullopt);  // a folder is not a file to read
}

TEST(Files, EnvironmentValuesAsUtf8) {
    test::TempDir dir;
    const std::string chinese = path_to_utf8(dir.path()) + "/视频 工具/bin";
    test::ScopedEnv set("VT_TEST_VALUE", chinese);
    test::ScopedEnv empty("VT_TEST_EMPTY", "");
    // env_utf8 tells an unset variable (no value) from an empty one (an empty string), while
    // env_path gives an empty path for both.
    test::ScopedEnv unset("VT_TEST_UNSET", std::nullopt);
    EXPECT_EQ(env_utf8("VT_TEST_VALUE"), chinese);
    EXPECT_EQ(env_path("VT_TEST_VALUE"), path_from_utf8(chinese));
#ifndef _WIN32  // Windows removes a variable that is set empty
    EXPECT_EQ(env_utf8("VT_TEST_EMPTY"), "");
#endif
    EXPECT_EQ(env_path("VT_TEST_EMPTY"), std::filesystem::path());
    EXPECT_EQ(env_utf8("VT_TEST_UNSET"), std::nullopt);
    EXPECT_EQ(env_path("VT_TEST_UNSET"), std::filesystem::path());
}

TEST(ErrorLog, EntriesReachALogInAChineseFolder) {
    test::TempDir dir;
    const std::filesystem::path folder = dir / path_from_utf8("程序 目录");
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    set_log_path_for_testing(folder / "run_log.txt");
    log_err("update_preview error:\n无法打开 字体");
    log_err("start_processing error:\nsecond");
    set_log_path_for_testing({});
    EXPECT_EQ(read_file(folder / "run_log.txt"),
              "update_preview error:\n无法打开 字体\nstart_processing error:\nsecond\n");
}

TEST(ErrorLog, FallbackUnderAChineseStateFolder) {
    test::TempDir dir;
    const std::string state = path_to_utf8(dir.path()) + "/状态 目录";
#ifdef _WIN32
    test::ScopedEnv local("LOCALAPPDATA", state);
#else
    test::ScopedEnv xdg("XDG_STATE_HOME", state);
#endif
    // Called without arguments, the function takes its folder from the environment, unlike the
    // form with two arguments tested above, so the variable has to be set first.
    EXPECT_EQ(fallback_log_path(),
              path_from_utf8(state + "/veltaro/video_timestamp_add/run_log.txt"));
}

// Scratch folders: new and empty each time, named by the prefix, private to the user, also
// under a Chinese folder name; nothing when the parent folder is missing.
TEST(TempFolder, NewPrivateFoldersUnderAChineseParent) {
    test::TempDir dir;
    const std::filesystem::path parent = dir / path_from_utf8("临时 文件");
    ASSERT_TRUE(std::filesystem::create_directory(parent));
    // The same parent and prefix are used twice, so the two folders can differ only in the part
    // added after the prefix.
    const auto first = make_private_temp_folder(parent, "ts_rotation_");
    const auto second = make_private_temp_folder(parent, "ts_rotation_");
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*first, *second);
    for (const auto& folder : {*first, *second}) {
        EXPECT_EQ(folder.parent_path(), parent);
        const std::string name = path_to_utf8(folder.filename());
        // Six characters follow the prefix, which is counted in bytes here.
        EXPECT_EQ(name.size(), std::string("ts_rotation_").size() + 6) << name;
        EXPECT_EQ(name.rfind("ts_rotation_", 0), 0u) << name;
        EXPECT_TRUE(std::filesystem::is_directory(folder));
        EXPECT_TRUE(std::filesystem::is_empty(folder));
#ifndef _WIN32
        const auto perms = std::filesystem::status(folder).permissions();
        // The mask leaves the nine permission bits and drops others, such as a set-group-ID bit a
        // folder can inherit from its parent. What remains must be exactly 0700.
        EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
#endif
    }
    EXPECT_EQ(make_private_temp_folder(dir / "missing", "ts_rotation_"), std::nullopt);
}

// Marks of owners that are surely gone: an id no process has, and this process's id with
// another start time (the id reused after the owner ended).
std::vector<OwnerMark> gone_owners() {
    const OwnerMark self = this_process_mark();
    // The second mark has the id of a process that is running, so the start time alone can show
    // that its owner is gone. A check of the id by itself would take it for alive.
    return {OwnerMark{2147480000, 1}, OwnerMark{self.pid, self.started + 1}};
}

TEST(OwnerMark, TellsAGoneOwnerFromALiveOne) {
    const OwnerMark self = this_process_mark();
    EXPECT_GT(self.pid, 0);
    EXPECT_FALSE(owner_is_gone(self));
    for (const OwnerMark& gone : gone_owners()) {
        SCOPED_TRACE(owner_mark_text(gone));
        EXPECT_TRUE(owner_is_gone(gone));
    }
    EXPECT_EQ(parse_owner_mark(owner_mark_text(self)), self);
    // The text has to be exactly two decimal numbers joined by "x". "0x5" has that shape but is
    // refused for its process id of 0, and nothing may stand before, between or after the parts,
    // not even a space.
    for (const char* text :
         {"", "x", "12x", "x34", "0x5", "-1x5", "1x5x6", " 1x5", "1x5 ", "ax1"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_owner_mark(text), std::nullopt);
    }
}

// The next job to an output removes the temporary files that a run whose owner is gone left
// for that output; the files of a running owner, of another output, links and other names stay.
TEST(SiblingTemps, TheNextJobRemovesWhatAGoneOwnerLeft) {
    test::TempDir dir;
    const std::filesystem::path output = dir / path_from_utf8("旅行 视频.mp4");
    const std::string self = owner_mark_text(this_process_mark());
    struct Case {
        std::string name;
        bool stays;
    };
    // Each row differs in one part from a name that would be removed: stem, tag, owner mark, "-",
    // hex number, extension. This shows that all of these parts are checked, not just the
    // beginning of the name.
    std::vector<Case> cases = {
        {"旅行 视频.part-" + self + "-1a2b.mp4", true},  // this running process's
        {"其他.part-2147480000x1-1a2b.mp4", true},       // another output's
        {"旅行 视频.part-2147480000x1-1a2b.mkv", true},  // another extension's
        {"旅行 视频.part-3fa9c1.mp4", true},             // no owner mark
        {"旅行 视频.part-2147480000x1-zz.mp4", true},    // not a random number
        {"旅行 视频.tmp-2147480000x1-1a2b.mp4", true},   // another tag
    };
    for (const OwnerMark& gone : gone_owners()) {
        cases.push_back({"旅行 视频.part-" + owner_mark_text(gone) + "-9f.mp4", false});
    }
    for (const Case& c : cases) {
        std::ofstream(dir / path_from_utf8(c.name)) << "partial";
    }
#ifndef _WIN32
    // A link named as a stale file is not followed or removed.
    std::ofstream(dir / "kept.txt") << "kept";
    std::filesystem::create_symlink(dir / "kept.txt",
                                    dir / path_from_utf8("旅行 视频.part-2147480000x1-77.mp4"));
    // Added after the loop that writes the files. That loop would otherwise put a regular file
    // under this name, and the link could not be made.
    cases.push_back({"旅行 视频.part-2147480000x1-77.mp4", true});
#endif
    // Two, one for each mark of gone_owners(). The count alone would not show which files went, so
    // each name is checked below.
    EXPECT_EQ(remove_stale_sibling_temps(output, "part"), 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // symlink_status looks at the link itself. Following it would test kept.txt and miss that
        // the link had been removed.
        const auto status = std::filesystem::symlink_status(dir / path_from_utf8(c.name));
        EXPECT_EQ(std::filesystem::exists(status), c.stays);
    }
    // A new temporary file carries this process's mark and is not taken for a stale one.
    const auto made = make_sibling_temp_file(output, "part");
    EXPECT_EQ(path_to_utf8(made.filename()).rfind("旅行 视频.part-" + self + "-", 0), 0u);
    // The stale files are already gone and the new file's owner is this running process, so there
    // is nothing to remove.
    EXPECT_EQ(remove_stale_sibling_temps(output, "part"), 0);
    EXPECT_TRUE(std::filesystem::exists(made));
}

// Output names up to the system's limit of 255 bytes get a temporary name that fits it too
// (the stem shortened, never inside a character, the extension kept), which the next job
// still recognises as the same output's.
TEST(SiblingTemps, LongNamesUpToTheLimitGetATemporaryName) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::string stem;
    };
    const Case cases[] = {
        {"ASCII, 242 bytes", std::string(238, 'a')},
        {"ASCII, 255 bytes", std::string(251, 'b')},
        {"CJK, 254 bytes",
         [] {
             std::string s;
             for (int i = 0; i < 250 / 3; ++i) {
                 s += "视";
             }
             return s;
         }()},
        {"short", "clip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path output = dir / path_from_utf8(c.stem + ".mp4");
        const auto temp = make_sibling_temp_file(output, "part");
        const std::string name = path_to_utf8(temp.filename());
        EXPECT_LE(name.size(), 255u) << name;
        EXPECT_EQ(temp.extension(), ".mp4");
        // utf8_lossy drops the bytes of a character that was cut, so the name comes back unchanged
        // only if it was shortened between characters.
        EXPECT_EQ(utf8_lossy(name), name) << "cut inside a character";
        const auto tag = name.find(".part-");
        ASSERT_NE(tag, std::string::npos) << name;
        // rfind with position 0 tests for a beginning: what stands before the tag must be the
        // start of the output's own stem.
        EXPECT_EQ(c.stem.rfind(name.substr(0, tag), 0), 0u) << name;
        // A stem shorter than 190 bytes has to be kept whole, so "clip" needs all four of its
        // bytes. A longer one may be shortened, but not below 190.
        EXPECT_GE(tag, std::min<std::size_t>(c.stem.size(), 190)) << "shortened more than needed";
        // A killed run's file for this output is found again by the next job.
        const std::string stale = name.substr(0, tag) + ".part-2147480000x1-1.mp4";
        std::ofstream(dir / path_from_utf8(stale)) << "partial";
        // Exactly one is removed: the file made just above, whose shortened stem has to be matched
        // to the full output name. The temporary file in temp has the same stem but carries this
        // process's mark, so it stays.
        EXPECT_EQ(remove_stale_sibling_temps(output, "part"), 1);
        // The file's real name: the system took it.
        EXPECT_TRUE(std::filesystem::is_regular_file(temp));
        std::filesystem::remove(temp);
    }
}

}  // namespace
}  // namespace vt
