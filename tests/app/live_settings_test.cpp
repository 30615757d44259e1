// A running burn-in job follows every per-frame setting changed in the main window: the caption
// of the frames drawn after a change shows it.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "app/qt_paths.hpp"
#include "app/video_timestamp_app.hpp"
#include "base/paths.hpp"
#include "export/live_settings.hpp"
#include "ffmpeg/ffmpeg_locator.hpp"
#include "render/caption_style.hpp"
#include "render/font.hpp"
#include "render/font_catalogue.hpp"
#include "tests/app/app_fixture.hpp"
#include "text/caption.hpp"
#include "text/time_format.hpp"

namespace vt {
namespace {

constexpr int FPS = 25;
constexpr int FRAMES = 100;  // so that the progress bar counts frames

// An "ffmpeg" first on the search path that runs the real program with its frame input read at
// the clip's own rate: the job then lasts seconds, long enough to change its settings while it
// runs. Restores the search path when it goes.
class PacedFfmpeg {
public:
    explicit PacedFfmpeg(const std::filesystem::path& dir) {
        const char* path = std::getenv("PATH");
        old_path_ = path ? path : "";
        const auto real = find_on_search_path("ffmpeg", old_path_);
        EXPECT_FALSE(real.empty()) << "ffmpeg is not installed";
        const auto script = dir / "ffmpeg";
        std::ofstream(script) << "#!/bin/sh\nexec '" << real.string() << "' -readrate 1 \"$@\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        setenv("PATH", (dir.string() + ":" + old_path_).c_str(), 1);
    }
    ~PacedFfmpeg() { setenv("PATH", old_path_.c_str(), 1); }

private:
    std::string old_path_;
};

class LiveSettingsTest : public test::AppFixture {
protected:
    static void retype(QLineEdit* entry, const QString& text) {
        entry->selectAll();
        QTest::keyClicks(entry, text);
        ASSERT_EQ(entry->text(), text);
    }

    // Replaces the entry's text in one edit, as pasting over it does: typing key by key would
    // show the job each half-typed value too.
    static void paste(QLineEdit* entry, const QString& text) {
        entry->selectAll();
        entry->insert(text);
        ASSERT_EQ(entry->text(), text);
    }

    static void click_check(QCheckBox* box) {
        ASSERT_TRUE(box->isEnabled());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    }

    // Lets the job draw `frames` frames that start after this call. A report posted before the
    // call is delivered first, so the bar shows at least every frame begun before it; the frame
    // after that one reads the settings anew.
    void let_frames_pass(int frames) {
        QCoreApplication::sendPostedEvents();
        const int seen = app->controls.progress->value();
        QElapsedTimer timer;
        timer.start();
        while (app->controls.progress->value() < seen + frames + 1 && app->job_running() &&
               timer.elapsed() < 60000) {
            QTest::qWait(5);
        }
        ASSERT_TRUE(app->job_running()) << "the job ended before the settings were changed";
        ASSERT_GE(app->controls.progress->value(), seen + frames + 1);
    }

    void wait_for_job_end() {
        ASSERT_TRUE(AppFixture::wait_for_job_end(120000)) << "job did not end in time";
    }

