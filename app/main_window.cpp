// Start-up sequence, main window layout, menu bar and web links.

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/accessible_names.hpp"
#include "app/app_icon.hpp"
#include "app/event_watchers.hpp"
#include "app/grey_note.hpp"
#include "app/handler_guard.hpp"
#include "app/job_controller.hpp"
#include "app/preview_controller.hpp"
#include "app/qt_paths.hpp"
#include "app/taskbar_button.hpp"
#include "app/video_timestamp_app.hpp"
#include "app/window_fit.hpp"
#include "base/log.hpp"
#include "base/paths.hpp"
#include "render/font.hpp"
#include "text/time_format.hpp"

namespace vt {
namespace {

// Grid cell options: padding on each side of the control (so two neighbours stand twice the
// padding apart), the columns it spans and its alignment.
struct Cell {
    int padx = 5;
    int pady = 5;
    int colspan = 1;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    // When set, `align` is ignored and the control grows with its column.
    bool fill = false;  // stretch over the whole cell width
};

// Wraps `w` in a holder widget whose layout margins are the padding, then puts the holder into the
// grid. The layouts reparent as they go: `w` ends up a child of the holder and the holder a child
// of the grid's widget, so Qt deletes them with the window. Whatever parent `w` was created with
// is replaced.
void place(QGridLayout* grid, QWidget* w, int row, int col, const Cell& cell = {}) {
    auto* holder = new QWidget;
    auto* box = new QHBoxLayout(holder);
    // Never squeeze a control below its natural size: a clipped label helps no one.
    box->setSizeConstraint(QLayout::SetMinimumSize);
    box->setContentsMargins(cell.padx, cell.pady, cell.padx, cell.pady);
    box->setSpacing(0);
    if (cell.fill) {
        box->addWidget(w);
    } else {
        box->addWidget(w, 0, cell.align);
        // The stretch takes the spare width to the right of a left-aligned control. A
        // right-aligned one gets none, so it stays against the control in the next column.
        if (cell.align & Qt::AlignLeft) {
            box->addStretch(1);
        }
    }
    grid->addWidget(holder, row, col, 1, cell.colspan);
}

// Spacing is zero because the holders made by place() already carry the padding; any grid spacing
// would be added on top. Passing `box` to the layout installs it there and hands over ownership.
QGridLayout* new_grid(QGroupBox* box) {
    auto* grid = new QGridLayout(box);
    grid->setSpacing(0);
    grid->setContentsMargins(4, 2, 4, 2);
    return grid;
}

// Width of `chars` average characters, as the toolkit measures entry widths.
int char_width(const QWidget* w, int chars) {
    // The digit zero stands for every character, and 8 pixels are added for the frame. With a zero
    // 7 pixels wide, 26 characters give 7 * 26 + 8 = 190 pixels.
    return w->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 8;
}

QLineEdit* new_entry(QWidget* parent, int chars, const QString& text) {
    auto* e = new QLineEdit(text, parent);
    // Measured on the entry itself, so its own font decides the width.
    e->setFixedWidth(char_width(e, chars));
    return e;
}

// The label has no parent until place() puts it in a holder. The buddy link records which control
// the label belongs to; `buddy` may be null for a label that stands alone.
QLabel* new_label(const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text);
    if (buddy) {
        l->setBuddy(buddy);
    }
    return l;
}

// The main window's form in a scroll area whose preferred size is the form's whole size, so the
// window opens showing everything where the screen has room, and scrolls only where it has not
// (its rows never squeezed over each other).
class FormScroller : public QScrollArea {
public:
    explicit FormScroller(QWidget* parent) : QScrollArea(parent) {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
    }

    QSize sizeHint() const override {
        const QWidget* form = widget();
        if (form == nullptr) {
            return QScrollArea::sizeHint();
        }
        // Room for the vertical scroll bar too, so that a window only too short for the form
        // does not scroll sideways as well.
        const int frame = 2 * frameWidth();
        return form->sizeHint().expandedTo(form->minimumSizeHint()) +
               QSize(frame + verticalScrollBar()->sizeHint().width(), frame);
    }
};

QString batch_tip(const char* title, const char* name) {
    // The two-argument form of arg() fills both places in one pass, so a percent sign inside
    // `title` would not be taken for a placeholder.
    return QString("尚未配置【%1】网址。\n\n请在代码顶部填写：\n%2 = \"https://example.com/batch\"")
        .arg(QString::fromUtf8(title), QString::fromUtf8(name));
}

}  // namespace

