#pragma once
// The preview window's part of the application object: the window while it is open, its
// canvas, the drag under way, the time slider with the moment it shows, and the cached first
// frame of the input (also measured by the corner presets). Its state is its own; the rest of
// the application reaches it through the operations below. UI thread only.

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <thread>

#include "app/preview_math.hpp"
#include "app/ui_calls.hpp"
#include "base/types.hpp"
#include "text/datetime.hpp"
#include "video/frame_seeker.hpp"

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QWidget;

namespace vt {

class PreviewHost;
class AppProbe;
class PreviewCanvas;
class TimeSlider;

class PreviewController : public QObject {
    Q_OBJECT

public:
    // `app` owns this controller and outlives it; `start_position` is where a drag starts
    // before any press has read the entries.
    PreviewController(PreviewHost& app, IntPair start_position);
    ~PreviewController() override;

    // --- the window ---
    void open_preview_window();
    void _close_preview_window();
    bool is_open() const { return preview_window != nullptr; }
    // Places the open window and the main window anew (_apply_window_geometry), as when the
    // main window is first shown and its frame known; does nothing while the window is closed.
    void place_beside_main();
    // True when `w` is the open preview window.
    bool is_window(const QWidget* w) const { return w && preview_window == w; }

    // --- drawing ---
    // Draws the caption for the moment on show onto it and shows the result; does nothing
    // while the window is closed. Errors are logged.
    void update_preview();

    // --- dragging: the canvas's reports (canvas coordinates) ---
    void _on_preview_mouse_down(int x, int y);
    void _on_preview_mouse_drag(int x, int y);
    void _on_preview_mouse_up();

    // --- the moment on show ---
    // A new input: back to its first frame (its length came with it, _load_first_frame).
    void _reset_moment();
    // The input's length as the slider knows it; nothing before it is known.
    std::optional<double> video_length() const;
    // Shows the part a job processes on the time slider (its marks) and beside it (its text);
    // clears both when there is none.
    void show_range();
    // The open preview window, or null.
    QWidget* window() const { return preview_window; }

    // --- the first frame ---
    // Empties the cache, then reads the input's first frame, upright, into it when the input
    // exists and decodes, with the video's length; the decoder that read it goes on to serve
    // the time slider.
    void _load_first_frame();
    const cv::Mat& first_frame() const { return _first_frame; }
    IntPair first_frame_size() const { return _first_frame_size; }

    // --- where the window was, kept between runs ---
    // Its inside's top-left: where it is while open and shown, else where it was left.
    std::optional<IntPair> kept_position() const;
    // Where the window opens when that fits beside the main window on the screen.
    void set_kept_position(std::optional<IntPair> at);

    // --- box size and zoom, kept between runs ---
    IntPair box() const { return win_preview_box; }
    double zoom() const { return win_preview_zoom; }
    void set_box_and_zoom(IntPair box, double zoom);

private:
    friend class AppProbe;

    // --- the window's own controls and drawing ---
    // Sizes and places the window beside the main window (place_preview_and_main: both on the
    // screen, apart, the picture shrunk before the main window gives up room), and the canvas
    // to the box that leaves.
    void _apply_window_geometry();
    void _on_win_size_change();
    void _on_win_zoom_change(double val);
    cv::Mat _get_preview_frame();
    void _render_to_win_canvas(const cv::Mat& frame);
    // Blocks until the exact picture of the first frame, made on a worker after a new input,
    // box or zoom, is ready; the next refresh shows it (tests and benchmarks).
    void _finish_preview_resampling();
    // The preview box in use: the one the window was placed with while it is open
    // (_apply_window_geometry), else `win_preview_box` scaled down to the screen's available
    // area.
    IntPair _preview_box() const;

