// Choosing input and output: dialogs, drops on both entries, default names, first-frame cache.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QRadioButton>
#include <QtTest/QTest>
#include <fstream>

#include "app/qt_paths.hpp"
#include "app/video_timestamp_app.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

// Drives the choice of input and output with scripted dialog answers, drops and clicks, then
// compares the paths held by the app with the text in the entries. Answers are queued in `dialogs`
// before the call that uses them, and messages pile up in `dialogs.messages`, so a count checked
// late in a test includes the earlier ones. Output names are derived from the input, so an input
// has to be set before an output folder can be dropped. Clips from make_clip decode to a first
// frame, while files from `touch` merely exist.
class SelectionTest : public test::AppFixture {
protected:
    void drop(QLineEdit* target, const QString& payload) { probe().drop(target, payload); }
    // One byte is enough where only the name and existence of the file count. The temporary stream
    // closes at the end of the statement, so the file is complete before the next line runs.
    static void touch(const std::filesystem::path& p) { std::ofstream(p) << "x"; }

    test::TempDir dir;
};

TEST_F(SelectionTest, DialogInputSetsDefaultOutputAndCachesTheFirstFrame) {
    const auto clip = dir / "Clip.MOV";
    ASSERT_TRUE(test::make_clip(clip, 96, 64, 10, 0.3, false));
    dialogs.open_answers.push_back(to_qstring(clip));
    app->select_input();
    EXPECT_EQ(app->input_path, to_qstring(clip));
    EXPECT_EQ(app->controls.input_entry->text(), to_qstring(clip));
    // The stem gains `_with_time` and the extension is kept in lower case: Clip.MOV gives
    // Clip_with_time.mov.
    EXPECT_EQ(app->output_path, to_qstring(dir / "Clip_with_time.mov"));
    EXPECT_EQ(app->controls.output_entry->text(), app->output_path);
    EXPECT_TRUE(app->controls.output_entry->isReadOnly());
    EXPECT_EQ(probe().first_frame_size(), (IntPair{96, 64}));
    EXPECT_FALSE(probe().first_frame().empty());

    app->controls.chk_keep_ext->click();  // off
    EXPECT_EQ(app->output_path, to_qstring(dir / "Clip_with_time.mp4"));

    // A chosen output is replaced by the default when the mode changes.
    dialogs.save_answers.push_back(to_qstring(dir / "mine.avi"));
    app->select_output();
    EXPECT_EQ(app->controls.output_entry->text(), to_qstring(dir / "mine.avi"));
    app->controls.radio_mkv->click();
    EXPECT_EQ(app->output_path, to_qstring(dir / "Clip_with_time.mkv"));
    EXPECT_FALSE(app->controls.chk_keep_ext->isEnabled());

    // Cancelled dialogs change nothing.
    app->select_input();
    // Both answer queues are used up by now, which the scripted dialogs treat as a cancel.
    app->select_output();
    EXPECT_EQ(app->input_path, to_qstring(clip));
    EXPECT_EQ(app->output_path, to_qstring(dir / "Clip_with_time.mkv"));
}

