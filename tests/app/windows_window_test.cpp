// The window's own code on Windows (cross-built, run under Wine with Qt's Windows platform by
// scripts/test-windows-app.sh): a clip in a folder with a Chinese name given as Windows users
// give paths, its capture time read through "读取拍摄时间", a burn-in and an MKV job started
// with "开始处理" and run by the window's job code with the FFmpeg program the package ships, and
// the fonts installed for the current user only.

#include <gtest/gtest.h>

#include <QDir>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <windows.h>

#include "app/grey_note.hpp"
#include "app/qt_paths.hpp"
#include "app/video_timestamp_app.hpp"
#include "base/paths.hpp"
#include "media/capture_time.hpp"
#include "media/media_info.hpp"
#include "media/video_facts.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/test_support.hpp"

namespace vt::test {
// The name of the font main() installs for the current user only, before the first window.
inline constexpr const char* USER_FONT_NAME = "Mmm_per_user_font";
}  // namespace vt::test

namespace vt {
namespace {

namespace fs = std::filesystem;

class WindowsWindowTest : public test::AppFixture {
protected:
    // A 160 x 120 clip of one second with sound named `name` in the folder "旅行 视频" of `dir`,
    // with the container tags `tags`.
    fs::path clip(const char* name,
                  const std::vector<std::pair<std::string, std::string>>& tags = {}) {
        const fs::path folder = dir / path_from_utf8("旅行 视频");
        fs::create_directories(folder);
        const fs::path out = folder / path_from_utf8(name);
        test::ClipRecipe recipe;
        recipe.width = 160;
        recipe.height = 120;
        recipe.audio = true;
        recipe.tags = tags;
        EXPECT_TRUE(test::make_clip(out, recipe)) << path_to_utf8(out);
        return out;
    }

    // Starts the job with "开始处理" and waits for its end; the one message it leaves.
    test::ShownMessage run_job() {
        dialogs.messages.clear();
        QTest::mouseClick(app->controls.btn_start, Qt::LeftButton);
        EXPECT_TRUE(wait_for_job_end(300000));
        EXPECT_EQ(dialogs.messages.size(), 1u);
        return dialogs.messages.empty() ? test::ShownMessage{} : dialogs.messages.back();
    }