VideoTimestampApp::VideoTimestampApp(QMainWindow* main_window, std::unique_ptr<Dialogs> dialogs)
    : root(main_window),
      dialogs_(dialogs ? std::move(dialogs) : std::make_unique<Dialogs>()),
      footage_reading_(std::make_unique<FootageClockReading>()) {
    // File drops come with the toolkit itself, so the main window always offers them.
    root->setWindowTitle(QString::fromUtf8(APP_TITLE));
    root->setWindowIcon(app_icon());
    root->resize(880, 620);
    root->setMinimumSize(860, 580);
    // The settings are kept when the program closes, also while a job runs.
    // Both windows go at once: the preview does not stay on the screen while the program ends.
    quit_on_close(root, guarded("_save_user_settings", [this] {
                      _save_user_settings();
                      _close_preview_window();
                  }));
    taskbar_ = std::make_unique<TaskbarButton>(root);
    job_ = std::make_unique<JobController>(static_cast<JobHost&>(*this));

    output_mode.on_write(guarded("_on_output_mode_change", [this] { _on_output_mode_change(); }));

    // The preview starts closed, with no drag under way.
    preview_ =
        std::make_unique<PreviewController>(static_cast<PreviewHost&>(*this), position.get());

    fonts_map = scan_fonts_including_appdir(resource_dir());
    font_resolver_ = std::make_unique<FontResolver>(fonts_map, resource_dir());
    _pick_default_font();

    _build_ui();
    _init_keys();
    _init_colour_swatches();
    _bind_controls();
    _apply_user_settings(load_user_settings());
    _update_stroke_color_btn_state();
    _update_decoration_states();
    _update_weekday_right_checkbox_state();
    _init_dnd_for_entries();

    _notice_win.clear();
    _init_help_menu();
    // The fixed sizes hold unless the platform's fonts need more room than they leave; then
    // the window grows just enough to show every control without scrolling.
    const QSize needed = root->sizeHint();
    root->setMinimumSize(860, 580);
    root->resize(std::max(880, needed.width()), std::max(620, needed.height()));
    // Never larger than the screen leaves room for (the form scrolls then); the frame counts
    // once the window is shown and the window system has drawn it.
    keep_within_screen(root);
    when_first_shown(root, guarded("fit_on_screen", [this] {
                         fit_on_screen(root);
                         preview_->place_beside_main();
                     }));

    QTimer::singleShot(150, this, guarded("_maybe_show_compliance_notice", [this] {
                           _maybe_show_compliance_notice();
                       }));
}

VideoTimestampApp::~VideoTimestampApp() {
    // The job first: its worker reads the live settings and posts to the job controller.
    job_.reset();
    // The footage clock's reading, which posts to this object when it ends.
    footage_reading_.reset();
    // Then the preview, whose decoder thread posts to it; the fonts it draws with after it.
    preview_.reset();
    font_resolver_.reset();
}

void VideoTimestampApp::show_job_state(const JobState& state) {
    controls.btn_start->setEnabled(!state.running);
    controls.btn_stop->setEnabled(state.running);
    controls.progress->setValue(state.percent);
    controls.progress_text->setText(state.progress_text);
    // The taskbar button says it too, for a window behind others or minimised.
    if (state.failed) {
        taskbar_->show_error();
    } else if (state.running) {
        taskbar_->show_progress(state.percent);
    } else {
        taskbar_->clear();
    }
    if (_job_shown_running && !state.running) {
        taskbar_->alert_if_in_background();
    }
    _job_shown_running = state.running;
}

bool VideoTimestampApp::job_running() const {
    return job_->processing();
}

// Only raises the stop flag and returns; the worker may still be running afterwards, and
// job_running() stays true until the job has ended.
void VideoTimestampApp::stop_processing() {
    job_->stop_processing();
}

void VideoTimestampApp::open_preview_window() {
    preview_->open_preview_window();
    _add_preview_keys();
}

void VideoTimestampApp::update_preview() {
    preview_->update_preview();
}

void VideoTimestampApp::_close_preview_window() {
    preview_->_close_preview_window();
}

void VideoTimestampApp::_load_first_frame() {
    preview_->_load_first_frame();
}

