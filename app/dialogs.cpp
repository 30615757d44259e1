/*
 * Shows modal Qt dialogs and turns Qt's answers into plain values, so callers handle no dialog
 * objects. The dialog calls keep no state between them and return only once the user has answered.
 * Giving up shows in the result: an empty path, no value, false or -1.
 */
#include "app/dialogs.hpp"

#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace vt {

QString Dialogs::open_file(QWidget* parent, const QString& title, const QString& filter,
                           const QString& folder) {
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

QString Dialogs::save_file(QWidget* parent, const QString& title, const QString& filter,
                           const QString& default_suffix, const QString& start) {
    // Built by hand because the static getSaveFileName takes no default suffix.
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(default_suffix);
    if (!start.isEmpty()) {
        // A start that is not an existing folder counts as a file, whether or not it exists:
        // /videos/out.mp4 opens /videos with out.mp4 filled in.
        const QFileInfo info(start);
        if (info.isDir()) {
            dialog.setDirectory(start);
        } else {
            dialog.setDirectory(info.absolutePath());
            dialog.selectFile(info.fileName());
        }
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front();
}

std::optional<QColor> Dialogs::choose_color(QWidget* parent, const QString& title,
                                            const QColor& initial) {
    const QColor c = QColorDialog::getColor(initial, parent, title);
    // Qt reports a cancelled chooser as an invalid colour.
    if (!c.isValid()) {
        return std::nullopt;
    }
    return c;
}

void Dialogs::message(QWidget* parent, MessageKind kind, const QString& title,
                      const QString& text) {
    switch (kind) {
        case MessageKind::Info:
            QMessageBox::information(parent, title, text);
            break;
        case MessageKind::Warning:
            QMessageBox::warning(parent, title, text);
            break;
        case MessageKind::Error:
            QMessageBox::critical(parent, title, text);
            break;
    }
}

// Enter takes OK; Esc or closing the box counts as Cancel and gives false.
bool Dialogs::ask_ok_cancel(QWidget* parent, const QString& title, const QString& text) {
    return QMessageBox::question(parent, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

std::optional<QString> Dialogs::ask_text(QWidget* parent, const QString& title,
                                         const QString& label, const QString& initial) {
    // Tells an accepted empty line, returned as an empty string, from a cancelled dialog, whose
    // text is empty too.
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
    if (!ok) {
        return std::nullopt;
    }
    return text;
}

int Dialogs::ask(QWidget* parent, const QString& title, const QString& text,
                 const QStringList& choices, int default_choice) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    // Kept in the order of `choices`, so a button's place here is the index to return.
    QList<QAbstractButton*> buttons;
    for (const QString& choice : choices) {
        const bool cancel = choice == QStringLiteral("取消");
        QPushButton* b =
            box.addButton(choice, cancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        if (cancel) {
            box.setEscapeButton(b);
        }
        buttons.push_back(b);
    }
    if (default_choice >= 0 && default_choice < buttons.size()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons[default_choice]));
    }
    box.exec();
    // With no clicked button indexOf gives -1. Esc counts as a click on the escape button, so for
    // 替换, 另存为新文件, 取消 it gives 2, and a caller must take both results as cancelled.
    return static_cast<int>(buttons.indexOf(box.clickedButton()));
}

bool Dialogs::open_url(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

}  // namespace vt
