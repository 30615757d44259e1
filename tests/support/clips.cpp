/*
 * Turns a ClipRecipe into FFmpeg command lines, runs them, and shortens the finished file when the
 * recipe asks for a damaged one. encode builds one command: inputs first, then stream maps,
 * filters, codec options and tags, with the output path last. make_clip calls it directly, or by
 * way of a temporary Matroska file and a stream copy when the clip is trimmed or rotated, and cuts
 * bytes off the end afterwards. shared_clip sits on top and remembers by name whether a clip could
 * be made, so tests in one program share one folder and one file per name.
 */
#include "tests/support/clips.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "tests/support/test_support.hpp"

namespace vt::test {
namespace {

namespace fs = std::filesystem;

// Ten significant digits keep fractional rates accurate in filter arguments: 30000/1001 becomes
// "29.97002997", while a whole 25 stays "25" without trailing zeros.
std::string number(double value) {
    std::ostringstream out;
    out.precision(10);
    out << value;
    return out.str();
}

// The key must not be empty, because an empty key matches at every position and the loop would not
// end.
void replace_all(std::string& text, const std::string& key, const std::string& value) {
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
        text.replace(at, key.size(), value);
        // Going on behind the inserted text means a value that itself contains the key is not
        // replaced again.
        at += value.size();
    }
}

// The result keeps its dot, so "Clip.MP4" gives ".mp4" and a name without an extension gives "".
// Only ASCII letters are changed, whatever the locale.
std::string lower_extension(const fs::path& p) {
    std::string ext = path_to_utf8(p.extension());
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return ext;
}

// The encoder's arguments for the picture.
std::vector<std::string> video_codec(const ClipRecipe& recipe) {
    // Both HDR transfers count as ten-bit here; this decides the default pixel format and whether
    // colour tags are written.
    const bool ten_bit = recipe.colour != ClipColour::Untagged;
    std::vector<std::string> args;
    switch (recipe.codec) {
        case ClipCodec::H264:
            args = {"-c:v", "libx264", "-preset", "medium", "-bf", "3"};
            break;
        case ClipCodec::H264NoBFrames:
            args = {"-c:v", "libx264", "-preset", "ultrafast"};
            break;
        case ClipCodec::H264Rgb:
            args = {"-c:v", "libx264rgb", "-preset", "ultrafast"};
            break;
        case ClipCodec::Ffv1:
            args = {"-c:v", "ffv1"};
            break;
        case ClipCodec::Hevc:
            args = {"-c:v", "libx265", "-preset", "fast", "-x265-params", "log-level=error"};
            break;
        case ClipCodec::Mpeg4:
        case ClipCodec::Mpeg4BFrames:
            args = {"-c:v", "mpeg4", "-q:v", "4"};
            if (recipe.codec == ClipCodec::Mpeg4BFrames) {
                args.insert(args.end(), {"-bf", "2"});
            }
            if (recipe.keyframe_interval > 0) {
                args.insert(args.end(), {"-g", std::to_string(recipe.keyframe_interval)});
            }
            // mpeg4 leaves early, so the field, quality, pixel format and colour settings further
            // down do not reach it. That is why the keyframe interval is handled inside this case.
            return args;
        case ClipCodec::Vp9:
            args = {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8"};
            break;
        case ClipCodec::Dv:
            // DV gets a fixed set of arguments; the recipe's keyframe interval, quality, pixel
            // format and colour are not consulted.
            return {"-c:v", "dvvideo", "-pix_fmt", "yuv420p"};
    }
    // The order is given twice because the encoder and the container each carry it: x264 gets tff
    // or bff, and -field_order gets tt or bb. -x264-params is an option of the libx264 encoders,
    // so fields belong with an H.264 recipe.
    if (!recipe.fields.empty()) {
        const bool top = recipe.fields == "tff";
        args.insert(args.end(), {"-flags", "+ildct+ilme", "-x264-params", top ? "tff=1" : "bff=1",
                                 "-field_order", top ? "tt" : "bb"});
    }
    if (recipe.keyframe_interval > 0) {
        args.insert(args.end(), {"-g", std::to_string(recipe.keyframe_interval)});
    }
    if (recipe.crf > 0) {
        args.insert(args.end(), {"-crf", std::to_string(recipe.crf)});
    }
    // A pixel format named by the recipe wins, then RGB coding, then the depth the colour needs.
    // An Hlg recipe that names none gets yuv420p10le.
    const std::string pixels = !recipe.pixel_format.empty()         ? recipe.pixel_format
                               : recipe.codec == ClipCodec::H264Rgb ? "rgb24"
                               : ten_bit                            ? "yuv420p10le"
                                                                    : "yuv420p";
    args.insert(args.end(), {"-pix_fmt", pixels});
    if (ten_bit) {
        const char* transfer = recipe.colour == ClipColour::Hlg ? "arib-std-b67" : "smpte2084";
        args.insert(args.end(), {"-color_primaries", "bt2020", "-color_trc", transfer,
                                 "-colorspace", "bt2020nc", "-color_range", "tv"});
    }
    return args;
}

// Every frame's time moved as the pause and the gap say.
std::string timing_filter(const ClipRecipe& recipe) {
    std::string shift;
    if (recipe.pause_before_last > 0) {
        // N in setpts counts from 0, so the last frame is the count minus one: 2 seconds at 25 fps
        // make 50 frames and the term "gte(N\,49)*0.5" for a half-second pause. N counts the
        // frames that reach this filter, so a recipe filter that drops frames changes which one is
        // last.
        const long frames = std::lround(recipe.seconds * recipe.fps);
        shift += "gte(N\\," + std::to_string(frames - 1) + ")*" + number(recipe.pause_before_last);
    }
    if (recipe.gap > 0) {
        // gte yields 1 or 0, so the gap is added to frames from gap_at on and to no earlier ones.
        // The backslash keeps the comma from ending the filter. With a pause as well, the two
        // terms add up.
        shift += (shift.empty() ? "" : "+") + std::string("gte(T\\,") + number(recipe.gap_at) +
                 ")*" + number(recipe.gap);
    }
    // The shift is in seconds and PTS in ticks; dividing by TB converts it.
    return shift.empty() ? "" : "setpts=PTS+(" + shift + ")/TB";
}

// MP4/MOV's "-movflags": the index at the front unless it is to stay at the end, and tags as
// QuickTime keys when asked; "" for other containers or nothing to ask.
std::string mov_flags(const std::string& ext, bool index_at_end, bool quicktime_keys) {
    if (ext != ".mp4" && ext != ".mov" && ext != ".m4v") {
        return "";
    }
    // The flags join into one value, such as "+faststart+use_metadata_tags". An MP4 with its index
    // at the end and no QuickTime keys gives "", and callers then leave the option out.
    std::string flags = index_at_end ? "" : "+faststart";
    if (quicktime_keys) {
        flags += "+use_metadata_tags";
    }
    return flags;
}

// Runs one FFmpeg command and returns whether it succeeded. It does not apply the trim, the
// rotation or the later shortening; make_clip does those around it.
bool encode(const fs::path& out, const ClipRecipe& recipe, bool index_at_end) {
    // Sound alone needs a single input and no stream maps, so it returns before any picture,
    // subtitle or tag option is added.
    if (!recipe.video) {
        return run_ffmpeg(
            {"-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=44100:duration=" + number(recipe.seconds), "-c:a",
             lower_extension(out) == ".avi" ? "libmp3lame" : "aac", path_to_utf8(out)});
    }
    std::string picture = recipe.picture;
    replace_all(picture, "{size}",
                std::to_string(recipe.width) + "x" + std::to_string(recipe.height));
    replace_all(picture, "{rate}", number(recipe.fps));
    replace_all(picture, "{seconds}", number(recipe.seconds));

    std::vector<std::string> args;
    // -itsoffset applies to the input that follows it, so it has to stand before the picture's -i.
    // A negative offset moves the picture ahead of the sound.
    if (recipe.video_delay < 0) {
        args.insert(args.end(), {"-itsoffset", number(recipe.video_delay)});
    }
    args.insert(args.end(), {"-f", "lavfi", "-i", picture});
    if (recipe.audio) {
        // Zero or more is taken as the sound's own length; a negative value means the picture's
        // length.
        const double tone = recipe.audio_seconds >= 0 ? recipe.audio_seconds : recipe.seconds;
        std::string sound = recipe.sound.empty()
                                ? "sine=frequency=440:sample_rate=44100:duration={seconds}"
                                : recipe.sound;
        replace_all(sound, "{seconds}", number(tone));
        args.insert(args.end(), {"-f", "lavfi", "-i", sound});
    }
    // The cue file lies beside the output and takes its stem, so "a.mp4" uses "a.cues.srt". Two
    // clips with the same stem in one folder must not be encoded at the same time.
    const fs::path cues = out.parent_path() / (path_to_utf8(out.stem()) + ".cues.srt");
    if (!recipe.subtitle.text.empty()) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // FFmpeg opens the file.
        std::ofstream(cues) << "1\n00:00:00,000 --> 00:00:02,000\n" << recipe.subtitle.text << "\n";
        args.insert(args.end(), {"-i", path_to_utf8(cues)});
    }
    // Once one -map is given FFmpeg stops choosing streams itself, so every wanted stream has to
    // be named.
    args.insert(args.end(), {"-map", "0:v:0"});
    if (recipe.audio) {
        args.insert(args.end(), {"-map", "1:a:0"});
    }
    if (!recipe.subtitle.text.empty()) {
        // Inputs are numbered in the order they were added: picture 0, sound 1 if there is one,
        // subtitles after that. Without sound the subtitles move up from 2 to 1.
        args.insert(args.end(),
                    {"-map", recipe.audio ? "2:s:0" : "1:s:0", "-c:s", recipe.subtitle.codec});
        if (!recipe.subtitle.language.empty()) {
            args.insert(args.end(), {"-metadata:s:s:0", "language=" + recipe.subtitle.language});
        }
        if (!recipe.subtitle.disposition.empty()) {
            args.insert(args.end(), {"-disposition:s:0", recipe.subtitle.disposition});
        }
    }
    // The parts are joined by commas and run from left to right: the recipe's filter, the pause
    // and gap, the field flag, then a positive delay. gap_at is therefore compared with times that
    // do not yet include that delay.
    std::string filter = recipe.filter;
    if (const std::string timing = timing_filter(recipe); !timing.empty()) {
        filter += (filter.empty() ? "" : ",") + timing;
    }
    if (!recipe.fields.empty()) {
        filter += (filter.empty() ? "" : ",") + std::string("setfield=") + recipe.fields;
    }
    if (recipe.video_delay > 0) {
        // Moved in a fine time base: the source's own counts whole frames.
        filter += (filter.empty() ? "" : ",") + std::string("settb=1/90000,setpts=PTS+") +
                  number(recipe.video_delay) + "/TB";
    }
    if (!filter.empty()) {
        args.insert(args.end(), {"-vf", filter});
    }
    // Frames keep the times they were given: nothing duplicated or dropped to a fixed rate.
    args.insert(args.end(), {"-fps_mode", "passthrough"});
    if (recipe.video_delay > 0 && recipe.codec != ClipCodec::Mpeg4) {
        // A time base of whole frames would round the delay to a frame.
        args.insert(args.end(), {"-enc_time_base:v", "1:90000"});
    }
    const auto codec = video_codec(recipe);
    args.insert(args.end(), codec.begin(), codec.end());
    const std::string ext = lower_extension(out);
    if (recipe.audio) {
        // The order of these tests matters. AVI gets mp3 whatever the picture codec is, Vp9 gets
        // Opus even in Matroska, and H.264 in MP4 or Matroska falls through to AAC.
        if (recipe.codec == ClipCodec::Mpeg4 || recipe.codec == ClipCodec::Mpeg4BFrames ||
            ext == ".avi") {
            args.insert(args.end(), {"-c:a", "libmp3lame"});
        } else if (recipe.codec == ClipCodec::Vp9 || ext == ".webm") {
            args.insert(args.end(), {"-c:a", "libopus"});
        } else {
            args.insert(args.end(), {"-c:a", "aac"});
        }
    }
    for (const auto& [key, value] : recipe.tags) {
        args.insert(args.end(), {"-metadata", key + "=" + value});
    }
    for (const auto& [key, value] : recipe.video_tags) {
        args.insert(args.end(), {"-metadata:s:v:0", key + "=" + value});
    }
    if (!recipe.timecode.empty()) {
        args.insert(args.end(), {"-timecode", recipe.timecode});
    }
    if (const std::string flags = mov_flags(ext, index_at_end, recipe.quicktime_keys);
        !flags.empty()) {
        args.insert(args.end(), {"-movflags", flags});
    }
    if (recipe.streamed) {
        args.insert(args.end(), {"-seekable", "0"});  // the file protocol's own option
    }
    // FFmpeg applies output options to the file named after them, so the path must come last.
    args.push_back(path_to_utf8(out));
    const bool made = run_ffmpeg(args);
    // The cue file is removed whether or not the encode worked, and a failed removal does not
    // change the result.
    if (!recipe.subtitle.text.empty()) {
        std::error_code ignored;
        fs::remove(cues, ignored);
    }
    return made;
}

// Where the index at the end of `file` begins (Matroska's Cues element, AVI's idx1 chunk);
// nothing for another container or when there is none.
std::optional<std::uintmax_t> index_offset(const fs::path& file) {
    const std::string ext = lower_extension(file);
    std::string marker;
    if (ext == ".mkv" || ext == ".webm") {
        marker = "\x1C\x53\xBB\x6B";
    } else if (ext == ".avi") {
        marker = "idx1";
    } else {
        return std::nullopt;
    }
    // Binary mode keeps the bytes unchanged, so a position in the string is also an offset in the
    // file. A file that cannot be opened reads as empty and yields no offset.
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The search runs from the end because the same bytes can occur earlier: a Matroska seek head
    // near the front names the Cues element by its ID. Cutting there would lose the frames too.
    const auto at = bytes.rfind(marker);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return at;
}

}  // namespace