// Reads the controls as they stand now and passes on the per-frame part of them. It does so
// whether or not a job runs, so the store holds the latest settings when one starts.
void VideoTimestampApp::_publish_settings() {
    job_->publish(_read_controls());
}

void VideoTimestampApp::_build_ui() {
    auto* central = new QWidget(root);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    root->setCentralWidget(central);

    // The sections scroll where the screen is too small for them; the button row below stays
    // in view.
    auto* scroller = new FormScroller(central);
    auto* form = new QWidget(scroller);
    auto* form_column = new QVBoxLayout(form);
    form_column->setContentsMargins(0, 0, 0, 0);
    form_column->setSpacing(0);
    auto add_section = [&](const char* title) {
        auto* wrap = new QWidget;
        auto* wrap_layout = new QVBoxLayout(wrap);
        wrap_layout->setContentsMargins(10, 6, 10, 6);
        auto* box = new QGroupBox(QString::fromUtf8(title));
        wrap_layout->addWidget(box);
        form_column->addWidget(wrap);
        return box;
    };

    _build_files_section(add_section("视频文件（支持拖入）"));
    _build_time_section(add_section("时间"));
    _build_style_section(add_section("时间戳样式"));
    _build_text_section(add_section("文字扩展"));
    form_column->addStretch(1);
    scroller->setWidget(form);
    column->addWidget(scroller, 1);
    _build_button_row(central, column);

    // Screen readers read each control by its label; the Y entry shares the X entry's label.
    name_controls_after_labels(central);
    controls.posx_entry->setAccessibleName("位置 X");
    controls.posy_entry->setAccessibleName("位置 Y");
}

void VideoTimestampApp::_build_files_section(QGroupBox* box) {
    auto* grid = new_grid(box);
    controls.input_entry = new QLineEdit(box);
    controls.input_entry->setMinimumWidth(char_width(controls.input_entry, 46));
    controls.output_entry = new QLineEdit(box);
    controls.output_entry->setMinimumWidth(char_width(controls.output_entry, 46));
    controls.output_entry->setReadOnly(true);
    auto* btn_browse = new QPushButton("浏览", box);
    auto* btn_change = new QPushButton("修改", box);
    place(grid, new_label("输入视频:", controls.input_entry), 0, 0);
    place(grid, controls.input_entry, 0, 1, {.fill = true});
    place(grid, btn_browse, 0, 2);
    place(grid, new_label("输出位置:", controls.output_entry), 1, 0);
    place(grid, controls.output_entry, 1, 1, {.fill = true});
    place(grid, btn_change, 1, 2);
    controls.chk_keep_ext = new QCheckBox("保持原格式", box);
    place(grid, controls.chk_keep_ext, 1, 3);
    grid->setColumnStretch(1, 1);
    // A path typed or pasted into the entry counts once the user is done with it.
    connect(controls.input_entry, &QLineEdit::editingFinished, this,
            guarded("_on_input_entry_commit", [this] { _on_input_entry_commit(); }));
    connect(btn_browse, &QPushButton::clicked, this,
            guarded("select_input", [this] { select_input(); }));
    connect(btn_change, &QPushButton::clicked, this,
            guarded("select_output", [this] { select_output(); }));
}

