#include "app/qt_translations.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/qt_paths.hpp"
#include "base/paths.hpp"

namespace vt {

bool install_qt_chinese_translations(QCoreApplication& app) {
    const QString folders[] = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                               to_qstring(program_dir() / "translations")};
    for (const QString& folder : folders) {
        // Owned by the application object, which keeps using it until it is destroyed.
        auto* translator = new QTranslator(&app);
        if (translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
            return QCoreApplication::installTranslator(translator);
        }
        delete translator;
    }
    return false;
}

}  // namespace vt
