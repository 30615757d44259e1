#pragma once
// Conversions between the toolkit's strings and the core's UTF-8 paths, done once at the edge.

#include <QDir>
#include <QString>
#include <filesystem>

#include "base/paths.hpp"

namespace vt {

inline std::filesystem::path to_path(const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    return path_from_utf8(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

// A path as the user reads it, in entries and messages: with the system's own separators
// (backslashes on Windows, where the dialogs and drops hand over forward slashes).
inline QString to_qstring(const std::filesystem::path& p) {
    return QDir::toNativeSeparators(QString::fromStdString(path_to_utf8(p)));
}

// A path as the user gives it, typed, pasted or dropped as text: white space around it and the
// double quotes that Windows' "复制为路径" puts around every path taken off (as the drop payload's
// pieces are), with the system's own separators. Quotes inside the text stay.
inline QString path_text_as_given(const QString& text) {
    QString s = text.trimmed();
    while (s.startsWith('"') || s.endsWith('"')) {
        s = s.mid(s.startsWith('"') ? 1 : 0);
        s.chop(s.endsWith('"') ? 1 : 0);
        s = s.trimmed();
    }
    return QDir::toNativeSeparators(s);
}

}  // namespace vt
