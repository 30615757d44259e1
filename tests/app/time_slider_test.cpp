// The preview's time slider as people use it: keys and the wheel step frames and seconds, Home
// and End go to the ends, a press on the track jumps there, and the moment label follows; the
// range a job processes is marked on it and written beside it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/time_slider.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/video_reference.hpp"

namespace vt::test {
namespace {

namespace fs = std::filesystem;

// --- the arithmetic, case by case ---

TEST(TimeSliderSteps, AFrameStepLandsOnTheNextFramesFirstMillisecond) {
    const double ntsc = 1e6 * 1001 / 30000;  // 33366.67 us
    const double film = 1e6 * 1001 / 24000;  // 41708.33 us
    struct Case {
        int value_ms;
        double frame_us;
        int frames;
        int max_ms;
        int expected;
    } cases[] = {
        {0, 40'000, 1, 4000, 40},   // 25 fps
        {40, 40'000, 1, 4000, 80},  // from a frame's start
        {79, 40'000, 1, 4000, 80},  // from within frame 1
        {80, 40'000, -1, 4000, 40},
        {0, 40'000, -1, 4000, 0},         // never before the first frame
        {3999, 40'000, 1, 4000, 3960},    // the last frame runs to the end; no frame after it
        {4000, 40'000, -1, 4000, 3920},   // End, then back: the frame before the last
        {0, ntsc, 1, 12012, 34},          // 33.367 ms: the first millisecond it is on show
        {34, ntsc, 1, 12012, 67},         // 66.733 ms
        {67, ntsc, 2, 12012, 134},        // 133.47 ms
        {12012, ntsc, -1, 12012, 11946},  // frame 358 of 360 at 11945.9 ms
        {0, film, 2, 10010, 84},          // 83.417 ms, stored as 83 in Matroska, on show at 84
        {83, film, 1, 10010, 126},        // a time stored a little early still counts as its frame
        {0, 0, 1, 1000, 40},              // no rate known: 40 ms
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value_ms) + " ms by " + std::to_string(c.frames));
        EXPECT_EQ(frame_step_target(c.value_ms, c.frame_us, c.frames, c.max_ms), c.expected);
    }
}

TEST(TimeSliderSteps, ASecondsStepStaysOnTheTrack) {
    struct Case {
        int value_ms;
        int seconds;
        int max_ms;
        int expected;
    } cases[] = {
        {100, 1, 12000, 1100},   {100, 10, 12000, 10100}, {5000, 10, 12000, 12000},
        {5000, -1, 12000, 4000}, {5000, -10, 12000, 0},   {0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value_ms) + " ms by " + std::to_string(c.seconds) + " s");
        EXPECT_EQ(seconds_step_target(c.value_ms, c.seconds, c.max_ms), c.expected);
    }
}

// --- on the real window, with clips FFmpeg makes ---

struct ClipCase {
    const char* name;
    double fps;
};

class TimeSliderTest : public AppFixture, public ::testing::WithParamInterface<ClipCase> {
protected:
    // Twelve seconds of `fps` in the container the name says; keyframes two seconds apart.
    fs::path make(const ClipCase& c) {
        ClipRecipe recipe;
        recipe.width = 160;
        recipe.height = 120;
        recipe.fps = c.fps;
        recipe.seconds = 12;
        recipe.keyframe_interval = static_cast<int>(std::lround(c.fps * 2));
        const fs::path clip = dir / c.name;
        if (!make_clip(clip, recipe)) {
            return {};
        }
        return clip;
    }

    // The index of the frame whose time (in `times`) is `us`; -1 when none is.
    static int frame_index(const std::vector<double>& times, std::int64_t us) {
        for (std::size_t i = 0; i < times.size(); ++i) {
            if (std::llabs(std::llround(times[i] * 1e6) - us) <= 2) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // The frame on show at `ms`: the last one starting at or before it.
    static int shown_at(const std::vector<double>& times, int ms) {
        int shown = 0;
        for (std::size_t i = 0; i < times.size(); ++i) {
            if (times[i] * 1000 <= ms + 1e-6) {
                shown = static_cast<int>(i);
            }
        }
        return shown;
    }

    // Waits until the preview shows the frame `index`, and its label says that frame's time.
    void expect_shown(const std::vector<double>& times, int index) {
        const auto us = std::llround(times[static_cast<std::size_t>(index)] * 1e6);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return std::llabs(probe().moment_us() - us) <= 2; }, 60000))
            << "shows " << probe().moment_us() << " us, frame "
            << frame_index(times, probe().moment_us()) << ", not frame " << index << " at " << us;
        const std::string clock = range_clock_text(static_cast<double>(us / 1000) / 1000.0);
        EXPECT_TRUE(probe().time_label()->text().contains(QString::fromStdString(clock)))
            << probe().time_label()->text().toStdString() << " lacks " << clock;
    }

    void wheel(QWidget* w, int delta) {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &event);
    }

    TempDir dir;
};

TEST_P(TimeSliderTest, KeysAndTheWheelStepFramesAndSecondsAndTheLabelFollows) {
    const fs::path clip = make(GetParam());
    ASSERT_FALSE(clip.empty());
    const std::vector<double> times = video_frame_times(clip);
    ASSERT_GT(times.size(), 250u);
    const int last = static_cast<int>(times.size()) - 1;
    choose_input(clip);
    TimeSlider* slider = probe().time_slider();
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return slider->maximum() > 11900; }, 60000));

