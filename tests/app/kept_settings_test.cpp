// The settings kept between runs, on the real window: what one run leaves is what the next one
// shows, and a damaged settings file costs only the values it damaged.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "base/paths.hpp"
#include "render/caption_style.hpp"
#include "render/font.hpp"
#include "settings/user_settings.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/app/wait_within.hpp"

namespace vt::test {
namespace {

namespace fs = std::filesystem;

using ControlStates = std::vector<std::pair<std::string, QString>>;

// The enabled state is part of the text, so a box that comes back with the right mark but greyed
// out still counts as a difference, for example "checked" against "checked, disabled".
QString on_off(const QAbstractButton* b) {
    return QString(b->isChecked() ? "checked" : "unchecked") + (b->isEnabled() ? "" : ", disabled");
}

// Every control of the main window and of the preview window, as the user sees it, and the
// settings fields the controls stand for. Opens the preview window.
ControlStates control_states(VideoTimestampApp& app) {
    const auto& c = app.controls;
    // The size list and the zoom slider read at the end of the table belong to the preview window,
    // so it is opened before the table is built.
    app.open_preview_window();
    auto hex = [](Bgr v) { return QString::fromStdString(color_text(v)); };
    // The order of the entries matters: the restart test compares entry i of one snapshot with
    // entry i of another. Colours and the font file are read from the app's settings.
    return {
        {"input_entry", c.input_entry->text()},
        {"output_entry", c.output_entry->text()},
        {"chk_keep_ext", on_off(c.chk_keep_ext)},
        {"chk_auto_capture", on_off(c.chk_auto_capture)},
        {"start_entry", c.start_entry->text()},
        {"offset_entry", c.offset_entry->text()},
        {"format_entry", c.format_entry->text()},
        {"format_combo", c.format_combo->currentText()},
        {"pos_mode_combo", c.pos_mode_combo->currentText()},
        {"posx_entry", c.posx_entry->text()},
        {"posy_entry", c.posy_entry->text()},
        {"font_entry", c.font_entry->text()},
        {"font_pt_entry", c.font_pt_entry->text()},
        {"font_combo", c.font_combo->currentText()},
        {"font_combo entries", QString::number(c.font_combo->count())},
        {"font_label", c.font_label->text()},
        {"font file", QString::fromStdString(app.font.get().file.string())},
        {"font colour", hex(app.color.get())},
        {"btn_stroke_color", c.btn_stroke_color->isEnabled() ? "enabled" : "disabled"},
        {"stroke_entry", c.stroke_entry->text()},
        {"outline colour", hex(app.stroke_color.get())},
        {"radio_burn_in", on_off(c.radio_burn_in)},
        {"radio_mkv", on_off(c.radio_mkv)},
        {"chk_weekday", on_off(c.chk_weekday)},
        {"chk_weekday_right", on_off(c.chk_weekday_right)},
        {"chk_custom_right", on_off(c.chk_custom_right)},
        {"custom_entry", c.custom_entry->text()},
        {"sep_entry", c.sep_entry->text()},
        {"jagged_entry", c.jagged_entry->text()},
        {"chk_box", on_off(c.chk_box)},
        {"box colour", hex(AppProbe(app).box_color().get())},
        {"box_opacity_spin", QString::number(c.box_opacity_spin->value())},
        {"box_padding_spin", QString::number(c.box_padding_spin->value())},
        {"chk_shadow", on_off(c.chk_shadow)},
        {"shadow_offset_spin", QString::number(c.shadow_offset_spin->value())},
        {"win_size_combo", AppProbe(app).size_list()->currentText()},
        {"win_zoom_scale", QString::number(AppProbe(app).zoom_slider()->value())},
    };
}

// Replaces the entry's text and lets go of a key in it, as typing ends.
void type_into(QLineEdit* entry, const QString& text) {
    // setText() sends no key event, so a handler that waits for a key release would not run. The
    // End key is used because it adds no character to the text.
    entry->setText(text);
    QTest::keyRelease(entry, Qt::Key_End);
}

// Chooses an entry as a user would. setCurrentIndex() alone does not emit activated(), which Qt
// keeps for a choice made by the user, so it is emitted by hand. A text that is not in the list
// gives -1 and fails here, but the assertion only leaves this helper: the calling test goes on.
void pick(QComboBox* combo, const QString& text) {
    const int i = combo->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    combo->setCurrentIndex(i);
    emit combo->activated(i);
}

class KeptSettingsTest : public AppFixture {
protected:
    // A second run of the program on the same user folder.
    std::unique_ptr<VideoTimestampApp> restart(QMainWindow*& window) {
        // The window has no parent and belongs to the caller, who destroys the app first and the
        // window after it. The new run's dialogs are built from the fixture's, so a test can queue
        // answers for it in the same place.
        window = new QMainWindow;
        return std::make_unique<VideoTimestampApp>(window, std::make_unique<FakeDialogs>(dialogs));
    }
    fs::path settings_file() const { return get_user_settings_path(); }
};

// Works with three snapshots: fresh (before any change), before (as the first run is left) and
// after (the second run). A kept control must equal its value in before and also differ from
// fresh. Without the second check, a setting that is not saved would pass whenever the test had
// left it at its default.
TEST_F(KeptSettingsTest, ANewRunShowsEveryKeptValueAsTheLastRunLeftIt) {
    // Large enough that a corner puts the caption away from the start-up position.
    const fs::path clip = shared_clip(1280, 720);
    ASSERT_FALSE(clip.empty());
    auto& c = app->controls;
    const ControlStates fresh = control_states(*app);

    // A font file under a name the catalogue does not know, chosen with "选择字体文件".
    TempDir fonts;
    // A copy of a known font under a new name is a valid font file that can be reached again only
    // by its path, not by a name in the list.
    const fs::path own_font = fonts / "MyOwnFont.ttf";
    fs::copy_file(dejavu_sans(), own_font);

    // Everything away from its start-up value, as a user would set it.
    c.chk_keep_ext->click();
    c.chk_auto_capture->click();
    choose_input(clip);
    type_into(c.start_entry, "2024-01-02 03:04:05");
    type_into(c.offset_entry, "+1 天 -08:00:00");
    pick(c.format_combo, "%Y年%m月%d日 %H:%M:%S");
    type_into(c.posx_entry, "33");
    type_into(c.posy_entry, "44");
    // Picked after x and y are typed, so the snapshot holds what the position fields show once the
    // corner has been chosen, not necessarily 33 and 44.
    pick(c.pos_mode_combo, "右下");
    type_into(c.font_entry, "1.75");
    type_into(c.font_pt_entry, "30");
    // The answer must be queued before the call that opens the dialog, here and for the colours
    // below, because the fake dialog replies at once from its queue.
    dialogs.open_answers.push_back(QString::fromStdString(own_font.string()));
    app->select_font_file();
    dialogs.color_answers.push_back(QColor(10, 20, 30));
    app->select_font_color();
    type_into(c.stroke_entry, "3");
    dialogs.color_answers.push_back(QColor(200, 100, 50));
    app->select_stroke_color();
    // click() toggles an enabled box and does nothing on a disabled one. If one of these could not
    // be clicked, its entry would stay at the start value and the EXPECT_NE below would name it.
    c.chk_weekday->click();
    c.chk_weekday_right->click();
    c.chk_custom_right->click();
    type_into(c.custom_entry, "东门 2号");
    type_into(c.sep_entry, " | ");
    type_into(c.jagged_entry, "4");
    c.chk_box->click();
    dialogs.color_answers.push_back(QColor(0, 0, 128));
    app->select_box_color();
    c.box_opacity_spin->setValue(75);
    c.box_padding_spin->setValue(12);
    c.chk_shadow->click();
    c.shadow_offset_spin->setValue(5);
    // The preview window's list and slider can be used here because the first snapshot has already
    // opened that window.
    pick(probe().size_list(), "1280x720");
    probe().zoom_slider()->setValue(135);
    // One click changes two entries, since selecting this radio button clears radio_burn_in. Both
    // therefore differ from their start values.
    c.radio_mkv->click();

    // Taken before the window closes, because this is the state the second run has to show.
    const ControlStates before = control_states(*app);
    root->close();
    ASSERT_TRUE(fs::exists(settings_file()));

    QMainWindow* window = nullptr;
    auto again = restart(window);
    const ControlStates after = control_states(*again);
    // The sizes must match first, as the loop uses one index for all three lists.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        const auto& [name, value] = after[i];
        SCOPED_TRACE(name);
        // The video, its output and its start time belong to that video alone.
        if (name == "input_entry" || name == "output_entry" || name == "start_entry") {
            // These go back to the start value, so the video chosen in the first run must not show
            // up in the second.
            EXPECT_EQ(value, fresh[i].second);
            continue;
        }
        EXPECT_EQ(value, before[i].second);
        EXPECT_NE(value, fresh[i].second) << "the test left this control at its start value";
    }
    // The open-file dialog starts in the last input's folder.
    dialogs.open_answers.push_back({});
    // Only the folder offered to the dialog matters here, not the answer.
    again->select_input();
    ASSERT_FALSE(dialogs.open_folders.empty());
    EXPECT_EQ(dialogs.open_folders.back(), QString::fromStdString(clip.parent_path().string()));
    // The app works on this window, so it is destroyed before the window is deleted.
    again.reset();
    delete window;
}

// The window is still open when the file is checked, so the save must come from starting the job
// and not from closing the window.
TEST_F(KeptSettingsTest, StartingAJobKeepsTheSettings) {
    const fs::path clip = shared_clip(320, 240);
    ASSERT_FALSE(clip.empty());
    choose_input(clip);
    type_into(app->controls.custom_entry, "job start");
    app->start_processing();
    ASSERT_TRUE(fs::exists(settings_file()));
    EXPECT_EQ(load_user_settings().values.custom_text, "job start");
    // The job has to end before its output is removed, or it could still be writing the file. The
    // input clip is a shared one, so no output should be left behind for other tests.
    ASSERT_WITHIN(60000, !app->job_running());
    fs::remove(app->output_path.toStdString());
}

// Both cases expect face 0, while the start-up font has another index. Keeping the path but taking
// the index from the default would therefore fail, as would keeping the index but losing the path.
TEST_F(KeptSettingsTest, AKeptFontIsTheFontDrawnAfterARestart) {
    const fs::path serif = fs::path(dejavu_sans()).parent_path() / "DejaVuSerif.ttf";
    ASSERT_TRUE(fs::is_regular_file(serif));
    TempDir fonts;
    const fs::path own_font = fonts / "MySerif.ttf";
    fs::copy_file(serif, own_font);
    struct Case {
        const char* name;
        std::function<void(VideoTimestampApp&)> choose;
        fs::path file;
    };
    const Case cases[] = {
        {"from the list", [](VideoTimestampApp& a) { pick(a.controls.font_combo, "DejaVuSerif"); },
         serif},
        {"from a file",
         [&](VideoTimestampApp& a) {
             dialogs.open_answers.push_back(QString::fromStdString(own_font.string()));
             a.select_font_file();
         },
         own_font},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins without a settings file. Otherwise the second would start with the font
        // kept by the first, and the check on the start-up face would fail.
        fs::remove(settings_file());
        QMainWindow* first_window = nullptr;
        auto first = restart(first_window);
        // The start-up default is a face of a collection, not the first one.
        ASSERT_NE(first->font.get().index, 0);
        c.choose(*first);
        const QString label = first->controls.font_label->text();
        // Closing the window saves the settings, so it comes before the app and the window are
        // destroyed.
        first_window->close();
        first.reset();
        delete first_window;

        QMainWindow* window = nullptr;
        auto again = restart(window);
        const FontFace expected{c.file, 0};
        EXPECT_EQ(again->font.get(), expected);
        EXPECT_EQ(again->controls.font_label->text(), label);
        // What the preview and a job draw with.
        AppProbe probe(*again);
        // The setting and the label could be right while another face is drawn, so the loaded font
        // itself is asked for its file and face.
        const Font& drawn = caption_font("14:01", probe.style(), probe.fonts());
        EXPECT_EQ(drawn.file(), c.file);
        EXPECT_EQ(drawn.face_index(), 0);
        const LiveSettings live = live_settings_of(probe.controls());
        EXPECT_EQ(live.style.face, expected);
        again.reset();
        delete window;
    }
}

// A save that fails (the settings file's place is taken by a folder) is one entry in the log,
// with the file's name, and nothing the user has to answer.
TEST_F(KeptSettingsTest, AFailedSaveIsLoggedOnce) {
    fs::remove_all(settings_file());
    // A folder at the file's path cannot be opened for writing, so the save on closing fails.
    // Whatever was there has to be removed first, or the folder could not take its place.
    fs::create_directories(settings_file());
    root->close();
    const std::string log = log_text();
    const std::string entry =
        "_save_user_settings error:\n无法保存设置文件：" + path_to_utf8(settings_file()) + "\n";
    EXPECT_NE(log.find(entry), std::string::npos) << log;
    // The first and the last match being at the same position means there is exactly one. This
    // relies on the check above, since two failed searches would be equal too.
    EXPECT_EQ(log.find("_save_user_settings error:"), log.rfind("_save_user_settings error:"))
        << log;
    EXPECT_TRUE(dialogs.messages.empty());
}

// The app draws with a font from the start, but that one is its own default. Writing it to the
// file would turn it into a choice that later runs are bound to.
TEST_F(KeptSettingsTest, AFontTheUserNeverChoseIsNotKept) {
    const FontFace started_with = app->font.get();
    ASSERT_FALSE(started_with.empty());
    root->close();
    const LoadedSettings kept = load_user_settings();
    // Checked first, so that an empty font below comes from the file's content and not from a file
    // that could not be read.
    ASSERT_TRUE(kept.file_read);
    EXPECT_TRUE(kept.values.font.empty());
}

// Needs no window: kept_font_face() works from the parsed text and a catalogue. A stated index is
// taken as it is, even 0; without one, the kept name picks the face, but only among the entries
// for the kept file.
TEST(KeptFont, AFontKeptWithoutItsFaceStandsForTheCataloguesFace) {
    const fs::path collection = noto_sans_cjk();
    const fs::path single = dejavu_sans();
    FontCatalogue catalogue;
    // The collection is listed twice, once with no index given, which stands for face 0, and once
    // as face 2. A lookup by file alone could not tell the two apart.
    catalogue.add("DejaVuSans", single);
    catalogue.add("NotoSansCJK-Regular", collection);
    catalogue.add("NotoSansCJK-Regular (Noto Sans CJK SC)", collection, 2);
    struct Case {
        const char* name;
        std::string text;
        FontFace expected;
    };
    // dump() adds the quotes and escapes backslashes, so the raw strings below leave the quotes
    // around the path out.
    const auto path_of = [](const fs::path& p) { return nlohmann::json(p.string()).dump(); };
    // In the last collection case the name belongs to another file, so the path wins and the
    // result is the collection's face 0, not DejaVuSans. A name without a path counts as no
    // choice. The R"j( form is needed where the text itself contains )", which would end a plain
    // raw string early.
    const Case cases[] = {
        {"stated index wins",
         R"({"font_path": )" + path_of(collection) + R"(, "font_face_index": 1, "font_name": "x"})",
         {collection, 1}},
        {"stated index 0 of a collection",
         R"({"font_path": )" + path_of(collection) + R"(, "font_face_index": 0})",
         {collection, 0}},
        {"single-face file without index",
         R"({"font_path": )" + path_of(single) + "}",
         {single, 0}},
        {"collection without index, named entry",
         R"({"font_path": )" + path_of(collection) +
             R"j(, "font_name": "NotoSansCJK-Regular (Noto Sans CJK SC)"})j",
         {collection, 2}},
        {"collection without index, its first entry",
         R"({"font_path": )" + path_of(collection) + R"(, "font_name": "DejaVuSans"})",
         {collection, 0}},
        {"nothing chosen", R"({"font_name": "DejaVuSans"})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kept_font_face(parse_user_settings(c.text), catalogue), c.expected);
    }
}

struct BrokenFile {
    const char* name;
    std::string text;
    std::vector<std::pair<std::string, QString>> kept;  // controls the file's good values set
};

TEST_F(KeptSettingsTest, ABrokenSettingsFileCostsOnlyItsBrokenValues) {
    // The fixture's own run supplies the start values that every broken setting has to fall back
    // to.
    const ControlStates fresh = control_states(*app);
    // A file that cannot be used as a whole loses its good values too: position_x 7 is dropped
    // both from the cut-off text and from the one nested 100000 levels deep. In the last case each
    // value is judged alone: position_x is refused because "7" is a string, while the number 8 for
    // position_y is kept.
    const BrokenFile cases[] = {
        {"not JSON", "{\"position_x\": 7,", {}},
        {"nested far too deep",
         "{\"position_x\": 7, \"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
         {}},
        {"a list", "[1, 2, 3]", {}},
        {"wrong types and ranges, one good value",
         R"({"time_format": 1, "position_mode": "中间", "position_x": "7", "position_y": 8,
             "font_scale": -1, "point_size": 1e9, "font_path": "/no/such/font.ttf",
             "font_name": 5, "color": "white", "stroke_color": [0, 0, 0], "stroke_width": -3,
             "weekday_enabled": "yes", "custom_text": {}, "separator": null,
             "jagged_strength": 11, "output_mode": "AVI", "keep_ext": 0,
             "preview_box": "1x1", "preview_zoom": 300, "last_input_folder": "/no/such/dir"})",
         {{"posy_entry", "8"}}},
    };
    for (const BrokenFile& c : cases) {
        SCOPED_TRACE(c.name);
        // Truncating replaces the previous case's text completely, so nothing of a longer file is
        // left behind a shorter one.
        std::ofstream(settings_file(), std::ios::binary | std::ios::trunc) << c.text;
        QMainWindow* window = nullptr;
        auto run = restart(window);
        // Starts from the defaults and changes only the controls listed in kept. In the last case
        // that is posy_entry alone, which becomes "8".
        ControlStates expected = fresh;
        for (auto& [name, value] : expected) {
            for (const auto& [kept_name, kept_value] : c.kept) {
                if (name == kept_name) {
                    value = kept_value;
                }
            }
        }
        // Comparing the whole list also catches a bad value that slipped into a control the case
        // does not mention.
        EXPECT_EQ(control_states(*run), expected);
        run.reset();
        delete window;
    }
}

}  // namespace
}  // namespace vt::test
