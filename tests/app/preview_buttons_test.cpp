// The preview's buttons on the real windows: "设为起点" and "设为终点" at the moment on show,
// the range in the main window, the burn-in of that part only, and the range going with its
// input; "保存截图", the burn-in's frame of that moment as a picture; and "底框" as the preview
// shows it.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>

#include "app/keyboard.hpp"
#include "app/qt_paths.hpp"
#include "ffmpeg/ffmpeg_locator.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/app/wait_within.hpp"
#include "tests/support/media_probe.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

class PreviewButtonsTest : public test::AppFixture {
protected:
    // A six-second 320 x 240 clip with a sound burst from 2.5 s, of a plain `colour` picture
    // (or, for "", the moving test pattern), and `rotation` as its display rotation.
    fs::path make_clip(const std::string& name, const std::string& colour = "gray",
                       int rotation = 0) {
        test::ClipRecipe recipe;
        recipe.width = 320;
        recipe.height = 240;
        if (!colour.empty()) {
            recipe.picture = "color=c=" + colour + ":size={size}:rate={rate}:duration={seconds}";
        }
        recipe.seconds = 6;
        recipe.audio = true;
        recipe.sound = test::burst_from(2.5);
        recipe.rotation = rotation;
        const fs::path clip = dir / name;
        EXPECT_TRUE(test::make_clip(clip, recipe));
        return clip;
    }

    QPushButton* preview_button(const QString& text) {
        QWidget* window = probe().preview_window();
        if (!window) {
            ADD_FAILURE() << "no preview window";
            return nullptr;
        }
        for (auto* button : window->findChildren<QPushButton*>()) {
            if (without_mnemonic(button->text()) == text) {
                return button;
            }
        }
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }

    // Moves the time slider to `ms` and waits until that frame is on show.
    void show_moment(int ms) {
        QSlider* slider = probe().time_slider();
        ASSERT_NE(slider, nullptr);
        ASSERT_WITHIN(60000, slider->maximum() >= ms);
        slider->setValue(ms);
        ASSERT_WITHIN(60000, probe().moment_us() == std::int64_t{ms} * 1000);
    }

    void click(const QString& button_text) {
        QPushButton* button = preview_button(button_text);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Runs a job to `output` with the controls as they stand.
    void run_job(const fs::path& output) {
        dialogs.save_answers.push_back(to_qstring(output));
        app->select_output();
        ASSERT_EQ(app->output_path, to_qstring(output));
        QTest::mouseClick(app->controls.btn_start, Qt::LeftButton);
        ASSERT_TRUE(wait_for_job_end());
    }

    test::TempDir dir;
};

TEST_F(PreviewButtonsTest, ThePreviewsButtonsSetThePartTheBurnInEncodes) {
    const fs::path clip = make_clip("six.mp4");
    choose_input(clip);
    app->controls.format_entry->setText("%H:%M:%S.%f");
    app->controls.font_entry->setText("0.6");
    app->controls.stroke_entry->setText("2");
    QLabel* label = app->controls.range_label;
    EXPECT_TRUE(label->isHidden());

    show_moment(2000);
    click("设为起点");
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text(), "处理范围: 00:00:02.000 – 00:00:06.000");
    show_moment(4000);
    click("设为终点");
    EXPECT_EQ(label->text(), "处理范围: 00:00:02.000 – 00:00:04.000");
    const fs::path part = dir / "part.mp4";
    run_job(part);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              "视频处理完成（已保留音频）!\n处理范围: 00:00:02.000 – "
              "00:00:04.000\n保存至: " +
                  to_qstring(part));
    // The range stays for the same input, also after a job.
    EXPECT_EQ(label->text(), "处理范围: 00:00:02.000 – 00:00:04.000");

    click("清除范围");
    EXPECT_TRUE(label->isHidden());
    const fs::path whole = dir / "whole.mp4";
    run_job(whole);

    const auto length = test::picture_length(part);
    ASSERT_TRUE(length);
    EXPECT_NEAR(*length, 2.0, 1.0 / 25);
    // The part's first frame is the whole job's frame at 2 s: the same caption, start + 2 s.
    const auto first = test::grey_frame(part, 0);
    const double same = test::grey_difference(first, test::grey_frame(whole, 50), 320, 40, 64);
    EXPECT_LT(same, 3.0);
    EXPECT_GT(test::grey_difference(first, test::grey_frame(whole, 51), 320, 40, 64), same + 1.5);
    const auto source_onset = test::sound_onset(clip);
    const auto part_onset = test::sound_onset(part);
    ASSERT_TRUE(source_onset && part_onset);
    EXPECT_NEAR(*part_onset, *source_onset - 2.0, 0.005);
}

