#pragma once
// Whether a rotated video keeps its orientation when FFmpeg copies it into Matroska.

#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace vt
