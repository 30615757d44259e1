// Where the main window and the preview go (place_windows), on the screens users have: 1366 x 768
// and 1920 x 1080 at 100 %, 125 % and 150 % scaling, with a taskbar and Windows' frames, in the
// windows' own pixels.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/window_placement.hpp"

namespace vt {
namespace {

// Windows 11: a taskbar 48 pixels high at the bottom, a title bar of 31 and borders of 8 (the
// invisible resize borders included), all in the windows' own pixels at every scaling.
constexpr int TASKBAR = 48;
const QMargins WINDOWS_FRAME(8, 31, 8, 8);

// The main window as it opens (its form whole), the smallest it may be made (its button row
// and a few lines of its form), the preview's chrome and its minimums.
const QSize MAIN_SIZE(917, 675);
const QSize MAIN_FLOOR(619, 137);
const QSize CHROME(40, 140);
const QSize PREVIEW_FLOOR(619, 230);
const QSize PREVIEW_MIN(619, 400);

QRect room_of(int width, int height, double scale) {
    const int w = static_cast<int>(std::floor(width / scale));
    const int h = static_cast<int>(std::floor(height / scale));
    return QRect(0, 0, w, h - TASKBAR);
}

PlacementRequest request_on(const QRect& room, QPoint main_at = QPoint(8, 31)) {
    PlacementRequest r;
    r.room = room;
    r.frame = WINDOWS_FRAME;
    r.main = QRect(main_at, MAIN_SIZE);
    r.main_floor = MAIN_FLOOR;
    r.box = QSize(960, 540);
    r.chrome = CHROME;
    r.preview_min = PREVIEW_MIN;
    r.preview_floor = PREVIEW_FLOOR;
    return r;
}

// What every placement keeps to: both frames on the room and apart, each window at least its
// floor, the preview's inside its box and chrome (or its minimum), the box in the chosen one's
// proportions and never larger.
void expect_sound(const PlacementRequest& r, const Placement& p) {
    const QRect main = p.main.marginsAdded(r.frame);
    const QRect preview = p.preview.marginsAdded(r.frame);
    EXPECT_TRUE(p.apart);
    EXPECT_TRUE(r.room.contains(main))
        << main.x() << "," << main.y() << " " << main.width() << "x" << main.height();
    EXPECT_TRUE(r.room.contains(preview))
        << preview.x() << "," << preview.y() << " " << preview.width() << "x" << preview.height();
    EXPECT_FALSE(main.intersects(preview));
    EXPECT_GE(p.main.width(), r.main_floor.width());
    EXPECT_GE(p.main.height(), std::min(r.main_floor.height(), r.main.height()));
    EXPECT_GE(p.preview.width(), r.preview_floor.width());
    EXPECT_GE(p.preview.height(), r.preview_floor.height());
    const QSize framed = p.box + r.chrome;
    EXPECT_TRUE(
        p.preview.width() == framed.width() ||
        (p.preview.width() > framed.width() && (p.preview.width() == r.preview_min.width() ||
                                                p.preview.width() == r.preview_floor.width())))
        << p.preview.width();
    EXPECT_TRUE(
        p.preview.height() == framed.height() ||
        (p.preview.height() > framed.height() && (p.preview.height() == r.preview_min.height() ||
                                                  p.preview.height() == r.preview_floor.height())))
        << p.preview.height();
    EXPECT_LE(p.box.width(), r.box.width());
    EXPECT_LE(p.box.height(), r.box.height());
    EXPECT_NEAR(p.box.width() * r.box.height(), p.box.height() * r.box.width(), r.box.width());
}

enum class Kept { everything, picture_smaller, main_smaller };
enum class Where { right, below };

// The six screens: where the preview goes and what gives way. At 100 % on 1920 x 1080 the main
// window keeps its size and the picture shrinks to the width left beside it; where even the
// preview's minimum does not fit beside the whole main window, the main window gives up width
// (it scrolls) while both fit side by side, else height with the preview below it.
TEST(PlaceWindows, TheScreensUsersHave) {
    struct Case {
        int width;
        int height;
        double scale;
        Kept kept;
        Where where;
    };
    const Case cases[] = {
        // 1920 - 933 - 8 = 979 beside the main window: a 923-pixel picture.
        {1920, 1080, 1.0, Kept::picture_smaller, Where::right},
        // 1536 - 933 - 8 = 595 is less than the preview's 635-pixel frame.
        {1920, 1080, 1.25, Kept::main_smaller, Where::right},
        {1920, 1080, 1.5, Kept::main_smaller, Where::right},
        {1366, 768, 1.0, Kept::main_smaller, Where::right},
        // 1092 cannot hold two 619-pixel windows side by side.
        {1366, 768, 1.25, Kept::main_smaller, Where::below},
        {1366, 768, 1.5, Kept::main_smaller, Where::below},
        // Room for both whole.
        {2560, 1440, 1.0, Kept::everything, Where::right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                     std::to_string(static_cast<int>(c.scale * 100)) + " %");
        const PlacementRequest r = request_on(room_of(c.width, c.height, c.scale));
        const Placement p = place_windows(r);
        expect_sound(r, p);
        const bool main_whole =
            p.main.size() == r.main.size().boundedTo(r.room.size() - QSize(16, 39));
        switch (c.kept) {
            case Kept::everything:
                EXPECT_TRUE(main_whole);
                EXPECT_EQ(p.box, r.box);
                EXPECT_EQ(p.main, r.main);  // not even moved
                break;
            case Kept::picture_smaller:
                EXPECT_TRUE(main_whole);
                EXPECT_LT(p.box.width(), r.box.width());
                // The preview takes all the width the main window leaves.
                EXPECT_EQ(p.preview.marginsAdded(r.frame).right(), r.room.right());
                break;
            case Kept::main_smaller:
                EXPECT_FALSE(main_whole);
                // The main window gives up only what the preview's minimum needs.
                if (c.where == Where::right) {
                    EXPECT_EQ(p.preview.width(), r.preview_min.width());
                    EXPECT_EQ(p.main.height(), std::min(r.main.height(), r.room.height() - 39));
                } else {
                    EXPECT_EQ(p.main.width(), std::min(r.main.width(), r.room.width() - 16));
                }
                break;
        }
        const QRect main = p.main.marginsAdded(r.frame);
        const QRect preview = p.preview.marginsAdded(r.frame);
        if (c.where == Where::right) {
            EXPECT_EQ(preview.left(), main.right() + 1 + r.gap);
            EXPECT_EQ(preview.top(), main.top());
        } else {
            EXPECT_EQ(preview.top(), main.bottom() + 1 + r.gap);
            EXPECT_EQ(preview.left(), main.left());
        }
    }
}

// A position the user gave the preview is kept while it fits on the screen beside the main
// window; one over the main window, or off a screen that is now smaller, is not.
TEST(PlaceWindows, RememberedPositionsAreKeptWhereTheyFit) {
    const QRect big = room_of(2560, 1440, 1.0);
    struct Case {
        const char* what;
        QRect room;
        QPoint at;
        bool kept;
    };
    const Case cases[] = {
        {"right of the main window, on the screen", big, QPoint(1200, 300), true},
        {"over the main window", big, QPoint(500, 100), false},
        {"off a smaller screen", room_of(1920, 1080, 1.0), QPoint(1500, 700), false},
        {"partly under the taskbar", big, QPoint(1500, 1392 - 600), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlacementRequest r = request_on(c.room);
        r.preview_at = c.at;
        const Placement p = place_windows(r);
        expect_sound(r, p);
        EXPECT_EQ(p.preview.topLeft() == c.at, c.kept);
    }
}

// A main window remembered partly off the screen (a larger monitor, or one on the left) comes
// back onto it; a screen whose area does not start at (0, 0), such as one with the taskbar on
// the left, is kept to as well.
TEST(PlaceWindows, WindowsComeOntoTheScreenTheyAreOn) {
    struct Case {
        const char* what;
        QRect room;
        QPoint main_at;
    };
    const Case cases[] = {
        {"right of the screen", room_of(1920, 1080, 1.0), QPoint(1700, 200)},
        {"above and left of it", room_of(1920, 1080, 1.0), QPoint(-400, -300)},
        {"taskbar on the left", QRect(48, 0, 1920 - 48, 1080), QPoint(0, 0)},
        {"a second screen on the left", QRect(-1920, 0, 1920, 1032), QPoint(-200, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PlacementRequest r = request_on(c.room, c.main_at);
        expect_sound(r, place_windows(r));
    }
}

// Where the screen is too small for both even at their floors, the preview overlaps the main
// window at the screen's edge, on the screen all the same.
TEST(PlaceWindows, TooSmallForBothStillOnTheScreen) {
    const PlacementRequest r = request_on(QRect(0, 0, 800, 400));
    const Placement p = place_windows(r);
    EXPECT_FALSE(p.apart);
    EXPECT_TRUE(r.room.contains(p.preview.marginsAdded(r.frame)));
    EXPECT_TRUE(r.room.contains(p.main.marginsAdded(r.frame)));
}

}  // namespace
}  // namespace vt
