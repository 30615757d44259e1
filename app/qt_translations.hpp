#pragma once
// Qt's own texts (standard buttons, file and colour dialogs) in Simplified Chinese.

class QCoreApplication;

namespace vt {

// Installs Qt's Simplified Chinese translations into `app`: "qtbase_zh_CN" from Qt's own
// translations folder, else from the "translations" folder beside the program. Call once on the
// UI thread before the first window is built. False when neither folder holds them; the program
// then shows Qt's texts in English.
bool install_qt_chinese_translations(QCoreApplication& app);

}  // namespace vt
