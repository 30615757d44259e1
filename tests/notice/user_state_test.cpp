/*
 * Checks how the acceptance of a notice is stored in a per-user JSON file, by putting exact bytes
 * on disk, calling the state functions and looking at the results and the bytes left behind. Most
 * tests pass a UserStateEnv that points into a fresh temporary folder, so they share no files with
 * one another. The later ProcessEnvironment tests call the same functions without one and set real
 * environment variables instead. Loading turns a broken file into an empty object, accepting
 * merges three keys into whatever was loaded, and saving must either replace the file whole or
 * leave it as it was. The last test looks at the layout of the notice text itself.
 */
#include "notice/user_state.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <regex>
#include <vector>

#include "base/limits.hpp"
#include "base/paths.hpp"
#include "tests/notice/state_files.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::linux_env;
using test::read_bytes;
using test::state_file_in;
using test::TempDir;
using test::write_bytes;

// Sorted because directory_iterator gives entries in no fixed order, and callers compare the
// result with an exact list. A stray file beside the expected one therefore makes the comparison
// fail.
std::vector<std::string> folder_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(path_to_utf8(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Local time in the layout that "accepted_at" uses. Fields run from year to second with fixed
// widths, so comparing two such texts as strings also compares them in time.
std::string local_now_text() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
#ifdef _WIN32
    // The two systems take these arguments in opposite order: result first here, time first in
    // localtime_r.
    localtime_s(&parts, &now);
#else
    localtime_r(&now, &parts);
#endif
    char buffer[32];
    // strftime returns the number of characters written, which becomes the string's length. The
    // format yields 19 for a four-digit year, well within the 32 bytes.
    return std::string(buffer, std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &parts));
}

// Error is kept apart from NotAccepted because the caller sees them differently: one is an
// exception, the other a plain false.
enum class Outcome { Accepted, NotAccepted, Error };

struct AcceptanceCase {
    const char* name;
    std::optional<std::string> file;  // nothing: no state file at all
    Outcome outcome;
};

