#pragma once
// Limits one module sets and another checks against: the settings file refuses a kept value
// beyond what the controls and the drawing accept, so both read them from here.

namespace vt {

// Largest face index of a font file: FreeType numbers the faces of a collection in 16 bits.
inline constexpr int MAX_FONT_FACE_INDEX = 0xFFFF;

// Largest point size and outline width, in pixels, a kept value may have (beyond it the
// caption is larger than any frame).
inline constexpr int MAX_CAPTION_PIXELS = 2048;

// Largest font scale (32 px x 64 = the largest em size).
inline constexpr double MAX_FONT_SCALE = 64.0;

// Largest jagged (pixel-block) strength the controls offer and the drawing takes.
inline constexpr int MAX_JAGGED_STRENGTH = 10;

// Largest file of the program's own it reads whole at start-up (the settings file, the user
// state file): a larger one is damaged or hostile, and is not read at all.
inline constexpr unsigned long long MAX_KEPT_FILE_BYTES = 1u << 20;

// The preview's zoom range, in percent.
inline constexpr double MIN_PREVIEW_ZOOM = 50;
inline constexpr double MAX_PREVIEW_ZOOM = 200;

}  // namespace vt
