/*
 * Turns a drop on the window into canonical file URLs for the door callback and one sentence about
 * what was left out. A drop starts in take, is sorted by checkDrop on a worker, and comes back to
 * the object, which calls the door, shows the sentence and signals the end. Drags carrying one of
 * the two markers are answered by refuseMarked without sorting, and later failures arrive through
 * tellNotTaken. These paths share one message, its raw name and one timer, all set through show.
 */
#include "DropIntake.h"

#include "core/Async.h"
#include "files/CanonicalPath.h"
#include "files/FileAccessPolicy.h"
#include "ui/design/NameDisplay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>

#include <algorithm>

#include <sys/stat.h>

namespace quimo::mainui {

namespace {

enum class Refusal { notAFile, gone, link, outside, folder };

// The name goes in as NameDisplay shows it, the same form fittedMessage later looks for in the
// sentence. For notAFile no name is used, so callers pass an empty one.
QString reason(Refusal refusal, const QString &dropped)
{
    const QString name = NameDisplay::text(dropped);
    switch (refusal) {
    case Refusal::notAFile: return QStringLiteral("Only files from this computer can be dropped here.");
    case Refusal::gone: return QStringLiteral("“%1” isn’t there any more.").arg(name);
    case Refusal::link: return QStringLiteral("“%1” is a link: drop the file itself.").arg(name);
    case Refusal::outside:
        return QStringLiteral("“%1” is outside the folders Quimo may use. Add its folder in Settings first.").arg(name);
    case Refusal::folder:
        return QStringLiteral("“%1” can’t be taken as a whole folder: it holds links or too many items.").arg(name);
    }
    return {};
}

} // namespace

// The snapshot sits behind a shared pointer because std::function copies its lambda: copies of the
// gate then share one reading. Only the allow test uses it; the folder test asks FileAccessPolicy
// directly.
DropGate DropGate::current()
{
    // One reading of the settings for the whole drop.
    auto policy = std::make_shared<FileAccessPolicy::Snapshot>(FileAccessPolicy::snapshot());
    return {[policy](const QString &path) { return policy->allows(path); },
            [](const QString &path) { return FileAccessPolicy::permitsDirectoryTransfer(path); }};
}

DropSorting checkDrop(const QList<QUrl> &urls, bool hadText, const DropGate &gate)
{
    DropSorting sorting;
    int refused = 0;
    QString first;
    // Counts every refusal but keeps the sentence and name of the first alone, so the name stored
    // always belongs to the sentence shown.
    auto refuse = [&](Refusal refusal, const QString &name) {
        if (refused++ == 0) {
            first = reason(refusal, name);
            sorting.refusedName = name;
        }
    };
    for (const QUrl &url : urls) {
        if (!url.isLocalFile()) {
            refuse(Refusal::notAFile, {});
            continue;
        }
        const std::optional<QString> given = CanonicalPath::fromOutside(url.toString(QUrl::FullyEncoded));
        if (!given || !QFileInfo(*given).isAbsolute()) {
            refuse(Refusal::notAFile, {});
            continue;
        }
        const QString name = QFileInfo(*given).fileName();
        struct stat st {};
        // lstat looks at the dropped entry itself, where stat would follow a link and report its
        // target. The link test has to come before canonicalize for the same reason: it needs the
        // path as dropped.
        if (::lstat(QFile::encodeName(*given).constData(), &st) != 0) {
            refuse(Refusal::gone, name);
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            refuse(Refusal::link, name);
            continue;
        }
        // The gate judges the canonical path, and that same path is what goes into the taken list,
        // so what was checked and what is handed on cannot differ.
        const std::optional<QString> canonical = CanonicalPath::canonicalize(*given);
        if (!canonical || !gate.allows(*canonical)) {
            refuse(Refusal::outside, name);
            continue;
        }
        if (S_ISDIR(st.st_mode) && !gate.folderMayMove(*canonical)) {
            refuse(Refusal::folder, name);
            continue;
        }
        sorting.taken.append(QUrl::fromLocalFile(*canonical));
    }
    // Text counts only when the drag had no URLs at all. With neither text nor URLs nothing is
    // refused and the sentence stays empty.
    if (hadText && urls.isEmpty())
        refuse(Refusal::notAFile, {});
    // With one refusal the sentence stands alone; with three it reads “3 of the dropped items
    // weren’t taken.” followed by the first reason. The count is filled in before the reason, so a
    // percent sign in a file name is not taken for a placeholder.
    if (refused == 1)
        sorting.refusal = first;
    else if (refused > 1)
        sorting.refusal = QStringLiteral("%1 of the dropped items weren’t taken. %2").arg(refused).arg(first);
    return sorting;
}

DropIntake::DropIntake(QObject *parent) : QObject(parent)
{
    m_messageTimer.setSingleShot(true);
    connect(&m_messageTimer, &QTimer::timeout, this, [this] { show({}); });
}

QStringList DropIntake::inboxFolders() const
{
    QStringList folders;
    // The closing slash makes the prefix test stop at a folder boundary: “/home/a/Inbox/” matches
    // “/home/a/Inbox/x” but not “/home/a/Inbox2/x”. cleanPath first strips a slash already there.
    // An inbox that cannot be canonicalized is kept as given.
    for (const QString &inbox : inboxes ? inboxes() : QStringList())
        folders << QDir::cleanPath(CanonicalPath::canonicalize(inbox).value_or(inbox)) + u'/';
    return folders;
}

bool DropIntake::inInbox(const QString &path) const
{
    const auto resolved = CanonicalPath::canonicalize(path);
    const QStringList folders = inboxFolders();
    return resolved && std::any_of(folders.cbegin(), folders.cend(), [&](const QString &inbox) { return resolved->startsWith(inbox); });
}

int DropIntake::actionFor(const QList<QUrl> &urls) const
{
    // Folders and gate are fetched once for the whole drag; calling inInbox for each URL would
    // build the folder list again every time.
    const QStringList folders = inboxFolders();
    const DropGate checks = gate ? gate() : DropGate::current();
    const bool moves = std::any_of(urls.cbegin(), urls.cend(), [&](const QUrl &url) {
        const auto resolved = url.isLocalFile() ? CanonicalPath::canonicalize(url.toLocalFile()) : std::nullopt;
        return resolved && checks.allows(*resolved)
            && std::none_of(folders.cbegin(), folders.cend(), [&](const QString &inbox) { return resolved->startsWith(inbox); });
    });
    return moves ? Qt::MoveAction : Qt::CopyAction;
}

bool DropIntake::acceptsOn(const QString &tab) const
{
    return tab != QLatin1String("chat") && tab != QLatin1String("bugReport");
}

void DropIntake::show(const QString &message, const QString &name)
{
    // The timer restarts before the comparison below, so a repeated refusal stays its full time:
    // shown again after 3 of 5 seconds, it goes at 8. An empty message starts no timer.
    if (!message.isEmpty())
        m_messageTimer.start(messageMs);
    if (m_message == message && m_name == name)
        return;
    m_message = message;
    m_name = name;
    emit messageChanged();
}

QString DropIntake::fittedMessage(const QString &message, const QFont &font, qreal width) const
{
    // Only the current message can be fitted, since the stored name belongs to it. Any other text
    // comes back unchanged, as does one that does not contain the name.
    if (m_name.isEmpty() || message != m_message)
        return message;
    const QString name = NameDisplay::text(m_name);
    const qsizetype at = message.indexOf(name);
    if (at < 0)
        return message;
    // The sentence is one line: the name gives up what the words around it need.
    const QString before = message.left(at);
    const QString after = message.mid(at + name.size());
    const qreal room = width - QFontMetricsF(font).horizontalAdvance(before);
    return before + NameDisplay::fittedList({m_name}, {}, after, font, room, 1);
}

// Static, with its arguments taken by value, because the coroutine outlives the call to take and
// perhaps the object too. The worker gets copies and never touches self, which is tested again
// after the wait.
QCoro::Task<void> DropIntake::checkAndHand(QPointer<DropIntake> self, QList<QUrl> urls, bool hadText,
                                            std::function<DropGate()> makeGate)
{
    // The settings are read and the files looked at on a worker: reading the
    // access settings touches the disk too.
    auto task = runOnWorker([urls, hadText, makeGate] { return checkDrop(urls, hadText, makeGate()); });
    const DropSorting sorting = co_await task;
    if (!self)
        co_return;
    if (!sorting.taken.isEmpty() && self->door)
        self->door(sorting.taken);
    // Shown even when empty: a drop taken whole clears the sentence left by an earlier one.
    self->show(sorting.refusal, sorting.refusedName);
    emit self->checked(int(sorting.taken.size()));
}

QString DropIntake::markerIn(const QStringList &formats) const
{
    // A marker that was never set is empty and is skipped, so it cannot match a format.
    for (const QString &marker : {waitingFileType, ownFileType})
        if (!marker.isEmpty() && formats.contains(marker))
            return marker;
    return {};
}

void DropIntake::refuseMarked(const QString &marker, const QString &data)
{
    // The marker decides how data is read: a queue id to look up through waitingName, or a path
    // whose last part is the name. If no name results, for instance because the file has left the
    // queue, a sentence without one is shown.
    const bool waiting = marker == waitingFileType;
    QString name;
    if (!waiting)
        name = QFileInfo(data).fileName();
    else if (waitingName)
        name = waitingName(QUuid(data));
    if (name.isEmpty()) {
        show(waiting ? QStringLiteral("That file is already waiting to be sorted.")
                     : QStringLiteral("That is one of Quimo’s own files: drag it to another program to hand out a copy."));
        return;
    }
    // A file of the Dashboard's inbox list is the person's own, waiting in
    // an inbox, not one Quimo filed: said as such.
    const QString said = waiting         ? QStringLiteral("“%1” is already waiting to be sorted.")
                         : inInbox(data) ? QStringLiteral("“%1” is already in your inbox: drag it to another program to hand out a copy.")
                                         : QStringLiteral("“%1” is one of Quimo’s own files: drag it to another program to hand out a copy.");
    show(said.arg(NameDisplay::text(name)), name);
}

void DropIntake::tellNotTaken(const QStringList &names, const QStringList &reasons)
{
    if (names.isEmpty())
        return;
    // Why, in the person's words: one reason for all, or the first file's.
    const QString first = reasons.value(0);
    // Also true for an empty list, but then the first reason is empty and the branch without a
    // reason is chosen before this is looked at.
    const bool oneReason = std::all_of(reasons.cbegin(), reasons.cend(), [&](const QString &r) { return r == first; });
    if (names.size() == 1) {
        const QString said = QStringLiteral("“%1” couldn’t be taken into your inbox, so it stays where it was").arg(NameDisplay::text(names.first()));
        show(first.isEmpty() ? said + u'.' : said + QStringLiteral(": ") + first + u'.', names.first());
        return;
    }
    const QString said = QStringLiteral("%1 files couldn’t be taken into your inbox, so they stay where they were").arg(names.size());
    // Three files with the same reason give one sentence ending in that reason. When reasons
    // differ, the first file is named with its own, and only then is a name passed to show for
    // fitting.
    if (first.isEmpty())
        show(said + u'.');
    else if (oneReason)
        show(said + QStringLiteral(": ") + first + u'.');
    else
        show(said + QStringLiteral(". “%1”: %2.").arg(NameDisplay::text(names.first()), first), names.first());
}

void DropIntake::take(const QList<QUrl> &urls, bool hadText)
{
    // The task is not awaited, so take returns at once; the signal checked tells when the drop is
    // done.
    checkAndHand(QPointer<DropIntake>(this), urls, hadText, gate);
}

} // namespace quimo::mainui
