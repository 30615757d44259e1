// Choosing the input and the output: dialogs, drops, default names and the first-frame cache.

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QStandardPaths>
#include <algorithm>

#include "app/event_watchers.hpp"
#include "app/grey_note.hpp"
#include "app/handler_guard.hpp"
#include "app/paths_and_drops.hpp"
#include "app/preview_controller.hpp"
#include "app/qt_paths.hpp"
#include "app/video_timestamp_app.hpp"
#include "base/log.hpp"

namespace vt {

void VideoTimestampApp::_init_dnd_for_entries() {
    guard("init_dnd_for_entries", [this] {
        for (QLineEdit* entry : {controls.input_entry, controls.output_entry}) {
            accept_drops(
                entry, [this, entry](const QString& payload) { _on_drop_generic(payload, entry); });
        }
    });
}

void VideoTimestampApp::_on_drop_generic(const QString& payload, QLineEdit* target) {
    guard("_on_drop_generic", [&] {
        const auto paths = split_dnd_files(payload.toStdString());
        if (paths.empty()) {
            return;
        }
        std::filesystem::path p = path_from_utf8(paths.front());
        std::error_code ec;
        if (target == controls.input_entry) {
            if (std::filesystem::is_directory(p, ec)) {
                std::optional<std::filesystem::path> found;
                std::vector<std::filesystem::path> listing;
                for (const auto& entry : std::filesystem::directory_iterator(p, ec)) {
                    listing.push_back(entry.path());
                }
                // Listing order is the file system's; sort it so the pick is predictable.
                std::sort(listing.begin(), listing.end());
                for (const auto& f : listing) {
                    if (is_video_extension(f)) {
                        found = f;
                        break;
                    }
                }
                if (!found) {
                    _show_message(MessageKind::Error, "无效拖入",
                                  "请拖入视频文件（或目录中包含视频）");
                    return;
                }
                p = *found;
            }
            if (!std::filesystem::is_regular_file(p, ec)) {
                _show_message(MessageKind::Error, "无效拖入", "未找到有效的视频文件");
                return;
            }
            _set_input(to_qstring(p));
        } else if (target == controls.output_entry) {
            std::filesystem::path out;
            if (std::filesystem::is_directory(p, ec)) {
                if (input_path.isEmpty()) {
                    _show_message(MessageKind::Warning, "提示",
                                  "请先选择/拖入输入视频，再拖入输出目录。");
                    return;
                }
                out = output_in_folder(p, to_path(input_path));
                _output_named_by_user = false;
            } else {
                out = p.has_extension() ? p : path_from_utf8(path_to_utf8(p) + ".mp4");
                _output_named_by_user = true;
            }
            output_path = to_qstring(out);
            _set_output_entry(output_path);
        }
    });
}

QString VideoTimestampApp::_videos_folder() const {
    std::error_code ec;
    if (!_last_input_folder.empty() && std::filesystem::is_directory(_last_input_folder, ec)) {
        return to_qstring(_last_input_folder);
    }
    // Before the first video (or when its folder is gone): where the system keeps videos,
    // not the folder the program happened to start in.
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    return QFileInfo(videos).isDir() ? videos : QDir::homePath();
}

void VideoTimestampApp::select_input() {
    const QString p = dialogs_->open_file(root, "选择视频", "视频文件 (*.mp4 *.avi *.mov *.mkv)",
                                          _videos_folder());
    if (!p.isEmpty()) {
        _set_input(path_text_as_given(p));
    }
}

void VideoTimestampApp::select_output() {
    // The dialog opens where the output goes now, its name filled in; before any input, in the
    // folder the last input came from.
    const QString start = !output_path.isEmpty() ? output_path : _videos_folder();
    const QString p =
        dialogs_->save_file(root, "选择输出文件", "MP4视频 (*.mp4);;AVI视频 (*.avi)", "mp4", start);
    if (!p.isEmpty()) {
        output_path = path_text_as_given(p);
        _output_named_by_user = true;
        _set_output_entry(output_path);
    }
}

void VideoTimestampApp::_set_input(const QString& path) {
    const bool another_input = path != input_path;
    if (another_input) {
        _clear_range();  // the range was a part of the previous input
    }
    const IntPair size_before = preview_->first_frame_size();
    input_path = path;
    controls.input_entry->setText(path);
    // The note says where the start time of the previous input came from.
    capture_note_->clear();
    _last_input_folder = to_path(path).parent_path();
    _follow_capture_time(path);
    if (another_input) {
        _read_footage_clock(path);
    }
    _generate_default_output_path();
    _load_first_frame();
    preview_->_reset_moment();
    if (!preview_->is_open()) {
        open_preview_window();
    } else {
        update_preview();
    }
    if (position_mode.get() != PositionMode::Custom) {
        _apply_position_preset(true);  // a chosen corner stays that corner
    } else if (another_input || preview_->first_frame_size() != size_before) {
        _keep_caption_on_picture();
    }
    update_preview();
}

QString VideoTimestampApp::input_video() const {
    // The file the entry shows: the chosen input, or a path typed over it that is not (yet) a
    // file, which a job then refuses rather than process the file chosen before.
    return path_text_as_given(controls.input_entry->text());
}

void VideoTimestampApp::_on_input_entry_commit() {
    guard("_on_input_entry_commit", [this] {
        const QString typed = path_text_as_given(controls.input_entry->text());
        if (typed.isEmpty() || typed == input_path) {
            return;
        }
        std::error_code ec;
        if (std::filesystem::is_regular_file(to_path(typed), ec)) {
            _set_input(typed);
        }
    });
}

QString VideoTimestampApp::choose_save_path(const QString& title, const QString& filter,
                                            const QString& default_suffix, const QString& start) {
    return dialogs_->save_file(root, title, filter, default_suffix, start);
}

void VideoTimestampApp::_set_output_entry(const QString& path) {
    // The entry is read-only for typing; only selection writes it.
    controls.output_entry->setReadOnly(false);
    controls.output_entry->setText(path);
    controls.output_entry->setReadOnly(true);
}

void VideoTimestampApp::_generate_default_output_path() {
    if (input_path.isEmpty()) {
        return;
    }
    output_path =
        to_qstring(default_output_path(to_path(input_path), output_mode.get(), keep_ext_var.get()));
    _output_named_by_user = false;
    _set_output_entry(output_path);
}

void VideoTimestampApp::_on_output_mode_change() {
    controls.chk_keep_ext->setEnabled(output_mode.get() != OutputMode::Mkv);
    _generate_default_output_path();
}

void VideoTimestampApp::_on_toggle_keep_ext() {
    _generate_default_output_path();
}

}  // namespace vt
