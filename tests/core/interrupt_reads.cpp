// SPDX-License-Identifier: MIT
// interrupt-reads COUNT SIGINT_AFTER FILE -- PROGRAM [ARG]...
// Runs PROGRAM under ptrace and makes its reads of FILE (pread64, on any thread) fail with EINTR:
// the first COUNT of them, or all of them when COUNT is -1, as a signal arriving during each
// read would. After SIGINT_AFTER interrupted reads (0: never) it sends PROGRAM a SIGINT, as
// Ctrl+C would. The program itself is not changed in any way. At the end it prints
// "interrupt-reads: N" (the reads interrupted) on standard error and exits with PROGRAM's
// status (128 + the signal when a signal ended it); 77 when tracing is not possible here.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <csignal>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What one thread of the program is doing, between its syscall stops.
struct TThread {
    bool InSyscall = false;
    bool Interrupt = false;
};

// True when descriptor fd of thread tid is the file at path.
bool IsFile(pid_t tid, long fd, const std::string& path)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%d/fd/%ld", static_cast<int>(tid), fd);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    return length > 0 && std::string(target, static_cast<std::size_t>(length)) == path;
}

} // namespace

int main(int argc, char** argv)
{
#if defined(__linux__) && defined(__x86_64__)
    if (argc < 6 || std::strcmp(argv[4], "--") != 0) {
        std::fputs("usage: interrupt-reads COUNT SIGINT_AFTER FILE -- PROGRAM [ARG]...\n", stderr);
        return 2;
    }
    long left = std::strtol(argv[1], nullptr, 10);
    const long sigintAfter = std::strtol(argv[2], nullptr, 10);
    char resolved[PATH_MAX];
    if (::realpath(argv[3], resolved) == nullptr) {
        std::perror(argv[3]);
        return 2;
    }
    const std::string path = resolved;

    const pid_t child = ::fork();
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            std::fputs("interrupt-reads: cannot trace here\n", stderr);
            ::_exit(77);
        }
        // LeakSanitizer cannot work in a traced process (it fails the program at its exit); the
        // program's leaks are looked for in the runs not traced.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        ::raise(SIGSTOP);
        ::execv(argv[5], argv + 5);
        std::perror(argv[5]);
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
        return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
             PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
    ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);

    std::map<pid_t, TThread> threads{{child, {}}};
    long interrupted = 0;
    int result = 2;
    for (;;) {
        const pid_t tid = ::waitpid(-1, &status, __WALL);
        if (tid < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            threads.erase(tid);
            if (tid == child) {
                result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            continue;
        }
        if (!WIFSTOPPED(status))
            continue;
        const int signal = WSTOPSIG(status);
        const bool known = threads.count(tid) != 0;
        TThread& thread = threads[tid];
        int deliver = 0;
        if (signal == (SIGTRAP | 0x80)) {
            thread.InSyscall = !thread.InSyscall;
            user_regs_struct regs{};
            ::ptrace(PTRACE_GETREGS, tid, nullptr, &regs);
            if (thread.InSyscall) {
                thread.Interrupt = regs.orig_rax == SYS_pread64 && left != 0 &&
                                   IsFile(tid, static_cast<long>(regs.rdi), path);
            } else if (thread.Interrupt) {
                thread.Interrupt = false;
                regs.rax = static_cast<unsigned long long>(-EINTR);
                ::ptrace(PTRACE_SETREGS, tid, nullptr, &regs);
                if (left > 0)
                    --left;
                if (++interrupted == sigintAfter)
                    ::kill(child, SIGINT);
            }
        } else if (signal == SIGTRAP && (status >> 16) != 0) {
            // An event stop (a new thread, the exec): nothing to deliver.
        } else if (signal == SIGSTOP && !known) {
            // A new thread's first stop.
        } else {
            deliver = signal;
        }
        const auto data = reinterpret_cast<void*>(static_cast<long>(deliver));
        ::ptrace(PTRACE_SYSCALL, tid, nullptr, data);
    }
    std::fprintf(stderr, "interrupt-reads: %ld\n", interrupted);
    return result;
#else
    (void)argc;
    (void)argv;
    std::fputs("interrupt-reads: cannot trace here\n", stderr);
    return 77;
#endif
}
