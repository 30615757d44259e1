// Flight-log reading with arbitrary text: the first cue's timing line and date in any shape,
// cut off anywhere. Checks what the reader promises: either a start time or the reason there is
// none, never both; a start time is a real date and time of day.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.hpp"
#include "media/flight_log.hpp"
#include "text/datetime.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const vt::FlightLogStart read = vt::read_flight_log_text(text);
    using vt::fuzz::check;
    check(read.start.has_value() != !read.problem.empty(), "a start time or a reason, not both",
          text);
    if (read.start) {
        const vt::DateTime& t = *read.start;
        check(t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
                  t.day <= vt::days_in_month(t.year, t.month),
              "a real date", text);
        check(t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 &&
                  t.second < 60 && t.microsecond >= 0 && t.microsecond < 1'000'000,
              "a real time of day", text);
    }
    return 0;
}
