// The burn-in's pipeline on its own: the frame buffers handed between threads, the decoder that
// runs ahead, the writer that feeds the encoder's pipe and the encoder's scope, with the real
// FFmpeg program and the child-process tests' helper as the programs at the other end.

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <opencv2/core.hpp>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/paths.hpp"
#include "export/decode_ahead.hpp"
#include "export/encoder_pipe.hpp"
#include "ffmpeg/ffmpeg_locator.hpp"
#include "media/video_facts.hpp"
#include "tests/support/clips.hpp"
#include "tests/support/test_support.hpp"
#include "video/video_reader.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;
using detail::DecodeAhead;
using detail::EncoderPipeline;
using detail::FramePool;
using detail::FrameWriter;

// Long enough for any of these steps on a loaded machine, and shorter than the helper's 30 s
// sleep; a wait that runs out is a hang.
constexpr auto NO_HANG = std::chrono::seconds(20);
// Long enough for a thread that was about to return to have returned.
constexpr auto SETTLE = std::chrono::milliseconds(100);

constexpr int W = 64;
constexpr int H = 48;

// The helper program built beside the test program (tests/process/child_helper.cpp).
std::string helper() {
    return path_to_utf8(program_dir() / CHILD_HELPER_NAME);
}

// A picture of `size` that says which it is: every pixel a function of its place and of
// `index`.
cv::Mat indexed_picture(int index, cv::Size size = {W, H}) {
    cv::Mat picture(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            picture.at<cv::Vec3b>(y, x) = {static_cast<uchar>(index * 37 + x),
                                           static_cast<uchar>(index * 11 + y),
                                           static_cast<uchar>(index)};
        }
    }
    return picture;
}

bool same(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) {
        return false;
    }
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    return cv::countNonZero(diff.reshape(1)) == 0;
}

// ---- FramePool ------------------------------------------------------------------------

// Once every buffer has been used, the pool hands the same pixels out again: no frame is
// allocated while a job runs.
TEST(FramePool, BuffersComeBackAndAreUsedAgain) {
    for (const std::size_t count : {std::size_t{1}, std::size_t{3}, std::size_t{8}}) {
        SCOPED_TRACE(count);
        FramePool pool(count);
        std::vector<std::shared_ptr<cv::Mat>> held;
        std::set<const uchar*> pixels;
        for (std::size_t i = 0; i < count; ++i) {
            held.push_back(pool.acquire());
            ASSERT_NE(held.back(), nullptr);
            held.back()->create(H, W, CV_8UC3);
            pixels.insert(held.back()->data);
        }
        EXPECT_EQ(pixels.size(), count);
        held.clear();
        for (int round = 0; round < 3; ++round) {
            for (std::size_t i = 0; i < count; ++i) {
                held.push_back(pool.acquire());
                ASSERT_NE(held.back(), nullptr);
                EXPECT_EQ(held.back()->size(), cv::Size(W, H));
                held.back()->create(H, W, CV_8UC3);  // the size it has: nothing allocated
                EXPECT_EQ(pixels.count(held.back()->data), 1u);
            }
            held.clear();
        }
    }
}

// A buffer still held when its pool goes (the encoder's writer may hold the last picture) stays
// whole, and its last holder frees it; a pool that was closed takes nothing back.
TEST(FramePool, ABufferOutlivesItsPool) {
    std::shared_ptr<cv::Mat> kept;
    std::shared_ptr<cv::Mat> returned_late;
    {
        auto pool = std::make_unique<FramePool>(2);
        kept = pool->acquire();
        returned_late = pool->acquire();
        ASSERT_NE(kept, nullptr);
        ASSERT_NE(returned_late, nullptr);
        indexed_picture(5).copyTo(*kept);
        pool->close();
        returned_late.reset();  // after close: freed, not taken back
        EXPECT_EQ(pool->acquire(), nullptr);
    }
    // The pool is gone; the picture is as it was written, and can still be written.
    EXPECT_TRUE(same(*kept, indexed_picture(5)));
    indexed_picture(6).copyTo(*kept);
    EXPECT_TRUE(same(*kept, indexed_picture(6)));
    kept.reset();
}

