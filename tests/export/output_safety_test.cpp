// Never wrong, never lost: both jobs write beside the output and replace it only with a file
// that plays; every way a job can fail (a full disk, a folder that goes away, FFmpeg killed, a
// program that is not FFmpeg, inputs that are not videos) is said in Chinese with its cause,
// and leaves the user's earlier file exactly as it was, with no temporary file behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "base/files.hpp"
#include "base/log.hpp"
#include "base/paths.hpp"
#include "export/job.hpp"
#include "ffmpeg/ffmpeg_commands.hpp"
#include "tests/support/clips.hpp"
#include "tests/support/job_fixture.hpp"
#include "tests/support/test_support.hpp"
#include "text/time_format.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::RecordingObserver;

const DateTime START{2025, 8, 7, 14, 1, 0, 0, std::nullopt};

// Where each mode writes, by name.
const char* mode_name(OutputMode mode) {
    return mode == OutputMode::Mkv ? "MKV" : "burn-in";
}

std::string extension_of(OutputMode mode) {
    return mode == OutputMode::Mkv ? ".mkv" : ".mp4";
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        names.push_back(path_to_utf8(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string bytes_of(const fs::path& file) {
    return read_file(file).value_or("<unreadable>");
}

// A small tmpfs mounted for the scope, so a job meets a full disk; unmounted at the end.
class SmallDisk {
public:
    SmallDisk(const fs::path& at, const std::string& size) : at_(at) {
        fs::create_directories(at);
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) {
            ::umount2(at_.c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }

private:
    fs::path at_;
    bool mounted_ = false;
};

// Runs `action` on its own thread once `marker` exists and `delay` has passed (or after ten
// seconds without it); joined at the end of the scope.
class WhenStarted {
public:
    WhenStarted(fs::path marker, std::chrono::milliseconds delay, std::function<void()> action)
        : thread_([marker = std::move(marker), delay, action = std::move(action)] {
              for (int i = 0; i < 1000 && !fs::exists(marker); ++i) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
              std::this_thread::sleep_for(delay);
              action();
          }) {}
    ~WhenStarted() { thread_.join(); }
    WhenStarted(const WhenStarted&) = delete;
    WhenStarted& operator=(const WhenStarted&) = delete;

private:
    std::thread thread_;
};

class OutputSafety : public test::JobFixture {
protected:
    void SetUp() override {
        JobFixture::SetUp();
        settings_.style.face.file = test::dejavu_sans();
    }

    JobRequest request(const fs::path& input, const fs::path& output, OutputMode mode) const {
        JobRequest r;
        r.input_path = input;
        r.output_path = output;
        r.clock.start = START;
        r.pattern = "%H:%M:%S";
        r.position = {8, 40};
        r.scale = 0.5;
        r.stroke_width = 1;
        r.output_mode = mode;
        return r;
    }

    // A stand-in for FFmpeg that notes its process id in `pid_file` and then becomes the real
    // FFmpeg, reading its first input at its own speed (so a test can act while it runs).
    void slow_real_ffmpeg(const fs::path& pid_file) {
        const auto script = dir_ / "slow_ffmpeg";
        test::write_fake_ffmpeg(
            script, "echo $$ > '" + path_to_utf8(pid_file) + "'; exec ffmpeg -readrate 1 \"$@\"");
        environment_.resolve_ffmpeg = [script] { return script; };
    }

    // The folder holds only the earlier output, unchanged, or nothing when there was none.
    void expect_earlier_file_intact(const fs::path& output, const std::string& earlier) {
        if (earlier.empty()) {
            EXPECT_EQ(names_in(output.parent_path()), std::vector<std::string>{});
        } else {
            EXPECT_EQ(bytes_of(output), earlier);
            EXPECT_EQ(names_in(output.parent_path()),
                      std::vector<std::string>{path_to_utf8(output.filename())});
        }
    }
};

// An earlier output is replaced only by a finished, checked file, which keeps its permission
// bits; nothing else is left in the folder.
TEST_F(OutputSafety, SuccessReplacesTheEarlierFileAndLeavesNothingElse) {
    const auto input = test::shared_clip("ok.mp4", 160, 120, 25, 1.0, true);
    for (const OutputMode mode : {OutputMode::BurnIn, OutputMode::Mkv}) {
        SCOPED_TRACE(mode_name(mode));
        const auto folder = dir_ / (std::string("out_") + mode_name(mode));
        fs::create_directories(folder);
        const auto output = folder / ("clip" + extension_of(mode));
        std::ofstream(output) << "the user's earlier file";
        fs::permissions(output, fs::perms::owner_read | fs::perms::owner_write);
        run(request(input, output, mode));
        EXPECT_EQ(message().title, "完成") << message().text;
        EXPECT_EQ(message().kind, UserMessage::Info) << message().text;
        EXPECT_EQ(names_in(folder), std::vector<std::string>{path_to_utf8(output.filename())});
        EXPECT_EQ(test::count_frames(output), 25);
        EXPECT_EQ(fs::status(output).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
}

// A full disk (a 256 kB tmpfs that holds the earlier output): the message says "磁盘空间不足"
// with the folder, the earlier file stays byte for byte, no temporary file is left.
TEST_F(OutputSafety, FullDiskKeepsTheEarlierFileAndSaysSo) {
    test::ClipRecipe recipe;
    recipe.width = 320;
    recipe.height = 240;
    recipe.seconds = 8.0;
    recipe.audio = true;
    recipe.codec = test::ClipCodec::H264NoBFrames;  // large enough to overflow the disk
    const auto input = test::shared_clip("big_no_b.mp4", recipe);
    for (const OutputMode mode : {OutputMode::BurnIn, OutputMode::Mkv}) {
        for (const bool earlier_file : {true, false}) {
            SCOPED_TRACE(std::string(mode_name(mode)) + (earlier_file ? ", earlier file" : ""));
            const auto folder =
                dir_ / (std::string("disk_") + mode_name(mode) + (earlier_file ? "_kept" : "_new"));
            SmallDisk disk(folder, "256k");
            if (!disk.mounted()) {
                std::fprintf(stderr,
                             "\n*** SKIPPED: cannot mount a tmpfs here (needs root); the full "
                             "disk is NOT tested ***\n\n");
                GTEST_SKIP() << "mount -t tmpfs is not possible here";
            }
            const auto output = folder / ("clip" + extension_of(mode));
            const std::string earlier = earlier_file ? std::string(100000, 'E') : "";
            if (earlier_file) {
                std::ofstream(output, std::ios::binary) << earlier;
            }
            run(request(input, output, mode));
            const UserMessage m = message();
            EXPECT_EQ(m.kind, UserMessage::Error);
            EXPECT_NE(m.text.find("磁盘空间不足：保存位置 " + path_to_utf8(folder)),
                      std::string::npos)
                << m.text;
            EXPECT_EQ(m.text.find("Broken pipe"), std::string::npos) << m.text;
            // The system's words follow on a line of their own, and the log has them.
            EXPECT_NE(m.text.find("\n"), std::string::npos);
            EXPECT_NE(bytes_of(dir_ / "run_log.txt").find("磁盘空间不足"), std::string::npos);
            if (earlier_file || mode == OutputMode::Mkv) {
                expect_earlier_file_intact(output, earlier);
            } else {
                // With nothing at stake the partial output stays, and the message says where.
                EXPECT_NE(m.text.find("未完成的输出文件已保留：" + path_to_utf8(output)),
                          std::string::npos)
                    << m.text;
                EXPECT_EQ(names_in(folder),
                          std::vector<std::string>{path_to_utf8(output.filename())});
            }
            std::printf("[measured] full disk, %s%s:\n%s\n", mode_name(mode),
                        earlier_file ? ", earlier file" : "", m.text.c_str());
        }
    }
}

// The output folder removed while FFmpeg writes (a USB stick pulled): never "完成".
TEST_F(OutputSafety, FolderRemovedMidJobIsAnError) {
    const auto input = test::shared_clip("three.mp4", 160, 120, 25, 3.0, true);
    for (const OutputMode mode : {OutputMode::BurnIn, OutputMode::Mkv}) {
        SCOPED_TRACE(mode_name(mode));
        const auto folder = dir_ / (std::string("stick_") + mode_name(mode));
        fs::create_directories(folder);
        const auto output = folder / ("clip" + extension_of(mode));
        std::ofstream(output) << "earlier";
        const auto pid_file = dir_ / (std::string("pid_") + mode_name(mode));
        slow_real_ffmpeg(pid_file);
        {
            WhenStarted pull(pid_file, std::chrono::milliseconds(700),
                             [folder] { fs::remove_all(folder); });
            run(request(input, output, mode));
        }
        const UserMessage m = message();
        EXPECT_EQ(m.kind, UserMessage::Error) << m.text;
        EXPECT_NE(m.title, "完成");
        EXPECT_NE(m.text.find("保存位置已不存在"), std::string::npos) << m.text;
        EXPECT_FALSE(fs::exists(folder));
        std::printf("[measured] folder removed mid-job, %s:\n%s\n", mode_name(mode),
                    m.text.c_str());
    }
}

// FFmpeg says it succeeded, but the file it leaves is short (here cut to half after it
// finished): not "完成", the earlier file stays, nothing is left behind.
TEST_F(OutputSafety, AShortOutputIsNotCalledDone) {
    const auto input = test::shared_clip("three.mp4", 160, 120, 25, 3.0, true);
    const auto script = dir_ / "short_ffmpeg";
    test::write_fake_ffmpeg(script,
                            "ffmpeg \"$@\" || exit $?; for a; do out=$a; done; "
                            "truncate -s $(($(stat -c %s \"$out\") / 2)) \"$out\"");
    environment_.resolve_ffmpeg = [script] { return script; };
    for (const OutputMode mode : {OutputMode::BurnIn, OutputMode::Mkv}) {
        SCOPED_TRACE(mode_name(mode));
        const auto folder = dir_ / (std::string("short_") + mode_name(mode));
        fs::create_directories(folder);
        const auto output = folder / ("clip" + extension_of(mode));
        const std::string earlier = "the user's good file";
        std::ofstream(output) << earlier;
        run(request(input, output, mode));
        const UserMessage m = message();
        EXPECT_EQ(m.kind, UserMessage::Error);
        EXPECT_NE(m.text.find("FFmpeg 报告完成，但输出文件不能正常播放：" + path_to_utf8(output)),
                  std::string::npos)
            << m.text;
        expect_earlier_file_intact(output, earlier);
        std::printf("[measured] short output, %s:\n%s\n", mode_name(mode), m.text.c_str());
    }
}

// FFmpeg killed while it writes: the message names the forced end, the earlier file stays.
TEST_F(OutputSafety, KilledFfmpegLeavesTheEarlierFile) {
    const auto input = test::shared_clip("three.mp4", 160, 120, 25, 3.0, true);
    for (const OutputMode mode : {OutputMode::BurnIn, OutputMode::Mkv}) {
        SCOPED_TRACE(mode_name(mode));
        const auto folder = dir_ / (std::string("killed_") + mode_name(mode));
        fs::create_directories(folder);
        const auto output = folder / ("clip" + extension_of(mode));
        const std::string earlier = "the user's good file";
        std::ofstream(output) << earlier;
        const auto pid_file = dir_ / (std::string("kpid_") + mode_name(mode));
        slow_real_ffmpeg(pid_file);
        {
            WhenStarted kill(pid_file, std::chrono::milliseconds(700), [pid_file] {
                const auto pid = read_file(pid_file);
                if (pid && !pid->empty()) {
                    ::kill(static_cast<pid_t>(std::stol(*pid)), SIGKILL);
                }
            });
            run(request(input, output, mode));
        }
        const UserMessage m = message();
        EXPECT_EQ(m.kind, UserMessage::Error);
        EXPECT_NE(m.text.find("FFmpeg 意外终止（信号 9，SIGKILL）"), std::string::npos) << m.text;
        EXPECT_NE(m.text.find("被系统或其他程序强行结束"), std::string::npos) << m.text;
        EXPECT_EQ(m.text.find("由本程序结束"), std::string::npos) << m.text;
        EXPECT_EQ(m.text.find("-9"), std::string::npos) << m.text;
        expect_earlier_file_intact(output, earlier);
        std::printf("[measured] FFmpeg killed, %s:\n%s\n", mode_name(mode), m.text.c_str());
    }
}

// An FFmpeg that stops taking frames but does not exit is ended by the job itself: the message
// says so, and does not blame the system or another program; the earlier file stays.
TEST_F(OutputSafety, AStuckFfmpegTheJobEndsIsToldApartFromAKillBySomeoneElse) {
    const auto input = test::shared_clip("three.mp4", 160, 120, 25, 3.0, true);
    // Closes its standard input at once and then sleeps, as a hung encoder would.
    fake_ffmpeg("exec 0<&-\nexec sleep 30\n");
    const auto folder = dir_ / "stuck";
    fs::create_directories(folder);
    const auto output = folder / "clip.mp4";
    const std::string earlier = "the user's good file";
    std::ofstream(output) << earlier;
    run(request(input, output, OutputMode::BurnIn));
    const UserMessage m = message();
    EXPECT_EQ(m.kind, UserMessage::Error);
    EXPECT_NE(m.text.find("FFmpeg 停止响应，已由本程序结束（信号 9，SIGKILL）"), std::string::npos)
        << m.text;
    EXPECT_EQ(m.text.find("其他程序"), std::string::npos) << m.text;
    expect_earlier_file_intact(output, earlier);
}

// Stopping a burn-in leaves the earlier file as it was and no temporary file.
TEST_F(OutputSafety, StopLeavesTheEarlierFile) {
    const auto input = test::shared_clip("three.mp4", 160, 120, 25, 3.0, true);
    const auto folder = dir_ / "stopped";
    fs::create_directories(folder);
    const auto output = folder / "clip.mp4";
    const std::string earlier = "the user's good file";
    std::ofstream(output) << earlier;
    observer_ = RecordingObserver{};
    observer_.on_progress_hook = [this](int percent) {
        if (percent >= 20) {
            flags_.stop = true;
        }
    };
    run_export_job(request(input, output, OutputMode::BurnIn), live_, observer_, flags_,
                   environment_);
    EXPECT_EQ(message(), (UserMessage{UserMessage::Warning, "已停止", "处理已停止。"}));
    expect_earlier_file_intact(output, earlier);
}

// A program named as FFmpeg that is not FFmpeg, or cannot run at all: said so, in both modes.
TEST_F(OutputSafety, ProgramThatIsNotFfmpeg) {
    const auto input = test::shared_clip("ok.mp4", 160, 120, 25, 1.0, true);
    const auto not_runnable = dir_ / "ffmpeg_not_executable";
    std::ofstream(not_runnable) << "just text";
    fs::permissions(not_runnable, fs::perms::owner_read | fs::perms::owner_write);
    // A script that prints something else, whatever it is asked.
    const auto chatty = dir_ / "chatty";
    std::ofstream(chatty) << "#!/bin/sh\necho hello\n";
    fs::permissions(chatty, fs::perms::owner_all);
    struct Case {
        fs::path program;
        std::string expected;
    };
    const Case cases[] = {
        {"/bin/true", "所用的程序不是 FFmpeg：/bin/true\n"},
        {"/bin/false", "所用的程序不是 FFmpeg：/bin/false\n"},
        {chatty, "所用的程序不是 FFmpeg：" + path_to_utf8(chatty) + "\n"},
        {not_runnable, "无法启动 FFmpeg：" + path_to_utf8(not_runnable) + "\n"},
    };
    for (const OutputMode mode : {OutputMode::BurnIn, OutputMode::Mkv}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(mode_name(mode)) + ", " + path_to_utf8(c.program));
            environment_.resolve_ffmpeg = [p = c.program] { return p; };
            const auto folder = dir_ / (std::string("wrong_program_") + mode_name(mode));
            fs::create_directories(folder);
            const auto output = folder / ("clip" + extension_of(mode));
            const std::string earlier = "earlier";
            std::ofstream(output) << earlier;
            run(request(input, output, mode));
            const UserMessage m = message();
            EXPECT_EQ(m.kind, UserMessage::Error);
            EXPECT_NE(m.text.find(c.expected), std::string::npos) << m.text;
            EXPECT_EQ(m.text.find("Broken pipe"), std::string::npos) << m.text;
            expect_earlier_file_intact(output, earlier);
        }
    }
}

// Inputs that are not what they seem: each is named for what it is, in both modes, and
// nothing is written. Only a missing path keeps the message about the path.
TEST_F(OutputSafety, InputsThatAreNotVideosSayWhatTheyAre) {
    const auto empty = dir_ / "empty.mp4";
    std::ofstream(empty).flush();
    const auto text = dir_ / "notes.mp4";
    std::ofstream(text) << "this is not a video, only a note\n";
    // A whole MP4 whose header is overwritten, as a bad sector or a broken copy leaves it.
    const auto damaged = dir_ / "damaged.mp4";
    ASSERT_TRUE(test::make_clip(damaged, 160, 120, 25, 1.0, true));
    {
        std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0);
        const std::string noise(600, '\x5a');
        f.write(noise.data(), static_cast<std::streamsize>(noise.size()));
    }
    test::ClipRecipe sound_only;
    sound_only.video = false;
    const auto audio = dir_ / "voice.mp4";
    ASSERT_TRUE(test::make_clip(audio, sound_only));
    struct Case {
        const char* name;
        fs::path input;
        std::string expected_start;
        bool ffmpeg_reason;  // FFmpeg's own words follow on a line of their own
    };
    const Case cases[] = {
        {"missing", dir_ / "gone.mp4", "无法打开视频文件（路径无效或权限不足）。", false},
        {"empty", empty, "视频文件是空的（0 字节）", false},
        {"text named .mp4", text, "无法识别此文件的视频格式：它不是视频文件，或文件已损坏。", true},
        {"damaged MP4", damaged, "无法识别此文件的视频格式：它不是视频文件，或文件已损坏。", true},
        {"sound only", audio, "此文件只有声音，没有视频画面", false},
    };
    for (const OutputMode mode : {OutputMode::BurnIn, OutputMode::Mkv}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(mode_name(mode)) + ", " + c.name);
            const auto folder = dir_ / "out";
            fs::create_directories(folder);
            const auto output = folder / ("clip" + extension_of(mode));
            run(request(c.input, output, mode));
            const UserMessage m = message();
            EXPECT_EQ(m.kind, UserMessage::Error);
            EXPECT_EQ(m.title, "错误");
            EXPECT_EQ(m.text.substr(0, c.expected_start.size()), c.expected_start) << m.text;
            if (c.ffmpeg_reason) {
                EXPECT_NE(m.text.find("\n" + path_to_utf8(c.input) + ": "), std::string::npos)
                    << m.text;
            }
            EXPECT_NE(bytes_of(dir_ / "run_log.txt").find(m.text), std::string::npos);
            EXPECT_EQ(names_in(folder), std::vector<std::string>{});
        }
    }
}

// An input the user may not read, tried as the user "nobody" (root reads everything): the
// message about the path, which is the right one here.
TEST_F(OutputSafety, UnreadableInputAsAnOrdinaryUser) {
    const auto input = test::shared_clip("ok.mp4", 160, 120, 25, 1.0, true);
    const auto locked = dir_ / "private.mp4";
    fs::copy_file(input, locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_write);
    const auto folder = dir_ / "open_folder";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::all);
    fs::permissions(dir_.path(),
                    fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    const std::string text = test::as_ordinary_user([&] {
        std::string said;
        set_log_path_for_testing(folder / "run_log.txt");
        for (const OutputMode mode : {OutputMode::BurnIn, OutputMode::Mkv}) {
            run(request(locked, folder / ("clip" + extension_of(mode)), mode));
            said += observer_.messages.empty() ? "no message" : observer_.messages[0].text;
            said += "|";
        }
        return said;
    });
    const std::string expected = std::string(INPUT_CANNOT_OPEN) + "|";
    EXPECT_EQ(text, expected + expected);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"run_log.txt"});
}

