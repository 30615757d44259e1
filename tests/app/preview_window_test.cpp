// The preview window on real widgets with generated clips: what it shows and where the caption
// lands, dragging with the mouse, box and zoom, closing and reopening, and the corner presets.

#include <gtest/gtest.h>

#include <cctype>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QWindow>
#include <QtTest/QTest>
#include <fstream>
#include <opencv2/imgproc.hpp>

#include "app/keyboard.hpp"
#include "app/preview_canvas.hpp"
#include "app/preview_math.hpp"
#include "base/paths.hpp"
#include "export/input_problem.hpp"
#include "render/caption_style.hpp"
#include "render/font.hpp"
#include "tests/app/app_fixture.hpp"
#include "text/time_format.hpp"

namespace vt {
namespace {

// The smallest rectangle (in shown-image pixels) where the shown image differs from the plain
// first frame put through the same resampling; empty when they are the same everywhere.
// `largest_difference` gets the largest channel difference outside that rectangle's
// surroundings, which must be none: only the caption may change the picture. Looks at the
// picture once the exact resampling of the first frame is in.
QRect caption_box(VideoTimestampApp& app) {
    AppProbe(app).finish_resampling();
    app.update_preview();
    const QImage shown = AppProbe(app).canvas()->image().convertToFormat(QImage::Format_RGB888);
    cv::Mat plain;
    cv::resize(AppProbe(app).first_frame(), plain, cv::Size(shown.width(), shown.height()), 0, 0,
               cv::INTER_LANCZOS4);
    cv::cvtColor(plain, plain, cv::COLOR_BGR2RGB);
    QRect box;
    for (int y = 0; y < shown.height(); ++y) {
        const uchar* a = shown.constScanLine(y);
        const uchar* b = plain.ptr<uchar>(y);
        for (int x = 0; x < shown.width() * 3; ++x) {
            if (std::abs(a[x] - b[x]) > 24) {
                box |= QRect(x / 3, y, 1, 1);
            }
        }
    }
    return box;
}

// The ink size of the caption the preview draws now, in video pixels.
IntPair caption_size(VideoTimestampApp& app) {
    const std::string caption =
        AppProbe(app).caption(try_parse_datetime(app.controls.start_entry->text().toStdString(),
                                                 app.controls.format_entry->text().toStdString()),
                              app.controls.format_entry->text().toStdString());
    return measure_caption(caption, AppProbe(app).style(), AppProbe(app).fonts());
}

QPushButton* button_in(QWidget* window, const QString& text) {
    for (auto* b : window->findChildren<QPushButton*>()) {
        if (without_mnemonic(b->text()) == text) {
            return b;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// True when `text` holds a word of four or more Latin letters (the reader's English).
bool contains_any_latin_word(const std::string& text) {
    int run = 0;
    for (const char ch : text) {
        run = std::isalpha(static_cast<unsigned char>(ch)) ? run + 1 : 0;
        if (run >= 4) {
            return true;
        }
    }
    return false;
}

class PreviewWindowTest : public test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        clip = test::shared_clip(1920, 1080);
        ASSERT_FALSE(clip.empty());
        // A black outline makes the caption stand out on every colour of the test picture.
        app->controls.stroke_entry->setText("2");
    }
    void TearDown() override {
        EXPECT_EQ(log_text(), "");
        EXPECT_TRUE(dialogs.messages.empty());
        AppFixture::TearDown();
    }
    void drag(QPoint from, QPoint to) {
        PreviewCanvas* canvas = probe().canvas();
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas, to);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    }

    std::filesystem::path clip;
};

TEST_F(PreviewWindowTest, ChoosingAnInputOpensTheWindowWithTheCaptionWherePositionSays) {
    choose_input(clip);
    ASSERT_TRUE(probe().preview_window());
    QWidget* win = probe().preview_window();
    EXPECT_TRUE(win->isVisible());
    EXPECT_TRUE(win->isWindow());
    EXPECT_EQ(win->windowTitle(), "预览窗口");
    EXPECT_EQ(win->minimumSize(), QSize(560, 400));
    EXPECT_EQ(win->size(), QSize(1000, 680));

    ASSERT_NE(probe().size_list(), nullptr);
    EXPECT_FALSE(probe().size_list()->isEditable());
    EXPECT_EQ(probe().size_list()->count(), 4);
    EXPECT_EQ(probe().size_list()->currentText(), "960x540");
    ASSERT_NE(probe().zoom_slider(), nullptr);
    EXPECT_EQ(probe().zoom_slider()->orientation(), Qt::Horizontal);
    EXPECT_EQ(probe().zoom_slider()->minimum(), 50);
    EXPECT_EQ(probe().zoom_slider()->maximum(), 200);
    EXPECT_EQ(probe().zoom_slider()->value(), 100);
    QStringList labels;
    for (auto* l : win->findChildren<QLabel*>()) {
        labels << l->text();
    }
    EXPECT_TRUE(labels.contains("预览尺寸:"));
    EXPECT_TRUE(labels.contains("缩放(%):"));
    EXPECT_NE(button_in(win, "关闭"), nullptr);

    ASSERT_TRUE(probe().canvas());
    EXPECT_EQ(probe().canvas()->size(), QSize(960, 540));
    EXPECT_EQ(probe().canvas()->image().size(), QSize(960, 540));
    EXPECT_EQ(probe().canvas()->image_offset(), QPoint(0, 0));
    EXPECT_EQ(probe().shown_image().size(), QSize(960, 540));
    ASSERT_TRUE(probe().transform().has_value());
    EXPECT_DOUBLE_EQ(probe().transform()->scale_total, 0.5);
    // The cache stays the plain first frame.
    EXPECT_EQ(probe().first_frame_size(), (IntPair{1920, 1080}));

    // The caption at (20, 40) in video pixels, half size on screen; nothing else changed.
    const IntPair ink = caption_size(*app);
    ASSERT_GT(ink.x, 100);
    const QRect box = caption_box(*app);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_NEAR(box.left(), 10, 2);
    EXPECT_NEAR(box.top(), 20, 2);
    EXPECT_NEAR(box.right(), (20 + ink.x + 2) / 2, 3);
    EXPECT_NEAR(box.bottom(), (40 + ink.y + 2) / 2, 3);

    // Moving the position by hand redraws it there.
    app->controls.posx_entry->setText("600");
    app->controls.posy_entry->setText("300");
    app->update_preview();
    const QRect moved = caption_box(*app);
    EXPECT_NEAR(moved.left(), 300, 2);
    EXPECT_NEAR(moved.top(), 150, 2);
}

// On a screen of more than one device pixel per window pixel (150 % scaling: run with
// QT_SCALE_FACTOR=1.5, as CTest does once) the picture is resampled from the frame to the
// screen's own pixels and painted one to one: sharp, never an enlargement of a smaller picture.
TEST_F(PreviewWindowTest, DrawnAtTheScreensPixelDensityAndPaintedPixelForPixel) {
    choose_input(clip);
    ASSERT_TRUE(probe().canvas());
    const qreal ratio = probe().canvas()->devicePixelRatioF();
    const QByteArray asked = qgetenv("QT_SCALE_FACTOR");
    EXPECT_DOUBLE_EQ(ratio, asked.isEmpty() ? 1.0 : asked.toDouble());
    const QSize window_pixels(960, 540);
    const QSize device(int(std::lround(960 * ratio)), int(std::lround(540 * ratio)));

    // Only the caption differs from the Lanczos resampling of the plain frame to that size.
    const QRect box = caption_box(*app);
    const QImage& image = probe().canvas()->image();
    EXPECT_EQ(image.size(), device);
    EXPECT_DOUBLE_EQ(image.devicePixelRatio(), ratio);
    EXPECT_EQ(image.deviceIndependentSize().toSize(), window_pixels);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_NEAR(box.left(), 10 * ratio, 3);
    EXPECT_NEAR(box.top(), 20 * ratio, 3);

    // What the canvas paints is that image, pixel for pixel.
    const QImage painted = probe().canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(painted.size(), device);
    const QImage expected = image.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int y = 0; y < device.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(painted.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < device.width(); ++x) {
            differing += a[x] != b[x];
        }
    }
    EXPECT_EQ(differing, 0);
}

// The window opens beside the main window, not over it, when the screen has room for both;
// otherwise at the screen's edge, covering as little of the main window as it can.
TEST_F(PreviewWindowTest, OpensBesideTheMainWindow) {
    root->show();
    const QRect screen = root->screen()->availableGeometry();
    root->move(1100, 0);
    choose_input(clip);
    QWidget* win = probe().preview_window();
    ASSERT_TRUE(win);
    QRect main = root->frameGeometry();
    QRect preview = win->frameGeometry();
    EXPECT_FALSE(main.intersects(preview)) << preview.x() << "," << preview.y();
    EXPECT_LT(preview.right(), main.left());
    EXPECT_EQ(preview.top(), main.top());
    EXPECT_TRUE(screen.contains(preview));

    // With the main window at the left edge the 1000-pixel window fits beside it on no side of
    // the 1920 x 1080 screen: it goes to the right edge, over the main window's last pixels only.
    probe().close_preview();
    root->move(0, 0);
    app->open_preview_window();
    win = probe().preview_window();
    ASSERT_TRUE(win);
    main = root->frameGeometry();
    preview = win->frameGeometry();
    EXPECT_EQ(preview.right(), screen.right());
    EXPECT_EQ(preview.top(), main.top());
    EXPECT_LT(main.right() - preview.left(), 20);
}

TEST_F(PreviewWindowTest, DraggingMovesTheCaptionByTheMouseInVideoPixels) {
    choose_input(clip);
    pick_position_mode("左上");
    ASSERT_EQ(app->controls.posx_entry->text(), "21");
    ASSERT_EQ(app->controls.posy_entry->text(), "21");
    const QRect before = caption_box(*app);

    drag({100, 100}, {130, 110});
    EXPECT_EQ(app->controls.posx_entry->text(), "81");
    EXPECT_EQ(app->controls.posy_entry->text(), "41");
    EXPECT_EQ(app->position.get(), (IntPair{81, 41}));
    EXPECT_EQ(app->position_mode.get(), PositionMode::Custom);
    EXPECT_EQ(app->controls.pos_mode_combo->currentText(), "自定义");
    EXPECT_FALSE(probe().dragging());
    const QRect after = caption_box(*app);
    EXPECT_NEAR(after.left() - before.left(), 30, 1);
    EXPECT_NEAR(after.top() - before.top(), 10, 1);

    // At 150 % the image outgrows the box and sits at (0, 0); 30 screen pixels are 40 video
    // pixels.
    probe().zoom_slider()->setValue(150);
    EXPECT_EQ(probe().canvas()->image().size(), QSize(1440, 810));
    EXPECT_EQ(probe().canvas()->image_offset(), QPoint(0, 0));
    EXPECT_EQ(probe().canvas()->size(), QSize(960, 540));
    drag({500, 300}, {530, 300});
    EXPECT_EQ(app->controls.posx_entry->text(), "121");
    EXPECT_EQ(app->controls.posy_entry->text(), "41");

    // Far beyond the right edge X stops at the last column.
    probe().zoom_slider()->setValue(100);
    drag({900, 500}, {5000, 500});
    EXPECT_EQ(app->controls.posx_entry->text(), "1919");
}

TEST_F(PreviewWindowTest, PressOnTheBorderStartsNoDrag) {
    choose_input(clip);
    probe().zoom_slider()->setValue(50);
    ASSERT_EQ(probe().canvas()->image().size(), QSize(480, 270));
    ASSERT_EQ(probe().canvas()->image_offset(), QPoint(240, 135));

    drag({100, 100}, {400, 300});
    EXPECT_EQ(app->controls.posx_entry->text(), "20");
    EXPECT_EQ(app->controls.posy_entry->text(), "40");

    // On the image, the same movement drags (a quarter-size image: 4 video pixels each).
    drag({250, 150}, {260, 155});
    EXPECT_EQ(app->controls.posx_entry->text(), "60");
    EXPECT_EQ(app->controls.posy_entry->text(), "60");
}

TEST_F(PreviewWindowTest, BoxAndZoomSurviveClosingAndReopening) {
    choose_input(clip);
    probe().size_list()->setCurrentText("1280x720");
    EXPECT_EQ(probe().preview_box(), (IntPair{1280, 720}));
    EXPECT_EQ(probe().preview_window()->size(), QSize(1320, 860));
    EXPECT_EQ(probe().canvas()->size(), QSize(1280, 720));
    EXPECT_EQ(probe().canvas()->image().size(), QSize(1280, 720));
    probe().zoom_slider()->setValue(150);
    EXPECT_EQ(probe().canvas()->image().size(), QSize(1920, 1080));

    // The window's own close button.
    QPointer<QWidget> old = probe().preview_window();
    old->close();
    EXPECT_FALSE(probe().preview_window());
    EXPECT_FALSE(probe().canvas());
    EXPECT_TRUE(probe().shown_image().isNull());
    EXPECT_FALSE(probe().transform().has_value());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(old);
    // A refresh while closed draws nothing and fails nothing.
    app->update_preview();
    EXPECT_FALSE(probe().transform().has_value());

    QTest::mouseClick(app->controls.btn_preview, Qt::LeftButton);
    ASSERT_TRUE(probe().preview_window());
    EXPECT_EQ(probe().size_list()->currentText(), "1280x720");
    EXPECT_EQ(probe().zoom_slider()->value(), 150);
    EXPECT_EQ(probe().preview_window()->size(), QSize(1320, 860));
    EXPECT_EQ(probe().canvas()->image().size(), QSize(1920, 1080));

    // "关闭" closes it too; "打开预览" on an open window only raises it.
    QTest::mouseClick(app->controls.btn_preview, Qt::LeftButton);
    EXPECT_EQ(app->root->findChildren<PreviewCanvas*>().size(), 1);
    QTest::mouseClick(button_in(probe().preview_window(), "关闭"), Qt::LeftButton);
    EXPECT_FALSE(probe().preview_window());
    app->open_preview_window();
    EXPECT_EQ(probe().size_list()->currentText(), "1280x720");
    EXPECT_EQ(probe().zoom_slider()->value(), 150);
}

TEST_F(PreviewWindowTest, ChosenColourIsDrawnAsChosen) {
    choose_input(clip);
    // Small and over the yellow bar of the test picture, where no pure red or blue is.
    app->controls.font_entry->setText("0.8");
    app->controls.posx_entry->setText("700");
    app->controls.posy_entry->setText("300");
    dialogs.color_answers.push_back(QColor(255, 0, 0));
    QTest::mouseClick(app->controls.btn_font_color, Qt::LeftButton);
    EXPECT_EQ(app->color.get(), (Bgr{0, 0, 255}));
    const QImage shown = probe().canvas()->image();
    const QRect box = caption_box(*app);
    ASSERT_TRUE(QRect(340, 140, 160, 60).contains(box))
        << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
    int red = 0;
    int blue = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 40 && c.blue() < 40;
            blue += c.blue() > 200 && c.green() < 40 && c.red() < 40;
        }
    }
    EXPECT_GT(red, 50);
    EXPECT_EQ(blue, 0);
}

