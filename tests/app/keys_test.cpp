// The keys of both windows on the real widgets: every button has its own mnemonic and Alt with
// its letter presses it; Ctrl+O, Ctrl+Enter, Esc and (in the preview) Ctrl+S do what they say;
// Tab goes through the controls in the order they are laid out.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <map>
#include <set>

#include "app/keyboard.hpp"
#include "app/qt_paths.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/app/wait_within.hpp"

namespace vt::test {
namespace {

namespace fs = std::filesystem;

// Shows `window` and makes it the active one, as when the user works in it.
bool activate(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window, 5000);
}

// The push buttons of `window` itself (not of windows it owns).
std::vector<QPushButton*> buttons_of(QWidget* window) {
    std::vector<QPushButton*> found;
    for (auto* b : window->findChildren<QPushButton*>()) {
        if (b->window() == window) {
            found.push_back(b);
        }
    }
    return found;
}

class KeysTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        clip = dir / "clip.mp4";
        ASSERT_TRUE(make_clip(clip, 160, 120, 25, 1, false));
    }

    // The mnemonic letter of `button`'s text; 0 when it has none.
    static QChar letter_of(const QAbstractButton* button) {
        static const QRegularExpression marker(QStringLiteral("\\(&(.)\\)$"));
        const auto match = marker.match(button->text());
        return match.hasMatch() ? match.captured(1).at(0).toUpper() : QChar();
    }

    TempDir dir;
    fs::path clip;
};

TEST_F(KeysTest, EveryButtonHasItsOwnMnemonicAndAltWithItsLetterPressesIt) {
    choose_input(clip);
    QWidget* preview = probe().preview_window();
    ASSERT_NE(preview, nullptr);
    for (QWidget* window : {static_cast<QWidget*>(root), preview}) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        ASSERT_TRUE(activate(window));
        std::map<QChar, QString> taken;
        auto buttons = buttons_of(window);
        ASSERT_GE(buttons.size(), 5u);
        for (QPushButton* b : buttons) {
            const QChar letter = letter_of(b);
            ASSERT_FALSE(letter.isNull()) << b->text().toStdString() << " has no mnemonic";
            EXPECT_TRUE(taken.emplace(letter, b->text()).second)
                << b->text().toStdString() << " shares its letter with "
                << taken[letter].toStdString();
        }
        // "关闭" last: it closes the window.
        std::stable_partition(buttons.begin(), buttons.end(), [](QPushButton* b) {
            return without_mnemonic(b->text()) != QStringLiteral("关闭");
        });
        for (QPushButton* b : buttons) {
            SCOPED_TRACE(b->text().toStdString());
            if (!b->isEnabled()) {
                continue;  // the outline colour while the outline width is 0
            }
            QSignalSpy clicked(b, &QAbstractButton::clicked);
            ASSERT_TRUE(activate(window));
            QTest::keyClick(window, static_cast<Qt::Key>(letter_of(b).unicode()), Qt::AltModifier);
            // A mnemonic presses the button as a click shows it, for a moment.
            EXPECT_WITHIN(2000, clicked.count() == 1);
            // A job started by "开始处理" ends before the next button.
            ASSERT_TRUE(wait_for_job_end());
        }
    }
    EXPECT_EQ(probe().preview_window(), nullptr);  // "关闭" closed it
}

TEST_F(KeysTest, ShortcutsDoWhatTheySayInBothWindows) {
    choose_input(clip);
    QWidget* preview = probe().preview_window();
    ASSERT_NE(preview, nullptr);
    struct Case {
        const char* keys;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool main_window;
        bool preview_window;
    } cases[] = {
        {"Ctrl+O", Qt::Key_O, Qt::ControlModifier, true, true},
        {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, true, true},
        {"Ctrl+Enter on the keypad", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, true,
         true},
        {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, false, true},
    };
    for (const Case& c : cases) {
        for (QWidget* window : {static_cast<QWidget*>(root), preview}) {
            const bool here = window == root ? c.main_window : c.preview_window;
            SCOPED_TRACE(std::string(c.keys) + " in " + window->windowTitle().toStdString());
            const auto opened = dialogs.open_folders.size();
            const auto saved = dialogs.save_starts.size();
            const auto messages = dialogs.messages.size();
            ASSERT_TRUE(activate(window));
            QTest::keyClick(window, c.key, c.modifiers);
            const std::string keys = c.keys;
            if (keys == "Ctrl+O") {
                EXPECT_EQ(dialogs.open_folders.size(), opened + (here ? 1 : 0));
            } else if (keys == "Ctrl+S") {
                // The still's save dialog, named after the input and the caption's time.
                ASSERT_EQ(dialogs.save_starts.size(), saved + (here ? 1 : 0));
                if (here) {
                    EXPECT_TRUE(dialogs.save_starts.back().contains("clip_"))
                        << dialogs.save_starts.back().toStdString();
                }
            } else {
                // A job runs and ends with its "完成".
                ASSERT_TRUE(wait_for_job_end());
                ASSERT_EQ(dialogs.messages.size(), messages + 1);
                EXPECT_EQ(dialogs.messages.back().title, "完成");
            }
        }
    }
}

