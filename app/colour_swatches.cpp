// The colour buttons show their colour: a small swatch beside the words, redrawn whenever the
// colour changes (a chooser, the kept settings).

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "app/video_timestamp_app.hpp"

namespace vt {
namespace {

constexpr int SWATCH = 16;

// A square of `colour` with a grey edge, so black and white show on any button.
QIcon swatch_of(const Bgr& colour) {
    QPixmap pixmap(SWATCH, SWATCH);
    pixmap.fill(QColor(colour.r, colour.g, colour.b));
    QPainter painter(&pixmap);
    painter.setPen(QColor(128, 128, 128));
    painter.drawRect(0, 0, SWATCH - 1, SWATCH - 1);
    return QIcon(pixmap);
}

}  // namespace

void VideoTimestampApp::_init_colour_swatches() {
    const struct {
        QPushButton* button;
        ToolkitVar<Bgr>* colour;
    } swatches[] = {
        {controls.btn_font_color, &color},
        {controls.btn_stroke_color, &stroke_color},
        {controls.btn_box_color, &box_color},
    };
    for (const auto& s : swatches) {
        s.button->setIconSize(QSize(SWATCH, SWATCH));
        s.button->setIcon(swatch_of(s.colour->get()));
        s.colour->on_write(
            [button = s.button, colour = s.colour] { button->setIcon(swatch_of(colour->get())); });
    }
}

}  // namespace vt