TEST_F(PreviewWindowTest, WithoutInputTheCanvasStaysEmpty) {
    app->open_preview_window();
    ASSERT_TRUE(probe().preview_window());
    ASSERT_TRUE(probe().canvas());
    EXPECT_TRUE(probe().canvas()->image().isNull());
    EXPECT_TRUE(probe().shown_image().isNull());
    EXPECT_FALSE(probe().transform().has_value());
    drag({100, 100}, {200, 200});
    EXPECT_EQ(app->controls.posx_entry->text(), "20");
    // The canvas paints its dark background.
    const QImage painted = probe().canvas()->grab().toImage();
    EXPECT_EQ(painted.pixelColor(480, 270), QColor("#1f1f1f"));
}

TEST_F(PreviewWindowTest, DrawingErrorIsLoggedAndNotShown) {
    choose_input(clip);
    // A frame the drawing refuses (one channel).
    probe().set_first_frame(cv::Mat(1080, 1920, CV_8UC1, cv::Scalar(0)));
    app->update_preview();
    EXPECT_EQ(log_text().rfind("update_preview error:\n", 0), 0u) << log_text();
    EXPECT_TRUE(dialogs.messages.empty());
    // Checked here, so TearDown's "no error" applies to the other tests.
    std::filesystem::remove(log_dir / "run_log.txt");
}