void VideoTimestampApp::_build_time_section(QGroupBox* box) {
    auto* grid = new_grid(box);
    controls.start_entry = new_entry(box, 26, default_start_time);
    controls.format_entry = new_entry(box, 26, default_time_format);
    controls.format_combo = new QComboBox(box);
    for (auto f : COMMON_TIME_FORMATS) {
        controls.format_combo->addItem(QString::fromUtf8(f.data(), static_cast<int>(f.size())));
    }
    controls.format_combo->setCurrentText(default_time_format);
    controls.format_combo->setFixedWidth(char_width(controls.format_combo, 38) + 20);
    auto* btn_try = new QPushButton("预览此格式", box);
    // The start entry and, beside it, the button that reads the time from the video.
    auto* start_cell = new QWidget(box);
    auto* start_row = new QHBoxLayout(start_cell);
    start_row->setContentsMargins(0, 0, 0, 0);
    start_row->setSpacing(5);
    controls.btn_read_time = new QPushButton("读取拍摄时间", start_cell);
    start_row->addWidget(controls.start_entry);
    start_row->addWidget(controls.btn_read_time);
    controls.capture_note = new QLabel(box);
    controls.capture_note->setStyleSheet("color: #666666;");
    capture_note_ = new GreyNote(controls.capture_note);
    controls.chk_auto_capture = new QCheckBox("选择视频时读取拍摄时间", box);
    controls.chk_auto_capture->setChecked(true);
    place(grid, new_label("起始时间:", controls.start_entry), 0, 0);
    place(grid, start_cell, 0, 1);
    place(grid, new_label("时间格式:", controls.format_entry), 0, 2);
    place(grid, controls.format_entry, 0, 3);
    place(grid, new_label("常用格式:", controls.format_combo), 1, 0);
    place(grid, controls.format_combo, 1, 1, {.colspan = 2});
    place(grid, btn_try, 1, 3);
    place(grid, controls.chk_auto_capture, 2, 1);
    place(grid, controls.capture_note, 2, 2, {.colspan = 2});
    // Under the start entry, shown only while its text is not understood; a hidden widget
    // takes no room in the grid.
    controls.start_note = new QLabel("无法识别，已使用当前时间", box);
    controls.start_note->setStyleSheet("color: red;");
    controls.start_note->setContentsMargins(5, 0, 5, 2);
    controls.start_note->adjustSize();
    controls.start_note->hide();
    grid->addWidget(controls.start_note, 3, 1, 1, 3);
    // The part of the video a job processes, set in the preview; hidden while none is set.
    controls.range_label = new QLabel(box);
    controls.range_label->setContentsMargins(5, 0, 5, 2);
    controls.range_label->hide();
    grid->addWidget(controls.range_label, 4, 1, 1, 3);
    // The footage's own clock, when the input has one.
    controls.chk_frame_clock = new QCheckBox("使用视频自带的逐帧时间", box);
    controls.chk_frame_clock->setChecked(true);
    controls.chk_frame_clock->adjustSize();  // sized as shown, though it starts hidden
    controls.chk_frame_clock->hide();
    controls.frame_clock_note = new QLabel(box);
    controls.frame_clock_note->setStyleSheet("color: #666666;");
    controls.frame_clock_note->hide();
    place(grid, controls.chk_frame_clock, 5, 1);
    place(grid, controls.frame_clock_note, 5, 2, {.colspan = 2});
    connect(controls.chk_frame_clock, &QCheckBox::toggled, this,
            guarded("update_preview", [this] { update_preview(); }));
    // The clock: the correction with its one-click clearing, and the time rate.
    auto* offset_cell = new QWidget(box);
    auto* offset_row = new QHBoxLayout(offset_cell);
    offset_row->setContentsMargins(0, 0, 0, 0);
    offset_row->setSpacing(5);
    controls.offset_entry = new_entry(offset_cell, 18, "0");
    controls.offset_entry->setPlaceholderText("+1 天 -08:00:00");
    controls.offset_entry->setToolTip(
        "加到起始时间上的校正：天数与 时:分:秒，可正可负，"
        "如 -08:00:00 或 +1 天 -08:00:00");
    controls.btn_clear_offset = new QPushButton("清除校正", offset_cell);
    offset_row->addWidget(controls.offset_entry);
    offset_row->addWidget(controls.btn_clear_offset);
    controls.rate_entry = new_entry(box, 12, "1");
    controls.rate_entry->setToolTip(
        "字幕时间走得比画面快几倍：延时摄影如 60，慢动作如 1/8；"
        "间隔拍摄可写“每帧 N 秒”");
    place(grid, new_label("时间校正:", controls.offset_entry), 6, 0);
    place(grid, offset_cell, 6, 1);
    place(grid, new_label("时间倍率:", controls.rate_entry), 6, 2);
    place(grid, controls.rate_entry, 6, 3);
    auto* note_cell = new QWidget(box);
    auto* note_row = new QHBoxLayout(note_cell);
    note_row->setContentsMargins(5, 0, 5, 2);
    note_row->setSpacing(8);
    controls.clock_note = new QLabel(note_cell);
    controls.clock_note->setStyleSheet("color: #666666;");
    note_row->addWidget(controls.clock_note);
    note_row->addStretch(1);
    grid->addWidget(note_cell, 7, 1, 1, 3);
    connect(controls.btn_clear_offset, &QPushButton::clicked, this,
            guarded("_clear_offset", [this] {
                controls.offset_entry->setText("0");
                _show_clock_note();
                update_preview();
            }));
    grid->setColumnStretch(4, 1);
    connect(controls.btn_read_time, &QPushButton::clicked, this,
            guarded("on_read_capture_time", [this] { on_read_capture_time(); }));
    connect(btn_try, &QPushButton::clicked, this,
            guarded("update_preview", [this] { update_preview(); }));
}

