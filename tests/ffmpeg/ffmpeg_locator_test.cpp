/*
 * Checks the order in which resolve_ffmpeg_path looks for FFmpeg: the search path, the FFMPEG
 * variables, FFMPEG_HOME, the folders around the application, and avconv last. The fixture keeps a
 * temporary folder, a search path and a map of variables, and turns them into a lookup context, so
 * the machine's own settings play no part. Many tests add files from the lowest priority to the
 * highest and resolve after each step, with the earlier files still in place. The CommandLookup
 * table tests the search-path rules of both systems against file names that exist only in memory.
 */
#include "ffmpeg/ffmpeg_locator.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "base/paths.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

// Tests fill dir_, search_path_ and env_ and then call resolve(). With the latter two left empty,
// only the application folders under dir_ can supply a program.
class FfmpegLocator : public ::testing::Test {
protected:
    // Makes a file (and its folders) with the given permission bits (POSIX; Windows files
    // have none).
    fs::path make_file(const std::string& relative, int mode = 0755) {
        const fs::path p = dir_.path() / path_from_utf8(relative);
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "#!/bin/sh\n";
#ifdef _WIN32
        (void)mode;
#else
        ::chmod(p.c_str(), static_cast<mode_t>(mode));
#endif
        return p;
    }

    // Describes the fixture's present state. The exe, prog and res folders need not exist; a test
    // creates the ones it wants through make_file. command_lookup keeps its default, which the
    // Windows test replaces.
    FfmpegLookupContext context() const {
        FfmpegLookupContext c;
        c.search_path = search_path_;
        // The variables are copied into the function, so a context already made does not see later
        // changes to env_. A missing name gives nullopt, which differs from a variable set to an
        // empty text.
        c.getenv = [env = env_](const std::string& name) -> std::optional<std::string> {
            auto it = env.find(name);
            if (it == env.end()) {
                return std::nullopt;
            }
            return it->second;
        };
        c.exe_dir = dir_.path() / "exe";
        c.program_dir = dir_.path() / "prog";
        c.resource_dir = dir_.path() / "res";
        return c;
    }

    // Builds a new context per call, so a test can change search_path_ or env_ between two calls
    // and see the effect at once.
    fs::path resolve() const {
        return resolve_ffmpeg_path(context());
    }

    test::TempDir dir_;
    std::string search_path_;
    std::map<std::string, std::string> env_;
};

#ifndef _WIN32
// The search path under this system's own rules. POSIX only: a ':' separated path, the execute
// bit and names without extension; the Windows rules are checked on every system by
// CommandLookup.WindowsAndPosixRulesFindTheRightFile and WindowsRulesFindFfmpegExe.
TEST_F(FfmpegLocator, SearchPathWinsOverVariables) {
    // Both files are usable, so the result depends on priority alone. The folder "nothing" is not
    // created, which also shows that a missing folder on the path is passed over.
    const auto on_path = make_file("sys/bin/ffmpeg");
    const auto named = make_file("elsewhere/ffmpeg");
    search_path_ =
        path_to_utf8(dir_.path() / "nothing") + ":" + path_to_utf8(dir_.path() / "sys/bin");
    env_["FFMPEG"] = path_to_utf8(named);
    EXPECT_EQ(resolve(), on_path);
}

// Both files lack the execute bit. The one on the search path is passed over for that reason,
// while the one named by FFMPEG is accepted, because a path the user names only has to be a file.
TEST_F(FfmpegLocator, SearchPathNeedsExecutePermission) {
    make_file("sys/bin/ffmpeg", 0644);
    const auto named = make_file("elsewhere/ffmpeg", 0644);
    search_path_ = path_to_utf8(dir_.path() / "sys/bin");
    env_["FFMPEG"] = path_to_utf8(named);
    EXPECT_EQ(resolve(), named);
}

#endif

