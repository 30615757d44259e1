#pragma once
// Conversions between the toolkit's strings and the core's UTF-8 paths, done once at the edge.

#include <QString>
#include <filesystem>

#include "base/paths.hpp"

namespace vt {

inline std::filesystem::path to_path(const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    return path_from_utf8(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

inline QString to_qstring(const std::filesystem::path& p) {
    return QString::fromStdString(path_to_utf8(p));
}

}  // namespace vt