void VideoTimestampApp::_build_style_section(QGroupBox* box) {
    auto* grid = new_grid(box);
    const Cell tight{.padx = 3};
    controls.pos_mode_combo = new QComboBox(box);
    for (const PositionMode m : POSITION_MODE_ORDER) {
        const std::string_view label = position_mode_label(m);
        controls.pos_mode_combo->addItem(
            QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())));
    }
    controls.pos_mode_combo->setFixedWidth(char_width(controls.pos_mode_combo, 8) + 20);
    controls.posx_entry = new_entry(box, 7, QString::number(position.get().x));
    controls.posy_entry = new_entry(box, 7, QString::number(position.get().y));
    controls.font_entry = new_entry(box, 7, QString::number(font_scale.get(), 'f', 1));
    controls.font_pt_entry = new_entry(box, 10, "0");
    controls.font_combo = new QComboBox(box);
    controls.font_combo->setFixedWidth(char_width(controls.font_combo, 22) + 20);
    {
        _fill_font_list();
        // The entry that holds the face in use, else the one named after its file.
        const std::filesystem::path& file = font.get().file;
        const auto own = fonts_map.name_of(font.get());
        const QString name = file.empty() ? QString()
                             : own        ? QString::fromStdString(*own)
                                          : to_qstring(file.stem());
        controls.font_combo->setCurrentIndex(name.isEmpty() ? -1
                                                            : controls.font_combo->findText(name));
    }
    auto* btn_font_file = new QPushButton("选择字体文件", box);
    controls.font_label = new QLabel(box);
    controls.font_label->setStyleSheet("color: grey;");
    _set_font_label(font.get());
    controls.btn_font_color = new QPushButton("选择", box);
    controls.stroke_entry = new_entry(box, 7, QString::number(stroke_width.get()));
    controls.btn_stroke_color = new QPushButton("选择", box);
    // The box behind the caption and its shadow, both off until chosen.
    controls.chk_box = new QCheckBox("底框", box);
    controls.btn_box_color = new QPushButton("底框颜色", box);
    controls.box_opacity_spin = new QSpinBox(box);
    controls.box_opacity_spin->setRange(0, 100);
    controls.box_opacity_spin->setSuffix(" %");
    controls.box_opacity_spin->setValue(CaptionBox{}.opacity);
    controls.box_padding_spin = new QSpinBox(box);
    controls.box_padding_spin->setRange(0, MAX_BOX_PADDING);
    controls.box_padding_spin->setValue(CaptionBox{}.padding);
    controls.chk_shadow = new QCheckBox("阴影", box);
    controls.shadow_offset_spin = new QSpinBox(box);
    controls.shadow_offset_spin->setRange(0, MAX_SHADOW_OFFSET);
    controls.shadow_offset_spin->setValue(CaptionShadow{}.offset);

    const Cell right{.align = Qt::AlignRight | Qt::AlignVCenter};
    place(grid, new_label("常用位置:", controls.pos_mode_combo), 0, 0);
    place(grid, controls.pos_mode_combo, 0, 1, tight);
    place(grid, new_label("位置(X,Y):", controls.posx_entry), 0, 2);
    place(grid, controls.posx_entry, 0, 3, tight);
    place(grid, controls.posy_entry, 0, 4, tight);
    place(grid, new_label("字体大小(缩放):", controls.font_entry), 0, 5);
    place(grid, controls.font_entry, 0, 6, tight);
    place(grid, new_label("字体字号(pt):", controls.font_pt_entry), 1, 0);
    place(grid, controls.font_pt_entry, 1, 1, tight);
    place(grid, new_label("字体:", controls.font_combo), 2, 0);
    place(grid, controls.font_combo, 2, 1, tight);
    place(grid, btn_font_file, 2, 2, tight);
    place(grid, controls.font_label, 2, 3, {.padx = 3, .colspan = 3});
    place(grid, new_label("字体颜色:", controls.btn_font_color), 3, 0, right);
    place(grid, controls.btn_font_color, 3, 1, tight);
    place(grid, new_label("描边宽度:", controls.stroke_entry), 3, 2, right);
    place(grid, controls.stroke_entry, 3, 3, tight);
    place(grid, new_label("描边颜色:", controls.btn_stroke_color), 3, 4, right);
    place(grid, controls.btn_stroke_color, 3, 5, tight);
    {
        auto* decorations = new QWidget(box);
        auto* row = new QHBoxLayout(decorations);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(controls.btn_box_color);
        row->addWidget(new_label("不透明度:", controls.box_opacity_spin));
        row->addWidget(controls.box_opacity_spin);
        row->addWidget(new_label("边距(px):", controls.box_padding_spin));
        row->addWidget(controls.box_padding_spin);
        row->addSpacing(12);
        row->addWidget(controls.chk_shadow);
        row->addWidget(new_label("偏移(px):", controls.shadow_offset_spin));
        row->addWidget(controls.shadow_offset_spin);
        row->addStretch(1);
        place(grid, controls.chk_box, 5, 0, right);
        place(grid, decorations, 5, 1, {.colspan = 6});
    }

    auto* modes = new QWidget(box);
    auto* modes_row = new QHBoxLayout(modes);
    modes_row->setContentsMargins(0, 0, 0, 0);
    modes_row->setSpacing(6);
    controls.radio_burn_in = new QRadioButton("硬字幕（速度慢，效果统一，推荐）", modes);
    controls.radio_mkv = new QRadioButton("MKV（速度快，效果不统一，不推荐）", modes);
    auto* group = new QButtonGroup(modes);
    group->addButton(controls.radio_burn_in);
    group->addButton(controls.radio_mkv);
    modes_row->addWidget(controls.radio_burn_in);
    modes_row->addWidget(controls.radio_mkv);
    place(grid, new_label("输出模式:", controls.radio_burn_in), 4, 0, right);
    place(grid, modes, 4, 1, {.colspan = 3});
    grid->setColumnStretch(7, 1);

    connect(btn_font_file, &QPushButton::clicked, this,
            guarded("select_font_file", [this] { select_font_file(); }));
    connect(controls.btn_font_color, &QPushButton::clicked, this,
            guarded("select_font_color", [this] { select_font_color(); }));
    connect(controls.btn_stroke_color, &QPushButton::clicked, this,
            guarded("select_stroke_color", [this] { select_stroke_color(); }));
}

