#pragma once
// A look inside the application object for tests and benchmarks, and nothing else: what the
// controls read as, what the preview drew, and the few triggers a test cannot reach through
// the widgets (a drop from the desktop, waiting for a worker). The program never uses it.
// UI thread only.

#include <QImage>
#include <QString>
#include <cstdint>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <utility>

#include "app/caption_controls.hpp"
#include "app/preview_math.hpp"
#include "app/time_slider.hpp"
#include "app/toolkit_var.hpp"
#include "base/types.hpp"
#include "export/job.hpp"
#include "export/live_settings.hpp"
#include "render/caption_style.hpp"
#include "text/datetime.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QWidget;

namespace vt {

class FontResolver;
class GreyNote;
class TaskbarButton;
class PreviewCanvas;
class VideoTimestampApp;

class AppProbe {
public:
    explicit AppProbe(VideoTimestampApp& app) : app_(app) {}

    // --- the controls ---
    // What every caption control reads as now: the snapshot the preview, a job and the
    // settings file take.
    CaptionControls controls() const;
    // The start time and pattern as the preview and a job read them.
    std::pair<DateTime, std::string> start_time_and_pattern();
    // The caption for `dt` through `pattern`, with the text options as the controls hold them.
    std::string caption(const DateTime& dt, const std::string& pattern);
    // The caption's look as the controls hold it now, and the fonts the preview and the
    // corners draw it with: draw_caption(frame, text, pos, style(), fonts()) is what they draw.
    CaptionStyle style() const;
    FontResolver& fonts();
    // The job-start form as the controls hold them.
    JobForm job_form() const;
    // The per-frame settings as last handed to a running job.
    LiveSettings live_settings() const;
    // The main window's taskbar button.
    const TaskbarButton& taskbar() const;
    // The parts of the grey note under the start entry.
    GreyNote* capture_note() const;
    // The open notice window, or null.
    QWidget* notice_window() const;

    // --- fields the application object keeps to itself ---
    // The pattern used while the format entry is empty, and the corners' least margin.
    QString default_time_format() const;
    int pos_margin() const;
    // The variables bound to the text options' check boxes and entries, to "保持原格式" and
    // to the box colour's chooser.
    ToolkitVar<bool>& weekday_after_date();
    ToolkitVar<bool>& custom_after_date();
    ToolkitVar<bool>& keep_ext();
    ToolkitVar<QString>& custom_text();
    ToolkitVar<QString>& separator();
    ToolkitVar<Bgr>& box_color();
    // The part of the input a job processes (nothing: the whole video).
    std::optional<TimeRange> process_range() const;

    // --- the preview ---
    QWidget* preview_window() const;
    PreviewCanvas* canvas() const;
    QComboBox* size_list() const;
    QSlider* zoom_slider() const;
    TimeSlider* time_slider() const;
    QLabel* time_label() const;
    QPushButton* calibrate_button() const;  // "按画面校准…"
    // The caption clock the preview and a job read.
    CaptionClock caption_clock();
    // The range's text beside the range buttons.
    QLabel* range_label() const;
    // The image on show (null when none) and how it maps to the frame (empty when none).
    QImage shown_image() const;
    std::optional<PreviewTransform> transform() const;
    bool dragging() const;
    IntPair preview_box() const;
    // The cached first frame, upright and without caption, and its size.
    cv::Mat first_frame() const;
    IntPair first_frame_size() const;
    // Puts `frame` in the cache as if the input's first frame had been read (benchmarks, and
    // frames a decoder would not give).
    void set_first_frame(const cv::Mat& frame);
    // The time from the first frame of the moment on show.
    std::int64_t moment_us() const;
    // Waits for the exact picture made on a worker; the next refresh shows it.
    void finish_resampling();
    // Mouse reports of the canvas, in canvas coordinates.
    void press(int x, int y);
    void drag_to(int x, int y);
    void release();

    // --- triggers ---
    // A drop from the desktop onto `target` (the input or output entry), as its text payload.
    void drop(QLineEdit* target, const QString& payload);
    // A new input, as a "浏览" pick gives it.
    void set_input(const QString& path);
    void close_preview();
    void open_url(const QString& url, const QString& empty_tip);
    // Waits for the last job's worker to end (it ends by itself).
    void join_worker();

private:
    VideoTimestampApp& app_;
};

}  // namespace vt
