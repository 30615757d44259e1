#include "video/frame_seeker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <opencv2/core.hpp>
#include <vector>

#include "base/paths.hpp"
#include "tests/support/clips.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/video_reference.hpp"
#include "video/frame_decoder.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

constexpr int W = 320;
constexpr int H = 240;

// Largest difference of any channel between two frames of the same size.
double max_difference(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) {
        return 1e9;
    }
    cv::Mat d;
    cv::absdiff(a, b, d);
    double m = 0;
    cv::minMaxLoc(d.reshape(1), nullptr, &m);
    return m;
}

std::int64_t us_of(double seconds) {
    return std::llround(seconds * 1e6);
}

// The index of the frame on show at `t`: the last whose time is at or before it.
std::size_t shown_at(const std::vector<double>& times, double t) {
    const auto it = std::upper_bound(times.begin(), times.end(), t + 1e-9);
    return it == times.begin() ? 0 : static_cast<std::size_t>(it - times.begin() - 1);
}

struct ClipKind {
    const char* name;
    test::ClipRecipe recipe;  // B-frames (libx264, three between references) at 320 x 240, 4 s
    int shown_w = W;          // the upright picture's size
    int shown_h = H;
};

test::ClipRecipe clip_recipe(int keyframe_interval, const std::string& filter = "",
                             int rotation = 0) {
    test::ClipRecipe recipe;
    recipe.width = W;
    recipe.height = H;
    recipe.seconds = 4;
    recipe.keyframe_interval = keyframe_interval;
    recipe.filter = filter;
    recipe.rotation = rotation;
    return recipe;
}

// Footage with reordered frames (B-frames between keyframes 30 frames apart), a clip whose
// rate drops from 25 to about 8 frames per second after two seconds, and a phone-style clip
// stored sideways with a rotation tag.
const ClipKind CLIPS[] = {
    {"B-frames, 30-frame keyframe interval", clip_recipe(30)},
    {"variable frame rate", clip_recipe(20, "select='lt(t\\,2)+not(mod(n\\,3))'")},
    {"stored sideways, tagged 90 degrees", clip_recipe(30, "", 90), H, W},
};

fs::path make(const TempDir& dir, const ClipKind& kind, int index) {
    const fs::path clip = dir / ("clip" + std::to_string(index) + ".mp4");
    return test::make_clip(clip, kind.recipe) ? clip : fs::path();
}

// Forward within a keyframe interval, backward, far jumps both ways, a frame's exact time,
// before the start and beyond the end: every answer is the frame FFmpeg itself decodes as the
// one on show at that moment.
TEST(FrameDecoder, EveryAnswerIsTheFrameOnShowAtThatMoment) {
    TempDir dir;
    const double moments[] = {0, 0.5, 0.52, 0.61, 1.9, 0.3, 3.95, 2.05, 2.5, 2.2, 60, 0.04, 1.2};
    int index = 0;
    for (const ClipKind& kind : CLIPS) {
        SCOPED_TRACE(kind.name);
        const fs::path clip = make(dir, kind, index++);
        ASSERT_FALSE(clip.empty());
        const std::vector<double> times = test::video_frame_times(clip);
        ASSERT_GT(times.size(), 20u);
        // FFmpeg shows a rotated clip upright.
        const std::vector<cv::Mat> frames =
            test::ffmpeg_all_frames(clip, kind.shown_w, kind.shown_h);
        ASSERT_EQ(frames.size(), times.size());

        FrameDecoder decoder(clip);
        EXPECT_NEAR(static_cast<double>(decoder.duration_us()), 4e6, 0.2e6);
        EXPECT_EQ(decoder.first_frame().time_us, 0);
        for (const double t : moments) {
            SCOPED_TRACE(t);
            const std::size_t expected = shown_at(times, t);
            const auto frame = decoder.frame_at(us_of(t));
            ASSERT_TRUE(frame.has_value());
            EXPECT_NEAR(static_cast<double>(frame->time_us), times[expected] * 1e6, 1);
            EXPECT_LE(max_difference(frame->bgr, frames[expected]), 2);
            // Past the first frame the decoder has seen the frame after it, or the end.
            if (expected + 1 < times.size()) {
                EXPECT_FALSE(frame->last);
                if (t > 0) {
                    ASSERT_TRUE(frame->next_time_us.has_value());
                    EXPECT_NEAR(static_cast<double>(*frame->next_time_us),
                                times[expected + 1] * 1e6, 1);
                }
            } else {
                EXPECT_TRUE(frame->last);
                EXPECT_FALSE(frame->next_time_us.has_value());
            }
        }
    }
}

