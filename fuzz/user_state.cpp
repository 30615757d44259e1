// The state file: arbitrary bytes as user_state.json, then the start-up check and acceptance
// as the program runs them. Whatever loading accepts must save, load back equal, and keep its
// keys through acceptance. Then an arbitrary state (texts that may not be UTF-8, nesting past
// the limit) goes to the saver, which must either write exactly that state or leave the old
// file as it was.

#include <unistd.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "base/paths.hpp"
#include "fuzz/check.hpp"
#include "notice/user_state.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using vt::fuzz::check;

// A user environment in a private folder, on a memory file system where there is one: every
// save syncs the file to disk.
struct Home {
    fs::path root;
    vt::UserStateEnv env;
    fs::path file;

    Home() {
        const fs::path base =
            fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        root = base / ("user_state_fuzz_" + std::to_string(::getpid()));
        env.platform = "linux";
        env.xdg_config_home = root / "config";
        env.home = root / "home";
        env.program_dir = root / "program";
        file = vt::get_user_state_path(env);
        check(file.parent_path() != env.program_dir, "no private state folder",
              vt::path_to_utf8(root));
    }
    ~Home() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Home& home() {
    static Home instance;
    return instance;
}

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A state made from the input: an object of texts (any bytes), numbers and arrays, with one
// value nested as deep as the input says.
ordered_json state_from(FuzzedDataProvider& input) {
    ordered_json state = ordered_json::object();
    const int keys = input.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < keys; ++i) {
        const std::string key = input.ConsumeRandomLengthString(16);
        switch (input.ConsumeIntegralInRange(0, 2)) {
            case 0:
                state[key] = input.ConsumeRandomLengthString(32);
                break;
            case 1:
                state[key] = input.ConsumeFloatingPoint<double>();
                break;
            default:
                state[key] = ordered_json::array({input.ConsumeIntegral<long long>(), nullptr});
                break;
        }
    }
    ordered_json nested = ordered_json::array();
    const int depth = input.ConsumeIntegralInRange(1, 2 * vt::MAX_STATE_DEPTH);
    for (int level = 1; level < depth; ++level) {
        ordered_json outer = ordered_json::array();
        outer.push_back(std::move(nested));
        nested = std::move(outer);
    }
    state["nested"] = std::move(nested);
    return state;
}

void load_save_accept(std::string_view bytes) {
    Home& h = home();
    write_file(h.file, bytes);
    const ordered_json loaded = vt::load_user_state(h.env);
    try {
        vt::is_notice_accepted(h.env);
    } catch (const std::runtime_error&) {
        // A top level that is not an object, or an unreadable version: the check is skipped.
    }

    check(vt::save_user_state(loaded, h.env), "a state that loads does not save");
    check(vt::load_user_state(h.env) == loaded, "a saved state loads back different",
          read_file(h.file));

    if (!loaded.is_object()) {
        return;
    }
    check(vt::set_notice_accepted(h.env), "acceptance of a loaded state is not saved");
    const ordered_json accepted = vt::load_user_state(h.env);
    check(vt::is_notice_accepted(h.env), "acceptance does not count as accepted");
    for (const auto& item : loaded.items()) {
        const auto kept = accepted.find(item.key());
        check(kept != accepted.end(), "acceptance lost a key", item.key());
        const bool own_key = item.key() == "notice_version" || item.key() == "notice_accepted" ||
                             item.key() == "accepted_at";
        check(own_key || *kept == item.value(), "acceptance changed a key", item.key());
    }
}

void save_arbitrary(FuzzedDataProvider& input) {
    Home& h = home();
    const std::string before = R"({"before": true})";
    write_file(h.file, before);
    const ordered_json state = state_from(input);
    if (vt::save_user_state(state, h.env)) {
        check(vt::load_user_state(h.env) == state, "a saved state loads back different",
              read_file(h.file));
    } else {
        check(read_file(h.file) == before, "a refused save changed the file", read_file(h.file));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    load_save_accept(std::string_view(reinterpret_cast<const char*>(data), size));
    FuzzedDataProvider input(data, size);
    save_arbitrary(input);
    return 0;
}
