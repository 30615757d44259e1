// The style and text option handlers driven through the real widgets: typing, focus changes,
// clicks and the scripted file and colour choosers.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "app/qt_paths.hpp"
#include "tests/app/app_fixture.hpp"

namespace vt {
namespace {

// Exercises the style and caption option controls through widget events, then compares the values
// held by the app with what the widgets show. The helpers type into entries, send a focus loss and
// read the font list. File and colour choosers take their answers from queues in `dialogs`, so an
// answer has to be pushed before the click or call that opens the chooser; an empty queue acts as
// a cancelled dialog. Tests run as one sequence of steps, each building on the state the previous
// step left.
class StyleControlsTest : public test::AppFixture {
protected:
    // Replaces the entry's text by typing, as the user does (each key fires the handlers).
    static void retype(QLineEdit* entry, const QString& text) {
        // With everything selected the first key replaces the old text. Handlers see each stage:
        // retyping "120" passes through "1" and "12".
        entry->selectAll();
        // Typing an empty string sends no keys and would leave the selected text in place, so
        // Backspace deletes it.
        if (text.isEmpty()) {
            QTest::keyClick(entry, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(entry, text);
        }
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_EQ(entry->text(), text);
    }
    // Sends the event straight to the widget, so the result does not depend on the window being
    // active. Delivery is synchronous: the handlers have run when this returns.
    static void focus_out(QWidget* w) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w, &out);
    }
    // Keeps the order of the combo box, so comparing two results checks the order as well as the
    // names.
    QStringList font_names() const {
        QStringList names;
        for (int i = 0; i < app->controls.font_combo->count(); ++i) {
            names << app->controls.font_combo->itemText(i);
        }
        return names;
    }
};

TEST_F(StyleControlsTest, OutlineWidthDrivesTheOutlineColourButton) {
    ASSERT_FALSE(app->controls.btn_stroke_color->isEnabled());
    retype(app->controls.stroke_entry, "2");
    EXPECT_EQ(app->stroke_width.get(), 2);
    EXPECT_TRUE(app->controls.btn_stroke_color->isEnabled());

    // An empty entry keeps the last good width.
    retype(app->controls.stroke_entry, "");
    EXPECT_EQ(app->stroke_width.get(), 2);
    EXPECT_TRUE(app->controls.btn_stroke_color->isEnabled());
    retype(app->controls.stroke_entry, "x");
    EXPECT_EQ(app->stroke_width.get(), 2);
    EXPECT_TRUE(app->controls.btn_stroke_color->isEnabled());

    retype(app->controls.stroke_entry, "0");
    EXPECT_EQ(app->stroke_width.get(), 0);
    EXPECT_FALSE(app->controls.btn_stroke_color->isEnabled());
    // The button is already off after "0"; this shows that a negative width does not switch it on
    // again.
    retype(app->controls.stroke_entry, "-3");
    EXPECT_FALSE(app->controls.btn_stroke_color->isEnabled());
}

TEST_F(StyleControlsTest, TypingInXOrYMakesThePositionCustom) {
    pick_position_mode("右下");
    // Makes sure a preset is in force, so that the change to custom below can only come from the
    // focus loss.
    ASSERT_EQ(app->position_mode.get(), PositionMode::BottomRight);
    // Leaving X without typing is enough.
    focus_out(app->controls.posx_entry);
    EXPECT_EQ(app->position_mode.get(), PositionMode::Custom);
    EXPECT_EQ(app->controls.pos_mode_combo->currentText(), "自定义");

    // Pasted whole: typed key by key, "12" would already count.
    pick_position_mode("左上");
    app->controls.posx_entry->setText("12a");
    // End changes no text but is still a key press in the entry. "12a" is not a number: the mode
    // turns custom, yet X does not become 12 from the leading digits.
    QTest::keyClick(app->controls.posx_entry, Qt::Key_End);
    EXPECT_EQ(app->position.get(), (IntPair{20, 40}));
    EXPECT_EQ(app->position_mode.get(), PositionMode::Custom);

    // Spaces around the number are accepted, and each entry sets its own half of the pair: 120
    // from X, 75 from Y.
    retype(app->controls.posx_entry, " 120 ");
    retype(app->controls.posy_entry, "75");
    EXPECT_EQ(app->position.get(), (IntPair{120, 75}));
}

TEST_F(StyleControlsTest, WeekdayRightFollowsThePatternAndKeepsItsMark) {
    const DateTime thursday{2025, 8, 7, 14, 1, 0, 0, {}};
    ASSERT_FALSE(app->controls.chk_weekday_right->isEnabled());
    // The right-hand option needs both the weekday switched on and a date in the pattern. The
    // steps below take away one condition at a time.
    QTest::mouseClick(app->controls.chk_weekday, Qt::LeftButton);
    ASSERT_TRUE(app->weekday_enabled.get());
    ASSERT_TRUE(app->controls.chk_weekday_right->isEnabled());
    QTest::mouseClick(app->controls.chk_weekday_right, Qt::LeftButton);
    ASSERT_TRUE(probe().weekday_after_date().get());

    // A pattern without a date disables it while typing; the mark stays.
    retype(app->controls.format_entry, "%H:%M:%S");
    EXPECT_FALSE(app->controls.chk_weekday_right->isEnabled());
    EXPECT_TRUE(app->controls.chk_weekday_right->isChecked());

    // The date comes back, and with it the weekday after the date.
    retype(app->controls.format_entry, "%Y-%m-%d %H:%M:%S");
    EXPECT_TRUE(app->controls.chk_weekday_right->isEnabled());
    EXPECT_TRUE(app->controls.chk_weekday_right->isChecked());
    // The weekday lands between the date and the time, not at the end of the caption.
    EXPECT_EQ(probe().caption(thursday, "%Y-%m-%d %H:%M:%S"), "2025-08-07 星期四 14:01:00");

    // Choosing a time-only pattern from the list does the same.
    app->controls.format_combo->setCurrentText("%H:%M:%S");
    // Qt emits `activated` only for a user's choice, not for `setCurrentText`, so the signal is
    // sent by hand.
    emit app->controls.format_combo->activated(app->controls.format_combo->currentIndex());
    EXPECT_EQ(app->controls.format_entry->text(), "%H:%M:%S");
    EXPECT_FALSE(app->controls.chk_weekday_right->isEnabled());

    // An empty pattern means the default, which has a date.
    retype(app->controls.format_entry, "");
    EXPECT_TRUE(app->controls.chk_weekday_right->isEnabled());
    // Now the other condition goes: the pattern still has a date, but without the weekday the
    // option is disabled and again keeps its mark.
    QTest::mouseClick(app->controls.chk_weekday, Qt::LeftButton);
    EXPECT_FALSE(app->controls.chk_weekday_right->isEnabled());
    EXPECT_TRUE(app->controls.chk_weekday_right->isChecked());
}

TEST_F(StyleControlsTest, FontFileJoinsTheListOnce) {
    const auto dejavu = test::dejavu_sans();
    ASSERT_FALSE(dejavu.empty());
    test::TempDir dir;
    const auto chosen = dir / "Mmm_preview_font.ttf";
    std::filesystem::copy_file(dejavu, chosen);
    std::filesystem::create_directory(dir / "other");
    // Same file name in another folder, so both files would get the same name in the list.
    const auto same_name = dir.path() / "other" / "Mmm_preview_font.ttf";
    std::filesystem::copy_file(dejavu, same_name);
    const QStringList before = font_names();
    // The name must be new, or the count below could not grow by one.
    ASSERT_FALSE(before.contains("Mmm_preview_font"));

    dialogs.open_answers.push_back(QString::fromStdString(chosen.string()));
    app->select_font_file();
    const QStringList after = font_names();
    EXPECT_EQ(after.size(), before.size() + 1);
    QStringList sorted = after;
    // Orders by UTF-8 bytes, not by locale: capitals sort before small letters, and Chinese names
    // after ASCII ones.
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.toStdString() < b.toStdString(); });
    EXPECT_EQ(after, sorted);
    EXPECT_EQ(app->controls.font_combo->currentText(), "Mmm_preview_font");
    EXPECT_EQ(app->font.get().file, chosen);
    EXPECT_EQ(app->controls.font_label->text(), "当前字体: Mmm_preview_font.ttf");

    // The same name again, from the same or another file: the list stays as it is.
    dialogs.open_answers.push_back(QString::fromStdString(chosen.string()));
    app->select_font_file();
    EXPECT_EQ(font_names(), after);
    dialogs.open_answers.push_back(QString::fromStdString(same_name.string()));
    app->select_font_file();
    EXPECT_EQ(font_names(), after);
    // The list has one entry for both files, but the font in use is the file chosen last.
    EXPECT_EQ(app->font.get().file, same_name);

    // Cancelling the dialog changes nothing.
    app->select_font_file();
    EXPECT_EQ(app->font.get().file, same_name);
}

