// The footage clock's parsers with arbitrary bytes: a DV frame's packs and an H.264 access
// unit's MDPM message (in Annex B form or length-prefixed), cut off and spoilt anywhere, and
// the clock made of whatever samples they give. The first byte picks the parser. Checks what
// the readers promise: a time they give is a real date and time of day in whole seconds, and
// a clock's samples are in order with a recording count that fits them (AddressSanitizer
// checks that nothing is read outside the bytes given).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fuzz/check.hpp"
#include "media/footage_clock_reader.hpp"
#include "text/datetime.hpp"

namespace {

void check_time(const std::optional<vt::DateTime>& t, std::string_view what) {
    using vt::fuzz::check;
    if (!t) {
        return;
    }
    check(t->year >= 1 && t->year <= 9999 && t->month >= 1 && t->month <= 12 && t->day >= 1 &&
              t->day <= vt::days_in_month(t->year, t->month),
          "a real date", what);
    check(t->hour >= 0 && t->hour < 24 && t->minute >= 0 && t->minute < 60 && t->second >= 0 &&
              t->second < 60 && t->microsecond == 0,
          "a real time of day in whole seconds", what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    using vt::fuzz::check;
    constexpr int LENGTH_SIZES[] = {0, 1, 2, 4};
    const std::uint8_t mode = data[0];
    // A copy of exactly the bytes given, so that a read past them is a read past a heap block.
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    std::vector<vt::ClockSample> samples;
    if (mode % 5 == 0) {
        const auto t = vt::dv_recording_time(bytes);
        check_time(t, "DV");
        // The same frame read in halves: a time needs its packs, so a cut never adds one.
        const auto half = vt::dv_recording_time(std::span(bytes).first(bytes.size() / 2));
        check(!half || t, "a cut frame gives no time the whole frame lacks");
        if (t) {
            samples.push_back({0.0, *t});
        }
        if (half) {
            samples.push_back({static_cast<double>(mode), *half});
        }
    } else {
        const int length_size = LENGTH_SIZES[mode % 5 - 1];
        const auto t = vt::mdpm_recording_time(bytes, length_size);
        check_time(t, "MDPM");
        if (t) {
            samples.push_back({1.0, *t});
            samples.push_back(
                {0.5, vt::add_microseconds(*t, -static_cast<std::int64_t>(mode) * 1'000'000)});
        }
    }
    const vt::FootageClock clock =
        vt::make_footage_clock(vt::FootageClockSource::Dv, std::move(samples));
    check(std::is_sorted(
              clock.samples.begin(), clock.samples.end(),
              [](const auto& a, const auto& b) { return a.video_seconds < b.video_seconds; }),
          "samples in order");
    check(clock.samples.empty()
              ? clock.recordings == 0
              : clock.recordings >= 1 && clock.recordings <= static_cast<int>(clock.samples.size()),
          "a recording count that fits the samples");
    return 0;
}
