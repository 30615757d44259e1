#pragma once
// The application object: owns the main window, every control, the font catalogue and the
// settings fields. The preview window (preview_controller.hpp) and the export job
// (job_controller.hpp) are parts of it with state of their own. Members whose names begin with
// an underscore are its internal operations and fields, and private. UI thread only, except
// where a member says otherwise.
//
// Where a setting goes, for example the outline width, from the entry to the glyph and the
// subtitle style:
//   stroke_entry            made in _build_ui (main_window.cpp), with its label
//   control_bindings.cpp    its one binding: the fallback `stroke_width` follows every text of
//                           the entry that reads; key release and focus loss run
//                           _on_stroke_width_change (style_controls.cpp: the outline-colour
//                           button, then the preview)
//   _read_controls()        caption_controls.cpp: the entry as an integer, else `stroke_width`,
//                           into CaptionControls::stroke_width, the one reading of it
//   caption_style_of()      caption_controls.cpp: into CaptionStyle::stroke_width
//                           (render/caption_style.hpp), the caption's look as one value, which
//   - the preview draws with (update_preview, preview.cpp: draw_caption),
//   - the corners measure the caption with (presets.cpp: measure_caption),
//   - a running job is handed (live_settings_of, published by JobController::publish);
//   the settings file keeps CaptionControls::stroke_width (keep_in_settings, on close and at a
//   job's start), and a job's start takes the entry's text (job_form_of), which validate_job
//   (export/job_form.hpp) reads once into JobRequest::stroke_width, reporting a text
//   that does not read.
// Past the job's edge:
//   job_caption_style()     export/job.hpp: the job's CaptionStyle, the live style with the
//                           outline width (and scale) of its JobRequest, kept for the whole job
//   - burn-in (export/burn_in_job.cpp): draw_caption (render/caption_style.cpp) -> draw_text
//     (render/draw_text.cpp): every glyph's outline, stroked at that width by FreeType; the
//     caption's layer grows by it on every side;
//   - MKV (export/mkv_job.cpp): build_ass_text (export/ass_writer.cpp): the Outline field of
//     the subtitle style.
// The other parts of the look (font, point size, colours, jagged strength) take the same road
// through CaptionStyle, and a running job takes them from its live settings at the next frame.

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/caption_controls.hpp"
#include "app/dialogs.hpp"
#include "app/footage_clock_reading.hpp"
#include "app/job_host.hpp"
#include "app/last_valid.hpp"
#include "app/preview_host.hpp"
#include "app/preview_math.hpp"  // PREVIEW_BOX_SIZES
#include "app/toolkit_var.hpp"
#include "app/ui_calls.hpp"
#include "base/modes.hpp"
#include "base/types.hpp"
#include "export/job.hpp"
#include "media/capture_time.hpp"
#include "media/capture_time_reader.hpp"
#include "render/font_catalogue.hpp"
#include "settings/user_settings.hpp"
#include "text/caption.hpp"
#include "text/datetime.hpp"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QEvent;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMouseEvent;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QVBoxLayout;
class QWidget;

namespace vt {

class AppProbe;
class FontResolver;
class GreyNote;
class TaskbarButton;
class JobController;
class PreviewController;

inline constexpr const char* APP_TITLE = "岚栖映记-单文件版  https://veltaro.com";
inline constexpr const char* BATCH_INTRO_URL = "https://veltaro.com/batch";
inline constexpr const char* BATCH_BUY_URL = "https://veltaro.com/batch/buy";

// The face a kept font stands for: `kept` itself when its index was stated; otherwise, for a
// file kept without an index, the face of the catalogue entry named `kept_name` when that entry
// is that file, else of the first entry that holds that file (a collection's own entry), else
// face 0 (a single-face file).
FontFace kept_font_face(const LoadedSettings& loaded, const FontCatalogue& catalogue);

class VideoTimestampApp : public QObject, private PreviewHost, private JobHost {
    Q_OBJECT

public:
    // The list the kept settings are checked against, so a kept value is always one offered.
    static constexpr auto PREVIEW_SIZES = PREVIEW_BOX_SIZES;

