// The main window as built at start-up: title, sizes, sections, every control with its initial
// value and enable state, the label beside each control, the menu bar and the web links.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>
#include <memory>

#include "app/keyboard.hpp"
#include "app/qt_paths.hpp"
#include "app/video_timestamp_app.hpp"
#include "base/paths.hpp"
#include "tests/app/app_fixture.hpp"
#include "text/time_format.hpp"

namespace vt {
namespace {

// Inspects the widgets that the fixture has built through `app->controls` and `root`, and drives
// some of them with clicks, menu triggers and direct setters. Effects are read back from three
// places: the widgets themselves, the variables bound to them such as `output_mode`, and the lists
// in `dialogs`, which record the messages and addresses the program would have shown or opened.
// GoogleTest builds a new fixture for each test, so those lists are counted from the start of the
// test and grow with each step in it.
class MainWindowTest : public test::AppFixture {
protected:
    // Finds a label by its exact text, at any depth below the main window, and returns the first
    // match. A missing label records a failure without ending the test, and the caller then gets
    // null.
    QLabel* label(const QString& text) {
        for (auto* l : root->findChildren<QLabel*>()) {
            if (l->text() == text) {
                return l;
            }
        }
        ADD_FAILURE() << "no label " << text.toStdString();
        return nullptr;
    }
};

TEST_F(MainWindowTest, TitleAndSizes) {
    EXPECT_EQ(root->windowTitle(), QString::fromUtf8(APP_TITLE));
    // The prefix is spelled out with its two trailing spaces, so a change to the constant alone
    // cannot alter the start of the title unnoticed.
    EXPECT_TRUE(root->windowTitle().startsWith("岚栖映记-单文件版  "));
    // 880 x 620 (minimum 860 x 580), grown only as far as the platform's fonts need.
    EXPECT_GE(root->width(), 880);
    // Sizes are checked as lower bounds because wider fonts may enlarge the window; an exact
    // comparison would depend on the machine.
    EXPECT_GE(root->height(), 620);
    EXPECT_GE(root->minimumWidth(), 860);
    EXPECT_GE(root->minimumHeight(), 580);
}

TEST_F(MainWindowTest, NoControlIsCutOff) {
    // The layout gives widgets their final geometry once the window is shown and its events are
    // handled. Measured earlier, the widths would mean nothing.
    root->show();
    QApplication::processEvents();
    for (auto* w : root->centralWidget()->findChildren<QWidget*>()) {
        if (w->isVisible() && !w->children().isEmpty()) {
            continue;  // holders and sections
        }
        // Labels and buttons have fixed text that gets clipped when space is short; check boxes
        // and radio buttons count as buttons here. Entries and lists are not measured, as their
        // content can scroll or be opened.
        if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) {
            // Both kinds have a `text` property, so reading it by name avoids a cast for each.
            SCOPED_TRACE(w->objectName().toStdString() + " " +
                         w->property("text").toString().toStdString());
            EXPECT_GE(w->width(), w->minimumSizeHint().width());
        }
    }
}

TEST_F(MainWindowTest, FourTitledSectionsInOrder) {
    QStringList titles;
    // The titles come in the order of the object tree, not by position on screen, so adding the
    // sections to the window in another order changes this list.
    for (auto* box : root->findChildren<QGroupBox*>()) {
        titles << box->title();
    }
    EXPECT_EQ(titles, QStringList({"视频文件（支持拖入）", "时间", "时间戳样式", "文字扩展"}));
}

TEST_F(MainWindowTest, EntriesStartWithTheirValues) {
    struct Case {
        QLineEdit* entry;
        const char* text;
        const char* label;  // the label beside it (its buddy), or null
    };
    // X and Y share one label, whose buddy is the X entry; the Y entry therefore has null for its
    // label.
    const Case cases[] = {
        {app->controls.input_entry, "", "输入视频:"},
        {app->controls.output_entry, "", "输出位置:"},
        {app->controls.start_entry, "2025-08-07 14:01:00", "起始时间:"},
        {app->controls.format_entry, "%Y-%m-%d %H:%M:%S", "时间格式:"},
        {app->controls.posx_entry, "20", "位置(X,Y):"},
        {app->controls.posy_entry, "40", nullptr},
        {app->controls.font_entry, "1.0", "字体大小(缩放):"},
        {app->controls.font_pt_entry, "0", "字体字号(pt):"},
        {app->controls.stroke_entry, "0", "描边宽度:"},
        {app->controls.custom_entry, "", "自定义文字:"},
        {app->controls.sep_entry, " ", "分隔符:"},
        {app->controls.jagged_entry, "0", "锯齿强度(0-10):"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_NE(c.entry, nullptr);
        EXPECT_EQ(c.entry->text(), QString::fromUtf8(c.text));
        EXPECT_TRUE(c.entry->isEnabled());
        if (c.label) {
            auto* l = label(QString::fromUtf8(c.label));
            ASSERT_NE(l, nullptr);
            // The buddy link ties a label to its control for keyboard focus and for screen
            // readers, which standing side by side in the layout does not do.
            EXPECT_EQ(l->buddy(), c.entry);
        }
    }
    // The output entry was found enabled in the loop above and is read-only as well: its text can
    // be selected and copied but not typed over.
    EXPECT_TRUE(app->controls.output_entry->isReadOnly());
    EXPECT_FALSE(app->controls.input_entry->isReadOnly());
}

TEST_F(MainWindowTest, ListsChecksAndButtonsStartAsSet) {
    QStringList formats;
    for (int i = 0; i < app->controls.format_combo->count(); ++i) {
        formats << app->controls.format_combo->itemText(i);
    }
    // This has to be fatal: the loop below indexes `formats` by positions in
    // `COMMON_TIME_FORMATS`, and a shorter list would be read past its end.
    ASSERT_EQ(formats.size(), static_cast<int>(COMMON_TIME_FORMATS.size()));
    for (std::size_t i = 0; i < COMMON_TIME_FORMATS.size(); ++i) {
        EXPECT_EQ(formats[static_cast<int>(i)].toStdString(), COMMON_TIME_FORMATS[i]);
    }
    EXPECT_EQ(app->controls.format_combo->currentText(), "%Y-%m-%d %H:%M:%S");
    EXPECT_FALSE(app->controls.format_combo->isEditable());
    EXPECT_EQ(label("常用格式:")->buddy(), app->controls.format_combo);

    QStringList modes;
    for (int i = 0; i < app->controls.pos_mode_combo->count(); ++i) {
        modes << app->controls.pos_mode_combo->itemText(i);
    }
    EXPECT_EQ(modes, QStringList({"自定义", "左上", "右上", "左下", "右下"}));
    EXPECT_EQ(app->controls.pos_mode_combo->currentText(), "自定义");
    // The list's text and the bound variable are checked separately, since either could start with
    // a different value from the other.
    EXPECT_EQ(app->position_mode.get(), PositionMode::Custom);
    EXPECT_EQ(label("常用位置:")->buddy(), app->controls.pos_mode_combo);
    EXPECT_EQ(label("字体:")->buddy(), app->controls.font_combo);

    EXPECT_TRUE(app->controls.chk_keep_ext->isChecked());
    EXPECT_TRUE(app->controls.chk_keep_ext->isEnabled());
    EXPECT_EQ(app->controls.chk_keep_ext->text(), "保持原格式");
    EXPECT_TRUE(app->controls.radio_burn_in->isChecked());
    EXPECT_FALSE(app->controls.radio_mkv->isChecked());
    EXPECT_EQ(app->controls.radio_burn_in->text(), "硬字幕（速度慢，效果统一，推荐）");
    EXPECT_EQ(app->controls.radio_mkv->text(), "MKV（速度快，效果不统一，不推荐）");
    EXPECT_EQ(app->output_mode.get(), OutputMode::BurnIn);

    EXPECT_FALSE(app->controls.chk_weekday->isChecked());
    EXPECT_EQ(app->controls.chk_weekday->text(), "添加星期（仅当时间含日期时才显示）");
    EXPECT_FALSE(app->controls.chk_weekday_right->isChecked());
    EXPECT_FALSE(app->controls.chk_weekday_right->isEnabled());  // weekday is off
    EXPECT_EQ(app->controls.chk_weekday_right->text(), "星期插在日期右侧");
    EXPECT_FALSE(app->controls.chk_custom_right->isChecked());
    EXPECT_EQ(app->controls.chk_custom_right->text(), "自定义文字在日期右侧");

    // Button texts end in a mnemonic marker of the form "(&X)", which is removed so that a change
    // of letter does not break the comparison.
    EXPECT_EQ(without_mnemonic(app->controls.btn_font_color->text()), "选择");
    EXPECT_TRUE(app->controls.btn_font_color->isEnabled());
    EXPECT_EQ(label("字体颜色:")->buddy(), app->controls.btn_font_color);
    EXPECT_FALSE(app->controls.btn_stroke_color->isEnabled());  // outline width 0
    EXPECT_EQ(label("描边颜色:")->buddy(), app->controls.btn_stroke_color);
    EXPECT_TRUE(app->controls.font_label->text().startsWith("当前字体: "));

    EXPECT_EQ(without_mnemonic(app->controls.btn_preview->text()), "打开预览");
    EXPECT_EQ(without_mnemonic(app->controls.btn_start->text()), "开始处理");
    EXPECT_EQ(without_mnemonic(app->controls.btn_stop->text()), "停止");
    EXPECT_EQ(without_mnemonic(app->controls.btn_buy->text()), "批量版获取");
    EXPECT_TRUE(app->controls.btn_start->isEnabled());
    // Stop is enabled even though no job is running.
    EXPECT_TRUE(app->controls.btn_stop->isEnabled());
    EXPECT_EQ(app->controls.progress->minimum(), 0);
    EXPECT_EQ(app->controls.progress->maximum(), 100);
    EXPECT_EQ(app->controls.progress->value(), 0);
    EXPECT_EQ(app->controls.progress->width(), 240);
}

TEST_F(MainWindowTest, MenuBarHoldsThreePlainEntries) {
    const auto actions = root->menuBar()->actions();
    // Fatal, because the entries are indexed below.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "批量版介绍");
    EXPECT_EQ(actions[1]->text(), "合规与使用声明");
    EXPECT_EQ(actions[2]->text(), "许可信息");
    for (auto* a : actions) {
        // An action without a submenu does its work as soon as it is chosen.
        EXPECT_EQ(a->menu(), nullptr);
    }
    actions[0]->trigger();
    ASSERT_EQ(dialogs.opened_urls.size(), 1u);
    EXPECT_EQ(dialogs.opened_urls[0], QUrl(QString::fromUtf8(BATCH_INTRO_URL)));
}

// "许可信息" opens the licences folder's README.txt beside the program (the build puts the
// resource folders there); where nothing can open it, a message names the folder.
TEST_F(MainWindowTest, LicencesEntryOpensTheLicencesReadme) {
    const auto readme = resource_dir() / "licenses" / "README.txt";
    // The file must exist first, or the address compared below would point at nothing.
    ASSERT_TRUE(std::filesystem::is_regular_file(readme));
    root->menuBar()->actions().at(2)->trigger();
    ASSERT_EQ(dialogs.opened_urls.size(), 1u);
    EXPECT_EQ(dialogs.opened_urls[0], QUrl::fromLocalFile(to_qstring(readme)));
    EXPECT_TRUE(dialogs.messages.empty());

    dialogs.url_opens = false;
    app->show_licenses();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].title, "许可信息");
    EXPECT_EQ(dialogs.messages[0].text,
              "各组件的许可证在此文件夹中：" + to_qstring(readme.parent_path()));
}

