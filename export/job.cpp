#include "base/strings.hpp"
#include "export/job.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>
#include <thread>
#include <typeinfo>

#include "base/log.hpp"
#include "base/numbers.hpp"
#include "export/ass_writer.hpp"
#include "export/child_process.hpp"
#include "export/ffmpeg_commands.hpp"
#include "export/ffmpeg_locator.hpp"
#include "render/draw_text.hpp"
#include "render/font.hpp"
#include "text/time_format.hpp"

namespace vt {

// A failure of the job with the text shown after "处理失败：".
class ExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string trimmed(std::string_view s) { return std::string(trim_ascii(s)); }

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

std::string type_name(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = (status == 0 && name) ? name : type.name();
    std::free(name);
    return out;
}

// The first `n` code points of a UTF-8 text.
std::string first_code_points(std::string_view s, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (count == n) {
                return std::string(s.substr(0, i));
            }
            ++count;
        }
    }
    return std::string(s);
}

// Sends progress to the observer only when the whole percentage changes.
class ProgressReporter {
public:
    explicit ProgressReporter(JobObserver& observer) : observer_(observer) {}
    void report(int percent) {
        percent = std::clamp(percent, 0, 100);
        if (percent != last_) {
            last_ = percent;
            observer_.on_progress(percent);
        }
    }

private:
    JobObserver& observer_;
    int last_ = 0;  // the prologue has shown 0
};

struct VideoProperties {
    double fps = 0;  // as reported; rate() is what timing uses
    std::int64_t frame_count = 0;
    int width = 0;
    int height = 0;
    double duration = 0;  // seconds
    std::int64_t duration_ms = 0;
    double rate() const { return (std::isfinite(fps) && fps > 0) ? fps : 25.0; }
};

VideoProperties read_properties(cv::VideoCapture& capture) {
    VideoProperties p;
    p.fps = capture.get(cv::CAP_PROP_FPS);
    const double count = capture.get(cv::CAP_PROP_FRAME_COUNT);
    p.frame_count = (std::isfinite(count) && count > 0) ? static_cast<std::int64_t>(count) : 0;
    p.width = static_cast<int>(capture.get(cv::CAP_PROP_FRAME_WIDTH));
    p.height = static_cast<int>(capture.get(cv::CAP_PROP_FRAME_HEIGHT));
    if (p.width <= 0 || p.height <= 0) {
        throw ExportError("无法获取视频分辨率，得到 (" + std::to_string(p.width) + "x" +
                          std::to_string(p.height) + ")。");
    }
    p.duration = p.frame_count > 0 ? static_cast<double>(p.frame_count) / p.rate() : 0.0;
    p.duration_ms = static_cast<std::int64_t>(std::floor(std::max(0.0, p.duration) * 1000.0));
    return p;
}

fs::path find_ffmpeg(const JobEnvironment& environment) {
    return environment.resolve_ffmpeg ? environment.resolve_ffmpeg() : resolve_ffmpeg_path();
}

// start + n / rate seconds, to the nearest microsecond.
DateTime frame_instant(const DateTime& start, std::int64_t n, double rate) {
    const double micros = std::nearbyint(static_cast<double>(n) / rate * 1e6);
    return add_microseconds(start, static_cast<std::int64_t>(micros));
}

