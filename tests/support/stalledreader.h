// SPDX-License-Identifier: MIT
#pragma once
// A pipe whose reader opens it and never reads: a FIFO in a folder on POSIX systems, a named
// pipe on Windows. A save into it fills the pipe and then waits for room that never comes.
// Release() is the reader going away, which fails a write that waits.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#ifdef _WIN32
#include <atomic>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

class TStalledReader {
public:
    // The FIFO is made in folder (POSIX); a named pipe of its own on Windows.
    explicit TStalledReader(const std::string& folder)
    {
#ifdef _WIN32
        (void)folder;
        static std::atomic<int> made{0};
        Path = "\\\\.\\pipe\\quorvel-stalled-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(made++);
        // Instances to spare: a save opens the name first only to ask what it is (whether it
        // is one of the compared files, what kind of file it is), and then to write.
        for (Instance& instance : Instances) {
            instance.Pipe =
                CreateNamedPipeA(Path.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                 PIPE_TYPE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, Capacity,
                                 Capacity, 0, nullptr);
            if (instance.Pipe == INVALID_HANDLE_VALUE)
                return;
            instance.Connected.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
            ConnectNamedPipe(instance.Pipe, &instance.Connected);
        }
        Made = true;
#else
        Path = folder + "/stalled.fifo";
        if (::mkfifo(Path.c_str(), 0600) != 0)
            return;
        Reader = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // The smallest pipe the system allows, so that a small report already fills it.
        if (Reader >= 0)
            ::fcntl(Reader, F_SETPIPE_SZ, 4096);
        Made = Reader >= 0;
#endif
    }
    ~TStalledReader()
    {
        Release();
#ifndef _WIN32
        ::unlink(Path.c_str());
#endif
    }
    TStalledReader(const TStalledReader&) = delete;
    TStalledReader& operator=(const TStalledReader&) = delete;

    [[nodiscard]] bool Ok() const
    {
        return Made;
    }
    // The name a save is given.
    [[nodiscard]] const std::string& Name() const
    {
        return Path;
    }

    // True once the pipe holds as much as it takes: a writer now waits.
    [[nodiscard]] bool Full()
    {
        const std::lock_guard<std::mutex> lock(Guard);
#ifdef _WIN32
        // A writer waits once what it wrote no longer fits the buffer; the bytes wine or
        // Windows let through first vary, so any bytes unread and a save still going count.
        for (Instance& instance : Instances) {
            DWORD waiting = 0;
            if (instance.Pipe != INVALID_HANDLE_VALUE &&
                PeekNamedPipe(instance.Pipe, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0)
                return true;
        }
        return false;
#else
        int waiting = 0;
        const int capacity = Reader >= 0 ? ::fcntl(Reader, F_GETPIPE_SZ) : -1;
        return capacity > 0 && ::ioctl(Reader, FIONREAD, &waiting) == 0 && waiting >= capacity;
#endif
    }

    // Any thread: the reader goes away.
    void Release()
    {
        const std::lock_guard<std::mutex> lock(Guard);
#ifdef _WIN32
        for (Instance& instance : Instances) {
            if (instance.Pipe != INVALID_HANDLE_VALUE) {
                CancelIoEx(instance.Pipe, nullptr);
                CloseHandle(instance.Pipe);
            }
            if (instance.Connected.hEvent != nullptr)
                CloseHandle(instance.Connected.hEvent);
            instance = Instance{};
        }
#else
        if (Reader >= 0)
            ::close(Reader);
        Reader = -1;
#endif
    }

private:
    std::string Path;
    bool Made = false;
    std::mutex Guard;
#ifdef _WIN32
    static constexpr DWORD Capacity = 4096;
    struct Instance {
        HANDLE Pipe = INVALID_HANDLE_VALUE;
        OVERLAPPED Connected{};
    };
    Instance Instances[4];
#else
    int Reader = -1;
#endif
};

// A safety net against a test that would hang: unless disarmed within the deadline, the reader
// goes away, so that a write holding the test's thread fails and the test can go on, and fail.
class TReleaseAfter {
public:
    TReleaseAfter(TStalledReader& reader, std::chrono::seconds deadline)
        : Watch([this, &reader, deadline] {
              std::unique_lock<std::mutex> lock(Guard);
              if (!Woken.wait_for(lock, deadline, [this] { return Disarmed; })) {
                  Expired = true;
                  lock.unlock();
                  reader.Release();
              }
          })
    {
    }
    ~TReleaseAfter()
    {
        Disarm();
        Watch.join();
    }
    TReleaseAfter(const TReleaseAfter&) = delete;
    TReleaseAfter& operator=(const TReleaseAfter&) = delete;

    void Disarm()
    {
        const std::lock_guard<std::mutex> lock(Guard);
        Disarmed = true;
        Woken.notify_all();
    }
    // True when the deadline passed first.
    [[nodiscard]] bool HasExpired()
    {
        const std::lock_guard<std::mutex> lock(Guard);
        return Expired;
    }

private:
    std::mutex Guard;
    std::condition_variable Woken;
    bool Disarmed = false;
    bool Expired = false;
    std::thread Watch;
};
