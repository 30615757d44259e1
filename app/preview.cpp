// The preview window: the first frame with the caption drawn as the burn-in job draws it,
// fitted into a chosen box and zoom, and dragging the caption with the mouse.

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

#include "app/accessible_names.hpp"
#include "app/caption_controls.hpp"
#include "app/handler_guard.hpp"
#include "app/preview_canvas.hpp"
#include "app/preview_controller.hpp"
#include "app/preview_host.hpp"
#include "app/preview_math.hpp"
#include "app/preview_render.hpp"
#include "app/qt_paths.hpp"
#include "app/time_slider.hpp"
#include "app/window_fit.hpp"
#include "base/log.hpp"
#include "base/paths.hpp"
#include "export/input_problem.hpp"
#include "export/job_questions.hpp"
#include "export/still.hpp"
#include "ffmpeg/ffmpeg_locator.hpp"
#include "render/caption_style.hpp"
#include "settings/user_settings.hpp"
#include "text/clock_entries.hpp"
#include "text/time_format.hpp"

namespace vt {
namespace {

// A top-level window owned by the main window whose close request goes to the preview.
class PreviewWindow : public QWidget {
public:
    PreviewWindow(PreviewController* preview, QWidget* owner)
        : QWidget(owner, Qt::Window), preview_(preview) {
        // A new first frame, box or zoom shows a quick picture at once; the exact one is made
        // on a worker and shown by the refresh it asks for.
        renderer.exact_in_background([preview = QPointer<PreviewController>(preview)] {
            if (preview) {
                preview->update_preview();
            }
        });
    }

    // Its buffers live as long as the window.
    PreviewRenderer renderer;

protected:
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        if (preview_ && preview_->is_window(this)) {
            preview_->_close_preview_window();
        }
    }

private:
    QPointer<PreviewController> preview_;
};

// Width of `chars` average characters, as the toolkit measures list widths, plus the arrow.
int list_width(const QWidget* w, int chars) {
    return w->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 28;
}

// The window's renderer while the preview is open.
PreviewRenderer* renderer_of(QWidget* window) {
    auto* w = dynamic_cast<PreviewWindow*>(window);
    return w ? &w->renderer : nullptr;
}

}  // namespace

PreviewController::PreviewController(PreviewHost& app, IntPair start_position)
    : app_(app), _drag_start_pos(start_position) {
    frame_seeker_ = std::make_unique<FrameSeeker>([this](FrameSeeker::Result result) {
        moment_calls_.post([this, result = std::move(result)] { _on_moment_frame(result); });
    });
}

PreviewController::~PreviewController() {
    // No decoded moment or saved still may arrive while the members it would touch go away.
    if (still_thread_.joinable()) {
        still_thread_.join();
    }
    if (_saving_still) {
        QApplication::restoreOverrideCursor();
    }
    frame_seeker_.reset();
}

void PreviewController::set_box_and_zoom(IntPair box, double zoom) {
    win_preview_box = box;
    win_preview_zoom = zoom;
}

const cv::Mat& PreviewController::plain_frame() const {
    return _moment_frame.empty() ? _first_frame : _moment_frame;
}

