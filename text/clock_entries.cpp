/*
 * Turns the typed texts of the clock settings into numbers and writes such numbers back as text.
 * Typed input first goes through plain, alone or inside trimmed, so later steps meet one kind of
 * space and ASCII signs. A correction is then read left to right by a Reader, whose position the
 * small helpers share and advance; a rate loses its prefix or suffix and leaves its digits to
 * parse_decimal. Text that cannot be read comes back as an empty optional, and nothing is kept
 * between calls.
 */
#include "text/clock_entries.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/numbers.hpp"
#include "text/time_format.hpp"
#include "text/white_space.hpp"

namespace vt {
namespace {

constexpr std::int64_t MICROS_PER_SECOND = 1'000'000;
constexpr std::int64_t SECONDS_PER_DAY = 86'400;
constexpr std::string_view DAY = "天";

// The text with every white space as one ASCII space and the full-width forms of the signs and
// the colon as their ASCII ones, so the reader below sees plain ASCII around its digits.
std::string plain(std::string_view text) {
    static constexpr std::pair<std::string_view, char> WIDE[] = {
        {"\xEF\xBC\x9A", ':'}, {"\xE2\x88\x92", '-'}, {"\xEF\xBC\x8B", '+'}, {"\xEF\xBC\x8D", '-'}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // A non-zero result is the byte length of the white space at i, so a space of several
        // bytes becomes one ' '.
        if (const std::size_t n = space_at(text, i)) {
            out += ' ';
            i += n;
            continue;
        }
        bool wide = false;
        for (const auto& [form, ascii] : WIDE) {
            // Near the end substr returns fewer bytes than the form has, so the comparison fails
            // without reading past the text.
            if (text.substr(i, form.size()) == form) {
                out += ascii;
                i += form.size();
                wide = true;
                break;
            }
        }
        if (!wide) {
            // Other bytes are copied singly, which leaves multi-byte text such as "天" intact for
            // the later match.
            out += text[i++];
        }
    }
    return out;
}

// A cursor over text it does not own: the string behind the view must outlive it. Most reads skip
// spaces first, but colon_next and step do not, so "8:30" is read as a time and "8 :30" is
// refused.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}
    void skip_spaces() {
        while (pos_ < text_.size() && text_[pos_] == ' ') {
            ++pos_;
        }
    }
    bool at_end() {
        skip_spaces();
        return pos_ == text_.size();
    }
    // On a mismatch the token stays unread, though the spaces before it are already skipped.
    // Callers can therefore try one token after another.
    bool take(std::string_view s) {
        skip_spaces();
        if (text_.substr(pos_, s.size()) == s) {
            pos_ += s.size();
            return true;
        }
        return false;
    }
    // +1, -1, or 0 when no sign follows.
    int sign() {
        if (take("+")) {
            return 1;
        }
        return take("-") ? -1 : 0;
    }
    bool next_is_digit() {
        skip_spaces();
        return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9';
    }
    // Digits right here (no spaces skipped before them unless `skip`), from `least` to `most`
    // of them.
    std::optional<std::int64_t> number(bool skip = true, std::size_t most = 9,
                                       std::size_t least = 1) {
        if (skip) {
            skip_spaces();
        }
        std::int64_t value = 0;
        std::size_t n = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' && n < most) {
            value = value * 10 + (text_[pos_++] - '0');
            ++n;
        }
        // A digit left over after `most` digits is a failure, not the start of the next part:
        // "8:300" does not become 8:30 and a stray 0. The default of nine digits also keeps later
        // products, such as days times 86400, well inside int64.
        if (n < least || (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')) {
            return std::nullopt;
        }
        return value;
    }
    bool colon_next() { return pos_ < text_.size() && text_[pos_] == ':'; }
    // Looks at neither the end nor the character, so call it only once colon_next has returned
    // true.
    void step() { ++pos_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The rest of a time after its hours: ":MM" or ":MM:SS", in seconds with the hours.
std::optional<std::int64_t> time_after_hours(Reader& in, std::int64_t hours) {
    if (!in.colon_next()) {
        return std::nullopt;
    }
    in.step();
    // Exactly two digits, directly after the colon: "8:05" reads, "8:5" and "8: 05" do not.
    const auto minutes = in.number(false, 2, 2);
    if (!minutes || *minutes > 59) {
        return std::nullopt;
    }
    std::int64_t seconds = 0;
    if (in.colon_next()) {
        in.step();
        const auto s = in.number(false, 2, 2);
        if (!s || *s > 59) {
            return std::nullopt;
        }
        seconds = *s;
    }
    // The hours have no upper limit of 23 here: "36:00" gives 129600 seconds.
    return hours * 3600 + *minutes * 60 + seconds;
}

std::optional<std::int64_t> time_part(Reader& in) {
    const auto hours = in.number();
    if (!hours) {
        return std::nullopt;
    }
    // The colon is compulsory on this path, so "1 天 8" is refused although a lone "8" counts as
    // hours.
    return time_after_hours(in, *hours);
}

std::string trimmed(std::string_view text) {
    const std::string s = plain(text);
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::optional<std::int64_t> parse_clock_offset(std::string_view text) {
    const std::string s = plain(text);
    Reader in(s);
    if (in.at_end()) {
        return 0;
    }
    const int lead = in.sign();
    // The first number may be days or hours; only what follows it decides, so it is held until the
    // branches below.
    const auto first = in.number();
    if (!first) {
        return std::nullopt;
    }
    std::int64_t seconds = 0;
    // No sign counts as plus.
    const int whole = lead == 0 ? 1 : lead;
    if (in.colon_next()) {
        const auto t = time_after_hours(in, *first);
        if (!t) {
            return std::nullopt;
        }
        seconds = whole * *t;
    } else if (in.take(DAY) || in.take("d") || in.take("D")) {
        seconds = whole * *first * SECONDS_PER_DAY;
        if (!in.at_end()) {
            const int own = in.sign();
            const auto t = time_part(in);
            if (!t) {
                return std::nullopt;
            }
            // A sign of its own overrides the leading one for the time alone: "+1 天 -08:00:00" is
            // 86400 - 28800 = 57600 s. Without one the leading sign carries over: "-1 天 08:00:00"
            // is -115200 s.
            seconds += (own == 0 ? whole : own) * *t;
        }
    } else if (in.next_is_digit()) {
        // "D HH:MM:SS": the leading sign for the whole.
        const auto t = time_part(in);
        // A digit can only follow here after a space, since number refuses a run of digits it
        // cannot finish. "-1 08:00:00" becomes -(86400 + 28800) = -115200 s.
        if (!t) {
            return std::nullopt;
        }
        seconds = whole * (*first * SECONDS_PER_DAY + *t);
    } else {
        seconds = whole * *first * 3600;
    }
    // Text left over rejects the whole entry. The limit itself is still accepted, and checking it
    // before the multiplication keeps the microseconds within int64.
    if (!in.at_end() || std::llabs(seconds) > MAX_CLOCK_OFFSET_DAYS * SECONDS_PER_DAY) {
        return std::nullopt;
    }
    return seconds * MICROS_PER_SECOND;
}

std::string clock_offset_text(std::int64_t micros) {
    // Division truncates toward zero, so -1.5 s shows as "-00:00:01" and anything under a second
    // either way as "0".
    const std::int64_t seconds = micros / MICROS_PER_SECOND;
    if (seconds == 0) {
        return "0";
    }
    const char* sign = seconds < 0 ? "-" : "+";
    const std::int64_t size = std::llabs(seconds);
    const std::int64_t days = size / SECONDS_PER_DAY;
    const std::int64_t rest = size % SECONDS_PER_DAY;
    char time[32];
    std::snprintf(time, sizeof time, "%s%02lld:%02lld:%02lld", sign,
                  static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                  static_cast<long long>(rest % 60));
    if (days == 0) {
        return time;
    }
    // The sign is written before the days and again before the time, because the parser lets the
    // time's own sign win: -115200 s gives "-1 天 -08:00:00", and 86400 s just "+1 天".
    std::string text(sign);
    text.append(std::to_string(days)).append(" ").append(DAY);
    if (rest != 0) {
        text.append(" ").append(time);
    }
    return text;
}

double TimeRate::per_second(double fps) const {
    if (seconds_per_frame) {
        // A per-frame value takes precedence over factor: 2 s a frame at 30 fps is 60 caption
        // seconds per video second.
        return *seconds_per_frame * (fps > 0 ? fps : 25.0);
    }
    return factor;
}

std::optional<TimeRate> parse_time_rate(std::string_view text) {
    std::string s = trimmed(text);
    if (s.empty()) {
        return TimeRate{};
    }
    // NaN fails both comparisons and is refused along with values out of range.
    const auto in_range = [](double v) { return v >= MIN_TIME_RATE && v <= MAX_TIME_RATE; };
    constexpr std::string_view EACH_FRAME = "每帧";
    constexpr std::string_view SECONDS = "秒";
    if (s.rfind(EACH_FRAME, 0) == 0) {
        std::string rest = s.substr(EACH_FRAME.size());
        // The closing "秒" is optional. It is compared as a whole string because it takes several
        // bytes.
        if (rest.size() >= SECONDS.size() &&
            rest.compare(rest.size() - SECONDS.size(), SECONDS.size(), SECONDS) == 0) {
            rest.resize(rest.size() - SECONDS.size());
        }
        const auto n = parse_decimal(rest);
        if (!n || !in_range(*n)) {
            return std::nullopt;
        }
        TimeRate rate;
        // factor keeps its default of 1; per_second ignores it once this is set.
        rate.seconds_per_frame = *n;
        return rate;
    }
    for (std::string_view suffix : {"倍", "x", "X", "×"}) {
        // At least one byte must remain before the suffix, and the break removes one suffix at
        // most. Doing this before the slash is sought lets "1/8x" read as 0.125.
        if (s.size() > suffix.size() &&
            s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0) {
            s.resize(s.size() - suffix.size());
            break;
        }
    }
    std::optional<double> factor;
    if (const auto slash = s.find('/'); slash != std::string::npos) {
        const auto a = parse_decimal(std::string_view(s).substr(0, slash));
        const auto b = parse_decimal(std::string_view(s).substr(slash + 1));
        // A zero divisor leaves factor empty, which the check below turns into a refusal.
        if (a && b && *b != 0) {
            factor = *a / *b;
        }
    } else {
        factor = parse_decimal(s);
    }
    if (!factor || !in_range(*factor)) {
        return std::nullopt;
    }
    return TimeRate{*factor, std::nullopt};
}

std::string time_rate_text(double factor) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", factor);
    return text;
}

std::string time_rate_note(double factor) {
    // Four digits: a tag's rate is a float of the camera's (0.111111 for one frame in 9 s).
    const auto shown = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4g", v);
        return std::string(text);
    };
    if (factor > 1.0) {
        return "延时摄影 1/" + shown(factor);
    }
    // Slow motion is shown by its inverse: 0.125 gives "1/8". The test for a positive factor keeps
    // zero out of the division; zero, negative values and exactly 1 get no note.
    if (factor < 1.0 && factor > 0) {
        return "慢动作 1/" + shown(1.0 / factor) + " 速";
    }
    return {};
}

std::optional<DateTime> read_true_time(std::string_view text, const DateTime& on_show,
                                       std::string_view pattern) {
    const std::string typed = trimmed(text);
    // Times of day are tried before the full date-time, and the first pattern that parses wins.
    for (std::string_view clock : {"%H:%M:%S.%f", "%H:%M:%S", "%H:%M"}) {
        if (const auto time = parse_strict(typed, clock)) {
            // Starting from a copy keeps the date and any UTC offset of on_show; all four time
            // fields are then replaced, its fraction included.
            DateTime dt = on_show;
            dt.hour = time->hour;
            dt.minute = time->minute;
            dt.second = time->second;
            dt.microsecond = time->microsecond;
            return dt;
        }
    }
    return read_start_time(typed, pattern);
}

std::string start_entry_text(const DateTime& dt) {
    std::string text = format_datetime(dt, "%Y-%m-%d %H:%M:%S");
    if (dt.microsecond != 0) {
        const std::string micros = format_datetime(dt, "%f");
        // 500000 microseconds are whole milliseconds and give ".500"; 123456 keeps all six digits.
        text += "." + (dt.microsecond % 1000 == 0 ? micros.substr(0, 3) : micros);
    }
    return text;
}

}  // namespace vt
