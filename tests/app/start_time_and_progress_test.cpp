// The start time read from the video ("读取拍摄时间"), the progress text of a running job, and
// the window icon, on the real window with the real FFmpeg programs.

#include <gtest/gtest.h>

#include <chrono>

#include <fstream>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest/QTest>

#include "app/app_icon.hpp"
#include "app/grey_note.hpp"
#include "app/video_timestamp_app.hpp"
#include "media/capture_time.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/time_zone.hpp"
#include "text/time_format.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

class StartTimeAndProgressTest : public test::AppFixture {
protected:
    // A 160 x 120 clip of `seconds` at 25 frames per second with container `tags`.
    fs::path make(const std::string& name,
                  const std::vector<std::pair<std::string, std::string>>& tags = {},
                  double seconds = 1) {
        const fs::path out = dir / name;
        test::ClipRecipe recipe;
        recipe.seconds = seconds;
        recipe.tags = tags;
        EXPECT_TRUE(test::make_clip(out, recipe)) << name;
        return out;
    }

    // A clip as an iPhone writes it: the capture time in the QuickTime key
    // com.apple.quicktime.creationdate, which FFmpeg writes only when asked to keep metadata
    // keys as they are; copied from a clip of the builder with that option.
    fs::path make_iphone_clip(const std::string& name, const std::string& creation_date) {
        const fs::path plain = make(name + ".plain.mov");
        const fs::path out = dir / name;
        EXPECT_EQ(test::run_program({"ffmpeg", "-y", "-hide_banner", "-loglevel", "error", "-i",
                                     plain.string(), "-c", "copy", "-metadata",
                                     "com.apple.quicktime.creationdate=" + creation_date,
                                     "-movflags", "use_metadata_tags", out.string()}),
                  0)
            << name;
        return out;
    }

    // A drone's clip, with a creation time, and its flight log beside it.
    fs::path make_drone_clip(const std::string& name) {
        const fs::path out = make(name, {{"creation_time", "2024-12-31T18:30:05Z"}});
        fs::path log = out;
        log.replace_extension(".SRT");
        std::ofstream(log, std::ios::binary)
            << "1\r\n00:00:00,000 --> 00:00:00,040\r\n<font size=\"28\">FrameCnt: 1, DiffTime: "
               "40ms\r\n2023-01-02 03:04:05.678\r\n[iso : 100] [shutter : 1/1000.0] </font>\r\n";
        return out;
    }

    static QString note(CaptureTimeSource source) {
        const auto text = capture_time_source_note(source);
        return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    }

    test::TempDir dir;
};

TEST_F(StartTimeAndProgressTest, ReadCaptureTimeFillsTheEntryAndSaysWhereItCameFrom) {
    test::ScopedTimeZone zone("CST-8");
    const QString none = QString::fromUtf8(CAPTURE_TIME_NONE_NOTE.data(),
                                           static_cast<int>(CAPTURE_TIME_NONE_NOTE.size()));
    struct Case {
        fs::path clip;
        QString entry;  // what the start entry shows afterwards
        QString note;
    };
    const std::vector<Case> cases = {
        {make_iphone_clip("phone.mov", "2025-08-07T14:01:00+0800"), "2025-08-07 14:01:00",
         note(CaptureTimeSource::QuickTimeCreationDate)},
        // A creation time offers its other reading after the note.
        {make("camera.mp4", {{"creation_time", "2024-12-31T18:30:05Z"}}), "2025-01-01 02:30:05",
         note(CaptureTimeSource::CreationTime) + "  按相机本地时间"},
        {make("VID_20230415_093012.mp4"), "2023-04-15 09:30:12", note(CaptureTimeSource::FileName)},
        {make_drone_clip("DJI_0001.MP4"), "2023-01-02 03:04:05.678",
         note(CaptureTimeSource::FlightLog) + " DJI_0001.SRT"},
        // No time anywhere: the entry keeps what the user typed.
        {make("clip.h264"), "2020-02-02 02:02:02", none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip.filename().string());
        choose_input(c.clip);
        app->controls.start_entry->setText("2020-02-02 02:02:02");
        app->controls.capture_note->clear();
        QTest::mouseClick(app->controls.btn_read_time, Qt::LeftButton);
        EXPECT_EQ(app->controls.start_entry->text(), c.entry);
        // The note as it reads (an offer in it is a link of the label).
        EXPECT_EQ(probe().capture_note()->text(), c.note);
        // The note stays until the user edits the entry.
        app->controls.start_entry->setFocus();
        QTest::keyClick(app->controls.start_entry, Qt::Key_End);
        EXPECT_EQ(probe().capture_note()->text(), c.note);
        QTest::keyClick(app->controls.start_entry, Qt::Key_Backspace);
        EXPECT_EQ(probe().capture_note()->text(), "");
        EXPECT_EQ(app->controls.capture_note->text(), "");
    }
}