void PreviewController::_load_first_frame() {
    _first_frame.release();
    _first_frame_size = {0, 0};
    _duration_us = 0;
    _frame_problem.clear();
    const QString input = app_.input_video();
    std::error_code ec;
    if (input.isEmpty() || !std::filesystem::exists(to_path(input), ec)) {
        if (!input.isEmpty()) {
            _frame_problem = QString::fromUtf8(INPUT_CANNOT_OPEN.data(),
                                               static_cast<int>(INPUT_CANNOT_OPEN.size()));
        }
        frame_seeker_->cancel();
        return;
    }
    // The decoder of the time slider reads the first frame, so the picture at time 0 and the
    // length come from the facts every other part goes by, and the slider's seeks need not
    // open the file again. Upright, as the burn-in job draws on it: X/Y and the corners refer
    // to the shown picture.
    std::unique_ptr<FrameDecoder> decoder;
    try {
        decoder = std::make_unique<FrameDecoder>(to_path(input));
    } catch (const std::exception& e) {
        // Not a video, or not yet readable (still being copied): the preview says why in the
        // user's words, as the job would; the reader's own words (FFmpeg's, in English) go to
        // the log, once for each file, as every refresh tries again.
        const InputProblem problem = input_problem(to_path(input), e.what());
        _frame_problem = QString::fromStdString(problem.words);
        if (_logged_problem_input != input) {
            _logged_problem_input = input;
            log_failure("_load_first_frame", path_to_utf8(to_path(input)) + ": " + e.what());
        }
        frame_seeker_->cancel();
        return;
    }
    _first_frame = decoder->first_frame().bgr;
    _first_frame_size = {_first_frame.cols, _first_frame.rows};
    _duration_us = decoder->duration_us();
    _frame_us = decoder->average_frame_us();
    frame_seeker_->adopt(to_path(input), std::move(decoder));
}