// --- corner presets ---

class PositionPresetTest : public test::AppFixture {};

TEST_F(PositionPresetTest, WithoutInputNothingChanges) {
    pick_position_mode("右下");
    EXPECT_EQ(app->controls.posx_entry->text(), "20");
    EXPECT_EQ(app->controls.posy_entry->text(), "40");
    EXPECT_EQ(app->position_mode.get(), PositionMode::BottomRight);
}

TEST_F(PositionPresetTest, CornerWritesTheEntriesAndFollowsANewInput) {
    const auto small = test::shared_clip(640, 480);
    const auto large = test::shared_clip(1920, 1080);
    ASSERT_FALSE(small.empty());
    ASSERT_FALSE(large.empty());
    app->controls.stroke_entry->setText("3");
    choose_input(small);

    pick_position_mode("右下");
    IntPair ink = caption_size(*app);
    EXPECT_EQ(app->controls.posx_entry->text(), QString::number(640 - 20 - ink.x));
    EXPECT_EQ(app->controls.posy_entry->text(), QString::number(480 - 20 - ink.y));
    // The corner writes the entries only: the fallback stays the position from before.
    EXPECT_EQ(app->position.get(), (IntPair{20, 40}));
    EXPECT_EQ(app->position_mode.get(), PositionMode::BottomRight);
    // On screen (640 x 480 shown at 720 x 540 from (120, 0)) the ink ends about 20 video
    // pixels from the right and bottom edges.
    const QRect box = caption_box(*app);
    const double s = 540.0 / 480.0;
    EXPECT_NEAR(box.right() / s, 640 - 20, 4);
    EXPECT_NEAR(box.bottom() / s, 480 - 20, 4);

    // "自定义" leaves the entries alone.
    pick_position_mode("自定义");
    EXPECT_EQ(app->controls.posx_entry->text(), QString::number(640 - 20 - ink.x));

    pick_position_mode("右上");
    EXPECT_EQ(app->controls.posx_entry->text(), QString::number(640 - 20 - ink.x));
    EXPECT_EQ(app->controls.posy_entry->text(), "20");

    // A new input re-applies the corner with its own size and margin (21 for 1080p).
    pick_position_mode("左下");
    choose_input(large);
    ink = caption_size(*app);
    EXPECT_EQ(app->controls.posx_entry->text(), "21");
    EXPECT_EQ(app->controls.posy_entry->text(), QString::number(1080 - 21 - ink.y));
    EXPECT_EQ(app->position_mode.get(), PositionMode::BottomLeft);
    EXPECT_EQ(log_text(), "");
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

// The red note above the picture; null when the window has none.
QLabel* preview_note(AppProbe probe) {
    return probe.preview_window() ? probe.preview_window()->findChild<QLabel*>("preview_note")
                                  : nullptr;
}

// A file the preview cannot show says why, in the words the job would use, instead of a blank
// picture.
TEST_F(PreviewWindowTest, SaysWhyAFileCannotBeShown) {
    test::TempDir dir;
    const auto empty = dir / "empty.mp4";
    std::ofstream(empty).flush();
    const auto text = dir / "notes.mp4";
    std::ofstream(text) << "not a video";
    test::ClipRecipe sound_only;
    sound_only.video = false;
    const auto audio = dir / "voice.mp4";
    ASSERT_TRUE(test::make_clip(audio, sound_only));
    struct Case {
        std::filesystem::path input;
        QString first_line;
    };
    const Case cases[] = {
        {empty, "视频文件是空的（0 字节），里面没有任何内容。"},
        {text, "无法识别此文件的视频格式：它不是视频文件，或文件已损坏。"},
        {audio, "此文件只有声音，没有视频画面，无法添加时间字幕。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.filename().string());
        choose_input(c.input);
        QLabel* note = preview_note(probe());
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->isVisible());
        EXPECT_TRUE(note->text().startsWith(c.first_line + "\n")) << note->text().toStdString();
        // The job's own words for it, in Chinese only: the reader's (FFmpeg's) words are the
        // log's.
        const auto job_words = QString::fromStdString(input_problem(c.input, "").words);
        EXPECT_EQ(note->text(), job_words);
        EXPECT_FALSE(note->text().contains(QRegularExpression("[A-Za-z]{4,}")))
            << note->text().toStdString();
        EXPECT_TRUE(probe().canvas()->image().isNull());
        // Every refresh tries the file again; the log has its reason once.
        app->update_preview();
        app->update_preview();
        const std::string log = log_text();
        const std::string named = path_to_utf8(c.input) + ": ";
        const auto at = log.find(named);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find(named, at + 1), std::string::npos) << log;
        const std::string reason =
            log.substr(at + named.size(), log.find('\n', at) - at - named.size());
        EXPECT_TRUE(contains_any_latin_word(reason)) << log;
    }
    // What the log holds here is expected; the tear-down checks that nothing else came.
    std::ofstream(log_dir / "run_log.txt", std::ios::trunc).flush();
    // A video again: the picture, and no note.
    choose_input(clip);
    EXPECT_FALSE(preview_note(probe())->isVisible());
    EXPECT_FALSE(probe().canvas()->image().isNull());
}

