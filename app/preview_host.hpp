#pragma once
// What the preview window takes from the application object, and all it takes: the controls as
// read, the caption's clock and its calibration, the one input path, the range and its buttons, the
// save dialog, messages, the fonts and the main window. The application object implements it; the
// preview holds it instead of the object itself. UI thread only.

#include <QString>
#include <cstdint>
#include <optional>

#include "base/types.hpp"
#include "text/caption_clock.hpp"

class QMainWindow;

namespace vt {

class FontResolver;
struct CaptionControls;

class PreviewHost {
public:
    // The main window: the owner of the preview window, which is placed beside it.
    virtual QMainWindow* main_window() const = 0;
    // Every caption control as it stands now, parsed and trimmed (caption_controls.hpp).
    virtual CaptionControls read_controls() const = 0;
    // What each moment's caption shows (text/caption_clock.hpp): the start time with the time
    // controls' correction, rate and zone. Shows or clears the start entry's note.
    virtual CaptionClock caption_clock() = 0;
    // "按画面校准…": the frame at `video_micros` is to show `shown` from now on.
    virtual void calibrate_at(std::int64_t video_micros, const DateTime& shown) = 0;
    // A one-line text asked over the main window (through the dialog seam), starting with
    // `initial`; nothing when cancelled.
    virtual std::optional<QString> ask_text(const QString& title, const QString& label,
                                            const QString& initial) = 0;
    // The input video as the input entry names it (empty: none).
    virtual QString input_video() const = 0;
    // The part of the video a job processes, which the time slider marks; nothing: the whole
    // video.
    virtual std::optional<TimeRange> job_range() const = 0;
    // "设为起点", "设为终点", "清除范围" at `seconds` of the video.
    virtual void set_range_in(double seconds) = 0;
    virtual void set_range_out(double seconds) = 0;
    virtual void clear_range() = 0;
    // The save-file dialog over the preview (through the dialog seam): `filter` and the default
    // suffix as Dialogs::save_file takes them, opening at `start`; empty when cancelled.
    virtual QString choose_save_path(const QString& title, const QString& filter,
                                     const QString& default_suffix, const QString& start) = 0;
    // A modal message box over the main window (through the dialog seam).
    virtual void show_message(MessageKind kind, const QString& title, const QString& text) = 0;
    // The UI thread's fonts, which the preview draws and measures the caption with.
    virtual FontResolver& fonts() = 0;
    // A drag put the caption at `pos`: X and Y show it, it is the fallback position, and the
    // position mode is "自定义".
    virtual void place_caption(IntPair pos) = 0;

protected:
    ~PreviewHost() = default;
};

}  // namespace vt