// A CJK collection chosen by file draws with its Simplified Chinese face, not its first
// (Japanese) one; a single-face file with its only face.
TEST_F(StyleControlsTest, ACollectionChosenByFileUsesItsSimplifiedChineseFace) {
    const auto noto = test::noto_sans_cjk();
    ASSERT_FALSE(noto.empty());
    test::TempDir dir;
    const auto chosen = dir / "我的 字体.ttc";
    std::filesystem::copy_file(noto, chosen);
    dialogs.open_answers.push_back(to_qstring(chosen));
    app->select_font_file();
    EXPECT_EQ(app->font.get().file, chosen);
    // Index 0 would be the collection's first face.
    EXPECT_NE(app->font.get().index, 0);
    EXPECT_EQ(app->controls.font_label->text(), "当前字体: 我的 字体.ttc (Noto Sans CJK SC)");
    // The list name is the file name without its extension, and looking it up must give the same
    // file and face index as the font in use.
    EXPECT_EQ(app->fonts_map.find_face("我的 字体"), app->font.get());

    const auto dejavu = test::dejavu_sans();
    ASSERT_FALSE(dejavu.empty());
    dialogs.open_answers.push_back(to_qstring(dejavu));
    app->select_font_file();
    EXPECT_EQ(app->font.get(), (FontFace{dejavu, 0}));
}