TEST_F(SelectionTest, APhoneClipStoredSidewaysIsCachedUpright) {
    // Displayed 96 x 64 with a red band along the top; stored turned a quarter clockwise and
    // tagged so that players turn it back.
    const auto clip = dir / "phone.mp4";
    test::ClipRecipe phone;
    phone.width = 96;
    phone.height = 64;
    phone.fps = 10;
    phone.seconds = 0.3;
    phone.picture =
        "color=c=gray:size={size}:rate={rate}:duration={seconds},"
        "drawbox=x=0:y=0:w=96:h=12:color=red:t=fill";
    // The quarter turn makes the stored frame 64 x 96, so a reader that ignored the rotation tag
    // would report the sides swapped.
    phone.filter = "transpose=clock";
    phone.pixel_format = "yuv444p";  // the red band keeps its colour to the pixel
    phone.rotation = 90;
    ASSERT_TRUE(test::make_clip(clip, phone));
    dialogs.open_answers.push_back(to_qstring(clip));
    app->select_input();
    EXPECT_EQ(probe().first_frame_size(), (IntPair{96, 64}));
    // Fatal, because the rectangles cut out below must lie inside the frame: the lower one reaches
    // to x = 76 and y = 60.
    ASSERT_EQ(probe().first_frame().size(), cv::Size(96, 64));
    // The band fills rows 0 to 11. Sampling rows 2 to 9 keeps clear of its edges, where
    // compression can mix the colours.
    const cv::Scalar top = cv::mean(probe().first_frame()(cv::Rect(20, 2, 56, 8)));
    const cv::Scalar bottom = cv::mean(probe().first_frame()(cv::Rect(20, 40, 56, 20)));
    // The channels are in OpenCV's blue, green, red order, so index 2 is red and index 0 is blue.
    EXPECT_GT(top[2], 180);  // red
    EXPECT_LT(top[0], 80);
    EXPECT_LT(bottom[2], 170);  // grey
    EXPECT_GT(bottom[0], 90);
}

TEST_F(SelectionTest, DropsOnTheInputEntry) {
    // A folder whose first video sorts after other files still finds it.
    std::filesystem::create_directories(dir / "folder");
    touch(dir / "folder" / "a_notes.txt");
    ASSERT_TRUE(test::make_clip(dir / "folder" / "b clip.mkv", 64, 48, 10, 0.3, false));
    // Braces hold together a path that may contain spaces. Only the first item of the payload
    // counts, so the second path plays no part.
    drop(app->controls.input_entry, "{" + to_qstring(dir / "folder") + "} /ignored.mp4");
    EXPECT_EQ(app->input_path, to_qstring(dir / "folder" / "b clip.mkv"));
    // The default output goes beside the video that was found, inside the dropped folder.
    EXPECT_EQ(app->output_path, to_qstring(dir / "folder" / "b clip_with_time.mkv"));
    EXPECT_TRUE(dialogs.messages.empty());

    std::filesystem::create_directories(dir / "empty");
    touch(dir / "empty" / "readme.txt");
    drop(app->controls.input_entry, to_qstring(dir / "empty"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].title, "无效拖入");
    EXPECT_EQ(dialogs.messages[0].text, "请拖入视频文件（或目录中包含视频）");

    // A path that does not exist gets another text than a folder without videos.
    drop(app->controls.input_entry, to_qstring(dir / "missing.mp4"));
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].title, "无效拖入");
    EXPECT_EQ(dialogs.messages[1].text, "未找到有效的视频文件");

    // Any existing file is accepted; one the decoder cannot read leaves the cache empty.
    touch(dir / "notes.txt");
    drop(app->controls.input_entry, to_qstring(dir / "notes.txt"));
    EXPECT_EQ(app->input_path, to_qstring(dir / "notes.txt"));
    EXPECT_TRUE(probe().first_frame().empty());
    EXPECT_EQ(probe().first_frame_size(), (IntPair{0, 0}));
    // Still two: a file that cannot be decoded raises no dialog.
    EXPECT_EQ(dialogs.messages.size(), 2u);

    // Blanks alone name no path, so the earlier input stays.
    drop(app->controls.input_entry, "   ");
    EXPECT_EQ(app->input_path, to_qstring(dir / "notes.txt"));
}