TEST_F(KeysTest, EscAsksBeforeItStopsAJob) {
    const fs::path long_clip = dir / "long.mp4";
    // Long enough that the job is still running after three questions, however fast it encodes:
    // it is stopped at the third.
    ASSERT_TRUE(make_clip(long_clip, 320, 240, 25, 120.0, false));
    choose_input(long_clip);
    ASSERT_TRUE(activate(root));
    // No job: Esc asks nothing.
    QTest::keyClick(root, Qt::Key_Escape);
    EXPECT_TRUE(dialogs.choice_questions.empty());

    QTest::mouseClick(app->controls.btn_start, Qt::LeftButton);
    ASSERT_WITHIN(30000, app->controls.progress->value() >= 1 || !app->job_running());
    ASSERT_TRUE(app->job_running());
    struct Step {
        QWidget* window;
        const char* answer;
        bool stops;
    } steps[] = {
        {root, "继续处理", false},
        {probe().preview_window(), "", false},  // the box closed without a choice
        {probe().preview_window(), "停止处理", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.answer);
        const auto asked = dialogs.choice_questions.size();
        dialogs.choice_answers.push_back(QString::fromUtf8(step.answer));
        ASSERT_TRUE(activate(step.window));
        QTest::keyClick(step.window, Qt::Key_Escape);
        ASSERT_EQ(dialogs.choice_questions.size(), asked + 1);
        const auto& q = dialogs.choice_questions.back();
        EXPECT_EQ(q.choices, QStringList({"停止处理", "继续处理"}));
        EXPECT_EQ(q.choices[q.default_choice], "继续处理");  // Enter does not stop it
        if (!step.stops) {
            QTest::qWait(200);
            EXPECT_TRUE(app->job_running());
        }
    }
    ASSERT_TRUE(wait_for_job_end());
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back().title, "已停止");
}

// Visits every control of `window` with Tab from its first, and checks that each comes after
// the one before in reading order (the same row further right, or a lower row) and that every
// control Tab can reach is met once.
void expect_tab_in_reading_order(QWidget* window, QWidget* first) {
    ASSERT_TRUE(activate(window));
    first->setFocus(Qt::TabFocusReason);
    ASSERT_WITHIN(5000, QApplication::focusWidget() == first);
    const auto control_of = [](QWidget* w) -> QWidget* {
        // A spin box's focus sits in its own entry.
        if (w && w->parentWidget() && qobject_cast<QAbstractSpinBox*>(w->parentWidget())) {
            return w->parentWidget();
        }
        return w;
    };
    std::vector<QWidget*> visited{first};
    for (int i = 0; i < 200; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = control_of(QApplication::focusWidget());
        ASSERT_NE(now, nullptr);
        if (now == first) {
            break;
        }
        if (now == visited.back()) {
            continue;  // a note with links: Tab goes from link to link inside it
        }
        visited.push_back(now);
    }
    const auto rect_of = [window](QWidget* w) {
        return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    };
    for (std::size_t i = 1; i < visited.size(); ++i) {
        const QRect a = rect_of(visited[i - 1]);
        const QRect b = rect_of(visited[i]);
        const bool same_row = b.center().y() >= a.top() && b.center().y() <= a.bottom();
        const bool lower = b.top() >= a.center().y();
        EXPECT_TRUE((same_row && b.left() > a.left()) || (!same_row && lower))
            << visited[i - 1]->metaObject()->className() << " "
            << visited[i - 1]->accessibleName().toStdString() << " at (" << a.x() << ", " << a.y()
            << ") is followed by " << visited[i]->metaObject()->className() << " "
            << visited[i]->accessibleName().toStdString() << " at (" << b.x() << ", " << b.y()
            << ")";
    }
    // Every control the user can reach with Tab, once each.
    std::set<QWidget*> expected;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisible() || !w->isEnabled() ||
            !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() != nullptr) {
            continue;
        }
        if (qobject_cast<QAbstractSpinBox*>(w->parentWidget())) {
            continue;  // a spin box's own entry
        }
        if (auto* radio = qobject_cast<QRadioButton*>(w); radio && !radio->isChecked()) {
            continue;  // Tab enters a group of radio buttons at the checked one
        }
        expected.insert(w);
    }
    const std::set<QWidget*> met(visited.begin(), visited.end());
    EXPECT_EQ(met.size(), visited.size()) << "a control was met twice";
    for (QWidget* w : expected) {
        const auto* button = qobject_cast<QAbstractButton*>(w);
        EXPECT_TRUE(met.count(w)) << w->metaObject()->className() << " "
                                  << (button ? button->text() : w->accessibleName()).toStdString()
                                  << " never gets the focus";
    }
}

TEST_F(KeysTest, TabFollowsTheLayoutInBothWindows) {
    choose_input(clip);
    // Everything enabled that can be: the outline colour, the box's and the shadow's controls.
    app->controls.stroke_entry->clear();
    QTest::keyClicks(app->controls.stroke_entry, "2");
    app->controls.chk_box->setChecked(true);
    app->controls.chk_shadow->setChecked(true);
    app->controls.chk_weekday->setChecked(true);
    {
        SCOPED_TRACE("main window");
        expect_tab_in_reading_order(root, app->controls.input_entry);
    }
    {
        SCOPED_TRACE("preview window");
        QWidget* preview = probe().preview_window();
        ASSERT_NE(preview, nullptr);
        expect_tab_in_reading_order(preview, probe().size_list());
    }
}

}  // namespace
}  // namespace vt::test
