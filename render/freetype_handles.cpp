#include "render/freetype_handles.hpp"

#include <stdexcept>
#include <string>

namespace vt::detail {

FtLibraryPtr make_ft_library() {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0 || library == nullptr) {
        throw std::runtime_error("FreeType could not be initialised");
    }
    return FtLibraryPtr(library);
}

FtFacePtr open_ft_face(FT_Library library, const std::filesystem::path& file, int face_index) {
    FT_Face face = nullptr;
    // FreeType takes a narrow path; on the systems this builds for that is the native form.
    const std::string name = file.string();
    if (FT_New_Face(library, name.c_str(), face_index, &face) != 0) {
        return nullptr;
    }
    return FtFacePtr(face);
}

}  // namespace vt::detail
