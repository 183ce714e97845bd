#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace quimo {

// Runs one program directly (an argument vector, never a shell) and collects
// what it writes. Both pipes are read while the child runs, so a child that
// fills one of them never blocks; what is beyond the caps is read and dropped.
// The child gets a process group of its own: at the time limit the group is
// sent SIGTERM, and SIGKILL when it has not ended a short grace later.
namespace ChildProcess {

struct Options {
    QString program;   // absolute path
    QStringList arguments;
    QString workingDirectory;
    std::optional<QString> home; // HOME for the child; the rest of the environment is ours
    std::chrono::milliseconds timeout{30000};
    std::chrono::milliseconds killGrace{1000};
    qsizetype stdoutCap = 1 << 20; // bytes kept
    qsizetype stderrCap = 1 << 20;
};

struct Result {
    bool started = false;
    QString launchError; // when not started
    bool timedOut = false;
    bool killed = false;  // SIGKILL was needed
    int exitStatus = -1;  // exit code, or 128 + signal
    QByteArray out;
    QByteArray err;
    bool outTruncated = false;
    bool errTruncated = false;
};

Result run(const Options &options);

} // namespace ChildProcess
} // namespace quimo
