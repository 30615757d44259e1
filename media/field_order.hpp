#pragma once
// How the lines of a video's pictures were taken: all at once, or as two fields a field's time
// apart (interlaced camcorder footage: 1080i AVCHD, 576i and 480i DV), and which field comes
// first on screen.

namespace vt {

enum class FieldOrder {
    Progressive,
    TopFirst,     // the field of the even lines (counted from 0) is shown first
    BottomFirst,  // the field of the odd lines is shown first (SD DV)
};

}  // namespace vt
