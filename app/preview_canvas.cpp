#include "app/preview_canvas.hpp"

#include <QMouseEvent>
#include <QPainter>

#include "app/preview_controller.hpp"

namespace vt {

PreviewCanvas::PreviewCanvas(PreviewController* preview, QWidget* parent)
    : QWidget(parent), preview_(preview) {
    setFocusPolicy(Qt::NoFocus);
    // Every pixel is painted here; nothing behind needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewCanvas::show_image(const QImage& image, QPoint offset) {
    image_ = image;
    offset_ = offset;
    update();
}

void PreviewCanvas::clear_image() {
    image_ = QImage();
    offset_ = {};
    update();
}

void PreviewCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.fillRect(dirty, QColor(BACKGROUND));
    if (!image_.isNull()) {
        // Only the part under the dirty area: at high zoom the image is far larger than the
        // canvas. An image made at the screen's pixel density (its device pixel ratio above 1)
        // covers fewer window pixels than it has pixels, and is painted one image pixel to one
        // screen pixel.
        const qreal ratio = image_.devicePixelRatio();
        const QRectF placed(QPointF(offset_), image_.deviceIndependentSize());
        const QRectF target = QRectF(dirty).intersected(placed);
        if (!target.isEmpty()) {
            const QRectF source((target.topLeft() - placed.topLeft()) * ratio,
                                target.size() * ratio);
            painter.drawImage(target, image_, source);
        }
    }
}

void PreviewCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && preview_) {
        const QPoint p = event->position().toPoint();
        preview_->_on_preview_mouse_down(p.x(), p.y());
    }
}

void PreviewCanvas::mouseMoveEvent(QMouseEvent* event) {
    // A move event carries no button of its own, so the set of held buttons is tested instead of
    // button().
    if ((event->buttons() & Qt::LeftButton) && preview_) {
        const QPoint p = event->position().toPoint();
        preview_->_on_preview_mouse_drag(p.x(), p.y());
    }
}

void PreviewCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && preview_) {
        preview_->_on_preview_mouse_up();
    }
}

}  // namespace vt
