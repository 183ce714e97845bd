#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace quimo {

// Where a downloaded file came from, as the browsers' own download history
// records it. Chromium-family browsers on Linux write no origin attributes, so
// their "History" databases (and Firefox's "places.sqlite") are the only place
// that knows. A lookup reads only the entry of the one file it was asked
// about: nothing else of the user's browsing is read out, kept or logged.
namespace DownloadHistory {

struct Options {
    QString home;       // empty: the user's home folder
    QString configHome; // empty: $XDG_CONFIG_HOME, else <home>/.config
    // The whole lookup, over every profile; a database still busy then is skipped.
    std::chrono::milliseconds budget{250};
    // Keep the answer for the next lookup of the same unchanged file.
    bool remember = true;
    // A history a running browser holds locked is read from a private copy
    // in the runtime folder (memory on most systems): of at most this many
    // bytes, database and log together. A larger one is not looked up.
    qint64 maxCopyBytes = 64LL * 1024 * 1024;
    // Every statement run, with the values bound to it (for tests).
    std::function<void(const QString &sql, const QStringList &bindings)> onQuery;
};

// The history databases of the browsers this user has: those of the
// Chromium family first, then Firefox's.
QStringList databases(const Options &options = {});

// The addresses recorded for the download that made the file at `path`: the
// file's own address (the last of its redirect chain) first, then the page it
// was downloaded from when one was recorded. Empty when no browser knows the
// file, when it is no regular file, or when the histories cannot be read in
// time. Of several entries for the path, the newest whose recorded size and
// end time fit the file wins. Never fails; blocks for at most the budget.
QStringList whereFroms(const QString &path, const Options &options = {});

// Removes the private copies of history databases that an earlier process
// left behind when it stopped in the middle of a lookup; answers how many.
int sweepLeftoverCopies();

} // namespace DownloadHistory
} // namespace quimo
