// Runs one export job without the window, as the start button runs it: the same validation, the
// same questions, the same font choice and the same job code, on one input. Prints the job's
// message and exits 0 when it reports success, 1 when it reports anything else, 2 on a usage
// error. A caption that would not be wholly on the picture is refused (the window asks); an MKV
// that will play turned is noted ("提示: ...") and made, as the window makes it after OK.
//   timestamp_job [--mkv] [--start TIME | --capture-time] [--format PATTERN] [--weekday]
//                 [--text TEXT] [--x X] [--y Y] [--scale S] [--stroke W] [--from SECONDS]
//                 [--to SECONDS] [--box RRGGBB[@OPACITY%]] [--shadow] [--still SECONDS]
//                 [--offset ±[D ]HH:MM:SS] [--rate FACTOR] [--camera-local-time]
//                 [--no-frame-clock] INPUT OUTPUT
// --capture-time starts from the video's capture time as "读取拍摄时间" reads it (an error when
// none is found), with the time rate of the clip's capture-rate tag unless --rate is given.
// --offset corrects the start as "时间校正" does ("-08:00:00", "+1 08:00:00", "+1 天 -08:00:00");
// --rate sets "时间倍率" (a factor, or "每帧 N 秒"); --camera-local-time reads a creation time as
// the camera's local time ("按相机本地时间") and gives the output's creation time back that way.
// Footage that carries its own time frame by frame (DV, AVCHD, a drone's flight log beside it)
// is stamped with it, as "使用视频自带的逐帧时间" does, whatever --start or --capture-time say;
// --no-frame-clock turns that off, as clearing the box does. The correction applies to either.
// --from and --to process only that part of the video (seconds from its first frame), as the
// preview's "设为起点" and "设为终点" do. --box puts a box of that colour (opacity 0-100 %,
// default 60 %) behind the caption, --shadow a soft shadow under it, as "底框" and "阴影" do,
// with their default padding and offset. --still writes OUTPUT as a picture (PNG, or JPEG for
// .jpg/.jpeg) of the frame shown at SECONDS with its caption, as "保存截图" does. TIME is read with
// PATTERN (default "%Y-%m-%d %H:%M:%S") as the start-time entry is; without
// --start the job starts at the current time. Arguments are UTF-8 (on Windows they are taken
// from the wide-character command line, so names in any script arrive whole).
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/files.hpp"
#include "base/log.hpp"
#include "base/numbers.hpp"
#include "base/paths.hpp"
#include "export/job.hpp"
#include "export/job_questions.hpp"
#include "export/still.hpp"
#include "media/capture_time_reader.hpp"
#include "media/footage_clock_reader.hpp"
#include "render/font_catalogue.hpp"
#include "text/clock_entries.hpp"
#include "text/datetime.hpp"
#include "text/time_format.hpp"