    test::TempDir dir;
};

// The caption a job with `s` draws on frame `n` (what the job itself does for that frame).
cv::Mat expected_frame(const cv::Mat& source, std::int64_t n, const DateTime& start,
                       const std::string& pattern, const LiveSettings& s, double scale, IntPair pos,
                       int stroke_width, FontResolver& fonts) {
    cv::Mat frame = source.clone();
    const std::string caption =
        compose_display_text(add_microseconds(start, n * 1'000'000 / FPS), pattern, s.text);
    CaptionStyle style = s.style;
    style.scale = scale;
    style.stroke_width = stroke_width;
    draw_caption(frame, caption, pos, style, fonts);
    return frame;
}

TEST_F(LiveSettingsTest, EveryPerFrameSettingReachesTheRunningJob) {
    const auto clip = dir / "clip.mp4";
    ASSERT_TRUE(test::make_clip(clip, 480, 200, FPS, double(FRAMES) / FPS, false));
    test::TempDir bin;
    PacedFfmpeg paced(bin.path());
    choose_input(clip);
    retype(app->controls.stroke_entry, "2");
    retype(app->controls.font_entry, "0.6");  // small enough that every caption fits the frame
    ASSERT_TRUE(app->controls.btn_stroke_color->isEnabled());

    // A font the caption visibly changes to: not the default, and not one that gives way to the
    // CJK font once the weekday is shown.
    const auto other_font = test::dejavu_sans();
    QString other_font_name;
    for (const auto& [name, path] : app->fonts_map.entries()) {
        if (path == other_font) {
            other_font_name = QString::fromStdString(name);
        }
    }
    ASSERT_FALSE(other_font_name.isEmpty()) << other_font << " is not in the font list";
    ASSERT_NE(app->font.get().file, other_font);

    LiveSettings s;  // what the job should see, step by step
    s.text.default_time_format = probe().default_time_format().toStdString();
    s.style.face = app->font.get();
    s.style.stroke_color = app->stroke_color.get();
    s.style.color = app->color.get();

    struct Change {
        const char* what;
        std::function<void()> make;                // through the controls, as the user does
        std::function<void(LiveSettings&)> apply;  // its effect on the expected settings
    };
    const Change changes[] = {
        {"custom text", [&] { paste(app->controls.custom_entry, "C7"); },
         [](LiveSettings& e) { e.text.custom_text = "C7"; }},
        {"separator", [&] { paste(app->controls.sep_entry, " / "); },
         [](LiveSettings& e) { e.text.separator = " / "; }},
        {"weekday", [&] { click_check(app->controls.chk_weekday); },
         [](LiveSettings& e) { e.text.weekday_enabled = true; }},
        {"weekday after the date", [&] { click_check(app->controls.chk_weekday_right); },
         [](LiveSettings& e) { e.text.weekday_after_date = true; }},
        {"custom text after the date", [&] { click_check(app->controls.chk_custom_right); },
         [](LiveSettings& e) { e.text.custom_after_date = true; }},
        {"point size", [&] { paste(app->controls.font_pt_entry, "24"); },
         [](LiveSettings& e) { e.style.point_size = 24; }},
        {"font",
         [&] {
             const int index = app->controls.font_combo->findText(other_font_name);
             app->controls.font_combo->setCurrentIndex(index);
             emit app->controls.font_combo->activated(index);
         },
         [&](LiveSettings& e) {
             e.style.face = {other_font, 0};
         }},
        {"fill colour",
         [&] {
             dialogs.color_answers.push_back(QColor(255, 40, 0));
             QTest::mouseClick(app->controls.btn_font_color, Qt::LeftButton);
         },
         [](LiveSettings& e) {
             e.style.color = {0, 40, 255};
         }},
        {"outline colour",
         [&] {
             dialogs.color_answers.push_back(QColor(0, 0, 255));
             QTest::mouseClick(app->controls.btn_stroke_color, Qt::LeftButton);
         },
         [](LiveSettings& e) {
             e.style.stroke_color = {255, 0, 0};
         }},
        {"pixel-block strength", [&] { paste(app->controls.jagged_entry, "8"); },
         [](LiveSettings& e) { e.style.jagged = 8; }},
    };

    std::vector<LiveSettings> states{s};
    QTest::mouseClick(app->controls.btn_start, Qt::LeftButton);
    ASSERT_TRUE(app->job_running());
    ASSERT_NO_FATAL_FAILURE(let_frames_pass(2));
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        change.apply(s);
        states.push_back(s);
        ASSERT_NO_FATAL_FAILURE(let_frames_pass(2));
    }
    wait_for_job_end();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    ASSERT_EQ(dialogs.messages[0].title, "完成") << dialogs.messages[0].text.toStdString();

