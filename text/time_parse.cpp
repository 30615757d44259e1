#include "text/time_format.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "base/strings.hpp"
#include "text/local_time.hpp"
#include "text/white_space.hpp"

namespace vt {
namespace {

// ---------------------------------------------------------------------------------------------
// What a pattern asks for

// The values a text can give. Two directives that fill the same slot must agree.
enum Slot : int {
    YEAR,         // %Y
    YEAR2,        // %y, 0-99
    CENTURY,      // %C
    ISO_YEAR,     // %G
    ISO_YEAR2,    // %g
    MONTH,        // %m %b %B %h
    DAY,          // %d %e
    YEAR_DAY,     // %j
    HOUR24,       // %H %k
    HOUR12,       // %I %l
    PM,           // %p %P: 0 for AM, 1 for PM
    MINUTE,       // %M
    SECOND,       // %S
    MICRO,        // %f
    WEEKDAY,      // %a %A %u %w, as ISO weekday 1-7
    WEEK_SUNDAY,  // %U
    WEEK_MONDAY,  // %W
    ISO_WEEK,     // %V
    OFFSET,       // %z %Z, seconds east of UTC
    SLOT_COUNT
};

enum class NameSet { weekday, month, am_pm };

struct Token {
    enum class Kind { literal, space, number, fraction, names, offset, zone, epoch };
    Kind kind = Kind::literal;
    std::string text;  // literal bytes
    Slot slot = YEAR;
    int min_digits = 1;
    int max_digits = 2;
    int low = 0;
    int high = 99;
    bool lead_spaces = false;  // space padding may come before the digits or the name
    bool sunday_zero = false;  // %w: 0 is Sunday, stored as ISO 7
    NameSet names = NameSet::weekday;
};

struct NumberField {
    char conversion;
    Slot slot;
    int natural_width;  // digits the formatter writes without flags
    int low;
    int high;
    // Exactly natural_width digits unless a flag or width says otherwise. The C library writes
    // %C and %G without padding before the year 1000.
    bool exact;
    bool space_padded;  // the formatter pads with spaces (%e %k %l)
};

constexpr NumberField NUMBER_FIELDS[] = {
    {'Y', YEAR, 4, 1, 9999, true, false},       {'y', YEAR2, 2, 0, 99, true, false},
    {'C', CENTURY, 2, 0, 99, false, false},     {'G', ISO_YEAR, 4, 1, 9999, false, false},
    {'g', ISO_YEAR2, 2, 0, 99, true, false},    {'m', MONTH, 2, 1, 12, false, false},
    {'d', DAY, 2, 1, 31, false, false},         {'e', DAY, 2, 1, 31, false, true},
    {'j', YEAR_DAY, 3, 1, 366, false, false},   {'H', HOUR24, 2, 0, 23, false, false},
    {'k', HOUR24, 2, 0, 23, false, true},       {'I', HOUR12, 2, 1, 12, false, false},
    {'l', HOUR12, 2, 1, 12, false, true},       {'M', MINUTE, 2, 0, 59, false, false},
    {'S', SECOND, 2, 0, 59, false, false},      {'u', WEEKDAY, 1, 1, 7, false, false},
    {'w', WEEKDAY, 1, 0, 6, false, false},      {'U', WEEK_SUNDAY, 2, 0, 53, false, false},
    {'W', WEEK_MONDAY, 2, 0, 53, false, false}, {'V', ISO_WEEK, 2, 1, 53, false, false},
};

const NumberField* number_field(char conversion) {
    for (const NumberField& field : NUMBER_FIELDS) {
        if (field.conversion == conversion) {
            return &field;
        }
    }
    return nullptr;
}

// How the formatter writes the composite directives: as the "C" locale does, on every system
// and in every locale (the E forms too).
std::string_view composite_format(char conversion) {
    switch (conversion) {
        case 'c':
            return "%a %b %e %H:%M:%S %Y";
        case 'x':
            return "%m/%d/%y";
        case 'X':
            return "%H:%M:%S";
        default:
            return "%I:%M:%S %p";
    }
}

// Turns a pattern into tokens; nothing when the pattern holds something that cannot be read.
class Compiler {
public:
    std::optional<std::vector<Token>> run(std::string_view pattern) {
        if (!compile(pattern, 0)) {
            return std::nullopt;
        }
        return std::move(tokens_);
    }

private:
    void add_literal(std::string_view bytes) {
        if (!tokens_.empty() && tokens_.back().kind == Token::Kind::literal) {
            tokens_.back().text.append(bytes);
            return;
        }
        Token t;
        t.kind = Token::Kind::literal;
        t.text = std::string(bytes);
        tokens_.push_back(std::move(t));
    }

