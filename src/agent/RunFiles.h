#pragma once

#include "DurableMove.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace quimo::agent {

// The files one run was given, followed across its own moves: after each
// durable move the file is known by its new path, so the run may still move
// it on (a rename after filing) and its content may still be read there, while
// its old path no longer grants anything.
class RunFiles
{
public:
    // Who each file is, is taken now: a file later found under a member's
    // name is not a member.
    explicit RunFiles(const QStringList &paths);

    // The keys of the files and who they are, for DurableMoveRequest::members.
    RunMembers members() const;
    // The paths whose contents the run's tools may read, as they are on disk.
    QStringList contentReadPaths() const;
    // The file of a completed move now lives at its destination. Its source
    // is compared byte for byte: a twin whose name differs only in its
    // Unicode form is another file.
    void follow(const ChatFileMove &receipt);

private:
    QStringList m_paths; // the on-disk spelling, in the order given
    RunMembers m_members;
};

// The service's own headers of an answer ("X-Quimo-..."), whatever the case
// the answer wrote their names in; HTTP header names are case-insensitive.
QMap<QString, QString> quimoHeaders(const QMap<QString, QString> &headers);
// One header's value by name, compared case-insensitively.
std::optional<QString> headerValue(const QMap<QString, QString> &headers, const QString &name);

} // namespace quimo::agent
