#pragma once
// The application object: owns the main window, every control, the preview window while it is
// open, the font catalogue, the cached first frame and the settings fields. UI thread only,
// except where a member says otherwise.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <thread>

#include "app/caption_controls.hpp"
#include "app/dialogs.hpp"
#include "app/preview_math.hpp"
#include "app/toolkit_var.hpp"
#include "base/modes.hpp"
#include "base/types.hpp"
#include "export/job.hpp"
#include "render/font_catalogue.hpp"
#include "settings/user_settings.hpp"
#include "text/caption.hpp"
#include "text/datetime.hpp"
#include "video/frame_seeker.hpp"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QEvent;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMouseEvent;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QWidget;

namespace vt {

class Font;
class FontResolver;
class PreviewCanvas;
class JobBridge;

inline constexpr const char* APP_TITLE = "岚栖映记-单文件版  https://veltaro.com";
inline constexpr const char* BATCH_INTRO_URL = "https://veltaro.com/batch";
inline constexpr const char* BATCH_BUY_URL = "https://veltaro.com/batch/buy";

// The face a kept font stands for: `kept` itself when its index was stated; otherwise, for a
// file kept without an index, the face of the catalogue entry named `kept_name` when that entry
// is that file, else of the first entry that holds that file (a collection's own entry), else
// face 0 (a single-face file).
FontFace kept_font_face(const LoadedSettings& loaded, const FontCatalogue& catalogue);

class VideoTimestampApp : public QObject {
    Q_OBJECT

public:
    // The list the kept settings are checked against, so a kept value is always one offered.
    static constexpr auto PREVIEW_SIZES = PREVIEW_BOX_SIZES;

    // Runs the start-up sequence on `root` (the main window, which this object then owns).
    // `dialogs` replaces the standard dialogs (tests); null means the real ones.
    explicit VideoTimestampApp(QMainWindow* root, std::unique_ptr<Dialogs> dialogs = nullptr);
    ~VideoTimestampApp() override;

    // True while an export job runs (readable from any thread).
    bool job_running() const { return job.processing.load(); }

    // --- settings fields, in the order they are set at construction ---
    QMainWindow* root;
    QString input_path;
    QString output_path;
    QString default_start_time = "2025-08-07 14:01:00";
    QString default_time_format = "%Y-%m-%d %H:%M:%S";
    IntPair position{20, 40};
    ToolkitVar<PositionMode> position_mode{PositionMode::Custom};
    int pos_margin = 20;
    double font_scale = 1.0;
    // The font drawn: a file and its face (a collection holds several), one value.
    ToolkitVar<FontFace> font;
    // True once the user chose `font` (from the list or a file, in this run or a kept one);
    // a default picked at start-up is not kept between runs.
    bool font_chosen = false;
    ToolkitVar<Bgr> color{Bgr{255, 255, 255}};
    int stroke_width = 0;
    ToolkitVar<Bgr> stroke_color{Bgr{0, 0, 0}};
    ToolkitVar<bool> weekday_enabled{false};
    ToolkitVar<QString> custom_text_var{""};
    ToolkitVar<QString> separator_var{" "};
    ToolkitVar<int> jagged_strength{0};  // the fallback when jagged_entry does not parse
    ToolkitVar<bool> custom_after_date{false};
    ToolkitVar<OutputMode> output_mode{OutputMode::BurnIn};
    ToolkitVar<bool> keep_ext_var{true};
    ToolkitVar<bool> weekday_after_date{false};
    FontCatalogue fonts_map;
    QPointer<QWidget> _notice_win;

    // The controls of the main window (created by _build_ui, owned by the window).
    struct Controls {
        QLineEdit* input_entry = nullptr;
        QLineEdit* output_entry = nullptr;
        QCheckBox* chk_keep_ext = nullptr;
        QLineEdit* start_entry = nullptr;
        QPushButton* btn_read_time = nullptr;  // "读取拍摄时间"
        QLabel* capture_note = nullptr;  // where the read start time came from; cleared on edit
        QLabel* start_note = nullptr;    // red note while the start time is not understood
        QLineEdit* format_entry = nullptr;
        QComboBox* format_combo = nullptr;
        QComboBox* pos_mode_combo = nullptr;
        QLineEdit* posx_entry = nullptr;
        QLineEdit* posy_entry = nullptr;
        QLineEdit* font_entry = nullptr;
        QLineEdit* font_pt_entry = nullptr;
        QComboBox* font_combo = nullptr;
        QLabel* font_label = nullptr;
        QPushButton* btn_font_color = nullptr;
        QLineEdit* stroke_entry = nullptr;
        QPushButton* btn_stroke_color = nullptr;
        QRadioButton* radio_burn_in = nullptr;
        QRadioButton* radio_mkv = nullptr;
        QCheckBox* chk_weekday = nullptr;
        QCheckBox* chk_weekday_right = nullptr;
        QCheckBox* chk_custom_right = nullptr;
        QLineEdit* custom_entry = nullptr;
        QLineEdit* sep_entry = nullptr;
        QLineEdit* jagged_entry = nullptr;
        QPushButton* btn_preview = nullptr;
        QPushButton* btn_start = nullptr;
        QPushButton* btn_stop = nullptr;
        QPushButton* btn_buy = nullptr;
        QProgressBar* progress = nullptr;
        QLabel* progress_text = nullptr;  // share, time spent and left, speed, while a job runs
    };
    Controls controls;