namespace {

constexpr std::string_view USAGE =
    "usage: timestamp_job [--mkv] [--start TIME | --capture-time] [--format PATTERN] [--weekday]\n"
    "                     [--text TEXT] [--x X] [--y Y] [--scale S] [--stroke W]\n"
    "                     [--from SECONDS] [--to SECONDS] [--box RRGGBB[@OPACITY%]] [--shadow]\n"
    "                     [--still SECONDS] [--offset ±[D ]HH:MM:SS] [--rate FACTOR]\n"
    "                     [--camera-local-time] [--no-frame-clock] INPUT OUTPUT\n";

// Prints what the job shows, one message per block, and remembers whether all of them were
// reports of success.
class PrintingObserver : public vt::JobObserver {
public:
    void on_running(bool) override {}
    void on_progress(int) override {}
    void on_message(const vt::UserMessage& message) override {
        ++messages;
        succeeded = succeeded && message.kind == vt::UserMessage::Info;
        print(message);
    }
    static void print(const vt::UserMessage& message) {
        std::cout << message.title << ": " << message.text << std::endl;
    }
    int messages = 0;
    bool succeeded = true;
};

struct Options {
    bool mkv = false;
    std::optional<std::string> start;
    bool capture_time = false;
    bool frame_clock = true;
    std::string format{vt::DEFAULT_TIME_FORMAT};
    bool weekday = false;
    std::string text;
    std::string x = "20";
    std::string y = "40";
    std::string scale = "1.0";
    std::string stroke = "0";
    std::optional<double> from;
    std::optional<double> to;
    std::optional<double> still;
    vt::CaptionBox box;
    bool shadow = false;
    std::string offset;
    std::optional<std::string> rate;
    bool camera_local_time = false;
    std::vector<std::string> paths;
};

// "RRGGBB" or "RRGGBB@OPACITY%" (the percent sign optional) as a box that is on.
std::optional<vt::CaptionBox> parse_box(std::string_view text) {
    vt::CaptionBox box;
    box.enabled = true;
    const auto at = text.find('@');
    const std::string_view hex = text.substr(0, at);
    if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return std::nullopt;
    }
    const auto channel = [&](std::size_t i) {
        return static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    };
    box.color = vt::Bgr{channel(4), channel(2), channel(0)};
    if (at != std::string_view::npos) {
        std::string_view percent = text.substr(at + 1);
        if (!percent.empty() && percent.back() == '%') {
            percent.remove_suffix(1);
        }
        const auto opacity = vt::parse_int(percent);
        if (!opacity || *opacity < 0 || *opacity > 100) {
            return std::nullopt;
        }
        box.opacity = *opacity;
    }
    return box;
}

