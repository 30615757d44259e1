/*
 * Runs resolve_ffmpeg_path against a temporary folder tree. A fixture test creates files, sets
 * search_path_ and env_, then calls resolve(), which packs that state into a new lookup context,
 * so the tree or the variables can change between two lookups in one test. Where several places
 * compete, files are mostly added from lowest to highest priority, so each new one must displace
 * the previous answer.
 */
#include "export/ffmpeg_locator.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "tests/support/test_support.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

class FfmpegLocator : public ::testing::Test {
protected:
    // Makes a file (and its folders) with the given permission bits.
    fs::path make_file(const std::string& relative, mode_t mode = 0755) {
        const fs::path p = dir_.path() / relative;
        fs::create_directories(p.parent_path());
        // The temporary stream closes at the end of this statement; chmod then sets the exact
        // bits, which the umask could otherwise narrow.
        std::ofstream(p) << "#!/bin/sh\n";
        ::chmod(p.c_str(), mode);
        return p;
    }

    FfmpegLookupContext context() const {
        FfmpegLookupContext c;
        c.search_path = search_path_;
        // The lambda holds its own copy of env_, so a context keeps the variables as they were
        // when it was built.
        c.getenv = [env = env_](const std::string& name) -> std::optional<std::string> {
            auto it = env.find(name);
            if (it == env.end()) {
                return std::nullopt;
            }
            return it->second;
        };
        // None of these three folders exists until a test makes a file below it.
        c.exe_dir = dir_.path() / "exe";
        c.program_dir = dir_.path() / "prog";
        c.resource_dir = dir_.path() / "res";
        return c;
    }

    fs::path resolve() const { return resolve_ffmpeg_path(context()); }

    test::TempDir dir_;
    std::string search_path_;
    std::map<std::string, std::string> env_;
};

TEST_F(FfmpegLocator, SearchPathWinsOverVariables) {
    const auto on_path = make_file("sys/bin/ffmpeg");
    const auto named = make_file("elsewhere/ffmpeg");
    // The first entry does not exist, so the lookup has to carry on to the second.
    search_path_ = (dir_.path() / "nothing").string() + ":" + (dir_.path() / "sys/bin").string();
    env_["FFMPEG"] = named.string();
    EXPECT_EQ(resolve(), on_path);
}

TEST_F(FfmpegLocator, SearchPathNeedsExecutePermission) {
    make_file("sys/bin/ffmpeg", 0644);
    // Neither file has an execute bit: that rules out the one on the search path, but not the one
    // a variable names.
    const auto named = make_file("elsewhere/ffmpeg", 0644);
    search_path_ = (dir_.path() / "sys/bin").string();
    env_["FFMPEG"] = named.string();
    EXPECT_EQ(resolve(), named);
}

TEST_F(FfmpegLocator, VariablesInOrderTrimmedAndDirectoriesSkipped) {
    fs::create_directories(dir_.path() / "a_folder");
    const auto second = make_file("b/ff");
    const auto third = make_file("c/ff");
    env_["FFMPEG"] = (dir_.path() / "a_folder").string();
    env_["FFMPEG_PATH"] = "  " + second.string() + "\t\n";
    env_["FFMPEG_BIN"] = third.string();
    EXPECT_EQ(resolve(), second);

    // Only blanks: trimmed to nothing, the value counts as unset and FFMPEG_BIN gets its turn.
    env_["FFMPEG_PATH"] = "   ";
    EXPECT_EQ(resolve(), third);
}

TEST_F(FfmpegLocator, FfmpegHomeLooksInItsBinFolder) {
    env_["FFMPEG_HOME"] = (dir_.path() / "home").string();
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

TEST_F(FfmpegLocator, FileWithoutExecutePermissionInExeBinIsAccepted) {
    const auto p = make_file("exe/bin/ffmpeg", 0644);
    EXPECT_EQ(resolve(), p);
}

TEST_F(FfmpegLocator, BaseFoldersAndSubPathsInOrder) {
    // The base folder outranks the file name: prog's plain "ffmpeg" beats res's "ffmpeg.exe".
    make_file("res/ffmpeg.exe");
    make_file("prog/resources/bin/ffmpeg");
    EXPECT_EQ(resolve(), dir_.path() / "prog/resources/bin/ffmpeg");

    make_file("exe/resources/ffmpeg/ffmpeg");
    EXPECT_EQ(resolve(), dir_.path() / "exe/resources/ffmpeg/ffmpeg");

    make_file("exe/ffmpeg/bin/ffmpeg.exe");
    EXPECT_EQ(resolve(), dir_.path() / "exe/ffmpeg/bin/ffmpeg.exe");

    // Made together to show that ".exe" wins within one folder. Below, exe/bin/ffmpeg still beats
    // exe/ffmpeg/ffmpeg.exe, so here the sub-path outranks the name, unlike under FFMPEG_HOME.
    make_file("exe/ffmpeg/ffmpeg");
    make_file("exe/ffmpeg/ffmpeg.exe");
    EXPECT_EQ(resolve(), dir_.path() / "exe/ffmpeg/ffmpeg.exe");

    make_file("exe/bin/ffmpeg");
    EXPECT_EQ(resolve(), dir_.path() / "exe/bin/ffmpeg");

    make_file("exe/ffmpeg.exe");
    EXPECT_EQ(resolve(), dir_.path() / "exe/ffmpeg.exe");
}

TEST_F(FfmpegLocator, AvconvIsTheLastResortAndNothingGivesEmpty) {
    // This folder is not there yet, so the first lookup finds nothing.
    search_path_ = (dir_.path() / "sys").string();
    EXPECT_EQ(resolve(), fs::path());
    const auto avconv = make_file("sys/avconv");
    EXPECT_EQ(resolve(), avconv);
    // Not cached: a program installed later is found by the next lookup.
    const auto later = make_file("res/ffmpeg");
    EXPECT_EQ(resolve(), later);
}

TEST_F(FfmpegLocator, CurrentDirectoryIsSearchedOnlyWhenNamed) {
    make_file("cwd/ffmpeg");
    const auto old = fs::current_path();
    fs::current_path(dir_.path() / "cwd");
    // The leading and trailing colons give empty entries, which must not stand for the current
    // directory as they do in a POSIX shell.
    search_path_ = ":" + (dir_.path() / "nothing").string() + "::";
    const auto unnamed = resolve();
    search_path_ = ".";
    const auto named = resolve();
    // The working directory belongs to the whole process, so it is restored before the results are
    // checked.
    fs::current_path(old);
    EXPECT_EQ(unnamed, fs::path());
    // The result stays relative, as the entry joined with the name.
    EXPECT_EQ(named, fs::path("./ffmpeg"));
}

TEST(FfmpegLocatorFacts, IsExecutableFileWantsARegularFile) {
    test::TempDir dir;
    std::ofstream(dir / "f") << "x";
    ::chmod((dir / "f").c_str(), 0600);
    fs::create_symlink(dir / "f", dir / "link");
    // Mode 0600 has no execute bit, yet the answer is true: what counts here is a regular file,
    // reached directly or through a link.
    EXPECT_TRUE(is_executable_file(dir / "f"));
    EXPECT_TRUE(is_executable_file(dir / "link"));
    EXPECT_FALSE(is_executable_file(dir.path()));
    EXPECT_FALSE(is_executable_file(dir / "missing"));
    EXPECT_FALSE(is_executable_file(fs::path()));
}

}  // namespace
}  // namespace vt
