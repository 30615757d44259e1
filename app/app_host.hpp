#pragma once
// What the preview window and the export job take from the application object, and all they
// take: the controls as read, the one input path, messages, the kept settings, the window. The
// application object implements it; the controllers hold it instead of the object itself.
// UI thread only.

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/types.hpp"
#include "text/caption_clock.hpp"
#include "text/datetime.hpp"

class QLabel;
class QMainWindow;
class QProgressBar;
class QPushButton;

namespace vt {

class FontCatalogue;
class FontResolver;
struct CaptionControls;

class AppHost {
public:
    // The main window: the owner of the preview window and of every message box.
    virtual QMainWindow* main_window() const = 0;
    // Every caption control as it stands now, parsed and trimmed (caption_controls.hpp).
    virtual CaptionControls read_controls() const = 0;
    // The start time (the start entry through the pattern; now when it does not read) and the
    // pattern, as the preview and a job read them. Shows or clears the start entry's note.
    virtual std::pair<DateTime, std::string> start_time_and_pattern() = 0;
    // What each moment's caption shows (text/caption_clock.hpp): the start time as above with
    // the time controls' correction, rate and zone, as the preview and a job read them.
    virtual CaptionClock caption_clock() = 0;
    // The input's own clock (media/footage_clock_reader.hpp), read once when it was chosen;
    // null when it has none. Waits for a reading still under way (a job needs the answer).
    virtual std::shared_ptr<const FootageClock> footage_clock() = 0;
    // The input video as the input entry names it, the one path the preview and a job go by
    // (empty: none).
    virtual QString input_video() const = 0;
    // Takes a path typed into the input entry as the new input, as Enter does; before a job
    // starts.
    virtual void commit_input_entry() = 0;
    // The output file chosen or made from the input.
    virtual QString output_video() const = 0;
    // The part of the video a job processes; nothing: the whole video.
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
    // A modal OK/Cancel question over the main window (through the dialog seam); true for OK.
    virtual bool ask_ok_cancel(const QString& title, const QString& text) = 0;
    // Writes the kept settings as the controls hold them now; a failure is logged.
    virtual void save_settings() = 0;
    // The UI thread's fonts, and the catalogue a job resolves its own fonts from.
    virtual FontResolver& fonts() = 0;
    virtual const FontCatalogue& font_catalogue() const = 0;
    // A drag put the caption at `pos`: X and Y show it, it is the fallback position, and the
    // position mode is "自定义".
    virtual void place_caption(IntPair pos) = 0;

    // The export job's own controls in the main window.
    struct JobWidgets {
        QPushButton* start = nullptr;
        QPushButton* stop = nullptr;
        QProgressBar* progress = nullptr;
        QLabel* progress_text = nullptr;
    };
    virtual JobWidgets job_widgets() const = 0;

protected:
    ~AppHost() = default;
};

}  // namespace vt
