// "开始处理" with an output already at the name made from the input: the earlier file is kept
// unless the user says to replace it.

#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QRadioButton>
#include <filesystem>

#include "app/job_controller.hpp"
#include "app/paths_and_drops.hpp"
#include "app/qt_paths.hpp"
#include "app/video_timestamp_app.hpp"

namespace vt {

void VideoTimestampApp::start_processing() {
    if (job_running()) {
        return;
    }
    if (!_settle_existing_output()) {
        return;
    }
    if (job_->start_processing() == JobController::StartOutcome::UseBurnInMode &&
        output_mode.get() != OutputMode::BurnIn) {
        // "改用硬字幕": the same job in the mode that shows the picture upright, under that
        // mode's own name (asked about again when a file is there). Burn-in asks no such
        // question, so this runs once.
        controls.radio_burn_in->click();
        start_processing();
    }
}

bool VideoTimestampApp::_settle_existing_output() {
    // A name the user chose (the save dialog asked already, or a file dropped on the entry) is
    // theirs; so is an input that cannot be a job yet (the job says what is wrong).
    if (_output_named_by_user || output_path.isEmpty()) {
        return true;
    }
    std::error_code ec;
    const std::filesystem::path output = to_path(output_path);
    if (!std::filesystem::is_regular_file(output, ec) ||
        !std::filesystem::is_regular_file(to_path(input_video()), ec)) {
        return true;
    }
    const int choice = dialogs_->ask(root, "提示",
                                     "输出文件已存在：\n" + QDir::toNativeSeparators(output_path) +
                                         "\n\n替换这个文件，还是另存为新文件？",
                                     {"替换", "另存为新文件", "取消"}, 1);
    if (choice == 0) {
        return true;
    }
    if (choice != 1) {
        return false;
    }
    output_path = to_qstring(next_free_name(output));
    _set_output_entry(output_path);
    return true;
}

}  // namespace vt
