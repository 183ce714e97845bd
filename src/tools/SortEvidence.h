#pragma once

#include "files/FileContentSnapshot.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace quimo {

// The beginning of the text of each file being sorted, for the sort request:
// from the content index when it holds the file as it is now, else read from
// plain-text files and from the first pages of PDFs. Bounded to 6,000
// characters a file and 24,000 a call; a file that changes or loses access
// while it is read gives nothing. Empty text when no file gives evidence.
namespace SortEvidence {

// The paths are the plan's members, "~" expanded already.
QString prepare(const QStringList &paths, const FileContentSnapshot &snapshot); // blocking
QCoro::Task<QString> prepareAsync(QStringList paths, FileContentSnapshot snapshot);

// Reads now what prepare would have to read of this member and keeps it by
// the file's identity, so that prepare finds it without waiting: the first
// pages of a PDF the sort may quote (content reading on, every gate passed).
// Other files cost nothing to read later and are left. A file that changes
// afterwards is another file, and prepare reads it again. Blocking.
void readAhead(const QString &path, const FileContentSnapshot &snapshot);

} // namespace SortEvidence
} // namespace quimo
