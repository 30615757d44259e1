#include "ffmpeg/mkv_rotation.hpp"

#include <system_error>

#include "base/paths.hpp"
#include "base/temp_folder.hpp"
#include "ffmpeg/ffmpeg_commands.hpp"
#include "media/media_info.hpp"
#include "process/child_process.hpp"

namespace vt {

std::vector<std::string> build_rotation_trial_cmd(const std::filesystem::path& ffmpeg,
                                                  const std::filesystem::path& input_path,
                                                  int stream,
                                                  const std::filesystem::path& scratch_path) {
    // clang-format off
    return {
        path_to_utf8(ffmpeg),
        "-y", "-hide_banner", "-loglevel", "error",
        "-i", ffmpeg_file_argument(input_path),
        "-map", "0:" + std::to_string(stream), "-c", "copy", "-frames:v", "1",
        "-f", "matroska", ffmpeg_file_argument(scratch_path),
    };
    // clang-format on
}

bool ffmpeg_keeps_rotation_in_matroska(const std::filesystem::path& ffmpeg,
                                       const std::filesystem::path& input_path, int stream,
                                       const std::filesystem::path& temp_dir) {
    // FFmpeg overwrites its output and follows links: the scratch file goes into a folder
    // only this process can write to, never under a guessable name in a shared folder.
    const auto made = make_private_temp_folder(temp_dir, "ts_rotation_");
    if (!made) {
        return false;
    }
    const std::filesystem::path folder = *made;
    struct Remover {
        const std::filesystem::path& path;
        ~Remover() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } remover{folder};
    const auto scratch = folder / "trial.mkv";
    try {
        ChildOptions options;
        options.pipe_stdin = false;
        options.capture_stdout = false;
        options.capture_stderr = true;
        ChildProcess copy(build_rotation_trial_cmd(ffmpeg, input_path, stream, scratch), options);
        if (copy.wait() != 0) {
            return false;
        }
        return read_input_info(scratch).rotation != 0;
    } catch (const std::system_error&) {
        return false;  // the program did not start: the mux itself will report it
    } catch (const InputReadError&) {
        return false;
    }
}

StoredPlacement placement_on_stored_picture(IntPair position, IntPair upright, int turn) {
    const int x = position.x;
    const int y = position.y;
    switch (((turn % 360) + 360) % 360) {
        case 90:  // the stored picture is turned a quarter counter-clockwise
            return {{y, upright.x - x}, 90};
        case 180:
            return {{upright.x - x, upright.y - y}, 180};
        case 270:
            return {{upright.y - y, x}, 270};
        default:
            return {position, 0};
    }
}

}  // namespace vt
