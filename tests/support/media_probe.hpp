#pragma once
// What FFmpeg's programs say about a job's output, without OpenCV: a frame as grey levels, the
// picture's length, and the moment a sound begins.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vt::test {

// Frame `index` (display order) of the main video as 8-bit grey levels, row by row; empty (and
// the test failed) when FFmpeg fails.
std::vector<unsigned char> grey_frame(const std::filesystem::path& file, int index);

// Mean absolute difference of two grey frames of `width` over rows [top, bottom); a large
// number when their sizes differ.
double grey_difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
                       int width, int top, int bottom);

// Seconds from the first video frame to the end of the last, from the video stream's packets as
// ffprobe lists them; nothing (and the test failed) when it cannot say.
std::optional<double> picture_length(const std::filesystem::path& file);

// Seconds from the first video frame to the first audio sample at half the sound's loudest or
// more (the onset of a burst in a silent sound), on the file's own time line; nothing (and the
// test failed) when the file has no sound or FFmpeg fails.
std::optional<double> sound_onset(const std::filesystem::path& file);

// A lavfi sound source (see ClipRecipe::sound): silence with a 1 kHz burst from `at` seconds on.
std::string burst_from(double at);

// Each picture's own index, coded into it so that it survives encoding and can be read back
// from any output: FRAME_CODE_BITS blocks side by side across the bottom FRAME_CODE_ROWS rows,
// block b white when bit b of the index is set, else black.
inline constexpr int FRAME_CODE_BITS = 10;
inline constexpr int FRAME_CODE_ROWS = 16;

// A lavfi video filter (for ClipRecipe::filter, before any "select") that codes the number of
// each frame it sees, counted from 0, into a picture `width` wide and `height` high (width at
// least 10 pixels per bit).
std::string frame_code_filter(int width, int height);

// The index coded into each picture of the main video of `file`, in display order and as the
// file stores them (no picture repeated or left out to a rate); -1 for a picture whose blocks
// are neither clearly black nor clearly white. Empty (and the test failed) when FFmpeg fails.
std::vector<int> frame_codes(const std::filesystem::path& file, int width, int height);

// How much a caption drawn on a flat `background` grey level flickers when a player shows
// the two fields of the rows [top, bottom) of a grey picture `width` wide in turn: the part
// of its ink (lighter or darker than the background) that alternates from line to line (down
// each column, the ink through a narrow
// high-pass around the line rate's half, the binomial low-pass of order 8 with every other
// sign turned), over all the ink there. 1 for a thin line drawn into one field alone; 0 for
// a picture whose fields hold the same.
double field_flicker(const std::vector<unsigned char>& grey, int width, int top, int bottom,
                     int background);

}  // namespace vt::test
