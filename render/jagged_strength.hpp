#pragma once
// The range of the jagged (pixel-block) strength, apart from the drawing code so that the kept
// settings can check it without the image library.

namespace vt {

// Largest jagged strength the controls offer.
inline constexpr int MAX_JAGGED_STRENGTH = 10;

}  // namespace vt