    void add_space() {
        if (!tokens_.empty() && tokens_.back().kind == Token::Kind::space) {
            return;
        }
        Token t;
        t.kind = Token::Kind::space;
        tokens_.push_back(std::move(t));
    }

    // Each field directive may appear once: which of two values would count?
    bool first_use(char conversion) {
        return !std::exchange(seen_[static_cast<unsigned char>(conversion)], true);
    }

    bool compile(std::string_view pattern, int depth) {
        std::size_t i = 0;
        while (i < pattern.size()) {
            if (const std::size_t n = space_at(pattern, i)) {
                add_space();
                i += n;
                continue;
            }
            if (pattern[i] != '%') {
                add_literal(pattern.substr(i, 1));
                ++i;
                continue;
            }
            const auto d = read_directive(pattern, i);
            if (!d) {
                return false;  // a lone '%' (or its flags) at the end
            }
            if (d->width > MAX_DIRECTIVE_WIDTH) {
                return false;  // wider than the formatter writes
            }
            if (static_cast<unsigned char>(d->conversion) >= 0x80) {
                // The formatter keeps a '%' before a non-ASCII character as typed.
                add_literal(pattern.substr(i, d->length - 1));
                i += d->length - 1;
                continue;
            }
            const char conversion = d->conversion;
            const char modifier = d->modifier;
            i += d->length;
            // The C library writes a modifier it does not allow on a conversion as it stands,
            // and a zone with one (like one with flags or a width) as the machine's own.
            constexpr std::string_view E_CONVERSIONS = "cCnprRstTuxXyYP";
            constexpr std::string_view O_CONVERSIONS = "bBCdegGhHIjklmMnprRsStTuUVwWyP";
            if ((modifier == 'E' && E_CONVERSIONS.find(conversion) == std::string_view::npos) ||
                (modifier == 'O' && O_CONVERSIONS.find(conversion) == std::string_view::npos)) {
                return false;
            }
            if (!directive(conversion, d->flags, d->width, depth)) {
                return false;
            }
        }
        return true;
    }

