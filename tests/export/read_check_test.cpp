// The burn-in checks what it read against what the input's facts promised: a source cut while
// the job reads it, or one whose second half is zeros, ends in a warning with the figures and
// the moment from which nothing was read, and the output it leaves holds every picture before
// that moment and says so; never a plain "完成".

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "base/paths.hpp"
#include "export/job.hpp"
#include "export/read_check.hpp"
#include "tests/support/clips.hpp"
#include "tests/support/job_fixture.hpp"
#include "tests/support/media_probe.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;
constexpr double RATE = 25;

// Overwrites the bytes of `file` from `from` (a share of its size) to its end with zeros,
// keeping its size: a card's or a disk's lost sectors, a download whose end never came.
void zero_tail(const fs::path& file, double from) {
    const auto size = fs::file_size(file);
    const auto start = static_cast<std::uintmax_t>(static_cast<double>(size) * from);
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(start));
    const std::string zeros(size - start, '\0');
    out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    ASSERT_TRUE(out.good()) << file;
}

// "HH:MM:SS.mmm" after `lead` in `text`, in seconds; negative when it is not there.
double moment_after(const std::string& text, const std::string& lead) {
    const std::regex pattern(lead + "(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d\\d\\d)");
    std::smatch m;
    if (!std::regex_search(text, m, pattern)) {
        return -1;
    }
    return std::stoi(m[1]) * 3600.0 + std::stoi(m[2]) * 60.0 + std::stoi(m[3]) +
           std::stoi(m[4]) / 1000.0;
}

class ReadCheck : public test::JobFixture {
protected:
    void SetUp() override {
        JobFixture::SetUp();
        settings_.style.face.file = test::dejavu_sans();
    }

    JobRequest request(const fs::path& input, const fs::path& output) const {
        JobRequest r = burn_in_request(input, output);
        r.position = {8, 20};
        return r;
    }
};