    // Runs the start-up sequence on `root`, the main window, which the caller owns and deletes
    // after this object (closing it ends the program; this object fills it and watches it).
    // `dialogs` replaces the standard dialogs (tests); null means the real ones.
    explicit VideoTimestampApp(QMainWindow* root, std::unique_ptr<Dialogs> dialogs = nullptr);
    // Ends in a fixed order: a running job is stopped and its worker reaped, then the preview
    // (and its decoder thread) goes, then the fonts; the controls go with the window.
    ~VideoTimestampApp() override;

    // True while an export job runs (readable from any thread).
    bool job_running() const;

    // --- settings fields, in the order they are set at construction ---
    QMainWindow* root;
    QString input_path;
    QString output_path;
    // The fallbacks of the number entries (last_valid.hpp): what X and Y and the outline width
    // read as while their text does not parse (the scale's and the jagged strength's are
    // private, below).
    LastValid<IntPair> position{IntPair{20, 40}};
    ToolkitVar<PositionMode> position_mode{PositionMode::Custom};
    // The font drawn: a file and its face (a collection holds several), one value.
    ToolkitVar<FontFace> font;
    ToolkitVar<Bgr> color{Bgr{255, 255, 255}};
    LastValid<int> stroke_width{0};
    ToolkitVar<Bgr> stroke_color{Bgr{0, 0, 0}};
    ToolkitVar<bool> weekday_enabled{false};
    ToolkitVar<OutputMode> output_mode{OutputMode::BurnIn};
    FontCatalogue fonts_map;

    // The controls of the main window (created by _build_ui, owned by the window).
    struct Controls {
        QLineEdit* input_entry = nullptr;
        QLineEdit* output_entry = nullptr;
        QCheckBox* chk_keep_ext = nullptr;
        QLineEdit* start_entry = nullptr;
        QPushButton* btn_read_time = nullptr;   // "读取拍摄时间"
        QCheckBox* chk_auto_capture = nullptr;  // "选择视频时读取拍摄时间"
        QLabel* capture_note = nullptr;  // where the read start time came from; cleared on edit
        QLabel* start_note = nullptr;    // red note while the start time is not understood
        // "使用视频自带的逐帧时间" and the grey note of what was found ("摄像机逐帧时间：12 段
        // 录制"); both shown only while the input has a clock of its own.
        QCheckBox* chk_frame_clock = nullptr;
        QLabel* frame_clock_note = nullptr;
        QLabel* range_label = nullptr;  // "处理范围: ..." while a range is set, hidden otherwise
        QLineEdit* offset_entry = nullptr;        // "时间校正": "+1 天 -08:00:00"
        QPushButton* btn_clear_offset = nullptr;  // "清除校正"
        QLineEdit* rate_entry = nullptr;          // "时间倍率": a factor or "每帧 N 秒"
        // Grey, under the correction and the rate: what they do now.
        QLabel* clock_note = nullptr;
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
        QCheckBox* chk_box = nullptr;  // "底框"
        QPushButton* btn_box_color = nullptr;
        QSpinBox* box_opacity_spin = nullptr;  // 0..100 %
        QSpinBox* box_padding_spin = nullptr;  // pixels
        QCheckBox* chk_shadow = nullptr;       // "阴影"
        QSpinBox* shadow_offset_spin = nullptr;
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

    // --- handlers of the main window's controls and menu ---
    void open_batch_intro_page();
    void open_batch_buy_page();
    void on_position_mode_change();
    void select_input();
    void select_output();
    void on_select_format();
    void on_select_system_font();
    void select_font_file();
    void select_font_color();
    void select_stroke_color();
    void select_box_color();
    // "读取拍摄时间": fills the start entry with the input's capture time and notes the source.
    void on_read_capture_time();
    void open_preview_window();
    // The one refresh: redraws the preview when its window is open (preview_controller.hpp).
    void update_preview();
    void start_processing();
    void stop_processing();
    void show_compliance_notice(bool require_accept = false);
    // "许可信息": opens the licences folder's README.txt (each component's licence and the
    // offer of the sources) with the system's viewer; says where the folder is when that fails.
    void show_licenses();
    // True once the start-up notice check has run (it runs 150 ms after start-up).
    bool notice_check_done() const { return notice_check_done_; }

    // The dialog seam (message boxes, file and colour choosers, the browser).
    Dialogs& dialogs() { return *dialogs_; }

private:
    // The probe is for tests and benchmarks only; the preview and the job reach this object
    // through their hosts alone (PreviewHost, JobHost).
    friend class AppProbe;