// The steps run in a fixed order: encode, drop the index, then keep a fraction. The fraction is
// therefore taken of the size left after the index is gone.
bool make_clip(const fs::path& out, const ClipRecipe& recipe) {
    bool ok = false;
    if (recipe.trim_start > 0 || recipe.rotation != 0) {
        // The whole recording first, then a stream copy: the cut a phone's editor makes (from
        // the keyframe before the cut, with an edit list that hides what lies before it), and
        // the rotation tag, which FFmpeg 5.1 writes into MP4 only when copying a stream.
        ClipRecipe first = recipe;
        first.rotation = 0;
        // The intermediate is Matroska whatever the final extension is, so encode picks its audio
        // codec for ".mkv" and adds no -movflags.
        const fs::path whole = out.parent_path() / (path_to_utf8(out.stem()) + ".whole.mkv");
        std::vector<std::string> copy;
        if (recipe.trim_start > 0) {
            // Placed before -i, -ss seeks in the input; a copied picture can start only at a
            // keyframe, not at an arbitrary frame.
            copy.insert(copy.end(), {"-ss", number(recipe.trim_start)});
        }
        // "-map 0" takes every stream of the intermediate, so sound and subtitles survive the
        // copy.
        copy.insert(copy.end(), {"-i", path_to_utf8(whole), "-map", "0", "-c", "copy"});
        if (recipe.rotation != 0) {
            copy.insert(copy.end(),
                        {"-metadata:s:v:0", "rotate=" + std::to_string(recipe.rotation)});
        }
        // The final container is written by the copy, so the index and tag flags belong to this
        // command.
        if (const std::string flags =
                mov_flags(lower_extension(out), recipe.index_at_end, recipe.quicktime_keys);
            !flags.empty()) {
            copy.insert(copy.end(), {"-movflags", flags});
        }
        copy.push_back(path_to_utf8(out));
        // The copy runs only if the encode succeeded; the intermediate is deleted in either case.
        ok = encode(whole, first, false) && run_ffmpeg(copy);
        std::error_code ignored;
        fs::remove(whole, ignored);
    } else {
        ok = encode(out, recipe, recipe.index_at_end);
    }
    if (ok && recipe.drop_index) {
        const auto at = index_offset(out);
        std::error_code ec;
        if (at) {
            fs::resize_file(out, *at, ec);
        }
        // A clip without a findable index fails the test, since it would otherwise pass for one
        // whose index had been removed.
        if (!at || ec) {
            ADD_FAILURE() << "could not drop the index of " << out;
            return false;
        }
    }
    // Cuts from the end: 0.25 of 10000 bytes keeps the first 2500. Fractions of a byte are
    // dropped, a negative share counts as 0, and 1 or more leaves the file alone.
    if (ok && recipe.keep_fraction < 1) {
        std::error_code ec;
        const auto size = fs::file_size(out, ec);
        if (!ec) {
            fs::resize_file(out,
                            static_cast<std::uintmax_t>(static_cast<double>(size) *
                                                        std::max(0.0, recipe.keep_fraction)),
                            ec);
        }
        // The error may come from reading the size or from the resize; the resize is skipped when
        // the size is unknown.
        if (ec) {
            ADD_FAILURE() << "could not cut " << out << " short: " << ec.message();
            return false;
        }
    }
    return ok;
}

