#include "render/freetype_handles.hpp"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "base/files.hpp"
#include "base/paths.hpp"

namespace vt::detail {
namespace {

// FreeType's stream callbacks over a C stream. A read with count 0 is a seek, answered 0 on
// success; any other read answers the bytes it got.
unsigned long read_stream(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                          unsigned long count) {
    auto* file = static_cast<std::FILE*>(stream->descriptor.pointer);
    if (!seek_file(file, offset)) {
        return count == 0 ? 1 : 0;
    }
    return count == 0 ? 0 : static_cast<unsigned long>(std::fread(buffer, 1, count, file));
}

// FreeType calls this once, from FT_Done_Face or from a failed FT_Open_Face, and never touches
// the stream record afterwards, so it owns both the file and the record.
void close_stream(FT_Stream stream) {
    std::fclose(static_cast<std::FILE*>(stream->descriptor.pointer));
    delete stream;
}

}  // namespace

FtLibraryPtr make_ft_library() {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0 || library == nullptr) {
        throw std::runtime_error("FreeType could not be initialised");
    }
    return FtLibraryPtr(library);
}

FtFacePtr open_ft_face_from_file(FT_Library library, FilePtr file, int face_index) {
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) {
        return nullptr;
    }
    const std::int64_t size = file_position(file.get());
    if (size <= 0 || static_cast<unsigned long long>(size) > 0xFFFFFFFFull) {
        return nullptr;  // FreeType streams count in unsigned long, 32 bits on Windows
    }
    auto* stream = new FT_StreamRec{};
    stream->size = static_cast<unsigned long>(size);
    stream->descriptor.pointer = file.release();
    stream->read = read_stream;
    stream->close = close_stream;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = stream;
    FT_Face face = nullptr;
    // From here on FreeType owns the stream: it closes it on failure as on FT_Done_Face.
    if (FT_Open_Face(library, &args, face_index, &face) != 0) {
        return nullptr;
    }
    return FtFacePtr(face);
}

FtFacePtr open_ft_face(FT_Library library, const std::filesystem::path& file, int face_index) {
    if constexpr (ON_WINDOWS) {
        // FT_New_Face takes a narrow name, which Windows reads in the ANSI code page: a font in
        // a folder with a Chinese name would not open. Read it through a wide-character stream.
        return open_ft_face_from_file(library, open_file(file, "rb"), face_index);
    }
    // The path's bytes are the file's name here; FreeType maps the file itself.
    FT_Face face = nullptr;
    if (FT_New_Face(library, path_to_utf8(file).c_str(), face_index, &face) != 0) {
        return nullptr;
    }
    return FtFacePtr(face);
}

}  // namespace vt::detail
