#include "app/window_placement.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "app/window_fit.hpp"

namespace vt {
namespace {

// Where the preview goes relative to the main window, in the order they are tried.
enum class Side { right, left, below, above };
constexpr std::array<Side, 4> SIDES{Side::right, Side::left, Side::below, Side::above};

bool side_by_side(Side side) {
    return side == Side::right || side == Side::left;
}

QSize frame_size(const QMargins& f) {
    return {f.left() + f.right(), f.top() + f.bottom()};
}

// The first coordinate from `preferred` on that keeps `length` within [lo, hi); `lo` when the
// length is longer than that.
int within(int preferred, int length, int lo, int hi) {
    return std::max(lo, std::min(preferred, hi - length));
}

QRect moved_into(QRect r, const QRect& room) {
    r.moveTo(within(r.x(), r.width(), room.left(), room.right() + 1),
             within(r.y(), r.height(), room.top(), room.bottom() + 1));
    return r;
}

// The largest box with `box`'s proportions whose preview inside (box plus `chrome`) fits
// `inside`; never larger than `box`, at least 1 x 1.
QSize box_within(QSize box, QSize chrome, QSize inside) {
    const double scale = std::min({1.0, double(inside.width() - chrome.width()) / box.width(),
                                   double(inside.height() - chrome.height()) / box.height()});
    const auto floored = [scale](int v) {
        return std::max(1, static_cast<int>(std::floor(v * scale)));
    };
    return {floored(box.width()), floored(box.height())};
}

// Both frames side by side (`side`: where the preview goes) within `room`, the main window
// moved the least way that makes room and the preview level with its top (or left) edge.
// Nothing when the two do not fit so.
struct Pair {
    QRect main;  // frames
    QRect preview;
};
std::optional<Pair> paired(const QRect& main, QSize preview, Side side, const QRect& room,
                           int gap) {
    const int lo_x = room.left();
    const int hi_x = room.right() + 1;
    const int lo_y = room.top();
    const int hi_y = room.bottom() + 1;
    QRect m = main;
    QRect p(QPoint(), preview);
    if (side_by_side(side)) {
        const int width = m.width() + gap + p.width();
        if (width > room.width() || m.height() > room.height() || p.height() > room.height()) {
            return std::nullopt;
        }
        m.moveTop(within(m.top(), m.height(), lo_y, hi_y));
        p.moveTop(within(m.top(), p.height(), lo_y, hi_y));
        if (side == Side::right) {
            m.moveLeft(within(m.left(), width, lo_x, hi_x));
            p.moveLeft(m.right() + 1 + gap);
        } else {
            p.moveLeft(within(m.left() - gap - p.width(), width, lo_x, hi_x));
            m.moveLeft(p.right() + 1 + gap);
        }
    } else {
        const int height = m.height() + gap + p.height();
        if (height > room.height() || m.width() > room.width() || p.width() > room.width()) {
            return std::nullopt;
        }
        m.moveLeft(within(m.left(), m.width(), lo_x, hi_x));
        p.moveLeft(within(m.left(), p.width(), lo_x, hi_x));
        if (side == Side::below) {
            m.moveTop(within(m.top(), height, lo_y, hi_y));
            p.moveTop(m.bottom() + 1 + gap);
        } else {
            p.moveTop(within(m.top() - gap - p.height(), height, lo_y, hi_y));
            m.moveTop(p.bottom() + 1 + gap);
        }
    }
    return Pair{m, p};
}

int moved_by(const QRect& from, const QRect& to) {
    return std::abs(from.x() - to.x()) + std::abs(from.y() - to.y());
}

// The preview's frame beside the main window's frame `main` that stays where it is; nothing
// when the room has no space for it on `side`.
std::optional<QRect> beside(const QRect& main, QSize preview, Side side, const QRect& room,
                            int gap) {
    QRect p(QPoint(), preview);
    switch (side) {
        case Side::right:
            p.moveTo(main.right() + 1 + gap, main.top());
            break;
        case Side::left:
            p.moveTo(main.left() - gap - p.width(), main.top());
            break;
        case Side::below:
            p.moveTo(main.left(), main.bottom() + 1 + gap);
            break;
        case Side::above:
            p.moveTo(main.left(), main.top() - gap - p.height());
            break;
    }
    // Level with the main window as far as the room allows along the shared edge.
    if (side_by_side(side)) {
        p.moveTop(within(p.top(), p.height(), room.top(), room.bottom() + 1));
    } else {
        p.moveLeft(within(p.left(), p.width(), room.left(), room.right() + 1));
    }
    if (!room.contains(p)) {
        return std::nullopt;
    }
    return p;
}

}  // namespace

Placement place_windows(const PlacementRequest& r) {
    const QSize frame = frame_size(r.frame);
    const QSize room_inside = (r.room.size() - frame).expandedTo(QSize(1, 1));
    const QSize box = r.box.expandedTo(QSize(1, 1));
    const auto inside_of = [&](const QRect& outer) { return outer.marginsRemoved(r.frame); };
    const auto outer_of = [&](QPoint inside_at, QSize inside) {
        return QRect(inside_at, inside).marginsAdded(r.frame);
    };
    const auto result = [&](const Pair& pair, QSize used_box, bool apart = true) {
        return Placement{inside_of(pair.main), inside_of(pair.preview), used_box, apart};
    };

    // 1. The main window at its size on the room; the preview at the chosen box.
    const QSize main_size = r.main.size().boundedTo(room_inside);
    const QRect main = moved_into(outer_of(r.main.topLeft(), main_size), r.room);
    const QSize whole_box = box_within(box, r.chrome, room_inside);
    const QSize whole =
        (whole_box + r.chrome).expandedTo(r.preview_min).boundedTo(room_inside) + frame;
    if (r.preview_at) {
        const QRect kept = QRect(*r.preview_at, whole - frame).marginsAdded(r.frame);
        if (r.room.contains(kept) && !kept.intersects(main)) {
            return result({main, kept}, whole_box);
        }
    }
    for (const Side side : SIDES) {
        if (const auto p = beside(main, whole, side, r.room, r.gap)) {
            return result({main, *p}, whole_box);
        }
    }
    {
        std::optional<Pair> best;
        for (const Side side : SIDES) {
            const auto pair = paired(main, whole, side, r.room, r.gap);
            if (pair && (!best || moved_by(main, pair->main) < moved_by(main, best->main))) {
                best = pair;
            }
        }
        if (best) {
            return result(*best, whole_box);
        }
    }

    // 2. The preview's picture shrunk beside the main window at its size.
    {
        std::optional<Pair> best;
        QSize best_box;
        for (const Side side : SIDES) {
            const QSize space =
                side_by_side(side) ? QSize(r.room.width() - main.width() - r.gap, r.room.height())
                                   : QSize(r.room.width(), r.room.height() - main.height() - r.gap);
            const QSize inside = space - frame;
            if (inside.width() < r.preview_min.width() ||
                inside.height() < r.preview_min.height()) {
                continue;
            }
            const QSize b = box_within(box, r.chrome, inside);
            const QSize preview = (b + r.chrome).expandedTo(r.preview_min).boundedTo(inside);
            const auto pair = paired(main, preview + frame, side, r.room, r.gap);
            const long area = long(b.width()) * b.height();
            const long best_area = long(best_box.width()) * best_box.height();
            if (pair &&
                (!best || area > best_area ||
                 (area == best_area && moved_by(main, pair->main) < moved_by(main, best->main)))) {
                best = pair;
                best_box = b;
            }
        }
        if (best) {
            return result(*best, best_box);
        }
    }

    // 3. The main window made smaller along one side: first the preview at its comfortable
    // minimum, then at its floor with the main window at its own.
    {
        std::optional<Pair> best;
        QSize best_box;
        int best_stage = 0;
        long best_main_area = 0;
        const QSize main_floor = r.main_floor.boundedTo(main_size);
        for (const Side side : SIDES) {
            const bool across = side_by_side(side);
            const auto along = [across](QSize s) { return across ? s.width() : s.height(); };
            const auto cross = [across](QSize s) { return across ? s.height() : s.width(); };
            const auto make = [across](int along_length, int cross_length) {
                return across ? QSize(along_length, cross_length)
                              : QSize(cross_length, along_length);
            };
            // The insides of both windows along the shared side, and the preview's across it.
            const int total = along(r.room.size()) - 2 * along(frame) - r.gap;
            const int cross_room = cross(room_inside);
            int main_along = 0;
            int stage = 0;
            QSize floor_of_preview;
            if (total >= along(main_floor) + along(r.preview_min) &&
                cross(r.preview_min) <= cross_room) {
                stage = 1;
                main_along = std::min(along(main_size), total - along(r.preview_min));
                floor_of_preview = r.preview_min;
            } else if (total >= along(main_floor) + along(r.preview_floor) &&
                       cross(r.preview_floor) <= cross_room) {
                stage = 2;
                main_along = along(main_floor);
                floor_of_preview = r.preview_floor;
            } else {
                continue;
            }
            const QSize space = make(total - main_along, cross_room);
            const QSize b = box_within(box, r.chrome, space);
            const QSize preview = (b + r.chrome).expandedTo(floor_of_preview).boundedTo(space);
            const QSize main_inside = make(main_along, cross(main_size));
            const QRect smaller(main.topLeft(), main_inside + frame);
            const auto pair = paired(smaller, preview + frame, side, r.room, r.gap);
            if (!pair) {
                continue;
            }
            const long area = long(main_inside.width()) * main_inside.height();
            if (!best || stage < best_stage || (stage == best_stage && area > best_main_area) ||
                (stage == best_stage && area == best_main_area &&
                 moved_by(main, pair->main) < moved_by(main, best->main))) {
                best = pair;
                best_box = b;
                best_stage = stage;
                best_main_area = area;
            }
        }
        if (best) {
            return result(*best, best_box);
        }
    }

    // 4. Over the main window, covering as little of it as the room allows.
    const QSize small_inside = r.preview_min.boundedTo(room_inside);
    const QSize b = box_within(box, r.chrome, small_inside);
    const QSize preview = (b + r.chrome).expandedTo(small_inside).boundedTo(room_inside) + frame;
    const QPoint corner = place_beside(main, preview, r.room, r.gap);
    return result({main, QRect(corner, preview)}, b, false);
}

}  // namespace vt