void PreviewController::open_preview_window() {
    if (preview_window) {
        preview_window->show();
        preview_window->raise();
        preview_window->activateWindow();
        return;
    }
    guard(
        "open_preview_window",
        [this] {
            auto* win = new PreviewWindow(this, app_.main_window());
            preview_window = win;
            win->setWindowTitle("预览窗口");
            win->setMinimumSize(560, 400);
            auto* column = new QVBoxLayout(win);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);

            auto* row_holder = new QWidget(win);
            auto* row = new QHBoxLayout(row_holder);
            row->setContentsMargins(10, 8, 10, 8);
            row->setSpacing(4);
            auto* size_label = new QLabel("预览尺寸:", row_holder);
            win_size_combo = new QComboBox(row_holder);
            for (const char* s : PREVIEW_BOX_SIZES) {
                win_size_combo->addItem(QString::fromUtf8(s));
            }
            win_size_combo->setFixedWidth(list_width(win_size_combo, 10));
            win_size_combo->setCurrentText(QString::fromStdString(box_size_text(win_preview_box)));
            size_label->setBuddy(win_size_combo);
            auto* zoom_label = new QLabel("缩放(%):", row_holder);
            win_zoom_scale = new QSlider(Qt::Horizontal, row_holder);
            win_zoom_scale->setRange(50, 200);
            win_zoom_scale->setValue(
                static_cast<int>(std::lround(preview_zoom_factor(win_preview_zoom) * 100)));
            zoom_label->setBuddy(win_zoom_scale);
            // The moment on show is where the clock can be set from the picture.
            btn_calibrate = new QPushButton("按画面校准…", row_holder);
            btn_calibrate->setToolTip("输入画面此刻的实际时间（如画面中的时钟），字幕时间随之校准");
            auto* btn_still = new QPushButton("保存截图", row_holder);
            auto* btn_close = new QPushButton("关闭", row_holder);
            row->addWidget(size_label);
            row->addWidget(win_size_combo);
            row->addSpacing(12);
            row->addWidget(zoom_label);
            row->addWidget(win_zoom_scale, 1);
            row->addSpacing(6);
            row->addWidget(btn_calibrate);
            row->addWidget(btn_still);
            row->addWidget(btn_close);
            column->addWidget(row_holder);

            // Any moment of the video: the slider in milliseconds from the first frame, the label
            // with the video time and the caption's time of the frame on show.
            auto* time_holder = new QWidget(win);
            auto* time_row = new QHBoxLayout(time_holder);
            time_row->setContentsMargins(10, 0, 10, 0);
            time_row->setSpacing(4);
            auto* time_label = new QLabel("时间:", time_holder);
            win_time_scale = new TimeSlider(time_holder);
            time_label->setBuddy(win_time_scale);
            // The slider has the row to itself, so a narrow window never squeezes it.
            time_row->addWidget(time_label);
            time_row->addWidget(win_time_scale, 1);
            column->addWidget(time_holder);

            // Below it: the moment on show, and the part a job processes, with its in and out
            // point set at the frame on show.
            auto* moment_holder = new QWidget(win);
            auto* moment_row = new QHBoxLayout(moment_holder);
            moment_row->setContentsMargins(10, 4, 10, 0);
            moment_row->setSpacing(4);
            win_time_label = new QLabel(moment_holder);
            moment_row->addWidget(win_time_label);
            btn_range_in = new QPushButton("设为起点", moment_holder);
            btn_range_out = new QPushButton("设为终点", moment_holder);
            btn_range_clear = new QPushButton("清除范围", moment_holder);
            moment_row->addSpacing(8);
            moment_row->addWidget(btn_range_in);
            moment_row->addWidget(btn_range_out);
            moment_row->addWidget(btn_range_clear);
            win_range_label = new QLabel(moment_holder);
            win_range_label->setObjectName("preview_range");
            moment_row->addSpacing(8);
            moment_row->addWidget(win_range_label);
            moment_row->addStretch(1);
            column->addWidget(moment_holder);
            _show_moment();
            show_range();

            // Why the picture cannot be shown, or that the caption runs off it. Its room is kept
            // while it is hidden, so the picture never moves under a dragging mouse when the
            // warning comes or goes.
            win_note = new QLabel(win);
            win_note->setObjectName("preview_note");
            win_note->setWordWrap(true);
            win_note->setContentsMargins(10, 4, 10, 0);
            win_note->setStyleSheet("color: #c62828;");
            win_note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            {
                QSizePolicy policy = win_note->sizePolicy();
                policy.setRetainSizeWhenHidden(true);
                win_note->setSizePolicy(policy);
                _note_lines_height = 2 * win_note->fontMetrics().lineSpacing() + 4;
                win_note->setFixedHeight(_note_lines_height);
            }
            win_note->hide();
            column->addWidget(win_note);

            auto* canvas_holder = new QWidget(win);
            auto* canvas_box = new QVBoxLayout(canvas_holder);
            canvas_box->setContentsMargins(10, 8, 10, 8);
            win_canvas = new PreviewCanvas(this, canvas_holder);
            canvas_box->addWidget(win_canvas, 0, Qt::AlignHCenter | Qt::AlignTop);
            column->addWidget(canvas_holder, 1);

            // Connected after the initial values are set, so building the window draws only once.
            connect(win_size_combo, &QComboBox::currentIndexChanged, this,
                    guarded("_on_win_size_change", [this] { _on_win_size_change(); }));
            connect(win_zoom_scale, &QSlider::valueChanged, this,
                    guarded("_on_win_zoom_change",
                            [this] { _on_win_zoom_change(win_zoom_scale->value()); }));
            connect(btn_still, &QPushButton::clicked, this,
                    guarded("_save_still", [this] { _save_still(); }));
            connect(btn_close, &QPushButton::clicked, this,
                    guarded("_close_preview_window", [this] { _close_preview_window(); }));
            connect(win_time_scale, &QSlider::valueChanged, this,
                    guarded("_on_win_time_change",
                            [this] { _on_win_time_change(win_time_scale->value()); }));
            connect(btn_range_in, &QPushButton::clicked, this,
                    guarded("_set_range_in", [this] { app_.set_range_in(moment_seconds()); }));
            connect(btn_range_out, &QPushButton::clicked, this,
                    guarded("_set_range_out", [this] { app_.set_range_out(moment_seconds()); }));
            connect(btn_calibrate, &QPushButton::clicked, this,
                    guarded("_calibrate_on_picture", [this] { _calibrate_on_picture(); }));
            connect(btn_range_clear, &QPushButton::clicked, this,
                    guarded("_clear_range", [this] { app_.clear_range(); }));

            name_controls_after_labels(win);
            // Beside the main window, never over it, where the screen has room for both.
            _apply_window_geometry();
            win->show();
            // A screen of another pixel density (another monitor, another scaling) needs the
            // picture made anew at its density.
            if (QWindow* handle = win->windowHandle()) {
                connect(handle, &QWindow::screenChanged, this,
                        guarded("update_preview", [this] { update_preview(); }));
            }
            update_preview();
        },
        [this](const std::string& message) {
            _close_preview_window();
            app_.show_message(MessageKind::Error, "错误",
                              "预览窗口打开失败：" + QString::fromStdString(message));
        });
}

