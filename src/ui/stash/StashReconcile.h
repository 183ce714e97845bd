#pragma once

#include "store/StashTrashPlan.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <vector>

// Keeping the stash records and the stash folder in step: what the folder
// holds that no record names, and which records name nothing any more. Both
// read the disk and run on a worker.
namespace quimo::StashReconcile {

// Every regular file below `folder` (hidden items and links skipped, hidden
// folders not entered) whose path is not in `tracked`, as a record to adopt
// with `lifeDays` of life from its creation.
std::vector<UntrackedStashFile> untrackedFiles(const QString &folder, const QSet<QString> &tracked, int lifeDays);

struct Tracked {
    QUuid id;
    QString stashPath;
};
// The records whose path holds nothing, in the order given.
std::vector<QUuid> missing(const std::vector<Tracked> &records);

} // namespace quimo::StashReconcile
