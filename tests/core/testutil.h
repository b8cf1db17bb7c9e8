#pragma once
// Small fixtures shared by the core tests: a temporary folder, whole-file I/O and running a
// program with its output captured.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// A folder under the system's temporary folder, removed with everything in it at the end.
class TTempDir {
public:
    TTempDir()
    {
        std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
        pattern += "/quorvel-test-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        Path = pattern;
    }
    ~TTempDir()
    {
        const std::string command = "chmod -R u+rwx '" + Path + "' 2>/dev/null; rm -rf '" + Path + "'";
        if (std::system(command.c_str()) != 0) {
        }
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    [[nodiscard]] std::string operator/(const std::string& name) const { return Path + "/" + name; }

    std::string Path;
};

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
    int Status = -1;      // exit code, or -1 when ended by a signal
    int Signal = 0;       // the signal that ended it, if any
    std::string Out;
    std::string Err;
};

// Starts argv[0] with the given arguments in folder dir, standard output and error to files.
// Returns the child's pid; Finish() waits for it and collects the output.
class TProcess {
public:
    TProcess(const std::vector<std::string>& argv, const std::string& dir, const std::string& scratch)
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

inline TProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& dir,
                          const std::string& scratch)
{
    return TProcess(argv, dir, scratch).Finish();
}
