// What the POSIX and the Windows child process share: the bounded output capture.
#include "export/child_process.hpp"

#include <algorithm>

#include "base/strings.hpp"
#include "base/utf8.hpp"

namespace vt {

std::string clean_utf8_text(std::string_view bytes) {
    return std::string(trim_ascii(utf8_lossy(bytes)));
}

// Fills head up to half the limit and sends the rest to tail. tail may reach twice that half
// before it is cut back, so small chunks do not each cause an erase. With limit 8, a tail of 9
// bytes is cut to its last 4.
void ChildProcess::Capture::append(const char* data, std::size_t n, std::size_t limit) {
    const std::size_t half = limit / 2;
    const std::size_t to_head = std::min(n, half > head.size() ? half - head.size() : 0);
    head.append(data, to_head);
    if (to_head == n) {
        return;
    }
    tail.append(data + to_head, n - to_head);
    if (tail.size() > 2 * half) {
        tail.erase(0, tail.size() - half);
        truncated = true;
    }
}

std::string ChildProcess::Capture::text() const {
    if (!truncated) {
        return head + tail;
    }
    return head + "\n[...]\n" + tail;
}

}  // namespace vt
