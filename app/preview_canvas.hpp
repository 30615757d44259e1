#pragma once
// The preview window's canvas: shows one image on a dark background and hands left-button
// presses, drags and releases to the preview. UI thread only.

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace vt {

class PreviewController;

class PreviewCanvas : public QWidget {
    Q_OBJECT

public:
    // Background behind and around the shown image.
    static constexpr const char* BACKGROUND = "#1f1f1f";

    // `preview` receives the mouse reports in canvas coordinates; it may die before the canvas.
    PreviewCanvas(PreviewController* preview, QWidget* parent);

    // Shows `image` (shared, not copied) with its top-left corner at `offset`; whatever lies
    // beyond the canvas is cut off.
    void show_image(const QImage& image, QPoint offset);
    // Shows the bare background.
    void clear_image();

    // The image on show (null when none) and where it sits.
    const QImage& image() const { return image_; }
    QPoint image_offset() const { return offset_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<PreviewController> preview_;
    QImage image_;
    QPoint offset_;
};

}  // namespace vt
