#pragma once
// What the user is asked before a job starts: a caption that would not be (wholly) on the
// picture, and an MKV that will play turned because FFmpeg cannot keep a phone clip's rotation
// in Matroska. The window asks (OK goes on); the headless runner refuses the first and notes the
// second.

#include <optional>
#include <string>
#include <vector>

#include "base/types.hpp"
#include "export/job.hpp"

namespace vt {

// The words the window adds to a question's text: for a caption off the picture, and for an
// MKV that will play turned.
inline constexpr std::string_view ASK_TO_GO_ON = "是否仍要开始处理？";
inline constexpr std::string_view MKV_ROTATION_ASK = "改用“硬字幕”，还是仍然生成 MKV？";

// How a caption of `caption` size (its drawn box) placed with its top-left at `position` sits
// on a picture of `picture` size: nothing when it is wholly on the picture, else the warning
// (it contains "超出画面", says whether all or part of it is lost, and how to bring it back).
std::optional<std::string> caption_outside_text(IntPair position, IntPair caption, IntPair picture);

struct JobQuestion {
    enum Kind {
        CaptionOutside,  // the headless runner refuses the job
        RotationLost,    // the headless runner notes it and goes on
    };
    Kind kind = CaptionOutside;
    std::string text;  // without ASK_TO_GO_ON
};

// The questions for `request` with the caption style and text options of `live`: the caption
// for the start time measured in its font against the input's upright picture; in MKV mode, for
// a rotated input, whether FFmpeg keeps the rotation in Matroska (a one-frame trial run of
// FFmpeg, found through `environment`). Nothing for an input that cannot be read (the job
// reports it). Reads the input's headers; blocks for the trial. Any thread.
std::vector<JobQuestion> job_questions(const JobRequest& request, const LiveSettings& live,
                                       const JobEnvironment& environment);

}  // namespace vt
