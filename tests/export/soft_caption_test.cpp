// The MKV mode's caption as a player draws it (FFmpeg's subtitles filter, which is libass, the
// renderer of most players on Windows and Linux) against the burn-in's caption for the same
// settings: the same ink box within a few pixels, the box at the chosen opacity, and the
// "超出画面" check right for both modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "base/paths.hpp"
#include "export/job.hpp"
#include "export/job_questions.hpp"
#include "render/caption_style.hpp"
#include "render/font.hpp"
#include "tests/support/job_fixture.hpp"
#include "tests/support/test_support.hpp"
#include "text/caption.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

constexpr int WIDTH = 640;
constexpr int HEIGHT = 360;

// Where the picture differs from the plain one by `threshold` grey levels or more.
struct InkBox {
    int left = INT_MAX;
    int top = INT_MAX;
    int right = -1;  // inclusive
    int bottom = -1;
    bool any() const { return right >= 0; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

InkBox ink_box(const std::string& shown, const std::string& plain, int threshold = 40) {
    InkBox box;
    if (shown.size() != plain.size() || shown.size() != std::size_t{WIDTH} * HEIGHT) {
        ADD_FAILURE() << "frames of " << shown.size() << " and " << plain.size() << " bytes";
        return box;
    }
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * WIDTH + x;
            const int d = std::abs(int(static_cast<unsigned char>(shown[at])) -
                                   int(static_cast<unsigned char>(plain[at])));
            if (d >= threshold) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

// The first frame of `file` as grey levels; with `captions`, as a player shows it with the
// file's own subtitle track drawn by libass.
std::string first_frame(const fs::path& file, bool captions) {
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-i", path_to_utf8(file)};
    if (captions) {
        args.insert(args.end(), {"-vf", "subtitles=" + path_to_utf8(file)});
    }
    args.insert(args.end(), {"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    return test::program_output(args);
}

// Mean grey level of the rectangle [x0, x1) x [y0, y1).
double mean_level(const std::string& frame, int x0, int y0, int x1, int y1) {
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            sum += static_cast<unsigned char>(frame[static_cast<std::size_t>(y) * WIDTH + x]);
            ++n;
        }
    }
    return n > 0 ? sum / n : -1;
}

enum class Face { NotoCjk, DejaVu };

struct StyleCase {
    const char* name;
    Face face;
    int point_size;  // 0: from the scale
    double scale;
    int stroke;
    bool weekday;
    std::string custom_text;
    std::string separator;
    std::string pattern;  // "" for "%Y-%m-%d %H:%M:%S"
    CaptionBox box;
    CaptionShadow shadow;
    // The caption's place; a negative value counts from the right or bottom edge (the
    // caption's measured size and this many pixels of margin).
    IntPair position;
};

class SoftCaption : public test::JobFixture {
protected:
    static fs::path grey_clip() {
        test::ClipRecipe recipe;
        recipe.width = WIDTH;
        recipe.height = HEIGHT;
        recipe.fps = 10;
        recipe.seconds = 1.0;
        recipe.picture = "color=c=0xB4B4B4:size={size}:rate={rate}:duration={seconds}";
        recipe.codec = test::ClipCodec::H264NoBFrames;
        return test::shared_clip("soft_caption_grey.mp4", recipe);
    }

    JobRequest request(const fs::path& input, const fs::path& output, OutputMode mode) const {
        JobRequest r;
        r.input_path = input;
        r.output_path = output;
        r.clock.start = DateTime{2025, 8, 7, 14, 1, 0, 0, std::nullopt};
        r.pattern = "%Y-%m-%d %H:%M:%S";
        r.position = {20, 40};
        r.output_mode = mode;
        return r;
    }

    void apply(const StyleCase& c) {
        settings_ = LiveSettings{};
        settings_.style.face.file =
            c.face == Face::DejaVu ? test::dejavu_sans() : test::noto_sans_cjk();
        settings_.style.face.index = c.face == Face::DejaVu ? 0 : noto_sc_index();
        settings_.style.point_size = c.point_size;
        settings_.style.box = c.box;
        settings_.style.shadow = c.shadow;
        settings_.text.weekday_enabled = c.weekday;
        settings_.text.custom_text = c.custom_text;
        if (!c.separator.empty()) {
            settings_.text.separator = c.separator;
        }
    }

    // The face of the collection whose family is "Noto Sans CJK SC", the one Chinese users get.
    static int noto_sc_index() {
        for (int i = 0; i < 10; ++i) {
            const auto font = Font::open(test::noto_sans_cjk(), 32, i);
            if (font && font->family_name() == "Noto Sans CJK SC") {
                return i;
            }
        }
        ADD_FAILURE() << "no Noto Sans CJK SC face";
        return 0;
    }

    // The caption's measured size (draw_caption's box) for `r` with the current settings.
    IntPair measured(const JobRequest& r) {
        FontResolver fonts(environment_.catalogue, environment_.resource_dir);
        const std::string caption = compose_display_text(r.clock.at(0), r.pattern, settings_.text);
        return measure_caption(caption, job_caption_style(settings_, r), fonts);
    }

    // Runs the job `r` and expects it to report success.
    void run_ok(const JobRequest& r) {
        run(r);
        EXPECT_EQ(message().title, "完成") << message().text;
    }
};

TEST_F(SoftCaption, PlayersDrawTheBurnInsCaption) {
    const fs::path input = grey_clip();
    ASSERT_FALSE(input.empty());
    const std::string plain = first_frame(input, false);
    const CaptionBox box60{true, {0, 0, 0}, 60, 8};
    const CaptionShadow shadow{true, 4};
    const StyleCase cases[] = {
        {"plain, default size", Face::NotoCjk, 0, 1.0, 0, false, "", "", "", {}, {}, {20, 40}},
        {"plain Latin face, small",
         Face::DejaVu,
         0,
         0.6,
         0,
         false,
         "Cam A",
         "",
         "",
         {},
         {},
         {300, 300}},
        {"large, outlined",
         Face::DejaVu,
         120,
         1.0,
         3,
         false,
         "",
         "",
         "%H:%M:%S",
         {},
         {},
         {16, 120}},
        {"weekday from the CJK face", Face::DejaVu, 0, 1.3, 2, true, "", "", "", {}, {}, {20, 40}},
        {"weekday in the CJK face", Face::NotoCjk, 0, 1.0, 1, true, "", "", "", {}, {}, {20, 40}},
        {"two lines", Face::NotoCjk, 0, 1.0, 0, false, "机位 1", "\\n", "", {}, {}, {40, 60}},
        {"boxed", Face::NotoCjk, 0, 1.0, 0, false, "", "", "", box60, {}, {30, 50}},
        {"shadowed", Face::DejaVu, 0, 1.0, 2, false, "", "", "", {}, shadow, {20, 40}},
        {"bottom-right, boxed", Face::NotoCjk, 0, 1.0, 0, true, "", "", "", box60, {}, {-10, -10}},
        {"bottom-right, shadowed",
         Face::DejaVu,
         40,
         1.0,
         0,
         false,
         "",
         "",
         "",
         {},
         shadow,
         {-10, -10}},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.name);
        apply(c);
        const fs::path burned = dir_ / "burned.mp4";
        const fs::path soft = dir_ / "soft.mkv";
        JobRequest burn = request(input, burned, OutputMode::BurnIn);
        burn.scale = c.scale;
        burn.stroke_width = c.stroke;
        if (!c.pattern.empty()) {
            burn.pattern = c.pattern;
        }
        const IntPair size = measured(burn);
        burn.position = {c.position.x >= 0 ? c.position.x : WIDTH - size.x + c.position.x,
                         c.position.y >= 0 ? c.position.y : HEIGHT - size.y + c.position.y};
        JobRequest mkv = burn;
        mkv.output_path = soft;
        mkv.output_mode = OutputMode::Mkv;
        // Placed so that the burn-in's caption fits, it fits in both modes.
        for (const JobRequest* r : {&burn, &mkv}) {
            for (const JobQuestion& q : job_questions(*r, settings_, environment_)) {
                EXPECT_NE(q.kind, JobQuestion::CaptionOutside) << q.text;
            }
        }
        run_ok(burn);
        run_ok(mkv);

        const InkBox expected = ink_box(first_frame(burned, false), plain);
        const InkBox shown = ink_box(first_frame(soft, true), plain);
        ASSERT_TRUE(expected.any());
        ASSERT_TRUE(shown.any()) << "no caption in the player's picture";
        std::printf("[measured] %s: burn-in (%d, %d) %dx%d, player (%d, %d) %dx%d\n", c.name,
                    expected.left, expected.top, expected.width(), expected.height(), shown.left,
                    shown.top, shown.width(), shown.height());
        EXPECT_NEAR(shown.left, expected.left, 2);
        EXPECT_NEAR(shown.top, expected.top, 2);
        EXPECT_NEAR(shown.right, expected.right, 2);
        EXPECT_NEAR(shown.bottom, expected.bottom, 2);
        // Nothing of it is cut at the picture's edge.
        EXPECT_LT(shown.right, WIDTH - 1);
        EXPECT_LT(shown.bottom, HEIGHT - 1);
    }
}

// A caption placed past the right edge is refused in both modes alike, and a player does show
// the soft one cut there, as the check says.
TEST_F(SoftCaption, OutsideCheckHoldsForBothModes) {
    const fs::path input = grey_clip();
    ASSERT_FALSE(input.empty());
    const std::string plain = first_frame(input, false);
    apply({"", Face::NotoCjk, 0, 1.0, 0, false, "", "", "", {}, {}, {}});
    JobRequest mkv = request(input, dir_ / "cut.mkv", OutputMode::Mkv);
    const IntPair size = measured(mkv);
    mkv.position = {WIDTH - size.x + 30, 100};
    JobRequest burn = mkv;
    burn.output_mode = OutputMode::BurnIn;
    for (const JobRequest* r : {&burn, &mkv}) {
        const auto questions = job_questions(*r, settings_, environment_);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].kind, JobQuestion::CaptionOutside);
        EXPECT_NE(questions[0].text.find("超出画面"), std::string::npos);
    }
    run_ok(mkv);
    const InkBox shown = ink_box(first_frame(mkv.output_path, true), plain);
    ASSERT_TRUE(shown.any());
    EXPECT_EQ(shown.right, WIDTH - 1) << "the player's caption should run off the picture";
    EXPECT_NEAR(shown.left, mkv.position.x + 1, 2);
}

