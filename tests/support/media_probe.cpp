/*
 * Measures media files by running ffmpeg or ffprobe on them and doing arithmetic on the text or
 * raw samples that come back. grey_frame returns grey levels in the form that grey_difference and
 * field_flicker take. frame_code_filter and frame_codes are the two ends of one layout: change the
 * block width or the position of the rows in one and the other must follow. A failed run marks the
 * running test as failed, and the caller gets an empty result.
 */
#include "tests/support/media_probe.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "tests/support/test_support.hpp"

namespace vt::test {
namespace {

// Reads "1.400000" as 1.4 and ignores what follows; text that does not start with a number, such
// as ffprobe's N/A, gives nothing.
std::optional<double> first_number(const std::string& text) {
    std::istringstream in(text);
    double value = 0;
    if (in >> value) {
        return value;
    }
    return std::nullopt;
}

std::optional<double> stream_start(const std::filesystem::path& file, const char* stream) {
    return first_number(
        ffprobe_text({"-select_streams", stream, "-show_entries", "stream=start_time", "-of",
                      "default=nw=1:nk=1", path_to_utf8(file)}));
}

}  // namespace

std::vector<unsigned char> grey_frame(const std::filesystem::path& file, int index) {
    TempDir dir;
    const auto raw = dir / "frame.gray";
    // n counts from 0. The backslash keeps the filter parser from taking the comma as the end of
    // the filter.
    const int rc = run_program({"ffmpeg", "-v", "error", "-i", path_to_utf8(file), "-vf",
                                "select=eq(n\\," + std::to_string(index) + ")", "-frames:v", "1",
                                "-f", "rawvideo", "-pix_fmt", "gray", path_to_utf8(raw)});
    EXPECT_EQ(rc, 0) << "frame " << index << " of " << file;
    const auto bytes = read_file(raw);
    EXPECT_TRUE(bytes && !bytes->empty()) << "frame " << index << " of " << file;
    return bytes ? std::vector<unsigned char>(bytes->begin(), bytes->end())
                 : std::vector<unsigned char>{};
}

double grey_difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
                       int width, int top, int bottom) {
    const auto end = static_cast<std::size_t>(bottom) * static_cast<std::size_t>(width);
    // A mean of grey differences cannot exceed 255, so 1e9 stands clear of every real result. The
    // size check also keeps the loop within both frames.
    if (a.size() != b.size() || a.size() < end || bottom <= top) {
        return 1e9;
    }
    double sum = 0;
    for (auto i = static_cast<std::size_t>(top) * static_cast<std::size_t>(width); i < end; ++i) {
        sum += std::abs(int(a[i]) - int(b[i]));
    }
    return sum / double(end - static_cast<std::size_t>(top) * static_cast<std::size_t>(width));
}

std::optional<double> picture_length(const std::filesystem::path& file) {
    std::istringstream lines(
        ffprobe_text({"-select_streams", "v:0", "-show_entries", "packet=pts_time,duration_time",
                      "-of", "csv=p=0", path_to_utf8(file)}));
    std::string line;
    std::optional<double> first;
    double end = 0;
    while (std::getline(lines, line)) {
        const auto comma = line.find(',');
        if (comma == std::string::npos) {
            continue;
        }
        const double pts = std::atof(line.c_str());
        const double duration = std::atof(line.c_str() + comma + 1);
        // Packets are listed in decoding order, so neither the first nor the last line need hold
        // the extreme. Times 0, 0.12, 0.04, 0.08 with durations of 0.04 give a length of 0.16.
        first = first ? std::min(*first, pts) : pts;
        end = std::max(end, pts + duration);
    }
    EXPECT_TRUE(first) << "no frames listed in " << file;
    if (!first) {
        return std::nullopt;
    }
    return end - *first;
}

std::optional<double> sound_onset(const std::filesystem::path& file) {
    constexpr int RATE = 48000;
    TempDir dir;
    const auto raw = dir / "sound.s16";
    const int rc =
        run_program({"ffmpeg", "-v", "error", "-i", path_to_utf8(file), "-map", "0:a:0", "-ac", "1",
                     "-ar", std::to_string(RATE), "-f", "s16le", path_to_utf8(raw)});
    const auto bytes = read_file(raw);
    // The raw samples carry no times, so the place of sample 0 comes from the stream's start time.
    const auto audio_start = stream_start(file, "a:0");
    const auto video_start = stream_start(file, "v:0");
    EXPECT_EQ(rc, 0) << file;
    if (rc != 0 || !bytes || bytes->size() < 2 || !audio_start || !video_start) {
        ADD_FAILURE() << "no sound to measure in " << file;
        return std::nullopt;
    }
    std::vector<std::int16_t> samples(bytes->size() / 2);
    // Copies the bytes as they are, which fits a little-endian machine, as s16le is; an odd last
    // byte is left out.
    std::memcpy(samples.data(), bytes->data(), samples.size() * 2);
    int loudest = 0;
    for (const auto s : samples) {
        loudest = std::max(loudest, std::abs(int(s)));
    }
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Doubling the sample avoids rounding half of an odd peak: with 5 as the loudest, 3 counts
        // and 2 does not. Without the test for 0, a silent sound would match at its first sample.
        if (loudest > 0 && 2 * std::abs(int(samples[i])) >= loudest) {
            return *audio_start + double(i) / RATE - *video_start;
        }
    }
    ADD_FAILURE() << "silent sound in " << file;
    return std::nullopt;
}

