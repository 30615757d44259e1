#pragma once
// AVCHD-style footage for the tests: an H.264 stream whose every access unit carries the
// recording date and time in an MDPM user-data SEI message, as camcorders write it. Written
// here from the published layout on its own, apart from the program's reader, so that a test
// checks the reader against an independent writer.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/clips.hpp"
#include "text/datetime.hpp"

namespace vt::test {

// A whole SEI NAL unit in Annex B form (start code 00 00 00 01, header byte 0x06, one
// user_data_unregistered message: the MDPM UUID, "MDPM", the entry count, the entries, then
// the trailing bits), with emulation-prevention bytes inserted wherever the message holds
// 00 00 followed by 00-03. The entries: those of `extra` first (tag and 4-byte value each, as
// other models' exposure or GPS entries), then 0x18 (flags 0xff, century, year, month) and
// 0x19 (day, hour, minute, second), in BCD from `wall` (whole seconds).
std::vector<std::uint8_t> mdpm_sei_unit(const DateTime& wall,
                                        const std::vector<std::vector<std::uint8_t>>& extra = {});

// Copies the main H.264 video of `in` (an FFmpeg-made file whose packets are in Annex B form,
// such as MPEG-TS, with their times) into `out` (a container by its extension, e.g. ".nut",
// the video stream alone), inserting before each access unit's first slice the SEI unit of
// `wall_at(t)` with the extra entries `extra`, where t is the packet's presentation time in
// seconds since the first shown frame; an access unit gets no SEI where it gives nothing.
// Packet times, flags and the stream's parameters are kept. Fails the calling test
// (ADD_FAILURE) and returns false when either file cannot be handled.
bool insert_mdpm(const std::filesystem::path& in, const std::filesystem::path& out,
                 const std::function<std::optional<DateTime>(double)>& wall_at,
                 const std::vector<std::vector<std::uint8_t>>& extra = {});

// An AVCHD-style .MTS: the clip of `recipe` encoded into MPEG-TS, its access units marked by
// insert_mdpm with `wall_at` and `extra`, muxed again by the FFmpeg program with "-c copy"
// into `out` as camcorders write it: MPEG-TS in 192-byte packets, each with a 4-byte arrival
// time stamp ahead of it (the BDAV form of .MTS and .M2TS files). Fails the calling test and
// returns false when a step fails.
bool make_mts(const std::filesystem::path& out, const ClipRecipe& recipe,
              const std::function<std::optional<DateTime>(double)>& wall_at,
              const std::vector<std::vector<std::uint8_t>>& extra = {});

// A DV recording as FFmpeg's DV muxer writes it ("-target pal-dv" or "ntsc-dv", a test
// picture and a tone for `seconds`): its recording date and time packs hold the creation time
// `creation` (ISO 8601 in UTC, "2003-05-04T10:20:30Z"), advanced frame by frame. Fails the
// calling test and returns false when FFmpeg fails.
bool make_dv(const std::filesystem::path& out, const std::string& target,
             const std::string& creation, double seconds);

}  // namespace vt::test