TEST_F(FfmpegLocator, VariablesInOrderTrimmedAndDirectoriesSkipped) {
    fs::create_directories(dir_.path() / "a_folder");
    const auto second = make_file("b/ff");
    const auto third = make_file("c/ff");
    // FFMPEG is asked first but names a folder, so the lookup goes on to FFMPEG_PATH, whose
    // surrounding blanks, tab and newline must be removed before the file can be found.
    env_["FFMPEG"] = path_to_utf8(dir_.path() / "a_folder");
    env_["FFMPEG_PATH"] = "  " + path_to_utf8(second) + "\t\n";
    env_["FFMPEG_BIN"] = path_to_utf8(third);
    EXPECT_EQ(resolve(), second);

    // A value of blanks counts as not set, so the lookup falls through to FFMPEG_BIN instead of
    // stopping.
    env_["FFMPEG_PATH"] = "   ";
    EXPECT_EQ(resolve(), third);
}

// The files appear in rising priority and earlier ones stay, so each step shows the new file
// beating the previous ones. From first to last the order is ffmpeg.exe, bin/ffmpeg.exe, ffmpeg,
// bin/ffmpeg.
TEST_F(FfmpegLocator, FfmpegHomeLooksInItsBinFolder) {
    env_["FFMPEG_HOME"] = path_to_utf8(dir_.path() / "home");
    // Without ".exe" (as outside Windows), in the bin folder first found...
    const auto plain_in_bin = make_file("home/bin/ffmpeg");
    EXPECT_EQ(resolve(), plain_in_bin);
    // ...then directly in the folder...
    const auto plain = make_file("home/ffmpeg");
    EXPECT_EQ(resolve(), plain);
    // ...but every ".exe" name comes first, in its own order.
    const auto in_bin = make_file("home/bin/ffmpeg.exe");
    EXPECT_EQ(resolve(), in_bin);
    const auto direct = make_file("home/ffmpeg.exe");
    EXPECT_EQ(resolve(), direct);
}

// The execute bit counts on the search path only; a copy beside the application is taken without
// it.
TEST_F(FfmpegLocator, FileWithoutExecutePermissionInExeBinIsAccepted) {
    const auto p = make_file("exe/bin/ffmpeg", 0644);
    EXPECT_EQ(resolve(), p);
}

// The base folder decides before the place inside it: exe, then prog, then res. That is why
// prog/resources/bin/ffmpeg beats res/ffmpeg.exe, although a program directly in its base folder
// ranks first within that folder.
TEST_F(FfmpegLocator, BaseFoldersAndSubPathsInOrder) {
    make_file("res/ffmpeg.exe");
    make_file("prog/resources/bin/ffmpeg");
    EXPECT_EQ(resolve(), dir_.path() / "prog/resources/bin/ffmpeg");

    make_file("exe/resources/ffmpeg/ffmpeg");
    EXPECT_EQ(resolve(), dir_.path() / "exe/resources/ffmpeg/ffmpeg");

    make_file("exe/ffmpeg/bin/ffmpeg.exe");
    EXPECT_EQ(resolve(), dir_.path() / "exe/ffmpeg/bin/ffmpeg.exe");

    // Both names are added in one step to show that ".exe" wins within the same folder.
    make_file("exe/ffmpeg/ffmpeg");
    make_file("exe/ffmpeg/ffmpeg.exe");
    EXPECT_EQ(resolve(), dir_.path() / "exe/ffmpeg/ffmpeg.exe");

    // Here the place outranks the extension: bin/ffmpeg beats ffmpeg/ffmpeg.exe. FFMPEG_HOME works
    // the other way round and tries its ".exe" names first.
    make_file("exe/bin/ffmpeg");
    EXPECT_EQ(resolve(), dir_.path() / "exe/bin/ffmpeg");

    make_file("exe/ffmpeg.exe");
    EXPECT_EQ(resolve(), dir_.path() / "exe/ffmpeg.exe");
}

#ifndef _WIN32
// POSIX search-path rules, as above.
TEST_F(FfmpegLocator, AvconvIsTheLastResortAndNothingGivesEmpty) {
    // The folder "sys" does not exist yet, so this first lookup has nothing to find and must
    // return an empty path rather than fail.
    search_path_ = path_to_utf8(dir_.path() / "sys");
    EXPECT_EQ(resolve(), fs::path());
    const auto avconv = make_file("sys/avconv");
    EXPECT_EQ(resolve(), avconv);
    // Not cached: a program installed later is found by the next lookup.
    const auto later = make_file("res/ffmpeg");
    EXPECT_EQ(resolve(), later);
}