// The rows write the version as the literal 1, so a change of NOTICE_VERSION means changing them
// too. They pin a lenient reading: 1.7 and " +1 " both count as 1, while text that is no number,
// null or a list is an error once the flag is truthy.
TEST(UserState, AcceptanceFollowsTheStateFile) {
    const AcceptanceCase cases[] = {
        {"accepted", R"({"notice_accepted": true, "notice_version": 1})", Outcome::Accepted},
        {"version missing", R"({"notice_accepted": true})", Outcome::NotAccepted},
        {"older or newer version", R"({"notice_accepted": true, "notice_version": 2})",
         Outcome::NotAccepted},
        {"version as text", R"({"notice_accepted": true, "notice_version": "1"})",
         Outcome::Accepted},
        {"version as padded text", R"({"notice_accepted": true, "notice_version": " +1 "})",
         Outcome::Accepted},
        {"version as fraction", R"({"notice_accepted": true, "notice_version": 1.7})",
         Outcome::Accepted},
        {"truthy flag", R"({"notice_accepted": "yes", "notice_version": 1})", Outcome::Accepted},
        {"flag false", R"({"notice_accepted": false, "notice_version": 1})", Outcome::NotAccepted},
        {"flag zero", R"({"notice_accepted": 0, "notice_version": 1})", Outcome::NotAccepted},
        {"flag empty text", R"({"notice_accepted": "", "notice_version": 1})",
         Outcome::NotAccepted},
        {"flag empty list", R"({"notice_accepted": [], "notice_version": 1})",
         Outcome::NotAccepted},
        {"flag null", R"({"notice_accepted": null, "notice_version": 1})", Outcome::NotAccepted},
        // The flag is looked at first: an unreadable version does not matter when not accepted.
        {"flag false, bad version", R"({"notice_accepted": false, "notice_version": "x"})",
         Outcome::NotAccepted},
        {"version not a number", R"({"notice_accepted": true, "notice_version": "one"})",
         Outcome::Error},
        {"version null", R"({"notice_accepted": true, "notice_version": null})", Outcome::Error},
        {"version a list", R"({"notice_accepted": true, "notice_version": [1]})", Outcome::Error},
        // JSON but not an object: a broken file, like one that does not parse.
        {"top level a list", R"([{"notice_accepted": true, "notice_version": 1}])",
         Outcome::NotAccepted},
        {"top level a text", R"("accepted")", Outcome::NotAccepted},
        {"invalid JSON", R"({"notice_accepted": true, "notice_version": 1)", Outcome::NotAccepted},
        {"empty file", "", Outcome::NotAccepted},
        {"not UTF-8", "{\"notice_accepted\": true, \"notice_version\": 1, \"n\": \"\xff\"}",
         Outcome::NotAccepted},
        {"missing file", std::nullopt, Outcome::NotAccepted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const UserStateEnv env = linux_env(dir.path());
        // With no value nothing is written, which keeps "missing file" distinct from "empty file",
        // where a file of zero bytes exists.
        if (c.file) {
            write_bytes(state_file_in(dir.path()), *c.file);
        }
        switch (c.outcome) {
            case Outcome::Accepted:
                EXPECT_TRUE(is_notice_accepted(env));
                break;
            case Outcome::NotAccepted:
                EXPECT_FALSE(is_notice_accepted(env));
                break;
            case Outcome::Error:
                // The type matters: the JSON library's own exceptions derive from std::exception
                // and not from runtime_error, so one that escaped unconverted would fail this
                // check.
                EXPECT_THROW(is_notice_accepted(env), std::runtime_error);
                break;
        }
    }
}

TEST(UserState, StateFileThatIsAFolderCountsAsMissing) {
    TempDir dir;
    // Creates the state file's own path as a folder, so the path exists but cannot be read as a
    // file.
    fs::create_directories(state_file_in(dir.path()));
    EXPECT_EQ(load_user_state(linux_env(dir.path())), nlohmann::ordered_json::object());
    EXPECT_FALSE(is_notice_accepted(linux_env(dir.path())));
}

TEST(UserState, AcceptanceKeepsOtherKeysAndAppendsNewOnesInOrder) {
    TempDir dir;
    const UserStateEnv env = linux_env(dir.path());
    write_bytes(state_file_in(dir.path()),
                "{\"zeta\": 1, \"名字\": \"张三\", \"nested\": {\"b\": [1, 2], \"a\": null}}");

    // The time of acceptance cannot be known beforehand, so it is bracketed by two readings.
    // Equality is allowed below because the texts have a resolution of one second and all three
    // usually fall in the same one.
    const std::string before = local_now_text();
    EXPECT_TRUE(set_notice_accepted(env));
    const std::string after = local_now_text();

    const auto state = load_user_state(env);
    const std::string at = state.at("accepted_at").get<std::string>();
    // regex_match must cover the whole text. The fixed shape is also what makes the two string
    // comparisons below valid as comparisons of time.
    EXPECT_TRUE(std::regex_match(at, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << at;
    EXPECT_LE(before, at);
    EXPECT_GE(after, at);

    // The exact layout: two spaces per level, Chinese text unescaped, no line feed at the end. Old
    // keys keep their order, with "b" before "a", and the new ones follow as version, flag, time.
    // Only the time is taken from the saved state.
    const std::string expected =
        "{\n"
        "  \"zeta\": 1,\n"
        "  \"名字\": \"张三\",\n"
        "  \"nested\": {\n"
        "    \"b\": [\n"
        "      1,\n"
        "      2\n"
        "    ],\n"
        "    \"a\": null\n"
        "  },\n"
        "  \"notice_version\": 1,\n"
        "  \"notice_accepted\": true,\n"
        "  \"accepted_at\": \"" +
        at + "\"\n}";
    // Bytes are compared and not parsed values, since parsing would hide changes of indentation,
    // escaping or a trailing line feed.
    EXPECT_EQ(read_bytes(state_file_in(dir.path())), expected);
    EXPECT_TRUE(is_notice_accepted(env));
}

// The counterpart to appending: a key that already exists gets its new value in its old place.
// Here "accepted_at" stays first although it is the last one appended to a file without it.
TEST(UserState, AcceptanceUpdatesKeysWhereTheyStand) {
    TempDir dir;
    const UserStateEnv env = linux_env(dir.path());
    write_bytes(
        state_file_in(dir.path()),
        R"({"accepted_at": "old", "a": 1, "notice_accepted": false, "notice_version": "0"})");
    ASSERT_TRUE(set_notice_accepted(env));
    const auto state = load_user_state(env);
    std::vector<std::string> keys;
    for (const auto& item : state.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"accepted_at", "a", "notice_accepted", "notice_version"}));
    // Comparing with a number also checks the type: the text "0" has become the number 1, and the
    // text "1" would not be equal.
    EXPECT_EQ(state.at("notice_version"), 1);
    EXPECT_EQ(state.at("notice_accepted"), true);
    EXPECT_NE(state.at("accepted_at"), "old");
}

// Each original is valid JSON, so a successful parse alone must not be enough. The null and the
// empty list matter too: neither holds data, yet both must be treated like the others.
TEST(UserState, JsonThatIsNotAnObjectIsABrokenFileReplacedOnAcceptance) {
    for (const std::string original : {"[1, 2, 3]", "null", "42", "\"text\"", "true", "[]"}) {
        SCOPED_TRACE(original);
        TempDir dir;
        const UserStateEnv env = linux_env(dir.path());
        write_bytes(state_file_in(dir.path()), original);
        EXPECT_EQ(load_user_state(env), nlohmann::ordered_json::object());
        EXPECT_FALSE(is_notice_accepted(env));

        ASSERT_TRUE(set_notice_accepted(env));
        EXPECT_TRUE(is_notice_accepted(env));
        // Parsed straight from the bytes, because load_user_state turns anything that is not an
        // object into an empty one and would blur what was really saved.
        const auto saved = nlohmann::ordered_json::parse(read_bytes(state_file_in(dir.path())));
        std::vector<std::string> keys;
        for (const auto& item : saved.items()) {
            keys.push_back(item.key());
        }
        EXPECT_EQ(keys,
                  (std::vector<std::string>{"notice_version", "notice_accepted", "accepted_at"}));
    }
}

// The state file is read with the settings file's bound: an accepted file padded to the bound
// is read, one byte more (or a huge file, which used to be read whole into memory at start-up)
// counts as broken and is replaced on acceptance.
TEST(UserState, AFileLargerThanTheBoundIsNotRead) {
    // The prefix stops inside the opened text of "pad", so the filler can follow directly and the
    // file stays valid JSON at any length.
    const std::string accepted = R"({"notice_accepted": true, "notice_version": )" +
                                 std::to_string(NOTICE_VERSION) + R"(, "pad": ")";
    const auto padded = [&](std::size_t size) {
        // The 2 stands for the closing quote and brace. With a one-digit version the prefix has 55
        // bytes, so a size of 100 gets 43 filler bytes: 55 + 43 + 2 = 100. A size below prefix
        // plus 2 would wrap round, as the subtraction is unsigned.
        return accepted + std::string(size - accepted.size() - 2, 'x') + "\"}";
    };
    struct Case {
        const char* name;
        std::size_t size;
        bool read;
    };
    const auto bound = static_cast<std::size_t>(MAX_KEPT_FILE_BYTES);
    for (const Case& c :
         {Case{"at the bound", bound, true}, Case{"one byte over", bound + 1, false},
          Case{"eight times over", 8 * bound, false}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const UserStateEnv env = linux_env(dir.path());
        const std::string text = padded(c.size);
        // The cases differ by a single byte, so the builder's arithmetic is checked before
        // anything is concluded from them.
        ASSERT_EQ(text.size(), c.size);
        write_bytes(state_file_in(dir.path()), text);
        // Every one of these files says it is accepted, so a false answer can only come from its
        // size.
        EXPECT_EQ(is_notice_accepted(env), c.read);
        EXPECT_EQ(load_user_state(env).empty(), !c.read);
        if (!c.read) {
            ASSERT_TRUE(set_notice_accepted(env));
            EXPECT_TRUE(is_notice_accepted(env));
            // A small size shows that the file was started afresh and that the padding was not
            // carried over into it.
            EXPECT_LT(fs::file_size(state_file_in(dir.path())), 1024u);
        }
    }
}

// An accepted state whose key "deep" holds arrays (or objects under the key "k") inside one
// another, so that the whole file is nested `depth` levels deep, the top level counting as one.
std::string nested_state_file(int depth, bool objects) {
    // The enclosing object is the first level, which leaves depth - 1 for the value of "deep".
    const int inner = depth - 1;
    std::string text = R"({"notice_accepted": true, "notice_version": 1, "deep": )";
    // An object level takes 7 bytes, six to open and one to close, and an array level takes 2, so
    // 8 per level is enough to avoid growing the text again.
    text.reserve(text.size() + static_cast<std::size_t>(inner) * 8);
    for (int i = 0; i < inner; ++i) {
        // The innermost object opens without a key, since no value follows it. With depth 4 and
        // objects, three levels are added: {"k": {"k": { and then }}}, which leaves an empty
        // object in the middle.
        text += objects && i + 1 < inner ? R"({"k": )" : objects ? "{" : "[";
    }
    for (int i = 0; i < inner; ++i) {
        text += objects ? "}" : "]";
    }
    return text + "}";
}

// Keys come in the order of the file, because ordered_json keeps insertion order; a plain
// nlohmann::json would sort them and hide a change of order.
std::vector<std::string> keys_of(const nlohmann::ordered_json& state) {
    std::vector<std::string> keys;
    for (const auto& item : state.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

TEST(UserState, StateNestedTooDeeplyCountsAsBrokenAndIsReplacedOnAcceptance) {
    struct Case {
        int depth;
        bool objects;
    };
    // The limit itself and one level beyond it are tried with both kinds of container, so that the
    // two are counted alike. The last two depths are far larger, to show that such a file ends in
    // an ordinary result and not in a crash.
    const Case cases[] = {
        {MAX_STATE_DEPTH, false},    {MAX_STATE_DEPTH, true}, {MAX_STATE_DEPTH + 1, false},
        {MAX_STATE_DEPTH + 1, true}, {200'000, false},        {60'000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + (c.objects ? " objects" : " arrays"));
        TempDir dir;
        const UserStateEnv env = linux_env(dir.path());
        const std::string text = nested_state_file(c.depth, c.objects);
        write_bytes(state_file_in(dir.path()), text);
        const bool kept = c.depth <= MAX_STATE_DEPTH;

        const auto loaded = load_user_state(env);
        if (kept) {
            // Only a file within the limit is parsed here by the test; for the others the expected
            // value is simply an empty object.
            EXPECT_EQ(loaded, nlohmann::ordered_json::parse(text));
        } else {
            EXPECT_EQ(loaded, nlohmann::ordered_json::object());
        }
        EXPECT_EQ(is_notice_accepted(env), kept);

        // Acceptance must succeed either way: a kept file is updated around its content, a broken
        // one is replaced.
        ASSERT_TRUE(set_notice_accepted(env));
        const auto saved = load_user_state(env);
        EXPECT_TRUE(is_notice_accepted(env));
        const std::vector<std::string> fresh = {"notice_version", "notice_accepted", "accepted_at"};
        if (kept) {
            // Only "deep" is compared, because the saved state has also gained "accepted_at" and
            // so differs from the loaded one as a whole.
            EXPECT_EQ(saved.at("deep"), loaded.at("deep"));
        } else {
            EXPECT_EQ(keys_of(saved), fresh);
        }
    }
}

// A lower bound for the limit: MAX_STATE_DEPTH cannot drop below 512 without failing here, even
// though the tests at the limit itself would move along with it.
TEST(UserState, AStateDeeperThanAnyRealFileIsStillReadWholeAndKeptOnAcceptance) {
    for (const int depth : {65, 200, 512}) {
        for (const bool objects : {false, true}) {
            SCOPED_TRACE(std::to_string(depth) + (objects ? " objects" : " arrays"));
            TempDir dir;
            const UserStateEnv env = linux_env(dir.path());
            std::string text = nested_state_file(depth, objects);
            // Position 1 is just after the opening brace, so the new key comes first and the
            // nesting depth does not change. It stands for an unrelated setting that must survive
            // acceptance.
            text.insert(1, R"("theme": "dark", )");
            write_bytes(state_file_in(dir.path()), text);
            EXPECT_EQ(load_user_state(env), nlohmann::ordered_json::parse(text));
            EXPECT_TRUE(is_notice_accepted(env));
            ASSERT_TRUE(set_notice_accepted(env));
            const auto saved = load_user_state(env);
            EXPECT_EQ(saved.at("theme"), "dark");
            EXPECT_EQ(saved.at("deep"), nlohmann::ordered_json::parse(text).at("deep"));
        }
    }
}

TEST(UserState, SaveRefusesAStateNestedTooDeeply) {
    TempDir dir;
    const UserStateEnv env = linux_env(dir.path());
    const std::string original = "{\"keep\": \"me\"}";
    write_bytes(state_file_in(dir.path()), original);
    for (const int depth : {MAX_STATE_DEPTH + 1, 200'000}) {
        SCOPED_TRACE(depth);
        // Built from the inside out by moves, so the test itself never recurses per level.
        nlohmann::ordered_json value = nlohmann::ordered_json::array();
        // The array made above is level 2, under the object that is level 1, and each round wraps
        // one more array round it. For depth 4 the loop runs twice, giving three arrays and the
        // object.
        for (int level = 2; level < depth; ++level) {
            nlohmann::ordered_json outer = nlohmann::ordered_json::array();
            outer.push_back(std::move(value));
            value = std::move(outer);
        }
        nlohmann::ordered_json state = nlohmann::ordered_json::object();
        state["deep"] = std::move(value);
        EXPECT_FALSE(save_user_state(state, env));
        // The refusal must come before the file is touched. Both rounds share this one file, so
        // the second also relies on the first having left it alone.
        EXPECT_EQ(read_bytes(state_file_in(dir.path())), original);
    }
}

TEST(UserState, SaveLeavesOnlyTheStateFile) {
    for (const bool old_file : {false, true}) {
        SCOPED_TRACE(old_file ? "replacing a file" : "first file");
        TempDir dir;
        const UserStateEnv env = linux_env(dir.path());
        if (old_file) {
            write_bytes(state_file_in(dir.path()), "{\"old\": true}");
        }
        // The library reads a list of pairs that start with a text as an object, so this is {"k":
        // "v"} and not a nested array.
        ASSERT_TRUE(save_user_state({{"k", "v"}}, env));
        EXPECT_EQ(read_bytes(state_file_in(dir.path())), "{\n  \"k\": \"v\"\n}");
        // The exact listing shows that nothing used during the save stays behind, whether or not
        // there was a file to replace.
        EXPECT_EQ(folder_names(state_file_in(dir.path()).parent_path()),
                  std::vector<std::string>{"user_state.json"});
    }
}

#ifndef _WIN32
// POSIX only: Windows files have no mode bits (their access is the folder's), making a symbolic
// link needs a privilege there, and Windows has no file-size limit to make a write fail.
TEST(UserState, SaveKeepsTheModeOfTheFileItReplaces) {
    // The mask belongs to the whole process, so it is fixed here to make the default mode
    // predictable and the old one is put back at the end. With 022, a file created as 0666 becomes
    // 0644.
    const mode_t mask = ::umask(022);
    // These modes are narrower and wider than 0644. Mode 0664 has the group write bit that the
    // mask would clear, so keeping it takes more than creating a new file with the old mode.
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0664}}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const UserStateEnv env = linux_env(dir.path());
        const fs::path file = state_file_in(dir.path());
        ASSERT_TRUE(save_user_state({{"k", 1}}, env));
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);  // a new file: the default mode under the mask
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        ASSERT_TRUE(set_notice_accepted(env));
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode);
        EXPECT_TRUE(is_notice_accepted(env));
    }
    ::umask(mask);
}