TEST_F(PreviewButtonsTest, PointsGiveWayAndTheRangeGoesWithItsInput) {
    const fs::path clip = make_clip("one.mp4");
    choose_input(clip);
    QLabel* label = app->controls.range_label;
    show_moment(3000);
    click("设为终点");
    EXPECT_EQ(label->text(), "处理范围: 00:00:00.000 – 00:00:03.000");
    // An in point after the out point takes the out point away.
    show_moment(4000);
    click("设为起点");
    EXPECT_EQ(label->text(), "处理范围: 00:00:04.000 – 00:00:06.000");
    // An out point before the in point takes the in point away.
    show_moment(1000);
    click("设为终点");
    EXPECT_EQ(label->text(), "处理范围: 00:00:00.000 – 00:00:01.000");
    EXPECT_EQ(probe().job_form().range, (TimeRange{0, 1.0}));

    // MKV mode refuses the range before anything is written.
    app->controls.radio_mkv->click();
    const fs::path mkv = dir / "out.mkv";
    dialogs.save_answers.push_back(to_qstring(mkv));
    app->select_output();
    QTest::mouseClick(app->controls.btn_start, Qt::LeftButton);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].title, "提示");
    EXPECT_TRUE(dialogs.messages[0].text.contains("硬字幕"));
    EXPECT_FALSE(fs::exists(mkv));

    // Chosen again, the same input keeps its range; another input starts without one.
    choose_input(clip);
    EXPECT_EQ(label->text(), "处理范围: 00:00:00.000 – 00:00:01.000");
    choose_input(make_clip("two.mp4"));
    EXPECT_TRUE(label->isHidden());
    EXPECT_EQ(probe().job_form().range, std::nullopt);
}

// "保存截图" saves the frame on show at full size and upright, with its caption, where the
// dialog says (by default the input's stem and the caption's time in the input's folder): the
// burn-in's frame of that moment, but for the encoder's loss.
TEST_F(PreviewButtonsTest, SaveStillIsTheBurnInsFrameOfTheMomentOnShow) {
    const fs::path clip = make_clip("phone clip.mp4", "", 90);  // shown 240 x 320
    choose_input(clip);
    // Not the clip's own capture time (its file's modification time), which the entry took.
    app->controls.start_entry->setText("2025-08-07 14:01:00");
    app->controls.format_entry->setText("%H:%M:%S.%f");
    app->controls.font_entry->setText("0.5");
    app->controls.stroke_entry->setText("2");
    show_moment(3000);
    const fs::path still = dir / "still.png";
    dialogs.save_answers.push_back(to_qstring(still));
    click("保存截图");
    ASSERT_FALSE(dialogs.save_starts.empty());
    EXPECT_EQ(dialogs.save_starts.back(), to_qstring(dir / "phone clip_140103.png"));
    // The still is saved on a thread of its own.
    ASSERT_WITHIN(60000, dialogs.messages.size() >= 1);
    EXPECT_EQ(dialogs.messages[0].title, "完成");
    EXPECT_EQ(dialogs.messages[0].text, "截图已保存至: " + to_qstring(still));
    EXPECT_EQ(test::ffprobe_text({"-show_entries", "stream=codec_name,width,height", "-of",
                                  "csv=p=0", still.string()}),
              "png,240,320\n");

    const fs::path burnt = dir / "burnt.mp4";
    run_job(burnt);
    const auto picture = test::grey_frame(still, 0);
    EXPECT_LT(test::grey_difference(picture, test::grey_frame(burnt, 75), 240, 0, 320), 3.0);
    const double caption_same =
        test::grey_difference(picture, test::grey_frame(burnt, 75), 240, 40, 60);
    EXPECT_GT(test::grey_difference(picture, test::grey_frame(burnt, 76), 240, 40, 60),
              caption_same + 1.5);

    // Cancelling the dialog saves nothing and says nothing.
    dialogs.save_answers.push_back({});
    click("保存截图");
    EXPECT_EQ(dialogs.messages.size(), 2u);  // only the job's
}

