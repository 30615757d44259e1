// The preview mapping, the drag step, the window size and the corner positions, case by case.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/preview_math.hpp"
#include "app/video_timestamp_app.hpp"
#include "app/window_fit.hpp"

namespace vt {
namespace {

// Each row gives the video size, the box and the zoom, then the transform expected from them. For
// the portrait row the tighter side decides: 540 / 1920 = 0.28125 is less than 960 / 1080, the
// width 1080 * 0.28125 = 303.75 is cut to 303, and the spare (960 - 303) / 2 = 328.5 is cut to
// 328.
TEST(PreviewTransform, FitsZoomsAndCentres) {
    struct Case {
        const char* name;
        int video_w, video_h;
        IntPair box;
        // In percent, held to 50 to 200: the rows expect 10 and 49.6 to act as 50, and 200.9 as
        // 200.
        double zoom;
        // The base scale fits the frame into the box and ignores the zoom; the total is base times
        // zoom, so 0.5 at 150 % gives 0.75.
        double base, scale_total;
        // Offsets stay at 0 once the image outgrows the box: 1440 in a box of 960 gives 0, not
        // -240.
        int disp_w, disp_h, offset_x, offset_y;
    };
    const Case cases[] = {
        {"1080p in the default box", 1920, 1080, {960, 540}, 100, 0.5, 0.5, 960, 540, 0, 0},
        {"portrait letterboxed", 1080, 1920, {960, 540}, 100, 0.28125, 0.28125, 303, 540, 328, 0},
        {"zoom 150 outgrows the box", 1920, 1080, {960, 540}, 150, 0.5, 0.75, 1440, 810, 0, 0},
        {"zoom 50 centres", 1920, 1080, {960, 540}, 50, 0.5, 0.25, 480, 270, 240, 135},
        {"slider 49.6 is 50", 1920, 1080, {960, 540}, 49.6, 0.5, 0.25, 480, 270, 240, 135},
        {"slider 200.9 is 200", 1920, 1080, {960, 540}, 200.9, 0.5, 1.0, 1920, 1080, 0, 0},
        {"zoom below range", 1920, 1080, {960, 540}, 10, 0.5, 0.25, 480, 270, 240, 135},
        {"4:3 pillarboxed", 640, 480, {1280, 720}, 100, 1.5, 1.5, 960, 720, 160, 0},
        {"small frame grows", 320, 180, {1920, 1080}, 100, 6.0, 6.0, 1920, 1080, 0, 0},
        // An extreme strip still shows at least one pixel.
        {"one pixel high", 4000, 1, {960, 540}, 50, 0.24, 0.12, 480, 1, 240, 269},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto t = preview_transform(c.video_w, c.video_h, c.box, c.zoom);
        // Fatal on purpose, since the lines below dereference the optional.
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->video_w, c.video_w);
        EXPECT_EQ(t->video_h, c.video_h);
        EXPECT_EQ(t->box_w, c.box.x);
        EXPECT_EQ(t->box_h, c.box.y);
        // Compared with a tolerance of a few units in the last place, because products such as
        // 0.24 * 0.5 need not round to the literal in the table.
        EXPECT_DOUBLE_EQ(t->base_scale, c.base);
        EXPECT_DOUBLE_EQ(t->scale_total, c.scale_total);
        EXPECT_EQ(t->disp_w, c.disp_w);
        EXPECT_EQ(t->disp_h, c.disp_h);
        EXPECT_EQ(t->offset_x, c.offset_x);
        EXPECT_EQ(t->offset_y, c.offset_y);
    }
    // A side of zero, in the video or in the box, yields an empty optional instead of a transform.
    EXPECT_FALSE(preview_transform(0, 1080, {960, 540}, 100));
    EXPECT_FALSE(preview_transform(1920, 1080, {0, 540}, 100));
    // NaN compares false with both ends of a range, so a plain comparison against the limits would
    // let it through; the expected factor is that of 100 %.
    EXPECT_DOUBLE_EQ(preview_zoom_factor(std::nan("")), 1.0);
}

TEST(PreviewTransform, PressOnlyOnTheShownImage) {
    // Portrait frame: image 303 x 540 at (328, 0), dark border left and right.
    const auto t = *preview_transform(1080, 1920, {960, 540}, 100);
    struct Case {
        int x, y;
        bool on;
    };
    // Both far edges count as on the image: 328 + 303 = 631 is accepted and 632 is not, and
    // likewise 540 against 541 vertically.
    const Case cases[] = {
        {10, 100, false},  {327, 100, false}, {328, 100, true},  {631, 540, true},
        {632, 100, false}, {500, -1, false},  {500, 541, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(on_shown_image(t, c.x, c.y), c.on);
    }
}

// The mouse's distance from the start of the drag is divided by the total scale, added to the
// starting position, and held between 0 and the last pixel of the video.
TEST(PreviewTransform, DragMovesByTheMouseInVideoPixels) {
    const auto fit = *preview_transform(1920, 1080, {960, 540}, 100);
    const auto zoomed = *preview_transform(1920, 1080, {960, 540}, 150);
    const auto portrait = *preview_transform(1080, 1920, {960, 540}, 100);
    struct Case {
        const char* name;
        // A reference, so the three transforms above must outlive the table.
        const PreviewTransform& t;
        IntPair start_canvas, start_pos;
        int x, y;
        IntPair expected;
    };
    // Truncation applies to the sum, not to the step: one pixel left at scale 0.75 is 20 - 1.33 =
    // 18.67, hence 18, while cutting the step first would give 19. In the huge movement 2147483647
    // / 0.75 exceeds a 32-bit int, so the value has to be limited before it becomes one.
    const Case cases[] = {
        {"half scale doubles", fit, {100, 100}, {20, 40}, 130, 110, {80, 60}},
        {"zoom 150: 30 screen px is 40 video px", zoomed, {100, 100}, {20, 40}, 130, 100, {60, 40}},
        {"truncated toward zero", zoomed, {100, 100}, {20, 40}, 101, 101, {21, 41}},
        {"negative steps truncate toward zero", zoomed, {100, 100}, {20, 40}, 99, 99, {18, 38}},
        {"clamped at the right edge", fit, {100, 100}, {20, 40}, 5000, 100, {1919, 40}},
        {"clamped at the bottom edge", fit, {100, 100}, {20, 40}, 100, 5000, {20, 1079}},
        {"clamped at the left and top", fit, {100, 100}, {20, 40}, -900, -900, {0, 0}},
        {"huge movement does not overflow",
         zoomed,
         {0, 0},
         {0, 0},
         2147483647,
         -2147483647,
         {1919, 0}},
        // 0.28125 screen px per video px: 9 screen px are 32 video px.
        {"portrait", portrait, {400, 100}, {0, 0}, 409, 109, {32, 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dragged_position(c.t, c.start_canvas, c.start_pos, c.x, c.y), c.expected);
    }
}

// The window is 40 wider and 140 higher than its box, whatever the box: 960x540 needs 1000x680.
TEST(PreviewWindowSize, BoxPlusFrame) {
    struct Case {
        const char* text;
        IntPair box, window;
    };
    const Case cases[] = {
        {"960x540", {960, 540}, {1000, 680}},
        {"1280x720", {1280, 720}, {1320, 860}},
        {"1600x900", {1600, 900}, {1640, 1040}},
        {"1920x1080", {1920, 1080}, {1960, 1220}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto box = parse_box_size(c.text);
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(*box, c.box);
        EXPECT_EQ(preview_window_size(*box), c.window);
    }
    // The whole text must be two positive numbers around one "x"; a missing side, a zero, a minus
    // sign or anything trailing is refused.
    for (const char* bad : {"", "960", "x540", "960x", "0x540", "-960x540", "960x540x2", "a x b"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_box_size(bad).has_value());
    }
}

// A box whose window does not fit is scaled down to the largest box of its shape that fits.
TEST(FitPreviewBox, LargestBoxOfTheSameShapeWhoseWindowFits) {
    // Room for the whole window, frame included, not just for the box.
    const IntPair rooms[] = {{1920, 1080}, {1920, 1040}, {1366, 728},
                             {1024, 600},  {800, 600},   {3840, 2160}};
    for (const char* text : VideoTimestampApp::PREVIEW_SIZES) {
        // Dereferenced unchecked, so each entry of PREVIEW_SIZES has to parse.
        const IntPair box = *parse_box_size(text);
        for (const IntPair room : rooms) {
            SCOPED_TRACE(std::string(text) + " in " + std::to_string(room.x) + "x" +
                         std::to_string(room.y));
            const IntPair used = fit_preview_box(box, room);
            const IntPair window = preview_window_size(used);
            EXPECT_LE(window.x, room.x);
            EXPECT_LE(window.y, room.y);
            const IntPair whole = preview_window_size(box);
            // A box that already fits must come back unchanged. The checks below hold only for a
            // scaled box, as an unscaled one may leave plenty of room on both sides.
            if (whole.x <= room.x && whole.y <= room.y) {
                EXPECT_EQ(used, box);
                continue;
            }
            // Same shape, and one side reaches the room's limit (within the flooring).
            EXPECT_NEAR(static_cast<double>(used.x) / used.y, static_cast<double>(box.x) / box.y,
                        0.01);
            // One side is enough: 1671x940 in a 1920x1080 room makes a 1711x1080 window, which
            // fills the height but leaves 209 columns free.
            EXPECT_TRUE(room.x - window.x <= 1 || room.y - window.y <= 1);
        }
    }
    // The 1920x1080 box on a 1920x1080 screen: 940 of 1080 rows, so 0.8704 of the width.
    EXPECT_EQ(fit_preview_box({1920, 1080}, {1920, 1080}), (IntPair{1671, 940}));
}

// The expected values follow 2 % of the shorter side, cut to a whole number, with the given 20 as
// the minimum: 1080 gives 21.6, so 21, while 480 gives 9.6, so 20. Portrait and landscape
// therefore agree.
TEST(PresetPosition, MarginGrowsWithTheFrame) {
    EXPECT_EQ(preset_margin({1920, 1080}, 20), 21);
    EXPECT_EQ(preset_margin({640, 480}, 20), 20);
    EXPECT_EQ(preset_margin({1080, 1920}, 20), 21);
    EXPECT_EQ(preset_margin({3840, 2160}, 20), 43);
}

TEST(PresetPosition, Corners) {
    struct Case {
        PositionMode mode;
        IntPair frame, text;
        // Empty for Custom, which has no preset corner.
        std::optional<IntPair> expected;
    };
    // Right and bottom positions are frame minus text minus margin: 1920 - 300 - 21 = 1599 and
    // 1080 - 40 - 21 = 1019. A text 2000 wide in a frame of 640 would land at -1380, so the margin
    // takes over.
    const Case cases[] = {
        {PositionMode::BottomRight, {1920, 1080}, {300, 40}, IntPair{1599, 1019}},
        {PositionMode::TopLeft, {1920, 1080}, {300, 40}, IntPair{21, 21}},
        {PositionMode::TopRight, {1920, 1080}, {300, 40}, IntPair{1599, 21}},
        {PositionMode::BottomLeft, {1920, 1080}, {300, 40}, IntPair{21, 1019}},
        {PositionMode::BottomRight, {640, 480}, {300, 40}, IntPair{320, 420}},
        // Wider or taller than the frame: never nearer the edge than the margin.
        {PositionMode::TopRight, {640, 480}, {2000, 40}, IntPair{20, 20}},
        {PositionMode::BottomRight, {640, 480}, {2000, 900}, IntPair{20, 20}},
        {PositionMode::Custom, {640, 480}, {300, 40}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(position_mode_label(c.mode)));
        EXPECT_EQ(preset_position(c.mode, c.frame, c.text, 20), c.expected);
    }
}

// Beside the main window: right, else left, else below, else above; level with its top (or
// left) edge as far as the screen allows; where it fits nowhere, at the screen's edge on the
// roomiest side.
TEST(PlaceBeside, TheFirstSideWithRoom) {
    const QRect screen(0, 0, 1920, 1040);
    const QSize preview(1000, 680);
    struct Case {
        const char* what;
        QRect main;
        QPoint expected;
    };
    // The gap between the windows is 8 pixels, counted from x plus width: 0 + 880 + 8 = 888.
    // QRect::right() is one less than that sum and would give 887. Level with the main window at
    // 600 the preview would leave the screen, so it moves up to 1040 - 680 = 360. In the last row
    // the right side has 880 free, the most of the four but under the 1008 needed, so the preview
    // ends at the screen's edge, 1920 - 1000 = 920, and overlaps the main window.
    const Case cases[] = {
        {"right", QRect(0, 0, 880, 620), QPoint(888, 0)},
        {"right, kept on the screen", QRect(0, 600, 880, 300), QPoint(888, 360)},
        {"left", QRect(1020, 100, 880, 620), QPoint(12, 100)},
        {"below", QRect(0, 0, 1900, 300), QPoint(0, 308)},
        {"above", QRect(100, 700, 1800, 300), QPoint(100, 12)},
        {"nowhere whole: the left edge", QRect(1000, 100, 880, 620), QPoint(0, 100)},
        {"nowhere whole: the right edge", QRect(40, 100, 1000, 620), QPoint(920, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(place_beside(c.main, preview, screen), c.expected);
    }
    // A screen that does not start at (0, 0), such as a second monitor on the left.
    EXPECT_EQ(place_beside(QRect(-1920, 0, 880, 620), preview, QRect(-1920, 0, 1920, 1040)),
              QPoint(-1032, 0));
}

}  // namespace
}  // namespace vt
