#pragma once
// Whether a rotated video keeps its orientation when FFmpeg copies it into Matroska.

#include <filesystem>
#include <string>
#include <vector>

#include "base/types.hpp"

namespace vt {

// The command line that copies the first frame of stream `stream` of `input_path` into the
// Matroska file `scratch_path`, as the soft-subtitle mux would copy the whole video.
std::vector<std::string> build_rotation_trial_cmd(const std::filesystem::path& ffmpeg,
                                                  const std::filesystem::path& input_path,
                                                  int stream,
                                                  const std::filesystem::path& scratch_path);

// True when the FFmpeg program `ffmpeg` writes the display rotation of video stream `stream`
// of `input_path` into Matroska (FFmpeg versions differ: older ones drop it on a stream copy,
// and players then show the picture unturned). Finds out by copying one frame into a private
// folder it makes in `temp_dir` and reading the rotation back; the folder is removed on every
// path. False when the copy fails or the input is not rotated. Blocks for the two short steps.
bool ffmpeg_keeps_rotation_in_matroska(const std::filesystem::path& ffmpeg,
                                       const std::filesystem::path& input_path, int stream,
                                       const std::filesystem::path& temp_dir);

// Where a caption goes on the picture as stored so that it lands on the spot the user chose on
// the upright picture: `position` is the top-left of its layer on the upright picture of
// `upright` size, `turn` the clockwise degrees (0, 90, 180, 270) that make the stored picture
// upright. The result is the point for the layer's top-left on the stored picture and the
// counter-clockwise degrees the text turns about it (ASS \frz), so that the stored picture and
// its caption, turned upright together, show the caption as placed.
struct StoredPlacement {
    IntPair position;
    int angle = 0;
    friend bool operator==(const StoredPlacement&, const StoredPlacement&) = default;
};
StoredPlacement placement_on_stored_picture(IntPair position, IntPair upright, int turn);

}  // namespace vt