    // --- PreviewHost and JobHost, for the preview and the job (both take some) ---
    QMainWindow* main_window() const override { return root; }
    CaptionControls read_controls() const override { return _read_controls(); }
    std::pair<DateTime, std::string> start_time_and_pattern() override {
        return _start_time_and_pattern();
    }
    CaptionClock caption_clock() override { return _caption_clock(); }
    void calibrate_at(std::int64_t video_micros, const DateTime& shown) override {
        _calibrate_at(video_micros, shown);
    }
    std::optional<QString> ask_text(const QString& title, const QString& label,
                                    const QString& initial) override;
    std::shared_ptr<const FootageClock> footage_clock() override;
    QString input_video() const override;
    void commit_input_entry() override { _on_input_entry_commit(); }
    QString output_video() const override { return output_path; }
    std::optional<TimeRange> job_range() const override { return process_range; }
    void set_range_in(double seconds) override { _set_range_in(seconds); }
    void set_range_out(double seconds) override { _set_range_out(seconds); }
    void clear_range() override { _clear_range(); }
    QString choose_save_path(const QString& title, const QString& filter,
                             const QString& default_suffix, const QString& start) override;
    void show_message(MessageKind kind, const QString& title, const QString& text) override {
        _show_message(kind, title, text);
    }
    int ask(const QString& title, const QString& text, const QStringList& choices,
            int default_choice) override;
    void save_settings() override { _save_user_settings(); }
    // The UI thread's fonts: what the preview and the corners draw and measure with
    // (draw_caption, measure_caption).
    FontResolver& fonts() override { return *font_resolver_; }
    const FontCatalogue& font_catalogue() const override { return fonts_map; }
    void place_caption(IntPair pos) override;
    // The job's state in the button row: start and stop buttons, progress bar and text.
    void show_job_state(const JobState& state) override;

    // --- main window and links ---
    void _build_ui();
    // The sections of the main window, each filling its titled box (main_window.cpp), and the
    // button row below them.
    void _build_files_section(QGroupBox* box);
    void _build_time_section(QGroupBox* box);
    void _build_style_section(QGroupBox* box);
    void _build_text_section(QGroupBox* box);
    void _build_button_row(QWidget* central, QVBoxLayout* column);
    void _init_help_menu();
    // --- keys (keys.cpp) ---
    // The main window's mnemonics, shortcuts and Tab order (after _build_ui).
    void _init_keys();
    // Ctrl+O (choose the video), Ctrl+Enter (开始处理) and Esc (停止, asking first) in `window`.
    void _add_window_shortcuts(QWidget* window);
    // The preview window's mnemonics, Ctrl+S (保存截图), the shortcuts above and its Tab order;
    // once per window, when it opens.
    void _add_preview_keys();
    // Esc: while a job runs, asks whether to stop it, and stops it when the user says so.
    void _ask_to_stop();
    // The colour buttons show a swatch of their colour, kept in step with it
    // (colour_swatches.cpp).
    void _init_colour_swatches();
    void _open_url_safe(const QString& url, const QString& empty_tip);

    // --- the controls, read once ---
    // Every caption control as it stands now, parsed and trimmed (caption_controls.cpp): the
    // one reading that the preview, the corners, a job and the settings file all use.
    CaptionControls _read_controls() const;

    // --- caption text ---
    // The caption for `dt` through `time_fmt`, with the text options as the controls hold them.
    std::string _compose_display_text(const DateTime& dt, const std::string& time_fmt);

    // --- fonts and drawing ---
    void _pick_default_font();

    // --- position presets ---
    void _apply_position_preset(bool sync_only = false);
    // (width, height) of the caption for the start time as `c` draws it (measure_caption).
    IntPair _caption_size(const CaptionControls& c);
    // A new input of another size: a hand-set position that would put the caption (partly)
    // off the picture is moved the least way onto it; X and Y show it.
    void _keep_caption_on_picture();