    // "保存截图": the frame on show at the video's full size, upright, with its caption drawn as
    // the burn-in draws it, saved where the save dialog says (PNG or JPEG; the default name is
    // the input's stem and the caption's time, HHMMSS, in the input's folder). The result is
    // shown in a message. The picture is encoded on a thread of its own, with a busy cursor, so
    // the windows keep answering; a press while one is being saved does nothing.
    void _save_still();
    // "按画面校准…": asks the true time at the moment on show (a clock in the picture, say) and
    // sets the clock so this moment shows it.
    void _calibrate_on_picture();
    // The still's end (UI thread): the cursor back, and the message of success or failure
    // (`problem`, the failure in the jobs' words, also logged).
    void _still_saved(const QString& path, const std::optional<std::string>& problem);
    // Time slider moves (milliseconds from the first frame): asks for that moment's frame.
    void _on_win_time_change(int ms);
    // The frame on show: its own time from the first frame, in seconds.
    double moment_seconds() const { return static_cast<double>(_moment_us) / 1e6; }

    // A decoded moment arrives (UI thread): shown when it is still the one asked for.
    void _on_moment_frame(const FrameSeeker::Result& result);
    // Puts the slider's range, position and label in line with the moment on show.
    void _show_moment();
    // Shows `text` in the note above the picture; hides the note when it is empty.
    void _show_note(const QString& text);
    // The frame on show without its caption: the moment's, else the first frame.
    const cv::Mat& plain_frame() const;
    // Draws the caption of the frame on show into `frame` (that frame at full size, or a copy
    // of it) as update_preview and the burn-in draw it; returns the time the caption shows,
    // where it was put and its size (measure_caption).
    struct ShownCaption {
        DateTime at;
        IntPair position;
        IntPair size;
    };
    ShownCaption _draw_shown_caption(cv::Mat& frame);

    PreviewHost& app_;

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
    // The time slider and its label (owned by the window; null while it is closed), and the
    // moment it shows: that frame, upright and without caption (empty: the first frame), its
    // own time from the first frame, the input's length once known, and the id of the newest
    // frame asked for.
    TimeSlider* win_time_scale = nullptr;
    QLabel* win_time_label = nullptr;
    // The range's text beside the range buttons (owned by the window; null while it is
    // closed); empty while no range is set.
    QLabel* win_range_label = nullptr;
    // The red note above the picture (owned by the window; null while it is closed): why the
    // input cannot be shown, or that the caption runs off the picture ("超出画面").
    QLabel* win_note = nullptr;
    // The height kept for the note: two lines of its text.
    int _note_lines_height = 0;
    // The box the window shows now (the chosen one, shrunk where the screen has no room for
    // it beside the main window); empty while the window is closed.
    std::optional<IntPair> _box_in_use;
    // Where the user left the window (its inside's top-left) when it was last closed.
    std::optional<QPoint> _kept_at;
    // Why the input's first frame could not be read (the job's words); empty when it was, or
    // when there is no input.
    QString _frame_problem;
    // The input whose reading failure was last written to the log.
    QString _logged_problem_input;
    // "设为起点", "设为终点", "清除范围" beside the slider (owned by the window).
    QPushButton* btn_range_in = nullptr;
    QPushButton* btn_range_out = nullptr;
    QPushButton* btn_range_clear = nullptr;
    QPushButton* btn_calibrate = nullptr;  // "按画面校准…"
    cv::Mat _moment_frame;
    std::int64_t _moment_us = 0;
    // The frame after it, when known; whether it is the last; the slider position it was the
    // answer for.
    std::optional<std::int64_t> _moment_next_us;
    bool _moment_last = false;
    int _moment_answered_ms = 0;
    std::int64_t _duration_us = 0;
    // One frame's length at the input's frame rate, for stepping the slider frame by frame.
    double _frame_us = 40'000;
    std::uint64_t _moment_request = 0;
    // The slider position the moment on show was asked for (milliseconds); the slider shows it
    // whenever it is rebuilt, so slider, picture and label agree.
    int _moment_asked_ms = 0;
    // The decoder's answers, queued to the UI thread; declared before the decoder, which the
    // destructor ends first.
    UiCalls moment_calls_{"_on_moment_frame"};
    // Decodes the preview's moments on its own thread; its answers come through moment_calls_.
    std::unique_ptr<FrameSeeker> frame_seeker_;
    // The still being encoded: its result comes through still_calls_ (declared before the
    // thread, which the destructor joins first); true from the press to the message.
    UiCalls still_calls_{"_save_still"};
    std::thread still_thread_;
    bool _saving_still = false;
};

}  // namespace vt
