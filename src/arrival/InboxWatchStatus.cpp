/*
 * Keeps, for each inbox, whether it is being watched and if not, why, in words the user can read.
 * locate() checks a stored path on disk before watching starts, and reset() takes the resulting
 * list and returns a generation number. Watchers then report through watcherSays() with that
 * number and their index, which updates the entry. Inboxes dropped as not personal are kept in a
 * second list, and the queries read both, except refuses(). changed() is emitted only when an
 * entry or a list differs from before.
 */
#include "InboxWatchStatus.h"

#include "files/ApprovedRoots.h"
#include "files/CheckedPath.h"
#include "store/SettingsManager.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

namespace quimo {

// Turns an errno value into a kind, with 0 for success. Codes not listed, such as EACCES, count as
// unreadable. It never gives refused or notPersonal; those are set by locate() and setDropped().
InboxWatchStatus::Kind InboxWatchStatus::kindOf(int error)
{
    switch (error) {
    case 0:
        return Kind::watching;
    case ENOENT:
        return Kind::missing;
    case ENOTDIR:
    case ELOOP:
        return Kind::notAFolder;
    case ENODEV:
        return Kind::driveAway;
    case ENOSPC:
    case EMFILE:
    case ENFILE:
        return Kind::watchLimit;
    default:
        return Kind::unreadable;
    }
}

QString InboxWatchStatus::why(const Inbox &inbox)
{
    switch (inbox.kind) {
    case Kind::watching:
        return {};
    case Kind::missing:
        return inbox.throughLink ? QStringLiteral("it is a link to a folder that is missing")
                                 : QStringLiteral("the folder is missing");
    case Kind::notAFolder:
        return QStringLiteral("it is not a folder");
    case Kind::driveAway:
        return QStringLiteral("its drive is not connected, and the folder at its place is not the drive");
    case Kind::watchLimit:
        // One kind covers several errno values, so the stored error decides which limit is named.
        return inbox.error == ENOSPC
            ? QStringLiteral("this computer's limit on watched folders is reached (fs.inotify.max_user_watches)")
            : QStringLiteral("this computer's limit on folder watchers is reached (fs.inotify.max_user_instances)");
    case Kind::unreadable:
        return QStringLiteral("Quimo may not read the folder");
    case Kind::refused:
        return inbox.throughLink ? QStringLiteral("it is a link to a folder outside the folders Quimo may use")
                                 : QStringLiteral("it is outside the folders Quimo may use");
    case Kind::notPersonal:
        return QStringLiteral("it is not a personal folder");
    }
    return {};
}

// Tells where an inbox really is and whether a watcher should be made for it. The checks go from
// existence to folder to permission, and the first that fails sets the kind.
InboxWatchStatus::Inbox InboxWatchStatus::locate(const QString &stored)
{
    const QString expanded = SettingsManager::onDisk(stored);
    Inbox inbox{stored, expanded};
    const QByteArray path = QFile::encodeName(expanded);
    struct stat named {}, landed {};
    inbox.throughLink = ::lstat(path.constData(), &named) == 0 && S_ISLNK(named.st_mode);
    // A plain path keeps its watcher even when the folder is missing, whereas a link that leads to
    // no folder gets none.
    inbox.hasWatcher = !inbox.throughLink;
    // stat() follows links where lstat() above does not, so this looks at the link's target. errno
    // is read straight away, before another call can overwrite it.
    if (::stat(path.constData(), &landed) != 0) {
        inbox.error = errno;
        inbox.kind = kindOf(inbox.error);
        return inbox;
    }
    if (!S_ISDIR(landed.st_mode)) {
        inbox.error = ENOTDIR;
        inbox.kind = Kind::notAFolder;
        return inbox;
    }
    const std::optional<CheckedPath> checked = CheckedPath::allowedWhereItResolves(expanded, ApprovedRoots::expandedPaths());
    if (!checked) {
        inbox.kind = Kind::refused;
        inbox.hasWatcher = false;
        return inbox;
    }
    // From here on the folder is the resolved path that passed the check, so a link is watched at
    // its target.
    inbox.folder = checked->path();
    inbox.hasWatcher = true;
    return inbox;
}

QStringList InboxWatchStatus::dropped() const
{
    QStringList out;
    for (const Inbox &i : m_dropped)
        out << i.inbox;
    return out;
}

void InboxWatchStatus::setDropped(const QStringList &inboxes)
{
    // The same names in the same order change nothing, so no signal goes out.
    if (inboxes == dropped())
        return;
    m_dropped.clear();
    for (const QString &inbox : inboxes)
        m_dropped.append(Inbox{inbox, SettingsManager::onDisk(inbox), Kind::notPersonal, 0, false, false});
    emit changed();
}

// The pointers lead into the two member lists, so use them at once and do not keep them across a
// change to either list.
QList<const InboxWatchStatus::Inbox *> InboxWatchStatus::unwatched() const
{
    QList<const Inbox *> out;
    for (const QList<Inbox> *list : {&m_inboxes, &m_dropped})
        for (const Inbox &i : *list)
            if (i.kind != Kind::watching)
                out.append(&i);
    return out;
}

bool InboxWatchStatus::allWatched() const
{
    return unwatched().isEmpty();
}

QString InboxWatchStatus::whyNotWatched(const QString &inbox) const
{
    for (const Inbox *i : unwatched())
        if (i->inbox == inbox)
            return why(*i);
    // Empty both for a watched inbox and for one that is in neither list.
    return {};
}

bool InboxWatchStatus::refuses(const QString &inbox) const
{
    return std::any_of(m_inboxes.cbegin(), m_inboxes.cend(),
                       [&](const Inbox &i) { return i.inbox == inbox && i.kind == Kind::refused; });
}

QString InboxWatchStatus::summary() const
{
    const QList<const Inbox *> notWatched = unwatched();
    if (notWatched.isEmpty())
        return QStringLiteral("Watching");
    // Both values go in through one arg() call, so a "%2" inside a folder name is not taken for a
    // placeholder. Three unwatched inboxes give the first with its reason, then "(and 2 more)".
    QString text = QStringLiteral("Not watching %1: %2").arg(notWatched.first()->inbox, why(*notWatched.first()));
    if (notWatched.size() > 1)
        text += QStringLiteral(" (and %1 more)").arg(notWatched.size() - 1);
    return text;
}

quint64 InboxWatchStatus::reset(QList<Inbox> inboxes)
{
    // Raised even when the list is unchanged, because the watchers are new: after a reset that
    // returns 5, a late report carrying 4 is ignored.
    ++m_generation;
    if (inboxes != m_inboxes) {
        m_inboxes = std::move(inboxes);
        emit changed();
    }
    return m_generation;
}

// The index is the position in the list given to reset(), counting inboxes without a watcher. If
// the second of three has none, the watchers report as 0 and 2.
void InboxWatchStatus::watcherSays(quint64 generation, int index, int error)
{
    if (generation != m_generation || index < 0 || index >= m_inboxes.size())
        return;
    Inbox &inbox = m_inboxes[index];
    const Kind kind = kindOf(error);
    // A repeated report is silent, but a new errno of the same kind is not, since why() may word
    // it differently.
    if (inbox.kind == kind && inbox.error == error)
        return;
    inbox.kind = kind;
    inbox.error = error;
    emit changed();
}

} // namespace quimo
