#include "app/time_slider.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace vt {

int frame_step_target(int value_ms, double frame_us, int frames, int max_ms) {
    if (!(frame_us > 0)) {
        frame_us = 40'000;
    }
    // A frame stored to the millisecond may start up to half a millisecond after its exact
    // time and still be the one meant by the value.
    // The last frame starts one frame before the end and is on show up to it.
    const double last = std::max(0.0, std::round(std::max(0, max_ms) * 1000.0 / frame_us) - 1);
    const double shown =
        std::min(last, std::floor((static_cast<double>(value_ms) * 1000 + 500) / frame_us));
    const double target = std::clamp(shown + frames, 0.0, last);
    const double ms = std::ceil(target * frame_us / 1000 - 1e-6);
    return static_cast<int>(std::clamp(ms, 0.0, static_cast<double>(std::max(0, max_ms))));
}

int seconds_step_target(int value_ms, int seconds, int max_ms) {
    const long long target = static_cast<long long>(value_ms) + 1000LL * seconds;
    return static_cast<int>(std::clamp<long long>(target, 0, std::max(0, max_ms)));
}

TimeSlider::TimeSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setPageStep(1000);
    setSingleStep(40);
    setFocusPolicy(Qt::StrongFocus);
}

void TimeSlider::set_frame_length(double frame_us) {
    frame_us_ = frame_us > 0 ? frame_us : 40'000;
    setSingleStep(std::max(1, static_cast<int>(std::lround(frame_us_ / 1000))));
}

void TimeSlider::set_range_marks(std::optional<int> in_ms, std::optional<int> out_ms) {
    if (in_ms == in_ms_ && out_ms == out_ms_) {
        return;
    }
    in_ms_ = in_ms;
    out_ms_ = out_ms;
    update();
}

int TimeSlider::position_of(int ms) const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const int span = std::max(0, groove.width() - handle.width());
    return groove.x() + handle.width() / 2 +
           QStyle::sliderPositionFromValue(
               minimum(), maximum(), std::clamp(ms, minimum(), maximum()), span, opt.upsideDown);
}

void TimeSlider::set_shown_frame(int value_ms, std::int64_t time_us,
                                 std::optional<std::int64_t> next_us, bool last) {
    shown_ = Shown{value_ms, time_us, next_us, last};
}

void TimeSlider::step_frames(int frames) {
    if (shown_ && shown_->value_ms == value()) {
        // The frame on show and its neighbours are known: the next frame is on show from its
        // own start (the first whole millisecond there), the previous one up to a microsecond
        // before the frame on show (the last whole millisecond before it).
        if (frames == 1 && shown_->last) {
            return;
        }
        if (frames == 1 && shown_->next_us) {
            setValue(static_cast<int>(
                std::min<std::int64_t>((*shown_->next_us + 999) / 1000, maximum())));
            return;
        }
        if (frames == -1) {
            setValue(static_cast<int>(std::max<std::int64_t>(0, (shown_->time_us - 1) / 1000)));
            return;
        }
        // Further: the middle of the frame that far away at the average pace, which a frame
        // length a little off still finds.
        if (frames != 0 && frames != 1) {
            const double target_us =
                static_cast<double>(shown_->time_us) + (frames + 0.5) * frame_us_;
            setValue(static_cast<int>(
                std::clamp(std::floor(target_us / 1000), 0.0, static_cast<double>(maximum()))));
            return;
        }
    }
    setValue(frame_step_target(value(), frame_us_, frames, maximum()));
}

void TimeSlider::step_seconds(int seconds) {
    setValue(seconds_step_target(value(), seconds, maximum()));
}

void TimeSlider::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
        case Qt::Key_Right:
        case Qt::Key_Up:
            step_frames(1);
            break;
        case Qt::Key_Left:
        case Qt::Key_Down:
            step_frames(-1);
            break;
        case Qt::Key_PageUp:
            step_seconds(shift ? 10 : 1);
            break;
        case Qt::Key_PageDown:
            step_seconds(shift ? -10 : -1);
            break;
        case Qt::Key_Home:
            setValue(minimum());
            break;
        case Qt::Key_End:
            setValue(maximum());
            break;
        default:
            QSlider::keyPressEvent(event);
            return;
    }
    event->accept();
}

void TimeSlider::wheelEvent(QWheelEvent* event) {
    // One frame per notch (120 eighths of a degree); a touchpad's small turns add up to one.
    const QPoint delta = event->angleDelta();
    wheel_rest_ += std::abs(delta.y()) >= std::abs(delta.x()) ? delta.y() : delta.x();
    const int notches = wheel_rest_ / 120;
    wheel_rest_ -= notches * 120;
    if (notches != 0 && isEnabled()) {
        step_frames(notches);
    }
    event->accept();
}

void TimeSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isEnabled()) {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        const QRect handle =
            style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
        if (!handle.contains(event->position().toPoint())) {
            // The track: the handle goes under the mouse, and the press below takes hold of it
            // there, so the user can drag on at once.
            const QRect groove =
                style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
            const int span = std::max(0, groove.width() - handle.width());
            const int x = static_cast<int>(event->position().x()) - groove.x() - handle.width() / 2;
            setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), std::clamp(x, 0, span),
                                                     span, opt.upsideDown));
        }
    }
    QSlider::mousePressEvent(event);
}

void TimeSlider::paintEvent(QPaintEvent* event) {
    QSlider::paintEvent(event);
    if ((!in_ms_ && !out_ms_) || maximum() <= minimum()) {
        return;
    }
    QPainter painter(this);
    const int top = 1;
    const int bottom = height() - 2;
    const int from = position_of(in_ms_.value_or(minimum()));
    const int to = position_of(out_ms_.value_or(maximum()));
    QColor band = QColor::fromRgb(IN_MARK);
    band.setAlpha(60);
    painter.fillRect(QRect(QPoint(from, height() / 2 - 2), QPoint(to, height() / 2 + 1)), band);
    if (in_ms_) {
        painter.fillRect(QRect(QPoint(from - 1, top), QPoint(from + 1, bottom)),
                         QColor::fromRgb(IN_MARK));
    }
    if (out_ms_) {
        painter.fillRect(QRect(QPoint(to - 1, top), QPoint(to + 1, bottom)),
                         QColor::fromRgb(OUT_MARK));
    }
}

}  // namespace vt
