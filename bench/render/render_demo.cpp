// Draws a two-line caption onto a generated frame and saves it as PNG through the ffmpeg
// program: render_demo OUTPUT.png [JAGGED]
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <opencv2/core.hpp>
#include <string>

#include "base/paths.hpp"
#include "render/caption_style.hpp"
#include "render/font.hpp"
#include "render/font_catalogue.hpp"

namespace {

// A sky-like gradient with a band of colour bars, so the outline shows on light and dark ground.
cv::Mat make_frame(int w, int h) {
    cv::Mat frame(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double t = static_cast<double>(y) / h;
            const double s = static_cast<double>(x) / w;
            // Channels stand in blue, green, red order. With s and t in [0, 1), blue falls from
            // 235 towards 175 and green and red stay between 150 and 240, so no cast to uchar
            // wraps.
            frame.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(235 - 60 * t),
                                                  static_cast<uchar>(200 + 40 * s - 50 * t),
                                                  static_cast<uchar>(150 + 90 * s));
        }
    }
    const cv::Vec3b bars[] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                              {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {20, 20, 20}};
    // At 640 by 200 each bar is 80 wide and covers rows 100 to 199. The division rounds down, so
    // another width may leave up to 7 columns of gradient at the right, but no Rect reaches
    // outside the frame.
    const int bar_w = w / 8;
    for (int i = 0; i < 8; ++i) {
        frame(cv::Rect(i * bar_w, h / 2, bar_w, h / 2)).setTo(bars[i]);
    }
    return frame;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string out = argc > 1 ? argv[1] : "caption_two_lines.png";
    const int jagged = argc > 2 ? std::atoi(argv[2]) : 0;
    const auto resources = vt::resource_dir();
    vt::FontCatalogue catalogue = vt::scan_fonts_including_appdir(resources);
    vt::CaptionStyle style;
    style.face = vt::pick_default_face(catalogue, resources, vt::system_chinese_face);
    style.stroke_width = 2;
    style.jagged = jagged;
    // The default face has to be picked before this line, because the catalogue is moved into the
    // resolver here.
    vt::FontResolver resolver(std::move(catalogue), resources);

    const std::string text = "测试文字\n2025-08-07 星期四 14:01:00";
    const vt::Font& font = vt::caption_font(text, style, resolver);
    std::cerr << "font: " << font.file() << " (" << font.family_name() << ", " << font.pixel_size()
              << " px)\n";

    cv::Mat frame = make_frame(640, 200);
    vt::draw_caption(frame, text, {20, 40}, style, resolver);

    // Raw video carries no header, so ffmpeg has to be told the frame size and the pixel layout;
    // bgr24 matches CV_8UC3.
    const std::string command =
        "ffmpeg -y -hide_banner -loglevel error -f rawvideo -pix_fmt bgr24 "
        "-s " +
        std::to_string(frame.cols) + "x" + std::to_string(frame.rows) + " -i - -frames:v 1 '" +
        out + "'";
    FILE* pipe = popen(command.c_str(), "w");
    if (pipe == nullptr) {
        std::cerr << "cannot start ffmpeg\n";
        return 1;
    }
    // For this frame 640 * 200 * 3 = 384,000 bytes. One write covers it because the Mat was
    // allocated whole and has no gaps between rows.
    const std::size_t bytes = frame.total() * frame.elemSize();
    const bool written = std::fwrite(frame.data, 1, bytes, pipe) == bytes;
    // pclose waits for ffmpeg to end and returns its status, so it is called after a short write
    // too, before either result is judged.
    const int rc = pclose(pipe);
    if (!written || rc != 0) {
        std::cerr << "ffmpeg failed to write " << out << "\n";
        return 1;
    }
    return 0;
}