TEST_F(MainWindowTest, WebLinks) {
    QTest::mouseClick(app->controls.btn_buy, Qt::LeftButton);
    ASSERT_EQ(dialogs.opened_urls.size(), 1u);
    EXPECT_EQ(dialogs.opened_urls[0], QUrl(QString::fromUtf8(BATCH_BUY_URL)));
    EXPECT_TRUE(dialogs.messages.empty());

    // An empty address shows the tip instead of opening a browser.
    probe().open_url("   ", "tip text");
    // Three spaces count as an empty address, so a check for a zero-length string alone would not
    // be enough.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, MessageKind::Info);
    EXPECT_EQ(dialogs.messages[0].title, "提示");
    EXPECT_EQ(dialogs.messages[0].text, "tip text");
    // Still the one address from the button click: the blank one was never passed on.
    EXPECT_EQ(dialogs.opened_urls.size(), 1u);

    // A browser that cannot be started gives the error box.
    dialogs.url_opens = false;
    app->open_batch_intro_page();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    // Index 1, because the tip from the step before is still in the list.
    EXPECT_EQ(dialogs.messages[1].kind, MessageKind::Error);
    EXPECT_EQ(dialogs.messages[1].title, "打开失败");
    EXPECT_EQ(dialogs.messages[1].text, "无法打开链接，请检查系统默认浏览器设置或链接格式。");
}