    test::TempDir dir;
};

TEST_F(WindowsWindowTest, AQuotedChinesePathIsTakenAndItsCaptureTimeRead) {
    // The time is in the file's metadata only (its name has none), so it is read from the file
    // itself, through its full path.
    const fs::path video = clip("海边 日落.mp4", {{"creation_time", "2024-12-31T18:30:05Z"}});
    // Explorer's "复制为路径", pasted with forward slashes as some programs give them.
    const QString typed = QString::fromStdString(path_to_utf8(video)).replace('\\', '/');
    app->controls.input_entry->setFocus();
    app->controls.input_entry->setText("\"" + typed + "\" ");
    QTest::keyClick(app->controls.input_entry, Qt::Key_Return);
    EXPECT_EQ(app->input_path, to_qstring(video));
    EXPECT_FALSE(app->controls.input_entry->text().contains('/'));
    EXPECT_TRUE(app->controls.input_entry->text().contains(QString::fromUtf8("\\旅行 视频\\")));
    EXPECT_EQ(app->output_path,
              to_qstring(video.parent_path() / path_from_utf8("海边 日落_with_time.mp4")));
    EXPECT_EQ(probe().first_frame_size(), (IntPair{160, 120}));

    app->controls.start_entry->setText("2020-02-02 02:02:02");
    QTest::mouseClick(app->controls.btn_read_time, Qt::LeftButton);
    // 18:30:05 UTC in the machine's own time zone, whatever Wine takes that to be.
    const QString read = app->controls.start_entry->text();
    EXPECT_TRUE(read.startsWith("2024-12-31 ") || read.startsWith("2025-01-01 "))
        << read.toStdString();
    EXPECT_TRUE(read.endsWith(":30:05")) << read.toStdString();
    // The note as it reads, with the creation time's other reading offered after it.
    const auto note = capture_time_source_note(CaptureTimeSource::CreationTime);
    EXPECT_EQ(probe().capture_note()->text(),
              QString::fromUtf8(note.data(), static_cast<int>(note.size())) +
                  QString::fromUtf8("  按相机本地时间"));
}

TEST_F(WindowsWindowTest, BurnInAndMkvThroughTheWindow) {
    const fs::path video = clip("片段 一.mp4");
    dialogs.open_answers.push_back(QString::fromStdString(path_to_utf8(video)).replace('\\', '/'));
    app->select_input();
    ASSERT_EQ(app->input_path, to_qstring(video));
    app->controls.start_entry->setText("2025-08-07 14:01:00");

    // An output chosen in the save dialog, which gives "/" as Qt's dialogs do on Windows: the
    // message shows it with the system's separators.
    const QString chosen = to_qstring(dir / "旅行 输出.mp4").replace('\\', '/');
    dialogs.save_answers.push_back(chosen);
    app->select_output();
    const test::ShownMessage burned = run_job();
    EXPECT_EQ(burned.title, "完成") << burned.text.toStdString();
    const fs::path mp4 = to_path(app->output_path);
    EXPECT_TRUE(burned.text.contains(QDir::toNativeSeparators(chosen)))
        << burned.text.toStdString();
    EXPECT_FALSE(burned.text.contains('/')) << burned.text.toStdString();
    const VideoFacts mp4_facts = read_video_facts(mp4, FrameListing::HeadersOnly);
    EXPECT_TRUE(mp4_facts.has_video());
    EXPECT_EQ(mp4_facts.stated_frames, 25);

    app->controls.radio_mkv->click();
    const fs::path mkv = to_path(app->output_path);
    EXPECT_EQ(mkv.extension(), ".mkv");
    const test::ShownMessage muxed = run_job();
    EXPECT_EQ(muxed.title, "完成") << muxed.text.toStdString();
    EXPECT_FALSE(muxed.text.contains('/')) << muxed.text.toStdString();
    const InputInfo mkv_info = read_video_facts(mkv, FrameListing::HeadersOnly).input;
    int subtitles = 0;
    for (const StreamInfo& s : mkv_info.streams) {
        if (s.kind == StreamKind::Subtitle) {
            ++subtitles;
            EXPECT_EQ(s.codec, "ass");
            EXPECT_TRUE(s.default_track);
            EXPECT_EQ(s.language, "chi");
        }
    }
    EXPECT_EQ(subtitles, 1);
}

TEST_F(WindowsWindowTest, FontsOfTheCurrentUserAreListed) {
    EXPECT_NE(app->fonts_map.find(test::USER_FONT_NAME), nullptr);
}

}  // namespace
}  // namespace vt

// Qt's Windows platform, the notice accepted in a user folder of the test's own (%APPDATA%), and
// a font installed for the current user only (%LOCALAPPDATA%\Microsoft\Windows\Fonts) before
// the first window scans the fonts.
int main(int argc, char** argv) {
    vt::test::TempDir user;
    const std::filesystem::path roaming = user / "Roaming";
    const std::filesystem::path local = user / "Local";
    const auto state_dir = roaming / "veltaro" / "video_timestamp_add";
    std::filesystem::create_directories(state_dir);
    std::ofstream(state_dir / "user_state.json")
        << R"({"notice_accepted": true, "notice_version": 1})";
    const auto fonts = local / "Microsoft" / "Windows" / "Fonts";
    std::filesystem::create_directories(fonts);
    std::filesystem::copy_file(vt::test::dejavu_sans(),
                               fonts / (std::string(vt::test::USER_FONT_NAME) + ".ttf"));
    vt::test::ScopedEnv appdata("APPDATA", vt::path_to_utf8(roaming));
    vt::test::ScopedEnv localappdata("LOCALAPPDATA", vt::path_to_utf8(local));

    // The code page a path given as ANSI text would be read in: 936 under a Chinese Windows
    // (the script checks it), where a path converted by hand loses its Chinese name.
    std::printf("ANSI code page %u\n", static_cast<unsigned>(::GetACP()));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
