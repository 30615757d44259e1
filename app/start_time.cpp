// The start time read from the video itself ("读取拍摄时间") and the note that says where it
// came from.

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <filesystem>

#include "app/grey_note.hpp"
#include "app/handler_guard.hpp"
#include "app/qt_paths.hpp"
#include "app/video_timestamp_app.hpp"
#include "base/log.hpp"
#include "media/capture_time_reader.hpp"
#include "media/footage_clock_reader.hpp"
#include "text/time_format.hpp"

namespace vt {

void VideoTimestampApp::on_read_capture_time() {
    guard("on_read_capture_time", [this] {
        if (input_path.isEmpty() || !QFileInfo(input_path).isFile()) {
            capture_note_->clear();
            capture_note_->set("source", "请先选择输入视频");
            return;
        }
        if (_read_capture_time_into_entry(true)) {
            update_preview();
        }
    });
}

bool VideoTimestampApp::_read_capture_time_into_entry(bool asked) {
    bool found = false;
    guard(
        "on_read_capture_time",
        [this, &found, asked] {
            // Only the headers are read, but a file on a slow network share can keep the window
            // waiting for a moment.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const auto reading = read_capture_time(to_path(input_path));
            QApplication::restoreOverrideCursor();
            // On selection a file that is not a video is the preview's to explain, not the
            // log's.
            if (asked && !reading.flight_log_problem.empty()) {
                log_failure("on_read_capture_time", reading.flight_log_problem);
            }
            if (asked && !reading.metadata_problem.empty()) {
                log_failure("on_read_capture_time", reading.metadata_problem);
            }
            _take_time_rate(reading);
            capture_note_->remove("suggestion");
            if (reading.found && reading.found->source == CaptureTimeSource::ModificationTime) {
                // Only a strong time (metadata, a flight log, the file name) goes into the entry
                // by itself; a copy or a chat program sets the modification time.
                _offer_weak_capture_time(*reading.found);
                _read_time.reset();
                _show_clock_note();
                return;
            }
            if (reading.found) {
                _fill_start_from_reading(reading);
                // The video's own time, not the user's: the next video's may replace it.
                _start_typed_for.reset();
                found = true;
            } else {
                capture_note_->set("source", QString::fromStdString(capture_time_note(reading)));
                _read_time.reset();
            }
            _show_clock_note();
        },
        [this](const std::string&) {
            QApplication::restoreOverrideCursor();
            capture_note_->set("source", QString::fromUtf8(CAPTURE_TIME_NONE_NOTE.data(),
                                                           int(CAPTURE_TIME_NONE_NOTE.size())));
        });
    return found;
}

void VideoTimestampApp::_offer_weak_capture_time(const CaptureTime& found) {
    capture_note_->remove("source");
    const QString offer =
        QString("文件修改时间 %1（可能是复制时间），点击使用")
            .arg(QString::fromStdString(format_datetime(found.time, "%Y-%m-%d %H:%M")));
    const QString input = input_path;
    capture_note_->set("suggestion", offer, [this, found, input] {
        if (input_path != input) {
            return;  // offered for another video
        }
        controls.start_entry->setText(QString::fromStdString(capture_time_entry_text(found)));
        _start_typed_for.reset();
        capture_note_->remove("suggestion");
        const auto note = capture_time_source_note(CaptureTimeSource::ModificationTime);
        capture_note_->set("source", QString::fromUtf8(note.data(), int(note.size())));
        update_preview();
    });
}

void VideoTimestampApp::_follow_capture_time(const QString& path) {
    if (!controls.chk_auto_capture->isChecked()) {
        return;
    }
    if (_start_typed_for && (*_start_typed_for == path || _start_typed_for->isEmpty())) {
        // Typed for this video (or before any was chosen, so for this one): it stays, and
        // belongs to this video from now on.
        _start_typed_for = path;
        return;
    }
    std::error_code ec;
    if (std::filesystem::is_regular_file(to_path(path), ec)) {
        _read_capture_time_into_entry(false);
    }
}

void VideoTimestampApp::_read_footage_clock(const QString& path) {
    controls.chk_frame_clock->hide();
    controls.frame_clock_note->hide();
    std::error_code ec;
    if (path.isEmpty() || !std::filesystem::is_regular_file(to_path(path), ec)) {
        footage_reading_->clear();
        return;
    }
    footage_reading_->start(to_path(path),
                            [this] { footage_calls_.post([this] { _on_footage_clock_read(); }); });
}

void VideoTimestampApp::_on_footage_clock_read() {
    // A reading for a video chosen since is still under way: it reports on its own.
    if (footage_reading_->reading()) {
        return;
    }
    const auto clock = footage_reading_->ready();
    controls.chk_frame_clock->setVisible(clock != nullptr);
    controls.frame_clock_note->setVisible(clock != nullptr);
    if (!clock) {
        return;
    }
    controls.frame_clock_note->setText(QString::fromStdString(footage_clock_note(*clock)));
    if (controls.chk_frame_clock->isChecked()) {
        update_preview();
    } else {
        controls.chk_frame_clock->setChecked(true);  // its signal refreshes the preview
    }
}

std::shared_ptr<const FootageClock> VideoTimestampApp::footage_clock() {
    if (!footage_reading_->reading()) {
        return footage_reading_->ready();
    }
    // A long camcorder file chosen a moment ago: its clock decides every caption.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto clock = footage_reading_->wait();
    QApplication::restoreOverrideCursor();
    return clock;
}

}  // namespace vt