TEST_F(StartTimeAndProgressTest, ReadCaptureTimeUnderAFolderWithAChineseName) {
    std::filesystem::create_directories(dir / "拍摄 素材");
    const fs::path clip = make("拍摄 素材/VID_20230415_093012.mp4");
    choose_input(clip);
    QTest::mouseClick(app->controls.btn_read_time, Qt::LeftButton);
    EXPECT_EQ(app->controls.start_entry->text(), "2023-04-15 09:30:12");
    EXPECT_EQ(app->controls.capture_note->text(), note(CaptureTimeSource::FileName));
}

TEST_F(StartTimeAndProgressTest, TheCaptureNoteGoesWithTheInputItWasReadFrom) {
    choose_input(make("VID_20230415_093012.mp4"));
    QTest::mouseClick(app->controls.btn_read_time, Qt::LeftButton);
    ASSERT_EQ(app->controls.capture_note->text(), note(CaptureTimeSource::FileName));
    // Another input: the note speaks of that one's own capture time, read as it is chosen
    // (for a name without a date, its file's modification time, only offered).
    choose_input(make("other.mp4"));
    EXPECT_TRUE(app->controls.capture_note->text().contains("文件修改时间"))
        << app->controls.capture_note->text().toStdString();
    // Without the automatic read the note spoke of the earlier input, so it goes.
    app->controls.chk_auto_capture->click();
    choose_input(make("third.mp4"));
    EXPECT_EQ(app->controls.capture_note->text(), "");
}

// The start time follows the video: each new input's capture time is read as it is chosen,
// the note saying where it came from; a start time the user typed for the video on hand (or
// before choosing one) is never replaced; "选择视频时读取拍摄时间" turns it off.
TEST_F(StartTimeAndProgressTest, TheStartTimeFollowsTheVideo) {
    auto& c = app->controls;
    ASSERT_NE(c.chk_auto_capture, nullptr);
    EXPECT_EQ(c.chk_auto_capture->text(), "选择视频时读取拍摄时间");
    EXPECT_TRUE(c.chk_auto_capture->isChecked());
    const fs::path first = make("VID_20230415_093012.mp4");
    const fs::path second = make("VID_20240101_080000.mp4");
    const auto type_start = [&](const QString& text) {
        c.start_entry->setFocus();
        c.start_entry->selectAll();
        QTest::keyClicks(c.start_entry, text);
    };

    // Typed before any video: it is the first video's start time.
    type_start("2022-02-02 10:00:00");
    choose_input(first);
    EXPECT_EQ(c.start_entry->text(), "2022-02-02 10:00:00");
    EXPECT_EQ(c.capture_note->text(), "");
    // The next video brings its own.
    choose_input(second);
    EXPECT_EQ(c.start_entry->text(), "2024-01-01 08:00:00");
    EXPECT_EQ(c.capture_note->text(), note(CaptureTimeSource::FileName));
    EXPECT_EQ(format_datetime(probe().start_time_and_pattern().first, "%Y-%m-%d %H:%M:%S"),
              "2024-01-01 08:00:00");
    // Typed for the video on hand: choosing it again keeps it.
    type_start("2021-01-01 11:11:11");
    choose_input(second);
    EXPECT_EQ(c.start_entry->text(), "2021-01-01 11:11:11");
    choose_input(first);
    EXPECT_EQ(c.start_entry->text(), "2023-04-15 09:30:12");
    EXPECT_EQ(c.capture_note->text(), note(CaptureTimeSource::FileName));

    // Off: a new video changes nothing, and the button still reads it.
    c.chk_auto_capture->click();
    choose_input(second);
    EXPECT_EQ(c.start_entry->text(), "2023-04-15 09:30:12");
    EXPECT_EQ(c.capture_note->text(), "");
    QTest::mouseClick(c.btn_read_time, Qt::LeftButton);
    EXPECT_EQ(c.start_entry->text(), "2024-01-01 08:00:00");
}

