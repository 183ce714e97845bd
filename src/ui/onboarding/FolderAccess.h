#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtConcurrent>

#include <optional>
#include <vector>

namespace quimo::onboarding {

// Whether a folder can be read now. It blocks while it opens and lists the
// folder, so callers run it on a worker. Refused: a place Quimo may not work
// in, whatever its permissions.
enum class FolderAccess { Granted, Denied, Missing, Refused };

// "~" is expanded; a link at the end of the path is not followed (an approved
// folder is the folder itself, not what a link points at).
FolderAccess checkAccess(const QString &path);

// The same for the folder a path stands for: "~" expanded and every link
// resolved, so a link to a folder is that folder; a place that may not be
// approved is Refused. With `reach` (the whole-computer mode: the home folder
// and the connected drives, canonical), a folder outside all of them is
// Refused too, as the access gate refuses it.
FolderAccess checkResolved(const QString &path, const std::optional<QStringList> &reach = std::nullopt);

// The whole computer's reach as the gate has it: the home folder and every
// connected drive, canonical. Blocks (it reads the mount table).
QStringList wholeComputerReach();

QString accessName(FolderAccess access);

// The folders, "~"-expanded, without duplicates; order kept.
QStringList expandedUnique(const QStringList &paths);

// Each folder's access name (links resolved), keyed by the path as given;
// `wholeComputer` judges them by the whole computer's reach. Blocks.
QVariantMap accessOfAll(const QStringList &paths, bool wholeComputer = false);
// Files never move off the disk they are on: an inbox on another disk than
// one of the folders files go to (links resolved) can be sorted only into
// those on its own. Each such inbox, keyed as given, with the note the inbox
// step and the last check show under it. Blocks.
QVariantMap sameDiskNotes(const QStringList &inboxes, const QStringList &destinations);
inline const QString kSameDiskNote =
    QStringLiteral("On another disk than your other folders: files in this inbox can be sorted only into folders on the same disk.");

// True when a folder is not readable now, or when there is none. Blocks.
bool anyNeedsAttention(const QStringList &paths);

// Runs the blocking work on the global pool and hands its result to `done` on
// the owner's thread; nothing arrives once the owner is gone.
template<typename T, typename Work, typename Done>
void onWorker(QObject *owner, Work work, Done done)
{
    auto *watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcher<T>::finished, owner, [watcher, done] {
        done(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

// Tests the folders on a worker and hands the result to `apply`, unless a
// newer test was started meanwhile: `revision`, a member of the owner, counts
// the tests.
template<typename Apply>
void testLatest(QObject *owner, quint64 &revision, const QStringList &paths, Apply apply, bool wholeComputer = false)
{
    const quint64 mine = ++revision;
    onWorker<QVariantMap>(owner, [paths, wholeComputer] { return accessOfAll(paths, wholeComputer); },
                          [&revision, mine, apply](const QVariantMap &results) {
                              if (mine == revision)
                                  apply(results);
                          });
}

} // namespace quimo::onboarding
