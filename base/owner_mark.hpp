#pragma once
// The mark of a running program on the temporary files and folders it makes: its process id
// and the moment the system started it, so that a later run can tell a file whose owner still
// works on it from one a crash (a power cut, the task manager) left behind. The start time
// tells a reused process id from the owner.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vt {

struct OwnerMark {
    std::int64_t pid = 0;
    // When the system started the process, in the system's own units (Linux: clock ticks since
    // boot; Windows: the creation time in 100 ns units); 0 where the system cannot tell.
    std::uint64_t started = 0;
    friend bool operator==(const OwnerMark&, const OwnerMark&) = default;
};

// This process's mark. Any thread.
OwnerMark this_process_mark();

// The mark as it goes into a name: "<pid>x<started>" in decimal, and back. parse_owner_mark
// takes exactly that form (digits only, no sign, no spaces) and gives nothing for anything else.
std::string owner_mark_text(const OwnerMark& mark);
std::optional<OwnerMark> parse_owner_mark(std::string_view text);

// True only when the owner is surely gone: no process has its id, or the one that has it was
// started at another moment (the id was reused). A process this user may not look at counts as
// alive. Any thread.
bool owner_is_gone(const OwnerMark& mark);

// Removes, in `parent`, the folders this program makes for one job (make_job_folder) whose owner
// is gone, with what they hold; those of running programs stay. Returns how many it removed.
// Never throws except std::bad_alloc; what cannot be removed stays.
int remove_stale_job_folders(const std::filesystem::path& parent);

// Makes a new private folder in `parent` for one job's scratch files, named
// "vt-job-" + this process's mark + "-" + six random characters (make_private_temp_folder), so
// that remove_stale_job_folders can tell when its owner has gone. Nothing when it cannot be
// made. The caller removes it.
std::optional<std::filesystem::path> make_job_folder(const std::filesystem::path& parent);

// The prefix of a job folder's name.
inline constexpr std::string_view JOB_FOLDER_PREFIX = "vt-job-";

}  // namespace vt
