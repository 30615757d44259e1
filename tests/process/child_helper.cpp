// A small program the child-process tests start, so that they need no shell and run the same on
// Linux and Windows. The first argument names what it does:
//   args ARG...          writes each ARG to standard output, each followed by a NUL byte
//   fail CODE TEXT       "bad: TEXT\n" to standard error, "out\n" to standard output, exits CODE
//   give-up N CODE       reads N bytes of standard input, "gave up\n" to standard error, exits CODE
//   chatty N             N bytes 'e' to standard error, then reads standard input to its end
//                        and writes the count of bytes read to standard output
//   long N               "HEAD\n", N bytes 'm', "TAIL\n" to standard error
//   sleep                "ready\n" to standard output, then sleeps 30 s
//   stubborn             the same, ignoring SIGTERM (POSIX)
//   quiet-sleep          sleeps 30 s without a word
//   keeper               starts "quiet-sleep" of this program through the program's own child
//                        process (process/child_process.hpp), writes its process id and a line
//                        feed to standard output, and sleeps 30 s
//   grandchild           starts "quiet-sleep" of this program as its own child, which inherits the
//                        output handles; writes that child's process id to standard output and
//                        "done\n" to standard error, and exits 0 without waiting for it
// Output is binary on every system (no line-end translation).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/files.hpp"
#include "process/child_process.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <spawn.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

void put(std::FILE* f, const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), f);
    std::fflush(f);
}

std::size_t read_stdin(std::size_t limit) {
    char buffer[65536];
    std::size_t total = 0;
    while (total < limit) {
        const std::size_t want = std::min(sizeof buffer, limit - total);
        const std::size_t got = std::fread(buffer, 1, want, stdin);
        if (got == 0) {
            break;
        }
        total += got;
    }
    return total;
}

void sleep_long() {
    put(stdout, "ready\n");
    std::this_thread::sleep_for(std::chrono::seconds(30));
}

long start_sleeping_grandchild() {
#ifdef _WIN32
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" quiet-sleep";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                          &pi)) {
        return -1;
    }
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return static_cast<long>(pi.dwProcessId);
#else
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        return -1;
    }
    self[n] = '\0';
    char sleep_arg[] = "quiet-sleep";
    char* args[] = {self, sleep_arg, nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, self, nullptr, nullptr, args, environ) != 0) {
        return -1;
    }
    return static_cast<long>(pid);
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const auto args = vt::program_arguments(argc, argv);
    if (args.size() < 2) {
        put(stderr, "usage: child_helper WHAT [ARG...]\n");
        return 2;
    }
    const std::string& what = args[1];
    const auto number = [&](std::size_t i) { return std::stol(args.at(i)); };
    if (what == "args") {
        for (std::size_t i = 2; i < args.size(); ++i) {
            put(stdout, args[i]);
            std::fputc('\0', stdout);
        }
        std::fflush(stdout);
        return 0;
    }
    if (what == "fail") {
        put(stderr, "bad: " + args.at(3) + "\n");
        put(stdout, "out\n");
        return static_cast<int>(number(2));
    }
    if (what == "give-up") {
        read_stdin(static_cast<std::size_t>(number(2)));
        put(stderr, "gave up\n");
        return static_cast<int>(number(3));
    }
    if (what == "chatty") {
        put(stderr, std::string(static_cast<std::size_t>(number(2)), 'e'));
        const std::size_t total = read_stdin(static_cast<std::size_t>(-1));
        put(stdout, std::to_string(total));
        return 0;
    }
    if (what == "long") {
        put(stderr, "HEAD\n" + std::string(static_cast<std::size_t>(number(2)), 'm') + "TAIL\n");
        return 0;
    }
    if (what == "sleep") {
        sleep_long();
        return 0;
    }
    if (what == "quiet-sleep") {
        std::this_thread::sleep_for(std::chrono::seconds(30));
        return 0;
    }
    if (what == "stubborn") {
#ifndef _WIN32
        std::signal(SIGTERM, SIG_IGN);
#endif
        sleep_long();
        return 0;
    }
    if (what == "keeper") {
        vt::ChildOptions options;
        options.pipe_stdin = false;
        options.capture_stderr = false;
        vt::ChildProcess sleeper({args[0], "quiet-sleep"}, options);
        put(stdout, std::to_string(sleeper.pid()) + "\n");
        std::this_thread::sleep_for(std::chrono::seconds(30));
        return 0;
    }
    if (what == "grandchild") {
        const long pid = start_sleeping_grandchild();
        if (pid < 0) {
            return 1;
        }
        put(stdout, std::to_string(pid));
        put(stderr, "done\n");
        return 0;
    }
    put(stderr, "unknown: " + what + "\n");
    return 2;
}
