#pragma once
// The burn-in's check of what it read against what the input's facts promised before it
// began: a source cut or shrunk while the job read it (a copy still running, a card still
// being written), or one whose data stops decoding part way (a damaged or zero-filled tail),
// ends the reading early, and the output then holds only part of the video.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vt::detail {

// What the job read, and what it was to read.
struct InputReading {
    std::int64_t frames = 0;  // frames decoded
    // Seconds from the video's first frame to the end of the last frame read.
    double reached = 0;
    // Where the reading was to end, in the same seconds: the video's length as its facts
    // state it (or the range's out point, when earlier); nothing when they state none.
    std::optional<double> expected;
    // The frames the facts expected up to there (an estimate where the file counts none);
    // 0 when unknown.
    std::int64_t expected_frames = 0;
    // The input's size in bytes when the job read its facts, and after the reading ended;
    // nothing where it could not be read.
    std::optional<std::uintmax_t> size_before;
    std::optional<std::uintmax_t> size_after;
};

// Nothing when the reading reached where it was to end, within `frame_seconds` times three
// or a third of a second, whichever is longer (the last frame's own length and a container's
// rounding). Otherwise the note, with the figures and the moment from which nothing was read:
//   "输入文件在处理过程中变小了（开始时 A 字节，结束时 B 字节）：从 00:00:13.840 起读不到画面，
//    读到 N 帧（约 X 秒），应有约 M 帧（约 Y 秒）。"
// when the file shrank, else
//   "从 00:00:13.840 起输入文件的画面无法读出（数据缺失或已损坏）：读到 N 帧（约 X 秒），应有约
//    M 帧（约 Y 秒）。"
// (the frame figure left out where `expected_frames` is 0).
std::optional<std::string> short_reading_note(const InputReading& reading, double frame_seconds);

// The size of the file at `path` now; nothing when it cannot be read (gone, not a file).
std::optional<std::uintmax_t> file_size_now(const std::filesystem::path& path);

}  // namespace vt::detail
