/*
 * Names form controls from their buddy labels in a single pass, so labels or buddies set
 * afterwards need another call.
 */
#include "app/accessible_names.hpp"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace vt {

void name_controls_after_labels(QWidget* root) {
    for (QLabel* label : root->findChildren<QLabel*>()) {
        QWidget* control = label->buddy();
        // With two labels for one control, the first non-empty text wins.
        if (control == nullptr || !control->accessibleName().isEmpty()) {
            continue;
        }
        if (!qobject_cast<QLineEdit*>(control) && !qobject_cast<QComboBox*>(control) &&
            !qobject_cast<QAbstractSlider*>(control) && !qobject_cast<QAbstractSpinBox*>(control)) {
            continue;
        }
        QString name = label->text().trimmed();
        // Handles the ASCII and the full-width colon; "Size :" becomes "Size " here and "Size"
        // after the last trim.
        while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A))) {
            name.chop(1);
        }
        control->setAccessibleName(name.trimmed());
    }
}

}  // namespace vt
