#pragma once
// Conversions between the toolkit's strings and the core's UTF-8 paths, done once at the edge.

#include <QString>
#include <filesystem>

namespace vt {

inline std::filesystem::path to_path(const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.constData()),
                                               static_cast<std::size_t>(utf8.size())));
}

inline QString to_qstring(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(s.data()),
                             static_cast<qsizetype>(s.size()));
}

}  // namespace vt
