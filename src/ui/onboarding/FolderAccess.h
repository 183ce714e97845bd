#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace quimo::onboarding {

// Whether a folder can be read now. It blocks while it opens and lists the
// folder, so callers run it on a worker.
enum class FolderAccess { Granted, Denied, Missing };

// "~" is expanded; a link at the end of the path is not followed (an approved
// folder is the folder itself, not what a link points at).
FolderAccess checkAccess(const QString &path);

QString accessName(FolderAccess access);

// The folders, "~"-expanded, without duplicates; order kept.
QStringList expandedUnique(const QStringList &paths);

} // namespace quimo::onboarding
