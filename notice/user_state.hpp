#pragma once
// The per-user state file (user_state.json) and the compliance notice texts. No widgets here:
// the dialog lives in notice_dialog.hpp.

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/user_folder.hpp"

namespace vt {

// Raising this makes every user accept the notice again.
inline constexpr int NOTICE_VERSION = 1;

inline constexpr std::string_view COMPLIANCE_NOTICE_TITLE = "合规与使用声明";

// Three sections (heading line, paragraph line) separated by an empty line; ends with a line
// feed. UTF-8.
inline constexpr std::string_view COMPLIANCE_NOTICE_TEXT =
    "【说明】\n"
    "本软件仅用于在视频画面上叠加显示（渲染）时间戳/文字信息。输出结果属于画面效果，不代表原始拍摄"
    "时间、事件发生时间或文件记录的真实性/不可更改性；本软件不提供“取证/防篡改/法院有效证据”等保"
    "证。\n"
    "\n"
    "【禁止用途】\n"
    "禁止将本软件用于欺诈、伪造证据、误导性陈述、规避平台规则、侵犯他人合法权益（含隐私、肖像、著"
    "作权等）或任何违法违规用途。\n"
    "\n"
    "【责任与处置】\n"
    "用户需对使用本软件产生的内容与后果承担全部责任。若发现违规使用迹象，我们有权采取措施（包括但不"
    "限于：拒绝提供服务/支持、暂停或终止授权）。\n";

// get_user_config_dir(env) / "user_state.json". Same failure behaviour.
std::filesystem::path get_user_state_path(const UserStateEnv& env = UserStateEnv::from_process());

// The parsed state file, as it is (order of keys kept). An empty object when the file is
// missing, not a regular file, larger than MAX_KEPT_FILE_BYTES (the settings file's bound, so
// a huge file is never read into memory), unreadable, not valid JSON in UTF-8, nested deeper than
// MAX_STATE_DEPTH or not a JSON object at its top level: each of these is a broken file, which
// counts as not accepted and is replaced by the next acceptance. Never throws except
// std::bad_alloc.
nlohmann::ordered_json load_user_state(const UserStateEnv& env = UserStateEnv::from_process());

// Writes `state` to the state file as UTF-8 JSON with two-space indentation and non-ASCII
// characters as they are. The write is atomic: the text goes to a new temporary file in the
// same folder, which is flushed to disk and then renamed over the old file, so a crash or a
// full disk leaves either the old file or the new one, never a partial one. Returns false (and
// leaves the old file and no temporary file) on any failure, a state nested deeper than
// MAX_STATE_DEPTH included; never throws.
bool save_user_state(const nlohmann::ordered_json& state,
                     const UserStateEnv& env = UserStateEnv::from_process());

// JSON truthiness in the usual scripting sense: false, null, 0, 0.0, "", [] and {} are false,
// everything else is true.
bool json_truthy(const nlohmann::ordered_json& value);

// Reads `notice_version` as an integer (0 when missing): a number (a fraction is cut towards
// zero, a boolean counts as 0 or 1) or a text holding a decimal integer such as "1". Throws
// std::runtime_error for anything else (null, an array, an object, a text that is not an
// integer) and when `state` is not a JSON object.
long long notice_version_of(const nlohmann::ordered_json& state);

// True exactly when `notice_accepted` is truthy and `notice_version` read as an integer equals
// NOTICE_VERSION. A missing or broken file (see load_user_state) counts as not accepted.
// Throws std::runtime_error when `notice_accepted` is truthy and `notice_version` cannot be
// read as an integer; the caller decides what that means (the start-up check shows the
// notice).
bool is_notice_accepted(const UserStateEnv& env = UserStateEnv::from_process());

// Loads the state, sets `notice_version` to NOTICE_VERSION, `notice_accepted` to true and
// `accepted_at` to the current local time ("%Y-%m-%d %H:%M:%S"), keeping every other key and
// the order of keys already present, and saves it; a broken file (see load_user_state) is
// replaced by one holding these three keys. Returns whether the file was written. Never throws
// except std::bad_alloc.
bool set_notice_accepted(const UserStateEnv& env = UserStateEnv::from_process());

}  // namespace vt
