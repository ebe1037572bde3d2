#pragma once

// Running a program the way it fails on a full disk, without root or a small
// file system: the child process gets a file-size limit (RLIMIT_FSIZE) and
// ignores SIGXFSZ, so a write that would grow any file past the limit fails
// with EFBIG, a short or failed write exactly like ENOSPC. Whatever the
// program writes beyond the limit, it must leave the files it replaces intact.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <juce_core/juce_core.h>

namespace sv::test
{

struct LimitedRun
{
    int status = -1;  // exit status, or -1 when the program did not exit normally
    int signal = 0;   // the signal that ended it, if one did
    bool timedOut = false;
    juce::String out, err;
};

/** Runs program (a path, no shell) with arguments; no file it writes may grow
    beyond maxFileBytes. Its output is captured through pipes, which the limit
    does not touch. A program still running after timeoutSeconds is killed. */
inline LimitedRun runWithFileSizeLimit (const juce::String& program, const juce::StringArray& arguments,
                                        juce::int64 maxFileBytes, double timeoutSeconds = 60.0)
{
    LimitedRun result;

    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls are allowed (the test process has threads).
    std::vector<std::string> strings { program.toStdString() };
    for (const auto& argument : arguments)
        strings.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);
    const rlimit limit { (rlim_t) maxFileBytes, (rlim_t) maxFileBytes };

    int outPipe[2], errPipe[2];
    if (::pipe2 (outPipe, O_CLOEXEC) != 0)
        return result;
    if (::pipe2 (errPipe, O_CLOEXEC) != 0)
    {
        ::close (outPipe[0]);
        ::close (outPipe[1]);
        return result;
    }

    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::signal (SIGXFSZ, SIG_IGN);
        ::setrlimit (RLIMIT_FSIZE, &limit);
        ::dup2 (outPipe[1], STDOUT_FILENO);
        ::dup2 (errPipe[1], STDERR_FILENO);
        ::execv (argv[0], argv.data());
        ::_exit (127);
    }
    ::close (outPipe[1]);
    ::close (errPipe[1]);
    if (pid < 0)
    {
        ::close (outPipe[0]);
        ::close (errPipe[0]);
        return result;
    }

    // Both pipes are drained as the child writes, so it never blocks on a full one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (timeoutSeconds);
    pollfd fds[2] = { { outPipe[0], POLLIN, 0 }, { errPipe[0], POLLIN, 0 } };
    juce::MemoryOutputStream collected[2];
    int open = 2;
    while (open > 0)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            ::kill (pid, SIGKILL);
            result.timedOut = true;
            break;
        }
        if (::poll (fds, 2, (int) left.count()) < 0)
            continue;
        for (int i = 0; i < 2; ++i)
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            {
                char chunk[4096];
                const auto got = ::read (fds[i].fd, chunk, sizeof (chunk));
                if (got > 0)
                    collected[i].write (chunk, (size_t) got);
                else if (got == 0 || errno != EINTR)
                {
                    ::close (fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
    }
    for (auto& f : fds)
        if (f.fd >= 0)
            ::close (f.fd);

    int raw = 0;
    while (::waitpid (pid, &raw, 0) < 0 && errno == EINTR)
    {
    }
    if (WIFEXITED (raw))
        result.status = WEXITSTATUS (raw);
    else if (WIFSIGNALED (raw))
        result.signal = WTERMSIG (raw);
    result.out = collected[0].toString();
    result.err = collected[1].toString();
    return result;
}

} // namespace sv::test
