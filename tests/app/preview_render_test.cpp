// The preview renderer against the plain way: resampling the whole drawn frame with Lanczos
// and converting it to RGB. Only the caption's neighbourhood may differ, by one level at most
// (float rounding of the sample positions).

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <QCoreApplication>
#include <opencv2/imgproc.hpp>

#include "app/preview_math.hpp"
#include "app/preview_render.hpp"
#include "tests/app/wait_within.hpp"

namespace vt {
namespace {

// A busy picture, the same on every run.
cv::Mat test_picture(cv::Size size) {
    cv::Mat m(size, CV_8UC3);
    cv::RNG rng(1234);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(m, m, {5, 5}, 1.0);
    return m;
}

// Stands in for a caption: a white block with a black frame and some text.
cv::Mat with_caption(const cv::Mat& plain, cv::Point at) {
    cv::Mat f = plain.clone();
    const cv::Rect block(at, cv::Size(180, 40));
    cv::rectangle(f, block, cv::Scalar(0, 0, 0), cv::FILLED);
    const cv::Rect inside(block.x + 2, block.y + 2, block.width - 4, block.height - 4);
    cv::rectangle(f, inside, cv::Scalar(255, 255, 255), cv::FILLED);
    cv::putText(f, "14:01:00", at + cv::Point(8, 30), cv::FONT_HERSHEY_SIMPLEX, 1.0,
                cv::Scalar(0, 0, 255), 2);
    return f;
}

// The shown image of `frame` the plain way, as RGB.
cv::Mat reference(const cv::Mat& frame, cv::Size shown) {
    cv::Mat out;
    if (frame.size() == shown) {
        out = frame.clone();
    } else {
        cv::resize(frame, out, shown, 0, 0, cv::INTER_LANCZOS4);
    }
    cv::cvtColor(out, out, cv::COLOR_BGR2RGB);
    return out;
}

cv::Mat rgb_of(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    return cv::Mat(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                   static_cast<std::size_t>(rgb.bytesPerLine()))
        .clone();
}

struct Diff {
    double largest = 0;  // largest channel difference anywhere
    cv::Rect where;      // bounding box of the differing pixels
};

Diff compare(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat d;
    cv::absdiff(a, b, d);
    Diff out;
    cv::minMaxLoc(d.reshape(1), nullptr, &out.largest);
    cv::Mat any;
    cv::cvtColor(d, any, cv::COLOR_RGB2GRAY);
    std::vector<cv::Point> points;
    cv::findNonZero(any > 0, points);
    if (!points.empty()) {
        out.where = cv::boundingRect(points);
    }
    return out;
}

TEST(ChangedRect, FindsTheDifferingPixels) {
    const cv::Mat plain = test_picture({64, 32});
    EXPECT_TRUE(changed_rect(plain.clone(), plain).empty());
    cv::Mat f = plain.clone();
    f.at<cv::Vec3b>(5, 63)[2] ^= 1;  // last byte of a row
    EXPECT_EQ(changed_rect(f, plain), cv::Rect(63, 5, 1, 1));
    f.at<cv::Vec3b>(20, 0)[0] ^= 0x80;  // first byte of another
    EXPECT_EQ(changed_rect(f, plain), cv::Rect(0, 5, 64, 16));
}

TEST(PreviewRenderer, MatchesResamplingTheWholeFrame) {
    struct Case {
        const char* name;
        cv::Size video;
        IntPair box;
        double zoom;
        cv::Point first, second;  // caption places, one after the other
    };
    const Case cases[] = {
        {"1080p into 960x540", {1920, 1080}, {960, 540}, 100, {20, 40}, {600, 300}},
        {"1080p into 1280x720", {1920, 1080}, {1280, 720}, 100, {21, 21}, {1700, 1020}},
        {"1080p into 1600x900", {1920, 1080}, {1600, 900}, 100, {333, 77}, {1000, 500}},
        {"1080p at 150 %", {1920, 1080}, {960, 540}, 150, {0, 0}, {1739, 1039}},
        {"same size", {1920, 1080}, {1920, 1080}, 100, {20, 40}, {1000, 700}},
        {"small frame grows", {640, 480}, {1920, 1080}, 200, {20, 40}, {450, 430}},
        {"portrait at 50 %", {1080, 1920}, {960, 540}, 50, {20, 40}, {880, 1860}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat plain = test_picture(c.video);
        const auto t = *preview_transform(c.video.width, c.video.height, c.box, c.zoom);
        const cv::Size shown(t.disp_w, t.disp_h);
        PreviewRenderer renderer;

        const cv::Mat one = with_caption(plain, c.first);
        const QImage first = renderer.render(one, plain, t);
        ASSERT_EQ(first.size(), QSize(t.disp_w, t.disp_h));
        const cv::Mat ref_one = reference(one, shown);
        const Diff d1 = compare(rgb_of(first), ref_one);
        EXPECT_LE(d1.largest, 1);

        // Moving the caption restores the old place; the image handed out before stays as it
        // was while its holder keeps it.
        cv::Mat two = renderer.working_copy(plain);
        ASSERT_EQ(cv::norm(two, plain, cv::NORM_INF), 0);
        two = with_caption(two, c.second);
        const QImage second = renderer.render(two, plain, t);
        const Diff d2 = compare(rgb_of(second), reference(two, shown));
        EXPECT_LE(d2.largest, 1);
        const Diff d1_again = compare(rgb_of(first), ref_one);
        EXPECT_LE(d1_again.largest, 1);

        // Where the pictures differ at all, it is near the caption.
        const cv::Rect caption2 = resampled_reach(changed_rect(two, plain), c.video, shown);
        EXPECT_EQ(d2.where & caption2, d2.where);

        // A third round reuses the first buffer (its holder let go of it).
        const QImage third = renderer.render(one, plain, t);
        EXPECT_LE(compare(rgb_of(third), ref_one).largest, 1);
        // Nothing drawn: the plain picture, exactly.
        const QImage bare = renderer.render(plain, plain, t);
        EXPECT_EQ(compare(rgb_of(bare), reference(plain, shown)).largest, 0);
    }
}

TEST(PreviewRenderer, NewFirstFrameOfTheSameSizeIsResampledAfresh) {
    PreviewRenderer renderer;
    const auto t = *preview_transform(1280, 720, {960, 540}, 100);
    const cv::Mat a = test_picture({1280, 720});
    const cv::Mat b = 255 - a;
    renderer.render(a, a, t);
    const QImage shown = renderer.render(b, b, t);
    EXPECT_EQ(compare(rgb_of(shown), reference(b, {960, 540})).largest, 0);
    // Without a plain frame to compare with, the whole frame is resampled.
    const QImage alone = renderer.render(b, cv::Mat(), t);
    EXPECT_EQ(compare(rgb_of(alone), reference(b, {960, 540})).largest, 0);
}

// In the background mode a new first frame is shown at once from a quick resampling, the caption
// already exact; the Lanczos picture follows from the worker, announced on the UI thread.
TEST(PreviewRenderer, ExactPictureFollowsFromTheWorker) {
    const struct {
        cv::Size video;
        IntPair box;
        double zoom;
    } cases[] = {{{1920, 1080}, {960, 540}, 100},
                 {{1920, 1080}, {1671, 940}, 100},
                 {{1280, 720}, {1600, 900}, 100},
                 {{1920, 1080}, {960, 540}, 137}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.box.x) + "x" + std::to_string(c.box.y) + " @" +
                     std::to_string(c.zoom));
        const cv::Mat plain = test_picture(c.video);
        const auto t = *preview_transform(c.video.width, c.video.height, c.box, c.zoom);
        const cv::Size shown(t.disp_w, t.disp_h);
        PreviewRenderer renderer;
        int announced = 0;
        renderer.exact_in_background([&announced] { ++announced; });

        const cv::Mat frame = with_caption(plain, {40, 60});
        const QImage quick = renderer.render(frame, plain, t);
        EXPECT_FALSE(renderer.exact());
        const cv::Mat exact = reference(frame, shown);
        const Diff rough = compare(rgb_of(quick), exact);
        EXPECT_GT(rough.largest, 1);  // a different resampling
        // The caption's neighbourhood is already the exact one.
        const cv::Rect patch = resampled_reach(changed_rect(frame, plain), c.video, shown);
        EXPECT_LE(compare(rgb_of(quick)(patch), exact(patch)).largest, 1);

        renderer.wait_for_exact();
        // The worker's announcement is queued to this thread: let events in until it arrives
        // (bounded in time, not in loop turns, which a busy machine runs through too soon).
        ASSERT_WITHIN(30000, announced == 1);
        EXPECT_EQ(announced, 1);
        const QImage shown_now = renderer.render(frame, plain, t);
        EXPECT_TRUE(renderer.exact());
        EXPECT_LE(compare(rgb_of(shown_now), exact).largest, 1);
        EXPECT_EQ(
            compare(rgb_of(renderer.render(plain, plain, t)), reference(plain, shown)).largest, 0);
    }
}

// A renderer that goes away while its worker runs is never called back.
TEST(PreviewRenderer, NoCallbackAfterTheRendererIsGone) {
    const cv::Mat plain = test_picture({1920, 1080});
    const auto t = *preview_transform(1920, 1080, {1280, 720}, 100);
    int announced = 0;
    {
        PreviewRenderer renderer;
        renderer.exact_in_background([&announced] { ++announced; });
        renderer.render(plain, plain, t);
    }
    // The renderer's end waited for its worker, so whatever the worker posted is queued before
    // this call: once it has run, every callback has had its chance.
    bool flushed = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&flushed] { flushed = true; }, Qt::QueuedConnection);
    ASSERT_WITHIN(10000, flushed);
    EXPECT_EQ(announced, 0);
}

TEST(PreviewRenderer, RefusesWhatItCannotShow) {
    PreviewRenderer renderer;
    const auto t = *preview_transform(64, 32, {960, 540}, 100);
    EXPECT_THROW(renderer.render(cv::Mat(32, 64, CV_8UC1), cv::Mat(), t), std::invalid_argument);
    EXPECT_THROW(renderer.render(cv::Mat(), cv::Mat(), t), std::invalid_argument);
    EXPECT_THROW(renderer.render(test_picture({65, 32}), cv::Mat(), t), std::invalid_argument);
}

}  // namespace
}  // namespace vt