// MKV mode on an AVI whose MPEG-4 video has B-frames (Xvid style): FFmpeg generates the
// timestamps Matroska needs, every frame is copied and the captions are there.
TEST_F(OutputSafety, MkvOfAnXvidStyleAviWithBFrames) {
    test::ClipRecipe recipe;
    recipe.width = 160;
    recipe.height = 120;
    recipe.seconds = 2.0;
    recipe.audio = true;
    recipe.codec = test::ClipCodec::Mpeg4BFrames;
    const auto input = dir_ / "xvid.avi";
    ASSERT_TRUE(test::make_clip(input, recipe));
    // FFmpeg on its own cannot copy it.
    const auto alone =
        test::run_capturing({"ffmpeg", "-v", "error", "-y", "-i", path_to_utf8(input), "-c", "copy",
                             path_to_utf8(dir_ / "plain.mkv")});
    EXPECT_NE(alone.status, 0);
    EXPECT_NE(alone.error_output.find("unknown timestamp"), std::string::npos)
        << alone.error_output;

    const auto output = dir_ / "xvid.mkv";
    run(request(input, output, OutputMode::Mkv));
    EXPECT_EQ(message(), (UserMessage{UserMessage::Info, "完成",
                                      "MKV 内封完成！\n保存至: " + path_to_utf8(output)}));
    EXPECT_EQ(test::count_frames(output), 50);
    EXPECT_EQ(test::probe_streams(output, "s", "stream=codec_name"), "ass\n");
}

