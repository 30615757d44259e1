#pragma once
// The job's output file, put in place only when the job succeeds (library internal).

#include <filesystem>
#include <optional>
#include <string>

namespace vt::detail {

// The job's output file, written under a temporary name beside the output and put in its place
// only when the job succeeds, so the user's earlier file survives any failure or stop. FFmpeg
// writes temp(), which has the output's extension (FFmpeg chooses the format by it) and names
// this process as its owner; the temporary files a crashed run left for the same output are
// removed first. Leaving the scope without commit() or keep_partial() removes the temporary
// file. Job thread only.
class ReplacedOutput {
public:
    // Makes the temporary file. Throws ExportError: the output is a folder, a device or a pipe
    // (output_kind_problem), the folder is full, missing or not writable (naming the folder),
    // or the name is too long.
    explicit ReplacedOutput(const std::filesystem::path& output);
    ~ReplacedOutput();
    ReplacedOutput(const ReplacedOutput&) = delete;
    ReplacedOutput& operator=(const ReplacedOutput&) = delete;

    const std::filesystem::path& temp() const { return temp_; }
    const std::filesystem::path& output() const { return output_; }
    // `text` (FFmpeg's error output) with the temporary file's path written as the output's:
    // the user knows only that name.
    std::string naming_output(std::string text) const;
    // The output folder (the current folder when the path names none).
    std::filesystem::path folder() const;

    // Puts the finished file in the output's place. Throws ExportError when it cannot.
    void commit();
    // After a failure: a partial output is kept under the output's name only when no earlier
    // file is there (it may show how far the job got); otherwise it goes. The kept path, or
    // nothing.
    std::optional<std::filesystem::path> keep_partial();

private:
    std::filesystem::path output_;
    std::filesystem::path temp_;
    bool done_ = false;
};

}  // namespace vt::detail