TEST_F(MainWindowTest, CaptionReadsTheTextOptionsFromTheControls) {
    const DateTime dt{2025, 8, 7, 14, 1, 0, 0, {}};
    EXPECT_EQ(probe().caption(dt, "%Y-%m-%d %H:%M:%S"), "2025-08-07 14:01:00");

    app->controls.custom_entry->setText("X");
    app->controls.chk_weekday->setChecked(true);
    app->controls.chk_weekday_right->setChecked(true);
    // An empty pattern gives the same date and time form as the explicit one above. With a space
    // as separator, the custom text "X" comes first and the weekday splits the date from the time.
    EXPECT_EQ(probe().caption(dt, ""), "X 2025-08-07 星期四 14:01:00");

    app->controls.chk_custom_right->setChecked(true);
    app->controls.sep_entry->setText("|");
    // Moving the custom text to the right puts it after the time, at the very end, not directly
    // after the date. The separator also replaces the space between date and time, so all four
    // parts are joined by "|".
    EXPECT_EQ(probe().caption(dt, ""), "2025-08-07|星期四|14:01:00|X");
}

TEST_F(MainWindowTest, OutputModeRadioDrivesTheKeepContainerBox) {
    QTest::mouseClick(app->controls.radio_mkv, Qt::LeftButton);
    EXPECT_EQ(app->output_mode.get(), OutputMode::Mkv);
    // Keeping the container applies only to burn-in, so the box is disabled for MKV output; the
    // second click shows that the way back enables it again.
    EXPECT_FALSE(app->controls.chk_keep_ext->isEnabled());
    QTest::mouseClick(app->controls.radio_burn_in, Qt::LeftButton);
    EXPECT_EQ(app->output_mode.get(), OutputMode::BurnIn);
    EXPECT_TRUE(app->controls.chk_keep_ext->isEnabled());
}

}  // namespace
}  // namespace vt
