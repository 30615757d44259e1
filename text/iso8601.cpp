/*
 * Turns ISO 8601 text into a DateTime in one left-to-right pass without backtracking. A single
 * cursor is shared by the date, time and offset readers, which must run in that order because each
 * starts where the previous one stopped. The date is required; a time may follow it, and an offset
 * is tried only after a time. Any failure, or text left over at the end, yields nothing, so a
 * half-filled DateTime never reaches the caller.
 */
#include "text/time_format.hpp"

#include "base/strings.hpp"

namespace vt {
namespace {

class IsoReader {
public:
    explicit IsoReader(std::string_view text) : text_(text) {}

    std::optional<DateTime> read() {
        DateTime dt;
        dt.year = 1900;
        if (!read_date(dt)) {
            return std::nullopt;
        }
        if (at_end()) {
            return dt;
        }
        if (!(eat('T') || eat('t') || eat(' ')) || !read_time(dt)) {
            return std::nullopt;
        }
        if (!at_end() && !read_offset(dt)) {
            return std::nullopt;
        }
        if (!at_end()) {
            return std::nullopt;
        }
        return dt;
    }

private:
    bool at_end() const { return pos_ == text_.size(); }

    bool eat(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool peek_digit() const { return pos_ < text_.size() && is_ascii_digit(text_[pos_]); }

    // Exactly `count` digits into `value`.
    bool number(int count, int& value) {
        // The length is checked first and the cursor moves only after the last digit, so a failure
        // leaves both pos_ and value unchanged.
        if (pos_ + static_cast<std::size_t>(count) > text_.size()) {
            return false;
        }
        int v = 0;
        for (int k = 0; k < count; ++k) {
            const char c = text_[pos_ + static_cast<std::size_t>(k)];
            if (!is_ascii_digit(c)) {
                return false;
            }
            v = v * 10 + (c - '0');
        }
        value = v;
        pos_ += static_cast<std::size_t>(count);
        return true;
    }

    // YYYY-MM-DD, YYYYMMDD, or a week date YYYY-Www[-D] / YYYYWww[D].
    bool read_date(DateTime& dt) {
        if (!number(4, dt.year) || dt.year < 1) {
            return false;
        }
        // The first hyphen fixes the style: 2024-01-31 and 20240131 pass, while 2024-0131 fails
        // for want of the second hyphen.
        const bool extended = eat('-');
        if (eat('W')) {
            return read_week_date(dt, extended);
        }
        if (!number(2, dt.month) || (extended && !eat('-')) || !number(2, dt.day)) {
            return false;
        }
        return is_valid_date(dt.year, dt.month, dt.day);
    }

    bool read_week_date(DateTime& dt, bool extended) {
        int week = 0;
        int weekday = 1;
        if (!number(2, week)) {
            return false;
        }
        // Without a day the weekday stays 1, Monday. In the extended form a hyphen after the week
        // commits to a digit.
        const bool has_day = extended ? eat('-') : peek_digit();
        if (has_day && (!number(1, weekday) || weekday < 1 || weekday > 7)) {
            return false;
        }
        const std::int64_t week1 = iso_week1_monday(dt.year);
        // Week 53 exists only if its Monday comes before week 1 of the next year. For 2021-W53, 4
        // January 2021 plus 364 days is 3 January 2022, already week 1 of 2022, so it is refused.
        if (week < 1 || week1 + (week - 1) * 7 >= iso_week1_monday(dt.year + 1)) {
            return false;  // the year has no such week
        }
        const std::int64_t day = week1 + (week - 1) * 7 + (weekday - 1);
        const DateTime date = civil_from_days(day);
        if (!is_valid_date(date.year, date.month, date.day)) {
            return false;
        }
        // The year is copied too because a week can cross New Year: 2020-W01-1 is 2019-12-30.
        dt.year = date.year;
        dt.month = date.month;
        dt.day = date.day;
        return true;
    }

    // HH[:MM[:SS[.fff]]] or HH[MM[SS[.fff]]]; the fraction takes '.' or ',' and any number of
    // digits, of which the first six count.
    bool read_time(DateTime& dt) {
        if (!number(2, dt.hour) || dt.hour > 23) {
            return false;
        }
        const bool extended = eat(':');
        // Anything but a colon or digit after the hour is left for read_offset, as in 10Z or
        // 10+02.
        if (!extended && !peek_digit()) {
            return true;
        }
        if (!number(2, dt.minute) || dt.minute > 59) {
            return false;
        }
        const bool has_seconds = extended ? eat(':') : peek_digit();
        if (!has_seconds) {
            return true;
        }
        if (!number(2, dt.second) || dt.second > 59) {
            return false;
        }
        if (!eat('.') && !eat(',')) {
            return true;
        }
        if (!peek_digit()) {
            return false;
        }
        // Weight of the next digit in microseconds: .25 gives 200000 + 50000. After six digits it
        // reaches 0, so further digits are consumed but truncated, not rounded.
        int scale = 100000;
        for (; peek_digit(); ++pos_) {
            dt.microsecond += (text_[pos_] - '0') * scale;
            scale /= 10;
        }
        return true;
    }

    // Z, or ±HH, ±HH:MM, ±HHMM, ±HH:MM:SS, ±HHMMSS, below 24 hours.
    bool read_offset(DateTime& dt) {
        if (eat('Z')) {
            dt.utc_offset_seconds = 0;
            return true;
        }
        // The sign is noted before eat moves past it.
        const bool negative = pos_ < text_.size() && text_[pos_] == '-';
        if (!eat('+') && !eat('-')) {
            return false;
        }
        int hours = 0;
        int minutes = 0;
        int seconds = 0;
        if (!number(2, hours) || hours > 23) {
            return false;
        }
        const bool extended = eat(':');
        if (extended || peek_digit()) {
            if (!number(2, minutes) || minutes > 59) {
                return false;
            }
            const bool has_seconds = extended ? eat(':') : peek_digit();
            if (has_seconds && (!number(2, seconds) || seconds > 59)) {
                return false;
            }
        }
        // For -05:30 this is 18000 + 1800 = 19800, stored as -19800; positive means east of UTC.
        const int total = hours * 3600 + minutes * 60 + seconds;
        dt.utc_offset_seconds = negative ? -total : total;
        return true;
    }

    // Not owned: the characters must outlive the reader.
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<DateTime> parse_iso8601(std::string_view text) {
    return IsoReader(text).read();
}

}  // namespace vt