// The still is encoded off the UI thread with a busy cursor: the windows keep answering while
// FFmpeg works (here a real FFmpeg that takes a second to start), and the cursor comes back.
// Its failure goes through the jobs' failure description and is shown, not only logged: an
// FFmpeg that cannot start, a program that is not FFmpeg, FFmpeg's own refusal.
TEST_F(PreviewButtonsTest, SaveStillRunsOffTheUiThreadAndShowsItsFailure) {
    choose_input(make_clip("clip.mp4"));
    show_moment(1000);
    const fs::path real = resolve_ffmpeg_path();
    ASSERT_FALSE(real.empty()) << "FFmpeg is not installed";
    // Each case's FFmpeg is the first "ffmpeg" on the search path of its own.
    const auto program = [&](const char* folder, const std::string& script) {
        fs::create_directories(dir / folder);
        std::ofstream(dir / folder / "ffmpeg") << script;
        fs::permissions(dir / folder / "ffmpeg", fs::perms::owner_all);
        return dir / folder;
    };
    const fs::path slow =
        program("slow", "#!/bin/sh\n/bin/sleep 1\nexec '" + real.string() + "' \"$@\"\n");
    const fs::path other = program("other", "#!/bin/sh\necho 'something else' >&2\nexit 3\n");
    const fs::path nothing = dir / "nothing";
    fs::create_directories(nothing);
    const fs::path not_a_program = dir / "ffmpeg_text";
    std::ofstream(not_a_program) << "not a program\n";
    struct Case {
        const char* name;
        fs::path search_path;
        std::optional<std::string> ffmpeg_variable;
        std::string message;  // the start of the message's text
        bool saved;           // the picture was written
    };
    const Case cases[] = {
        {"slow but fine", slow, std::nullopt, "截图已保存至: ", true},
        {"cannot start", nothing, not_a_program.string(),
         "截图保存失败：无法启动 FFmpeg：" + not_a_program.string() + "\n", false},
        {"not FFmpeg", other, std::nullopt,
         "截图保存失败：所用的程序不是 FFmpeg：" + (other / "ffmpeg").string() + "\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::ScopedEnv search_path("PATH", c.search_path.string());
        const test::ScopedEnv ffmpeg("FFMPEG", c.ffmpeg_variable);
        dialogs.messages.clear();
        dialogs.save_answers.push_back(to_qstring(dir / (std::string(c.name) + ".png")));
        int ticks = 0;
        bool seen_busy = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            const QCursor* cursor = QApplication::overrideCursor();
            seen_busy = seen_busy || (cursor && cursor->shape() == Qt::BusyCursor);
        });
        timer.start(20);
        click("保存截图");
        ASSERT_WITHIN(60000, dialogs.messages.size() >= 1);
        timer.stop();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text.toStdString().rfind(c.message, 0), 0u)
            << dialogs.messages[0].text.toStdString();
        if (c.saved) {
            EXPECT_TRUE(seen_busy) << "no busy cursor while the still was encoded";
            EXPECT_GT(ticks, 10) << "the UI thread stood still while the still was encoded";
        }
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(fs::exists(dir / (std::string(c.name) + ".png")), c.saved);
    }
    const std::string log = log_text();
    EXPECT_NE(log.find("_save_still error:\n无法启动 FFmpeg：" + not_a_program.string()),
              std::string::npos)
        << log;
}

// "底框" at 60 % black darkens the preview behind the caption; unchecked, the preview is as
// before.
TEST_F(PreviewButtonsTest, TheBoxDarkensThePreviewBehindTheCaption) {
    choose_input(make_clip("white.mp4", "white"));
    app->controls.font_entry->setText("0.6");
    // The padding above the caption's layer (at y 40), in the shown image's pixels.
    const auto behind = [&] {
        probe().finish_resampling();
        app->update_preview();
        const QImage shown = probe().shown_image().convertToFormat(QImage::Format_Grayscale8);
        const auto t = probe().transform();
        EXPECT_TRUE(t);
        const double s = t ? t->scale_total * shown.width() / t->disp_w : 1;
        double sum = 0;
        int n = 0;
        for (int y = int(34 * s); y < int(38 * s); ++y) {
            for (int x = int(16 * s); x < int(60 * s); ++x) {
                sum += qGray(shown.pixel(x, y));
                ++n;
            }
        }
        return sum / n;
    };
    EXPECT_FALSE(app->controls.chk_box->isChecked());
    // The box's own controls wait for the box.
    EXPECT_FALSE(app->controls.btn_box_color->isEnabled());
    EXPECT_FALSE(app->controls.box_opacity_spin->isEnabled());
    EXPECT_FALSE(app->controls.shadow_offset_spin->isEnabled());
    const double plain = behind();
    EXPECT_GT(plain, 240);
    app->controls.chk_box->click();
    EXPECT_EQ(probe().style().box, (CaptionBox{true, {0, 0, 0}, 60, 8}));
    EXPECT_TRUE(app->controls.btn_box_color->isEnabled());
    EXPECT_TRUE(app->controls.box_padding_spin->isEnabled());
    EXPECT_FALSE(app->controls.shadow_offset_spin->isEnabled());
    EXPECT_NEAR(behind(), 255 * 0.4, 8);
    app->controls.chk_box->click();
    EXPECT_NEAR(behind(), plain, 1);
}

}  // namespace
}  // namespace vt
