// The start and stop buttons driving a real job with the real FFmpeg program.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>
#include <fstream>
#include <iterator>

#include "app/busy_cursor.hpp"
#include "app/qt_paths.hpp"
#include "app/video_timestamp_app.hpp"
#include "export/job.hpp"
#include "export/mkv_job.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/video_reference.hpp"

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

// A caption that would fall off the picture is never burnt in silently: the window asks with
// buttons that say what they do, and "取消" starts nothing. A caption on the picture asks
// nothing about it.
TEST_F(JobControlTest, ACaptionOffThePictureIsNotStartedWithoutTheUsersWord) {
    const auto clip = dir / "narrow.mp4";
    ASSERT_TRUE(test::make_clip(clip, 160, 120, 25, 0.4, false));
    choose_input(clip);
    app->controls.format_entry->setText("%H:%M:%S");
    app->controls.posx_entry->setText("120");  // the time runs past the right edge
    app->controls.posy_entry->setText("40");
    dialogs.choice_answers.push_back("取消");
    QTest::mouseClick(app->controls.btn_start, Qt::LeftButton);
    ASSERT_EQ(dialogs.choice_questions.size(), 1u);
    const auto& asked = dialogs.choice_questions.back();
    EXPECT_EQ(asked.choices, QStringList({"仍然开始处理", "取消"}));
    EXPECT_TRUE(asked.text.contains("超出画面")) << asked.text.toStdString();
    EXPECT_TRUE(asked.text.contains("有一部分在画面之外")) << asked.text.toStdString();
    EXPECT_TRUE(asked.text.endsWith("是否仍要开始处理？")) << asked.text.toStdString();
    EXPECT_FALSE(app->job_running());
    EXPECT_TRUE(app->controls.btn_start->isEnabled());
    EXPECT_FALSE(std::filesystem::exists(to_path(app->output_path)));
    EXPECT_TRUE(dialogs.messages.empty());

    // Going on makes the output as asked.
    dialogs.choice_answers.push_back("仍然开始处理");
    QTest::mouseClick(app->controls.btn_start, Qt::LeftButton);
    wait_for_job_end();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].title, "完成");

    // On the picture: no question about the caption (only about the file now there).
    app->controls.posx_entry->setText("8");
    QTest::mouseClick(app->controls.btn_start, Qt::LeftButton);
    wait_for_job_end();
    ASSERT_EQ(dialogs.choice_questions.size(), 3u);
    EXPECT_EQ(dialogs.choice_questions.back().choices,
              QStringList({"替换", "另存为新文件", "取消"}));
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].title, "完成");
}

// A phone clip in MKV mode whose rotation FFmpeg cannot keep: the window says the MKV will play
// turned and offers "改用硬字幕" (the same job burnt in, upright), "仍然生成 MKV" (whose "完成"
// does not say it again) and "取消" (nothing made).
TEST_F(JobControlTest, AnMkvThatWillPlayTurnedIsAskedFirst) {
    const auto clip = dir / "phone.mp4";
    test::ClipRecipe recipe;
    recipe.width = 320;
    recipe.height = 180;
    recipe.seconds = 0.4;
    recipe.codec = test::ClipCodec::H264NoBFrames;
    recipe.rotation = 90;
    ASSERT_TRUE(test::make_clip(clip, recipe));
    const QString lost = QString::fromUtf8(MKV_ROTATION_LOST.data(), int(MKV_ROTATION_LOST.size()));
    struct Case {
        const char* answer;
        bool made;
        OutputMode mode_after;
        const char* extension;
    } cases[] = {
        {"取消", false, OutputMode::Mkv, ".mkv"},
        {"", false, OutputMode::Mkv, ".mkv"},  // the box closed without a choice
        {"改用硬字幕", true, OutputMode::BurnIn, ".mp4"},
        {"仍然生成 MKV", true, OutputMode::Mkv, ".mkv"},
    };
    choose_input(clip);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        app->controls.radio_mkv->click();
        app->controls.format_entry->setText("%H:%M:%S");
        app->controls.posx_entry->setText("8");
        app->controls.posy_entry->setText("40");
        app->controls.font_entry->setText("0.5");
        const auto asked_before = dialogs.choice_questions.size();
        const auto messages_before = dialogs.messages.size();
        dialogs.choice_answers.push_back(QString::fromUtf8(c.answer));
        QTest::mouseClick(app->controls.btn_start, Qt::LeftButton);
        // This FFmpeg (5.1) cannot keep the rotation in Matroska.
        ASSERT_EQ(dialogs.choice_questions.size(), asked_before + 1);
        const auto& asked = dialogs.choice_questions[asked_before];
        EXPECT_TRUE(asked.text.startsWith(
            QString::fromUtf8(MKV_ROTATION_QUESTION.data(), int(MKV_ROTATION_QUESTION.size()))))
            << asked.text.toStdString();
        EXPECT_EQ(asked.choices, QStringList({"改用硬字幕", "仍然生成 MKV", "取消"}));
        wait_for_job_end();
        EXPECT_EQ(app->output_mode.get(), c.mode_after);
        const auto output = to_path(app->output_path);
        EXPECT_EQ(output.extension(), c.extension);
        EXPECT_EQ(std::filesystem::exists(output), c.made);
        if (!c.made) {
            EXPECT_EQ(dialogs.messages.size(), messages_before);
            continue;
        }
        ASSERT_EQ(dialogs.messages.size(), messages_before + 1);
        EXPECT_EQ(dialogs.messages.back().title, "完成");
        // What the user was asked about is not repeated when it is done.
        EXPECT_FALSE(dialogs.messages.back().text.contains(lost))
            << dialogs.messages.back().text.toStdString();
        if (c.mode_after == OutputMode::BurnIn) {
            // Burnt in upright: the picture as players show the phone clip.
            const std::string size =
                test::ffprobe_text({"-v", "error", "-select_streams", "v:0", "-show_entries",
                                    "stream=width,height", "-of", "csv=p=0", path_to_utf8(output)});
            EXPECT_EQ(size.substr(0, size.find_first_of("\r\n")), "180,320");
        }
    }
}