std::optional<Options> parse(const std::vector<std::string>& args) {
    Options o;
    const std::map<std::string_view, std::string*> valued = {
        {"--format", &o.format}, {"--text", &o.text},   {"--x", &o.x},
        {"--y", &o.y},           {"--scale", &o.scale}, {"--stroke", &o.stroke}};
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--mkv") {
            o.mkv = true;
        } else if (arg == "--shadow") {
            o.shadow = true;
        } else if (arg == "--box" && i + 1 < args.size()) {
            const auto box = parse_box(args[++i]);
            if (!box) {
                return std::nullopt;
            }
            o.box = *box;
        } else if (arg == "--weekday") {
            o.weekday = true;
        } else if (arg == "--capture-time") {
            o.capture_time = true;
        } else if (arg == "--camera-local-time") {
            o.camera_local_time = true;
        } else if (arg == "--offset" && i + 1 < args.size()) {
            o.offset = args[++i];
        } else if (arg == "--rate" && i + 1 < args.size()) {
            o.rate = args[++i];
        } else if (arg == "--no-frame-clock") {
            o.frame_clock = false;
        } else if ((arg == "--from" || arg == "--to" || arg == "--still") && i + 1 < args.size()) {
            const auto seconds = vt::parse_decimal(args[++i]);
            if (!seconds) {
                return std::nullopt;
            }
            (arg == "--from" ? o.from : arg == "--to" ? o.to : o.still) = *seconds;
        } else if (arg == "--start" && i + 1 < args.size()) {
            o.start = args[++i];
        } else if (auto it = valued.find(arg); it != valued.end() && i + 1 < args.size()) {
            *it->second = args[++i];
        } else if (arg.rfind("--", 0) == 0) {
            return std::nullopt;
        } else {
            o.paths.push_back(arg);
        }
    }
    if (o.paths.size() != 2 || (o.capture_time && o.start)) {
        return std::nullopt;
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    // The messages are UTF-8; a console shows them as such.
    vt::use_utf8_console();
    // As the program's start: what killed runs left in the temporary folder goes.
    vt::clear_stale_job_folders();
    const auto options = parse(vt::program_arguments(argc, argv));
    if (!options) {
        std::cerr << USAGE;
        return 2;
    }
    vt::JobForm form;
    form.input_path = options->paths[0];
    form.output_path = options->paths[1];
    form.format_text = options->format;
    // The start-time entry holds the current time until the user types another or reads the
    // capture time.
    if (options->capture_time) {
        const auto reading = vt::read_capture_time(vt::path_from_utf8(form.input_path));
        if (!reading.flight_log_problem.empty()) {
            // As the button: a flight log that gives no time is passed over, and said why.
            vt::log_failure("on_read_capture_time", reading.flight_log_problem);
            std::cerr << reading.flight_log_problem << std::endl;
        }
        if (!reading.found) {
            PrintingObserver::print({vt::UserMessage::Error, "错误",
                                     "未读到此视频的拍摄时间，无法按拍摄时间开始。请用 --start "
                                     "指定起始时间。"});
            return 1;
        }
        vt::CaptureTime found = *reading.found;
        std::string note = vt::capture_time_note(reading);
        if (options->camera_local_time && reading.camera_local) {
            found.time = *reading.camera_local;
            note = vt::CREATION_TIME_CAMERA_LOCAL_NOTE;
        }
        form.start_text = vt::capture_time_entry_text(found);
        PrintingObserver::print(
            {vt::UserMessage::Info, "起始时间", form.start_text + "（" + note + "）"});
        if (reading.time_rate && !options->rate) {
            form.rate_text = vt::time_rate_text(*reading.time_rate);
            PrintingObserver::print(
                {vt::UserMessage::Info, "时间倍率",
                 form.rate_text + "（" + vt::time_rate_note(*reading.time_rate) + "）"});
        }
    } else if (options->start) {
        form.start_text = *options->start;
    } else {
        try {
            form.start_text = vt::format_datetime(vt::now_local(), options->format);
        } catch (const std::exception&) {
            // A pattern that cannot be written: validation reports it.
        }
    }
    form.offset_text = options->offset;
    if (options->rate) {
        form.rate_text = *options->rate;
    }
    form.camera_local_time = options->camera_local_time;
    form.x_text = options->x;
    form.y_text = options->y;
    form.scale_text = options->scale;
    form.stroke_text = options->stroke;
    form.output_mode = options->mkv ? vt::OutputMode::Mkv : vt::OutputMode::BurnIn;
    // Read once, before the job, as the window reads it when the video is chosen.
    if (options->frame_clock) {
        if (auto clock = vt::read_footage_clock(vt::path_from_utf8(form.input_path))) {
            PrintingObserver::print(
                {vt::UserMessage::Info, "逐帧时间", vt::footage_clock_note(*clock)});
            form.footage = std::make_shared<const vt::FootageClock>(std::move(*clock));
        }
    }
    if (options->from || options->to) {
        form.range = vt::TimeRange{options->from.value_or(0), options->to};
    }
    auto validated = vt::validate_job(form);
    if (const auto* message = std::get_if<vt::UserMessage>(&validated)) {
        PrintingObserver::print(*message);
        return 1;
    }
    const auto& request = std::get<vt::JobRequest>(validated);

    // The fonts as the program finds them at start-up: the system's, then its own folder.
    vt::JobEnvironment environment;
    environment.resource_dir = vt::resource_dir();
    environment.catalogue = vt::scan_fonts_including_appdir(environment.resource_dir);
    const vt::FontFace face = vt::pick_default_face(environment.catalogue, environment.resource_dir,
                                                    vt::system_chinese_face);
    vt::LiveSettings settings;
    settings.style.face = face;
    settings.style.box = options->box;
    settings.style.shadow.enabled = options->shadow;
    settings.text.weekday_enabled = options->weekday;
    settings.text.custom_text = options->text;
    settings.text.default_time_format = form.default_time_format;
    vt::LiveSettingsStore live;
    live.publish(settings);

    for (const vt::JobQuestion& q : vt::job_questions(request, settings, environment)) {
        if (q.kind == vt::JobQuestion::CaptionOutside) {
            PrintingObserver::print({vt::UserMessage::Error, "错误", q.text});
            return 1;
        }
        PrintingObserver::print({vt::UserMessage::Warning, "提示", q.text});
    }

    if (options->still) {
        const vt::UserMessage message =
            vt::run_still_job(request, live, *options->still, environment);
        PrintingObserver::print(message);
        return message.kind == vt::UserMessage::Info ? 0 : 1;
    }
    PrintingObserver observer;
    vt::JobFlags flags;
    flags.processing = true;
    vt::run_export_job(request, live, observer, flags, environment);
    return observer.messages > 0 && observer.succeeded ? 0 : 1;
}