    // --- source and destination ---
    void _init_dnd_for_entries();
    void _on_drop_generic(const QString& payload, QLineEdit* target);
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
    // The colour chooser titled `title` for `colour`; a chosen colour is set and shown.
    void _choose_colour(const QString& title, ToolkitVar<Bgr>& colour);
    void _on_stroke_width_change();
    void _on_pos_manual_change();
    void _update_stroke_color_btn_state();
    // The box's colour, opacity and padding are enabled while "底框" is checked, the shadow's
    // offset while "阴影" is; their values stay as they are.
    void _update_decoration_states();
    void _update_weekday_right_checkbox_state();
    void _on_toggle_weekday();
    void _on_format_entry_change();
    // "当前字体: " and the file name (its first 40 characters); for a collection also the
    // family of the face in use, so the label says which of its faces draws.
    void _set_font_label(const FontFace& face);
    // Adds `name` -> `face` to the catalogue when the name is new, and then refills the font
    // list from the catalogue, sorted by character code. Selects `name` when it was added.
    void _add_font_to_list(const std::string& name, const FontFace& face);
    // Fills the font list from the catalogue, sorted by character code.
    void _fill_font_list();

    // --- preview (preview_controller.hpp) ---
    void _close_preview_window();

    // --- the part to process (process_range.cpp) ---
    // "设为起点" at `seconds` from the first frame: an out point at or before it goes.
    void _set_range_in(double seconds);
    // "设为终点" at `seconds`: an in point at or after it goes; 0 (the first frame) sets
    // nothing, since the part would be empty.
    void _set_range_out(double seconds);
    // "清除范围", and a new input.
    void _clear_range();
    // Shows the range in range_label, or hides the label when there is none.
    void _show_range();

    // --- an output already there (existing_output.cpp) ---
    // Before a job starts: when a file is at the output name made from the input, asks whether
    // to replace it ("替换"), to write NAME_1... beside it ("另存为新文件", which becomes the
    // output) or to start nothing ("取消", or the box closed). True when the job may start.
    bool _settle_existing_output();
    // True while the output is a name the user chose (the save dialog, a file dropped on the
    // output entry); false while it is made from the input.
    bool _output_named_by_user = false;

    // --- kept settings ---
    // The values kept between runs, as the controls hold them now.
    UserSettings _user_settings() const;
    // Puts kept values into the controls and fields (start-up).
    void _apply_user_settings(const LoadedSettings& loaded);
    // Writes _user_settings() to the settings file; a failure is ignored (the next close or
    // job start tries again).
    void _save_user_settings();

    // --- export job (job_controller.hpp) ---
    // Hands live_settings_of(_read_controls()) to a running job. Reached from the control
    // bindings only.
    void _publish_settings();

    // --- notice ---
    void _maybe_show_compliance_notice();

    // The start time (start entry read through the format entry; the current time when that
    // does not read) and the pattern (format entry trimmed, else `default_time_format`), as the
    // preview, the presets and a job read them. Shows or clears the start entry's note.
    std::pair<DateTime, std::string> _start_time_and_pattern();
    // The caption clock of the time controls: the start as _start_time_and_pattern reads it
    // (showing or clearing its note), the correction, the rate and the zone.
    CaptionClock _caption_clock();
    // Shows the note beside the start entry when `understood` is false, hides it otherwise.
    void _show_start_note(bool understood);
    // The clock's grey note: the correction and the rate as they read now; and in the capture
    // time's note, the other reading ("zone": "按相机本地时间" / "按 UTC 换算") while the start
    // entry holds a creation time read from the input on hand.
    void _show_clock_note();
    // "按相机本地时间" / "按 UTC 换算": the other reading of the last creation time read, into
    // the start entry; the choice is kept.
    void _on_zone_offer();
    // The start entry and its note from `reading` (found), in the kept reading of a creation
    // time; remembered for the zone offer.
    void _fill_start_from_reading(const CaptureTimeReading& reading);
    // The rate entry from the reading's capture-rate tag, and the input's frame rate.
    void _take_time_rate(const CaptureTimeReading& reading);
    // "按画面校准…" at `video_micros`: the start entry (or, while the footage's own clock is
    // followed, the correction) set so that moment shows `shown`.
    void _calibrate_at(std::int64_t video_micros, const DateTime& shown);
    // The capture time last read into the start entry (what the zone offer switches between);
    // nothing once the user typed another.
    std::optional<CaptureTimeReading> _read_time;
    QString _read_time_input;  // the input `_read_time` was read from
    // A creation time is read as the camera's local time ("按相机本地时间"); kept.
    bool camera_local_time = false;
    // The rate entry holds the rate a capture-rate tag gave (a file without one resets it).
    bool _rate_from_tag = false;
    // The input's frame rate as the last reading found it, for a rate of "每帧 N 秒"; 0 unknown.
    double _input_frame_rate = 0;