    // What each move does: frames to step from the frame on show, seconds to move the value
    // by, or an end.
    enum Kind { Frames, Seconds, Start, End };
    struct Step {
        const char* what;
        std::function<void()> act;
        Kind kind;
        int amount = 0;
    };
    const auto key = [slider](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return [slider, k, m] { QTest::keyClick(slider, k, m); };
    };
    const Step steps[] = {
        {"Right", key(Qt::Key_Right), Frames, 1},
        {"Right", key(Qt::Key_Right), Frames, 1},
        {"Up", key(Qt::Key_Up), Frames, 1},
        {"Left", key(Qt::Key_Left), Frames, -1},
        {"wheel one notch up", [&] { wheel(slider, 120); }, Frames, 1},
        {"wheel two notches down", [&] { wheel(slider, -240); }, Frames, -2},
        {"wheel half a notch twice",
         [&] {
             wheel(slider, 60);
             wheel(slider, 60);
         },
         Frames, 1},
        {"Page Up", key(Qt::Key_PageUp), Seconds, 1},
        {"Shift+Page Up", key(Qt::Key_PageUp, Qt::ShiftModifier), Seconds, 10},
        {"Page Down", key(Qt::Key_PageDown), Seconds, -1},
        {"Right after a second's step", key(Qt::Key_Right), Frames, 1},
        {"Shift+Page Down", key(Qt::Key_PageDown, Qt::ShiftModifier), Seconds, -10},
        {"End", key(Qt::Key_End), End},
        {"Right at the end", key(Qt::Key_Right), Frames, 1},
        {"Left from the end", key(Qt::Key_Left), Frames, -1},
        {"Shift+Page Up near the end", key(Qt::Key_PageUp, Qt::ShiftModifier), Seconds, 10},
        {"Home", key(Qt::Key_Home), Start},
        {"Down at the start", key(Qt::Key_Down), Frames, -1},
    };
    int shown = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int before_ms = slider->value();
        step.act();
        if (HasFatalFailure()) {
            return;
        }
        switch (step.kind) {
            case Frames:
                shown = std::clamp(shown + step.amount, 0, last);
                break;
            case Seconds: {
                const int expected_ms =
                    std::clamp(before_ms + 1000 * step.amount, 0, slider->maximum());
                EXPECT_EQ(slider->value(), expected_ms);
                shown = shown_at(times, slider->value());
                break;
            }
            case Start:
                EXPECT_EQ(slider->value(), 0);
                shown = 0;
                break;
            case End:
                EXPECT_EQ(slider->value(), slider->maximum());
                shown = last;
                break;
        }
        expect_shown(times, shown);
    }
}

TEST_P(TimeSliderTest, APressOnTheTrackJumpsThere) {
    const fs::path clip = make(GetParam());
    ASSERT_FALSE(clip.empty());
    const std::vector<double> times = video_frame_times(clip);
    choose_input(clip);
    TimeSlider* slider = probe().time_slider();
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return slider->maximum() > 11900; }, 60000));
    probe().preview_window()->show();
    // A page step would move one second; a jump lands near the share of the track pressed.
    for (const double share : {0.75, 0.3, 0.9}) {
        SCOPED_TRACE(share);
        const int x = static_cast<int>(slider->width() * share);
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, slider->height() / 2));
        const double expected = slider->maximum() * share;
        EXPECT_NEAR(slider->value(), expected, slider->maximum() * 0.05);
        expect_shown(times, shown_at(times, slider->value()));
    }
}