bool make_clip(const fs::path& out, int w, int h, double fps, double seconds, bool audio) {
    ClipRecipe recipe;
    recipe.width = w;
    recipe.height = h;
    recipe.fps = fps;
    recipe.seconds = seconds;
    recipe.audio = audio;
    // Without B-frames the clip is quick to make; the shared_clip overload with the same
    // parameters keeps the recipe's default codec, which has them.
    recipe.codec = lower_extension(out) == ".avi" ? ClipCodec::Mpeg4 : ClipCodec::H264NoBFrames;
    return make_clip(out, recipe);
}

// The name alone is the key and also the file name, so its extension picks the container. A second
// call with the same name and a different recipe returns the first clip. The map has no lock, so
// calls must not overlap between threads.
std::filesystem::path shared_clip(const std::string& name,
                                  const std::function<bool(const std::filesystem::path&)>& make) {
    static TempDir dir;  // removed when the program ends
    static std::map<std::string, bool> made;
    const auto path = dir / name;
    const auto it = made.find(name);
    // Failures are remembered too: a clip that could not be made is not tried again, and later
    // calls return an empty path without calling make.
    const bool ok = it != made.end() ? it->second : (made[name] = make(path));
    return ok ? path : std::filesystem::path();
}

std::filesystem::path shared_clip(const std::string& name, const ClipRecipe& recipe) {
    // The lambda can hold the recipe by reference because the call uses it before returning and
    // does not store it.
    return shared_clip(
        name, [&recipe](const std::filesystem::path& path) { return make_clip(path, recipe); });
}

std::filesystem::path shared_clip(const std::string& name, int w, int h, double fps, double seconds,
                                  bool audio) {
    ClipRecipe recipe;  // B-frames, as the footage users bring has
    recipe.width = w;
    recipe.height = h;
    recipe.fps = fps;
    recipe.seconds = seconds;
    recipe.audio = audio;
    if (std::filesystem::path(name).extension() == ".avi") {
        recipe.codec = ClipCodec::Mpeg4;
    }
    return shared_clip(name, recipe);
}

}  // namespace vt::test
