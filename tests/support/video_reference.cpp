/*
 * Runs ffprobe or ffmpeg to its end, has it write to a file in a TempDir, and parses that file
 * into times or BGR matrices. The three functions share no state, and each folder goes when its
 * call returns. A failed run gives an empty result; run_ffmpeg has by then failed the test itself,
 * while run_program only returns a status, so that caller adds the failure.
 */
#include "tests/support/video_reference.hpp"
#include "base/paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/test_support.hpp"

namespace vt::test {

std::vector<double> video_frame_times(const std::filesystem::path& clip) {
    TempDir dir;
    const auto out = dir / "times.csv";
    const int rc = run_program({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                "frame=pts_time", "-of", "csv=p=0", "-o", vt::path_to_utf8(out),
                                vt::path_to_utf8(clip)});
    if (rc != 0) {
        ADD_FAILURE() << "ffprobe failed on " << clip;
        return {};
    }
    // Declared after `dir`, so it is destroyed first and the file is closed before the folder is
    // removed.
    std::ifstream in(out);
    std::vector<double> times;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            times.push_back(std::stod(line));
        }
    }
    // Sorting puts the earliest time in front, so no result is negative: 0.08, 0.04, 0.12 becomes
    // 0, 0.04, 0.08.
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        const double first = times.front();
        for (double& t : times) {
            t -= first;
        }
    }
    return times;
}

cv::Mat ffmpeg_frame_at(const std::filesystem::path& clip, double seconds, int w, int h) {
    TempDir dir;
    const auto out = dir / "frame.bgr";
    char ss[32];
    std::snprintf(ss, sizeof ss, "%.6f", seconds);
    // Placed before "-i", "-ss" seeks in the input.
    if (!run_ffmpeg({"-ss", ss, "-i", vt::path_to_utf8(clip), "-frames:v", "1", "-f", "rawvideo",
                     "-pix_fmt", "bgr24", vt::path_to_utf8(out)})) {
        return {};
    }
    std::ifstream in(out, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The copy below relies on this exact size: 4x2 needs 24 bytes.
    if (bytes.size() != static_cast<std::size_t>(w) * h * 3) {
        ADD_FAILURE() << "ffmpeg gave " << bytes.size() << " bytes for a " << w << "x" << h
                      << " frame at " << ss;
        return {};
    }
    cv::Mat frame(h, w, CV_8UC3);
    std::memcpy(frame.data, bytes.data(), bytes.size());
    return frame;
}

std::vector<cv::Mat> ffmpeg_all_frames(const std::filesystem::path& clip, int w, int h) {
    TempDir dir;
    const auto out = dir / "frames.bgr";
    // Passthrough keeps ffmpeg from duplicating or dropping frames to even out the rate.
    if (!run_ffmpeg({"-i", vt::path_to_utf8(clip), "-map", "0:v:0", "-fps_mode", "passthrough",
                     "-f", "rawvideo", "-pix_fmt", "bgr24", vt::path_to_utf8(out)})) {
        return {};
    }
    std::ifstream in(out, std::ios::binary);
    const std::size_t size = static_cast<std::size_t>(w) * h * 3;
    std::vector<cv::Mat> frames;
    for (;;) {
        // A new matrix each pass, because copies of a cv::Mat share their pixels.
        cv::Mat frame(h, w, CV_8UC3);
        if (!in.read(reinterpret_cast<char*>(frame.data), static_cast<std::streamsize>(size))) {
            break;
        }
        frames.push_back(frame);
    }
    return frames;
}

}  // namespace vt::test