// Writes frames to the encoder's input on its own thread, so that decoding the next frame
// overlaps the pipe write of this one. At most one frame is in flight: submit() is called only
// after wait_idle(), and the caller leaves a submitted frame alone until then.
class FrameWriter {
public:
    explicit FrameWriter(ChildProcess& child) : child_(child) {
        thread_ = std::thread([this] { run(); });
    }
    ~FrameWriter() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Waits until the submitted frame has been written. The first write error, if any.
    std::error_code wait_idle() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return pending_ == nullptr; });
        return error_;
    }

    bool busy() {
        std::lock_guard lock(mutex_);
        return pending_ != nullptr;
    }

    void submit(const cv::Mat& frame) {
        {
            std::lock_guard lock(mutex_);
            pending_ = &frame;
        }
        wake_.notify_one();
    }

    double write_seconds() {
        std::lock_guard lock(mutex_);
        return write_seconds_;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return quit_ || pending_ != nullptr; });
            if (pending_ == nullptr) {
                return;  // quit with nothing left to write
            }
            const cv::Mat& frame = *pending_;
            const bool failed = static_cast<bool>(error_);
            lock.unlock();
            std::error_code error;
            const auto t0 = Clock::now();
            if (!failed) {
                error = write_frame(frame);
            }
            const double spent = seconds_since(t0);
            lock.lock();
            write_seconds_ += spent;
            if (error && !error_) {
                error_ = error;
            }
            pending_ = nullptr;
            done_.notify_all();
        }
    }

    std::error_code write_frame(const cv::Mat& frame) {
        const std::size_t row_bytes = static_cast<std::size_t>(frame.cols) * frame.elemSize();
        if (frame.isContinuous()) {
            return child_.write_stdin(frame.data, row_bytes * static_cast<std::size_t>(frame.rows));
        }
        // A frame that is a view into a larger buffer goes row by row.
        for (int y = 0; y < frame.rows; ++y) {
            if (auto error = child_.write_stdin(frame.ptr(y), row_bytes)) {
                return error;
            }
        }
        return {};
    }

    ChildProcess& child_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const cv::Mat* pending_ = nullptr;
    std::error_code error_;
    bool quit_ = false;
    double write_seconds_ = 0;
    std::thread thread_;
};

// The encoder and the thread that feeds it. Leaving the scope on any path kills an encoder
// that still runs before the writer is joined, so a write blocked on a stalled encoder ends.
class EncoderPipeline {
public:
    EncoderPipeline(const std::vector<std::string>& command, std::size_t frame_bytes)
        : encoder_(command, options(frame_bytes)), writer_(encoder_) {}
    ~EncoderPipeline() {
        if (writer_.busy()) {
            encoder_.kill();
        }
    }
    EncoderPipeline(const EncoderPipeline&) = delete;
    EncoderPipeline& operator=(const EncoderPipeline&) = delete;

    ChildProcess& encoder() { return encoder_; }
    FrameWriter& writer() { return writer_; }

private:
    static ChildOptions options(std::size_t frame_bytes) {
        ChildOptions o;
        o.pipe_stdin = true;
        o.capture_stdout = false;
        o.capture_stderr = true;
        o.launch = hidden_window_launch_options();
        // Room for one whole frame, so a frame goes into the pipe in one write while the
        // encoder works on the previous one. Capped: the pipe lives in kernel memory.
        o.stdin_pipe_size = std::min<std::size_t>(frame_bytes, 16u << 20);
        return o;
    }

    ChildProcess encoder_;  // declared first: destroyed (killed, reaped) after the writer
    FrameWriter writer_;
};

std::string pipe_failure_text(std::error_code error, ChildProcess& encoder) {
    encoder.close_stdin();
    if (!encoder.wait_for(std::chrono::seconds(2))) {
        encoder.kill();
        encoder.wait();
    }
    std::string text = "向 FFmpeg 写入视频帧失败：" + error.message();
    if (auto rc = encoder.exit_status()) {
        text += "（FFmpeg 已退出，返回码 " + std::to_string(*rc) + "）";
    }
    const auto err = clean_utf8_text(encoder.stderr_text());
    if (!err.empty()) {
        text += "\n" + err;
    }
    return text;
}

