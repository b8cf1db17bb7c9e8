// SPDX-License-Identifier: MIT
#pragma once
// Small fixtures shared by the core tests: whole-file I/O and running a program with its output
// captured (the temporary folder is tests/support/tempdir.h).

// tempdir.h brings <windows.h> (without its min and max), the file streams and <string>.
#include "../support/tempdir.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

#include <cstdlib>
#include <fcntl.h>
#ifdef _WIN32
#include <winioctl.h>
#else
#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#endif

#ifdef _WIN32
// The system's text for a Windows error, in UTF-8 and trimmed, as the core gives it.
inline std::string SystemMessage(DWORD code)
{
    wchar_t text[512] = {};
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, 512, nullptr);
    std::string message(
        static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length),
                                                     nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), message.data(),
                        static_cast<int>(message.size()), nullptr, nullptr);
    while (!message.empty() && std::string("\r\n .").find(message.back()) != std::string::npos)
        message.pop_back();
    return message;
}
#endif

// The reason given for a file that does not exist.
inline std::string MissingFileReason()
{
#ifdef _WIN32
    return SystemMessage(ERROR_FILE_NOT_FOUND);
#else
    return "No such file or directory";
#endif
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Sets the size of an existing file; growing it leaves a hole that costs no disk (on Windows
// the file is made sparse first, which NTFS needs for that).
inline bool SetFileSize(const std::string& path, std::int64_t size)
{
#ifdef _WIN32
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD returned = 0;
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    const bool ok = SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) != 0;
    CloseHandle(file);
    return ok;
#else
    return ::truncate(path.c_str(), size) == 0;
#endif
}

// The differing bytes below the shorter size, by 0-based offset, as GNU cmp -l lists them
// (1-based offsets, octal bytes). Where cmp is missing (Windows) a plain byte loop stands in.
inline std::map<std::int64_t, std::pair<int, int>> CmpList(const std::string& a,
                                                           const std::string& b)
{
    std::map<std::int64_t, std::pair<int, int>> listed;
#ifdef _WIN32
    const std::string x = ReadBytes(a);
    const std::string y = ReadBytes(b);
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i)
        if (x[i] != y[i])
            listed[static_cast<std::int64_t>(i)] = {static_cast<unsigned char>(x[i]),
                                                    static_cast<unsigned char>(y[i])};
#else
    const std::string command = "cmp -l '" + a + "' '" + b + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    long long offset = 0;
    unsigned x = 0;
    unsigned y = 0;
    while (std::fscanf(pipe, "%lld %o %o", &offset, &x, &y) == 3)
        listed[offset - 1] = {static_cast<int>(x), static_cast<int>(y)};
    ::pclose(pipe);
#endif
    return listed;
}

