#pragma once
// Owning handles for FreeType objects (library internal).

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <filesystem>
#include <memory>
#include <type_traits>

#include "base/files.hpp"

namespace vt::detail {

struct FtLibraryDeleter {
    void operator()(FT_Library library) const noexcept { FT_Done_FreeType(library); }
};
struct FtFaceDeleter {
    void operator()(FT_Face face) const noexcept { FT_Done_Face(face); }
};
struct FtGlyphDeleter {
    void operator()(FT_Glyph glyph) const noexcept { FT_Done_Glyph(glyph); }
};
struct FtStrokerDeleter {
    void operator()(FT_Stroker stroker) const noexcept { FT_Stroker_Done(stroker); }
};

using FtLibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, FtLibraryDeleter>;
using FtFacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FtFaceDeleter>;
using FtGlyphPtr = std::unique_ptr<std::remove_pointer_t<FT_Glyph>, FtGlyphDeleter>;
using FtStrokerPtr = std::unique_ptr<std::remove_pointer_t<FT_Stroker>, FtStrokerDeleter>;

// A new FreeType library instance. Throws std::runtime_error when FreeType cannot start.
FtLibraryPtr make_ft_library();

// Opens face `face_index` of `file`; null when it cannot be opened or FreeType refuses it. Any
// name opens: on Windows the file is read through a wide-character stream (see
// open_ft_face_from_file).
FtFacePtr open_ft_face(FT_Library library, const std::filesystem::path& file, int face_index);

// Opens face `face_index` of the font read from `file` (opened in binary mode) through a
// FreeType stream; the face owns the file from then on and closes it when it is done. Null when
// `file` is null, empty or over 4 GiB, or FreeType refuses it (the file is closed then too).
FtFacePtr open_ft_face_from_file(FT_Library library, FilePtr file, int face_index);

}  // namespace vt::detail