    bool directive(char conversion, std::string_view flags, int width, int depth) {
        // The last padding flag counts; '-' leaves out padding, but still fills a given width
        // with spaces.
        const std::size_t last_pad = flags.find_last_of("_-0");
        const char pad = last_pad == std::string_view::npos ? 0 : flags[last_pad];
        if (const NumberField* field = number_field(conversion)) {
            if (!first_use(conversion)) {
                return false;
            }
            Token t;
            t.kind = Token::Kind::number;
            t.slot = field->slot;
            t.low = field->low;
            t.high = field->high;
            t.sunday_zero = conversion == 'w';
            const bool plain = flags.empty() && width == 0;
            t.max_digits = std::max(field->natural_width, width);
            t.min_digits = plain && field->exact ? field->natural_width : 1;
            t.lead_spaces =
                pad == '_' || (pad == '-' && width > 0) || (pad == 0 && field->space_padded);
            tokens_.push_back(std::move(t));
            return true;
        }
        const auto names = [&](NameSet set) {
            Token t;
            t.kind = Token::Kind::names;
            t.names = set;
            t.lead_spaces = width > 0;
            tokens_.push_back(std::move(t));
            return true;
        };
        const auto expand = [&](std::string_view expansion) {
            // Composites hold only plain directives; the bound is a guard all the same.
            return depth < 4 && compile(expansion, depth + 1);
        };
        switch (conversion) {
            // With flags or a width these are padded like fields; such patterns are not read.
            case '%':
                if (!flags.empty() || width > 0) {
                    return false;
                }
                add_literal("%");
                return true;
            case 'n':
            case 't':
                if (!flags.empty() || width > 0) {
                    return false;
                }
                add_space();
                return true;
            case 'f': {
                // The C library does not know %f: with flags or a width the formatter leaves
                // the directive as it stands.
                if (!first_use(conversion) || !flags.empty() || width > 0) {
                    return false;
                }
                Token t;
                t.kind = Token::Kind::fraction;
                t.slot = MICRO;
                tokens_.push_back(std::move(t));
                return true;
            }
            case 'a':
            case 'A':
                return first_use(conversion) && names(NameSet::weekday);
            case 'b':
            case 'B':
            case 'h':
                return first_use(conversion == 'h' ? 'b' : conversion) && names(NameSet::month);
            case 'p':
            case 'P':
                return first_use(conversion) && names(NameSet::am_pm);
            case 'z':
            case 'Z': {
                // With flags or a width the C library writes the machine's own zone, which
                // does not name the value's offset.
                if (!first_use(conversion) || !flags.empty() || width > 0) {
                    return false;
                }
                Token t;
                t.kind = conversion == 'z' ? Token::Kind::offset : Token::Kind::zone;
                t.slot = OFFSET;
                tokens_.push_back(std::move(t));
                return true;
            }
            case 's': {
                // Read as the formatter writes it without flags or a width; with them the
                // padding makes one more form not worth reading.
                if (!first_use(conversion) || !flags.empty() || width > 0) {
                    return false;
                }
                Token t;
                t.kind = Token::Kind::epoch;
                tokens_.push_back(std::move(t));
                return true;
            }
            case 'D':
                return expand("%m/%d/%y");
            case 'F':
                return expand("%Y-%m-%d");
            case 'T':
                return expand("%H:%M:%S");
            case 'R':
                return expand("%H:%M");
            case 'c':
            case 'x':
            case 'X':
            case 'r':
                return expand(composite_format(conversion));
            default:
                return false;  // the formatter copies unknown conversions as they stand
        }
    }