TEST_F(SelectionTest, DropsOnTheOutputEntry) {
    std::filesystem::create_directories(dir / "out");
    // Without an input there is no name to build an output from, so the folder is refused with a
    // warning.
    drop(app->controls.output_entry, to_qstring(dir / "out"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, MessageKind::Warning);
    EXPECT_EQ(dialogs.messages[0].title, "提示");
    EXPECT_EQ(dialogs.messages[0].text, "请先选择/拖入输入视频，再拖入输出目录。");

    touch(dir / "Clip.MOV");
    drop(app->controls.input_entry, to_qstring(dir / "Clip.MOV"));
    app->controls.radio_mkv->click();
    drop(app->controls.output_entry, to_qstring(dir / "out"));
    // A dropped folder takes the input's extension exactly as written, even with mkv selected,
    // whereas the default name after a dialog has it in lower case.
    EXPECT_EQ(app->output_path, to_qstring(dir / "out" / "Clip_with_time.MOV"));
    EXPECT_EQ(app->controls.output_entry->text(), app->output_path);

    // A path that is no folder is taken as the output file itself. Without an extension it gets
    // .mp4, also in mkv mode; an extension already there is kept.
    drop(app->controls.output_entry, to_qstring(dir / "named"));
    EXPECT_EQ(app->output_path, to_qstring(dir / "named.mp4"));
    drop(app->controls.output_entry, to_qstring(dir / "named.avi"));
    EXPECT_EQ(app->output_path, to_qstring(dir / "named.avi"));
}

TEST_F(SelectionTest, PathsAsWindowsUsersGiveThem) {
    // Explorer's "复制为路径" puts double quotes around the path; pasted with the white space
    // around it into the input entry and taken with Enter, it is the input.
    const auto folder = dir / "旅行 视频";
    std::filesystem::create_directories(folder);
    const auto clip = folder / "片段 1.mp4";
    ASSERT_TRUE(test::make_clip(clip, 64, 48, 10, 0.3, false));
    app->controls.input_entry->setFocus();
    app->controls.input_entry->setText("  \"" + to_qstring(clip) + "\"\t");
    QTest::keyClick(app->controls.input_entry, Qt::Key_Return);
    EXPECT_EQ(app->input_path, to_qstring(clip));
    EXPECT_EQ(app->controls.input_entry->text(), to_qstring(clip));
    EXPECT_EQ(app->output_path, to_qstring(folder / "片段 1_with_time.mp4"));

    // The same text dropped on the entries: one path, spaces and all.
    const auto other = folder / "另一 段.mp4";
    touch(other);
    drop(app->controls.input_entry, "\"" + to_qstring(other) + "\"\r\n");
    EXPECT_EQ(app->input_path, to_qstring(other));
    drop(app->controls.output_entry, "\"" + to_qstring(folder / "输出 文件.mp4") + "\"");
    EXPECT_EQ(app->output_path, to_qstring(folder / "输出 文件.mp4"));

    // "修改" opens where the output goes, its name filled in.
    dialogs.save_answers.push_back(to_qstring(dir / "chosen.mp4"));
    app->select_output();
    ASSERT_EQ(dialogs.save_starts.size(), 1u);
    EXPECT_EQ(dialogs.save_starts[0], to_qstring(folder / "输出 文件.mp4"));
    EXPECT_EQ(app->output_path, to_qstring(dir / "chosen.mp4"));
    app->select_output();
    EXPECT_EQ(dialogs.save_starts[1], to_qstring(dir / "chosen.mp4"));
}

TEST_F(SelectionTest, TheSaveDialogBeforeAnyOutputOpensWhereTheLastInputWas) {
    // With no output set (an input kept from an earlier run, none chosen yet) it opens in the
    // folder of the last input.
    const auto clip = dir / "clip.mp4";
    ASSERT_TRUE(test::make_clip(clip, 64, 48, 10, 0.3, false));
    choose_input(clip);
    app->output_path.clear();
    app->select_output();
    ASSERT_EQ(dialogs.save_starts.size(), 1u);
    EXPECT_EQ(dialogs.save_starts[0], to_qstring(dir.path()));
}

TEST_F(SelectionTest, RealDropEventsReachTheHandler) {
    touch(dir / "with space.mp4");
    // The events hold only a pointer to this object, so it has to outlive both sendEvent calls,
    // which deliver before they return.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(to_qstring(dir / "with space.mp4"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(app->controls.input_entry, &enter);
    // In a real drag, Qt delivers the drop only if the widget accepted the enter event, so this is
    // checked apart from the drop sent below.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop_event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(app->controls.input_entry, &drop_event);
    EXPECT_EQ(app->input_path, to_qstring(dir / "with space.mp4"));
    EXPECT_EQ(app->controls.input_entry->text(), app->input_path);
}

}  // namespace
}  // namespace vt