// An acquire that waits for a buffer is woken both ways: by a buffer coming back (it gets that
// buffer) and by close (it gets nothing).
TEST(FramePool, AWaitingAcquireIsWokenByAReturnOrByClose) {
    struct Case {
        const char* name;
        bool close;
    };
    for (const Case c : {Case{"a buffer comes back", false}, Case{"the pool closes", true}}) {
        SCOPED_TRACE(c.name);
        FramePool pool(1);
        std::shared_ptr<cv::Mat> only = pool.acquire();
        ASSERT_NE(only, nullptr);
        only->create(H, W, CV_8UC3);
        const uchar* pixels = only->data;
        auto waiting = std::async(std::launch::async, [&pool] { return pool.acquire(); });
        EXPECT_EQ(waiting.wait_for(SETTLE), std::future_status::timeout)
            << "acquire returned while every buffer was held";
        if (c.close) {
            pool.close();
        } else {
            only.reset();
        }
        ASSERT_EQ(waiting.wait_for(NO_HANG), std::future_status::ready);
        const std::shared_ptr<cv::Mat> got = waiting.get();
        if (c.close) {
            EXPECT_EQ(got, nullptr);
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(got->data, pixels);
        }
    }
}

// ---- DecodeAhead ----------------------------------------------------------------------

// The frames a plain read gives, in order, with their times.
std::vector<std::pair<cv::Mat, double>> read_plainly(const fs::path& clip) {
    VideoReader reader;
    EXPECT_TRUE(reader.open(clip, read_video_facts(clip, FrameListing::EveryFrame)));
    std::vector<std::pair<cv::Mat, double>> frames;
    cv::Mat frame;
    double seconds = 0;
    while (reader.read(frame, seconds)) {
        frames.emplace_back(frame.clone(), seconds);
    }
    return frames;
}

// Running ahead on its own thread through a few buffers changes nothing of what is read: every
// frame, in display order, with its own time, B-frames, turns and odd rates included.
TEST(DecodeAhead, GivesWhatAPlainReadGivesThroughAFewBuffers) {
    struct Case {
        const char* name;
        test::ClipCodec codec;
        int rotation;
        double fps;
        std::size_t buffers;
    };
    const Case cases[] = {
        {"bframes.mp4", test::ClipCodec::H264, 0, 25, 3},
        {"turned.mp4", test::ClipCodec::H264, 90, 30000.0 / 1001, 3},
        {"xvid.avi", test::ClipCodec::Mpeg4BFrames, 0, 24, 8},
        {"one_buffer.mkv", test::ClipCodec::H264, 0, 60000.0 / 1001, 1},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ClipRecipe recipe;
        recipe.width = W;
        recipe.height = H;
        recipe.fps = c.fps;
        recipe.seconds = 1.5;
        recipe.codec = c.codec;
        recipe.rotation = c.rotation;
        const auto clip = dir / c.name;
        ASSERT_TRUE(test::make_clip(clip, recipe));
        const auto expected = read_plainly(clip);
        ASSERT_GT(expected.size(), 30u);

        VideoReader reader;
        ASSERT_TRUE(reader.open(clip, read_video_facts(clip, FrameListing::EveryFrame)));
        DecodeAhead ahead(reader, c.buffers);
        std::size_t n = 0;
        while (auto frame = ahead.next()) {
            ASSERT_LT(n, expected.size());
            EXPECT_TRUE(same(*frame->picture, expected[n].first)) << "frame " << n;
            EXPECT_EQ(frame->seconds, expected[n].second) << "frame " << n;
            ++n;
        }
        EXPECT_EQ(n, expected.size());
        EXPECT_FALSE(ahead.next());  // the end stays the end
        EXPECT_GT(ahead.decode_seconds(), 0);
    }
}