TEST_F(ReadCheck, AnInputCutOrZeroedPartWayEndsInAWarningWithTheMomentAndKeepsWhatCameBefore) {
    struct Case {
        const char* name;
        const char* file;
        bool cut_while_reading;  // else the second half is zeros from the start
        const char* says;        // what the warning names as the cause
    };
    const std::vector<Case> cases = {
        {"MP4 cut to half while the job reads it", "cut.mp4", true, "输入文件在处理过程中变小了"},
        {"Matroska cut to half while the job reads it", "cut.mkv", true,
         "输入文件在处理过程中变小了"},
        {"MP4 whose second half is zeros", "zeros.mp4", false, "起输入文件的画面无法读出"},
        // Matroska's cues at the end are zeros too: the facts read it to its end and know
        // before the job starts where its data stops.
        {"Matroska whose second half is zeros", "zeros.mkv", false, "输入文件不完整"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ClipRecipe recipe;
        recipe.width = WIDTH;
        recipe.height = HEIGHT;
        recipe.fps = RATE;
        recipe.seconds = 8;
        recipe.crf = 16;  // a busy picture, so the bytes run about evenly with the time
        recipe.filter = test::frame_code_filter(WIDTH, HEIGHT);
        recipe.audio = true;
        const auto input = dir_ / c.file;
        ASSERT_TRUE(test::make_clip(input, recipe));
        const auto source = test::frame_codes(input, WIDTH, HEIGHT);
        ASSERT_EQ(source.size(), 200u);
        const auto size_before = fs::file_size(input);
        if (c.cut_while_reading) {
            observer_.on_progress_hook = test::cut_when_read(input, 0.5, 5);
        } else {
            zero_tail(input, 0.5);
            observer_.on_progress_hook = nullptr;
        }
        // An earlier output of the same name: replaced only by a file the message describes.
        const auto output = dir_ / (std::string(c.file) + ".out.mp4");
        std::ofstream(output) << "an earlier output";
        run(request(input, output));

        const UserMessage m = message();
        EXPECT_EQ(m.kind, UserMessage::Warning) << m.text;
        EXPECT_TRUE(m.title != "完成" || m.text.rfind("完成，但", 0) == 0) << m.text;
        EXPECT_EQ(m.text.find("视频处理完成"), std::string::npos) << m.text;
        EXPECT_NE(m.text.find(c.says), std::string::npos) << m.text;
        if (c.cut_while_reading) {
            EXPECT_NE(m.text.find("开始时 " + std::to_string(size_before) + " 字节"),
                      std::string::npos)
                << m.text;
            EXPECT_NE(m.text.find("结束时 " + std::to_string(fs::file_size(input)) + " 字节"),
                      std::string::npos)
                << m.text;
        }
        // The moment nothing more was read, and the part the output holds, which ends there.
        const double from = moment_after(m.text, "从 ");
        // Known before the start, the figures are the header's (its length, no frame count).
        const bool known = std::string(c.says) == "输入文件不完整";
        const double holds_to = moment_after(m.text, "输出文件只包含 00:00:00.000 至 ");
        EXPECT_GT(from, 8 * 0.25) << m.text;
        EXPECT_LT(from, 8 * 0.75) << m.text;
        EXPECT_NEAR(holds_to, from, 1e-9) << m.text;
        EXPECT_NE(m.text.find("保存至: " + path_to_utf8(output)), std::string::npos) << m.text;
        // Frames read and the figures the facts promised.
        const std::regex read_count("读到 (\\d+) 帧");
        std::smatch counted;
        ASSERT_TRUE(std::regex_search(m.text, counted, read_count)) << m.text;
        const int frames_read = std::stoi(counted[1]);
        EXPECT_NE(m.text.find(known ? "文件头写明时长 8.0 秒" : "应有约 200 帧（约 8.0 秒）"),
                  std::string::npos)
            << m.text;

        // The output holds the pictures read, once each and in order, every one of them up to
        // the last few before the cut (with B-frames a picture decoded after the last one kept
        // may be lost with the cut), and the last of them ends about the moment named.
        const auto shown = test::frame_codes(output, WIDTH, HEIGHT);
        std::vector<int> distinct;
        for (const int code : shown) {
            if (distinct.empty() || distinct.back() != code) {
                distinct.push_back(code);
            }
        }
        // A picture whose data was half there when the zeros began may decode as a copy of
        // the one before it: at most two of those at the cut.
        const int kept = static_cast<int>(distinct.size());
        EXPECT_LE(kept, frames_read);
        EXPECT_GE(kept, frames_read - 2);
        ASSERT_GT(kept, 3);
        for (int i = 0; i < kept; ++i) {
            if (i + 3 < kept) {
                EXPECT_EQ(distinct[static_cast<std::size_t>(i)],
                          source[static_cast<std::size_t>(i)]);
            }
            if (i > 0) {
                EXPECT_GT(distinct[static_cast<std::size_t>(i)],
                          distinct[static_cast<std::size_t>(i) - 1]);
            }
        }
        EXPECT_NEAR((distinct.back() + 1) / RATE, from, 2 / RATE + 1e-6) << m.text;
        const auto length = test::picture_length(output);
        ASSERT_TRUE(length);
        EXPECT_NEAR(*length, from, 1.5 / RATE);
    }
}

// The note's wording, figures and slack, as the job words it.
TEST(ShortReadingNote, SaysWhereTheReadingStoppedAndWhy) {
    using detail::InputReading;
    struct Case {
        const char* name;
        InputReading reading;
        std::optional<std::string> note;
    };
    const std::vector<Case> cases = {
        {"reached the end", {250, 10.0, 10.0, 250, 1000, 1000}, std::nullopt},
        {"short by the slack (three frames)", {247, 9.88, 10.0, 250, 1000, 1000}, std::nullopt},
        {"no length stated", {120, 4.8, std::nullopt, 0, 1000, 500}, std::nullopt},
        {"the file shrank",
         {346, 13.84, 30.0, 750, 4000000, 1900000},
         "输入文件在处理过程中变小了（开始时 4000000 字节，结束时 1900000 字节）：从 "
         "00:00:13.840 起读不到画面，读到 346 帧（约 13.8 秒），应有约 750 帧（约 30.0 秒）。"},
        {"the file kept its size",
         {346, 13.84, 30.0, 750, 4000000, 4000000},
         "从 00:00:13.840 起输入文件的画面无法读出（数据缺失或已损坏）：读到 346 帧（约 13.8 "
         "秒），应有约 750 帧（约 30.0 秒）。"},
        {"no count, sizes unknown",
         {90, 3.6, 62.5, 0, std::nullopt, std::nullopt},
         "从 00:00:03.600 起输入文件的画面无法读出（数据缺失或已损坏）：读到 90 帧（约 3.6 "
         "秒），应有约 62.5 秒。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detail::short_reading_note(c.reading, 1.0 / 25), c.note);
    }
}

}  // namespace
}  // namespace vt