TEST(UserState, SaveWritesThroughASymbolicLink) {
    TempDir dir;
    const UserStateEnv env = linux_env(dir.path());
    const fs::path real = dir / "elsewhere.json";
    write_bytes(real, "{}");
    // create_symlink does not make missing parent folders.
    fs::create_directories(state_file_in(dir.path()).parent_path());
    fs::create_symlink(real, state_file_in(dir.path()));
    ASSERT_TRUE(save_user_state({{"k", 1}}, env));
    // A save that renamed a new file onto the link's own path would turn the link into a regular
    // file and leave the real one with its old content.
    EXPECT_TRUE(fs::is_symlink(state_file_in(dir.path())));
    EXPECT_EQ(read_bytes(real), "{\n  \"k\": 1\n}");
}

// Lowers the process's file-size limit so that writes past `bytes` fail with EFBIG, which
// works as root too (unlike permissions). The signal it raises is ignored meanwhile.
class FileSizeLimit {
public:
    // The signal is ignored before the limit drops, because the default action of SIGXFSZ ends the
    // process. Only the soft limit is lowered; the hard one is copied unchanged, so the destructor
    // can raise the soft limit again without privileges.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Undone in reverse order: the limit goes back first, so the signal is still ignored for as
    // long as a write could raise it.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }
    // A copy would restore the limit and the handler a second time, possibly after something else
    // had changed them.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*old_handler_)(int) = nullptr;
};