void run_burn_in(const JobRequest& request, const VideoProperties& video, cv::VideoCapture& capture,
                 const LiveSettingsStore& live, JobObserver& observer, JobFlags& flags,
                 const JobEnvironment& environment, JobStats& stats) {
    const fs::path ffmpeg = find_ffmpeg(environment);
    if (ffmpeg.empty()) {
        throw ExportError(
            "未找到 FFmpeg：硬字幕模式需要 FFmpeg 进行编码（请安装或将 ffmpeg "
            "放到同目录/环境变量）。");
    }
    const auto command = build_ffmpeg_pipe_encode_cmd(
        ffmpeg, request.input_path, request.output_path, video.width, video.height, video.fps);
    const std::size_t frame_bytes =
        static_cast<std::size_t>(video.width) * static_cast<std::size_t>(video.height) * 3;
    cv::Mat frames[2];  // one being drawn, one (at most) being written; outlive the writer
    EncoderPipeline pipeline(command, frame_bytes);
    ChildProcess& encoder = pipeline.encoder();
    FrameWriter& writer = pipeline.writer();

    FontResolver fonts(environment.catalogue, environment.resource_dir);
    LiveSettings settings;
    std::uint64_t seen = 0;
    std::string caption;
    // Rebuilt only when the live settings change, so a frame copies no path.
    FontRequest font_request;
    font_request.scale = request.scale;
    ProgressReporter progress(observer);
    const double rate = video.rate();
    int slot = 0;
    std::int64_t n = 0;
    bool stopped = false;

    for (;;) {
        if (flags.stop.load()) {
            stopped = true;
            break;
        }
        cv::Mat& frame = frames[slot];
        auto t0 = Clock::now();
        if (!capture.read(frame) || frame.empty()) {
            break;
        }
        stats.decode_seconds += seconds_since(t0);
        if (frame.cols != video.width || frame.rows != video.height || frame.type() != CV_8UC3) {
            throw ExportError("视频帧尺寸与视频信息不符：得到 (" + std::to_string(frame.cols) +
                              "x" + std::to_string(frame.rows) + ")，应为 (" +
                              std::to_string(video.width) + "x" + std::to_string(video.height) +
                              ")。");
        }

        t0 = Clock::now();
        if (live.refresh(settings, seen)) {
            font_request.point_size = settings.point_size;
            font_request.font_path = settings.font_path;
        }
        compose_display_text(caption, frame_instant(request.start, n, rate), request.pattern,
                             settings.text);
        font_request.prefer_cjk = contains_cjk(caption);
        Font& font = fonts.get_font(font_request);
        draw_text(frame, caption, request.position, font, request.stroke_width, settings.color,
                  settings.stroke_color, settings.jagged);
        stats.caption_seconds += seconds_since(t0);

        t0 = Clock::now();
        const auto error = writer.wait_idle();
        stats.write_wait_seconds += seconds_since(t0);
        if (error) {
            throw ExportError(pipe_failure_text(error, encoder));
        }
        writer.submit(frame);
        slot ^= 1;
        ++n;
        progress.report(video.frame_count > 0
                            ? static_cast<int>(static_cast<double>(n) /
                                               static_cast<double>(video.frame_count) * 100.0)
                            : static_cast<int>(n % 100));
    }
    stats.frames = n;

    if (stopped) {
        if (!writer.busy()) {
            encoder.close_stdin();
        }
        encoder.terminate();
        if (!encoder.wait_for(std::chrono::seconds(2))) {
            encoder.kill();
            encoder.wait();
        }
        writer.wait_idle();  // the encoder is gone, so a blocked write has ended
        encoder.close_stdin();
        std::error_code ignored;
        fs::remove(request.output_path, ignored);
        observer.on_message({UserMessage::Warning, "已停止", "处理已停止。"});
        return;
    }

    auto t0 = Clock::now();
    if (const auto error = writer.wait_idle()) {
        throw ExportError(pipe_failure_text(error, encoder));
    }
    encoder.close_stdin();
    const int rc = encoder.wait();
    stats.encoder_wait_seconds = seconds_since(t0);
    stats.pipe_write_seconds = writer.write_seconds();
    if (rc != 0) {
        const auto text = clean_utf8_text(encoder.stderr_text());
        throw ExportError("FFmpeg 编码失败：" +
                          (text.empty() ? "exit code " + std::to_string(rc) : text));
    }
    observer.on_message({UserMessage::Info, "完成",
                         "视频处理完成（已保留音频）!\n保存至: " + request.output_path.string()});
}