// On a small screen the preview shrinks to its smallest window; the slider keeps a track a
// user can aim at (the range's buttons and texts do not squeeze it to a few pixels).
TEST_P(TimeSliderTest, TheSliderKeepsItsTrackInTheSmallestWindow) {
    const fs::path clip = make(GetParam());
    ASSERT_FALSE(clip.empty());
    choose_input(clip);
    TimeSlider* slider = probe().time_slider();
    ASSERT_NE(slider, nullptr);
    QWidget* window = probe().preview_window();
    window->show();
    probe().range_label()->setText("处理范围: 00:00:01.000 – 00:00:09.000");
    window->resize(window->minimumSize());
    QCoreApplication::processEvents();
    EXPECT_GE(slider->width(), window->width() * 3 / 4)
        << "slider " << slider->width() << " of " << window->width();
}

INSTANTIATE_TEST_SUITE_P(Clips, TimeSliderTest,
                         ::testing::Values(ClipCase{"ntsc.mp4", 30000.0 / 1001},
                                           ClipCase{"film.mkv", 24000.0 / 1001}),
                         [](const auto& info) {
                             return std::string(info.param.name).substr(0, 4);
                         });

// The columns of `image` holding `colour`.
std::vector<int> columns_with(const QImage& image, QRgb colour) {
    std::vector<int> found;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if ((image.pixel(x, y) & 0xffffff) == (colour & 0xffffff)) {
                found.push_back(x);
                break;
            }
        }
    }
    return found;
}

TEST_F(AppFixture, TheRangeIsMarkedOnTheSliderAndWrittenBesideItUntilCleared) {
    TempDir dir;
    const fs::path clip = dir / "range.mp4";
    ASSERT_TRUE(make_clip(clip, 160, 120, 25, 8, false));
    choose_input(clip);
    TimeSlider* slider = probe().time_slider();
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return slider->maximum() > 7900; }, 60000));
    QWidget* window = probe().preview_window();
    window->show();
    const auto button = [window](const QString& text) -> QPushButton* {
        for (auto* b : window->findChildren<QPushButton*>()) {
            if (b->text().remove(QRegularExpression("\\(&.\\)")) == text) {
                return b;
            }
        }
        return nullptr;
    };
    for (const char* text : {"设为起点", "设为终点", "清除范围"}) {
        ASSERT_NE(button(QString::fromUtf8(text)), nullptr) << text;
    }
    // Nothing set: no marks, no text.
    EXPECT_TRUE(columns_with(slider->grab().toImage(), TimeSlider::IN_MARK).empty());
    EXPECT_TRUE(probe().range_label()->text().isEmpty());

    struct Mark {
        int ms;
        const char* button;
        QRgb colour;
    } marks[] = {{2000, "设为起点", TimeSlider::IN_MARK}, {6000, "设为终点", TimeSlider::OUT_MARK}};
    for (const Mark& m : marks) {
        SCOPED_TRACE(m.button);
        slider->setValue(m.ms);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return probe().moment_us() == std::int64_t{m.ms} * 1000; }, 60000));
        QTest::mouseClick(button(QString::fromUtf8(m.button)), Qt::LeftButton);
        // The mark stands where the handle stands at that moment: at the share of the track.
        const std::vector<int> columns = columns_with(slider->grab().toImage(), m.colour);
        ASSERT_FALSE(columns.empty());
        const double centre = (columns.front() + columns.back()) / 2.0;
        EXPECT_LE(columns.back() - columns.front(), 4);
        EXPECT_NEAR(centre, slider->width() * double(m.ms) / slider->maximum(),
                    slider->width() * 0.06);
    }
    // The text beside it is the one the main window and the job's message use.
    const QString expected = QString::fromStdString(range_text({2.0, 6.0}, 8.0));
    EXPECT_EQ(probe().range_label()->text(), expected);
    EXPECT_EQ(app->controls.range_label->text(), expected);

    QTest::mouseClick(button("清除范围"), Qt::LeftButton);
    const QImage cleared = slider->grab().toImage();
    EXPECT_TRUE(columns_with(cleared, TimeSlider::IN_MARK).empty());
    EXPECT_TRUE(columns_with(cleared, TimeSlider::OUT_MARK).empty());
    EXPECT_TRUE(probe().range_label()->text().isEmpty());
    EXPECT_TRUE(app->controls.range_label->isHidden());
    EXPECT_FALSE(probe().process_range().has_value());
}

}  // namespace
}  // namespace vt::test