TEST(UserState, FailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile) {
    TempDir dir;
    const UserStateEnv env = linux_env(dir.path());
    const fs::path file = state_file_in(dir.path());
    const std::string original = "{\"keep\": \"me\", \"notice_accepted\": true}";
    write_bytes(file, original);
    // 64 KiB of padding against a limit of 4096 bytes, so the write starts and then fails on the
    // way.
    const nlohmann::ordered_json big = {{"padding", std::string(64 * 1024, 'x')}};
    {
        // The block holds nothing but the save, so that the limit is lifted again before the
        // checks run and cannot disturb other output of the process.
        FileSizeLimit limit(4096);  // a disk that fills up half-way through the write
        EXPECT_FALSE(save_user_state(big, env));
    }
    EXPECT_EQ(read_bytes(file), original);
    EXPECT_EQ(folder_names(file.parent_path()), std::vector<std::string>{"user_state.json"});
}

#endif

// Writing the new content can succeed here; the failure comes when it is to take the place of a
// folder. The folder inside keeps the target from being empty, so it cannot be removed or replaced
// as an empty folder could.
TEST(UserState, FailedRenameLeavesNoTemporaryFile) {
    TempDir dir;
    const fs::path target = state_file_in(dir.path());
    fs::create_directories(target / "inside");  // a folder where the file should be
    EXPECT_FALSE(save_user_state({{"k", 1}}, linux_env(dir.path())));
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_EQ(folder_names(target.parent_path()), std::vector<std::string>{"user_state.json"});
}

