/*
 * Walks a window's layouts depth first to list the widgets Tab can reach, then links neighbours in
 * that list. The collect functions call each other: a layout hands over its items, an item its
 * widget or nested layout, a widget its own layout. They append to one shared vector, so visiting
 * order becomes Tab order. The mnemonic functions work on button text alone.
 */
#include "app/keyboard.hpp"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLayout>
#include <QRegularExpression>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>
#include <tuple>
#include <vector>

namespace vt {
namespace {

void collect_layout(QLayout* layout, std::vector<QWidget*>& out);

void collect_widget(QWidget* w, std::vector<QWidget*>& out) {
    // Null covers a scroll area that has no page; a separate window has its own Tab chain.
    if (w == nullptr || w->isWindow()) {
        return;
    }
    if (auto* area = qobject_cast<QScrollArea*>(w)) {
        collect_widget(area->widget(), out);
        return;
    }
    if (w->focusPolicy() & Qt::TabFocus) {
        out.push_back(w);
    }
    // A control's own parts (a spin box's entry) are not laid out by the program's layouts.
    if (w->layout() != nullptr) {
        collect_layout(w->layout(), out);
    }
}

void collect_item(QLayoutItem* item, std::vector<QWidget*>& out) {
    if (item == nullptr) {
        return;
    }
    if (QWidget* w = item->widget()) {
        collect_widget(w, out);
    } else if (QLayout* sub = item->layout()) {
        collect_layout(sub, out);
    }
}

void collect_layout(QLayout* layout, std::vector<QWidget*>& out) {
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        std::vector<std::tuple<int, int, int>> cells;  // row, column, index
        for (int i = 0; i < grid->count(); ++i) {
            int row = 0;
            int column = 0;
            int rows = 0;
            int columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            cells.emplace_back(row, column, i);
        }
        // The index comes last in the tuple, so items sharing a cell keep their insertion order.
        // Items added at (1,0), (0,1), (0,0) are visited as 2, 1, 0.
        std::sort(cells.begin(), cells.end());
        for (const auto& [row, column, index] : cells) {
            collect_item(grid->itemAt(index), out);
        }
        return;
    }
    for (int i = 0; i < layout->count(); ++i) {
        collect_item(layout->itemAt(i), out);
    }
}

}  // namespace

void add_mnemonic(QAbstractButton* button, QChar letter) {
    // Stripping first keeps markers from piling up: "停止(&T)" given X becomes "停止(&X)".
    button->setText(QStringLiteral("%1(&%2)").arg(without_mnemonic(button->text()), letter));
}

QString without_mnemonic(const QString& text) {
    static const QRegularExpression marker(QStringLiteral("\\(&.\\)$"));
    QString plain = text;
    plain.remove(marker);
    return plain;
}

void tab_in_layout_order(QWidget* top) {
    std::vector<QWidget*> order;
    if (top->layout() != nullptr) {
        collect_layout(top->layout(), order);
    }
    // Starting at 1 leaves an empty or one-widget list without any call.
    for (std::size_t i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

}  // namespace vt