void VideoTimestampApp::_build_text_section(QGroupBox* box) {
    auto* grid = new_grid(box);
    controls.chk_weekday = new QCheckBox("添加星期（仅当时间含日期时才显示）", box);
    controls.chk_weekday_right = new QCheckBox("星期插在日期右侧", box);
    controls.chk_custom_right = new QCheckBox("自定义文字在日期右侧", box);
    controls.custom_entry = new_entry(box, 24, custom_text_var.get());
    controls.sep_entry = new_entry(box, 12, separator_var.get());
    controls.jagged_entry = new_entry(box, 6, QString::number(jagged_strength.get()));
    const Cell right{.align = Qt::AlignRight | Qt::AlignVCenter};
    place(grid, controls.chk_weekday, 0, 0);
    place(grid, controls.chk_weekday_right, 0, 1);
    place(grid, controls.chk_custom_right, 0, 2);
    place(grid, new_label("自定义文字:", controls.custom_entry), 1, 0, right);
    place(grid, controls.custom_entry, 1, 1);
    place(grid, new_label("分隔符:", controls.sep_entry), 1, 2, right);
    place(grid, controls.sep_entry, 1, 3);
    place(grid, new_label("锯齿强度(0-10):", controls.jagged_entry), 1, 4, right);
    place(grid, controls.jagged_entry, 1, 5);
    grid->setColumnStretch(6, 1);
}