    // The preview window while it is open, what it shows, the drag under way, and the cached
    // first frame of the input (also measured by the corner presets).
    struct PreviewState {
        QPointer<QWidget> preview_window;
        QPointer<PreviewCanvas> win_canvas;
        QComboBox* win_size_combo = nullptr;  // owned by the window; null while it is closed
        QSlider* win_zoom_scale = nullptr;    // likewise
        QImage win_imgtk;
        IntPair win_preview_box{960, 540};
        double win_preview_zoom = 100;
        std::optional<PreviewTransform> _preview_transform;  // empty while nothing is shown
        bool _dragging = false;
        IntPair _drag_start_canvas{0, 0};
        IntPair _drag_start_pos{20, 40};
        cv::Mat _first_frame;
        IntPair _first_frame_size{0, 0};
        // The time slider and its label (owned by the window; null while it is closed), and
        // the moment it shows: that frame, upright and without caption (empty: the first
        // frame), its own time from the first frame, the input's length once known, and the
        // id of the newest frame asked for.
        QSlider* win_time_scale = nullptr;
        QLabel* win_time_label = nullptr;
        cv::Mat _moment_frame;
        std::int64_t _moment_us = 0;
        std::int64_t _duration_us = 0;
        std::uint64_t _moment_request = 0;
        // The slider position the moment on show was asked for (milliseconds); the slider
        // shows it whenever it is rebuilt, so slider, picture and label agree.
        int _moment_asked_ms = 0;
    };
    PreviewState preview;

    // Where the open-file dialog starts: the folder of the last input (kept between runs).
    std::filesystem::path _last_input_folder;

    // The export job. `flags` and `live_settings` are shared with the worker thread; the rest
    // belongs to the UI thread.
    struct JobState {
        JobFlags flags;
        std::atomic<bool>& processing = flags.processing;  // a job is running
        std::atomic<bool>& _stop_flag = flags.stop;        // stop requested
        LiveSettingsStore live_settings;                   // the per-frame settings, published
        std::unique_ptr<JobBridge> bridge;                 // the worker's reports to the UI
        std::thread worker;                                // the last job's thread, until reaped
        ProgressEstimator progress_estimate;               // the running job's estimate (UI thread)
    };
    JobState job;

    // --- main window and links ---
    void _build_ui();
    void _init_help_menu();
    void _open_url_safe(const QString& url, const QString& empty_tip);
    void open_batch_intro_page();
    void open_batch_buy_page();

    // --- the controls, read once ---
    // Every caption control as it stands now, parsed and trimmed (caption_controls.cpp): the
    // one reading that the preview, the corners, a job and the settings file all use.
    CaptionControls _read_controls() const;

    // --- caption text ---
    // The caption for `dt` through `time_fmt`, with the text options as the controls hold them.
    std::string _compose_display_text(const DateTime& dt, const std::string& time_fmt);

    // --- fonts and drawing ---
    void _pick_default_font();
    // The font `controls` ask for, at `scale` unless they set a point size.
    Font& _get_font(const CaptionControls& c, bool prefer_cjk = false);
    Font& _get_font(double scale, bool prefer_cjk = false);

    // --- position presets ---
    void on_position_mode_change();
    void _apply_position_preset(bool sync_only = false);

    // --- source and destination ---
    void _init_dnd_for_entries();
    void _on_drop_generic(const QString& payload, QLineEdit* target);
    void select_input();
    void select_output();
    void _set_input(const QString& path);
    // A path typed or pasted into the input entry, taken on Enter or when the entry loses the
    // focus: an existing file other than the current input runs the new-input sequence, as a
    // "浏览" pick does; anything else changes nothing (starting a job then reports it).
    void _on_input_entry_commit();
    void _set_output_entry(const QString& path);
    void _generate_default_output_path();
    void _on_output_mode_change();
    void _on_toggle_keep_ext();
    void _load_first_frame();