TEST_F(FfmpegLocator, CurrentDirectoryIsSearchedOnlyWhenNamed) {
    make_file("cwd/ffmpeg");
    // The current directory belongs to the whole process, so it is put back before the results are
    // checked and before other tests run.
    const auto old = fs::current_path();
    fs::current_path(dir_.path() / "cwd");
    // The empty elements at the start and the end would mean the current directory to a POSIX
    // shell. Here they are skipped, so cwd/ffmpeg is not found until "." names the folder.
    search_path_ = ":" + path_to_utf8(dir_.path() / "nothing") + "::";
    const auto unnamed = resolve();
    search_path_ = ".";
    const auto named = resolve();
    fs::current_path(old);
    EXPECT_EQ(unnamed, fs::path());
    // The result keeps the element as written and stays relative, so it is valid only from the
    // directory in which the lookup ran.
    EXPECT_EQ(named, fs::path("./ffmpeg"));
}
#endif

TEST(FfmpegLocatorFacts, IsExecutableFileWantsARegularFile) {
    test::TempDir dir;
    std::ofstream(dir / "f") << "x";
#ifndef _WIN32
    // Windows has no execute bit, and making a symbolic link there needs a privilege.
    ::chmod((dir / "f").c_str(), 0600);
    // The file has mode 0600 and is reached through a link, yet it passes: links are followed, and
    // the function asks for a regular file, not for the execute bit.
    fs::create_symlink(dir / "f", dir / "link");
    EXPECT_TRUE(is_executable_file(dir / "link"));
#endif
    EXPECT_TRUE(is_executable_file(dir / "f"));
    // A folder usually has its execute bits set, so a test of permissions alone would accept it.
    EXPECT_FALSE(is_executable_file(dir.path()));
    EXPECT_FALSE(is_executable_file(dir / "missing"));
    EXPECT_FALSE(is_executable_file(fs::path()));
}

// Users install FFmpeg into folders named in Chinese, with spaces.
TEST_F(FfmpegLocator, ChineseFoldersInEveryVariable) {
    const auto home_exe = make_file("视频 工具/FFmpeg 7/bin/ffmpeg.exe");
    env_["FFMPEG_HOME"] = path_to_utf8(dir_.path() / path_from_utf8("视频 工具/FFmpeg 7"));
    EXPECT_EQ(resolve(), home_exe);
    // The file name is free when a variable names the program, and the blank inside it must
    // survive the trimming of the blanks around the value. FFMPEG_BIN also wins over FFMPEG_HOME,
    // which is still set.
    const auto named = make_file("另一个 文件夹/ffmpeg 程序");
    env_["FFMPEG_BIN"] = " " + path_to_utf8(named) + " ";
    EXPECT_EQ(resolve(), named);
#ifdef _WIN32
    const auto on_path = make_file("路径 目录/ffmpeg.exe");
    const char separator = ';';
#else
    const auto on_path = make_file("路径 目录/ffmpeg");
    const char separator = ':';
#endif
    // Both variables remain set, so finding the file on the path shows again that the search path
    // comes first.
    search_path_ = path_to_utf8(dir_.path() / "nothing") + separator +
                   path_to_utf8(dir_.path() / path_from_utf8("路径 目录"));
    EXPECT_EQ(resolve(), on_path);
}

// The environment of the process is read as UTF-8 too.
TEST(FfmpegLocatorFacts, ProcessLookupReadsChineseFfmpegHome) {
    test::TempDir dir;
    const fs::path home = dir / path_from_utf8("我的 程序/ffmpeg 目录");
    fs::create_directories(home / "bin");
    std::ofstream(home / "bin" / "ffmpeg.exe") << "x";
    // resolve_ffmpeg_path() without a context reads the real environment. An ffmpeg on the
    // machine's PATH, or one of the three variables below, would win over FFMPEG_HOME and hide
    // what is tested.
    test::ScopedEnv path("PATH", "");
    test::ScopedEnv unset[] = {
        {"FFMPEG", std::nullopt}, {"FFMPEG_PATH", std::nullopt}, {"FFMPEG_BIN", std::nullopt}};
    test::ScopedEnv ffmpeg_home("FFMPEG_HOME", path_to_utf8(home));
    EXPECT_EQ(resolve_ffmpeg_path(), home / "bin" / "ffmpeg.exe");
}