void VideoTimestampApp::_build_button_row(QWidget* central, QVBoxLayout* column) {
    auto* row = new QWidget(central);
    auto* buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(10, 10, 10, 10);
    buttons->setSpacing(5);
    controls.btn_preview = new QPushButton("打开预览", row);
    controls.btn_start = new QPushButton("开始处理", row);
    controls.btn_stop = new QPushButton("停止", row);
    controls.btn_buy = new QPushButton("批量版获取", row);
    controls.progress = new QProgressBar(row);
    controls.progress->setRange(0, 100);
    controls.progress->setValue(0);
    controls.progress->setTextVisible(false);
    controls.progress->setFixedWidth(240);
    controls.progress_text = new QLabel(row);
    buttons->addWidget(controls.btn_preview);
    buttons->addWidget(controls.btn_start);
    buttons->addWidget(controls.btn_stop);
    buttons->addWidget(controls.btn_buy);
    buttons->addStretch(1);
    buttons->addWidget(controls.progress_text);
    buttons->addWidget(controls.progress);
    buttons->addSpacing(8);
    column->addWidget(row);
    connect(controls.btn_preview, &QPushButton::clicked, this,
            guarded("open_preview_window", [this] { open_preview_window(); }));
    connect(controls.btn_start, &QPushButton::clicked, this,
            guarded("start_processing", [this] { start_processing(); }));
    connect(controls.btn_stop, &QPushButton::clicked, this,
            guarded("stop_processing", [this] { stop_processing(); }));
    connect(controls.btn_buy, &QPushButton::clicked, this,
            guarded("open_batch_buy_page", [this] { open_batch_buy_page(); }));
}

void VideoTimestampApp::_init_help_menu() {
    guard("_init_help_menu", [this] {
        auto* bar = root->menuBar();
        auto* intro = bar->addAction("批量版介绍");
        connect(intro, &QAction::triggered, this,
                guarded("open_batch_intro_page", [this] { open_batch_intro_page(); }));
        auto* notice = bar->addAction("合规与使用声明");
        connect(notice, &QAction::triggered, this,
                guarded("show_compliance_notice", [this] { show_compliance_notice(false); }));
        auto* licenses = bar->addAction("许可信息");
        connect(licenses, &QAction::triggered, this,
                guarded("show_licenses", [this] { show_licenses(); }));
    });
}

void VideoTimestampApp::show_licenses() {
    // The licences folder the package carries beside the program; its README.txt says which
    // licence file belongs to which component.
    const std::filesystem::path readme = resource_dir() / "licenses" / "README.txt";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(readme, ec)) {
        _show_message(MessageKind::Error, "许可信息",
                      "未找到许可信息文件：" + QDir::toNativeSeparators(to_qstring(readme)));
        return;
    }
    if (dialogs_->open_url(QUrl::fromLocalFile(to_qstring(readme)))) {
        return;
    }
#ifdef _WIN32
    // Where no program is registered for text files (a bare Wine prefix, a locked-down
    // desktop), the system's own text viewer still reads it.
    if (QProcess::startDetached(QStringLiteral("notepad.exe"),
                                {QDir::toNativeSeparators(to_qstring(readme))})) {
        return;
    }
#endif
    _show_message(MessageKind::Info, "许可信息",
                  "各组件的许可证在此文件夹中：" +
                      QDir::toNativeSeparators(to_qstring(readme.parent_path())));
}

// Trims the address first, so one made only of spaces counts as not configured and shows
// `empty_tip`. A system that cannot open the link gets an error message instead; neither case is
// reported back to the caller.
void VideoTimestampApp::_open_url_safe(const QString& url, const QString& empty_tip) {
    const QString address = url.trimmed();
    if (address.isEmpty()) {
        _show_message(MessageKind::Info, "提示", empty_tip);
        return;
    }
    if (!dialogs_->open_url(QUrl(address))) {
        _show_message(MessageKind::Error, "打开失败",
                      "无法打开链接，请检查系统默认浏览器设置或链接格式。");
    }
}

void VideoTimestampApp::open_batch_intro_page() {
    // The constant's name is passed as text because the tip tells the reader which one to fill in.
    // Renaming the constant means changing this string too.
    _open_url_safe(QString::fromUtf8(BATCH_INTRO_URL), batch_tip("批量版介绍", "BATCH_INTRO_URL"));
}

void VideoTimestampApp::open_batch_buy_page() {
    _open_url_safe(QString::fromUtf8(BATCH_BUY_URL), batch_tip("批量版获取", "BATCH_BUY_URL"));
}

void VideoTimestampApp::_show_message(MessageKind kind, const QString& title, const QString& text) {
    // A message that cannot be shown must not turn into a second failure inside a handler.
    guard("_show_message", [&] { dialogs_->message(root, kind, title, text); });
}

std::optional<QString> VideoTimestampApp::ask_text(const QString& title, const QString& label,
                                                   const QString& initial) {
    return dialogs_->ask_text(root, title, label, initial);
}

int VideoTimestampApp::ask(const QString& title, const QString& text, const QStringList& choices,
                           int default_choice) {
    return dialogs_->ask(root, title, text, choices, default_choice);
}

}  // namespace vt
