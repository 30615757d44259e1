// The start and stop buttons driving a real job with the real FFmpeg program.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

#include "app/qt_paths.hpp"
#include "app/video_timestamp_app.hpp"
#include "tests/app/app_fixture.hpp"
#include "export/job.hpp"
#include "export/mkv_job.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

class JobControlTest : public test::AppFixture {
protected:
    // Lets the event loop run until the job has ended and its last reports have arrived.
    void wait_for_job_end(int timeout_ms = 60000) {
        ASSERT_TRUE(AppFixture::wait_for_job_end(timeout_ms)) << "job did not end in time";
    }

    test::TempDir dir;
};

TEST_F(JobControlTest, ValidationMessagesStopBeforeAnythingStarts) {
    app->start_processing();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].title, "错误");
    EXPECT_EQ(dialogs.messages[0].text, "请选择有效的输入视频");

    const auto clip = dir / "in.mp4";
    ASSERT_TRUE(test::make_clip(clip, 64, 48, 10, 0.5, false));
    choose_input(clip);
    app->controls.posx_entry->setText("abc");
    app->start_processing();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].title, "参数错误");
    EXPECT_TRUE(dialogs.messages[1].text.startsWith("参数设置不正确: "));
    EXPECT_FALSE(app->job_running());
    EXPECT_TRUE(app->controls.btn_start->isEnabled());
}

TEST_F(JobControlTest, BurnInJobRunsToTheEndAndResetsTheButtons) {
    const auto clip = dir / "输入 clip.mp4";
    ASSERT_TRUE(test::make_clip(clip, 160, 120, 25, 1.0, true));
    choose_input(clip);
    const auto expected_output = dir / "输入 clip_with_time.mp4";
    EXPECT_EQ(app->output_path, to_qstring(expected_output));

    QTest::mouseClick(app->controls.btn_start, Qt::LeftButton);
    EXPECT_TRUE(app->job_running());
    wait_for_job_end();

    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, MessageKind::Info);
    EXPECT_EQ(dialogs.messages[0].title, "完成");
    EXPECT_EQ(dialogs.messages[0].text,
              "视频处理完成（已保留音频）!\n保存至: " + to_qstring(expected_output));
    EXPECT_GT(std::filesystem::file_size(expected_output), 0u);
    EXPECT_TRUE(app->controls.btn_start->isEnabled());
    EXPECT_FALSE(app->controls.btn_stop->isEnabled());
    EXPECT_EQ(app->controls.progress->value(), 0);
}

// A caption that would fall off the picture is never burnt in silently: the window asks, and
// "取消" starts nothing. A caption on the picture asks nothing.
TEST_F(JobControlTest, ACaptionOffThePictureIsNotStartedWithoutTheUsersWord) {
    const auto clip = dir / "narrow.mp4";
    ASSERT_TRUE(test::make_clip(clip, 160, 120, 25, 0.4, false));
    choose_input(clip);
    app->controls.format_entry->setText("%H:%M:%S");
    app->controls.posx_entry->setText("120");  // the time runs past the right edge
    app->controls.posy_entry->setText("40");
    dialogs.ask_answer = false;
    const int asked_before = dialogs.asks;
    QTest::mouseClick(app->controls.btn_start, Qt::LeftButton);
    ASSERT_EQ(dialogs.asks, asked_before + 1);
    const QString question = dialogs.questions.back();
    EXPECT_TRUE(question.contains("超出画面")) << question.toStdString();
    EXPECT_TRUE(question.contains("有一部分在画面之外")) << question.toStdString();
    EXPECT_TRUE(question.endsWith("是否仍要开始处理？")) << question.toStdString();
    EXPECT_FALSE(app->job_running());
    EXPECT_TRUE(app->controls.btn_start->isEnabled());
    EXPECT_FALSE(std::filesystem::exists(to_path(app->output_path)));
    EXPECT_TRUE(dialogs.messages.empty());

    // Going on makes the output as asked.
    dialogs.ask_answer = true;
    QTest::mouseClick(app->controls.btn_start, Qt::LeftButton);
    wait_for_job_end();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].title, "完成");

    // On the picture: no question.
    app->controls.posx_entry->setText("8");
    const int asked = dialogs.asks;
    QTest::mouseClick(app->controls.btn_start, Qt::LeftButton);
    wait_for_job_end();
    EXPECT_EQ(dialogs.asks, asked);
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].title, "完成");
}

// A phone clip in MKV mode whose rotation FFmpeg cannot keep: the window says the MKV will play
// turned and that "硬字幕" keeps it upright; "取消" makes nothing, OK makes the MKV.
TEST_F(JobControlTest, AnMkvThatWillPlayTurnedIsAskedFirst) {
    const auto clip = dir / "phone.mp4";
    test::ClipRecipe recipe;
    recipe.width = 320;
    recipe.height = 180;
    recipe.seconds = 0.4;
    recipe.codec = test::ClipCodec::H264NoBFrames;
    recipe.rotation = 90;
    ASSERT_TRUE(test::make_clip(clip, recipe));
    choose_input(clip);
    app->controls.radio_mkv->click();
    app->controls.format_entry->setText("%H:%M:%S");
    app->controls.posx_entry->setText("8");
    app->controls.posy_entry->setText("40");
    app->controls.font_entry->setText("0.5");
    dialogs.ask_answer = false;
    const int asked_before = dialogs.asks;
    QTest::mouseClick(app->controls.btn_start, Qt::LeftButton);
    // This FFmpeg (5.1) cannot keep the rotation in Matroska.
    ASSERT_EQ(dialogs.asks, asked_before + 1);
    const QString question = dialogs.questions.back();
    EXPECT_TRUE(question.startsWith(QString::fromUtf8(MKV_ROTATION_QUESTION.data(),
                                                      int(MKV_ROTATION_QUESTION.size()))))
        << question.toStdString();
    EXPECT_TRUE(question.contains("“硬字幕”")) << question.toStdString();
    EXPECT_FALSE(app->job_running());
    const auto output = to_path(app->output_path);
    EXPECT_EQ(output.extension(), ".mkv");
    EXPECT_FALSE(std::filesystem::exists(output));

    dialogs.ask_answer = true;
    QTest::mouseClick(app->controls.btn_start, Qt::LeftButton);
    wait_for_job_end();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].title, "完成");
    EXPECT_TRUE(std::filesystem::exists(output));
}

TEST_F(JobControlTest, StopEndsTheJobAndRemovesTheOutput) {
    const auto clip = dir / "long.mp4";
    ASSERT_TRUE(test::make_clip(clip, 320, 240, 25, 20.0, false));
    choose_input(clip);
    QTest::mouseClick(app->controls.btn_start, Qt::LeftButton);
    QElapsedTimer timer;
    timer.start();
    while (app->controls.progress->value() < 2 && app->job_running() && timer.elapsed() < 30000) {
        QTest::qWait(10);
    }
    EXPECT_FALSE(app->controls.btn_start->isEnabled());
    EXPECT_TRUE(app->controls.btn_stop->isEnabled());
    QTest::mouseClick(app->controls.btn_stop, Qt::LeftButton);
    wait_for_job_end();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, MessageKind::Warning);
    EXPECT_EQ(dialogs.messages[0].title, "已停止");
    EXPECT_EQ(dialogs.messages[0].text, "处理已停止。");
    EXPECT_FALSE(std::filesystem::exists(to_path(app->output_path)));
}

}  // namespace
}  // namespace vt