void PreviewController::_close_preview_window() {
    QPointer<QWidget> win = preview_window;
    if (win && win->isVisible()) {
        _kept_at = win->geometry().topLeft();
    }
    preview_window.clear();
    win_canvas.clear();
    win_size_combo = nullptr;
    win_zoom_scale = nullptr;
    win_time_scale = nullptr;
    win_time_label = nullptr;
    win_range_label = nullptr;
    win_note = nullptr;
    btn_range_in = nullptr;
    btn_range_out = nullptr;
    btn_range_clear = nullptr;
    win_imgtk = QImage();
    _preview_transform.reset();
    _box_in_use.reset();
    _dragging = false;
    if (win) {
        // Deleted later: this may run inside the window's own close event or the click of its
        // own button.
        win->hide();
        win->deleteLater();
    }
}

IntPair PreviewController::_preview_box() const {
    if (preview_window && _box_in_use) {
        return *_box_in_use;
    }
    const QSize room = window_room(preview_window ? preview_window.data() : app_.main_window());
    if (room.isEmpty()) {
        return win_preview_box;
    }
    return fit_preview_box(win_preview_box, {room.width(), room.height()});
}

std::optional<IntPair> PreviewController::kept_position() const {
    if (preview_window && preview_window->isVisible()) {
        const QPoint at = preview_window->geometry().topLeft();
        return IntPair{at.x(), at.y()};
    }
    if (_kept_at) {
        return IntPair{_kept_at->x(), _kept_at->y()};
    }
    return std::nullopt;
}

void PreviewController::set_kept_position(std::optional<IntPair> at) {
    _kept_at = at ? std::optional<QPoint>(QPoint(at->x, at->y)) : std::nullopt;
}

void PreviewController::place_beside_main() {
    if (preview_window) {
        _apply_window_geometry();
        update_preview();
    }
}

void PreviewController::_apply_window_geometry() {
    if (!preview_window || !win_canvas) {
        return;
    }
    const IntPair chrome = preview_window_size({0, 0});
    // The window's controls with the smallest picture are as small as it gets.
    win_canvas->setFixedSize(PREVIEW_SMALLEST_BOX.x, PREVIEW_SMALLEST_BOX.y);
    const QSize controls = preview_window->layout()->minimumSize();
    PreviewSizes sizes;
    sizes.box = QSize(win_preview_box.x, win_preview_box.y);
    sizes.chrome = QSize(chrome.x, chrome.y);
    sizes.floor = controls.expandedTo(
        QSize(PREVIEW_SMALLEST_BOX.x + chrome.x, PREVIEW_SMALLEST_BOX.y + chrome.y));
    sizes.minimum = QSize(560, 400).expandedTo(sizes.floor);
    // Where the user left it: where it is while open, else where it was closed.
    if (preview_window->isVisible()) {
        sizes.at = preview_window->geometry().topLeft();
    } else {
        sizes.at = _kept_at;
    }
    const QSize box = place_preview_and_main(preview_window, app_.main_window(), sizes);
    _box_in_use = IntPair{box.width(), box.height()};
    win_canvas->setFixedSize(box);
}

void PreviewController::_on_win_size_change() {
    if (!win_size_combo) {
        return;
    }
    const auto box = parse_box_size(win_size_combo->currentText().toStdString());
    if (!box) {
        return;
    }
    win_preview_box = *box;
    _apply_window_geometry();
    update_preview();
}

