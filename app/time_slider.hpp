#pragma once
// The preview's time slider: its value is milliseconds from the first frame, and it moves as a
// player's does. Left/Right (and Down/Up) and the wheel step one frame, Page Down/Page Up one
// second (with Shift ten), Home and End go to the ends, and a press on the track puts the
// handle there (a drag goes on from it). The part a job processes is drawn on it: a mark at
// the in point, one at the out point and a band between. UI thread only.

#include <QSlider>
#include <cstdint>
#include <optional>

namespace vt {

// Where a step of `frames` frames (negative: back) from the slider value `value_ms` goes, for
// frames `frame_us` microseconds long on a track of 0..`max_ms`: the frame on show at the value
// (the last one starting at or before it, allowing half a millisecond for times stored to
// the millisecond; the last frame, which starts a frame before `max_ms`, up to the end) moved by
// `frames` but never past the first or the last frame, given as the first whole millisecond on
// or after that frame's start, so the frame on show there is that frame. `frame_us` <= 0
// counts as 40 ms.
int frame_step_target(int value_ms, double frame_us, int frames, int max_ms);

// Where a jump of `seconds` (negative: back) from `value_ms` goes, kept within 0..`max_ms`.
int seconds_step_target(int value_ms, int seconds, int max_ms);

class TimeSlider : public QSlider {
    Q_OBJECT

public:
    // Range marks are drawn in these colours (the band between them in the first, lighter).
    static constexpr QRgb IN_MARK = 0xff2e7d32;
    static constexpr QRgb OUT_MARK = 0xffc62828;

    explicit TimeSlider(QWidget* parent = nullptr);

    // The length of one frame (from the video's frame rate); the single step follows it.
    void set_frame_length(double frame_us);
    double frame_length_us() const { return frame_us_; }

    // The part to process, in milliseconds from the first frame; nothing for either end:
    // none set (an in point alone runs to the end, an out point alone from the start). Both
    // nothing: no marks.
    void set_range_marks(std::optional<int> in_ms, std::optional<int> out_ms);
    std::optional<int> range_in() const { return in_ms_; }
    std::optional<int> range_out() const { return out_ms_; }

    // The horizontal position, in the slider's own coordinates, where `ms` sits on the track:
    // the centre of the handle when the value is `ms`.
    int position_of(int ms) const;

    // The frame on show when the value is `value_ms`: its time and the next frame's (nothing:
    // not known), from the first frame, in microseconds, and whether it is the last. While the
    // value stays there, a step of one frame goes exactly to the next or the previous frame.
    void set_shown_frame(int value_ms, std::int64_t time_us, std::optional<std::int64_t> next_us,
                         bool last);

    // Moves by `frames` frames or `seconds` seconds, as the keys do.
    void step_frames(int frames);
    void step_seconds(int seconds);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double frame_us_ = 40'000;
    struct Shown {
        int value_ms = 0;
        std::int64_t time_us = 0;
        std::optional<std::int64_t> next_us;
        bool last = false;
    };
    std::optional<Shown> shown_;
    std::optional<int> in_ms_;
    std::optional<int> out_ms_;
    int wheel_rest_ = 0;  // the part of a notch a fine-grained wheel has turned so far
};

}  // namespace vt
