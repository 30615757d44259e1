#include "text/caption.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "text_test_util.hpp"

// Counts the allocations made while `counting` is set, to hold the caption writer to its promise
// of not allocating once the output string has room. Every form that frees with free() is
// replaced, the non-throwing one included (std::stable_sort's buffer comes from it): under
// AddressSanitizer a form left out would allocate with the sanitizer's own operator and be
// freed here, which it reports as a mismatch.
namespace {
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace vt {
namespace {

const DateTime THURSDAY = make_dt(2025, 8, 7, 14, 1, 0);
const std::string DEFAULT_PATTERN = "%Y-%m-%d %H:%M:%S";

struct Options {
    std::string custom = {};
    bool custom_last = false;
    bool weekday = false;
    bool weekday_right = false;
    std::string separator = " ";
};

TextOptions to_text_options(const Options& o) {
    TextOptions options;
    options.custom_text = o.custom;
    options.custom_after_date = o.custom_last;
    options.weekday_enabled = o.weekday;
    options.weekday_after_date = o.weekday_right;
    options.separator = o.separator;
    return options;
}

struct CaptionCase {
    std::string pattern;
    Options options;
    std::string expected;
};

void expect_captions(const CaptionCase* begin, const CaptionCase* end) {
    for (const CaptionCase* c = begin; c != end; ++c) {
        const TextOptions options = to_text_options(c->options);
        SCOPED_TRACE("pattern \"" + c->pattern + "\", custom \"" + options.custom_text +
                     (options.custom_after_date ? "\" last" : "\" first") + ", weekday " +
                     (options.weekday_enabled ? "on" : "off") + ", weekday right " +
                     (options.weekday_after_date ? "on" : "off") + ", separator \"" +
                     options.separator + "\"");
        EXPECT_EQ(compose_display_text(THURSDAY, c->pattern, options), c->expected);
        // The in-place form writes the same, replacing what the string held.
        std::string out = "previous caption";
        compose_display_text(out, THURSDAY, c->pattern, options);
        EXPECT_EQ(out, c->expected);
    }
}

TEST(CaptionTest, OrdersPiecesByTheOptions) {
    const std::string DATE_ONLY = "%Y-%m-%d";
    const std::string TIME_FIRST = "%H:%M:%S %Y-%m-%d";
    const std::string NO_DATE = "%H:%M:%S";
    const CaptionCase cases[] = {
        // Weekday off: F, C/F, F/C.
        {DEFAULT_PATTERN, {}, "2025-08-07 14:01:00"},
        {DEFAULT_PATTERN, {.custom = "X"}, "X 2025-08-07 14:01:00"},
        {DEFAULT_PATTERN, {.custom = "X", .custom_last = true}, "2025-08-07 14:01:00 X"},
        // Weekday before the whole text: [C/]W/F[/C].
        {DEFAULT_PATTERN, {.weekday = true}, "星期四 2025-08-07 14:01:00"},
        {DEFAULT_PATTERN, {.custom = "X", .weekday = true}, "X 星期四 2025-08-07 14:01:00"},
        {DEFAULT_PATTERN,
         {.custom = "X", .custom_last = true, .weekday = true},
         "星期四 2025-08-07 14:01:00 X"},
        // Weekday between date and time: [C/]D/W/T[/C]; the space before %H is trimmed.
        {DEFAULT_PATTERN, {.weekday = true, .weekday_right = true}, "2025-08-07 星期四 14:01:00"},
        {DEFAULT_PATTERN,
         {.custom = "X", .weekday = true, .weekday_right = true},
         "X 2025-08-07 星期四 14:01:00"},
        {DEFAULT_PATTERN,
         {.custom = "X", .custom_last = true, .weekday = true, .weekday_right = true},
         "2025-08-07 星期四 14:01:00 X"},
        {"%Y年%m月%d日\u3000%H时%M分",
         {.weekday = true, .weekday_right = true},
         "2025年08月07日 星期四 14时01分"},
        {"%Y-%m-%dT%H:%M:%S",
         {.weekday = true, .weekday_right = true},
         "2025-08-07 星期四 T14:01:00"},
        // Pattern without a time part: [C/]D/W[/C].
        {DATE_ONLY, {.weekday = true, .weekday_right = true}, "2025-08-07 星期四"},
        {DATE_ONLY,
         {.custom = "X", .custom_last = true, .weekday = true, .weekday_right = true},
         "2025-08-07 星期四 X"},
        {DATE_ONLY, {.weekday = true}, "星期四 2025-08-07"},
        // Time before any date text (empty date part): [C/]F/W[/C].
        {TIME_FIRST, {.weekday = true, .weekday_right = true}, "14:01:00 2025-08-07 星期四"},
        {TIME_FIRST,
         {.custom = "X", .weekday = true, .weekday_right = true},
         "X 14:01:00 2025-08-07 星期四"},
        {TIME_FIRST,
         {.custom = "X", .custom_last = true, .weekday = true, .weekday_right = true},
         "14:01:00 2025-08-07 星期四 X"},
        // A pattern without a date shows no weekday: as weekday off.
        {NO_DATE, {.weekday = true}, "14:01:00"},
        {NO_DATE, {.weekday = true, .weekday_right = true}, "14:01:00"},
        {NO_DATE, {.custom = "X", .weekday = true, .weekday_right = true}, "X 14:01:00"},
        {"%Y-%M-%d", {.weekday = true}, "2025-01-07"},
    };
    expect_captions(std::begin(cases), std::end(cases));
}

TEST(CaptionTest, SeparatorEscapesAndEmptySeparator) {
    const CaptionCase cases[] = {
        // Backslash-n and backslash-t typed in the entry become a line feed and a tab.
        {DEFAULT_PATTERN,
         {.weekday = true, .weekday_right = true, .separator = R"(\n\t)"},
         "2025-08-07\n\t星期四\n\t14:01:00"},
        {DEFAULT_PATTERN,
         {.custom = "X", .custom_last = true, .weekday = true, .separator = R"(\n)"},
         "星期四\n2025-08-07 14:01:00\nX"},
        // Other backslashes stay; "\\n" is a backslash and a line feed, as replacing "\n" gives.
        {DEFAULT_PATTERN, {.custom = "X", .separator = R"( \x )"}, "X \\x 2025-08-07 14:01:00"},
        {DEFAULT_PATTERN, {.custom = "X", .separator = R"(\\n)"}, "X\\\n2025-08-07 14:01:00"},
        {DEFAULT_PATTERN, {.custom = "X", .separator = R"(\)"}, "X\\2025-08-07 14:01:00"},
        {DEFAULT_PATTERN, {.custom = "X", .separator = " | "}, "X | 2025-08-07 14:01:00"},
        // An empty separator joins the pieces directly.
        {DEFAULT_PATTERN,
         {.custom = "X", .weekday = true, .weekday_right = true, .separator = ""},
         "X2025-08-07星期四14:01:00"},
        {DEFAULT_PATTERN,
         {.custom = "X", .weekday = true, .separator = ""},
         "X星期四2025-08-07 14:01:00"},
    };
    expect_captions(std::begin(cases), std::end(cases));
}

TEST(CaptionTest, RejectedPatternFallsBackToTheDefault) {
    const CaptionCase cases[] = {
        {"%H:%M %", {}, "2025-08-07 14:01:00"},
        // The weekday test uses the fallback pattern, which shows a date.
        {"%H:%M %", {.weekday = true}, "星期四 2025-08-07 14:01:00"},
        {"%Y-%m-%d %H:%M %",
         {.weekday = true, .weekday_right = true},
         "2025-08-07 星期四 14:01:00"},
        {"%", {.custom = "X", .custom_last = true}, "2025-08-07 14:01:00 X"},
        // An empty pattern means the default.
        {"", {.weekday = true}, "星期四 2025-08-07 14:01:00"},
    };
    expect_captions(std::begin(cases), std::end(cases));
}

TEST(CaptionTest, FallbackPatternComesFromTheOptions) {
    TextOptions options;
    options.default_time_format = "%Y/%m/%d";
    EXPECT_EQ(compose_display_text(THURSDAY, "", options), "2025/08/07");
    EXPECT_EQ(compose_display_text(THURSDAY, "%H%", options), "2025/08/07");
    // Should the default itself be unwritable, the caption still shows the date and time.
    options.default_time_format = "%Y%";
    EXPECT_EQ(compose_display_text(THURSDAY, "%H%", options), "2025-08-07 14:01:00");
}

TEST(CaptionTest, CaptionAdvancesWithTheClock) {
    const TextOptions options;
    const DateTime later = add_microseconds(THURSDAY, 36'000'000'000LL - 1);  // 10 h less 1 us
    EXPECT_EQ(compose_display_text(later, "%Y-%m-%d %H:%M:%S.%f", options),
              "2025-08-08 00:00:59.999999");
}

TEST(CaptionTest, DoesNotAllocateOnceTheStringHasRoom) {
    const TextOptions plain;
    const TextOptions busy = to_text_options({.custom = "机位 A",
                                              .custom_last = true,
                                              .weekday = true,
                                              .weekday_right = true,
                                              .separator = R"(\n\t)"});
    const TextOptions weekday_first = to_text_options({.custom = "X", .weekday = true});
    std::string out;
    out.reserve(256);
    DateTime dt = THURSDAY;
    counting = true;
    for (int frame = 0; frame < 100; ++frame) {
        compose_display_text(out, dt, DEFAULT_PATTERN, plain);
        compose_display_text(out, dt, DEFAULT_PATTERN, busy);
        compose_display_text(out, dt, "%Y年%m月%d日 %a %H:%M:%S.%f", weekday_first);
        compose_display_text(out, dt, "%H:%M %", weekday_first);  // the fallback path too
        dt = add_microseconds(dt, 40'000);
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(out, "X 星期四 2025-08-07 14:01:03");
}

}  // namespace
}  // namespace vt
