#pragma once
// Reading the time a piece of footage carries of its own (text/footage_clock.hpp): the
// recording date and time a DV camcorder writes into every DIF frame, the one an AVCHD
// camcorder writes into every H.264 access unit (an SEI message known as MDPM), and the times
// of a drone's flight log beside the video, cue by cue.
//
// The parsers of one frame's bytes are pure and take hostile data: every length is checked
// against the bytes there are, and a value that is not a real date and time is no value.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/datetime.hpp"
#include "text/footage_clock.hpp"

namespace vt {

// The recording date and time of one DV frame (a run of 80-byte DIF blocks, as FFmpeg's DV
// demuxer gives a video packet): the first recording-date pack (0x62) and recording-time pack
// (0x63) with real values in its VAUX blocks, BCD with the flag bits masked, a two-digit year
// 00-69 read as 20xx and 70-99 as 19xx. Whole seconds (the frame count some cameras add is
// not read). Nothing when either pack is missing, all 0xFF ("no value") or not a real time.
std::optional<DateTime> dv_recording_time(std::span<const std::uint8_t> frame);

// The 16-byte UUID that opens an MDPM user-data SEI payload.
inline constexpr std::uint8_t MDPM_UUID[16] = {0x17, 0xee, 0x8c, 0x60, 0xf8, 0x4d, 0x11, 0xd9,
                                               0x8c, 0xd6, 0x08, 0x00, 0x20, 0x0c, 0x9a, 0x66};

// The recording date and time in one H.264 access unit: the first SEI NAL unit (type 6) whose
// user_data_unregistered message (payload type 5) starts with MDPM_UUID and "MDPM", with
// entries tagged 0x18 (flags, century, year, month in BCD) and 0x19 (day, hour, minute,
// second in BCD); emulation-prevention bytes are removed before it is read. The access unit
// is in Annex B form (start codes) when `nal_length_size` is 0, else its NAL units are
// prefixed with their length in that many bytes (1, 2 or 4, as an MP4 or Matroska track's
// avcC says). Whole seconds. Nothing when no such message holds a real date and time.
std::optional<DateTime> mdpm_recording_time(std::span<const std::uint8_t> access_unit,
                                            int nal_length_size = 0);

// A footage clock from samples in any order, as the readers collect them: sorted by video
// time (a later sample at the same video time is dropped), a run of samples that read the
// same wall time kept as its first (a DV or AVCHD frame reads whole seconds: the frames after
// the first of a second go on from it at the video's pace), and the recordings counted. The
// recordings end where the wall clock leaves the pace the footage keeps (the median pace
// between samples: 1 for a camcorder, faster for a drone's hyperlapse) by more than the
// resolution of its times (a second when every time is whole, else a fifth of one) and half a
// second. No samples: no recordings.
FootageClock make_footage_clock(FootageClockSource source, std::vector<ClockSample> samples);

// Every cue of flight-log text (the shapes of flight_log.hpp) that gives a date and time: its
// start (the timing line) and that time. Cues with no date, or an impossible one, are passed
// over. Pure; never throws except std::bad_alloc.
std::vector<ClockSample> flight_log_samples(std::string_view text);

// The footage clock of `video`, read once: the flight log beside it (flight_log_beside) when
// its cues give times; else, for DV and H.264 main video, its packets' own recording times
// (every packet of the file is read, nothing is decoded; a file whose first packets carry no
// such time is given up after them, so an ordinary file costs a few packets). Sample times are
// the packets' presentation times since the first shown frame. Nothing when the footage
// carries no clock of its own or cannot be read, or when `stop` is set and becomes
// true (looked at after each packet). Thread-safe; never throws except std::bad_alloc.
//
// What it costs: the whole file is read once more (as long as copying it: an hour of DV,
// 13 GB, takes minutes from a memory card, a fraction of a second from the system's cache).
// Read it once per chosen video, away from the UI thread, and hand the result to every user.
std::optional<FootageClock> read_footage_clock(const std::filesystem::path& video,
                                               const std::atomic<bool>* stop = nullptr);

// The note for the entry when a footage clock is found: where it comes from and how many
// recordings it holds ("摄像机逐帧时间：12 段录制", "飞行记录逐条时间：1 段录制").
std::string footage_clock_note(const FootageClock& clock);

}  // namespace vt
