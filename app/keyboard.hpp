#pragma once
// The keyboard in both windows: mnemonics on the buttons and Tab in the order of the layout.
// UI thread only.

#include <QChar>
#include <QString>

class QAbstractButton;
class QWidget;

namespace vt {

// Gives `button` the mnemonic Alt+`letter`: its text gains "(&X)", as Chinese programs show an
// underlined letter after the words.
void add_mnemonic(QAbstractButton* button, QChar letter);

// A button's text as it reads without its mnemonic ("开始处理(&S)" -> "开始处理").
QString without_mnemonic(const QString& text);

// Sets the Tab order of the controls inside `top` to the order of its layouts: a grid row by
// row, each row from left to right; a box layout in its own order; a nested layout, a titled
// section or the page of a scroll area where it stands. Controls outside any layout keep their
// place in the chain.
void tab_in_layout_order(QWidget* top);

}  // namespace vt
