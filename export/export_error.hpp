#pragma once
// The failure of an export job (library internal).

#include "base/log.hpp"

namespace vt {

// A failure of the job with the text shown after "处理失败：".
// `log_text`, when given, is what the error log gets instead of the message: the whole of a
// text the message shows only in part (such as FFmpeg's error lines).
class ExportError : public DetailedError {
public:
    using DetailedError::DetailedError;
};

}  // namespace vt
