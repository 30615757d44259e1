#pragma once
// The time a piece of footage carries of its own, frame by frame: a camcorder's recording date
// and time (DV, AVCHD) or a drone's flight log. Plain data, read by media/ and turned into each
// frame's caption time by the caption clock.

#include <vector>

#include "text/datetime.hpp"

namespace vt {

// Where a footage clock was read from.
enum class FootageClockSource { Dv, Avchd, FlightLog };

// One frame's (or one log cue's) own time: `video_seconds` is the frame's presentation time
// since the video's first frame, `wall` the camera's wall clock at that frame (naive local time,
// as the camera wrote it).
struct ClockSample {
    double video_seconds = 0.0;
    DateTime wall;
    friend bool operator==(const ClockSample&, const ClockSample&) = default;
};

// The samples in presentation order (video_seconds ascending), and how many recordings they
// hold: a recording ends where the wall clock jumps against the video's pace (a pause of the
// camera, a tape joined from several takes).
struct FootageClock {
    FootageClockSource source = FootageClockSource::Dv;
    std::vector<ClockSample> samples;
    int recordings = 0;
};

}  // namespace vt
