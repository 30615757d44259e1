// The formatter writes every directive itself, and writes it as the GNU C library's strftime
// does in the "C" locale, byte for byte, for every flag, width and modifier: checked here
// against glibc itself where the tests run on glibc, and everywhere against a digest of glibc's
// text for the same table, so that a build for another system (whose C library writes other
// text or rejects these directives) is held to the same captions.

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "text/local_time.hpp"
#include "text/time_format.hpp"
#include "text_test_util.hpp"

#if defined(__GLIBC__)
#include "tests/support/time_zone.hpp"
#endif

namespace vt {
namespace {

// Dates that reach every branch: before 1000 (unpadded %C and %G), the first Gregorian years
// Windows cannot hold, before 1900 and 1970, leap days, the ends of ISO years that belong to
// the next or the last year, Sundays and Mondays around week 0, the 32-bit limits, the year
// 9999; midnight, noon and the hours around them.
const DateTime DATES[] = {
    make_dt(1, 1, 1, 0, 0, 0),         make_dt(72, 1, 5, 0, 0, 7),
    make_dt(999, 12, 31, 23, 59, 59),  make_dt(1000, 1, 1, 12, 0, 0),
    make_dt(1600, 2, 29, 11, 59, 59),  make_dt(1899, 12, 31, 13, 5, 6),
    make_dt(1900, 1, 1, 0, 0, 0),      make_dt(1901, 12, 13, 20, 45, 52),
    make_dt(1969, 12, 31, 23, 59, 59), make_dt(1970, 1, 1, 0, 0, 0),
    make_dt(2000, 2, 29, 12, 0, 0),    make_dt(2008, 12, 29, 1, 2, 3),
    make_dt(2010, 1, 3, 9, 8, 7),      make_dt(2021, 1, 3, 22, 0, 1),
    make_dt(2024, 12, 30, 12, 30, 0),  make_dt(2025, 8, 7, 14, 1, 9),
    make_dt(2027, 1, 1, 23, 59, 58),   make_dt(2038, 1, 19, 3, 14, 8),
    make_dt(9999, 12, 31, 23, 59, 59),
};

const char* const FLAGS[] = {"", "-", "_", "0", "^", "#", "^#", "-^", "_#", "0^", "#_0", "0-"};
const char* const WIDTHS[] = {"", "1", "3", "5", "12", "40"};
const char* const MODIFIERS[] = {"", "E", "O"};

// The directives the program writes itself (%Y %y %m %d %H %I %M %S %f %p %%, and %z, %Z, which
// write the value's own offset) are written by its own rules rather than as glibc would: %Y
// always has 4 digits.
bool written_by_own_rules(const std::string& directive) {
    return directive.size() == 2 &&
           std::string_view("YymdHIMSfp%zZ").find(directive[1]) != std::string_view::npos;
}

// Every directive: each flag set, width and modifier before each printable
// character (digits excepted, which would read as a width), inside brackets so that what
// follows a directive is plain text.
std::vector<std::string> all_directives(bool with_epoch) {
    std::vector<std::string> out;
    for (char c = ' '; c <= '~'; ++c) {
        if (c >= '0' && c <= '9') {
            continue;
        }
        if (c == 's' && !with_epoch) {
            continue;
        }
        for (const char* flags : FLAGS) {
            for (const char* width : WIDTHS) {
                for (const char* modifier : MODIFIERS) {
                    const std::string directive = std::string("%") + flags + width + modifier + c;
                    if (!written_by_own_rules(directive)) {
                        out.push_back(directive);
                    }
                }
            }
        }
    }
    return out;
}

std::string write(const DateTime& dt, const std::string& pattern) {
    std::string out;
    EXPECT_TRUE(try_append_formatted(out, dt, pattern)) << pattern;
    return out;
}

// FNV-1a, 64 bits.
void mix(std::uint64_t& hash, std::string_view bytes) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
}

// The digest of glibc 2.36's text (Debian 12, "C" locale) for every directive of
// all_directives(false) at every date of DATES, in that order, each as "[directive]" and its
// text. %s is left out: it depends on the computer's zone.
constexpr std::uint64_t GLIBC_DIGEST = 0x7bbb9e754cfe04d8;

// The digest of the texts that `text_of` gives for every directive but %s.
template <typename TextOf>
std::uint64_t digest_of(TextOf text_of) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    std::size_t count = 0;
    for (const std::string& directive : all_directives(false)) {
        const std::string pattern = "[" + directive + "]";
        mix(hash, pattern);
        for (const DateTime& dt : DATES) {
            mix(hash, text_of(dt, pattern));
            mix(hash, "\n");
            ++count;
        }
    }
    EXPECT_GT(count, 100'000u);
    return hash;
}

TEST(StrftimeCompatibility, EveryDirectiveWritesTheSameTextEverywhere) {
    const std::uint64_t hash = digest_of(write);
    EXPECT_EQ(hash, GLIBC_DIGEST) << std::hex << "digest 0x" << hash;
}

// The seconds since 1970 follow the computer's zone rules, before 1970 too.
TEST(StrftimeCompatibility, EpochSecondsFollowTheZoneRules) {
    for (const DateTime& dt : DATES) {
        SCOPED_TRACE(testing::PrintToString(dt));
        const std::int64_t seconds = unix_seconds_from_local(dt);
        EXPECT_EQ(format_datetime(dt, "%s"), std::to_string(seconds));
        EXPECT_EQ(local_from_unix_seconds(seconds), dt);
    }
}

#if defined(__GLIBC__)

// What glibc's strftime writes for `pattern` at `dt`, in the "C" locale the tests run in.
std::string glibc_text(const DateTime& dt, const std::string& pattern) {
    std::tm tm{};
    tm.tm_year = dt.year - 1900;
    tm.tm_mon = dt.month - 1;
    tm.tm_mday = dt.day;
    tm.tm_hour = dt.hour;
    tm.tm_min = dt.minute;
    tm.tm_sec = dt.second;
    tm.tm_wday = iso_weekday(dt) % 7;
    tm.tm_yday = static_cast<int>(days_from_civil(dt.year, dt.month, dt.day) -
                                  days_from_civil(dt.year, 1, 1));
    tm.tm_isdst = -1;
    char buffer[1024];
    // A leading space tells an empty text from a failure.
    const std::string format = " " + pattern;
    const std::size_t n = std::strftime(buffer, sizeof buffer, format.c_str(), &tm);
    EXPECT_GT(n, 0u) << pattern;
    return n > 0 ? std::string(buffer + 1, n - 1) : std::string();
}

// The digest above is glibc's own.
TEST(StrftimeCompatibility, TheDigestIsGlibcs) {
    EXPECT_EQ(digest_of(glibc_text), GLIBC_DIGEST);
}

TEST(StrftimeCompatibility, EveryDirectiveWritesWhatGlibcWrites) {
    // Zones east and west of UTC, one with daylight saving time, for %s.
    for (const char* zone : {"UTC0", "CST-8", "EST5EDT,M3.2.0,M11.1.0"}) {
        test::ScopedTimeZone tz(zone);
        std::size_t mismatches = 0;
        std::size_t reported = 0;
        for (const std::string& directive : all_directives(true)) {
            const std::string pattern = "[" + directive + "]";
            for (const DateTime& dt : DATES) {
                const std::string expected = glibc_text(dt, pattern);
                const std::string written = write(dt, pattern);
                if (written == expected) {
                    continue;
                }
                ++mismatches;
                // The first date of each directive that differs, for at most 60 directives.
                if (reported < 60) {
                    ++reported;
                    ADD_FAILURE() << zone << ": \"" << pattern << "\" at "
                                  << testing::PrintToString(dt) << " wrote \"" << written
                                  << "\", glibc \"" << expected << "\"";
                }
                break;
            }
        }
        EXPECT_EQ(mismatches, 0u) << zone;
    }
}

// Whole patterns of several directives, literal text and CJK characters.
TEST(StrftimeCompatibility, WholePatternsWriteWhatGlibcWrites) {
    test::ScopedTimeZone tz("CST-8");
    const std::string patterns[] = {
        "%e %C %F %T %s %-d %k",
        "%a, %d %b %EY %T",
        "%c | %x | %X | %r | %D | %R",
        "%^c %#A %^B %10b %-10e",
        "%G-W%V-%u (%g) %U/%W %j %w",
        "第%j天 星期%u %l:%M %P",
        "%Ec %EC %Ex %EX %Ey %EY %Od %Oe %OH %OI %Om %OM %OS %Ou %OU %OV %Ow %OW %Oy",
        "%_3d%_5H%-5M%05S%-Ey%_Oy",
        "%q %5q %^Ea %OY %Ez%Oz%5Z|%_z|",
        "%n%t%5n%3t",
    };
    for (const std::string& pattern : patterns) {
        for (const DateTime& dt : DATES) {
            SCOPED_TRACE("\"" + pattern + "\" at " + testing::PrintToString(dt));
            EXPECT_EQ(write(dt, pattern), glibc_text(dt, pattern));
        }
    }
}

#endif

}  // namespace
}  // namespace vt
