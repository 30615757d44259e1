#pragma once
// What the FFmpeg program itself says about a clip, as the reference the tests compare with:
// the times of its video frames and the frame an FFmpeg seek gives.

#include <filesystem>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace vt::test {

// The presentation times of every video frame, in seconds from the first one, in display
// order (ffprobe). Empty (and the test failed) when ffprobe fails.
std::vector<double> video_frame_times(const std::filesystem::path& clip);

// The frame FFmpeg gives when asked to seek to `seconds` after the first frame and output one
// frame (the first frame shown at or after that time), as 8-bit BGR of `w` x `h`, or an empty
// matrix (and the test failed).
cv::Mat ffmpeg_frame_at(const std::filesystem::path& clip, double seconds, int w, int h);

// Every video frame as FFmpeg decodes the clip, in display order, as 8-bit BGR of `w` x `h`;
// empty (and the test failed) when FFmpeg fails.
std::vector<cv::Mat> ffmpeg_all_frames(const std::filesystem::path& clip, int w, int h);

}  // namespace vt::test
