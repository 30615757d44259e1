// The preview window: the first frame with the caption drawn as the burn-in job draws it,
// fitted into a chosen box and zoom, and dragging the caption with the mouse.

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "app/accessible_names.hpp"
#include "app/handler_guard.hpp"
#include "app/preview_canvas.hpp"
#include "app/preview_math.hpp"
#include "app/preview_render.hpp"
#include "app/video_timestamp_app.hpp"
#include "app/window_fit.hpp"
#include "base/log.hpp"
#include "render/draw_text.hpp"
#include "render/font.hpp"
#include "text/time_format.hpp"

namespace vt {
namespace {

// A top-level window owned by the main window whose close request goes to the application.
class PreviewWindow : public QWidget {
public:
    PreviewWindow(VideoTimestampApp* app, QWidget* owner) : QWidget(owner, Qt::Window), app_(app) {
        // A new first frame, box or zoom shows a quick picture at once; the exact one is made
        // on a worker and shown by the refresh it asks for.
        renderer.exact_in_background([app = QPointer<VideoTimestampApp>(app)] {
            if (app) {
                app->update_preview();
            }
        });
    }

    // Its buffers live as long as the window.
    PreviewRenderer renderer;

protected:
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        if (app_ && app_->preview.preview_window == this) {
            app_->_close_preview_window();
        }
    }

private:
    QPointer<VideoTimestampApp> app_;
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

void VideoTimestampApp::open_preview_window() {
    if (preview.preview_window) {
        preview.preview_window->show();
        preview.preview_window->raise();
        preview.preview_window->activateWindow();
        return;
    }
    try {
        auto* win = new PreviewWindow(this, root);
        preview.preview_window = win;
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
        preview.win_size_combo = new QComboBox(row_holder);
        for (const char* s : PREVIEW_SIZES) {
            preview.win_size_combo->addItem(QString::fromUtf8(s));
        }
        preview.win_size_combo->setFixedWidth(list_width(preview.win_size_combo, 10));
        preview.win_size_combo->setCurrentText(
            QString::fromStdString(box_size_text(preview.win_preview_box)));
        size_label->setBuddy(preview.win_size_combo);
        auto* zoom_label = new QLabel("缩放(%):", row_holder);
        preview.win_zoom_scale = new QSlider(Qt::Horizontal, row_holder);
        preview.win_zoom_scale->setRange(50, 200);
        preview.win_zoom_scale->setValue(
            static_cast<int>(std::lround(preview_zoom_factor(preview.win_preview_zoom) * 100)));
        zoom_label->setBuddy(preview.win_zoom_scale);
        auto* btn_close = new QPushButton("关闭", row_holder);
        row->addWidget(size_label);
        row->addWidget(preview.win_size_combo);
        row->addSpacing(12);
        row->addWidget(zoom_label);
        row->addWidget(preview.win_zoom_scale, 1);
        row->addSpacing(6);
        row->addWidget(btn_close);
        column->addWidget(row_holder);

        // Any moment of the video: the slider in milliseconds from the first frame, the label
        // with the video time and the caption's time of the frame on show.
        auto* time_holder = new QWidget(win);
        auto* time_row = new QHBoxLayout(time_holder);
        time_row->setContentsMargins(10, 0, 10, 0);
        time_row->setSpacing(4);
        auto* time_label = new QLabel("时间:", time_holder);
        preview.win_time_scale = new QSlider(Qt::Horizontal, time_holder);
        time_label->setBuddy(preview.win_time_scale);
        preview.win_time_label = new QLabel(time_holder);
        time_row->addWidget(time_label);
        time_row->addWidget(preview.win_time_scale, 1);
        time_row->addSpacing(8);
        time_row->addWidget(preview.win_time_label);
        column->addWidget(time_holder);
        _show_moment();

        auto* canvas_holder = new QWidget(win);
        auto* canvas_box = new QVBoxLayout(canvas_holder);
        canvas_box->setContentsMargins(10, 8, 10, 8);
        preview.win_canvas = new PreviewCanvas(this, canvas_holder);
        canvas_box->addWidget(preview.win_canvas, 0, Qt::AlignHCenter | Qt::AlignTop);
        column->addWidget(canvas_holder, 1);

        // Connected after the initial values are set, so building the window draws only once.
        connect(preview.win_size_combo, &QComboBox::currentIndexChanged, this,
                guarded("_on_win_size_change", [this] { _on_win_size_change(); }));
        connect(preview.win_zoom_scale, &QSlider::valueChanged, this,
                guarded("_on_win_zoom_change",
                        [this] { _on_win_zoom_change(preview.win_zoom_scale->value()); }));
        connect(btn_close, &QPushButton::clicked, this,
                guarded("_close_preview_window", [this] { _close_preview_window(); }));
        connect(preview.win_time_scale, &QSlider::valueChanged, this,
                guarded("_on_win_time_change",
                        [this] { _on_win_time_change(preview.win_time_scale->value()); }));

        name_controls_after_labels(win);
        _apply_window_geometry();
        win->show();
        update_preview();
    } catch (const std::exception& e) {
        log_err(std::string("open_preview_window error:\n") + e.what());
        _close_preview_window();
        _show_message(MessageKind::Error, "错误",
                      QString("预览窗口打开失败：") + QString::fromUtf8(e.what()));
    } catch (...) {
        log_err("open_preview_window error:\nunknown error");
        _close_preview_window();
        _show_message(MessageKind::Error, "错误", "预览窗口打开失败：未知错误");
    }
}

void VideoTimestampApp::_close_preview_window() {
    QPointer<QWidget> win = preview.preview_window;
    preview.preview_window.clear();
    preview.win_canvas.clear();
    preview.win_size_combo = nullptr;
    preview.win_zoom_scale = nullptr;
    preview.win_time_scale = nullptr;
    preview.win_time_label = nullptr;
    preview.win_imgtk = QImage();
    preview._preview_transform.reset();
    preview._dragging = false;
    if (win) {
        // Deleted later: this may run inside the window's own close event or the click of its
        // own button.
        win->hide();
        win->deleteLater();
    }
}

IntPair VideoTimestampApp::_preview_box() const {
    const QSize room = window_room(preview.preview_window ? preview.preview_window.data() : root);
    if (room.isEmpty()) {
        return preview.win_preview_box;
    }
    return fit_preview_box(preview.win_preview_box, {room.width(), room.height()});
}

void VideoTimestampApp::_apply_window_geometry() {
    const IntPair box = _preview_box();
    if (preview.win_canvas) {
        preview.win_canvas->setFixedSize(box.x, box.y);
    }
    if (preview.preview_window) {
        const IntPair size = preview_window_size(box);
        preview.preview_window->resize(size.x, size.y);
        keep_within_screen(preview.preview_window);
    }
}

void VideoTimestampApp::_on_win_size_change() {
    if (!preview.win_size_combo) {
        return;
    }
    const auto box = parse_box_size(preview.win_size_combo->currentText().toStdString());
    if (!box) {
        return;
    }
    preview.win_preview_box = *box;
    _apply_window_geometry();
    update_preview();
}

void VideoTimestampApp::_on_win_zoom_change(double val) {
    preview.win_preview_zoom = val;
    update_preview();
}

cv::Mat VideoTimestampApp::_get_preview_frame() {
    if (preview._first_frame.empty() && !input_path.isEmpty()) {
        _load_first_frame();
    }
    const cv::Mat& plain =
        preview._moment_frame.empty() ? preview._first_frame : preview._moment_frame;
    if (plain.empty()) {
        return {};
    }
    // While the window is open every refresh draws on a copy; reusing one buffer for it spares
    // a frame-sized allocation per refresh.
    if (PreviewRenderer* renderer = renderer_of(preview.preview_window)) {
        return renderer->working_copy(plain);
    }
    return plain.clone();
}

void VideoTimestampApp::update_preview() {
    // Nothing is shown while the window is closed, so there is nothing to draw.
    if (!preview.preview_window || !preview.win_canvas) {
        return;
    }
    try {
        cv::Mat frame = _get_preview_frame();
        if (frame.empty()) {
            preview.win_canvas->clear_image();
            preview.win_imgtk = QImage();
            // Without an image there is nothing to drag.
            preview._preview_transform.reset();
            preview._dragging = false;
            return;
        }
        const CaptionControls c = _read_controls();
        const DateTime start = _start_time_and_pattern().first;

        // The caption of the frame on show, by its own time, as the burn-in gives that frame.
        const DateTime shown_at =
            preview._moment_frame.empty() ? start : add_microseconds(start, preview._moment_us);
        const std::string caption = compose_display_text(shown_at, c.pattern, c.text);
        Font& drawn_font = _get_font(c, contains_cjk(caption));
        draw_text(frame, caption, c.position, drawn_font, c.stroke_width, c.color, c.stroke_color,
                  c.jagged);
        _render_to_win_canvas(frame);
        _show_moment();
    } catch (const std::exception& e) {
        log_err(std::string("update_preview error:\n") + e.what());
    } catch (...) {
        log_err("update_preview error:\nunknown error");
    }
}

void VideoTimestampApp::_render_to_win_canvas(const cv::Mat& frame) {
    PreviewRenderer* renderer = renderer_of(preview.preview_window);
    if (!renderer || !preview.win_canvas) {
        return;
    }
    const auto t =
        preview_transform(frame.cols, frame.rows, _preview_box(), preview.win_preview_zoom);
    if (!t) {
        throw std::invalid_argument("preview frame is empty");
    }
    // The frame without its caption tells the renderer which part of `frame` is the caption.
    const cv::Mat& plain =
        preview._moment_frame.empty() ? preview._first_frame : preview._moment_frame;
    preview.win_imgtk = renderer->render(frame, plain, *t);
    preview._preview_transform = *t;
    preview.win_canvas->show_image(preview.win_imgtk, QPoint(t->offset_x, t->offset_y));
}

void VideoTimestampApp::_finish_preview_resampling() {
    if (PreviewRenderer* renderer = renderer_of(preview.preview_window)) {
        renderer->wait_for_exact();
    }
}

void VideoTimestampApp::_on_preview_mouse_down(int x, int y) {
    if (!preview._preview_transform || !on_shown_image(*preview._preview_transform, x, y)) {
        return;
    }
    preview._dragging = true;
    preview._drag_start_canvas = {x, y};
    preview._drag_start_pos = _read_controls().position;
}

void VideoTimestampApp::_on_preview_mouse_drag(int x, int y) {
    if (!preview._dragging || !preview._preview_transform ||
        !(preview._preview_transform->scale_total > 0)) {
        return;
    }
    const IntPair p = dragged_position(*preview._preview_transform, preview._drag_start_canvas,
                                       preview._drag_start_pos, x, y);
    controls.posx_entry->setText(QString::number(p.x));
    controls.posy_entry->setText(QString::number(p.y));
    position_mode.set(PositionMode::Custom);
    position = p;
    update_preview();
}

void VideoTimestampApp::_on_preview_mouse_up() {
    preview._dragging = false;
}

}  // namespace vt