// A path as text with the separators of this system's joins made comparable: a Windows build
// joins with '\\', so there every separator is written '/'.
std::string slashes(std::string text) {
#ifdef _WIN32
    std::replace(text.begin(), text.end(), '\\', '/');
#endif
    return text;
}

// Both systems' rules, checked against a made-up set of files: Windows finds "ffmpeg" as
// ffmpeg.exe on a ';'-separated path with quoted folders, and never as a batch file.
TEST(CommandLookup, WindowsAndPosixRulesFindTheRightFile) {
    // pathext stands for the PATHEXT variable and matters only when windows is true. nullopt means
    // not set; the table shows that an empty text leads to the same default order.
    struct Case {
        const char* what;
        bool windows;
        std::optional<std::string> pathext;
        std::string search_path;
        std::set<std::string> files;
        std::string name;
        std::string expected;  // "" when nothing is found
    };
    const std::string quoted = "\"/程序 文件/视频 工具/bin\"";
    // In " .Exe;.VBS;.com " the blanks and the case are ignored and .VBS is not used, which leaves
    // .exe before .com, so ffmpeg.exe wins where the default order would give ffmpeg.com. Folders
    // form the outer loop: /a/ffmpeg.exe beats /b/ffmpeg.com even though .com comes first by
    // default.
    const Case cases[] = {
        {"exe on the second folder",
         true,
         std::nullopt,
         "/a;/b",
         {"/b/ffmpeg.exe"},
         "ffmpeg",
         "/b/ffmpeg.exe"},
        {"bare name is not a Windows program",
         true,
         std::nullopt,
         "/a;/b",
         {"/a/ffmpeg", "/b/ffmpeg.exe"},
         "ffmpeg",
         "/b/ffmpeg.exe"},
        {"batch files are skipped",
         true,
         std::nullopt,
         "/a;/b",
         {"/a/ffmpeg.bat", "/a/ffmpeg.cmd", "/b/ffmpeg.exe"},
         "ffmpeg",
         "/b/ffmpeg.exe"},
        {"only batch files",
         true,
         ".BAT;.CMD;.EXE",
         "/a",
         {"/a/ffmpeg.bat", "/a/ffmpeg.cmd"},
         "ffmpeg",
         ""},
        {"default order: .com before .exe",
         true,
         std::nullopt,
         "/a",
         {"/a/ffmpeg.com", "/a/ffmpeg.exe"},
         "ffmpeg",
         "/a/ffmpeg.com"},
        {"PATHEXT order, any case",
         true,
         " .Exe;.VBS;.com ",
         "/a",
         {"/a/ffmpeg.com", "/a/ffmpeg.exe"},
         "ffmpeg",
         "/a/ffmpeg.exe"},
        {"empty PATHEXT takes the default",
         true,
         "",
         "/a",
         {"/a/ffmpeg.com"},
         "ffmpeg",
         "/a/ffmpeg.com"},
        {"PATHEXT without programs still finds .exe",
         true,
         ".JS;.BAT",
         "/a",
         {"/a/ffmpeg.exe"},
         "ffmpeg",
         "/a/ffmpeg.exe"},
        {"folder order wins over extension order",
         true,
         std::nullopt,
         "/a;/b",
         {"/a/ffmpeg.exe", "/b/ffmpeg.com"},
         "ffmpeg",
         "/a/ffmpeg.exe"},
        {"quoted folder with spaces",
         true,
         std::nullopt,
         ";;" + quoted + ";/b;",
         {"/程序 文件/视频 工具/bin/ffmpeg.exe", "/b/ffmpeg.exe"},
         "ffmpeg",
         "/程序 文件/视频 工具/bin/ffmpeg.exe"},
        {"a drive letter's colon is no separator",
         true,
         std::nullopt,
         "C:\\ff\\bin;/b",
         {"C:\\ff\\bin/ffmpeg.exe", "/b/ffmpeg.exe"},
         "ffmpeg",
         "C:\\ff\\bin/ffmpeg.exe"},
        {"a name with its extension is taken as it is",
         true,
         std::nullopt,
         "/a",
         {"/a/ffmpeg.exe", "/a/ffmpeg.exe.com"},
         "ffmpeg.exe",
         "/a/ffmpeg.exe"},
        {"avconv too", true, std::nullopt, "/a", {"/a/avconv.exe"}, "avconv", "/a/avconv.exe"},
        {"nothing found", true, std::nullopt, "/a;/b", {"/c/ffmpeg.exe"}, "ffmpeg", ""},
        {"POSIX: the name as it is",
         false,
         std::nullopt,
         "/a:/b",
         {"/a/ffmpeg.exe", "/b/ffmpeg"},
         "ffmpeg",
         "/b/ffmpeg"},
        {"POSIX: ';' is part of a folder name",
         false,
         std::nullopt,
         "/a;/b",
         {"/b/ffmpeg", "/a;/b/ffmpeg"},
         "ffmpeg",
         "/a;/b/ffmpeg"},
        {"POSIX: empty elements skipped",
         false,
         std::nullopt,
         "::/视频 工具:",
         {"/视频 工具/ffmpeg"},
         "ffmpeg",
         "/视频 工具/ffmpeg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommandLookupRules rules =
            c.windows ? CommandLookupRules::windows(c.pathext) : CommandLookupRules::posix();
        std::vector<std::string> asked;
        std::set<std::string> files;
        for (const std::string& f : c.files) {
            files.insert(slashes(f));
        }
        // Replaces the check on disk, so both systems' rules run on either system and no file is
        // made. It also records the paths asked for, including those that are refused.
        rules.runnable = [&](const fs::path& p) {
            asked.push_back(path_to_utf8(p));
            return files.count(slashes(path_to_utf8(p))) > 0;
        };
        const fs::path found = find_on_search_path(c.name, c.search_path, rules);
        EXPECT_EQ(slashes(path_to_utf8(found)), slashes(c.expected));
        // A correct result is not enough: a batch file must not even be asked about, whether or
        // not it exists in the case.
        for (const std::string& p : asked) {
            EXPECT_EQ(p.find(".bat"), std::string::npos) << p;
            EXPECT_EQ(p.find(".cmd"), std::string::npos) << p;
        }
    }
}

// The Windows rules on real folders: the whole lookup finds ffmpeg.exe on the search path
// before the variables, and the copy shipped in the resource folder's ffmpeg folder last.
TEST_F(FfmpegLocator, WindowsRulesFindFfmpegExe) {
    FfmpegLookupContext c = context();
    c.command_lookup = CommandLookupRules::windows(std::nullopt);
    const auto shipped = make_file("res/ffmpeg/ffmpeg.exe");
    EXPECT_EQ(resolve_ffmpeg_path(c), shipped);
    make_file("系统 目录/bin/ffmpeg");  // no program on Windows
    const auto named = make_file("elsewhere/ffmpeg.exe");
    // The function refers to the local named, so the context may only be used while this test's
    // variables exist.
    c.getenv = [&](const std::string& name) -> std::optional<std::string> {
        return name == "FFMPEG" ? std::optional(path_to_utf8(named)) : std::nullopt;
    };
    c.search_path = path_to_utf8(dir_.path() / path_from_utf8("系统 目录/bin"));
    // The search path now leads to a folder holding a plain "ffmpeg". Under the Windows rules that
    // is no program, so the lookup moves on to the FFMPEG variable.
    EXPECT_EQ(resolve_ffmpeg_path(c), named);
    const auto on_path = make_file("系统 目录/bin/ffmpeg.exe");
    EXPECT_EQ(resolve_ffmpeg_path(c), on_path);
}

}  // namespace
}  // namespace vt
