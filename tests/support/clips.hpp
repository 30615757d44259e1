#pragma once
// The one way the tests make a video clip: FFmpeg's lavfi sources encoded by the FFmpeg
// program, shaped like the footage users bring (B-frames, rotation tags, variable frame rate,
// pauses, sound shorter or longer than the picture, streams that start apart, phone-trimmed
// files with an edit list, files cut short or still being copied, HDR tags). No OpenCV here.

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vt::test {

// How the picture is encoded.
enum class ClipCodec {
    H264,           // libx264 "-preset medium -bf 3": B-frames, as cameras and phones make
    H264NoBFrames,  // libx264 "-preset ultrafast": no B-frames, the quickest to make
    H264Rgb,        // libx264rgb "-preset ultrafast", RGB-coded (rgb24): lossless screen captures
    Ffv1,           // FFV1, lossless, in whatever pixel format the recipe names (archive copies)
    Hevc,           // libx265 (B-frames), 8-bit unless the colour asks for 10 bits
    Mpeg4,          // mpeg4 "-q:v 4" (AVI's usual codec), audio in mp3
    Mpeg4BFrames,   // mpeg4 "-q:v 4 -bf 2", as Xvid and DivX encoders and older cameras wrote it
    Vp9,            // libvpx-vp9 at its quickest (WebM's codec), audio in Opus
    Dv,             // dvvideo 4:2:0 (PAL DV: 720x576 at 25 fps, bottom field first)
};

// The colour description written into the clip.
enum class ClipColour {
    Untagged,  // 8-bit yuv420p, no colour tags
    Hlg,       // 10-bit, BT.2020 primaries and matrix, ARIB STD-B67 (HLG) transfer, limited range
    Pq,        // 10-bit, BT.2020 primaries and matrix, SMPTE ST 2084 (PQ) transfer, limited range
};

// A text subtitle track in the clip: one cue from 0 to 2 s.
struct ClipSubtitle {
    std::string text;         // the cue's text; "" for no subtitle track
    std::string codec;        // "srt" (Matroska) or "mov_text" (MP4, MOV)
    std::string language;     // "eng"; "" for none
    std::string disposition;  // "default+forced"; "" to leave FFmpeg's choice
};

struct ClipRecipe {
    int width = 160;
    int height = 120;
    double fps = 25;
    double seconds = 1.0;  // length of the picture before any pause, gap or trim
    // lavfi picture source with "{size}", "{rate}" and "{seconds}" filled in.
    std::string picture = "testsrc2=size={size}:rate={rate}:duration={seconds}";
    // A video filter applied to the picture first (a "select" for a variable frame rate, a
    // "transpose" to store a picture turned); "" for none.
    std::string filter;
    ClipCodec codec = ClipCodec::H264;
    int keyframe_interval = 0;  // frames between keyframes ("-g"); 0: the encoder's default
    int crf = 0;                // libx264/libx265 quality ("-crf", lower is finer); 0: default
    std::string pixel_format;   // overrides yuv420p / yuv420p10le when not ""
    // "tff" or "bff": interlaced, fields in that order (libx264 with interlaced DCT and motion
    // estimation, the order flagged in the stream and the container), as camcorders record;
    // "" progressive.
    std::string fields;
    ClipColour colour = ClipColour::Untagged;
    bool audio = false;         // a 440 Hz sine tone, 44.1 kHz
    bool video = true;          // false: the tone alone, without a picture (an audio file)
    double audio_seconds = -1;  // length of the tone; negative: as long as the picture
    // With `audio`: a lavfi audio source in place of the tone, "{seconds}" filled in with its
    // length (a sound that starts at a known moment, to measure where it lands); "" for the tone.
    std::string sound;
    double video_delay = 0;  // the picture starts this much after the sound (seconds)
    int rotation = 0;        // display rotation tag (degrees) players apply
    // The last frame comes this many seconds later than the rate says (a screen recording
    // that paused); it still lasts one frame interval.
    double pause_before_last = 0;
    // From `gap_at` seconds on, every frame comes `gap` seconds later (no frame in between).
    double gap_at = 0;
    double gap = 0;
    // A phone-style trim: the finished clip is stream-copied from `trim_start` seconds on into
    // an MP4 that keeps the hidden frames before it and an edit list that hides them.
    double trim_start = 0;
    // Keeps only this share of the finished file's bytes (< 1: a file cut short). MP4 files
    // keep their index at the front, so the header still promises every frame.
    double keep_fraction = 1;
    // MP4 with its index at the end (no "+faststart"), as a file still being copied looks
    // when combined with keep_fraction < 1.
    bool index_at_end = false;
    // Written as to a pipe, so the muxer cannot go back to fill in its header: no Matroska
    // duration or cues, an AVI header without frame counts (as a recorder that was killed, or
    // a live stream saved to disk, leaves).
    bool streamed = false;
    // The file ends where its index begins (Matroska cues, AVI idx1): every frame is there,
    // only the index at the end is lost.
    bool drop_index = false;
    // A camera's start timecode ("HH:MM:SS:FF"), which MOV keeps in a data track; "" for none.
    std::string timecode;
    ClipSubtitle subtitle;
    // MP4/MOV: the tags are written as QuickTime metadata keys, as phones write theirs
    // ("com.apple.quicktime.creationdate").
    bool quicktime_keys = false;
    // Container tags ("key", "value") and video-stream tags.
    std::vector<std::pair<std::string, std::string>> tags;
    std::vector<std::pair<std::string, std::string>> video_tags;
};

// Makes the clip `out` (container by its extension; ".h264" is a raw stream without times)
// as `recipe` says. Fails the calling test
// (ADD_FAILURE, with FFmpeg's command) and returns false when FFmpeg is missing or fails.
bool make_clip(const std::filesystem::path& out, const ClipRecipe& recipe);

// The plain clip: testsrc2 of w x h at `fps` for `seconds`, a sine tone when `audio`; the
// codec by the extension (".avi": mpeg4 + mp3, else libx264 + aac, without B-frames).
bool make_clip(const std::filesystem::path& out, int w, int h, double fps, double seconds,
               bool audio);

// The one cache of clips: the clip named `name`, made by `make` on the first call with that name
// in a folder that lives as long as the test program, and the same file on every later call.
// Empty (and the test failed, by `make`) when it cannot be made.
std::filesystem::path shared_clip(const std::string& name,
                                  const std::function<bool(const std::filesystem::path&)>& make);

// A shared clip made as `recipe` says.
std::filesystem::path shared_clip(const std::string& name, const ClipRecipe& recipe);

// A shared clip of H.264 with B-frames (mpeg4 for ".avi"), as the footage users bring has.
std::filesystem::path shared_clip(const std::string& name, int w, int h, double fps, double seconds,
                                  bool audio);

}  // namespace vt::test
