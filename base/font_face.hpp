#pragma once
// A font as the program chooses, keeps and draws it: one face of one file.

#include <filesystem>

namespace vt {

// One face of a font file: the file and the face's index in it (0 for a single-face file and
// for the first face of a collection). One value wherever a font travels (the controls, the
// settings file, a job's style, a font request), so the index never parts from its file.
struct FontFace {
    std::filesystem::path file;
    int index = 0;

    bool empty() const { return file.empty(); }
    friend bool operator==(const FontFace&, const FontFace&) = default;
};

}  // namespace vt
