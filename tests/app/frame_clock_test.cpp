// The footage's own clock on the real window: a DV tape of two recordings is offered with
// "使用视频自带的逐帧时间" on and a note of what was found; the preview's moment label and the
// job follow each frame's own time until the box is cleared; a video without a clock of its
// own shows neither.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QtTest/QTest>
#include <atomic>
#include <fstream>

#include "app/footage_clock_reading.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/mdpm_stream.hpp"
#include "text/time_format.hpp"

namespace vt::test {
namespace {

namespace fs = std::filesystem;

TEST_F(AppFixture, AFootageClockIsOfferedAndFollowedByThePreviewAndTheJob) {
    TempDir dir;
    const fs::path a = dir / "a.dv";
    const fs::path b = dir / "b.dv";
    ASSERT_TRUE(make_dv(a, "pal-dv", "2003-05-04T10:20:30Z", 1.2));
    ASSERT_TRUE(make_dv(b, "pal-dv", "2003-05-04T10:25:01Z", 1.2));
    const fs::path tape = dir / "tape.dv";
    {
        std::ofstream out(tape, std::ios::binary);
        out << std::ifstream(a, std::ios::binary).rdbuf()
            << std::ifstream(b, std::ios::binary).rdbuf();
    }
    QCheckBox* box = app->controls.chk_frame_clock;
    QLabel* note = app->controls.frame_clock_note;
    choose_input(tape);
    QTRY_VERIFY_WITH_TIMEOUT(!box->isHidden(), 60000);
    EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text(), "摄像机逐帧时间：2 段录制");
    {
        const JobForm form = probe().job_form();
        ASSERT_NE(form.footage, nullptr);
        EXPECT_EQ(form.footage->recordings, 2);
        EXPECT_TRUE(form.use_footage);
    }

    QSlider* slider = probe().time_slider();
    ASSERT_NE(slider, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(slider->maximum() >= 2300, 60000);
    const DateTime first = {2003, 5, 4, 10, 20, 30, 0, std::nullopt};
    const DateTime second = {2003, 5, 4, 10, 25, 1, 0, std::nullopt};
    struct Moment {
        int ms;
        DateTime recording;  // the recording the frame at `ms` belongs to
        int ms_into;         // and how far into it
    };
    const Moment moments[] = {
        {0, first, 0}, {1160, first, 1160}, {1200, second, 0}, {2360, second, 1160}};
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "its own clock" : "the start entry's");
        box->setChecked(own);
        EXPECT_EQ(probe().job_form().use_footage, own);
        const DateTime start = probe().start_time_and_pattern().first;
        for (const Moment& m : moments) {
            SCOPED_TRACE(m.ms);
            slider->setValue(m.ms);
            QTRY_COMPARE_WITH_TIMEOUT(probe().moment_us(), std::int64_t{m.ms} * 1000, 60000);
            const DateTime shown = own ? add_microseconds(m.recording, m.ms_into * 1000LL)
                                       : add_microseconds(start, m.ms * 1000LL);
            const QString expected =
                QString::fromStdString(format_datetime(shown, "%Y-%m-%d %H:%M:%S"));
            QTRY_VERIFY_WITH_TIMEOUT(probe().time_label()->text().contains(expected), 10000);
        }
    }

    // A video without a clock of its own: neither the box nor the note, and a job goes by the
    // start entry.
    box->setChecked(true);
    choose_input(shared_clip(160, 120));
    EXPECT_TRUE(box->isHidden());
    EXPECT_TRUE(note->isHidden());
    EXPECT_EQ(probe().job_form().footage, nullptr);
}

// The reading on its own: each start gives that video's answer (its report once, on the
// reading's thread), clear() forgets it, and a job's wait() returns the answer once it is in.
TEST(FootageClockReadingTest, EachStartGivesItsVideosAnswer) {
    TempDir dir;
    const fs::path dv = dir / "a.dv";
    ASSERT_TRUE(make_dv(dv, "pal-dv", "2003-05-04T10:20:30Z", 0.4));
    const fs::path plain = shared_clip(160, 120);
    std::atomic<int> reports{0};
    FootageClockReading reading;
    EXPECT_EQ(reading.ready(), nullptr);
    EXPECT_FALSE(reading.reading());
    struct Step {
        fs::path video;
        bool found;
    };
    for (const Step& step : {Step{dv, true}, Step{plain, false}, Step{dv, true}}) {
        SCOPED_TRACE(step.video.filename().string());
        const int before = reports.load();
        reading.start(step.video, [&reports] { ++reports; });
        const auto clock = reading.wait();
        EXPECT_EQ(clock != nullptr, step.found);
        EXPECT_EQ(reading.ready(), clock);
        EXPECT_FALSE(reading.reading());
        EXPECT_EQ(reports.load(), before + 1);
        if (clock) {
            EXPECT_EQ(clock->source, FootageClockSource::Dv);
            EXPECT_EQ(clock->recordings, 1);
        }
    }
    reading.clear();
    EXPECT_EQ(reading.ready(), nullptr);
}

}  // namespace
}  // namespace vt::test