TEST(FrameDecoder, AFileThatIsNoVideoIsRefusedWithAReason) {
    TempDir dir;
    const fs::path text = dir / "notes.mp4";
    std::FILE* f = std::fopen(text.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("not a video\n", f);
    std::fclose(f);
    for (const fs::path& p : {text, dir / "missing.mp4", fs::path(dir.path())}) {
        SCOPED_TRACE(path_to_utf8(p));
        try {
            FrameDecoder decoder(p);
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(std::string(e.what()).empty());
        }
    }
}

// Collects the seeker's answers; the first answer can be held back until the test lets it go.
class Answers {
public:
    void deliver(FrameSeeker::Result r) {
        std::unique_lock lock(mutex_);
        results_.push_back(std::move(r));
        changed_.notify_all();
        changed_.wait(lock, [this] { return !hold_first_ || results_.size() > 1 || released_; });
    }
    void hold_first() { hold_first_ = true; }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // Waits until an answer to `request` came (failing the test after a minute).
    std::vector<FrameSeeker::Result> until(std::uint64_t request) {
        std::unique_lock lock(mutex_);
        const bool came = changed_.wait_for(lock, std::chrono::minutes(1), [&] {
            return !results_.empty() && results_.back().request >= request;
        });
        EXPECT_TRUE(came) << "no answer to request " << request;
        return results_;
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return results_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<FrameSeeker::Result> results_;
    bool hold_first_ = false;
    bool released_ = false;
};

TEST(FrameSeeker, OnlyTheNewestRequestIsAnswered) {
    TempDir dir;
    const fs::path clip = make(dir, CLIPS[0], 0);
    ASSERT_FALSE(clip.empty());
    const std::vector<double> times = test::video_frame_times(clip);

    Answers answers;
    answers.hold_first();
    FrameSeeker seeker([&](FrameSeeker::Result r) { answers.deliver(std::move(r)); });
    const std::uint64_t first = seeker.request(clip, 0);
    answers.until(first);
    // While the first answer is being delivered, a drag sends many more positions.
    std::uint64_t last = 0;
    for (int i = 1; i <= 40; ++i) {
        last = seeker.request(clip, us_of(i * 0.09));
    }
    answers.release();
    const auto results = answers.until(last);

    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].request, first);
    EXPECT_EQ(results[1].request, last);
    ASSERT_TRUE(results[1].frame.has_value());
    const double expected_time = times[shown_at(times, 40 * 0.09)];
    EXPECT_NEAR(static_cast<double>(results[1].frame->time_us), expected_time * 1e6, 1);
    EXPECT_NEAR(static_cast<double>(results[1].duration_us), 4e6, 0.2e6);
    EXPECT_LE(max_difference(results[1].frame->bgr,
                             test::ffmpeg_frame_at(clip, expected_time - 0.0005, W, H)),
              2);
}

TEST(FrameSeeker, AFileThatCannotBeReadIsAnsweredWithItsReason) {
    TempDir dir;
    Answers answers;
    FrameSeeker seeker([&](FrameSeeker::Result r) { answers.deliver(std::move(r)); });
    const auto id = seeker.request(dir / "missing.mp4", 0);
    const auto results = answers.until(id);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].frame.has_value());
    EXPECT_FALSE(results[0].error.empty());
}

TEST(FrameSeeker, ANewFileIsOpenedForItsRequestAndCancelDropsThePending) {
    TempDir dir;
    const fs::path a = make(dir, CLIPS[0], 0);
    const fs::path b = dir / "small.mp4";
    ASSERT_TRUE(test::make_clip(b, 160, 120, 25, 1, false));
    Answers answers;
    FrameSeeker seeker([&](FrameSeeker::Result r) { answers.deliver(std::move(r)); });
    const auto ra = seeker.request(a, us_of(1));
    answers.until(ra);
    const auto rb = seeker.request(b, us_of(0.5));
    const auto results = answers.until(rb);
    ASSERT_EQ(results.size(), 2u);
    ASSERT_TRUE(results[1].frame.has_value());
    EXPECT_EQ(results[1].path, b);
    EXPECT_EQ(results[1].frame->bgr.cols, 160);
    EXPECT_NEAR(static_cast<double>(results[1].duration_us), 1e6, 0.1e6);

    // A cancel right after a request: that request is never answered, a later one is.
    seeker.request(a, us_of(3));
    seeker.cancel();
    const auto after = seeker.request(b, 0);
    const auto final_results = answers.until(after);
    EXPECT_EQ(final_results.back().request, after);
    for (const auto& r : final_results) {
        EXPECT_TRUE(r.request == ra || r.request == rb || r.request == after);
    }
}

// The preview's first frame is read by a decoder that the seeker then takes over: its requests
// are answered from that decoder, not from the file opened again (here the name is gone).
TEST(FrameSeeker, AnAdoptedDecoderAnswersForItsFile) {
    TempDir dir;
    const fs::path clip = make(dir, CLIPS[0], 0);
    ASSERT_FALSE(clip.empty());
    const std::vector<double> times = test::video_frame_times(clip);
    auto decoder = std::make_unique<FrameDecoder>(clip);
    const cv::Mat first = decoder->first_frame().bgr.clone();
    fs::remove(clip);

    Answers answers;
    FrameSeeker seeker([&](FrameSeeker::Result r) { answers.deliver(std::move(r)); });
    seeker.adopt(clip, std::move(decoder));
    const auto late = seeker.request(clip, us_of(2.5));
    auto results = answers.until(late);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].frame.has_value()) << results[0].error;
    EXPECT_NEAR(static_cast<double>(results[0].frame->time_us), times[shown_at(times, 2.5)] * 1e6,
                1);
    const auto start = seeker.request(clip, 0);
    results = answers.until(start);
    ASSERT_TRUE(results.back().frame.has_value());
    EXPECT_EQ(max_difference(results.back().frame->bgr, first), 0);
}

}  // namespace
}  // namespace vt
