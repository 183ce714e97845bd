/*
 * Judges whether a file has stopped changing by comparing successive samples of its status. The
 * wait repeats the single read on a worker, with its permission and file-type checks each time, so
 * a file that vanishes midway ends the wait as unavailable. Both paths build their value in one
 * conversion.
 */
#include "StashReadiness.h"

#include "FileAccessPolicy.h"

#include <QFile>

#include <sys/stat.h>

namespace quimo {

std::expected<StashReadiness, StashReadiness::Failure> StashReadiness::read(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return std::unexpected(Failure::unavailable);
    if (!FileAccessPolicy::permits(path))
        return std::unexpected(Failure::unavailable);
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::unexpected(Failure::unavailable);
    return of(st);
}

StashReadiness StashReadiness::of(const struct stat &st)
{
    return StashReadiness{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
                          qint64(st.st_mtim.tv_nsec)};
}

QCoro::Task<std::expected<StashReadiness, StashReadiness::Failure>> StashReadiness::wait(QString path, Clock::Duration interval,
                                                                                         Clock::Duration timeout, CancellationToken token,
                                                                                         Clock *clock)
{
    Clock &time = clock ? *clock : Clock::system();
    // Fixed before the first sample, so time spent sampling counts against the timeout too.
    const Clock::Duration deadline = time.now() + timeout;
    const auto sample = [path] { return read(path); };

    auto firstTask = runOnWorker(sample);
    auto previous = co_await firstTask;
    if (!previous)
        co_return previous;
    if (time.now() >= deadline)
        co_return std::unexpected(Failure::stillWriting);
    bool agreed = false;
    for (;;) {
        if (!co_await time.sleep(interval, token) || token.isCancelled())
            co_return std::unexpected(Failure::cancelled);
        auto task = runOnWorker(sample);
        auto current = co_await task;
        if (!current)
            co_return current;
        // Any size counts: an empty file that stays empty is finished too.
        const bool agrees = *current == *previous;
        // Two agreeing pairs in succession make three identical samples: sizes 10, 20, 20, 20 with
        // the other numbers steady return at the fourth. Tested before the deadline, so a sample
        // that completes the run late still succeeds.
        if (agrees && agreed)
            co_return current;
        if (time.now() >= deadline)
            co_return std::unexpected(Failure::stillWriting);
        // A mismatch clears the flag, so the run restarts from the current sample.
        agreed = agrees;
        previous = current;
    }
}

} // namespace quimo
