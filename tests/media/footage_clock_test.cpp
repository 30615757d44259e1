/*
 * Checks that video frames get the wall time their camera recorded, read from DV packs, AVCHD
 * messages or a drone's flight log. The byte-level tests call dv_recording_time and
 * mdpm_recording_time on one frame or unit, whole, cut or altered. The file tests build
 * recordings, run read_footage_clock on them and compare the outcome with times worked out
 * separately. A FootageClock need not hold a sample for each frame, so wall_at carries the last
 * sample forward the way a user of the clock would. The closing tests cover how make_footage_clock
 * merges samples and counts recordings, the stop flag and the note.
 */
#include "media/footage_clock_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/paths.hpp"
#include "media/libav.hpp"
#include "media/video_frames.hpp"
#include "tests/support/clips.hpp"
#include "tests/support/mdpm_stream.hpp"
#include "tests/support/test_support.hpp"
#include "text/time_format.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

std::string written(const DateTime& dt) {
    return format_datetime(dt, "%Y-%m-%d %H:%M:%S.%f");
}

DateTime at(int y, int mo, int d, int h, int mi, int s, int us = 0) {
    DateTime dt;
    dt.year = y;
    dt.month = mo;
    dt.day = d;
    dt.hour = h;
    dt.minute = mi;
    dt.second = s;
    dt.microsecond = us;
    return dt;
}

// The fraction is cut, not rounded, because packs and messages store the second that is running:
// 59.96 still belongs to second 59.
DateTime whole_second(DateTime dt) {
    dt.microsecond = 0;
    return dt;
}

// Rounding to the nearest keeps a product that falls just under a whole number from losing a
// microsecond, which could move a time into the second before.
std::int64_t micros(double seconds) {
    return std::llround(seconds * 1e6);
}

// The time a frame at `t` reads by the clock's contract: the last sample at or before it, gone
// on at the video's pace.
std::optional<DateTime> wall_at(const FootageClock& clock, double t) {
    // The loop keeps the last match without stopping, so it relies on the samples standing in
    // ascending video time.
    const ClockSample* last = nullptr;
    for (const ClockSample& s : clock.samples) {
        // The tolerance of a microsecond lets a frame use a sample taken at that same frame when
        // the two times differ only by floating-point error.
        if (s.video_seconds <= t + 1e-6) {
            last = &s;
        }
    }
    // A frame ahead of the first sample has no time; nothing is carried backwards.
    if (last == nullptr) {
        return std::nullopt;
    }
    // With a sample of 10:20:31 at 1.0 s, a frame at 1.04 s reads 10:20:31.040000.
    return add_microseconds(last->wall, micros(t) - micros(last->video_seconds));
}

// A file that cannot be opened gives an empty vector, which the size checks in the callers catch
// before any byte is indexed.
std::vector<std::uint8_t> file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Append mode creates the target on the first call. Raw DV has no file header, only frames one
// after another, so joining the bytes gives a valid longer recording.
void append_file(const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::app);
    out << in.rdbuf();
}

using test::make_dv;

// --- DV packs in one frame ---