// Deterministic pseudo-random bytes (xorshift), so a failing case can be replayed.
inline std::string RandomBytes(std::size_t length, std::uint64_t seed)
{
    std::string bytes(length, '\0');
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

struct TProcessResult {
    int Status = -1; // exit code, or -1 when ended by a signal
    int Signal = 0;  // the signal that ended it, if any
    std::string Out;
    std::string Err;
};

#ifdef _WIN32
// UTF-16 of text held as UTF-8, or as ANSI where it is not UTF-8 (a folder from GetTempPathA).
inline std::wstring Wide(const std::string& text)
{
    UINT page = CP_UTF8;
    int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(),
                                static_cast<int>(text.size()), nullptr, 0);
    if (n == 0 && !text.empty()) {
        page = CP_ACP;
        n = MultiByteToWideChar(page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    }
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(page, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// Quotes one argument so that the C runtime's command-line parser gives it back unchanged.
inline std::string QuoteArgument(const std::string& arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, '\\');
    quoted.push_back('"');
    return quoted;
}

// The full name of a program that sits in the same folder as this one.
inline std::string ProgramBeside(const std::string& name)
{
    char self[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string folder(self, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1) + name;
}

// Starts argv[0] with the given arguments in folder dir, standard output and error to files.
// Finish() waits for it and collects the output. flags go to CreateProcess (a console of its
// own, a process group of its own); errorTo and outputTo, when given, take standard error and
// standard output instead of a file.
class TProcess {
public:
    TProcess(const std::vector<std::string>& argv, const std::string& dir,
             const std::string& scratch, DWORD flags = 0, HANDLE errorTo = nullptr,
             HANDLE outputTo = nullptr)
        : OutPath(scratch + "/.stdout"), ErrPath(scratch + "/.stderr")
    {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        const auto openFile = [&](const std::string& path, DWORD access, DWORD disposition) {
            return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        const HANDLE out = openFile(OutPath, GENERIC_WRITE, CREATE_ALWAYS);
        const HANDLE err = openFile(ErrPath, GENERIC_WRITE, CREATE_ALWAYS);
        const HANDLE nul = openFile("NUL", GENERIC_READ, OPEN_EXISTING);
        std::string commandLine;
        for (const std::string& a : argv)
            commandLine += (commandLine.empty() ? "" : " ") + QuoteArgument(a);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nul;
        startup.hStdOutput = outputTo != nullptr ? outputTo : out;
        startup.hStdError = errorTo != nullptr ? errorTo : err;
        if ((flags & CREATE_NEW_CONSOLE) != 0) {
            startup.dwFlags |= STARTF_USESHOWWINDOW;
            startup.wShowWindow = SW_HIDE;
        }
        PROCESS_INFORMATION info{};
        // The wide call, so that arguments held as UTF-8 arrive whatever the ANSI code page.
        std::wstring wideCommand = Wide(commandLine);
        const std::wstring wideDir = Wide(dir);
        if (CreateProcessW(Wide(argv[0]).c_str(), wideCommand.data(), nullptr, nullptr, TRUE, flags,
                           nullptr, dir.empty() ? nullptr : wideDir.c_str(), &startup, &info)) {
            Process = info.hProcess;
            Pid = info.dwProcessId;
            CloseHandle(info.hThread);
        }
        for (const HANDLE h : {out, err, nul})
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
    }
    ~TProcess()
    {
        if (Process != nullptr)
            CloseHandle(Process);
    }
    TProcess(const TProcess&) = delete;
    TProcess& operator=(const TProcess&) = delete;

    [[nodiscard]] DWORD Id() const { return Pid; }

    // Waits at most limit milliseconds; a program still running then is ended, with status -1.
    TProcessResult Finish(DWORD limit = INFINITE)
    {
        TProcessResult result;
        DWORD code = 127; // as the POSIX branch's child when the program cannot be started
        if (Process != nullptr) {
            if (WaitForSingleObject(Process, limit) == WAIT_TIMEOUT) {
                TerminateProcess(Process, static_cast<UINT>(-1));
                WaitForSingleObject(Process, INFINITE);
            }
            GetExitCodeProcess(Process, &code);
        }
        result.Status = static_cast<int>(code);
        result.Out = ReadBytes(OutPath);
        // Standard error is a text stream there and ends its lines with CR LF; the messages are
        // compared as text. Standard output is left alone: the report's bytes must be exact.
        for (const char c : ReadBytes(ErrPath))
            if (c != '\r')
                result.Err.push_back(c);
        DeleteFileA(OutPath.c_str());
        DeleteFileA(ErrPath.c_str());
        return result;
    }

private:
    HANDLE Process = nullptr;
    DWORD Pid = 0;
    std::string OutPath;
    std::string ErrPath;
};
#else
// Starts argv[0] with the given arguments in folder dir, standard output and error to files.
// Returns the child's pid; Finish() waits for it and collects the output.
class TProcess {
public:
    TProcess(const std::vector<std::string>& argv, const std::string& dir,
             const std::string& scratch)
        : OutPath(scratch + "/.stdout"), ErrPath(scratch + "/.stderr")
    {
        Pid = ::fork();
        if (Pid == 0) {
            if (!dir.empty() && ::chdir(dir.c_str()) != 0)
                ::_exit(127);
            const int out = ::open(OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int nul = ::open("/dev/null", O_RDONLY);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::dup2(nul, 0);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
    }

    [[nodiscard]] pid_t Id() const { return Pid; }

    TProcessResult Finish()
    {
        TProcessResult result;
        int status = 0;
        ::waitpid(Pid, &status, 0);
        if (WIFEXITED(status))
            result.Status = WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            result.Signal = WTERMSIG(status);
        result.Out = ReadBytes(OutPath);
        result.Err = ReadBytes(ErrPath);
        ::unlink(OutPath.c_str());
        ::unlink(ErrPath.c_str());
        return result;
    }

private:
    pid_t Pid = -1;
    std::string OutPath;
    std::string ErrPath;
};

// A signal sent before the program has taken SIGINT over would simply kill it, so this waits
// until its handler shows in /proc (a sanitizer build on a busy machine can be slow to start),
// then a little more so that its run is under way.
inline void WaitUntilCatchingCtrlC(pid_t pid)
{
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    for (int tries = 0; tries < 200; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string text = ReadBytes(status);
        const std::size_t at = text.find("SigCgt:");
        if (at != std::string::npos &&
            (std::stoull(text.substr(at + 7), nullptr, 16) & (1ULL << (SIGINT - 1))) != 0)
            break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}
#endif

inline TProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& dir,
                                 const std::string& scratch)
{
    return TProcess(argv, dir, scratch).Finish();
}
