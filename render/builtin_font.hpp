#pragma once
// The built-in bitmap font: the last fallback when no font file can be loaded (library
// internal). Glyphs are 5 cells wide on a grid of 8 rows: rows 0-6 stand on the baseline, row 7
// hangs below it.

namespace vt::detail {

inline constexpr int BUILTIN_CELL_COLUMNS = 5;
inline constexpr int BUILTIN_ADVANCE = 6;       // cells from one glyph to the next
inline constexpr int BUILTIN_ROWS_ABOVE = 7;    // rows above the baseline
inline constexpr int BUILTIN_ASCENT = 8;        // cells from a line's top to its baseline
inline constexpr int BUILTIN_LINE_HEIGHT = 10;  // cells between baselines
inline constexpr int BUILTIN_EM = 10;           // cells per em, to turn a pixel size into a scale
inline constexpr int BUILTIN_MAX_SCALE = 64;

// The rows of `cp` as '#' (ink) and '.' (none), rows separated by one space, top row first.
// Printable ASCII has its own glyph; every other character gets the missing-glyph box.
const char* builtin_glyph_rows(char32_t cp);

// True when `cp` has a glyph of its own (printable ASCII).
bool builtin_has_glyph(char32_t cp);

}  // namespace vt::detail
