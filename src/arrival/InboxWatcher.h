#pragma once

#include "DetectedFile.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>

namespace quimo {

class Clock;

// Watches one inbox folder and reports, through one callback on the thread
// that made it, each new entry once: a new file or a burst of new files, then
// for each of them whether its size settled (`stable`) or not (`lost`), and
// known entries that left (`vanished`). Links, hidden entries, partial
// downloads, names an undo is about to bring back and our own writes
// (SelfWrites) are never reported.
//
// The folder is watched with inotify on a thread of the watcher's own
// ("app.quimo.inbox-watcher"), where every piece of its state lives; the
// watch is added before the first listing, so nothing that lands after that
// listing goes unseen. Entries present at start are never reported. The
// folder is held open only while it is listed or read, and known by its
// device and inode each time: a watched drive can be unmounted or ejected.
//
// Settling: a new entry is read every 250 ms on a continuous clock (a file by
// who it is, its size and its time; a folder by everything inside it, in a
// bounded walk); three equal readings in a row settle it (at the earliest
// 750 ms after its poller began), an empty file too, unless a partial
// download of its name is under way beside it ("name.part": a browser's
// placeholder, which the finished download replaces). Leaving the folder makes it
// `lost` and forgets it, so that the name arriving anew is new. 60 s without
// settling make it `lost` too, but it stays known as it was then: later
// events pass over it until it changes, and then it is a new arrival. Pipes,
// sockets and devices are never reported.
//
// The inbox folder itself may go: deleted, renamed away, or replaced (by a
// link too, which is never followed). Its own move events tell, and so do
// the events of its parent folder for its name (a folder deleted while its
// handle is open sends none of its own). The watcher then drops the handle
// and reports nothing from it (running pollers end in `lost`); once the
// parent tells of a folder at the inbox's path again it is watched, its
// entries at that moment counting as present at start, but for those made
// after the old folder went. Nothing ticks meanwhile: only while the parent
// cannot be watched (gone too) is the path looked at every `reopenInterval`.
// An inbox on a drive of its own whose drive is unmounted is not taken back
// when the folder under the drive shows at its path: the watcher says ENODEV
// until a drive is mounted there again.
class InboxWatcher : public QObject
{
    Q_OBJECT
public:
    using DetectedFile = quimo::DetectedFile;
    using EventHandler = std::function<void(const InboxEvent &)>;
    using QuietHandler = std::function<void(const DetectedFile &)>;
    using WatchedHandler = std::function<void(int error)>;

    static constexpr std::chrono::milliseconds kPollInterval{250};
    static constexpr std::chrono::seconds kStabilityTimeout{60};
    static constexpr std::chrono::seconds kIgnoreOnceLifetime{120};
    // Entries created together are listed together: a scan runs this long
    // after the first change of a quiet folder.
    static constexpr std::chrono::milliseconds kCoalesce{30};
    static constexpr std::chrono::milliseconds kReopenInterval{2000};

    struct Options {
        Clock *clock = nullptr;  // settling and ignore-once ages; null: the system clock
        QObject *receiver = nullptr; // events are delivered on its thread while it lives; null: the watcher
        std::chrono::milliseconds coalesce = kCoalesce;
        std::chrono::milliseconds reopenInterval = kReopenInterval;
        // Told, on the receiver's thread, of a new file that read the same
        // twice in a row: unless it changes again it settles at the next
        // reading. Once for each such reading of it, so never while it
        // grows; never for a folder. Nothing when empty.
        QuietHandler quiet = {};
        // Told, on the receiver's thread, whether the folder is watched: 0
        // once it is, else the error that keeps it from being watched
        // (ENOENT missing, ENOTDIR not a folder, ENOSPC or EMFILE the
        // system's limits on watches, EACCES not readable, ENODEV its drive
        // is unmounted); at start and at every change. Nothing when empty.
        WatchedHandler watched = {};
    };

    // `directory` empty: "Downloads" in the home folder. Touches no file.
    InboxWatcher(const QString &directory, EventHandler onEvent, Options options);
    InboxWatcher(const QString &directory, EventHandler onEvent);
    // Stops the watcher if it still runs and ends its thread.
    ~InboxWatcher() override;

    QString directory() const { return m_directory; }

    // Each returns at once; the work runs on the watcher's thread in order.
    void start();
    void stop();
    // Passes over the entry at this exact path the next time it is new in
    // this folder, if that happens within 120 s.
    void ignoreFile(const QString &path);
    // Polls a file of this folder that an earlier watcher was still polling
    // when it stopped, so that it still ends in `stable` or `lost`. Nothing
    // happens when a poller already runs for its name.
    void pollStability(const DetectedFile &file);

    // The self-write table (see SelfWrites), callable from any thread.
    static void expectSelfWrite(const QString &path);
    static void forgetSelfWrite(const QString &path);

    // Extensions of partial downloads, lower case.
    static const QSet<QString> &ignoredExtensions();

    // Waits until every call made so far has run on the watcher's thread
    // (for tests and orderly shut-down).
    void sync();
    // Runs `work` on the watcher's thread, between two of its looks at the
    // folder, and waits for it: what `work` puts in the folder is found by
    // one look, as files that came together are (for tests).
    void runBetweenLooks(const std::function<void()> &work);

private:
    class Monitor;
    QString m_directory;
    Clock *m_clock = nullptr;
    QThread m_thread;
    Monitor *m_monitor = nullptr;
};

} // namespace quimo
