/*
 * Qt resources supply one PNG per size, such as `:/icons/16x16/video_timestamp_add.png` for 16.
 */
#include "app/app_icon.hpp"

namespace vt {

QIcon app_icon() {
    QIcon icon;
    for (int size : APP_ICON_SIZES) {
        icon.addFile(QString(":/icons/%1x%1/video_timestamp_add.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace vt
