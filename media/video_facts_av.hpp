#pragma once
// The video facts of a file that a reader has open already with FFmpeg's libraries (the
// preview's frame decoder), so that it goes by the same facts as everything else without
// opening the file twice. Included by sources that link FFmpeg's libraries.

extern "C" {
#include <libavformat/avformat.h>
}

#include "media/video_facts.hpp"

namespace vt {

// The facts of `input`, on which avformat_find_stream_info has run; the frame list stays
// empty. Reads nothing more from the file.
VideoFacts video_facts_of(AVFormatContext& input);

}  // namespace vt
