// SPDX-License-Identifier: MIT
// The process on Linux and other POSIX systems.

#include "process.h"
#include "replacefile.h"

#include <atomic>
#include <csignal>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

extern "C" void OnEndingSignal(int signal)
{
    RemoveUnfinishedSave();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

void RaiseOpenFileLimit()
{
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void UseOneHeap()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
}

int UsableCores()
{
#if defined(__linux__)
    // A process confined to some cores (taskset, a container's cpuset) sees them here.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
#endif
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : static_cast<int>(count);
}

void IgnoreFileSizeSignal()
{
    ::signal(SIGXFSZ, SIG_IGN);
}

void CleanUpOnEndingSignals()
{
    static std::atomic<bool> done{false};
    if (done.exchange(true))
        return;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        // Only what would end the program at once is caught: a signal ignored (nohup) or handled
        // already stays as it is.
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
            (old.sa_flags & SA_SIGINFO) != 0)
            continue;
        struct sigaction action {};
        action.sa_handler = OnEndingSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}