    // Wires every setting control, each in one place (control_bindings.cpp): to its variable
    // or fallback, to its handler, and to a running job's live settings; publishes those once.
    // Called when the controls exist.
    void _bind_controls();
    void _show_message(MessageKind kind, const QString& title, const QString& text);

    // --- settings fields that only this object reads ---
    QString default_start_time = "2025-08-07 14:01:00";
    // The fallback of the scale entry while its text does not parse (last_valid.hpp).
    LastValid<double> font_scale{1.0};
    // The fallback of the jagged-strength entry, likewise.
    LastValid<int> jagged_strength{0};
    QString default_time_format =
        QString::fromLatin1(DEFAULT_TIME_FORMAT.data(), qsizetype(DEFAULT_TIME_FORMAT.size()));
    int pos_margin = 20;
    ToolkitVar<Bgr> box_color{Bgr{0, 0, 0}};  // "底框" colour, from its chooser
    ToolkitVar<QString> custom_text_var{""};
    ToolkitVar<QString> separator_var{" "};
    ToolkitVar<bool> custom_after_date{false};
    ToolkitVar<bool> keep_ext_var{true};
    ToolkitVar<bool> weekday_after_date{false};
    // True once the user chose `font` (from the list or a file, in this run or a kept one);
    // a default picked at start-up is not kept between runs.
    bool font_chosen = false;
    // The part of the input a job processes, set from the preview's "设为起点" and "设为终点"
    // (process_range.cpp); nothing: the whole video. Kept while the input stays the same.
    std::optional<TimeRange> process_range;

    // The open notice window, empty while none is open.
    QPointer<QWidget> _notice_win;
    // The input the user typed the start time for (empty: typed before any input was chosen);
    // nothing when the start time was not typed. A new input's capture time never replaces a
    // start time typed for that input.
    std::optional<QString> _start_typed_for;
    // A new input: its capture time becomes the start time when "选择视频时读取拍摄时间" is on
    // and the user did not type the start time for it.
    void _follow_capture_time(const QString& path);
    // Reads the input's capture time into the start entry, the note saying where it came from
    // (or that none was found). `asked`: by the button, which logs why a source gave nothing.
    // Returns true when one was found.
    bool _read_capture_time_into_entry(bool asked);
    // Starts reading the footage clock of `path` (empty: none) away from the UI thread, the
    // check box and its note hidden until one is found.
    void _read_footage_clock(const QString& path);
    // The reading ended: shows the check box (on) and the note when a clock was found.
    void _on_footage_clock_read();
    // Where the main window's frame was kept (its top-left corner); written back while the
    // window has not been shown.
    std::optional<IntPair> _kept_main_at;
    // The folder of the last input (kept between runs).
    std::filesystem::path _last_input_folder;
    // The parts of the grey note under the start entry (owned by its label): "source", where
    // the start time came from; "suggestion", a weak time offered with one click.
    GreyNote* capture_note_ = nullptr;
    // Offers `found` (a time from the file's modification time only, which a copy or a chat
    // program sets) in the note as one click, instead of filling the entry with it.
    void _offer_weak_capture_time(const CaptureTime& found);

    // Where the open-file dialog starts: that folder while it exists, else the system's
    // folder for videos (QStandardPaths::MoviesLocation) when it exists, else the home folder.
    QString _videos_folder() const;

    std::unique_ptr<Dialogs> dialogs_;
    // The main window's taskbar button: a job's progress, its failure, a flash at its end.
    std::unique_ptr<TaskbarButton> taskbar_;
    // Whether the main window last showed a job running (its end flashes the button).
    bool _job_shown_running = false;
    // The footage clock's answer, queued to the UI thread; goes after the reading below.
    UiCalls footage_calls_{"_on_footage_clock_read"};
    // Ended before the window's widgets: its thread posts through footage_calls_.
    std::unique_ptr<FootageClockReading> footage_reading_;
    bool notice_check_done_ = false;
    std::unique_ptr<FontResolver> font_resolver_;
    // Ended first, by the destructor: a job or a decoded moment may still report to them.
    std::unique_ptr<PreviewController> preview_;
    std::unique_ptr<JobController> job_;
};

}  // namespace vt
