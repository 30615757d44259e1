/*
 * Passes calls straight through to the application object and to its preview and job controllers.
 * The probe holds one reference and no state of its own, so answers are as of the call and the
 * application must outlive it. Control snapshots are read afresh from the widgets, while the
 * preview getters give what the preview last stored. The triggers call the handlers directly,
 * without going through Qt events.
 */
#include "app/app_probe.hpp"

#include "app/job_controller.hpp"
#include "app/preview_canvas.hpp"
#include "app/preview_controller.hpp"
#include "app/taskbar_button.hpp"
#include "app/time_slider.hpp"
#include "app/video_timestamp_app.hpp"

namespace vt {

CaptionControls AppProbe::controls() const {
    return app_._read_controls();
}

// Not a pure read: it also shows or hides the start entry's note. While the entry does not read,
// the time is the current one, so two calls can differ.
std::pair<DateTime, std::string> AppProbe::start_time_and_pattern() {
    return app_._start_time_and_pattern();
}

std::string AppProbe::caption(const DateTime& dt, const std::string& pattern) {
    return app_._compose_display_text(dt, pattern);
}

CaptionStyle AppProbe::style() const {
    return caption_style_of(app_._read_controls());
}

FontResolver& AppProbe::fonts() {
    return app_.fonts();
}

JobForm AppProbe::job_form() const {
    return app_.job_->_job_form();
}

LiveSettings AppProbe::live_settings() const {
    return app_.job_->live_settings_.get();
}

QWidget* AppProbe::notice_window() const {
    return app_._notice_win;
}

QWidget* AppProbe::preview_window() const {
    return app_.preview_->preview_window;
}

PreviewCanvas* AppProbe::canvas() const {
    return app_.preview_->win_canvas;
}

QComboBox* AppProbe::size_list() const {
    return app_.preview_->win_size_combo;
}

QSlider* AppProbe::zoom_slider() const {
    return app_.preview_->win_zoom_scale;
}

TimeSlider* AppProbe::time_slider() const {
    return app_.preview_->win_time_scale;
}

const TaskbarButton& AppProbe::taskbar() const {
    return *app_.taskbar_;
}

QPushButton* AppProbe::calibrate_button() const {
    return app_.preview_->btn_calibrate;
}

// Updates the start note too, through the start time. A footage reading still under way is not
// waited for, so a test that needs the footage clock must let it finish first.
CaptionClock AppProbe::caption_clock() {
    return app_._caption_clock();
}

GreyNote* AppProbe::capture_note() const {
    return app_.capture_note_;
}

QLabel* AppProbe::range_label() const {
    return app_.preview_->win_range_label;
}

QLabel* AppProbe::time_label() const {
    return app_.preview_->win_time_label;
}

QImage AppProbe::shown_image() const {
    return app_.preview_->win_imgtk;
}

std::optional<PreviewTransform> AppProbe::transform() const {
    return app_.preview_->_preview_transform;
}

bool AppProbe::dragging() const {
    return app_.preview_->_dragging;
}

IntPair AppProbe::preview_box() const {
    return app_.preview_->win_preview_box;
}

// Copying a cv::Mat shares its pixels: drawing on the result would change the cached frame, so
// clone it first.
cv::Mat AppProbe::first_frame() const {
    return app_.preview_->_first_frame;
}

IntPair AppProbe::first_frame_size() const {
    return app_.preview_->_first_frame_size;
}

// The cache shares the caller's pixels, so later writes to `frame` show in it. Nothing is redrawn
// here.
void AppProbe::set_first_frame(const cv::Mat& frame) {
    app_.preview_->_first_frame = frame;
    // Width comes first: 1080 rows by 1920 columns give {1920, 1080}. Frame and size are set
    // together so that they agree.
    app_.preview_->_first_frame_size = {frame.cols, frame.rows};
}

std::int64_t AppProbe::moment_us() const {
    return app_.preview_->_moment_us;
}

void AppProbe::finish_resampling() {
    app_.preview_->_finish_preview_resampling();
}

void AppProbe::press(int x, int y) {
    app_.preview_->_on_preview_mouse_down(x, y);
}

void AppProbe::drag_to(int x, int y) {
    app_.preview_->_on_preview_mouse_drag(x, y);
}

void AppProbe::release() {
    app_.preview_->_on_preview_mouse_up();
}

void AppProbe::drop(QLineEdit* target, const QString& payload) {
    app_._on_drop_generic(payload, target);
}

void AppProbe::set_input(const QString& path) {
    app_._set_input(path);
}

void AppProbe::close_preview() {
    app_._close_preview_window();
}

void AppProbe::open_url(const QString& url, const QString& empty_tip) {
    app_._open_url_safe(url, empty_tip);
}

void AppProbe::join_worker() {
    app_.job_->_join_worker();
}

QString AppProbe::default_time_format() const {
    return app_.default_time_format;
}

int AppProbe::pos_margin() const {
    return app_.pos_margin;
}

// A reference to the application's own variable: a value set through it is in the next controls()
// snapshot.
ToolkitVar<bool>& AppProbe::weekday_after_date() {
    return app_.weekday_after_date;
}

ToolkitVar<bool>& AppProbe::custom_after_date() {
    return app_.custom_after_date;
}

// Unlike the text options, this one is not part of the controls() snapshot.
ToolkitVar<bool>& AppProbe::keep_ext() {
    return app_.keep_ext_var;
}

ToolkitVar<QString>& AppProbe::custom_text() {
    return app_.custom_text_var;
}

ToolkitVar<QString>& AppProbe::separator() {
    return app_.separator_var;
}

ToolkitVar<Bgr>& AppProbe::box_color() {
    return app_.box_color;
}

std::optional<TimeRange> AppProbe::process_range() const {
    return app_.process_range;
}

}  // namespace vt
