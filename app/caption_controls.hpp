#pragma once
// What the caption controls hold at one moment: read from the widgets in one place
// (VideoTimestampApp::_read_controls), and used alike by the preview, the corner presets, a job
// and the settings file, so that all of them see one pattern, one position, one font.

#include <string>

#include "base/font_face.hpp"
#include "base/modes.hpp"
#include "base/types.hpp"
#include "text/caption.hpp"

namespace vt {

struct CaptionControls {
    // The entries as typed: a job names a value it cannot read by the text the user sees.
    std::string start_text;
    std::string x_text;
    std::string y_text;
    std::string scale_text;
    std::string stroke_text;
    // The clock's entries as typed ("时间校正", "时间倍率"), and whether a creation time is read
    // as the camera's local time.
    std::string offset_text;
    std::string rate_text;
    bool camera_local_time = false;

    // The format entry without white space (Unicode spaces too) at either end, else the
    // default pattern.
    std::string pattern;
    // X and Y as integers; the fallback position when either does not read.
    IntPair position{20, 40};
    // The scale entry as a decimal; the fallback scale when it does not read.
    double scale = 1.0;
    // The point-size entry as an integer; 0 when it does not read.
    int point_size = 0;
    // The outline width: the entry as an integer, else the last width it held that read. This
    // is the one value of the outline width: the preview, the corners, a job and the settings
    // file all take it from here.
    int stroke_width = 0;
    // The jagged strength: the entry as an integer, else the fallback, limited to 0..10.
    int jagged = 0;

    FontFace font;
    Bgr color{255, 255, 255};
    Bgr stroke_color{0, 0, 0};
    // "底框" (its check box, colour, opacity and padding) and "阴影" (check box and offset).
    CaptionBox box;
    CaptionShadow shadow;
    TextOptions text;
    PositionMode position_mode = PositionMode::Custom;
    OutputMode output_mode = OutputMode::BurnIn;
    // "使用视频自带的逐帧时间": captions follow the footage's own clock where one was found.
    bool use_footage = true;
};

// The caption's look in the snapshot: what the preview and the corners draw and measure with,
// and what a running job is handed (live_settings_of).
struct CaptionStyle;
CaptionStyle caption_style_of(const CaptionControls& c);

// What a running job reads again for every frame, from the snapshot.
struct LiveSettings;
LiveSettings live_settings_of(const CaptionControls& c);

// The job-start form for the snapshot and the two paths (UTF-8).
struct JobForm;
JobForm job_form_of(const CaptionControls& c, std::string input_path, std::string output_path);

// Puts the snapshot's values into the kept settings; the font only when `font_chosen` (a
// default picked at start-up is not kept).
struct UserSettings;
void keep_in_settings(const CaptionControls& c, bool font_chosen, UserSettings& s);

}  // namespace vt