// The packs of a real DV frame (FFmpeg's) rewritten with each case's bytes, wherever a date
// or time pack stands.
TEST(DvRecordingTime, PacksOfOneFrame) {
    test::TempDir dir;
    ASSERT_TRUE(make_dv(dir / "a.dv", "pal-dv", "2003-05-04T10:20:30Z", 0.2));
    const std::vector<std::uint8_t> file = file_bytes(dir / "a.dv");
    // A PAL frame is 1800 blocks of 80 bytes.
    constexpr std::size_t PAL_FRAME = 144000;
    ASSERT_GE(file.size(), PAL_FRAME);
    const std::vector<std::uint8_t> frame(file.begin(), file.begin() + PAL_FRAME);
    // The untouched frame must read right first, so a failure below comes from the patched bytes
    // and not from the frame.
    ASSERT_EQ(dv_recording_time(frame), at(2003, 5, 4, 10, 20, 30));

    struct Case {
        std::string name;
        std::vector<std::uint8_t> date;  // the 4 data bytes of 0x62
        std::vector<std::uint8_t> time;  // of 0x63
        std::optional<DateTime> expected;
    };
    // The digits are BCD with the smallest unit first: day, month, year in bytes 2 to 4 of the
    // date, and seconds, minutes, hours in bytes 2 to 4 of the time. Flag bits share these bytes
    // and have to be masked: 0xd9 gives day 19 without its top two bits, 0xe2 gives month 2
    // without its top three, and 0xb8 gives minute 38 without its top one. Two-digit years turn
    // over between 69, read as 2069, and 70, read as 1970.
    const std::vector<Case> cases = {
        {"flag bits set everywhere",
         {0x00, 0xd9, 0xe2, 0x24},
         {0xc5, 0xd9, 0xb8, 0xe3},
         at(2024, 2, 19, 23, 38, 59)},
        {"the last year read as 20xx",
         {0xff, 0x31, 0x12, 0x69},
         {0xff, 0x00, 0x00, 0x00},
         at(2069, 12, 31, 0, 0, 0)},
        {"the first year read as 19xx",
         {0xff, 0x01, 0x01, 0x70},
         {0xff, 0x00, 0x00, 0x00},
         at(1970, 1, 1, 0, 0, 0)},
        {"a leap day",
         {0xff, 0x29, 0x02, 0x04},
         {0xff, 0x01, 0x02, 0x03},
         at(2004, 2, 29, 3, 2, 1)},
        {"no value", {0xff, 0xff, 0xff, 0xff}, {0xff, 0xff, 0xff, 0xff}, std::nullopt},
        {"a day that does not exist",
         {0xff, 0x29, 0x02, 0x03},
         {0xff, 0x00, 0x00, 0x00},
         std::nullopt},
        {"not BCD", {0xff, 0x1a, 0x01, 0x05}, {0xff, 0x00, 0x00, 0x00}, std::nullopt},
        {"hour 24", {0xff, 0x01, 0x01, 0x05}, {0xff, 0x00, 0x00, 0x24}, std::nullopt},
        {"second 60", {0xff, 0x01, 0x01, 0x05}, {0xff, 0x60, 0x00, 0x00}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case patches a fresh copy, so no bytes of an earlier case remain.
        std::vector<std::uint8_t> patched = frame;
        int rewritten = 0;
        // A frame is a row of 80-byte blocks, and the top three bits of a block's first byte give
        // its section; 2 is VAUX, the section for data about the video.
        for (std::size_t block = 0; block < patched.size(); block += 80) {
            if ((patched[block] >> 5) != 2) {
                continue;
            }
            // After a 3-byte block header come 15 packs of 5 bytes, an id and 4 data bytes. The
            // last pack starts at 73 and ends at 78, so the bound keeps the copy inside the block.
            for (std::size_t p = block + 3; p + 5 <= block + 78; p += 5) {
                if (patched[p] == 0x62 || patched[p] == 0x63) {
                    const auto& bytes = patched[p] == 0x62 ? c.date : c.time;
                    std::copy(bytes.begin(), bytes.end(), patched.begin() + p + 1);
                    ++rewritten;
                }
            }
        }
        // Without a single rewritten pack the case would only read the original frame again.
        ASSERT_GT(rewritten, 0);
        const auto read = dv_recording_time(patched);
        // Presence is compared on its own first, so a missing or unexpected time is reported
        // without dereferencing an empty optional.
        EXPECT_EQ(read.has_value(), c.expected.has_value());
        if (read && c.expected) {
            EXPECT_EQ(written(*read), written(*c.expected));
        }
    }
}

// A frame cut anywhere gives its time while the packs are inside it, and nothing (never a
// read past its end) once they are not.
TEST(DvRecordingTime, FrameCutAnywhere) {
    test::TempDir dir;
    ASSERT_TRUE(make_dv(dir / "a.dv", "ntsc-dv", "1999-12-31T23:59:58Z", 0.1));
    const std::vector<std::uint8_t> file = file_bytes(dir / "a.dv");
    constexpr std::size_t NTSC_FRAME = 120000;
    ASSERT_GE(file.size(), NTSC_FRAME);
    const DateTime whole = at(1999, 12, 31, 23, 59, 58);
    // Together the two flags demand exactly one change, from no time to a time, as the cut grows.
    // A reader that answered for no size, or for each size from zero up, would fail one of the
    // checks after the loop.
    bool seen_none = false;
    bool seen_time = false;
    // The sizes run one byte at a time to just past the sixth block, so the first complete date
    // and time must lie within that stretch.
    for (std::size_t size = 0; size <= 6 * 80 + 1; ++size) {
        const auto read = dv_recording_time(std::span(file.data(), size));
        if (read) {
            EXPECT_EQ(*read, whole) << size;
            seen_time = true;
        } else {
            EXPECT_FALSE(seen_time) << "a longer cut lost the time: " << size;
            seen_none = true;
        }
    }
    EXPECT_TRUE(seen_none);
    EXPECT_TRUE(seen_time);
}

// --- DV files ---

struct DvPart {
    std::string creation;  // ISO 8601, UTC
    DateTime wall;         // the same, as the packs hold it
    double seconds;
};

// Recordings joined as a tape captured into one file holds them: each frame reads its own
// recording's time, the count says how many there are.
TEST(DvFootageClock, JoinedRecordings) {
    struct Case {
        std::string name;
        std::string target;
        double fps;
        std::vector<DvPart> parts;
    };
    // Each join is a jump of the clock, so the number of parts is the number of recordings. In the
    // NTSC case the second part starts at 23:59:59 of the day before and runs over midnight, which
    // must not count as a jump, and the third leaps ahead again to 08:00:04.
    const std::vector<Case> cases = {
        {"one recording, PAL",
         "pal-dv",
         25,
         {{"2003-05-04T10:20:30Z", at(2003, 5, 4, 10, 20, 30), 2.0}}},
        {"a pause of minutes, PAL",
         "pal-dv",
         25,
         {{"2003-05-04T10:20:30Z", at(2003, 5, 4, 10, 20, 30), 1.6},
          {"2003-05-04T10:25:01Z", at(2003, 5, 4, 10, 25, 1), 1.2}}},
        {"a tape recorded over: the clock goes back, then over midnight, NTSC",
         "ntsc-dv",
         30000.0 / 1001,
         {{"2010-07-01T08:00:00Z", at(2010, 7, 1, 8, 0, 0), 1.5},
          {"2010-06-30T23:59:59Z", at(2010, 6, 30, 23, 59, 59), 1.5},
          {"2010-07-01T08:00:04Z", at(2010, 7, 1, 8, 0, 4), 1.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path joined = dir / "tape.dv";
        std::vector<int> part_frames;
        for (std::size_t k = 0; k < c.parts.size(); ++k) {
            const fs::path part = dir / ("part" + std::to_string(k) + ".dv");
            ASSERT_TRUE(make_dv(part, c.target, c.parts[k].creation, c.parts[k].seconds));
            append_file(part, joined);
            // The frames are counted in the part as written, not worked out from its length,
            // because the encoder settles how many fit into a fraction of a second.
            part_frames.push_back(static_cast<int>(read_video_frame_list(part).times.size()));
            ASSERT_GT(part_frames.back(), 0);
        }
        const auto clock = read_footage_clock(joined);
        ASSERT_TRUE(clock.has_value());
        EXPECT_EQ(clock->source, FootageClockSource::Dv);
        EXPECT_EQ(clock->recordings, static_cast<int>(c.parts.size()));

        const VideoFrameList frames = read_video_frame_list(joined);
        int total = 0;
        for (const int n : part_frames) {
            total += n;
        }
        // The joined file must hold exactly the parts' frames, or the index below would assign
        // frames to the wrong recording.
        ASSERT_EQ(static_cast<int>(frames.times.size()), total);
        std::size_t part = 0;
        int in_part = 0;
        for (std::size_t i = 0; i < frames.times.size(); ++i, ++in_part) {
            // With parts of 40 and 30 frames, frame 40 becomes frame 0 of part 1. One step is
            // enough because each part was checked to hold at least one frame.
            if (in_part == part_frames[part]) {
                ++part;
                in_part = 0;
            }
            // Samples count from the first frame shown, so the container's own start offset is
            // taken off.
            const double t = frames.times[i] - frames.times[0];
            // The muxer writes the creation time plus the frame's whole seconds into its part.
            const DateTime expected = add_microseconds(
                c.parts[part].wall,
                static_cast<std::int64_t>(std::floor(in_part / c.fps + 1e-9)) * 1'000'000);
            const auto read = wall_at(*clock, t);
            ASSERT_TRUE(read.has_value()) << i;
            // Only whole seconds are compared, since wall_at adds the time passed since the
            // sample. PAL frame 49 lies at 1.96 s: the sample of second 31 gives 31.96, cut to 31,
            // and the expected side adds floor(49 / 25) = 1 to 10:20:30.
            ASSERT_EQ(written(whole_second(*read)), written(expected))
                << "frame " << i << " at " << t << " of " << clock->samples.size();
        }
    }
}

// --- AVCHD ---

constexpr double PAUSE_AT = 1.0;

// A camcorder's clock that starts inside a second and pauses for `pause` seconds at PAUSE_AT.
DateTime camcorder_wall(const DateTime& start, double pause, double t) {
    // From PAUSE_AT on, the pause is added before the cut to whole seconds. With a start of
    // 12:26:21.6 and a pause of 300 s, t = 0.36 gives 12:26:21, t = 0.4 gives 12:26:22 and t = 1.0
    // gives 12:31:22. A negative pause sets the clock back.
    const double shifted = t + (t >= PAUSE_AT - 1e-6 ? pause : 0.0);
    return whole_second(add_microseconds(start, micros(shifted)));
}

// Other models' entries ahead of the date, with runs of zeros that need emulation
// prevention once written into the unit.
const std::vector<std::vector<std::uint8_t>> ZERO_ENTRIES = {{0x70, 0x00, 0x00, 0x00, 0x01},
                                                             {0x71, 0x00, 0x00, 0x03, 0x00}};

TEST(AvchdFootageClock, EveryFrameOfAnMtsWithAPause) {
    struct Case {
        std::string name;
        test::ClipCodec codec;
        double fps;
        DateTime start;
        double pause;
        int recordings;
    };
    // Starting inside a second puts the clock's ticks between whole seconds of video: from 59.3
    // the first tick comes at 0.7 s. The change of date in the last case must not be counted as a
    // new recording, while the hour set back in the second must.
    const std::vector<Case> cases = {
        {"B-frames, 25 fps, five minutes' pause", test::ClipCodec::H264, 25,
         at(2024, 9, 15, 12, 26, 21, 600000), 300, 2},
        {"no B-frames, 29.97 fps, the clock set back an hour", test::ClipCodec::H264NoBFrames,
         30000.0 / 1001, at(2021, 3, 28, 2, 59, 59, 0), -3600, 2},
        {"one recording across midnight", test::ClipCodec::H264, 50,
         at(2019, 12, 31, 23, 59, 59, 300000), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::ClipRecipe recipe;
        recipe.codec = c.codec;
        recipe.fps = c.fps;
        // At 25 fps this makes about 60 frames, above the 50 demanded below, with the pause at 1 s
        // well inside the clip.
        recipe.seconds = 2.4;
        // The same function supplies the times written into the stream and the times expected from
        // it.
        const auto wall = [&](double t) { return camcorder_wall(c.start, c.pause, t); };
        const fs::path mts = dir / "00001.MTS";
        ASSERT_TRUE(test::make_mts(
            mts, recipe, [&](double t) { return std::optional(wall(t)); }, ZERO_ENTRIES));
        // As camcorders write it: 192-byte packets, the sync byte after a 4-byte time stamp.
        const std::vector<std::uint8_t> bytes = file_bytes(mts);
        // Two whole packets must be there before bytes 4 and 196 are read.
        ASSERT_GT(bytes.size(), 2 * 192u);
        EXPECT_EQ(bytes[4], 0x47);
        EXPECT_EQ(bytes[192 + 4], 0x47);

        const auto clock = read_footage_clock(mts);
        ASSERT_TRUE(clock.has_value());
        EXPECT_EQ(clock->source, FootageClockSource::Avchd);
        EXPECT_EQ(clock->recordings, c.recordings);
        const VideoFrameList frames = read_video_frame_list(mts);
        ASSERT_GE(frames.times.size(), 50u);
        // With B-frames the stored order of pictures differs from the order shown, so a reader
        // that paired messages with frames in file order would go wrong around each change of
        // second.
        for (std::size_t i = 0; i < frames.times.size(); ++i) {
            const double t = frames.times[i] - frames.times[0];
            const auto read = wall_at(*clock, t);
            ASSERT_TRUE(read.has_value()) << i;
            ASSERT_EQ(written(whole_second(*read)), written(wall(t))) << "frame " << i;
        }
    }
}

// One access unit's SEI, whole and cut or spoilt in the ways hostile files are: the time is
// either read right or not at all, and nothing is read outside the bytes given.
TEST(MdpmRecordingTime, HostileUnits) {
    const DateTime wall = at(2024, 9, 15, 12, 26, 22);
    const std::vector<std::uint8_t> sei = test::mdpm_sei_unit(wall, ZERO_ENTRIES);
    // A start code, then a unit whose header 0x65 marks an IDR slice; it stands for the picture
    // that the message belongs to.
    const std::vector<std::uint8_t> slice = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x10};
    std::vector<std::uint8_t> au = sei;
    au.insert(au.end(), slice.begin(), slice.end());
    ASSERT_EQ(mdpm_recording_time(au), wall);

    // Emulation prevention was needed and is undone: without it the entries are misread.
    const std::uint8_t escape[] = {0, 0, 3};
    ASSERT_NE(std::search(sei.begin(), sei.end(), std::begin(escape), std::end(escape)), sei.end());

    // Every cut of the unit: the whole message is needed.
    for (std::size_t size = 0; size < sei.size() - 1; ++size) {
        // A unit lacking just its last byte is not tried, because H.264 closes an SEI unit with
        // trailing bits that come after the message.
        EXPECT_FALSE(mdpm_recording_time(std::span(sei.data(), size)).has_value()) << size;
    }

    struct Case {
        std::string name;
        std::vector<std::uint8_t> unit;
        // Zero means units separated by start codes; any other value is the number of bytes in the
        // length ahead of each unit.
        int length_size;
        std::optional<DateTime> expected;
    };
    // Changes one byte in a copy of the good unit, so each case differs from a readable one in a
    // single place.
    auto with = [&](std::size_t at_byte, std::uint8_t value) {
        std::vector<std::uint8_t> u = au;
        u[at_byte] = value;
        return u;
    };
    // Byte positions in the unit: start code 0-3, header 4, payload type 5, size 6, UUID 7-22,
    // "MDPM" 23-26, count 27.
    std::vector<std::uint8_t> length_prefixed;
    {
        // The 4-byte start code is dropped and a 4-byte big-endian length takes its place. Only
        // the low two bytes are filled, which holds for units shorter than 65536 bytes. The slice
        // follows with its own length of 5.
        const std::vector<std::uint8_t> unit(sei.begin() + 4, sei.end());
        const auto n = unit.size();
        length_prefixed = {0, 0, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
        length_prefixed.insert(length_prefixed.end(), unit.begin(), unit.end());
        length_prefixed.insert(length_prefixed.end(), {0, 0, 0, 5, 0x65, 0x88, 0x84, 0, 0x10});
    }
    // Byte 2 is the high half of the 16 bits in use, so 0xff claims at least 65280 bytes, far more
    // than the packet has.
    std::vector<std::uint8_t> overlong = length_prefixed;
    overlong[2] = 0xff;
    const std::vector<std::uint8_t> slice_first = [&] {
        std::vector<std::uint8_t> u = slice;
        u.insert(u.end(), sei.begin(), sei.end());
        return u;
    }();
    // The cases separate damage that hides the time from damage that does not: a count of 255
    // still gives the time, because the date entries are there before the data runs out, while a
    // count of 0 gives none. The false message size is 0xfe because 0xff would mean that the size
    // goes on in the next byte. Payload type 5 is user data led by a UUID, so type 4 must be
    // refused although the bytes after it match. H.264 allows lengths of 1, 2 or 4 bytes, which
    // rules out 3.
    const std::vector<Case> cases = {
        {"the whole unit", au, 0, wall},
        {"length-prefixed, 4 bytes", length_prefixed, 4, wall},
        {"a length past the packet", overlong, 4, std::nullopt},
        {"a length size H.264 does not have", length_prefixed, 3, std::nullopt},
        {"another UUID", with(7, 0x18), 0, std::nullopt},
        {"another magic", with(23, 'm'), 0, std::nullopt},
        {"a message size past the unit", with(6, 0xfe), 0, std::nullopt},
        {"a count larger than the entries", with(27, 0xff), 0, wall},
        {"a count of none", with(27, 0), 0, std::nullopt},
        {"another payload type", with(5, 4), 0, std::nullopt},
        {"after the slice (another picture's)", slice_first, 0, std::nullopt},
        {"nothing", {}, 0, std::nullopt},
        {"start codes only", {0, 0, 1, 0, 0, 1, 0, 0, 0, 1}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = mdpm_recording_time(c.unit, c.length_size);
        EXPECT_EQ(read.has_value(), c.expected.has_value());
        if (read && c.expected) {
            EXPECT_EQ(written(*read), written(*c.expected));
        }
    }
}

// An ordinary file carries no clock of its own, and finding that out reads a few of its
// packets, not the file.
TEST(FootageClock, OrdinaryFilesCostAFewPackets) {
    for (const char* name : {"plain.mp4", "plain.ts", "plain.avi"}) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        test::ClipRecipe recipe;
        // Twenty seconds make the file large enough that half of it is far more than a few
        // packets.
        recipe.seconds = 20;
        recipe.audio = true;
        recipe.codec =
            fs::path(name).extension() == ".avi" ? test::ClipCodec::Mpeg4 : test::ClipCodec::H264;
        ASSERT_TRUE(test::make_clip(dir / name, recipe));
        EXPECT_FALSE(read_footage_clock(dir / name).has_value());
        const auto size = fs::file_size(dir / name);
        // The bytes read are looked up after read_footage_clock has run, since it is that pass
        // whose cost is being limited.
        EXPECT_LT(av::reads_of(dir / name).bytes, size / 2);
    }
}

// --- flight logs ---

std::string srt_time(std::int64_t ms) {
    // Hours are not wrapped, while minutes and seconds are reduced modulo 60: 3723004 ms becomes
    // 01:02:03,004.
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d,%03d", static_cast<int>(ms / 3'600'000),
                  static_cast<int>(ms / 60'000 % 60), static_cast<int>(ms / 1000 % 60),
                  static_cast<int>(ms % 1000));
    return text;
}

TEST(FlightLogFootageClock, EveryCue) {
    struct Case {
        std::string name;
        int frames;
        double frame_ms;
        double wall_ms_per_frame;  // the aircraft's clock per frame (a hyperlapse: seconds)
        // The gap is half-open, so 30 to 45 leaves out 15 frames and 0 to 0 leaves out none.
        int gap_from, gap_to;      // frames without a cue
        double jump_ms;            // the clock jumps by this at the gap's end
        int recordings;
    };
    // A new recording is judged against the footage's own pace. Fifteen missing cues are half a
    // second on both clocks and change nothing; six missing cues are 0.2 s of video against 4.2 s
    // of wall time and split the log. The hyperlapse runs 60 times faster than the video
    // throughout, so it stays one recording.
    const std::vector<Case> cases = {
        {"one cue a frame at 30 fps, no gap", 60, 1000.0 / 30, 1000.0 / 30, 0, 0, 0, 1},
        {"cues missing for half a second, the clock keeps pace", 90, 1000.0 / 30, 1000.0 / 30, 30,
         45, 0, 1},
        {"dropped frames: the clock jumps 4 s across the gap", 90, 1000.0 / 30, 1000.0 / 30, 30, 36,
         4000, 2},
        {"a hyperlapse: 2 s of flight a frame", 60, 1000.0 / 30, 2000, 0, 0, 0, 1},
    };
    const DateTime start = at(2023, 1, 2, 3, 4, 5, 678000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log opens with a byte-order mark, which must not cost the first cue.
        std::string text = "\xEF\xBB\xBF";
        std::vector<ClockSample> expected;
        for (int i = 0; i < c.frames; ++i) {
            if (i >= c.gap_from && i < c.gap_to) {
                continue;
            }
            // Both ends are rounded from the frame number instead of adding 33 ms each time, so
            // errors do not pile up: the cues start at 0, 33, 67 and 100 ms.
            const auto from = std::llround(i * c.frame_ms);
            const auto to = std::llround((i + 1) * c.frame_ms);
            const double wall_ms = i * c.wall_ms_per_frame + (i >= c.gap_to ? c.jump_ms : 0);
            const DateTime wall = add_microseconds(start, std::llround(wall_ms) * 1000);
            // The first 23 characters end after the third fraction digit, as in 2023-01-02
            // 03:04:05.678, which is the form the log uses.
            text += std::to_string(i + 1) + "\r\n" + srt_time(from) + " --> " + srt_time(to) +
                    "\r\n<font size=\"28\">FrameCnt: " + std::to_string(i + 1) +
                    ", DiffTime: 33ms\r\n" +
                    format_datetime(wall, "%Y-%m-%d %H:%M:%S.%f").substr(0, 23) +
                    "\r\n[iso: 100] [shutter: 1/1000.0]</font>\r\n\r\n";
            DateTime ms = wall;
            ms.microsecond = ms.microsecond / 1000 * 1000;
            // The video time is the rounded millisecond of the timing line, not the exact frame
            // time, since the line is what the reader sees.
            expected.push_back({static_cast<double>(from) / 1000.0, ms});
        }
        test::TempDir dir;
        ASSERT_TRUE(test::make_clip(dir / "DJI_0001.MP4", 160, 120, 30, 0.2, false));
        std::ofstream(dir / "DJI_0001.SRT", std::ios::binary) << text;
        const auto clock = read_footage_clock(dir / "DJI_0001.MP4");
        ASSERT_TRUE(clock.has_value());
        EXPECT_EQ(clock->source, FootageClockSource::FlightLog);
        EXPECT_EQ(clock->recordings, c.recordings);
        // Neighbouring cues differ in wall time by at least 33 ms, so none are merged and each cue
        // has to give one sample.
        ASSERT_EQ(clock->samples.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(clock->samples[i].video_seconds, expected[i].video_seconds, 1e-9) << i;
            EXPECT_EQ(written(clock->samples[i].wall), written(expected[i].wall)) << i;
        }
    }
}

// Cues the reader passes over, among ones it keeps.
TEST(FlightLogFootageClock, CuesWithoutATime) {
    // A cue is dropped as a whole: the second has a good date right after its impossible one and
    // still gives no sample. The date under the broken timing line must not be credited to the cue
    // before it either.
    const std::string text =
        "1\n00:00:00,000 --> 00:00:01,000\nF/2.8, SS 320, ISO 100\n\n"
        "2\n00:00:01,000 --> 00:00:02,000\n2023-02-30 03:04:05.678\n2023-02-01 03:04:05\n\n"
        "3\n00:00:02,000 --> 00:00:03,000\nHOME(149.0251,-20.2532) 2017.08.05 14:11:51\n\n"
        "garbage --> not a time\n2017-08-05 14:11:52\n\n"
        "4\n00:00:04,000 --> 00:00:05,000\n2017-08-05 14:11:55\n";
    const auto samples = flight_log_samples(text);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0], (ClockSample{2.0, at(2017, 8, 5, 14, 11, 51)}));
    EXPECT_EQ(samples[1], (ClockSample{4.0, at(2017, 8, 5, 14, 11, 55)}));
}

// The recordings counted from samples: a run of one second's frames is one sample, a jump
// against the footage's own pace is a new recording.
TEST(MakeFootageClock, RunsAndJumps) {
    struct Case {
        std::string name;
        std::vector<std::pair<double, int>> samples;  // (video seconds, wall seconds)
        std::size_t kept;
        int recordings;
    };
    // Samples are ordered by video time, then one that repeats the wall second before it is
    // dropped, so 10, 10, 11, 11, 12 keeps three. Since the clock shows whole seconds, a step may
    // be off by about one without being a jump: 10 to 11 within 0.2 s of video and 11 to 13 within
    // 1 s both stay in one recording, but 12 to 90 does not. The time-lapse gains 30 s for each
    // second of video, and because that pace is steady it counts as one recording.
    const std::vector<Case> cases = {
        {"nothing", {}, 0, 0},
        {"frames of whole seconds", {{0, 10}, {0.5, 10}, {1.0, 11}, {1.5, 11}, {2.0, 12}}, 3, 1},
        {"out of order", {{2.0, 12}, {0.0, 10}, {1.0, 11}, {0.5, 10}}, 3, 1},
        {"started inside a second", {{0, 10}, {0.2, 11}, {1.2, 12}, {2.2, 13}}, 4, 1},
        {"a jump forward", {{0, 10}, {1, 11}, {2, 12}, {3, 90}, {4, 91}}, 5, 2},
        {"a jump back", {{0, 100}, {1, 101}, {2, 10}, {3, 11}, {4, 12}}, 5, 2},
        {"a jump of one second too many is within the resolution",
         {{0, 10}, {1, 11}, {2, 13}},
         3,
         1},
        {"a time-lapse keeps its own pace", {{0, 0}, {1, 30}, {2, 60}, {3, 90}, {4, 120}}, 5, 1},
    };
    const DateTime base = at(2020, 1, 1, 0, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ClockSample> samples;
        for (const auto& [t, s] : c.samples) {
            // The LL suffix makes the product 64-bit whatever number of seconds a case uses.
            samples.push_back({t, add_microseconds(base, s * 1'000'000LL)});
        }
        const FootageClock clock = make_footage_clock(FootageClockSource::Dv, samples);
        EXPECT_EQ(clock.samples.size(), c.kept);
        EXPECT_EQ(clock.recordings, c.recordings);
        // Looking up the last sample at or before a frame, as wall_at does, depends on this order.
        EXPECT_TRUE(std::is_sorted(
            clock.samples.begin(), clock.samples.end(),
            [](const auto& a, const auto& b) { return a.video_seconds < b.video_seconds; }));
    }
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

// A pass asked to stop gives no clock (the program is closing, another video was chosen).
TEST(FootageClock, StopsWhenAsked) {
    test::TempDir dir;
    ASSERT_TRUE(make_dv(dir / "a.dv", "pal-dv", "2003-05-04T10:20:30Z", 0.4));
    // The pass with the flag clear shows that the file does yield a clock, so the empty result in
    // the other pass can only come from the flag.
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped);
        // The flag is already set when the reading starts, so the pass must notice it without
        // waiting for a change.
        const std::atomic<bool> stop{stopped};
        EXPECT_EQ(read_footage_clock(dir / "a.dv", &stop).has_value(), !stopped);
    }
}

TEST(FootageClock, Note) {
    struct Case {
        FootageClockSource source;
        int recordings;
        std::string expected;
    };
    // Both camera sources share one wording and the flight log has its own; the number of
    // recordings is inserted as it is.
    const std::vector<Case> cases = {
        {FootageClockSource::Dv, 12, "摄像机逐帧时间：12 段录制"},
        {FootageClockSource::Avchd, 1, "摄像机逐帧时间：1 段录制"},
        {FootageClockSource::FlightLog, 3, "飞行记录逐条时间：3 段录制"},
    };
    for (const Case& c : cases) {
        // The samples stay empty, so the note has to take its number from the recordings field and
        // not from the samples.
        FootageClock clock;
        clock.source = c.source;
        clock.recordings = c.recordings;
        EXPECT_EQ(footage_clock_note(clock), c.expected);
    }
}

}  // namespace
}  // namespace vt