std::string frame_code_filter(int width, int height) {
    // A width of 640 gives blocks of 64. Pixels left over by the division, 4 of 854, stay black at
    // the right edge.
    const int block = width / FRAME_CODE_BITS;
    const int top = height - FRAME_CODE_ROWS;
    std::ostringstream filter;
    filter << "drawbox=x=0:y=" << top << ":w=" << width << ":h=" << FRAME_CODE_ROWS
           << ":color=black:t=fill";
    // Frame 5 turns on bits 0 and 2. Only the low 10 bits are coded, so frame 1024 looks like
    // frame 0.
    for (int bit = 0; bit < FRAME_CODE_BITS; ++bit) {
        filter << ",drawbox=x=" << bit * block << ":y=" << top << ":w=" << block
               << ":h=" << FRAME_CODE_ROWS << ":color=white:t=fill:enable='mod(floor(n/"
               << (1 << bit) << ")\\,2)'";
    }
    return filter.str();
}

std::vector<int> frame_codes(const std::filesystem::path& file, int width, int height) {
    const int top = height - FRAME_CODE_ROWS;
    const ProgramRun run =
        run_capturing({"ffmpeg", "-v", "error", "-i", path_to_utf8(file), "-map", "0:v:0",
                       "-fps_mode", "passthrough", "-vf",
                       "crop=" + std::to_string(width) + ":" + std::to_string(FRAME_CODE_ROWS) +
                           ":0:" + std::to_string(top) + ",format=gray",
                       "-f", "rawvideo", "-"});
    EXPECT_EQ(run.status, 0) << file << ": " << run.error_output;
    if (run.status != 0) {
        return {};
    }
    const auto band = static_cast<std::size_t>(width) * FRAME_CODE_ROWS;
    const int block = width / FRAME_CODE_BITS;
    std::vector<int> codes;
    // One byte per pixel makes each picture `band` bytes, 10240 at a width of 640; an incomplete
    // last one is ignored.
    for (std::size_t at = 0; at + band <= run.output.size(); at += band) {
        const auto* rows = reinterpret_cast<const unsigned char*>(run.output.data() + at);
        int code = 0;
        for (int bit = 0; bit < FRAME_CODE_BITS && code >= 0; ++bit) {
            // The middle of the block: its edges blur into the neighbours under encoding.
            double sum = 0;
            int count = 0;
            for (int y = FRAME_CODE_ROWS / 4; y < FRAME_CODE_ROWS * 3 / 4; ++y) {
                for (int x = bit * block + block / 4; x < bit * block + block * 3 / 4; ++x) {
                    sum += rows[static_cast<std::size_t>(y) * width + x];
                    ++count;
                }
            }
            const double level = sum / count;
            // Thirds of the grey range: above 170 is white, up to 85 black, and a level in between
            // voids the whole picture's code.
            if (level > 170) {
                code |= 1 << bit;
            } else if (level > 85) {
                code = -1;
            }
        }
        codes.push_back(code);
    }
    return codes;
}

double field_flicker(const std::vector<unsigned char>& grey, int width, int top, int bottom,
                     int background) {
    // Signed, so darker ink counts negative. Rows outside [top, bottom) read as no ink, which lets
    // the nine-row window run over the edges.
    const auto ink = [&](int x, int y) {
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(x);
        return y >= top && y < bottom && at < grey.size() ? int(grey[at]) - background : 0;
    };
    double uneven = 0;
    double total = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < width; ++x) {
            // The binomial low-pass of order 8 with every other sign turned: it passes what
            // alternates from line to line and next to nothing of a smooth shape.
            constexpr int WEIGHTS[] = {1, -8, 28, -56, 70, -56, 28, -8, 1};
            double alternating = 0;
            for (int k = 0; k < 9; ++k) {
                alternating += WEIGHTS[k] * ink(x, y + k - 4);
            }
            // The weights' sizes add up to 256. A single row of ink 100, at least four rows from
            // the edges, therefore adds 100 to `uneven` over the nine rows that see it and 100 to
            // `total`, a ratio of 1.
            uneven += std::abs(alternating) / 256;
            total += std::abs(ink(x, y));
        }
    }
    return total > 0 ? uneven / total : 0.0;
}

std::string burst_from(double at) {
    std::ostringstream source;
    // gte gives 0 or 1 and so switches the tone on. {seconds} goes out as it stands; ffmpeg cannot
    // read the source until a number takes its place.
    source << "aevalsrc=gte(t\\," << at << ")*0.8*sin(2*PI*1000*t):s=44100:d={seconds}";
    return source.str();
}

}  // namespace vt::test