void PreviewController::_on_win_zoom_change(double val) {
    win_preview_zoom = val;
    update_preview();
}

cv::Mat PreviewController::_get_preview_frame() {
    if (_first_frame.empty() && !app_.input_video().isEmpty()) {
        _load_first_frame();
    }
    const cv::Mat& plain = plain_frame();
    if (plain.empty()) {
        return {};
    }
    // While the window is open every refresh draws on a copy; reusing one buffer for it spares
    // a frame-sized allocation per refresh.
    if (PreviewRenderer* renderer = renderer_of(preview_window)) {
        return renderer->working_copy(plain);
    }
    return plain.clone();
}

void PreviewController::update_preview() {
    // Nothing is shown while the window is closed, so there is nothing to draw.
    if (!preview_window || !win_canvas) {
        return;
    }
    guard("update_preview", [this] {
        cv::Mat frame = _get_preview_frame();
        if (frame.empty()) {
            _show_note(_frame_problem);
            win_canvas->clear_image();
            win_imgtk = QImage();
            // Without an image there is nothing to drag.
            _preview_transform.reset();
            _dragging = false;
            return;
        }
        const ShownCaption shown = _draw_shown_caption(frame);
        _show_note(QString::fromStdString(
            caption_outside_text(shown.position, shown.size, {frame.cols, frame.rows})
                .value_or("")));
        _render_to_win_canvas(frame);
        _show_moment();
    });
}

PreviewController::ShownCaption PreviewController::_draw_shown_caption(cv::Mat& frame) {
    const CaptionControls c = app_.read_controls();
    const CaptionClock clock = app_.caption_clock();
    // The caption of the frame on show, by its own time, as the burn-in gives that frame.
    const DateTime shown_at = clock.at(_moment_frame.empty() ? 0 : _moment_us);
    const std::string caption = compose_display_text(shown_at, c.pattern, c.text);
    const CaptionStyle style = caption_style_of(c);
    draw_caption(frame, caption, c.position, style, app_.fonts());
    return {shown_at, c.position, measure_caption(caption, style, app_.fonts())};
}

void PreviewController::_calibrate_on_picture() {
    const CaptionClock clock = app_.caption_clock();
    const std::int64_t at = _moment_frame.empty() ? 0 : _moment_us;
    const DateTime shown = clock.at(at);
    const auto typed = app_.ask_text(
        "按画面校准",
        QString::fromStdString("画面 " + range_clock_text(static_cast<double>(at) / 1e6) +
                               " 处的实际时间（如画面中的时钟）："),
        QString::fromStdString(format_datetime(shown, "%Y-%m-%d %H:%M:%S")));
    if (!typed) {
        return;
    }
    const auto truth = read_true_time(typed->toStdString(), shown, app_.read_controls().pattern);
    if (!truth) {
        app_.show_message(MessageKind::Warning, "提示",
                          "无法识别时间：" + *typed + "\n请输入如 12:00:00 或 2025-08-07 12:00:00");
        return;
    }
    app_.calibrate_at(at, *truth);
}