    // Every output frame against the frame each state would have drawn: the nearest state must
    // never go back, and every state must show in turn.
    const auto [start, pattern] = probe().start_time_and_pattern();
    FontResolver fonts(app->fonts_map, resource_dir());
    cv::VideoCapture input(clip.string(), cv::CAP_FFMPEG);
    cv::VideoCapture output(to_path(app->output_path).string(), cv::CAP_FFMPEG);
    ASSERT_TRUE(input.isOpened() && output.isOpened());
    const cv::Rect caption_area(0, 0, 480, 100);  // every caption lies in the top half
    std::vector<std::size_t> nearest;
    cv::Mat source;
    cv::Mat shown;
    for (std::int64_t n = 0; input.read(source) && output.read(shown); ++n) {
        double best_error = 0;
        std::size_t best = 0;
        for (std::size_t i = 0; i < states.size(); ++i) {
            const cv::Mat want =
                expected_frame(source, n, start, pattern, states[i], 0.6, {20, 40}, 2, fonts);
            const double error = cv::norm(want(caption_area), shown(caption_area), cv::NORM_L2SQR);
            if (i == 0 || error < best_error) {
                best_error = error;
                best = i;
            }
        }
        nearest.push_back(best);
    }
    ASSERT_EQ(nearest.size(), std::size_t{FRAMES});
    std::string trace;
    for (std::size_t k : nearest) {
        trace += std::to_string(k) + " ";
    }
    SCOPED_TRACE("nearest state of each frame: " + trace);
    EXPECT_TRUE(std::is_sorted(nearest.begin(), nearest.end()));
    for (std::size_t i = 0; i < states.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "the settings at the start" : changes[i - 1].what);
        EXPECT_GE(std::count(nearest.begin(), nearest.end(), i), 2);
    }
}

// Each variable bound to a control moves the control when the code writes it, and follows the
// control when the user changes it.
TEST_F(LiveSettingsTest, BoundVariablesAndTheirControlsMoveTogether) {
    struct Flag {
        ToolkitVar<bool>& var;
        QCheckBox* box;
    };
    const Flag flags[] = {{app->weekday_enabled, app->controls.chk_weekday},
                          {probe().weekday_after_date(), app->controls.chk_weekday_right},
                          {probe().custom_after_date(), app->controls.chk_custom_right},
                          {probe().keep_ext(), app->controls.chk_keep_ext}};
    for (const auto& f : flags) {
        SCOPED_TRACE(f.box->text().toStdString());
        const bool start = f.var.get();
        ASSERT_EQ(f.box->isChecked(), start);
        f.var.set(!start);
        EXPECT_EQ(f.box->isChecked(), !start);
        f.box->setChecked(start);
        EXPECT_EQ(f.var.get(), start);
    }
    // Writing the weekday flag also moves what depends on it, as a click does.
    app->weekday_enabled.set(true);
    EXPECT_TRUE(app->controls.chk_weekday_right->isEnabled());
    EXPECT_TRUE(live_settings_of(probe().controls()).text.weekday_enabled);

    struct Text {
        ToolkitVar<QString>& var;
        QLineEdit* entry;
    };
    const Text texts[] = {{probe().custom_text(), app->controls.custom_entry},
                          {probe().separator(), app->controls.sep_entry}};
    for (const auto& t : texts) {
        SCOPED_TRACE(t.entry->text().toStdString());
        t.var.set("甲-1");
        EXPECT_EQ(t.entry->text(), "甲-1");
        retype(t.entry, "B2");
        EXPECT_EQ(t.var.get(), "B2");
    }

    app->output_mode.set(OutputMode::Mkv);
    EXPECT_TRUE(app->controls.radio_mkv->isChecked());
    EXPECT_FALSE(app->controls.radio_burn_in->isChecked());
    QTest::mouseClick(app->controls.radio_burn_in, Qt::LeftButton, {},
                      QPoint(4, app->controls.radio_burn_in->height() / 2));
    EXPECT_EQ(app->output_mode.get(), OutputMode::BurnIn);

    app->position_mode.set(PositionMode::BottomRight);
    EXPECT_EQ(app->controls.pos_mode_combo->currentText(), "右下");
}

}  // namespace
}  // namespace vt
