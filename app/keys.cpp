// The keys of both windows: mnemonics on the buttons, the shortcuts, and Tab in the order of
// the layout.

#include <QAbstractButton>
#include <QKeySequence>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>

#include "app/handler_guard.hpp"
#include "app/keyboard.hpp"
#include "app/preview_controller.hpp"
#include "app/video_timestamp_app.hpp"

namespace vt {
namespace {

struct Mnemonic {
    const char* text;  // the button's words
    char letter;
};

// Each window's own letters, unique within it.
constexpr Mnemonic MAIN_WINDOW_MNEMONICS[] = {
    {"浏览", 'B'},         {"修改", 'M'},       {"读取拍摄时间", 'R'}, {"预览此格式", 'F'},
    {"选择字体文件", 'O'}, {"底框颜色", 'X'},   {"打开预览", 'P'},     {"开始处理", 'S'},
    {"停止", 'T'},         {"批量版获取", 'G'}, {"清除校正", 'Z'},
};
constexpr Mnemonic PREVIEW_MNEMONICS[] = {
    {"保存截图", 'S'}, {"关闭", 'C'},     {"设为起点", 'I'},
    {"设为终点", 'O'}, {"清除范围", 'L'}, {"按画面校准…", 'A'},
};

template <std::size_t N>
void add_mnemonics(QWidget* window, const Mnemonic (&table)[N]) {
    for (auto* button : window->findChildren<QAbstractButton*>()) {
        if (button->window() != window) {
            continue;
        }
        for (const Mnemonic& m : table) {
            if (button->text() == QString::fromUtf8(m.text)) {
                add_mnemonic(button, QChar::fromLatin1(m.letter));
            }
        }
    }
}

QPushButton* button_named(QWidget* window, const char* text) {
    for (auto* button : window->findChildren<QPushButton*>()) {
        if (without_mnemonic(button->text()) == QString::fromUtf8(text)) {
            return button;
        }
    }
    return nullptr;
}

}  // namespace

void VideoTimestampApp::_init_keys() {
    add_mnemonics(root, MAIN_WINDOW_MNEMONICS);
    // The two colour buttons read "选择" alike; each takes its own letter.
    add_mnemonic(controls.btn_font_color, QLatin1Char('C'));
    add_mnemonic(controls.btn_stroke_color, QLatin1Char('K'));
    _add_window_shortcuts(root);
    // A scroll area round the form is no stop of its own: Tab goes to the controls in it, and
    // it scrolls to show the one with the focus.
    for (auto* area : root->findChildren<QScrollArea*>()) {
        area->setFocusPolicy(Qt::NoFocus);
    }
    tab_in_layout_order(root->centralWidget());
}

void VideoTimestampApp::_add_window_shortcuts(QWidget* window) {
    auto* open = new QShortcut(QKeySequence::Open, window);
    connect(open, &QShortcut::activated, this, guarded("select_input", [this] { select_input(); }));
    // Ctrl+Enter on the main keys and on the keypad.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* start = new QShortcut(keys, window);
        connect(start, &QShortcut::activated, this, guarded("start_processing", [this] {
                    if (controls.btn_start->isEnabled()) {
                        start_processing();
                    }
                }));
    }
    auto* stop = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    connect(stop, &QShortcut::activated, this,
            guarded("stop_processing", [this] { _ask_to_stop(); }));
}

void VideoTimestampApp::_add_preview_keys() {
    QWidget* window = preview_->window();
    if (window == nullptr || window->property("vt_keys").toBool()) {
        return;
    }
    window->setProperty("vt_keys", true);
    add_mnemonics(window, PREVIEW_MNEMONICS);
    if (QPushButton* still = button_named(window, "保存截图")) {
        auto* save = new QShortcut(QKeySequence::Save, window);
        connect(save, &QShortcut::activated, still, &QPushButton::click);
    }
    _add_window_shortcuts(window);
    tab_in_layout_order(window);
}

void VideoTimestampApp::_ask_to_stop() {
    // Esc is easily pressed by mistake: a running job stops only when the user says so.
    if (!job_running()) {
        return;
    }
    const int choice = dialogs_->ask(root, "提示", "确定要停止处理吗？未完成的输出文件将被删除。",
                                     {"停止处理", "继续处理"}, 1);
    if (choice == 0 && job_running()) {
        stop_processing();
    }
}

}  // namespace vt