void PreviewController::_save_still() {
    if (_saving_still) {
        return;
    }
    const cv::Mat& plain = plain_frame();
    if (plain.empty()) {
        app_.show_message(MessageKind::Warning, "提示", "没有可保存的画面");
        return;
    }
    cv::Mat frame = plain.clone();
    const DateTime shown_at = _draw_shown_caption(frame).at;
    const std::filesystem::path input = to_path(app_.input_video());
    const std::filesystem::path suggested =
        input.parent_path() / path_from_utf8(path_to_utf8(input.stem()) + "_" +
                                             format_datetime(shown_at, "%H%M%S") + ".png");
    const QString chosen = app_.choose_save_path(
        "保存截图", "PNG 图片 (*.png);;JPEG 图片 (*.jpg *.jpeg)", "png", to_qstring(suggested));
    if (chosen.isEmpty()) {
        return;
    }
    const std::filesystem::path ffmpeg = resolve_ffmpeg_path();
    if (ffmpeg.empty()) {
        _still_saved(chosen, std::string("未找到 FFmpeg。"));
        return;
    }
    // A large frame takes FFmpeg a moment to encode: the windows keep answering meanwhile.
    if (still_thread_.joinable()) {
        still_thread_.join();  // the last one has posted its result already
    }
    _saving_still = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    try {
        still_thread_ = std::thread([this, ffmpeg, frame = std::move(frame), chosen] {
            std::optional<std::string> problem;
            try {
                problem = write_still_image(ffmpeg, frame, to_path(chosen));
            } catch (const std::exception& e) {
                problem = e.what();
            }
            still_calls_.post([this, chosen, problem] { _still_saved(chosen, problem); });
        });
    } catch (const std::system_error& e) {
        _still_saved(chosen, std::string(e.what()));
    }
}

void PreviewController::_still_saved(const QString& path,
                                     const std::optional<std::string>& problem) {
    if (_saving_still) {
        _saving_still = false;
        QApplication::restoreOverrideCursor();
    }
    if (problem) {
        log_failure("_save_still", *problem);
        app_.show_message(MessageKind::Error, "错误",
                          "截图保存失败：" + QString::fromStdString(*problem));
        return;
    }
    app_.show_message(MessageKind::Info, "完成", "截图已保存至: " + QDir::toNativeSeparators(path));
}

void PreviewController::_render_to_win_canvas(const cv::Mat& frame) {
    PreviewRenderer* renderer = renderer_of(preview_window);
    if (!renderer || !win_canvas) {
        return;
    }
    const auto t = preview_transform(frame.cols, frame.rows, _preview_box(), win_preview_zoom);
    if (!t) {
        throw std::invalid_argument("preview frame is empty");
    }
    // The frame without its caption tells the renderer which part of `frame` is the caption.
    const cv::Mat& plain = plain_frame();
    // At the screen's own pixel density (150 % scaling: 1.5 device pixels per window pixel),
    // so the picture is resampled once, with Lanczos, and never enlarged again by the screen.
    win_imgtk = renderer->render(frame, plain, *t, win_canvas->devicePixelRatioF());
    _preview_transform = *t;
    win_canvas->show_image(win_imgtk, QPoint(t->offset_x, t->offset_y));
}

void PreviewController::_show_note(const QString& text) {
    if (!win_note) {
        return;
    }
    win_note->setText(text);
    // Two lines of room hold the warning beside a picture; a reason why there is no picture
    // may take more, since no picture moves then.
    if (!plain_frame().empty() || text.isEmpty()) {
        win_note->setFixedHeight(_note_lines_height);
    } else {
        win_note->setMinimumHeight(_note_lines_height);
        win_note->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    win_note->setVisible(!text.isEmpty());
}

void PreviewController::_finish_preview_resampling() {
    if (PreviewRenderer* renderer = renderer_of(preview_window)) {
        renderer->wait_for_exact();
    }
}

void PreviewController::_on_preview_mouse_down(int x, int y) {
    if (!_preview_transform || !on_shown_image(*_preview_transform, x, y)) {
        return;
    }
    _dragging = true;
    _drag_start_canvas = {x, y};
    _drag_start_pos = app_.read_controls().position;
}

void PreviewController::_on_preview_mouse_drag(int x, int y) {
    if (!_dragging || !_preview_transform || !(_preview_transform->scale_total > 0)) {
        return;
    }
    const IntPair p =
        dragged_position(*_preview_transform, _drag_start_canvas, _drag_start_pos, x, y);
    app_.place_caption(p);
    update_preview();
}

void PreviewController::_on_preview_mouse_up() {
    _dragging = false;
}

}  // namespace vt
