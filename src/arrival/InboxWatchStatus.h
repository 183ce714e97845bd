#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace quimo {

// Whether each inbox is watched, and when it is not, why: what the
// Dashboard, the tray and Settings say in place of "Watching". The engine
// writes it as its watchers start and as they are told of their folders;
// screens read it on the main thread.
class InboxWatchStatus : public QObject
{
    Q_OBJECT
public:
    enum class Kind {
        watching,
        missing,     // nothing at the path, or a link to nothing
        notAFolder,  // a file, or a link to one
        driveAway,   // its drive was unmounted; what is at its path is not the inbox
        watchLimit,  // the system's limit on watched folders is reached
        unreadable,  // Quimo may not read the folder
        refused,     // the folder (or where a link leads) is not one Quimo may use
        notPersonal, // dropped from the stored list at start: no personal folder
    };
    struct Inbox {
        QString inbox;  // as the person named it ("~/Downloads")
        QString folder; // the folder watched: where a link leads
        Kind kind = Kind::watching;
        int error = 0;  // with watchLimit: ENOSPC (watches) or EMFILE (watchers)
        bool throughLink = false;
        // Whether a watcher watches `folder`: yes, but for a link that leads
        // nowhere or a folder the gate refuses.
        bool hasWatcher = true;
        bool operator==(const Inbox &) const = default;
    };

    // Where an inbox the person named ("~/Downloads") is on disk, and whether
    // it can be watched there: a folder is watched where it is; a link to a
    // folder is that folder, judged where it leads as the access gate judges
    // it. A folder missing or replaced by a file is still watched by its path
    // (it may come back).
    static Inbox locate(const QString &stored);

    using QObject::QObject;

    const QList<Inbox> &inboxes() const { return m_inboxes; }
    // The stored inboxes the start-up dropped for not being personal folders
    // (as the person named them): never watched, said with the others.
    QStringList dropped() const;
    void setDropped(const QStringList &inboxes);
    bool allWatched() const;
    // "" while the inbox is watched (or unknown here), else why not, in words
    // for the person: "the folder is missing".
    QString whyNotWatched(const QString &inbox) const;
    static QString why(const Inbox &inbox);
    // True when the gate refuses the inbox's folder (outside the folders
    // Quimo may use): no screen calls it a drive of the person's.
    bool refuses(const QString &inbox) const;
    // "Watching" when every inbox is; else "Not watching ~/Downloads: the
    // folder is missing", and how many more are not watched.
    QString summary() const;

    // A new set of inboxes; what watchers of an earlier set say is ignored.
    // The set's generation, for watcherSays.
    quint64 reset(QList<Inbox> inboxes);
    // What the watcher of one inbox was told of its folder (0: watched; an
    // errno otherwise).
    void watcherSays(quint64 generation, int index, int error);

    // The kind an error from opening or watching a folder stands for.
    static Kind kindOf(int error);

signals:
    void changed();

private:
    QList<Inbox> m_inboxes;
    QList<Inbox> m_dropped;
    quint64 m_generation = 0;
    // The unwatched inboxes in the order they are said: the list's, then the dropped.
    QList<const Inbox *> unwatched() const;
};

} // namespace quimo