// A caption that runs past an edge is drawn as far as the picture goes, with a warning.
TEST_F(PreviewWindowTest, ACaptionPastAnEdgeIsShownWithAWarning) {
    choose_input(clip);
    QLabel* note = preview_note(probe());
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisible());
    app->controls.posx_entry->setText("1800");
    app->update_preview();
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().contains("超出画面")) << note->text().toStdString();
    EXPECT_TRUE(note->text().contains("有一部分在画面之外")) << note->text().toStdString();
    app->controls.posx_entry->setText("20");
    app->controls.posy_entry->setText("1200");
    app->update_preview();
    EXPECT_TRUE(note->text().contains("完全在画面之外")) << note->text().toStdString();
    app->controls.posy_entry->setText("40");
    app->update_preview();
    EXPECT_FALSE(note->isVisible());
}

// After a portrait clip the next, wide clip keeps the caption on its picture: a hand-set
// position below its bottom is brought up to it, a corner stays that corner.
TEST_F(PreviewWindowTest, AKeptPositionIsBroughtOntoTheNextVideo) {
    const auto portrait = test::shared_clip(720, 1280);
    const auto wide = test::shared_clip(1280, 720);
    ASSERT_FALSE(portrait.empty());
    ASSERT_FALSE(wide.empty());
    choose_input(portrait);
    app->controls.posx_entry->setText("30");
    app->controls.posy_entry->setText("1200");
    ASSERT_EQ(app->position_mode.get(), PositionMode::Custom);
    choose_input(wide);
    const IntPair size = caption_size(*app);
    EXPECT_EQ(app->controls.posx_entry->text(), "30");
    EXPECT_EQ(app->controls.posy_entry->text(), QString::number(720 - size.y));
    EXPECT_FALSE(preview_note(probe())->isVisible());
    // A position that fits stays as it is.
    app->controls.posy_entry->setText("100");
    choose_input(portrait);
    EXPECT_EQ(app->controls.posy_entry->text(), "100");

    // A corner: bottom right on the portrait clip, bottom right on the wide one.
    app->position_mode.set(PositionMode::BottomRight);
    app->on_position_mode_change();
    choose_input(wide);
    const int margin = preset_margin({1280, 720}, probe().pos_margin());
    const IntPair corner = caption_size(*app);
    EXPECT_EQ(app->controls.posx_entry->text(), QString::number(1280 - margin - corner.x));
    EXPECT_EQ(app->controls.posy_entry->text(), QString::number(720 - margin - corner.y));
    EXPECT_FALSE(preview_note(probe())->isVisible());
}

