// SPDX-License-Identifier: MIT
// The process on Linux and other POSIX systems.

#include "process.h"

#include <csignal>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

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
