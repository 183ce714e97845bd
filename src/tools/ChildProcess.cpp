/*
 * Starts a program with posix_spawn, gathers its stdout and stderr through two pipes, and returns
 * one Result whether it ran, failed to start or was stopped. A poll loop feeds the capped buffers
 * until both pipes close, the deadline passes, or the child has ended and nothing more is waiting.
 * The child is then reaped, with signals to its group if it is still running at the deadline. That
 * one deadline covers the reading and the first wait, so a child that closes its pipes early is
 * still held to the time limit.
 */
#include "ChildProcess.h"


#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char **environ;

namespace quimo::ChildProcess {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Owns both ends, [0] for reading and [1] for writing, so an early return closes them. An end
// closed by hand goes back to -1, which keeps the destructor from closing a number that may by
// then belong to another file.
struct Pipe {
    int fds[2] = {-1, -1};
    ~Pipe()
    {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    void closeEnd(int i)
    {
        if (fds[i] >= 0)
            ::close(fds[i]);
        fds[i] = -1;
    }
};

// A normal exit gives its own code; a child ended by SIGTERM (15) gives 143 and one ended by
// SIGKILL (9) gives 137.
int decodeStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

void append(QByteArray &into, bool &truncated, qsizetype cap, const char *data, qsizetype size)
{
    // With a cap of 10 and 8 bytes held, a chunk of 5 adds 2 and sets truncated; exactly filling
    // the cap does not set it.
    const qsizetype room = cap - into.size();
    if (room <= 0) {
        truncated = truncated || size > 0;
        return;
    }
    if (size > room) {
        into.append(data, room);
        truncated = true;
    } else {
        into.append(data, size);
    }
}

// Waits for the child with a deadline; true when it has ended.
bool waitUntil(pid_t pid, SteadyClock::time_point deadline, int &status)
{
    for (;;) {
        // Asked before the clock is, so a child that has ended is still reaped when the deadline
        // has already passed.
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return true;
        if (r < 0 && errno != EINTR)
            return true; // nothing left to wait for
        if (SteadyClock::now() >= deadline)
            return false;
        ::usleep(5000);
    }
}

} // namespace

Result run(const Options &options)
{
    Result result;
    Pipe out, err;
    if (::pipe2(out.fds, O_CLOEXEC) != 0 || ::pipe2(err.fds, O_CLOEXEC) != 0) {
        result.launchError = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fds[1], 2);
    const QByteArray workDir = options.workingDirectory.toLocal8Bit();
    if (!workDir.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, workDir.constData());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Group 0 means a new group numbered as the child's pid, which the kill(-pid) calls below
    // depend on.
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t empty, defaults;
    sigemptyset(&empty);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    // Blocked and ignored signals carry over an exec, so without this reset a child could be deaf
    // to the SIGTERM sent at the deadline.
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setsigdefault(&attr, &defaults);

    const QByteArray program = options.program.toLocal8Bit();
    std::vector<QByteArray> argStore;
    argStore.push_back(program);
    for (const QString &a : options.arguments)
        argStore.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envStore;
    for (char **e = environ; e && *e; ++e) {
        if (options.home && std::strncmp(*e, "HOME=", 5) == 0)
            continue;
        envStore.emplace_back(*e);
    }
    if (options.home)
        envStore.push_back("HOME=" + options.home->toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.constData(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        // posix_spawn returns the error number itself and need not set errno.
        result.launchError = QString::fromLocal8Bit(std::strerror(rc));
        return result;
    }
    result.started = true;
    // While the parent holds a write end, the reads below would not see end of file.
    out.closeEnd(1);
    err.closeEnd(1);

    const auto deadline = SteadyClock::now() + options.timeout;
    char buffer[65536];
    bool outOpen = true, errOpen = true;
    int status = 0;
    bool exited = false;
    while (outOpen || errOpen) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0)
            break;
        pollfd fds[2];
        int n = 0;
        int outIndex = -1, errIndex = -1;
        if (outOpen) {
            fds[n] = {out.fds[0], POLLIN, 0};
            outIndex = n++;
        }
        if (errOpen) {
            fds[n] = {err.fds[0], POLLIN, 0};
            errIndex = n++;
        }
        // Waits at most 100 ms at a time so that the child's end is noticed even while its pipes
        // stay open; once it has ended, 0 takes just what is already there.
        const int ready = ::poll(fds, n, exited ? 0 : int(std::min<qint64>(left.count(), 100)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0) {
            // The child has ended and what it wrote is read: a process it left
            // behind may hold the pipes open, but its output is not awaited.
            if (exited)
                break;
            exited = ::waitpid(pid, &status, WNOHANG) == pid;
            continue;
        }
        auto drain = [&](int index, int fd, QByteArray &into, bool &truncated, qsizetype cap, bool &open) {
            if (index < 0 || !(fds[index].revents & (POLLIN | POLLHUP | POLLERR)))
                return;
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0)
                append(into, truncated, cap, buffer, got);
            else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                open = false;
        };
        drain(outIndex, out.fds[0], result.out, result.outTruncated, options.stdoutCap, outOpen);
        drain(errIndex, err.fds[0], result.err, result.errTruncated, options.stderrCap, errOpen);
    }

    // A child reaped in the loop must not be waited for again, as its pid is no longer ours.
    if (exited || waitUntil(pid, deadline, status)) {
        result.exitStatus = decodeStatus(status);
        return result;
    }
    result.timedOut = true;
    ::kill(-pid, SIGTERM);
    if (waitUntil(pid, SteadyClock::now() + options.killGrace, status)) {
        result.exitStatus = decodeStatus(status);
        return result;
    }
    result.killed = true;
    ::kill(-pid, SIGKILL);
    // SIGKILL cannot be caught or ignored, so this wait has no deadline; a signal that interrupts
    // it just starts it again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitStatus = decodeStatus(status);
    return result;
}

} // namespace quimo::ChildProcess