    std::vector<Token> tokens_;
    bool seen_[128] = {};
};

// ---------------------------------------------------------------------------------------------
// Names

struct Name {
    std::string text;
    int value;
};

std::vector<Name> name_table(NameSet set) {
    std::vector<Name> out;
    // The names of the user's locale are accepted too ("四", "8月", "上午").
    const LocaleTimeNames locale = locale_time_names();
    const auto add = [&out](std::string text, int value) {
        if (!text.empty()) {
            out.push_back({std::move(text), value});
        }
    };
    switch (set) {
        case NameSet::weekday: {
            static constexpr const char* ENGLISH[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                      "Thursday", "Friday", "Saturday"};
            static constexpr const char* CHINESE_DIGITS[] = {"日", "一", "二", "三",
                                                             "四", "五", "六"};
            for (int w = 0; w < 7; ++w) {
                const int iso = w == 0 ? 7 : w;
                add(locale.weekdays[w], iso);
                add(locale.short_weekdays[w], iso);
                add(ENGLISH[w], iso);
                add(std::string(ENGLISH[w], 3), iso);
                add(std::string("星期") + CHINESE_DIGITS[w], iso);
                add(std::string("周") + CHINESE_DIGITS[w], iso);
            }
            add("星期天", 7);
            add("周天", 7);
            break;
        }
        case NameSet::month: {
            static constexpr const char* ENGLISH[] = {
                "January", "February", "March",     "April",   "May",      "June",
                "July",    "August",   "September", "October", "November", "December"};
            for (int m = 0; m < 12; ++m) {
                add(locale.months[m], m + 1);
                add(locale.short_months[m], m + 1);
                add(ENGLISH[m], m + 1);
                add(std::string(ENGLISH[m], 3), m + 1);
            }
            break;
        }
        case NameSet::am_pm:
            // Letters match without regard to case, so these take "am" and "pm" too.
            add("AM", 0);
            add("PM", 1);
            add(locale.am, 0);
            add(locale.pm, 1);
            break;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Matching

struct Fields {
    std::array<std::optional<int>, SLOT_COUNT> slots{};
    std::optional<std::int64_t> epoch;

    bool set(Slot slot, int value) {
        auto& held = slots[static_cast<std::size_t>(slot)];
        if (held && *held != value) {
            return false;
        }
        held = value;
        return true;
    }
    std::optional<int> get(Slot slot) const { return slots[static_cast<std::size_t>(slot)]; }
};

std::optional<DateTime> resolve(const Fields& f);

// Backtracking matcher: the whole text must match the whole token list, and the fields read
// must name one real date-time. Every token whose width varies tries its readings from the
// longest, like a regular expression's alternation, and recurses on the rest, so that adjacent
// fields such as "%H%M%S" find the split that lets the whole text match and agree.
class Matcher {
public:
    Matcher(const std::vector<Token>& tokens, std::string_view text)
        : tokens_(tokens), text_(text) {}

    std::optional<DateTime> run() {
        if (match(0, 0, Fields{})) {
            return result_;
        }
        return std::nullopt;
    }

private:
    // Value of the `count` digits at text position `t`, or -1 when they are not all digits. A
    // value past DIGITS_CEILING (more than any field holds, though a field can be
    // MAX_DIRECTIVE_WIDTH digits wide) stays at the ceiling.
    std::int64_t digits_at(std::size_t t, std::size_t count) const {
        constexpr std::int64_t DIGITS_CEILING = 1'000'000'000'000'000;
        if (t + count > text_.size()) {
            return -1;
        }
        std::int64_t value = 0;
        for (std::size_t k = 0; k < count; ++k) {
            if (!is_ascii_digit(text_[t + k])) {
                return -1;
            }
            value = std::min(value * 10 + (text_[t + k] - '0'), DIGITS_CEILING);
        }
        return value;
    }

    bool matches_at(std::size_t t, std::string_view word) const {
        if (t + word.size() > text_.size()) {
            return false;
        }
        for (std::size_t k = 0; k < word.size(); ++k) {
            if (ascii_lower(word[k]) != ascii_lower(text_[t + k])) {
                return false;
            }
        }
        return true;
    }

    const std::vector<Name>& names(NameSet set) {
        auto& table = tables_[static_cast<std::size_t>(set)];
        if (!table) {
            table = name_table(set);
            // Longest first, so "Thursday" is tried before "Thu".
            std::stable_sort(table->begin(), table->end(), [](const Name& a, const Name& b) {
                return a.text.size() > b.text.size();
            });
        }
        return *table;
    }

    std::size_t skip_spaces(std::size_t t) const {
        while (t < text_.size() && text_[t] == ' ') {
            ++t;
        }
        return t;
    }

    // Offsets: ±HH[[:]MM[[:]SS]]; appends (length, seconds) for every reading at `t`, longest
    // first.
    void offset_readings(std::size_t t, std::vector<std::pair<std::size_t, int>>& out) const {
        if (t >= text_.size() || (text_[t] != '+' && text_[t] != '-')) {
            return;
        }
        const int sign = text_[t] == '-' ? -1 : 1;
        const std::int64_t hours = digits_at(t + 1, 2);
        if (hours < 0 || hours > 23) {
            return;
        }
        std::vector<std::pair<std::size_t, int>> found;
        found.emplace_back(3, sign * static_cast<int>(hours) * 3600);
        for (const bool colons : {true, false}) {
            std::size_t p = t + 3;
            if (colons) {
                if (p >= text_.size() || text_[p] != ':') {
                    continue;
                }
                ++p;
            }
            const std::int64_t minutes = digits_at(p, 2);
            if (minutes < 0 || minutes > 59) {
                continue;
            }
            p += 2;
            const int hm = static_cast<int>(hours * 3600 + minutes * 60);
            found.emplace_back(p - t, sign * hm);
            if (colons && (p >= text_.size() || text_[p] != ':')) {
                continue;
            }
            const std::int64_t seconds = digits_at(p + (colons ? 1 : 0), 2);
            if (seconds >= 0 && seconds <= 59) {
                found.emplace_back(p + (colons ? 3 : 2) - t,
                                   sign * (hm + static_cast<int>(seconds)));
            }
        }
        std::stable_sort(found.begin(), found.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        out.insert(out.end(), found.begin(), found.end());
    }

    bool try_readings(std::size_t k, const std::vector<std::pair<std::size_t, int>>& readings,
                      std::size_t t, const Fields& f, Slot slot, bool allow_none) {
        for (const auto& [length, value] : readings) {
            Fields g = f;
            if (g.set(slot, value) && match(k + 1, t + length, g)) {
                return true;
            }
        }
        return allow_none && match(k + 1, t, f);
    }

    bool match(std::size_t k, std::size_t t, Fields f) {
        while (k < tokens_.size()) {
            const Token& token = tokens_[k];
            switch (token.kind) {
                case Token::Kind::literal:
                    if (!matches_at(t, token.text)) {
                        return false;
                    }
                    t += token.text.size();
                    ++k;
                    continue;
                case Token::Kind::space:
                    // White space takes one or more white-space characters. Nothing that can
                    // follow starts with white space except a space-padded field, which takes
                    // no padding then, so taking them all loses no match.
                    if (space_at(text_, t) == 0) {
                        return false;
                    }
                    while (const std::size_t n = space_at(text_, t)) {
                        t += n;
                    }
                    ++k;
                    continue;
                case Token::Kind::number: {
                    const std::size_t start = token.lead_spaces ? skip_spaces(t) : t;
                    for (int width = token.max_digits; width >= token.min_digits; --width) {
                        const std::int64_t value =
                            digits_at(start, static_cast<std::size_t>(width));
                        if (value < token.low || value > token.high) {
                            continue;
                        }
                        int stored = static_cast<int>(value);
                        if (token.sunday_zero && stored == 0) {
                            stored = 7;
                        }
                        Fields g = f;
                        if (g.set(token.slot, stored) &&
                            match(k + 1, start + static_cast<std::size_t>(width), g)) {
                            return true;
                        }
                    }
                    return false;
                }
                case Token::Kind::fraction:
                    for (std::size_t width = 6; width >= 1; --width) {
                        std::int64_t value = digits_at(t, width);
                        if (value < 0) {
                            continue;
                        }
                        for (std::size_t d = width; d < 6; ++d) {
                            value *= 10;  // "5" is five tenths
                        }
                        Fields g = f;
                        if (g.set(MICRO, static_cast<int>(value)) && match(k + 1, t + width, g)) {
                            return true;
                        }
                    }
                    return false;
                case Token::Kind::names: {
                    const std::size_t start = token.lead_spaces ? skip_spaces(t) : t;
                    const Slot slot = token.names == NameSet::weekday ? WEEKDAY
                                      : token.names == NameSet::month ? MONTH
                                                                      : PM;
                    std::vector<std::pair<std::size_t, int>> readings;
                    for (const Name& name : names(token.names)) {
                        if (matches_at(start, name.text)) {
                            readings.emplace_back(start - t + name.text.size(), name.value);
                        }
                    }
                    return try_readings(k, readings, t, f, slot, false);
                }
                case Token::Kind::offset: {
                    std::vector<std::pair<std::size_t, int>> readings;
                    offset_readings(t, readings);
                    if (t < text_.size() && (text_[t] == 'Z' || text_[t] == 'z')) {
                        readings.emplace_back(1, 0);
                    }
                    // The formatter writes nothing for a value without an offset.
                    return try_readings(k, readings, t, f, OFFSET, true);
                }
                case Token::Kind::zone: {
                    std::vector<std::pair<std::size_t, int>> readings;
                    for (const std::string_view zone : {"UTC", "GMT"}) {
                        if (matches_at(t, zone)) {
                            offset_readings(t + zone.size(), readings);
                            for (auto& r : readings) {
                                r.first += zone.size();
                            }
                            readings.emplace_back(zone.size(), 0);
                            break;
                        }
                    }
                    if (t < text_.size() && text_[t] == 'Z') {
                        readings.emplace_back(1, 0);
                    }
                    return try_readings(k, readings, t, f, OFFSET, true);
                }
                case Token::Kind::epoch: {
                    const bool negative = t < text_.size() && text_[t] == '-';
                    const std::size_t start = t + (negative ? 1 : 0);
                    for (std::size_t width = 12; width >= 1; --width) {
                        const std::int64_t value = digits_at(start, width);
                        if (value < 0) {
                            continue;
                        }
                        Fields g = f;
                        const std::int64_t seconds = negative ? -value : value;
                        if (g.epoch && *g.epoch != seconds) {
                            continue;
                        }
                        g.epoch = seconds;
                        if (match(k + 1, start + width, g)) {
                            return true;
                        }
                    }
                    return false;
                }
            }
        }
        if (t != text_.size()) {
            return false;
        }
        auto resolved = resolve(f);
        if (!resolved) {
            return false;
        }
        result_ = *resolved;
        return true;
    }

    const std::vector<Token>& tokens_;
    std::string_view text_;
    DateTime result_;
    std::array<std::optional<std::vector<Name>>, 3> tables_;
};

// ---------------------------------------------------------------------------------------------
// From fields to a date-time

int pivot_year(int two_digits) {
    return two_digits < 69 ? 2000 + two_digits : 1900 + two_digits;
}

std::optional<DateTime> local_time_of(std::int64_t seconds) {
    return local_from_unix_seconds(seconds);
}

std::optional<int> resolve_year(const Fields& f) {
    const auto y4 = f.get(YEAR);
    const auto y2 = f.get(YEAR2);
    const auto century = f.get(CENTURY);
    if (y4) {
        if ((y2 && *y4 % 100 != *y2) || (century && *y4 / 100 != *century)) {
            return std::nullopt;
        }
        return *y4;
    }
    if (century) {
        return *century * 100 + y2.value_or(0);
    }
    if (y2) {
        return pivot_year(*y2);
    }
    return 1900;
}

// The date as days from 1970-01-01; nothing when the fields name no day or disagree.
std::optional<std::int64_t> resolve_date(const Fields& f, int year) {
    const auto month = f.get(MONTH);
    const auto day = f.get(DAY);
    const auto year_day = f.get(YEAR_DAY);
    const auto weekday = f.get(WEEKDAY);
    if (month || day) {
        const int m = month.value_or(1);
        const int d = day.value_or(1);
        if (!is_valid_date(year, m, d)) {
            return std::nullopt;
        }
        const std::int64_t days = days_from_civil(year, m, d);
        if (year_day && days - days_from_civil(year, 1, 1) + 1 != *year_day) {
            return std::nullopt;
        }
        return days;
    }
    const std::int64_t jan1 = days_from_civil(year, 1, 1);
    if (year_day) {
        if (*year_day > (is_leap_year(year) ? 366 : 365)) {
            return std::nullopt;
        }
        return jan1 + *year_day - 1;
    }
    if (const auto week = f.get(ISO_WEEK)) {
        int iso_year = year;
        const auto g4 = f.get(ISO_YEAR);
        const auto g2 = f.get(ISO_YEAR2);
        if (g4) {
            if (g2 && *g4 % 100 != *g2) {
                return std::nullopt;
            }
            iso_year = *g4;
        } else if (g2) {
            iso_year = f.get(CENTURY) ? *f.get(CENTURY) * 100 + *g2 : pivot_year(*g2);
        }
        if (iso_year < 1 || iso_year > 9999) {
            return std::nullopt;
        }
        const std::int64_t monday = iso_week1_monday(iso_year);
        if (monday + (*week - 1) * 7 >= iso_week1_monday(iso_year + 1)) {
            return std::nullopt;  // the year has no such week
        }
        return monday + (*week - 1) * 7 + (weekday.value_or(1) - 1);
    }
    const int jan1_weekday = iso_weekday_of_day(jan1);
    std::optional<std::int64_t> days;
    if (const auto week = f.get(WEEK_SUNDAY)) {
        // Week 1 starts on the year's first Sunday; days before it are week 0.
        const int first_sunday = (7 - jan1_weekday % 7) % 7;
        days = jan1 + first_sunday + (*week - 1) * 7 + weekday.value_or(7) % 7;
    } else if (const auto week = f.get(WEEK_MONDAY)) {
        const int first_monday = (8 - jan1_weekday) % 7;
        days = jan1 + first_monday + (*week - 1) * 7 + (weekday.value_or(1) - 1);
    } else {
        return jan1;
    }
    // These weeks count within the year: a week and weekday that fall outside it name no day
    // of it (week 0 of a year that starts on a Sunday, say).
    if (*days < jan1 || *days >= days_from_civil(year + 1, 1, 1)) {
        return std::nullopt;
    }
    return days;
}

std::optional<int> resolve_hour(const Fields& f) {
    const auto h24 = f.get(HOUR24);
    const auto h12 = f.get(HOUR12);
    const auto pm = f.get(PM);
    if (h24) {
        if ((h12 && *h24 % 12 != *h12 % 12) || (pm && (*h24 >= 12) != (*pm == 1))) {
            return std::nullopt;
        }
        return *h24;
    }
    if (h12) {
        // Without %p an %I hour counts as AM, so 12 is midnight.
        return *h12 % 12 + (pm.value_or(0) == 1 ? 12 : 0);
    }
    return 0;
}

// The date and time the calendar fields give (without %s), whole seconds.
std::optional<DateTime> resolve_calendar(const Fields& f) {
    const auto year = resolve_year(f);
    if (!year || *year < 1 || *year > 9999) {
        return std::nullopt;
    }
    const auto days = resolve_date(f, *year);
    const auto hour = resolve_hour(f);
    if (!days || !hour) {
        return std::nullopt;
    }
    DateTime dt = civil_from_days(*days);
    if (!is_valid_date(dt.year, dt.month, dt.day)) {
        return std::nullopt;
    }
    // An ISO week can reach into the next or last calendar year; a year read as well must be
    // the day's own.
    if ((f.get(YEAR) || f.get(YEAR2)) && dt.year != *year) {
        return std::nullopt;
    }
    dt.hour = *hour;
    dt.minute = f.get(MINUTE).value_or(0);
    dt.second = f.get(SECOND).value_or(0);
    return dt;
}

// The local date and time of the %s value, when the calendar fields read with it name the same
// moment: filled in from it where they are missing, they must resolve to it.
std::optional<DateTime> resolve_epoch(const Fields& f) {
    const auto local = local_time_of(*f.epoch);
    if (!local || !is_valid_date(local->year, local->month, local->day)) {
        return std::nullopt;
    }
    Fields calendar = f;
    calendar.epoch.reset();
    for (const auto& [slot, value] : {std::pair{YEAR, local->year},
                                      {MONTH, local->month},
                                      {DAY, local->day},
                                      {HOUR24, local->hour},
                                      {MINUTE, local->minute},
                                      {SECOND, local->second}}) {
        if (!calendar.get(slot)) {
            calendar.set(slot, value);
        }
    }
    const auto named = resolve_calendar(calendar);
    if (!named || named->year != local->year || named->month != local->month ||
        named->day != local->day || named->hour != local->hour || named->minute != local->minute ||
        named->second != local->second) {
        return std::nullopt;
    }
    return local;
}

std::optional<DateTime> resolve(const Fields& f) {
    auto dt = f.epoch ? resolve_epoch(f) : resolve_calendar(f);
    if (!dt) {
        return std::nullopt;
    }
    dt->microsecond = f.get(MICRO).value_or(0);
    if (const auto offset = f.get(OFFSET)) {
        dt->utc_offset_seconds = *offset;
    }
    return dt;
}

}  // namespace

std::optional<DateTime> parse_strict(std::string_view text, std::string_view pattern) {
    const auto tokens = Compiler().run(pattern);
    if (!tokens) {
        return std::nullopt;
    }
    return Matcher(*tokens, text).run();
}

std::optional<DateTime> read_start_time(std::string_view s, std::string_view fmt) {
    const std::string_view text = trim_space(s);
    const std::string_view own = trim_space(fmt);
    if (!own.empty()) {
        if (auto dt = parse_strict(text, own)) {
            return dt;
        }
    }
    for (const std::string_view candidate : COMMON_TIME_FORMATS) {
        if (auto dt = parse_strict(text, candidate)) {
            return dt;
        }
    }
    return parse_iso8601(text);
}

DateTime try_parse_datetime(std::string_view s, std::string_view fmt) {
    return read_start_time(s, fmt).value_or(now_local());
}

}  // namespace vt