TEST_F(StyleControlsTest, FontLabelShowsTheFirstFortyCharacters) {
    const auto dejavu = test::dejavu_sans();
    ASSERT_FALSE(dejavu.empty());
    test::TempDir dir;
    const std::string name = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ";  // 46
    const auto chosen = dir / (name + ".ttf");
    std::filesystem::copy_file(dejavu, chosen);
    dialogs.open_answers.push_back(QString::fromStdString(chosen.string()));
    app->select_font_file();
    // 26 letters, 10 digits and "ABCD" make 40, so the label ends in "9ABCD" and the extension is
    // cut off too.
    EXPECT_EQ(app->controls.font_label->text(),
              QString::fromStdString("当前字体: " + name.substr(0, 40)));
}

TEST_F(StyleControlsTest, ColourChoosersStoreBgrAndCancelKeepsTheColour) {
    dialogs.color_answers.push_back(QColor(10, 20, 30));
    QTest::mouseClick(app->controls.btn_font_color, Qt::LeftButton);
    // Red 10, green 20, blue 30 are stored in reverse order as 30, 20, 10.
    EXPECT_EQ(app->color.get(), (Bgr{30, 20, 10}));
    dialogs.color_answers.push_back(std::nullopt);
    QTest::mouseClick(app->controls.btn_font_color, Qt::LeftButton);
    EXPECT_EQ(app->color.get(), (Bgr{30, 20, 10}));
    // Two titles show that the cancelled click opened the chooser as well.
    EXPECT_EQ(dialogs.color_titles, (std::vector<QString>{"选择字体颜色", "选择字体颜色"}));

    // The outline chooser only answers while there is an outline.
    dialogs.color_titles.clear();
    // With no outline the button is disabled and Qt does not act on the click, so no title is
    // recorded.
    QTest::mouseClick(app->controls.btn_stroke_color, Qt::LeftButton);
    EXPECT_TRUE(dialogs.color_titles.empty());
    retype(app->controls.stroke_entry, "2");
    dialogs.color_answers.push_back(QColor(200, 100, 50));
    QTest::mouseClick(app->controls.btn_stroke_color, Qt::LeftButton);
    EXPECT_EQ(app->stroke_color.get(), (Bgr{50, 100, 200}));
    QTest::mouseClick(app->controls.btn_stroke_color, Qt::LeftButton);  // cancelled
    EXPECT_EQ(app->stroke_color.get(), (Bgr{50, 100, 200}));
    EXPECT_EQ(dialogs.color_titles, (std::vector<QString>{"选择描边颜色", "选择描边颜色"}));
    // Choosing an outline colour leaves the font colour alone.
    EXPECT_EQ(app->color.get(), (Bgr{30, 20, 10}));
}

}  // namespace
}  // namespace vt
