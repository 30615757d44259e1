// The caption clock's controls on the real window: "时间校正" with its note and its clearing,
// "按画面校准…" in the preview, the other reading of a creation time, and the time rate a
// time-lapse's tag gives; the preview, a job's request and the kept settings all follow them.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QtTest/QTest>

#include "app/grey_note.hpp"
#include "export/job_form.hpp"
#include "media/capture_time.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/time_zone.hpp"
#include "text/time_format.hpp"

namespace vt::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t S = 1'000'000;

std::string hms(const DateTime& dt) {
    return format_datetime(dt, "%Y-%m-%d %H:%M:%S");
}

class ClockControlsTest : public AppFixture {
protected:
    fs::path clip(const std::string& name, double seconds,
                  std::vector<std::pair<std::string, std::string>> tags = {}) {
        ClipRecipe recipe;
        recipe.width = 320;
        recipe.height = 240;
        recipe.fps = 10;
        recipe.seconds = seconds;
        recipe.codec = ClipCodec::H264NoBFrames;
        recipe.tags = std::move(tags);
        recipe.quicktime_keys = !recipe.tags.empty();
        const fs::path out = dir / name;
        EXPECT_TRUE(make_clip(out, recipe)) << name;
        return out;
    }
    // Replaces the entry's text as the user does: the old text deleted by a key, the new one
    // put in (the test library types ASCII only), the key released.
    static void type_into(QLineEdit* entry, const QString& text) {
        entry->setFocus();
        entry->selectAll();
        QTest::keyClick(entry, Qt::Key_Backspace);
        entry->setText(text);
        QTest::keyRelease(entry, Qt::Key_End);
    }
    // The request a job would start with now.
    JobRequest request() {
        auto checked = validate_job(probe().job_form());
        auto* r = std::get_if<JobRequest>(&checked);
        EXPECT_NE(r, nullptr) << std::get<UserMessage>(checked).text;
        return r ? *r : JobRequest{};
    }
    TempDir dir;
};