// The box's darkness where only the box covers the picture (its padding above the text), in the
// burn-in and in the player, for a black box at several opacities.
TEST_F(SoftCaption, BoxAtTheChosenOpacity) {
    const fs::path input = grey_clip();
    ASSERT_FALSE(input.empty());
    const std::string plain = first_frame(input, false);
    test::ClipRecipe black_recipe;
    black_recipe.width = WIDTH;
    black_recipe.height = HEIGHT;
    black_recipe.fps = 10;
    black_recipe.picture = "color=c=black:size={size}:rate={rate}:duration={seconds}";
    black_recipe.codec = test::ClipCodec::H264NoBFrames;
    const fs::path black = test::shared_clip("soft_caption_black.mp4", black_recipe);
    ASSERT_FALSE(black.empty());
    const double ground = mean_level(plain, 0, 0, WIDTH, HEIGHT);
    const double ink = mean_level(first_frame(black, false), 0, 0, WIDTH, HEIGHT);
    ASSERT_GT(ground - ink, 100);

    for (const int opacity : {30, 60, 90}) {
        SCOPED_TRACE(opacity);
        apply({"",
               Face::NotoCjk,
               0,
               1.0,
               0,
               false,
               "",
               "",
               "",
               {true, {0, 0, 0}, opacity, 12},
               {},
               {}});
        JobRequest burn = request(input, dir_ / "boxed.mp4", OutputMode::BurnIn);
        burn.position = {60, 80};
        JobRequest mkv = burn;
        mkv.output_path = dir_ / "boxed.mkv";
        mkv.output_mode = OutputMode::Mkv;
        run_ok(burn);
        run_ok(mkv);
        // The padding strip above the layer: 12 px tall, inside the box and clear of the text.
        const int x0 = burn.position.x + 4;
        const int x1 = burn.position.x + 120;
        const int y0 = burn.position.y - 12 + 3;
        const int y1 = burn.position.y - 3;
        for (const auto& [name, frame] :
             {std::pair{"burn-in", first_frame(burn.output_path, false)},
              std::pair{"player", first_frame(mkv.output_path, true)}}) {
            SCOPED_TRACE(name);
            const double darkness = (ground - mean_level(frame, x0, y0, x1, y1)) / (ground - ink);
            std::printf("[measured] box at %d %%: %s darkness %.3f\n", opacity, name, darkness);
            EXPECT_NEAR(darkness, opacity / 100.0, 0.03);
        }
    }
}

}  // namespace
}  // namespace vt