// An output already at the name made from the input is kept unless the user agrees:
// "替换" writes over it, "另存为新文件" writes NAME_1 (then NAME_2) beside it and shows that name,
// "取消" starts nothing. A name the user chose is not asked about again.
TEST_F(JobControlTest, AnOutputAlreadyThereIsKeptUnlessTheUserAgrees) {
    const auto clip = dir / "walk.mp4";
    ASSERT_TRUE(test::make_clip(clip, 160, 120, 25, 0.4, false));
    choose_input(clip);
    app->controls.format_entry->setText("%H:%M:%S");  // wholly on the picture
    app->controls.posx_entry->setText("8");
    app->controls.font_entry->setText("0.5");
    const auto derived = to_path(app->output_path);
    const auto first_new = dir / "walk_with_time_1.mp4";
    const auto second_new = dir / "walk_with_time_2.mp4";
    const std::string earlier = "an earlier output";
    const auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    struct Case {
        const char* answer;
        std::filesystem::path written;  // empty: nothing
    } cases[] = {
        {"取消", {}},
        {"", {}},  // the box closed without a choice
        {"另存为新文件", first_new},
        {"另存为新文件", second_new},
        {"替换", derived},
    };
    std::ofstream(derived, std::ios::binary) << earlier;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Each time the output is the name made from the input again.
        app->controls.chk_keep_ext->click();
        app->controls.chk_keep_ext->click();
        ASSERT_EQ(to_path(app->output_path), derived);
        const auto asked_before = dialogs.choice_questions.size();
        const auto messages_before = dialogs.messages.size();
        dialogs.choice_answers.push_back(QString::fromUtf8(c.answer));
        QTest::mouseClick(app->controls.btn_start, Qt::LeftButton);
        ASSERT_EQ(dialogs.choice_questions.size(), asked_before + 1);
        const auto& asked = dialogs.choice_questions.back();
        EXPECT_EQ(asked.choices, QStringList({"替换", "另存为新文件", "取消"}));
        EXPECT_EQ(asked.choices[asked.default_choice], "另存为新文件");
        EXPECT_TRUE(asked.text.contains(QDir::toNativeSeparators(to_qstring(derived))))
            << asked.text.toStdString();
        wait_for_job_end();
        if (c.written.empty()) {
            EXPECT_EQ(dialogs.messages.size(), messages_before);
            EXPECT_EQ(read(derived), earlier);
            continue;
        }
        ASSERT_EQ(dialogs.messages.size(), messages_before + 1);
        EXPECT_EQ(dialogs.messages.back().title, "完成");
        EXPECT_EQ(to_path(app->output_path), c.written);
        EXPECT_EQ(app->controls.output_entry->text(), to_qstring(c.written));
        EXPECT_EQ(test::video_frame_times(c.written).size(), 10u);
        // The earlier file stays unless it was the one replaced.
        EXPECT_EQ(read(derived) == earlier, c.written != derived);
    }
    // A name chosen in the save dialog (which asks itself) is not asked about.
    dialogs.save_answers.push_back(to_qstring(first_new));
    app->select_output();
    const auto asked_before = dialogs.choice_questions.size();
    QTest::mouseClick(app->controls.btn_start, Qt::LeftButton);
    wait_for_job_end();
    EXPECT_EQ(dialogs.choice_questions.size(), asked_before);
    EXPECT_EQ(dialogs.messages.back().title, "完成");
}

// The questions are prepared under a busy cursor, and asked with the normal one.
TEST_F(JobControlTest, ABusyCursorShowsWhileTheQuestionsArePrepared) {
    const auto clip = dir / "edge.mp4";
    ASSERT_TRUE(test::make_clip(clip, 160, 120, 25, 0.4, false));
    choose_input(clip);
    app->controls.format_entry->setText("%H:%M:%S");
    app->controls.posx_entry->setText("150");
    bool busy_while_asked = true;
    const int shown_before = BusyCursor::shown_count();
    dialogs.choice_answers.push_back("取消");
    dialogs.on_ask = [&] { busy_while_asked = QApplication::overrideCursor() != nullptr; };
    QTest::mouseClick(app->controls.btn_start, Qt::LeftButton);
    ASSERT_EQ(dialogs.choice_questions.size(), 1u);
    EXPECT_GT(BusyCursor::shown_count(), shown_before);
    EXPECT_FALSE(busy_while_asked);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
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
