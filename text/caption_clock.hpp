#pragma once
// The caption clock: the one answer to "what wall-clock time does the frame at video time t
// show", for the preview, the burn-in, the MKV events, the still and a range alike, so that no
// output can drift from another.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text/datetime.hpp"
#include "text/footage_clock.hpp"

namespace vt {

// How the clock's wall times relate to UTC, for the output's creation time: `Computer` reads
// them as the computer's local time (a creation time converted from UTC, a typed time);
// `Camera` as the digits a camera wrote where its format means UTC (many action cameras,
// dashcams and camcorders keep their local clock there), so they go back unchanged.
enum class ClockZone { Computer, Camera };

// One value, copied freely (the footage's samples are shared, never changed).
//   without a footage clock (or with it turned off):
//       at(t) = start + offset + rate x t
//   with one: the last sample at or before t (the first one before it), plus the video time
//   since that sample at the video's own pace (the samples are the truth: the rate is not
//   applied), plus the offset.
struct CaptionClock {
    DateTime start;                  // the caption at the first frame, before the correction
    std::int64_t offset_micros = 0;  // the correction ("时间校正"), signed
    double rate = 1.0;               // caption seconds per video second; > 0 and finite
    ClockZone zone = ClockZone::Computer;
    std::shared_ptr<const FootageClock> footage;  // null: none found
    bool use_footage = true;                      // "使用视频自带的逐帧时间"

    // True when captions come from the footage's own samples.
    bool follows_footage() const;

    // The caption time of the frame shown `video_micros` after the first frame (negative counts
    // as 0). Calendar carry as add_microseconds; never fails; thread-safe.
    DateTime at(std::int64_t video_micros) const;
    // The same for a time in seconds, rounded to the microsecond.
    DateTime at_seconds(double video_seconds) const;

    // The clock set so that the frame at `video_micros` shows `shown` ("按画面校准…"): a new
    // start (the correction and the rate kept), or, while it follows the footage, a new
    // correction. Every other frame keeps its distance from that one.
    CaptionClock calibrated(std::int64_t video_micros, const DateTime& shown) const;

    friend bool operator==(const CaptionClock&, const CaptionClock&) = default;
};

// A stretch of video over which the caption shows one second of the clock: from
// `video_from_micros` (included) to `video_to_micros` (excluded), showing `shown` (the clock
// at the stretch's start). `after_jump`: the clock does not run on from the stretch before
// (a recording paused, a tape joined from several takes); false for the first stretch.
struct ClockSpan {
    std::int64_t video_from_micros = 0;
    std::int64_t video_to_micros = 0;
    DateTime shown;
    bool after_jump = false;
    friend bool operator==(const ClockSpan&, const ClockSpan&) = default;
};

// The stretches of the first `duration_micros` of video, in order, covering it without gaps:
// a new one begins wherever the clock's whole second changes (at rate 1 from a whole-second
// start: at every second of video) and wherever the clock jumps. `min_micros` (>= 1) is the
// shortest stretch: when the clock runs faster than that (a time-lapse), a stretch runs until
// at least `min_micros` after its start and shows the time there, as a player showing one
// frame of it would; a last stretch shorter than half that joins the one before (unless the clock
// jumped there). A duration of 0 or less gives one stretch of no length. Thread-safe.
std::vector<ClockSpan> clock_spans(const CaptionClock& clock, std::int64_t duration_micros,
                                   std::int64_t min_micros);

// The UTC instant, in microseconds since 1970, of the clock's wall time `wall` in the clock's
// zone (see ClockZone). Nothing when the computer's zone rules cannot place it.
std::optional<std::int64_t> utc_micros_of(const DateTime& wall, ClockZone zone);

// `unix_micros` as FFmpeg's creation_time metadata reads it: "2025-08-07T06:01:00.000000Z".
std::string creation_time_text(std::int64_t unix_micros);

}  // namespace vt
