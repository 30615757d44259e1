#include "text/caption_clock.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "text/local_time.hpp"

namespace vt {
namespace {

constexpr std::int64_t MICROS_PER_SECOND = 1'000'000;
// A jump of the footage's clock: a second or more against the video's pace. Camcorders write
// whole seconds, so a clock read frame by frame wobbles by up to a second without any pause.
constexpr std::int64_t JUMP_MICROS = MICROS_PER_SECOND;

// The wall clock as microseconds of its own (naive) time line.
std::int64_t wall_micros(const DateTime& dt) {
    return seconds_from_civil(dt) * MICROS_PER_SECOND + dt.microsecond;
}

std::int64_t floor_second(std::int64_t micros) {
    return micros >= 0 ? micros / MICROS_PER_SECOND
                       : -((-micros + MICROS_PER_SECOND - 1) / MICROS_PER_SECOND);
}

std::int64_t sample_micros(const ClockSample& sample) {
    return std::llround(sample.video_seconds * 1e6);
}

// The index of the last sample at or before `video_micros`, the first one before them all.
std::size_t sample_index(const std::vector<ClockSample>& samples, std::int64_t video_micros) {
    const auto after =
        std::upper_bound(samples.begin(), samples.end(), video_micros,
                         [](std::int64_t t, const ClockSample& s) { return t < sample_micros(s); });
    return after == samples.begin() ? 0 : static_cast<std::size_t>(after - samples.begin()) - 1;
}

// A stretch of video over which the clock runs at one pace from one origin: the whole video
// without samples, the time from one sample to the next with them.
struct Piece {
    std::int64_t from = 0;
    std::int64_t to = 0;
};

std::vector<Piece> pieces_of(const CaptionClock& clock, std::int64_t duration) {
    std::vector<Piece> pieces;
    if (!clock.follows_footage()) {
        pieces.push_back({0, duration});
        return pieces;
    }
    const auto& samples = clock.footage->samples;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::int64_t from = i == 0 ? 0 : std::max<std::int64_t>(0, sample_micros(samples[i]));
        const std::int64_t to =
            std::min(duration, i + 1 < samples.size() ? sample_micros(samples[i + 1])
                                                      : std::numeric_limits<std::int64_t>::max());
        if (to > from) {
            pieces.push_back({from, to});
        }
    }
    return pieces;
}

}  // namespace

bool CaptionClock::follows_footage() const {
    return use_footage && footage && !footage->samples.empty();
}

DateTime CaptionClock::at(std::int64_t video_micros) const {
    const std::int64_t t = std::max<std::int64_t>(0, video_micros);
    if (follows_footage()) {
        const ClockSample& sample = footage->samples[sample_index(footage->samples, t)];
        return add_microseconds(sample.wall, t - sample_micros(sample) + offset_micros);
    }
    // At rate 1 the video time is added as it is, to the microsecond.
    const std::int64_t run = rate == 1.0 ? t : std::llround(rate * static_cast<double>(t));
    return add_microseconds(start, offset_micros + run);
}

CaptionClock CaptionClock::calibrated(std::int64_t video_micros, const DateTime& shown) const {
    CaptionClock clock = *this;
    const std::int64_t change = wall_micros(shown) - wall_micros(at(video_micros));
    if (follows_footage()) {
        clock.offset_micros += change;
    } else {
        clock.start = add_microseconds(start, change);
    }
    return clock;
}

DateTime CaptionClock::at_seconds(double video_seconds) const {
    return at(std::llround(std::max(0.0, video_seconds) * 1e6));
}

std::vector<ClockSpan> clock_spans(const CaptionClock& clock, std::int64_t duration_micros,
                                   std::int64_t min_micros) {
    std::vector<ClockSpan> spans;
    if (duration_micros <= 0) {
        spans.push_back({0, 0, clock.at(0), false});
        return spans;
    }
    min_micros = std::max<std::int64_t>(1, min_micros);
    const double pace = clock.follows_footage() ? 1.0 : clock.rate;
    const auto wall = [&clock](std::int64_t t) { return wall_micros(clock.at(t)); };
    const std::vector<Piece> pieces = pieces_of(clock, duration_micros);

    ClockSpan span{0, 0, clock.at(0), false};
    std::int64_t span_second = floor_second(wall_micros(span.shown));
    const auto open = [&](std::int64_t t, bool jump) {
        span.video_to_micros = t;
        spans.push_back(span);
        span = ClockSpan{t, 0, clock.at(t), jump};
        span_second = floor_second(wall_micros(span.shown));
    };

    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const Piece& piece = pieces[p];
        if (p > 0) {
            // Only a footage clock has more than one piece. Where the clock would be had it run on,
            // against where the footage says it is.
            const std::int64_t ran_on = wall(piece.from - 1) + 1;
            const std::int64_t now = wall(piece.from);
            const bool jump = std::llabs(now - ran_on) >= JUMP_MICROS;
            const bool new_second = floor_second(now) != span_second;
            if (jump || (new_second && piece.from - span.video_from_micros >= min_micros)) {
                open(piece.from, jump);
            }
        }
        std::int64_t t = piece.from;
        while (true) {
            // The first moment after t, within the piece, at which the shown second changes and
            // the stretch on show has lasted its shortest.
            const std::int64_t target = (floor_second(wall(t)) + 1) * MICROS_PER_SECOND;
            const double guess =
                static_cast<double>(t) + std::ceil(static_cast<double>(target - wall(t)) / pace);
            std::int64_t next = static_cast<std::int64_t>(
                std::clamp(guess, static_cast<double>(t + 1), static_cast<double>(piece.to)));
            while (next > t + 1 && wall(next - 1) >= target) {
                --next;
            }
            while (next < piece.to && wall(next) < target) {
                ++next;
            }
            next = std::max(next, span.video_from_micros + min_micros);
            if (next >= piece.to) {
                break;
            }
            t = next;
            if (floor_second(wall(t)) != span_second) {
                open(t, false);
            }
        }
    }
    // A last stretch too short to hold a frame (less than half the shortest) goes to the one
    // before, unless the clock jumped there.
    if (!spans.empty() && !span.after_jump &&
        2 * (duration_micros - span.video_from_micros) < min_micros) {
        spans.back().video_to_micros = duration_micros;
        return spans;
    }
    span.video_to_micros = duration_micros;
    spans.push_back(span);
    return spans;
}

std::optional<std::int64_t> utc_micros_of(const DateTime& wall, ClockZone zone) {
    if (zone == ClockZone::Camera) {
        return wall_micros(wall);
    }
    const std::int64_t seconds = unix_seconds_from_local(wall);
    if (seconds == -1) {
        return std::nullopt;
    }
    return seconds * MICROS_PER_SECOND + wall.microsecond;
}

std::string creation_time_text(std::int64_t unix_micros) {
    const std::int64_t seconds = floor_second(unix_micros);
    const DateTime dt = civil_from_seconds(seconds);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", dt.year, dt.month,
                  dt.day, dt.hour, dt.minute, dt.second,
                  static_cast<int>(unix_micros - seconds * MICROS_PER_SECOND));
    return text;
}

}  // namespace vt
