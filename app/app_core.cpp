// Shared pieces of the application object: the start time and pattern, caption text, fonts for
// the UI thread.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

#include "app/qt_paths.hpp"
#include "app/video_timestamp_app.hpp"
#include "base/numbers.hpp"
#include "base/paths.hpp"
#include "render/font.hpp"
#include "text/time_format.hpp"
#include "text/white_space.hpp"

namespace vt {
namespace {

// Widens the read-only list `combo` so that its longest entry shows whole in the box (its own
// style's measure of the box around a text), never narrower than `min_width` nor wider than
// `max_chars` average characters; an entry longer than that is shown whole in its tooltip.
void fit_to_longest_entry(QComboBox* combo, int min_width, int max_chars) {
    const QFontMetrics metrics = combo->fontMetrics();
    int text_width = 0;
    for (int i = 0; i < combo->count(); ++i) {
        text_width = std::max(text_width, metrics.horizontalAdvance(combo->itemText(i)));
    }
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = false;
    const QSize box = combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option,
                                                       QSize(text_width, metrics.height()), combo);
    const int most = metrics.horizontalAdvance(QLatin1Char('0')) * max_chars;
    combo->setFixedWidth(std::clamp(box.width(), min_width, std::max(min_width, most)));
}

}  // namespace

std::pair<DateTime, std::string> VideoTimestampApp::_start_time_and_pattern() {
    std::string pattern = _read_controls().pattern;
    const auto read = read_start_time(controls.start_entry->text().toStdString(), pattern);
    _show_start_note(read.has_value());
    return {read.value_or(now_local()), std::move(pattern)};
}

void VideoTimestampApp::_show_start_note(bool understood) {
    if (controls.start_note) {
        controls.start_note->setVisible(!understood);
    }
}

std::string VideoTimestampApp::_compose_display_text(const DateTime& dt,
                                                     const std::string& time_fmt) {
    return compose_display_text(dt, time_fmt, _read_controls().text);
}

void VideoTimestampApp::_pick_default_font() {
    const FontFace face = pick_default_face(fonts_map, resource_dir(), system_chinese_face);
    // A face other than the first of its collection gets an entry of its own, so the font list
    // can show which face is in use.
    if (face.index != 0 && !fonts_map.name_of(face)) {
        const auto family =
            font_resolver_->family_name_of(face.file, BASE_FONT_PIXEL_SIZE, face.index);
        const std::string stem = path_to_utf8(face.file.stem());
        fonts_map.add(
            family ? stem + " (" + *family + ")" : stem + " #" + std::to_string(face.index),
            face.file, face.index);
    }
    font.set(face);
}

void VideoTimestampApp::_set_font_label(const FontFace& face) {
    const std::filesystem::path& font_file = face.file;
    const int face_index = face.index;
    QString name = font_file.empty() ? QString("自动选择") : to_qstring(font_file.filename());
    QString text = "当前字体: " + name.left(40);
    const QString extension = to_qstring(font_file.extension()).toLower();
    if (!font_file.empty() && (face_index != 0 || extension == ".ttc")) {
        if (auto family =
                font_resolver_->family_name_of(font_file, BASE_FONT_PIXEL_SIZE, face_index)) {
            text += " (" + QString::fromStdString(*family) + ")";
        }
    }
    controls.font_label->setText(text);
}

void VideoTimestampApp::_fill_font_list() {
    QStringList names;
    for (const auto& [name, path] : fonts_map.entries()) {
        names << QString::fromStdString(name);
    }
    // Sorted by character code, as the catalogue's names are compared byte-wise.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toStdString() < b.toStdString(); });
    controls.font_combo->clear();
    controls.font_combo->addItems(names);
    // The name of the font in use is read whole, however long the file's name.
    fit_to_longest_entry(controls.font_combo, controls.font_combo->minimumWidth(), 48);
    for (int i = 0; i < controls.font_combo->count(); ++i) {
        controls.font_combo->setItemData(i, names[i], Qt::ToolTipRole);
    }
}

void VideoTimestampApp::_add_font_to_list(const std::string& name, const FontFace& face) {
    if (fonts_map.add(name, face.file, face.index)) {
        _fill_font_list();
        controls.font_combo->setCurrentText(QString::fromStdString(name));
    }
}

}  // namespace vt
