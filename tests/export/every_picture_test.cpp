// The burn-in keeps every picture of its source, in order, each at its own time and with its
// own caption: constant-rate Matroska and WebM at the common camera rates (whose times are
// rounded to the millisecond), a recording whose rate rises later, a sparse old AVI. Each
// picture carries its index in blocks, read back from the output.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "base/paths.hpp"
#include "export/job.hpp"
#include "render/caption_style.hpp"
#include "tests/support/clips.hpp"
#include "tests/support/job_fixture.hpp"
#include "tests/support/media_probe.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/video_reference.hpp"
#include "text/time_format.hpp"
#include "video/video_reader.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

const DateTime START{2025, 8, 7, 14, 1, 0, 0, std::nullopt};
constexpr int WIDTH = 160;
constexpr int HEIGHT = 120;

// A rate as ffprobe prints it ("60000/1001") in frames per second; 0 when it is not one.
double rate_value(const std::string& text) {
    int num = 0;
    int den = 0;
    if (std::sscanf(text.c_str(), "%d/%d", &num, &den) != 2 || num <= 0 || den <= 0) {
        return 0;
    }
    return static_cast<double>(num) / den;
}

std::string video_field(const fs::path& file, const std::string& field) {
    std::string text = test::probe_streams(file, "v:0", "stream=" + field);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

class EveryPicture : public test::JobFixture {
protected:
    void SetUp() override {
        JobFixture::SetUp();
        settings_.style.face.file = test::dejavu_sans();
    }

    JobRequest request(const fs::path& input, const fs::path& output) const {
        JobRequest r = burn_in_request(input, output);
        r.clock.start = START;
        r.pattern = "%H:%M:%S.%f";
        r.position = {4, 20};
        r.stroke_width = 1;
        return r;
    }

    // The burn-in of `input` into `output` showed every picture of the input once, in order,
    // each in the output's slot of its own time, on a grid of `rate` frames a second (as
    // ffprobe writes it). Returns the input's pictures' times (seconds since the first).
    std::vector<double> expect_every_picture(const fs::path& input, const fs::path& output,
                                             const std::string& rate, int width = WIDTH,
                                             int height = HEIGHT) {
        const std::vector<int> source = test::frame_codes(input, width, height);
        const std::vector<double> times = test::video_frame_times(input);
        const std::vector<int> shown = test::frame_codes(output, width, height);
        EXPECT_EQ(source.size(), times.size());
        EXPECT_FALSE(source.empty());
        EXPECT_EQ(video_field(output, "r_frame_rate"), rate);
        for (const int code : source) {
            EXPECT_GE(code, 0) << "a source picture without a readable index";
        }
        // Repeats (a slower part held on the grid) collapse: what is left is the source.
        std::vector<int> distinct;
        for (const int code : shown) {
            if (distinct.empty() || distinct.back() != code) {
                distinct.push_back(code);
            }
        }
        EXPECT_EQ(distinct, source);
        const double grid = rate_value(rate);
        int misplaced = 0;
        for (std::size_t i = 0; i < source.size() && i < times.size() && misplaced < 5; ++i) {
            const auto slot = static_cast<std::size_t>(std::llround(times[i] * grid));
            if (slot >= shown.size() || shown[slot] != source[i]) {
                ++misplaced;
                ADD_FAILURE() << "picture " << source[i] << " at " << times[i]
                              << " s is not in slot " << slot << " of the output (" << shown.size()
                              << " frames)";
            }
        }
        return times;
    }

    // `output` frame `slot` carries the caption of start + `seconds`, and not that of the
    // picture before or after (`step` seconds away).
    void expect_caption(const cv::Mat& input, const cv::Mat& output, double seconds, double step,
                        const JobRequest& r) {
        const auto text_at = [&](double t) {
            return format_datetime(add_microseconds(START, std::llround(t * 1e6)), r.pattern);
        };
        const double own = caption_error(input, output, text_at(seconds), r);
        EXPECT_LT(own, 5.0) << text_at(seconds);
        for (const double other : {seconds - step, seconds + step}) {
            EXPECT_GT(caption_error(input, output, text_at(other), r), own + 1.0)
                << text_at(seconds) << " against " << text_at(other);
        }
    }
};

// Matroska and WebM keep milliseconds: a 60 fps clip's intervals read 16 and 17 ms, a 59.94 fps
// clip's header says 19001/317. The output runs at the camera's own rate, with every picture,
// and each picture's caption is its own time on that rate. About 310 pictures each: enough
// for any rate read a hair off to put two pictures into one slot.
TEST_F(EveryPicture, MatroskaAndWebmAtCameraRatesKeepTheirOwnRateAndEveryPicture) {
    struct Case {
        const char* rate;  // the source's, as FFmpeg writes it
        const char* container;
    };
    const std::vector<Case> cases = {
        {"60/1", ".mkv"},        {"60000/1001", ".mkv"},  {"24/1", ".mkv"},
        {"24000/1001", ".mkv"},  {"15/1", ".mkv"},        {"60/1", ".webm"},
        {"60000/1001", ".webm"}, {"24000/1001", ".webm"}, {"15/1", ".webm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rate) + " " + c.container);
        const double rate = rate_value(c.rate);
        test::ClipRecipe recipe;
        recipe.width = WIDTH;
        recipe.height = HEIGHT;
        recipe.fps = rate;
        recipe.seconds = std::ceil(310 / rate);
        recipe.picture = std::string("testsrc2=size={size}:rate=") + c.rate + ":duration={seconds}";
        recipe.filter = test::frame_code_filter(WIDTH, HEIGHT);
        recipe.codec = std::string(c.container) == ".webm" ? test::ClipCodec::Vp9
                                                           : test::ClipCodec::H264NoBFrames;
        std::string name = c.rate;
        name.replace(name.find('/'), 1, "_");
        const auto input = dir_ / ("camera_" + name + c.container);
        ASSERT_TRUE(test::make_clip(input, recipe));
        const auto output = dir_ / ("camera_" + name + c.container + ".mp4");
        const auto r = request(input, output);
        const auto stats = run(r);
        EXPECT_EQ(message().title, "完成") << message().text;
        const auto times = expect_every_picture(input, output, c.rate);
        EXPECT_EQ(stats.frames, static_cast<std::int64_t>(times.size()));

        // The pictures where a grid a hair off the rate would first have doubled up, and the
        // last one, each with its own caption (n / rate, not the millisecond the file keeps).
        const auto in_frames = test::ffmpeg_all_frames(input, WIDTH, HEIGHT);
        const auto out_frames = test::ffmpeg_all_frames(output, WIDTH, HEIGHT);
        ASSERT_EQ(in_frames.size(), times.size());
        ASSERT_EQ(out_frames.size(), times.size());
        for (const std::size_t n : {std::size_t{26}, std::size_t{77}, times.size() - 1}) {
            SCOPED_TRACE(n);
            expect_caption(in_frames[n], out_frames[n], static_cast<double>(n) / rate, 1 / rate, r);
        }
    }
}

// A recording whose rate rises later (15 fps in poor light, then 30) keeps every picture of
// its fast part; an old AVI with 68 pictures among 444 slots at irregular spacing keeps each
// one in its own slot. The grid's rate comes from the facts read before the first frame.
TEST_F(EveryPicture, ARateThatRisesLaterAndASparseAviKeepEveryPictureAtItsOwnTime) {
    // 68 of 444 slots at 25 fps, spaced irregularly (gaps from 1 to 15 slots).
    std::string sparse = "select='eq(n\\,0)";
    int slots = 0;
    int pictures = 1;
    for (int k = 1; pictures < 68; ++k, ++pictures) {
        slots += 1 + (k * 7) % 11;
        sparse += "+eq(n\\," + std::to_string(slots) + ")";
    }
    sparse += "'";
    ASSERT_LT(slots, 444);
    struct Case {
        const char* name;
        const char* file;
        double fps;
        double seconds;
        std::string select;
        test::ClipCodec codec;
        const char* output_rate;
        std::size_t pictures;
    };
    const std::vector<Case> cases = {
        {"15 then 30 fps, Matroska", "rises.mkv", 30, 6, "select='gte(t\\,3)+not(mod(n\\,2))'",
         test::ClipCodec::H264, "30/1", 135},
        {"15 then 30 fps, WebM", "rises.webm", 30, 6, "select='gte(t\\,3)+not(mod(n\\,2))'",
         test::ClipCodec::Vp9, "30/1", 135},
        {"sparse AVI", "sparse.avi", 25, 444 / 25.0, sparse, test::ClipCodec::Mpeg4, "25/1", 68},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ClipRecipe recipe;
        recipe.width = WIDTH;
        recipe.height = HEIGHT;
        recipe.fps = c.fps;
        recipe.seconds = c.seconds;
        recipe.filter = test::frame_code_filter(WIDTH, HEIGHT) + "," + c.select;
        recipe.codec = c.codec;
        const auto input = dir_ / c.file;
        ASSERT_TRUE(test::make_clip(input, recipe));
        const auto output = dir_ / (std::string(c.file) + ".mp4");
        const auto r = request(input, output);
        run(r);
        EXPECT_EQ(message().title, "完成") << message().text;
        const auto times = expect_every_picture(input, output, c.output_rate);
        EXPECT_EQ(times.size(), c.pictures);

        // Captions of a slow and a fast (or far apart) picture: each its own time.
        const auto in_frames = test::ffmpeg_all_frames(input, WIDTH, HEIGHT);
        const auto out_frames = test::ffmpeg_all_frames(output, WIDTH, HEIGHT);
        ASSERT_EQ(in_frames.size(), times.size());
        const double grid = rate_value(c.output_rate);
        for (const std::size_t n : {std::size_t{10}, times.size() - 3}) {
            SCOPED_TRACE(n);
            const auto slot = static_cast<std::size_t>(std::llround(times[n] * grid));
            ASSERT_LT(slot, out_frames.size());
            // The file keeps milliseconds; the caption is the slot's own time.
            expect_caption(in_frames[n], out_frames[slot], static_cast<double>(slot) / grid,
                           1 / grid, r);
        }
    }
}

// Interlaced camcorder footage (1080i50 H.264 top field first as AVCHD records it, 576i PAL
// DV bottom field first) stays interlaced: one output frame for each source frame at the frame
// rate (not the field rate), coded interlaced in the source's field order and flagged so in
// the stream and, where it has a place for it, the container; the caption holds the same ink
// in both fields, so a player showing them in turn does not make it flicker.
TEST_F(EveryPicture, InterlacedFootageKeepsItsFramesAndFieldOrderWithASteadyCaption) {
    struct Case {
        const char* name;
        const char* file;
        int width;
        int height;
        test::ClipCodec codec;
        const char* fields;
        FieldOrder order;
        const char* output;
        const char* container_order;  // ffprobe's field_order of the output's stream
        const char* top_field_first;  // ffprobe's top_field_first of the output's frames
    };
    const std::vector<Case> cases = {
        {"1080i50 AVCHD", "avchd.mts", 1920, 1080, test::ClipCodec::H264NoBFrames, "tff",
         FieldOrder::TopFirst, "avchd.mp4", "tt", "1"},
        {"1080i50 in Matroska, into Matroska", "avchd.mkv", 1920, 1080,
         test::ClipCodec::H264NoBFrames, "tff", FieldOrder::TopFirst, "avchd_out.mkv", "tt", "1"},
        {"576i PAL DV", "camcorder.dv", 720, 576, test::ClipCodec::Dv, "", FieldOrder::BottomFirst,
         "camcorder.mp4", "bb", "0"},
        {"576i PAL DV in AVI, into AVI", "camcorder.avi", 720, 576, test::ClipCodec::Dv, "",
         FieldOrder::BottomFirst, "camcorder_out.avi", "unknown", "0"},
        {"576i bottom field first H.264", "bff.mkv", 720, 576, test::ClipCodec::H264NoBFrames,
         "bff", FieldOrder::BottomFirst, "bff.mp4", "bb", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ClipRecipe recipe;
        recipe.width = c.width;
        recipe.height = c.height;
        recipe.fps = 25;
        recipe.seconds = 2;
        // A plain picture, so that all the output shows above the index is the caption.
        recipe.picture = "color=c=0x606060:size={size}:rate={rate}:duration={seconds}";
        recipe.filter = test::frame_code_filter(c.width, c.height);
        recipe.codec = c.codec;
        recipe.fields = c.fields;
        const auto input = dir_ / c.file;
        ASSERT_TRUE(test::make_clip(input, recipe));
        {
            // The source is what the case says: the decoder's own word on its fields.
            VideoReader reader;
            ASSERT_TRUE(reader.open(input, read_video_facts(input, FrameListing::HeadersOnly)));
            EXPECT_EQ(reader.field_order(), c.order);
        }
        const auto output = dir_ / c.output;
        auto r = request(input, output);
        r.position = {c.width / 10, c.height / 10};
        r.scale = 1.0;
        const auto stats = run(r);
        EXPECT_EQ(message().title, "完成") << message().text;
        const auto times = expect_every_picture(input, output, "25/1", c.width, c.height);
        EXPECT_EQ(times.size(), 50u);
        EXPECT_EQ(stats.frames, 50);
        EXPECT_EQ(video_field(output, "field_order"), c.container_order);
        const std::string flags = test::ffprobe_text(
            {"-select_streams", "v:0", "-read_intervals", "%+#3", "-show_entries",
             "frame=interlaced_frame,top_field_first", "-of", "csv=p=0", path_to_utf8(output)});
        const std::string frame_flags = std::string("1,") + c.top_field_first;
        EXPECT_EQ(flags.substr(0, frame_flags.size()), frame_flags) << flags;

        // The caption's rows, above the index: far steadier between the fields than the
        // caption drawn plainly (a thin line drawn into one field alone measures 1).
        const auto grey = test::grey_frame(output, 10);
        ASSERT_EQ(grey.size(), static_cast<std::size_t>(c.width) * c.height);
        const int band = c.height - test::FRAME_CODE_ROWS - 8;
        const int background = grey[static_cast<std::size_t>(band - 2) * c.width + c.width - 4];
        const double flicker = test::field_flicker(grey, c.width, 0, band, background);
        // The same caption drawn plainly on the source's frame, as a progressive picture has it.
        const auto sources = test::ffmpeg_all_frames(input, c.width, c.height);
        ASSERT_GT(sources.size(), 10u);
        cv::Mat plain = sources[10].clone();
        FontResolver fonts(environment_.catalogue, environment_.resource_dir);
        draw_caption(plain, format_datetime(r.clock.at(std::llround(10 / 25.0 * 1e6)), r.pattern),
                     r.position, job_caption_style(settings_, r), fonts);
        cv::Mat plain_grey;
        cv::cvtColor(plain, plain_grey, cv::COLOR_BGR2GRAY);
        const double plain_flicker =
            test::field_flicker({plain_grey.datastart, plain_grey.dataend}, c.width, 0, band,
                                plain_grey.at<unsigned char>(band - 2, c.width - 4));
        std::printf("[measured] %s: field flicker of the caption %.3f, drawn plainly %.3f\n",
                    c.name, flicker, plain_flicker);
        EXPECT_LT(flicker, plain_flicker / 2);
    }
}

}  // namespace
}  // namespace vt
