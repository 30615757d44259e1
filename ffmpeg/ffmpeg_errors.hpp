#pragma once
// What FFmpeg's error output says went wrong, as text for a message box and for the error log.
// FFmpeg writes its version banner, the description of every input and output stream and its
// progress lines to the same output as its errors; a person reading a failure needs only the
// lines that name the fault.

#include <cstddef>
#include <string>
#include <string_view>

namespace vt {

// Most characters (code points) of FFmpeg's error text shown in a message box.
inline constexpr std::size_t FFMPEG_MESSAGE_CHARS = 800;

// The lines of FFmpeg's error output (raw bytes) that report the failure, in their order:
// decoded as UTF-8 with undecodable bytes dropped, without the version banner, the input and
// output stream descriptions, the stream mapping, progress and statistics lines, "Press [q]"
// and "Last message repeated" lines and empty lines, and with the memory addresses FFmpeg puts
// after component names left out ("[matroska @ 0x55f7...]" becomes "[matroska]"). When nothing but
// such lines is there, the last few non-empty lines of the output instead; "" for an output that is
// empty or only white space. Never throws except std::bad_alloc. This is the text for the error
// log.
std::string ffmpeg_error_lines(std::string_view error_output);

// ffmpeg_error_lines cut to at most `max_chars` code points for a message box. Text that is
// too long keeps its first lines (where FFmpeg names the cause) and its last line (its
// conclusion), joined by a line holding "…"; a single line that is still too long is cut.
std::string ffmpeg_error_message(std::string_view error_output,
                                 std::size_t max_chars = FFMPEG_MESSAGE_CHARS);

}  // namespace vt
