// The start time read from the video itself ("读取拍摄时间") and the note that says where it
// came from.

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

#include "app/handler_guard.hpp"
#include "app/qt_paths.hpp"
#include "app/video_timestamp_app.hpp"
#include "base/log.hpp"
#include "media/capture_time_reader.hpp"
#include "text/time_format.hpp"

namespace vt {

void VideoTimestampApp::on_read_capture_time() {
    guard(
        "on_read_capture_time",
        [this] {
            if (input_path.isEmpty() || !QFileInfo(input_path).isFile()) {
                controls.capture_note->setText("请先选择输入视频");
                return;
            }
            // Only the headers are read, but a file on a slow network share can keep the window
            // waiting for a moment.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const auto reading = read_capture_time(to_path(input_path));
            QApplication::restoreOverrideCursor();
            if (!reading.flight_log_problem.empty()) {
                log_failure("on_read_capture_time", reading.flight_log_problem);
            }
            if (!reading.metadata_problem.empty()) {
                log_failure("on_read_capture_time", reading.metadata_problem);
            }
            if (reading.found) {
                controls.start_entry->setText(
                    QString::fromStdString(capture_time_entry_text(*reading.found)));
            }
            controls.capture_note->setText(QString::fromStdString(capture_time_note(reading)));
            if (reading.found) {
                update_preview();
            }
        },
        [this](const std::string&) {
            QApplication::restoreOverrideCursor();
            controls.capture_note->setText(QString::fromUtf8(CAPTURE_TIME_NONE_NOTE.data(),
                                                             int(CAPTURE_TIME_NONE_NOTE.size())));
        });
}

}  // namespace vt