TEST(UserState, NothingWritableMeansNotSavedAndNoError) {
    TempDir dir;
    write_bytes(dir / "blocker", "a file where folders should be");
    UserStateEnv env = linux_env(dir.path());
    // No folder can be created below a regular file, not even by root, so this blocks the
    // configuration folder. The program folder is the fallback and has to be blocked in the same
    // way, or the save would succeed there.
    env.xdg_config_home = dir / "blocker" / "config";
    env.program_dir = dir / "blocker" / "program";
    // The caller learns of the failure from the return value alone; an exception would fail the
    // test.
    EXPECT_FALSE(set_notice_accepted(env));
    EXPECT_FALSE(is_notice_accepted(env));
    EXPECT_EQ(read_bytes(dir / "blocker"), "a file where folders should be");
}

struct ConfigDirCase {
    const char* name;
    const char* platform;
    const char* appdata;   // relative to the temporary folder; "" for unset or empty
    const char* xdg;       // likewise
    const char* home;      // likewise; "" for unknown
    const char* program;   // likewise; "" for unknown
    const char* expected;  // relative to the temporary folder, or "." for the current folder
    // Whether the expected folder exists after the calls. It is false for the program folder,
    // which is returned as a fallback without being created.
    bool created;
};

// The platform is a plain value in the environment, so the rules of all three systems are checked
// on whichever one runs the test. The blocked row also shows that an unusable XDG folder leads to
// the program folder and not to the one under home.
TEST(UserState, ConfigFolderFollowsPlatformAndEnvironment) {
    const ConfigDirCase cases[] = {
        {"xdg set", "linux", "app", "xdg", "home", "prog", "xdg/veltaro/video_timestamp_add", true},
        {"xdg unset", "linux", "app", "", "home", "prog",
         "home/.config/veltaro/video_timestamp_add", true},
        {"windows appdata", "win32", "app", "xdg", "home", "prog",
         "app/veltaro/video_timestamp_add", true},
        {"windows no appdata", "win32", "", "xdg", "home", "prog",
         "home/AppData/Roaming/veltaro/video_timestamp_add", true},
        {"macos", "darwin", "app", "xdg", "home", "prog",
         "home/Library/Application Support/veltaro/video_timestamp_add", true},
        {"folder blocked by a file", "linux", "", "blocker/xdg", "home", "prog", "prog", false},
        {"home unknown", "linux", "", "", "", "prog", "prog", false},
        {"nothing known", "linux", "", "blocker/xdg", "", "", ".", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_bytes(dir / "blocker", "x");
        // An empty text must become an empty path. Joining it to the temporary folder would give
        // that folder itself, which would count as set.
        const auto under = [&](const char* rel) { return *rel ? dir / rel : fs::path(); };
        UserStateEnv env;
        env.platform = c.platform;
        env.appdata = under(c.appdata);
        env.xdg_config_home = under(c.xdg);
        env.home = under(c.home);
        env.program_dir = under(c.program);
        // Turned into a string first, because comparing two char pointers would compare addresses
        // and not text.
        const fs::path expected = std::string(c.expected) == "." ? fs::path(".") : dir / c.expected;
        EXPECT_EQ(get_user_config_dir(env), expected);
        EXPECT_EQ(get_user_state_path(env), expected / "user_state.json");
        // Checked after the calls, since asking for the folder is what creates it. The current
        // folder exists anyway, hence the exception for ".".
        EXPECT_EQ(fs::is_directory(expected), c.created || std::string(c.expected) == ".");
    }
}

#ifndef _WIN32
// Points HOME and XDG_CONFIG_HOME of this process at a temporary folder, restoring both after.
// POSIX only: on Windows the folder comes from APPDATA (ProcessEnvironmentWindows below).
class ProcessEnvironment : public ::testing::Test {
protected:
    // Both values are saved before either is changed. XDG_CONFIG_HOME is left as it was found, so
    // each test has to set or unset it before asking for a path.
    void SetUp() override {
        save("HOME");
        save("XDG_CONFIG_HOME");
        setenv("HOME", (dir / "home").c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            // A variable that was not set is removed again and not set to an empty text, which
            // other code could tell apart.
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    TempDir dir;

private:
    void save(const char* name) {
        const char* value = std::getenv(name);
        // The value is copied at once, because the pointer from getenv may become invalid when
        // setenv changes the same variable.
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The steps run in one process, so they also show that the variable is read again on each call. An
// empty value counts as unset, not as the current folder or the root.
TEST_F(ProcessEnvironment, XdgConfigHomeSetUnsetOrEmpty) {
    const fs::path home_state =
        dir / "home" / ".config" / "veltaro" / "video_timestamp_add" / "user_state.json";

    setenv("XDG_CONFIG_HOME", (dir / "xdg").c_str(), 1);
    EXPECT_EQ(get_user_state_path(),
              dir / "xdg" / "veltaro" / "video_timestamp_add" / "user_state.json");

    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(get_user_state_path(), home_state);

    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(get_user_state_path(), home_state);
    EXPECT_TRUE(fs::is_directory(home_state.parent_path()));
}

TEST_F(ProcessEnvironment, ProcessDefaultsReadAndWriteTheSameFile) {
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_FALSE(is_notice_accepted());
    EXPECT_TRUE(set_notice_accepted());
    EXPECT_TRUE(is_notice_accepted());
    // Reading back alone would also succeed from a wrong place; this pins the file to the
    // temporary home.
    EXPECT_TRUE(fs::is_regular_file(dir / "home" / ".config" / "veltaro" / "video_timestamp_add" /
                                    "user_state.json"));
}

// A configuration folder named in Chinese, with a space, read from the environment: the
// acceptance is stored there and read back.
TEST_F(ProcessEnvironment, ChineseConfigFolderFromTheEnvironment) {
    // Joined as UTF-8 text because setenv takes bytes, then converted back below to get the path
    // the program should arrive at.
    const std::string xdg = path_to_utf8(dir.path()) + "/配置 目录";
    setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    const fs::path expected =
        path_from_utf8(xdg) / "veltaro" / "video_timestamp_add" / "user_state.json";
    EXPECT_EQ(get_user_state_path(), expected);
    EXPECT_TRUE(set_notice_accepted());
    EXPECT_TRUE(is_notice_accepted());
    EXPECT_TRUE(fs::is_regular_file(expected));
    EXPECT_EQ(load_user_state()["notice_version"], 1);
}
#else
// The state of a Windows user lives under APPDATA, here a folder named in Chinese with a space;
// HOME and XDG_CONFIG_HOME play no part.
TEST(ProcessEnvironmentWindows, ChineseAppdataFolderHoldsTheState) {
    TempDir dir;
    // Converted explicitly, since a narrow string given to a path on Windows is read in the
    // system's code page and not as UTF-8.
    const fs::path appdata = dir.path() / path_from_utf8("应用 数据");
    test::ScopedEnv appdata_env("APPDATA", path_to_utf8(appdata));
    // Set to a real candidate folder, so that the last check can show it was never created.
    test::ScopedEnv xdg_env("XDG_CONFIG_HOME", path_to_utf8(dir.path() / "xdg"));
    const fs::path expected = appdata / "veltaro" / "video_timestamp_add" / "user_state.json";
    EXPECT_EQ(get_user_state_path(), expected);
    EXPECT_FALSE(is_notice_accepted());
    EXPECT_TRUE(set_notice_accepted());
    EXPECT_TRUE(is_notice_accepted());
    EXPECT_TRUE(fs::is_regular_file(expected));
    EXPECT_EQ(load_user_state()["notice_version"], 1);
    EXPECT_FALSE(fs::exists(dir.path() / "xdg"));
}
#endif

TEST(NoticeText, HasThreeSectionsOfHeadingAndParagraph) {
    const std::string text(COMPLIANCE_NOTICE_TEXT);
    // Stops here on an empty text, because calling back() on one is undefined.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    // Only text that ends in a line feed is collected, so anything after the last one would be
    // left out; the check for a final line feed above rules that out.
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Three headings, three paragraphs and two blank lines between sections make 8. It must stop
    // the test on failure, since the lines are then taken by index.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "【说明】");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "【禁止用途】");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "【责任与处置】");
    EXPECT_EQ(lines[7],
              "用户需对使用本软件产生的内容与后果承担全部责任。若发现违规使用迹象，我们有权采取措施"
              "（包括但不限于：拒绝提供服务/支持、暂停或终止授权）。");
}

}  // namespace
}  // namespace vt