// The job may hold every buffer when it ends (a failure while the writer holds pictures): the
// decoder then waits for a buffer, and leaving the scope still ends it. The pictures held stay
// whole after it has gone.
TEST(DecodeAhead, EndsWhileItsThreadWaitsForABuffer) {
    const auto clip = test::shared_clip("pipeline_2s.mp4", W, H, 25, 2.0, false);
    const auto expected = read_plainly(clip);
    ASSERT_GT(expected.size(), 3u);
    VideoReader reader;
    ASSERT_TRUE(reader.open(clip, read_video_facts(clip, FrameListing::EveryFrame)));
    std::vector<std::shared_ptr<cv::Mat>> held;
    auto ahead = std::make_unique<DecodeAhead>(reader, 3);
    for (int i = 0; i < 3; ++i) {
        auto frame = ahead->next();
        ASSERT_TRUE(frame);
        held.push_back(frame->picture);
    }
    auto gone = std::async(std::launch::async, [&ahead] { ahead.reset(); });
    ASSERT_EQ(gone.wait_for(NO_HANG), std::future_status::ready);
    for (std::size_t i = 0; i < held.size(); ++i) {
        EXPECT_TRUE(same(*held[i], expected[i].first)) << "frame " << i;
    }
}

// ---- FrameWriter and EncoderPipeline ----------------------------------------------------

// What FFmpeg writes when it copies raw BGR24 frames of W x H from its input to `out`.
std::vector<std::string> raw_copy_command(const fs::path& out) {
    return {path_to_utf8(resolve_ffmpeg_path()),
            "-v",
            "error",
            "-f",
            "rawvideo",
            "-pix_fmt",
            "bgr24",
            "-s",
            std::to_string(W) + "x" + std::to_string(H),
            "-i",
            "-",
            "-f",
            "rawvideo",
            "-pix_fmt",
            "bgr24",
            path_to_utf8(out)};
}

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string bytes_of(const cv::Mat& picture) {
    std::string bytes;
    for (int y = 0; y < picture.rows; ++y) {
        bytes.append(reinterpret_cast<const char*>(picture.ptr(y)),
                     static_cast<std::size_t>(picture.cols) * picture.elemSize());
    }
    return bytes;
}

// Every picture handed over reaches the encoder whole and in order: one handed over twice (a
// repeat on the frame grid) twice, a view into a larger picture row by row; each buffer goes
// back once its last write is done.
TEST(FrameWriter, EveryPictureReachesTheEncoderInOrder) {
    ASSERT_FALSE(resolve_ffmpeg_path().empty()) << "the tests need FFmpeg";
    test::TempDir dir;
    const auto out = dir / "frames.bgr";
    cv::Mat wide(H + 10, W + 20, CV_8UC3, cv::Scalar(9, 9, 9));
    indexed_picture(3).copyTo(wide(cv::Rect(7, 5, W, H)));
    auto first = std::make_shared<const cv::Mat>(indexed_picture(1));
    auto second = std::make_shared<const cv::Mat>(indexed_picture(2));
    auto view = std::make_shared<const cv::Mat>(wide(cv::Rect(7, 5, W, H)));
    ASSERT_FALSE(view->isContinuous());
    std::vector<FrameWriter::Picture> handed = {first, second, second, view, first};
    const std::vector<std::weak_ptr<const cv::Mat>> watched = {first, second, view};
    first.reset();
    second.reset();
    view.reset();

    EncoderPipeline pipeline(raw_copy_command(out), static_cast<std::size_t>(W) * H * 3);
    FrameWriter& writer = pipeline.writer();
    EXPECT_FALSE(writer.first_written());
    std::string expected;
    for (const auto& picture : handed) {
        ASSERT_TRUE(writer.room_within(NO_HANG));
        writer.submit(picture);
        expected += bytes_of(*picture);
    }
    EXPECT_EQ(writer.wait_idle(), std::error_code());
    EXPECT_FALSE(writer.busy());
    EXPECT_TRUE(writer.first_written());
    EXPECT_EQ(writer.error(), std::error_code());
    pipeline.encoder().close_stdin();
    EXPECT_EQ(pipeline.encoder().wait(), 0) << pipeline.encoder().stderr_text();
    EXPECT_EQ(file_bytes(out), expected);

    // The writer kept no picture once it was written.
    handed.clear();
    for (std::size_t i = 0; i < watched.size(); ++i) {
        EXPECT_TRUE(watched[i].expired()) << "picture " << i << " was kept";
    }
}

