// The part of the video a job processes, set with the preview's buttons on the real windows:
// "设为起点" and "设为终点" at the moment on show, the range in the main window, the burn-in of
// that part only, and the range going with its input.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QtTest/QTest>

#include "app/qt_paths.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/media_probe.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

class RangeTest : public test::AppFixture {
protected:
    // A six-second 320 x 240 clip of a plain picture with a sound burst from 2.5 s.
    fs::path make_clip(const std::string& name) {
        test::ClipRecipe recipe;
        recipe.width = 320;
        recipe.height = 240;
        recipe.picture = "color=c=gray:size={size}:rate={rate}:duration={seconds}";
        recipe.seconds = 6;
        recipe.audio = true;
        recipe.sound = test::burst_from(2.5);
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
            if (button->text() == text) {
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
        QTRY_VERIFY_WITH_TIMEOUT(slider->maximum() >= ms, 60000);
        slider->setValue(ms);
        QTRY_COMPARE_WITH_TIMEOUT(probe().moment_us(), std::int64_t{ms} * 1000, 60000);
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

TEST_F(RangeTest, ThePreviewsButtonsSetThePartTheBurnInEncodes) {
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

TEST_F(RangeTest, PointsGiveWayAndTheRangeGoesWithItsInput) {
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

}  // namespace
}  // namespace vt
