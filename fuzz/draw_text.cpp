// Arbitrary bytes as caption text. First the UTF-8 decoder: every step consumes at least one
// byte and gives a Unicode scalar value, a decoded character is exactly the bytes it was read
// from, a byte that starts no character becomes one replacement character, and dropping the
// bad bytes keeps every other byte. Then the text is drawn with the real
// CJK font the program would pick, at a small size, on a small frame, at any position: pixels
// outside the caption's layer stay as they were, and drawing again (from the layer cache)
// gives the same frame.

#include <fuzzer/FuzzedDataProvider.h>

#include <opencv2/core.hpp>
#include <string>

#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "fuzz/check.hpp"
#include "render/draw_text.hpp"
#include "render/font.hpp"
#include "render/font_catalogue.hpp"

namespace {

using vt::fuzz::check;

std::string utf8_of(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

void check_decoding(std::string_view text) {
    std::string well_formed;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const std::size_t length = vt::utf8_sequence_length(text, start);
        const char32_t cp = vt::next_code_point(text, i);
        check(i > start && i <= text.size(), "decoding did not move on", text);
        check(cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF), "decoded a non-scalar value", text);
        const std::string_view consumed = text.substr(start, i - start);
        if (length == 0) {
            check(cp == vt::REPLACEMENT_CHARACTER && consumed.size() == 1,
                  "bad bytes were not replaced one at a time", text);
        } else {
            check(consumed.size() == length && consumed == utf8_of(cp),
                  "a character was read from other bytes", text);
            well_formed.append(consumed);
        }
    }
    check(vt::utf8_lossy(text) == well_formed, "dropping bad bytes kept or lost others", text);
}

vt::FontResolver& resolver() {
    static vt::FontResolver instance(vt::scan_font_folders(vt::system_font_folders()), {});
    return instance;
}

const vt::FontFace& cjk_font() {
    static const vt::FontFace face = [] {
        const vt::FontFace found = resolver().cjk_face();
        check(!found.empty(), "no CJK font installed (fonts-noto-cjk)");
        return found;
    }();
    return face;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cjk_font();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    vt::FontRequest request;
    request.point_size = input.ConsumeIntegralInRange(4, 40);
    request.face = cjk_font();
    request.prefer_cjk = true;
    const vt::IntPair pos{input.ConsumeIntegralInRange(-160, 120),
                          input.ConsumeIntegralInRange(-120, 90)};
    const int stroke = input.ConsumeIntegralInRange(-1, 4);
    const int jagged = input.ConsumeIntegralInRange(-1, vt::MAX_JAGGED_STRENGTH + 1);
    const vt::Bgr color{input.ConsumeIntegral<std::uint8_t>(),
                        input.ConsumeIntegral<std::uint8_t>(),
                        input.ConsumeIntegral<std::uint8_t>()};
    const vt::Bgr outline{input.ConsumeIntegral<std::uint8_t>(),
                          input.ConsumeIntegral<std::uint8_t>(),
                          input.ConsumeIntegral<std::uint8_t>()};
    const std::string text = input.ConsumeRemainingBytesAsString();

    check_decoding(text);

    vt::Font& font = resolver().get_font(request);
    check(font.file() == cjk_font().file && font.face_index() == cjk_font().index,
          "the CJK font was not used", vt::path_to_utf8(font.file()));
    const cv::Scalar ground(17, 34, 51);
    const cv::Mat blank(48, 96, CV_8UC3, ground);
    cv::Mat frame = blank.clone();
    vt::draw_text(frame, text, pos, font, stroke, color, outline, jagged);
    check(frame.size() == blank.size() && frame.type() == blank.type(), "the frame changed shape");

    const vt::IntPair ink = vt::measure_text(text, font, stroke);
    cv::Mat outside = cv::Mat::ones(frame.size(), CV_8U);
    if (ink.x > 0 || ink.y > 0) {
        // The layer is the ink box (at least a pixel) with a pixel of room on each side; a
        // negative position moves it to the edge.
        const cv::Rect layer(std::max(0, pos.x), std::max(0, pos.y), std::max(1, ink.x) + 2,
                             std::max(1, ink.y) + 2);
        outside(layer & cv::Rect(0, 0, frame.cols, frame.rows)).setTo(0);
    }
    cv::Mat changed;
    cv::compare(frame, blank, changed, cv::CMP_NE);
    changed = changed.reshape(1, frame.rows * frame.cols);
    cv::reduce(changed, changed, 1, cv::REDUCE_MAX);
    changed = changed.reshape(1, frame.rows);
    check(cv::countNonZero(changed & outside) == 0, "pixels outside the caption changed", text);

    cv::Mat again = blank.clone();
    vt::draw_text(again, text, pos, font, stroke, color, outline, jagged);
    check(cv::norm(again, frame, cv::NORM_INF) == 0, "drawing twice gave different frames", text);
    return 0;
}