// "按画面校准…" at 3.5 s to 12:00:00: the frame at 3.5 s shows 12:00:00 in the preview and in the
// job's clock, whatever the correction and the rate were; the dialog offered the caption on show.
TEST_F(ClockControlsTest, CalibratingOnThePictureMakesThatMomentShowTheTimeTyped) {
    const fs::path input = clip("moments.mp4", 5);
    choose_input(input);
    auto& c = app->controls;
    struct Case {
        const char* offset;
        const char* rate;
        const char* typed;
        const char* expected;  // at 3.5 s
    } cases[] = {
        {"0", "1", "12:00:00", "2025-08-07 12:00:00"},
        {"-08:00:00", "90", "12:00:00", "2025-08-07 12:00:00"},
        {"+1 天", "1/8", "2024-02-29 23:59:59", "2024-02-29 23:59:59"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rate);
        type_into(c.start_entry, "2025-08-07 14:01:00");
        type_into(c.offset_entry, k.offset);
        type_into(c.rate_entry, k.rate);
        app->open_preview_window();
        QSlider* slider = probe().time_slider();
        ASSERT_NE(slider, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(slider->maximum() > 4000, 60000);
        slider->setValue(3500);
        QTRY_COMPARE_WITH_TIMEOUT(probe().moment_us(), 3'500'000, 60000);
        const CaptionClock before = probe().caption_clock();

        dialogs.text_answers.push_back(k.typed);
        QTest::mouseClick(probe().calibrate_button(), Qt::LeftButton);
        ASSERT_FALSE(dialogs.text_initials.empty());
        EXPECT_EQ(dialogs.text_initials.back().toStdString(), hms(before.at(3'500'000)));

        const CaptionClock after = probe().caption_clock();
        EXPECT_EQ(hms(after.at(3'500'000)), k.expected);
        EXPECT_EQ(after.at(3'500'000).microsecond, 0);
        // Every other frame keeps its distance from that one.
        EXPECT_EQ(
            seconds_from_civil(after.at(4'500'000)) - seconds_from_civil(after.at(3'500'000)),
            seconds_from_civil(before.at(4'500'000)) - seconds_from_civil(before.at(3'500'000)));
        EXPECT_TRUE(probe().time_label()->text().contains(k.expected))
            << probe().time_label()->text().toStdString();
        EXPECT_EQ(hms(request().clock.at(3'500'000)), k.expected);
        EXPECT_EQ(c.offset_entry->text().toStdString(), k.offset);
    }
    // Cancelled, or a text that is no time: nothing changes, and the latter is said.
    const std::string start = c.start_entry->text().toStdString();
    QTest::mouseClick(probe().calibrate_button(), Qt::LeftButton);
    dialogs.text_answers.push_back("午饭时间");
    QTest::mouseClick(probe().calibrate_button(), Qt::LeftButton);
    EXPECT_EQ(c.start_entry->text().toStdString(), start);
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_TRUE(dialogs.messages.back().text.startsWith("无法识别时间：午饭时间"));
}

// "时间校正": the preview's clock and the job's move by it, the grey note says it, one click clears
// it, and a text that does not read is said and refused by the start button.
TEST_F(ClockControlsTest, TheCorrectionMovesTheClockAndClearsWithOneClick) {
    choose_input(clip("clip.mp4", 1));
    auto& c = app->controls;
    type_into(c.start_entry, "2025-08-07 02:01:00");
    struct Case {
        const char* typed;
        const char* note;
        const char* first;  // the caption at the first frame
    } cases[] = {
        {"-08:00:00", "已校正 -08:00:00", "2025-08-06 18:01:00"},
        {"+1 天 -08:00:00", "已校正 +16:00:00", "2025-08-07 18:01:00"},
        {"-1 天", "已校正 -1 天", "2025-08-06 02:01:00"},
        {"0", "", "2025-08-07 02:01:00"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        type_into(c.offset_entry, k.typed);
        EXPECT_EQ(c.clock_note->text().toStdString(), k.note);
        EXPECT_EQ(hms(probe().caption_clock().at(0)), k.first);
        EXPECT_EQ(hms(request().clock.at(0)), k.first);
    }
    type_into(c.offset_entry, "-08:00:00");
    QTest::mouseClick(c.btn_clear_offset, Qt::LeftButton);
    EXPECT_EQ(c.offset_entry->text(), "0");
    EXPECT_EQ(c.clock_note->text(), "");
    EXPECT_EQ(hms(probe().caption_clock().at(0)), "2025-08-07 02:01:00");

    type_into(c.offset_entry, "八小时");
    EXPECT_EQ(c.clock_note->text(), "时间校正无法识别，未校正");
    auto checked = validate_job(probe().job_form());
    ASSERT_TRUE(std::holds_alternative<UserMessage>(checked));
    EXPECT_EQ(std::get<UserMessage>(checked).text.rfind("参数设置不正确: 时间校正应为", 0), 0u);
}

// A creation time: the note offers the camera's own reading in one click and back; the choice
// is kept for the next run, and the output's creation time goes back the same way.
TEST_F(ClockControlsTest, ACreationTimeOffersTheCamerasLocalReading) {
    const ScopedTimeZone zone("CST-8");
    const fs::path camera = clip("camera.mp4", 1, {{"creation_time", "2025-08-07T06:01:00Z"}});
    auto& c = app->controls;
    choose_input(camera);
    EXPECT_EQ(c.start_entry->text(), "2025-08-07 14:01:00");
    // The offer stands after the note of where the time came from, as a part of its own.
    const auto note = [this] { return probe().capture_note()->text().toStdString(); };
    ASSERT_TRUE(probe().capture_note()->clickable("zone"));
    EXPECT_EQ(note(), std::string(capture_time_source_note(CaptureTimeSource::CreationTime)) +
                          "  按相机本地时间");
    struct Step {
        const char* entry;
        std::string note;
        const char* offer;
        ClockZone zone;
    } steps[] = {
        {"2025-08-07 06:01:00", std::string(CREATION_TIME_CAMERA_LOCAL_NOTE), "按 UTC 换算",
         ClockZone::Camera},
        {"2025-08-07 14:01:00",
         std::string(capture_time_source_note(CaptureTimeSource::CreationTime)), "按相机本地时间",
         ClockZone::Computer},
        {"2025-08-07 06:01:00", std::string(CREATION_TIME_CAMERA_LOCAL_NOTE), "按 UTC 换算",
         ClockZone::Camera},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.entry);
        probe().capture_note()->activate("zone");
        EXPECT_EQ(c.start_entry->text(), s.entry);
        EXPECT_EQ(note(), s.note + "  " + s.offer);
        EXPECT_EQ(request().clock.zone, s.zone);
        EXPECT_EQ(hms(probe().caption_clock().at(0)), s.entry);
    }
    // A time the user types has no other reading.
    c.start_entry->setFocus();
    QTest::keyClick(c.start_entry, Qt::Key_End);
    QTest::keyClick(c.start_entry, Qt::Key_Backspace);
    EXPECT_FALSE(probe().capture_note()->clickable("zone"));
    type_into(c.offset_entry, "-01:00:00");  // a later change of the clock offers nothing
    EXPECT_FALSE(probe().capture_note()->clickable("zone"));
    type_into(c.offset_entry, "0");
    // A name's time is no creation time: nothing offered.
    choose_input(clip("VID_20250807_140100.mp4", 1));
    EXPECT_EQ(c.start_entry->text(), "2025-08-07 14:01:00");
    EXPECT_FALSE(probe().capture_note()->clickable("zone"));

    // The next run reads creation times the camera's way, and offers UTC back.
    root->close();
    app.reset();
    delete root;
    root = new QMainWindow;
    app = std::make_unique<VideoTimestampApp>(root, std::make_unique<FakeDialogs>(dialogs));
    choose_input(camera);
    EXPECT_EQ(app->controls.start_entry->text(), "2025-08-07 06:01:00");
    EXPECT_TRUE(probe().capture_note()->text().endsWith("按 UTC 换算"));
    EXPECT_TRUE(probe().capture_note()->clickable("zone"));
}

// A phone's time-lapse tag fills "时间倍率" and the note says so; a clip without one goes back to
// 1, but a rate the user typed stays.
TEST_F(ClockControlsTest, ATimeLapseTagSetsTheRate) {
    auto& c = app->controls;
    const fs::path lapse = clip("lapse.mp4", 1, {{"com.android.capture.fps", "0.166667"}});
    const fs::path plain = clip("plain.mp4", 1);
    choose_input(lapse);
    EXPECT_EQ(c.rate_entry->text(), "59.9999");
    EXPECT_EQ(c.clock_note->text(), "延时摄影 1/60（来自拍摄帧率）");
    type_into(c.start_entry, "2025-08-07 14:01:00");
    EXPECT_EQ(hms(probe().caption_clock().at(S)), "2025-08-07 14:01:59");
    EXPECT_NEAR(request().clock.rate, 59.9999, 1e-9);
    choose_input(plain);
    EXPECT_EQ(c.rate_entry->text(), "1");
    EXPECT_EQ(c.clock_note->text(), "");

    type_into(c.rate_entry, "每帧 2 秒");
    EXPECT_EQ(c.clock_note->text(), "间隔拍摄 每帧 2 秒");
    // Ten frames a second, two seconds each.
    EXPECT_DOUBLE_EQ(request().clock.rate, 20.0);
    EXPECT_DOUBLE_EQ(probe().caption_clock().rate, 20.0);
    choose_input(plain);
    EXPECT_EQ(c.rate_entry->text(), "每帧 2 秒");
}

}  // namespace
}  // namespace vt::test