// A raw H.264 or HEVC stream with B-frames has no times FFmpeg could copy into Matroska: MKV
// mode refuses it before anything is written and suggests "硬字幕", which handles it.
TEST_F(OutputSafety, RawStreamsWithBFramesAreRefusedInMkvMode) {
    for (const auto& [name, codec] : {std::pair{"raw.h264", test::ClipCodec::H264},
                                      std::pair{"raw.hevc", test::ClipCodec::Hevc}}) {
        SCOPED_TRACE(name);
        test::ClipRecipe recipe;
        recipe.seconds = 1.0;
        recipe.codec = codec;
        const auto input = dir_ / name;
        ASSERT_TRUE(test::make_clip(input, recipe));
        const auto folder = dir_ / "raw_out";
        fs::create_directories(folder);
        const auto output = folder / "raw.mkv";

        JobForm form;
        form.input_path = path_to_utf8(input);
        form.output_path = path_to_utf8(output);
        form.start_text = "2025-08-07 14:01:00";
        form.x_text = "8";
        form.y_text = "40";
        form.scale_text = "0.5";
        form.stroke_text = "1";
        form.output_mode = OutputMode::Mkv;
        const auto checked = validate_job(form);
        ASSERT_TRUE(std::holds_alternative<UserMessage>(checked));
        const auto refusal = std::get<UserMessage>(checked);
        EXPECT_EQ(refusal.title, "提示");
        EXPECT_NE(refusal.text.find("原始视频流"), std::string::npos) << refusal.text;
        EXPECT_NE(refusal.text.find("“硬字幕”"), std::string::npos) << refusal.text;
        // The job refuses it the same way when started without the form.
        run(request(input, output, OutputMode::Mkv));
        EXPECT_EQ(message(), refusal);
        EXPECT_EQ(names_in(folder), std::vector<std::string>{});
        // Burn-in takes it.
        run(request(input, folder / "raw.mp4", OutputMode::BurnIn));
        EXPECT_EQ(message().kind, UserMessage::Info) << message().text;
        EXPECT_EQ(test::count_frames(folder / "raw.mp4"), 25);
        fs::remove(folder / "raw.mp4");
    }
}

// FFmpeg's own text never names the temporary file: the user knows only the output's name.
TEST_F(OutputSafety, FfmpegsWordsNameTheOutput) {
    const auto input = test::shared_clip("ok.mp4", 160, 120, 25, 1.0, true);
    const auto output = dir_ / "clip.unknown_container";
    run(request(input, output, OutputMode::BurnIn));
    const UserMessage m = message();
    EXPECT_NE(m.text.find("'" + path_to_utf8(output) + "'"), std::string::npos) << m.text;
    EXPECT_EQ(m.text.find(".part-"), std::string::npos) << m.text;
}

}  // namespace
}  // namespace vt