    // --- style and text options ---
    void on_select_format();
    void on_select_system_font();
    void select_font_file();
    void select_font_color();
    void select_stroke_color();
    void _on_stroke_width_change();
    void _on_pos_manual_change();
    void _update_stroke_color_btn_state();
    void _update_weekday_right_checkbox_state();
    void _on_toggle_weekday();
    void _on_format_entry_change();
    // "读取拍摄时间": fills the start entry with the input's capture time and notes the source.
    void on_read_capture_time();
    // "当前字体: " and the file name (its first 40 characters); for a collection also the
    // family of the face in use, so the label says which of its faces draws.
    void _set_font_label(const FontFace& face);
    // Adds `name` -> `face` to the catalogue when the name is new, and then refills the font
    // list from the catalogue, sorted by character code. Selects `name` when it was added.
    void _add_font_to_list(const std::string& name, const FontFace& face);
    // Fills the font list from the catalogue, sorted by character code.
    void _fill_font_list();

    // --- preview ---
    void open_preview_window();
    void _close_preview_window();
    void _apply_window_geometry();
    void _on_win_size_change();
    void _on_win_zoom_change(double val);
    void update_preview();
    cv::Mat _get_preview_frame();
    void _render_to_win_canvas(const cv::Mat& frame);
    // Blocks until the exact picture of the first frame, made on a worker after a new input,
    // box or zoom, is ready; the next refresh shows it (tests and benchmarks).
    void _finish_preview_resampling();
    // The preview box in use: `win_preview_box`, scaled down when its window would not fit the
    // screen's available area.
    IntPair _preview_box() const;
    void _on_preview_mouse_down(int x, int y);
    void _on_preview_mouse_drag(int x, int y);
    void _on_preview_mouse_up();
    // Time slider moves (milliseconds from the first frame): asks for that moment's frame.
    void _on_win_time_change(int ms);
    // A decoded moment arrives (UI thread): shown when it is still the one asked for.
    void _on_moment_frame(const FrameSeeker::Result& result);
    // A new input: back to its first frame, asking for its length.
    void _reset_moment();
    // Puts the slider's range, position and label in line with the moment on show.
    void _show_moment();

    // --- kept settings ---
    // The values kept between runs, as the controls hold them now.
    UserSettings _user_settings() const;
    // Puts kept values into the controls and fields (start-up).
    void _apply_user_settings(const LoadedSettings& loaded);
    // Writes _user_settings() to the settings file; a failure is ignored (the next close or
    // job start tries again).
    void _save_user_settings();

    // --- export job ---
    void start_processing();
    void stop_processing();
    void _set_buttons_state(bool processing_now);
    // Shows a running job's progress sample as text beside the progress bar.
    void _show_progress_sample(const ProgressSample& sample);
    // Hands live_settings_of(_read_controls()) to a running job. Reached from
    // _connect_live_settings only.
    void _publish_settings();
    // The job-start settings as the controls hold them.
    JobForm _job_form() const;
    // Waits for the worker of the last job to end (it ends by itself; this only reaps it).
    void _join_worker();

    // --- notice ---
    void _maybe_show_compliance_notice();
    // True once the start-up notice check has run (it runs 150 ms after start-up).
    bool notice_check_done() const { return notice_check_done_; }
    void show_compliance_notice(bool require_accept = false);

    // The dialog seam (message boxes, file and colour choosers, the browser).
    Dialogs& dialogs() { return *dialogs_; }
    // The start time (start entry read through the format entry; the current time when that
    // does not read) and the pattern (format entry trimmed, else `default_time_format`), as the
    // preview, the presets and a job read them. Shows or clears the start entry's note.
    std::pair<DateTime, std::string> _start_time_and_pattern();

    // Shows the note beside the start entry when `understood` is false, hides it otherwise.
    void _show_start_note(bool understood);

private:
    // Runs `handler` on key release and focus loss of `entry`.
    void _on_entry_edit(QLineEdit* entry, std::function<void()> handler);
    // Makes every change of a per-frame setting, by the user or by code, publish the settings;
    // publishes them once. Called when the controls exist.
    void _connect_live_settings();
    void _show_message(MessageKind kind, const QString& title, const QString& text);

    std::unique_ptr<Dialogs> dialogs_;
    bool notice_check_done_ = false;
    std::unique_ptr<FontResolver> font_resolver_;
    // Decodes the preview's moments on its own thread; its answers are queued to this object.
    std::unique_ptr<FrameSeeker> frame_seeker_;
};

}  // namespace vt