void run_mkv(const JobRequest& request, const VideoProperties& video, const LiveSettingsStore& live,
             JobObserver& observer, JobFlags& flags, const JobEnvironment& environment,
             JobStats& stats) {
    LiveSettings settings = live.get();
    int pt = settings.point_size;
    if (pt <= 0) {
        const double fs = settings.scale.value_or(request.scale);
        const double size = std::floor(32.0 * fs);
        pt = size >= static_cast<double>(INT_MAX)
                 ? INT_MAX
                 : std::max(8, static_cast<int>(std::max(size, 0.0)));
    }

    std::string font_name = "Microsoft YaHei";
    if (!settings.font_path.empty()) {
        font_name = settings.font_path.stem().string();
        try {
            FontResolver fonts(environment.catalogue, environment.resource_dir);
            if (auto family = fonts.family_name_of(settings.font_path, pt);
                family && !family->empty()) {
                font_name = *family;
            }
        } catch (...) {
            // The file stem stays: a font that cannot be read only costs the nicer name.
        }
    }
    const std::string color = hex_from_bgr_tuple(settings.color);
    const std::string outline = hex_from_bgr_tuple(settings.stroke_color);
    const int outline_width = std::max(0, request.stroke_width);

    ProgressReporter progress(observer);
    const auto events =
        build_caption_events(request.start, request.pattern, video.duration, video.duration_ms,
                             live, flags.stop, [&progress](int p) { progress.report(p); });
    stats.frames = static_cast<std::int64_t>(events.size());

    const std::string content =
        build_ass_text(video.width, video.height, events, font_name, pt, color, outline,
                       outline_width, request.position.x, request.position.y);
    try {
        if (environment.temp_dir.empty()) {
            stats.ass_path = write_temp_ass_file(content);
        } else {
            const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
            stats.ass_path = write_temp_ass_file(content, environment.temp_dir, now);
        }
    } catch (const std::system_error& e) {
        throw ExportError(std::string("无法写入字幕文件：") + e.what());
    }

    const fs::path ffmpeg = find_ffmpeg(environment);
    if (ffmpeg.empty()) {
        observer.on_message({UserMessage::Error, "错误", "未找到 FFmpeg，无法进行 MKV 内封。"});
        return;
    }
    int rc = 0;
    std::string error_output;
    try {
        ChildOptions options;
        options.pipe_stdin = false;
        options.capture_stdout = true;
        options.capture_stderr = true;
        ChildProcess mux(
            build_mkv_mux_cmd(ffmpeg, request.input_path, stats.ass_path, request.output_path),
            options);
        rc = mux.wait();
        error_output = mux.stderr_text();
    } catch (const std::exception& e) {
        observer.on_message({UserMessage::Error, "错误", std::string("MKV 内封失败：") + e.what()});
        return;
    }
    if (rc != 0) {
        observer.on_message({UserMessage::Error, "错误",
                             "MKV 内封失败：FFmpeg 失败（返回码 " + std::to_string(rc) + "）：\n" +
                                 first_code_points(utf8_lossy(error_output), 800)});
        return;
    }
    observer.on_message(
        {UserMessage::Info, "完成", "MKV 内封完成！\n保存至: " + request.output_path.string()});
}

}  // namespace

std::vector<AssEvent> build_caption_events(const DateTime& start, std::string_view pattern,
                                           double duration, std::int64_t duration_ms,
                                           const LiveSettingsStore& live,
                                           const std::atomic<bool>& stop,
                                           const std::function<void(int)>& on_progress) {
    const auto count = static_cast<std::int64_t>(std::floor(std::max(0.0, duration))) + 1;
    std::vector<AssEvent> events;
    events.reserve(static_cast<std::size_t>(count));
    LiveSettings settings;
    std::uint64_t seen = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        if (stop.load()) {
            break;
        }
        live.refresh(settings, seen);
        AssEvent event;
        event.start_ms = i * 1000;
        event.end_ms = std::min((i + 1) * 1000, duration_ms);
        compose_display_text(event.text, add_microseconds(start, i * 1'000'000), pattern,
                             settings.text);
        events.push_back(std::move(event));
        if (on_progress) {
            on_progress(
                static_cast<int>(static_cast<double>(i) / static_cast<double>(count) * 100.0));
        }
    }
    return events;
}

