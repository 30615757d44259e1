#pragma once
// What the export job takes from the application object, and all it takes: the controls and
// the start time as read, the input and output paths, the input's own clock, the range,
// questions and messages, the kept settings, the font catalogue, and one call that shows the
// job's state in the main window. The application object implements it; the job holds it
// instead of the object itself. UI thread only.

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/types.hpp"
#include "text/datetime.hpp"
#include "text/footage_clock.hpp"

namespace vt {

class FontCatalogue;
struct CaptionControls;

// What the main window shows of the export job.
struct JobState {
    // A job runs: "开始处理" is disabled and "停止" enabled; the other way round otherwise.
    bool running = false;
    // The progress bar, 0 to 100.
    int percent = 0;
    // Beside the bar while a job runs: its share, time spent and left, speed; empty: nothing.
    QString progress_text;
    // The last job failed (its error message came): shown on the taskbar button until the
    // next job starts.
    bool failed = false;
};

class JobHost {
public:
    // Every caption control as it stands now, parsed and trimmed (caption_controls.hpp).
    virtual CaptionControls read_controls() const = 0;
    // The start time (the start entry through the pattern; now when it does not read) and the
    // pattern, as a job reads them. Shows or clears the start entry's note.
    virtual std::pair<DateTime, std::string> start_time_and_pattern() = 0;
    // The input video as the input entry names it (empty: none).
    virtual QString input_video() const = 0;
    // Takes a path typed into the input entry as the new input, as Enter does; before a job
    // starts.
    virtual void commit_input_entry() = 0;
    // The input's own clock (media/footage_clock_reader.hpp), read once when it was chosen;
    // null when it has none. Waits for a reading still under way (a job needs the answer).
    virtual std::shared_ptr<const FootageClock> footage_clock() = 0;
    // The output file chosen or made from the input.
    virtual QString output_video() const = 0;
    // The part of the video a job processes; nothing: the whole video.
    virtual std::optional<TimeRange> job_range() const = 0;
    // A modal message box over the main window (through the dialog seam).
    virtual void show_message(MessageKind kind, const QString& title, const QString& text) = 0;
    // A modal question over the main window whose buttons say what they do (through the dialog
    // seam, Dialogs::ask): the index of the choice, -1 when the box was closed without one.
    virtual int ask(const QString& title, const QString& text, const QStringList& choices,
                    int default_choice) = 0;
    // Writes the kept settings as the controls hold them now; a failure is logged.
    virtual void save_settings() = 0;
    // The catalogue a job resolves its own fonts from.
    virtual const FontCatalogue& font_catalogue() const = 0;
    // Shows `state` in the main window's button row: the start and stop buttons, the progress
    // bar and the text beside it.
    virtual void show_job_state(const JobState& state) = 0;

protected:
    ~JobHost() = default;
};

}  // namespace vt