// The caption stays under the mouse: the warning that it runs off the picture comes and goes
// without moving the picture, so a sideways drag past the right edge never changes Y. The
// mouse is moved over the window, as a user's hand moves it, not over the canvas.
TEST_F(PreviewWindowTest, ASidewaysDragKeepsYWhileTheWarningComesAndGoes) {
    struct Case {
        int zoom;
        int start_y;
        int step;  // window pixels to the right per mouse move
    };
    const Case cases[] = {{100, 40, 60}, {100, 300, 45}, {150, 40, 60}};
    choose_input(clip);
    // A wide caption, so that the drag runs it off the picture at every zoom.
    app->controls.font_entry->setText("2.5");
    for (const Case& c : cases) {
        SCOPED_TRACE("zoom " + std::to_string(c.zoom) + ", Y " + std::to_string(c.start_y));
        app->controls.posx_entry->setText("20");
        app->controls.posy_entry->setText(QString::number(c.start_y));
        probe().zoom_slider()->setValue(c.zoom);
        app->update_preview();
        QWidget* win = probe().preview_window();
        ASSERT_TRUE(win);
        QWindow* handle = win->windowHandle();
        ASSERT_NE(handle, nullptr);
        PreviewCanvas* canvas = probe().canvas();
        const QPoint canvas_at = canvas->mapTo(win, QPoint(0, 0));
        const PreviewTransform t = *probe().transform();
        ASSERT_FALSE(preview_note(probe())->isVisible());
        // On the caption's first line, a few pixels in from its top-left corner.
        const QPoint start =
            canvas_at +
            QPoint(t.offset_x + static_cast<int>(std::lround(24 * t.scale_total)),
                   t.offset_y + static_cast<int>(std::lround((c.start_y + 4) * t.scale_total)));
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        ASSERT_TRUE(probe().dragging());
        bool warned = false;
        QPoint at = start;
        // To the right edge of the window and back: the warning comes and then goes again.
        std::vector<int> xs;
        for (int x = start.x() + c.step; x < win->width() - 2; x += c.step) {
            xs.push_back(x);
        }
        const std::vector<int> back(xs.rbegin(), xs.rend());
        xs.insert(xs.end(), back.begin(), back.end());
        xs.push_back(start.x());
        for (const int x : xs) {
            at.setX(x);
            QTest::mouseMove(handle, at);
            EXPECT_EQ(app->controls.posy_entry->text(), QString::number(c.start_y)) << "x " << x;
            EXPECT_EQ(canvas->mapTo(win, QPoint(0, 0)), canvas_at) << "x " << x;
            warned = warned || preview_note(probe())->isVisible();
        }
        QTest::mouseRelease(handle, Qt::LeftButton, {}, at);
        // The drag did run the caption off the picture, and back onto it where it started.
        EXPECT_TRUE(warned);
        EXPECT_FALSE(preview_note(probe())->isVisible());
        EXPECT_EQ(app->controls.posx_entry->text(), "20");
        EXPECT_EQ(app->controls.posy_entry->text(), QString::number(c.start_y));
    }
}

}  // namespace
}  // namespace vt
