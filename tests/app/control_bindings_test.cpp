// Every number control reads the same way: its value while the text reads, else the last value
// that read, whether that value was typed or set by code (a corner, a drag, the kept settings).

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QtTest/QTest>
#include <functional>

#include "export/live_settings.hpp"
#include "settings/user_settings.hpp"
#include "tests/app/app_fixture.hpp"

namespace vt {
namespace {

class ControlBindingsTest : public test::AppFixture {
protected:
    // Replaces the entry's text by typing it, key by key, as the user does.
    static void type_into(QLineEdit* entry, const QString& text) {
        entry->selectAll();
        QTest::keyClick(entry, Qt::Key_Backspace);
        QTest::keyClicks(entry, text);
        ASSERT_EQ(entry->text(), text);
    }
};

struct NumberControl {
    const char* name;
    QLineEdit* VideoTimestampApp::Controls::*entry;
    // What the snapshot reads for this control.
    std::function<double(const CaptionControls&)> read;
    QString by_code;  // set by the program (a corner, a drag's entries)
    double by_code_reads;
    double by_code_fallback;  // what the invalid text reads as after it
    QString typed;            // typed key by key
    double typed_reads;
    double typed_fallback;
    // Typed key by key too, so no start of it may read.
    QString invalid;
};

// Each number control's own fallback rule: X and Y fall back to the last position the user
// typed (both reading); the outline width to the last width its entry held that read; the scale
// to `font_scale` and the jagged strength to 0, whatever was typed before; the point size to 0
// (0 means "use the scale").
TEST_F(ControlBindingsTest, ANumberControlThatDoesNotReadReadsItsFallback) {
    using C = VideoTimestampApp::Controls;
    const NumberControl table[] = {
        {"X", &C::posx_entry, [](const CaptionControls& c) { return c.position.x; }, "33", 33, 20,
         " 44 ", 44, 44, "a4"},
        {"Y", &C::posy_entry, [](const CaptionControls& c) { return c.position.y; }, "55", 55, 40,
         "66", 66, 66, ""},
        {"scale", &C::font_entry, [](const CaptionControls& c) { return c.scale; }, "1.5", 1.5, 1.0,
         "2.25", 2.25, 1.0, "x2"},
        {"outline width", &C::stroke_entry, [](const CaptionControls& c) { return c.stroke_width; },
         "3", 3, 3, "5", 5, 5, "x"},
        {"jagged strength", &C::jagged_entry, [](const CaptionControls& c) { return c.jagged; },
         "4", 4, 0, "7", 7, 0, "seven"},
        {"point size", &C::font_pt_entry, [](const CaptionControls& c) { return c.point_size; },
         "12", 12, 0, "18", 18, 0, "pt"},
    };
    for (const NumberControl& row : table) {
        SCOPED_TRACE(row.name);
        QLineEdit* entry = app->controls.*row.entry;
        entry->setText(row.by_code);
        EXPECT_EQ(row.read(probe().controls()), row.by_code_reads);
        entry->setText(row.invalid);
        EXPECT_EQ(row.read(probe().controls()), row.by_code_fallback);

        type_into(entry, row.typed);
        EXPECT_EQ(row.read(probe().controls()), row.typed_reads);
        type_into(entry, row.invalid);
        EXPECT_EQ(row.read(probe().controls()), row.typed_fallback);
        // Leaving the entry changes nothing.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(entry, &out);
        EXPECT_EQ(row.read(probe().controls()), row.typed_fallback);
        // Left readable: X and Y fall back as a pair.
        entry->setText(row.by_code);
    }
    // X and Y fall back together: X unreadable gives the last pair typed that read.
    app->controls.posx_entry->setText("10");
    app->controls.posy_entry->setText("11");
    EXPECT_EQ(app->position.get(), (IntPair{33, 66}));  // set by the program: no fallback yet
    type_into(app->controls.posy_entry, "12");
    type_into(app->controls.posx_entry, "-");
    EXPECT_EQ(probe().controls().position, (IntPair{10, 12}));
}

// A corner writes X and Y and leaves the fallback where it was: an X that does not read,
// typed after the corner, gives the position from before it (X and Y as a pair).
TEST_F(ControlBindingsTest, ACornerLeavesThePositionFallback) {
    const auto clip = test::shared_clip(640, 480);
    ASSERT_FALSE(clip.empty());
    choose_input(clip);
    type_into(app->controls.posx_entry, "70");
    type_into(app->controls.posy_entry, "90");
    ASSERT_EQ(app->position.get(), (IntPair{70, 90}));
    pick_position_mode("左上");
    const IntPair corner{app->controls.posx_entry->text().toInt(),
                         app->controls.posy_entry->text().toInt()};
    ASSERT_EQ(corner, (IntPair{20, 20}));
    EXPECT_EQ(probe().controls().position, corner);
    EXPECT_EQ(app->position.get(), (IntPair{70, 90}));
    type_into(app->controls.posx_entry, "x");
    EXPECT_EQ(probe().controls().position, (IntPair{70, 90}));
    EXPECT_EQ(app->position_mode.get(), PositionMode::Custom);
}

TEST_F(ControlBindingsTest, TheKeptValuesAreTheFallbacksAtStart) {
    UserSettings kept;
    kept.position = {70, 80};
    kept.font_scale = 1.75;
    kept.stroke_width = 4;
    kept.jagged_strength = 6;
    ASSERT_TRUE(save_user_settings(kept));
    auto* window = new QMainWindow;
    auto again =
        std::make_unique<VideoTimestampApp>(window, std::make_unique<test::FakeDialogs>(dialogs));
    for (QLineEdit* entry : {again->controls.posx_entry, again->controls.font_entry,
                             again->controls.stroke_entry, again->controls.jagged_entry}) {
        entry->setText("?");
    }
    const CaptionControls c = AppProbe(*again).controls();
    EXPECT_EQ(c.position, (IntPair{70, 80}));
    EXPECT_EQ(c.scale, 1.75);
    EXPECT_EQ(c.stroke_width, 4);
    EXPECT_EQ(c.jagged, 0);  // the jagged strength falls back to 0, kept or not
    EXPECT_EQ(again->controls.jagged_entry->text(), "?");
    again.reset();
    delete window;
}

TEST_F(ControlBindingsTest, TheLiveSettingsTakeTheFallbackOfTheJaggedStrength) {
    // The live settings are published from the same reading the preview takes: 5, then the
    // fallback 0 once the entry does not read.
    app->controls.jagged_entry->setText("5");
    EXPECT_EQ(probe().live_settings().style.jagged, 5);
    app->controls.jagged_entry->setText("");
    EXPECT_EQ(live_settings_of(probe().controls()).style.jagged, 0);
    EXPECT_EQ(probe().live_settings().style.jagged, 0);
}

}  // namespace
}  // namespace vt
