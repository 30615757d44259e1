#pragma once
// Whether FFmpeg really made a playable file, checked after it reported success: it can exit 0
// after failing to finish the file (a folder removed while it wrote, "Error writing trailer").

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vt {

// What the output of a job must hold.
struct ExpectedOutput {
    // The video as stored; 0: not checked. One pixel more is accepted (an odd size padded to
    // an even one for the encoder).
    int width = 0;
    int height = 0;
    // Frames of the video written; the file may differ by one (a muxer's last frame). 0: at
    // least one.
    std::int64_t frames = 0;
    bool subtitle = false;  // a subtitle track must be there
};

// What was found in a file that passed the check.
struct OutputFacts {
    std::int64_t frames = 0;  // video frames in the file
    double seconds = 0;       // from its first frame to the end of its last
    bool sound = false;       // it holds an audio stream
};

// Reads `written` (the file FFmpeg wrote) with FFmpeg's libraries. Returns the facts, or sets
// `problem` to the message (Chinese, naming `shown_as`, the path the user knows): the file is
// missing or empty, is not a readable video, holds no video or not the one expected, lacks the
// subtitle track, or has too few or too many frames. Reads every packet (no decoding).
std::optional<OutputFacts> check_output(const std::filesystem::path& written,
                                        const std::filesystem::path& shown_as,
                                        const ExpectedOutput& expected, std::string& problem);

}  // namespace vt