// The first write error is the one the writer reports, every time it is asked and however
// many pictures come after it; those are not written, and their buffers still come back.
TEST(FrameWriter, AWriteErrorIsLatchedOnce) {
    // The helper reads one frame and exits. A frame is far larger than the pipe (4 KiB asked
    // for, else the system's default), so the second frame cannot go into it whole and its
    // write meets the closed pipe.
    const cv::Size large(640, 480);
    const std::size_t frame_bytes = static_cast<std::size_t>(large.area()) * 3;
    EncoderPipeline pipeline({helper(), "give-up", std::to_string(frame_bytes), "3"}, 4096);
    FrameWriter& writer = pipeline.writer();
    FramePool pool(3);
    std::vector<std::weak_ptr<cv::Mat>> handed;
    const auto hand_over = [&](int index) {
        std::shared_ptr<cv::Mat> buffer = pool.acquire();
        ASSERT_NE(buffer, nullptr);
        indexed_picture(index, large).copyTo(*buffer);
        handed.push_back(buffer);
        ASSERT_TRUE(writer.room_within(NO_HANG));
        writer.submit(std::move(buffer));
    };
    for (int i = 0; i < 5; ++i) {
        hand_over(i);
    }
    const std::error_code first = writer.wait_idle();
    EXPECT_EQ(first, std::errc::broken_pipe) << first.message();
    EXPECT_TRUE(writer.first_written());  // the first frame went through
    EXPECT_EQ(pipeline.encoder().wait(), 3);

    // A write now would fail otherwise (the input is closed); the first error stays.
    pipeline.encoder().close_stdin();
    for (int i = 5; i < 9; ++i) {
        hand_over(i);
    }
    EXPECT_EQ(writer.wait_idle(), first);
    EXPECT_EQ(writer.error(), first);
    EXPECT_FALSE(writer.busy());
    for (std::size_t i = 0; i < handed.size(); ++i) {
        EXPECT_TRUE(handed[i].expired()) << "picture " << i << " was kept";
    }
}

// Leaving the scope while the writer is stuck in a write to an encoder that never reads (a
// hung FFmpeg) ends the encoder, so the writer's thread can be joined.
TEST(EncoderPipeline, LeavingTheScopeEndsAStalledEncoder) {
    // Sleeps for 30 s without reading its input.
    auto pipeline =
        std::make_unique<EncoderPipeline>(std::vector<std::string>{helper(), "quiet-sleep"}, 4096);
    const pid_t pid = pipeline->encoder().pid();
    const auto large = std::make_shared<const cv::Mat>(480, 640, CV_8UC3, cv::Scalar(1, 2, 3));
    pipeline->writer().submit(large);
    EXPECT_FALSE(pipeline->writer().idle_within(SETTLE));
    EXPECT_TRUE(pipeline->writer().busy());
    // Gone well before the helper would wake by itself: it was ended, and it has been reaped.
    auto gone = std::async(std::launch::async, [&pipeline] { pipeline.reset(); });
    ASSERT_EQ(gone.wait_for(NO_HANG), std::future_status::ready);
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(large.use_count(), 1);
}

}  // namespace
}  // namespace vt