std::variant<JobRequest, UserMessage> validate_job(const JobForm& form) {
    const auto error = [](std::string title, std::string text) {
        return UserMessage{UserMessage::Error, std::move(title), std::move(text)};
    };
    std::error_code ec;
    const fs::path input(form.input_path);
    if (form.input_path.empty() || !fs::exists(input, ec)) {
        return error("错误", "请选择有效的输入视频");
    }
    if (form.output_path.empty()) {
        return error("错误", "请指定输出视频路径");
    }
    const fs::path output(form.output_path);
    // FFmpeg would truncate the output while it still reads the input: the source video
    // would be lost. Any spelling of the same file (relative, "..", a link) counts.
    if (fs::exists(output, ec) && fs::equivalent(input, output, ec)) {
        return error("错误", "输出文件不能与输入文件相同");
    }
    const fs::path out_dir = output.parent_path();
    if (!out_dir.empty() && !fs::is_directory(out_dir, ec)) {
        try {
            fs::create_directories(out_dir);
        } catch (const std::exception& e) {
            return error("错误", "无法创建输出目录：" + out_dir.string() + "\n" + e.what());
        }
    }

    JobRequest request;
    request.input_path = input;
    request.output_path = output;
    request.output_mode = form.output_mode;
    request.pattern = trimmed(form.format_text);
    if (request.pattern.empty()) {
        request.pattern = form.default_time_format;
    }
    request.start = try_parse_datetime(form.start_text, request.pattern);

    const auto bad = [&](const char* what, const std::string& text, const char* kind) {
        return error("参数错误",
                     std::string("参数设置不正确: ") + what + kind + "，当前为 \"" + text + "\"");
    };
    const auto x = parse_int(form.x_text);
    if (!x) {
        return bad("X 坐标", form.x_text, "必须是整数");
    }
    const auto y = parse_int(form.y_text);
    if (!y) {
        return bad("Y 坐标", form.y_text, "必须是整数");
    }
    const auto scale = parse_decimal(form.scale_text);
    if (!scale) {
        return bad("字体缩放", form.scale_text, "必须是数字");
    }
    const auto stroke = parse_int(form.stroke_text);
    if (!stroke) {
        return bad("描边宽度", form.stroke_text, "必须是整数");
    }
    request.position = {*x, *y};
    request.scale = *scale;
    request.stroke_width = *stroke;
    return request;
}

void LiveSettingsStore::publish(const LiveSettings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
    version_.fetch_add(1, std::memory_order_release);
}

bool LiveSettingsStore::refresh(LiveSettings& local, std::uint64_t& seen) const {
    if (version_.load(std::memory_order_acquire) == seen) {
        return false;
    }
    std::lock_guard lock(mutex_);
    local = settings_;
    seen = version_.load(std::memory_order_relaxed);
    return true;
}

LiveSettings LiveSettingsStore::get() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

JobStats run_export_job(const JobRequest& request, const LiveSettingsStore& live,
                        JobObserver& observer, JobFlags& flags, const JobEnvironment& environment) {
    JobStats stats;
    const auto post = [&observer](const UserMessage& message) {
        try {
            observer.on_message(message);
        } catch (...) {
            // The observer belongs to the UI; its failure must not end the worker.
        }
    };
    try {
        flags.processing = true;
        flags.stop = false;
        observer.on_running(true);
        observer.on_progress(0);

        cv::VideoCapture capture;
        if (!capture.open(request.input_path.string(), cv::CAP_FFMPEG)) {
            post({UserMessage::Error, "错误", "无法打开视频文件（路径无效或权限不足）。"});
        } else {
            const VideoProperties video = read_properties(capture);
            if (trimmed(request.output_mode) == OUTPUT_MODE_MKV) {
                capture.release();  // the soft-subtitle branch decodes nothing
                run_mkv(request, video, live, observer, flags, environment, stats);
            } else {
                run_burn_in(request, video, capture, live, observer, flags, environment, stats);
            }
        }
    } catch (const std::exception& e) {
        log_err("start_processing error:\n" + type_name(typeid(e)) + ": " + e.what());
        post({UserMessage::Error, "错误", std::string("处理失败：") + e.what()});
    } catch (...) {
        log_err("start_processing error:\nunknown error");
        post({UserMessage::Error, "错误", "处理失败：未知错误"});
    }

    flags.processing = false;
    flags.stop = false;
    try {
        observer.on_running(false);
        observer.on_progress(0);
    } catch (...) {
        // As above: the reset of the flags is what matters to the next job.
    }
    return stats;
}

}  // namespace vt