TEST_F(StartTimeAndProgressTest, PreviewAndJobReadOnePatternWhateverSpacesSurroundIt) {
    choose_input(make("pattern.mp4"));
    const QString nbsp = QString(QChar(0x00A0));
    const QString ideographic = QString(QChar(0x3000));
    struct Case {
        QString typed;
        std::string pattern;
    };
    const Case cases[] = {
        {" %H:%M:%S\t", "%H:%M:%S"},
        {"%H:%M:%S" + nbsp, "%H:%M:%S"},
        {ideographic + "%Y年%m月%d日" + ideographic, "%Y年%m月%d日"},
        {nbsp + ideographic + " ", "%Y-%m-%d %H:%M:%S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        app->controls.format_entry->setText(c.typed);
        EXPECT_EQ(probe().start_time_and_pattern().second, c.pattern);
        const auto checked = validate_job(probe().job_form());
        ASSERT_TRUE(std::holds_alternative<JobRequest>(checked));
        EXPECT_EQ(std::get<JobRequest>(checked).pattern, c.pattern);
    }
}

TEST_F(StartTimeAndProgressTest, ReadCaptureTimeWithoutAnInputAsksForOne) {
    const QString before = app->controls.start_entry->text();
    QTest::mouseClick(app->controls.btn_read_time, Qt::LeftButton);
    EXPECT_EQ(app->controls.start_entry->text(), before);
    EXPECT_EQ(app->controls.capture_note->text(), "请先选择输入视频");
}

TEST_F(StartTimeAndProgressTest, RunningJobShowsShareTimesAndSpeed) {
    choose_input(make("job.mp4", {}, 4));
    QTest::mouseClick(app->controls.btn_start, Qt::LeftButton);
    ASSERT_TRUE(app->job_running());
    const QRegularExpression shape(
        R"(^(\d+)% · 已用 \d\d:\d\d · 剩余 (--:--|\d\d:\d\d)( · \d+(\.\d)?×)?$)");
    QStringList seen;
    QElapsedTimer timer;
    timer.start();
    while (app->job_running() && timer.elapsed() < 120000) {
        const QString text = app->controls.progress_text->text();
        if (!text.isEmpty() && (seen.isEmpty() || seen.back() != text)) {
            seen.push_back(text);
        }
        QTest::qWait(5);
    }
    ASSERT_TRUE(wait_for_job_end());
    ASSERT_FALSE(seen.isEmpty());
    int last_percent = -1;
    for (const auto& text : seen) {
        SCOPED_TRACE(text.toStdString());
        const auto match = shape.match(text);
        ASSERT_TRUE(match.hasMatch());
        // The share shown is the bar's and only rises.
        const int percent = match.captured(1).toInt();
        EXPECT_GE(percent, last_percent);
        last_percent = percent;
    }
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].title, "完成");
    // After the job the text is gone with the bar's value.
    EXPECT_EQ(app->controls.progress_text->text(), "");
    EXPECT_EQ(app->controls.progress->value(), 0);
}

TEST_F(StartTimeAndProgressTest, WindowShowsTheProgramsIcon) {
    const QIcon icon = root->windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : APP_ICON_SIZES) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
        EXPECT_EQ(icon.pixmap(size, size).size(), QSize(size, size));
    }
}

// Only a strong time fills the start entry by itself: the metadata, a flight log or the file
// name. A time from the file's modification time only (a copy's or a chat program's time) is
// offered in the grey note, which says what it is; one click takes it. Alike on choosing a
// video and with "读取拍摄时间".
TEST_F(StartTimeAndProgressTest, AModificationTimeIsOfferedNotFilledIn) {
    test::ScopedTimeZone zone("CST-8");
    const QString typed = "2020-02-02 02:02:02";
    struct Case {
        const char* how;
        bool by_button;
    } cases[] = {{"on choosing the video", false}, {"with 读取拍摄时间", true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Written 2025-08-07 06:02:00 UTC, 14:02:00 here; one second long: it began 14:01:59.
        const fs::path clip = make("copied_" + std::to_string(n++) + ".mp4");
        const std::chrono::sys_seconds written =
            std::chrono::sys_days{std::chrono::year{2025} / std::chrono::August / 7} +
            std::chrono::hours{6} + std::chrono::minutes{2};
        fs::last_write_time(clip, std::chrono::file_clock::from_sys(written));
        app->controls.start_entry->setText(typed);
        if (c.by_button) {
            app->controls.chk_auto_capture->setChecked(false);
            choose_input(clip);
            QTest::mouseClick(app->controls.btn_read_time, Qt::LeftButton);
        } else {
            app->controls.chk_auto_capture->setChecked(true);
            choose_input(clip);
        }
        EXPECT_EQ(app->controls.start_entry->text(), typed);
        GreyNote* offer = probe().capture_note();
        ASSERT_NE(offer, nullptr);
        EXPECT_EQ(offer->text(), "文件修改时间 2025-08-07 14:01（可能是复制时间），点击使用");
        EXPECT_TRUE(offer->clickable("suggestion"));
        // The label shows it as a link; a click on it takes the time.
        EXPECT_TRUE(app->controls.capture_note->text().contains("<a href=\"suggestion\">"))
            << app->controls.capture_note->text().toStdString();
        emit app->controls.capture_note->linkActivated("suggestion");
        EXPECT_EQ(app->controls.start_entry->text(), "2025-08-07 14:01:59");
        EXPECT_EQ(offer->text(), note(CaptureTimeSource::ModificationTime));
        EXPECT_FALSE(offer->clickable("suggestion"));
        EXPECT_EQ(format_datetime(probe().start_time_and_pattern().first, "%Y-%m-%d %H:%M:%S"),
                  "2025-08-07 14:01:59");
    }
    // A strong time still goes in by itself.
    app->controls.chk_auto_capture->setChecked(true);
    choose_input(make("VID_20230415_093012.mp4"));
    EXPECT_EQ(app->controls.start_entry->text(), "2023-04-15 09:30:12");
    EXPECT_EQ(app->controls.capture_note->text(), note(CaptureTimeSource::FileName));
}

}  // namespace
}  // namespace vt
