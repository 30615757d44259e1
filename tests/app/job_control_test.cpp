// The start and stop buttons driving a real job with the real FFmpeg program.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest/QTest>

#include "app/qt_paths.hpp"
#include "app/video_timestamp_app.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

// Each test starts the real job through the window and reads the outcome from the scripted
// dialogs' message list.
class JobControlTest : public test::AppFixture {
protected:
    // Lets the event loop run until the job has ended and its last reports have arrived.
    void wait_for_job_end(int timeout_ms = 60000) {
        // A fatal failure here returns from this helper only; the calling test carries on with its
        // next line.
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
    // The list is not cleared between the two starts, so the second message is at index 1.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].title, "参数错误");
    // Only the fixed prefix is checked, because the detail after the colon depends on what failed
    // to parse.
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
    // The click is delivered before mouseClick returns, so the job must already count as running
    // here, before the event loop has turned again.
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

TEST_F(JobControlTest, StopEndsTheJobAndRemovesTheOutput) {
    const auto clip = dir / "long.mp4";
    ASSERT_TRUE(test::make_clip(clip, 320, 240, 25, 20.0, false));
    choose_input(clip);
    QTest::mouseClick(app->controls.btn_start, Qt::LeftButton);
    QElapsedTimer timer;
    timer.start();
    // Stopping has to land in the middle of the job. The clip has 20 s at 25 frames a second, 500
    // frames, so a bar value of 2 out of 100 is reached after about 10 of them. qWait keeps the
    // event loop turning; without it the progress reports would not arrive and the bar would stay
    // still.
    while (app->controls.progress->value() < 2 && app->job_running() && timer.elapsed() < 30000) {
        QTest::qWait(10);
    }
    // If the loop above left because the job had already ended, these two checks show it before
    // stop is pressed.
    EXPECT_FALSE(app->controls.btn_start->isEnabled());
    EXPECT_TRUE(app->controls.btn_stop->isEnabled());
    QTest::mouseClick(app->controls.btn_stop, Qt::LeftButton);
    wait_for_job_end();
    // Exactly one message: a stopped job must not also report completion.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, MessageKind::Warning);
    EXPECT_EQ(dialogs.messages[0].title, "已停止");
    EXPECT_EQ(dialogs.messages[0].text, "处理已停止。");
    EXPECT_FALSE(std::filesystem::exists(to_path(app->output_path)));
}

}  // namespace
}  // namespace vt
