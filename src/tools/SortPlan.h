#pragma once

#include "core/Json.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace quimo {

// The last step of a sort: the service's terminal plan checked against the
// files the sort began with, before anything moves; which exact file each of
// them is; and the answer of a folder creation. The plan is checked for form
// and correspondence only; where files may go is decided when they move.
namespace SortPlan {

// The one refusal: a plan (or member list) that fails any check.
struct Invalid {
    int osError = 0; // errno when the file system refused, else 0
    bool operator==(const Invalid &) const = default;
};

struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    std::optional<QDateTime> modified;
    bool operator==(const Identity &) const = default;

    // The item itself (a final link is not followed); a regular file only.
    static std::expected<Identity, Invalid> capture(const QString &path);
};

struct Member {
    QString id;   // "f1" ... "f12"
    QString path; // absolute, normalised
    Identity identity;
};

struct Move {
    Member member;
    QString folder;
    std::optional<QString> name;
    std::optional<QString> creationParent;
    QString expectedPath() const;
};

struct Deferred {
    Member member;
    QString reason;
};

struct Validated {
    QString voice;
    QList<Move> moves;
    QList<Deferred> deferred;
};

std::expected<QList<Member>, Invalid> members(const QStringList &paths);
std::expected<Validated, Invalid> validate(const json &plan, const QList<Member> &members,
                                           const QHash<QString, QString> &directoryReferences,
                                           bool allowFolderCreation);
std::expected<QString, Invalid> creationName(const QString &name);

// Why an item named `original` may not be given `name`, a sentence for the
// service; none when it may. The one rule of every road that renames
// (a plan's new names, the service's moves): FileName's rule for names, the
// file's extension kept (a folder has none), a name before it, and no
// leading dot unless the item was hidden already.
std::optional<QString> renameRefusal(const QString &name, const QString &original, bool isFile);

// The success answer of a folder creation: compact JSON, keys sorted.
// `createdNow` absent when the caller cannot tell.
QString folderSuccess(const QString &path, std::optional<bool> createdNow);

} // namespace SortPlan
} // namespace quimo
