#pragma once
// Standard dialogs and the browser, behind one seam: the application asks this object, and tests
// replace it so no test ever blocks on a modal dialog.

#include <QColor>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QWidget;

#include "base/types.hpp"  // MessageKind

namespace vt {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Open-file dialog starting in `folder` (empty: the dialog's own choice); empty when
    // cancelled. `filter` uses Qt's "Name (*.a *.b)" form.
    virtual QString open_file(QWidget* parent, const QString& title, const QString& filter,
                              const QString& folder = {});
    // Save-file dialog with a default suffix (without dot), opening at `start`: a file (its
    // folder shown, its name filled in) or a folder; empty: the dialog's own choice. Empty when
    // cancelled.
    virtual QString save_file(QWidget* parent, const QString& title, const QString& filter,
                              const QString& default_suffix, const QString& start = {});
    // Colour chooser; nothing when cancelled.
    virtual std::optional<QColor> choose_color(QWidget* parent, const QString& title,
                                               const QColor& initial);
    // Modal message box with one OK button.
    virtual void message(QWidget* parent, MessageKind kind, const QString& title,
                         const QString& text);
    // OK/Cancel question; true for OK.
    virtual bool ask_ok_cancel(QWidget* parent, const QString& title, const QString& text);
    // One line of text, starting with `initial`; nothing when cancelled.
    virtual std::optional<QString> ask_text(QWidget* parent, const QString& title,
                                            const QString& label, const QString& initial);
    // A question whose buttons say what they do: `choices` from left to right, the one at
    // `default_choice` taken by Enter; a choice named "取消" is also taken by Esc. Returns the
    // index of the choice, or -1 when the box was closed without one.
    virtual int ask(QWidget* parent, const QString& title, const QString& text,
                    const QStringList& choices, int default_choice = 0);
    // Asks the system to open the address in the default browser; false when it cannot.
    virtual bool open_url(const QUrl& url);
};

}  // namespace vt
