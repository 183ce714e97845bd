#pragma once

#include "model/HistoryEntry.h"
#include "model/HistoryEnums.h"
#include "model/Instant.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

namespace quimo {

// Who a file recorded in history is. The persisted identity is the file
// system id with the inode (the per-boot device number never leaves the
// process) and the birth time, with size and dates beside them.
struct HistoryFileIdentitySnapshot {
    QString path; // the standardised path the identity was read from
    std::optional<QByteArray> bookmarkData;
    std::optional<QString> deviceId; // file system id, decimal; present with fileId
    std::optional<QString> fileId;   // inode, decimal
    std::optional<qint64> fileSize;
    std::optional<Instant> createdAt; // birth time
    std::optional<Instant> modifiedAt;
    std::optional<QString> sourceDomain;

    bool operator==(const HistoryFileIdentitySnapshot &) const = default;
};

// Where a search found a row's file, and what that makes its status.
struct HistoryFileResolution {
    std::optional<QString> url;
    HistoryFileIdentityStatus status = HistoryFileIdentityStatus::missing;

    bool operator==(const HistoryFileResolution &) const = default;
};

// Capturing, recording and testing the identity of a history row's file.
// Nothing here throws; symbolic links are never followed (a link is itself,
// not its target). apply and mark change the row without saving it.
namespace HistoryFileIdentity {

enum class DateKey { creation, modification };

// Whether `capture` reads where the item came from (its attributes, else the
// browsers' download history), or leaves that to what the row already holds.
enum class Source { lookUp, alreadyRecorded };

// Nothing when no item exists at the path.
std::optional<HistoryFileIdentitySnapshot> capture(const QString &path, Source source = Source::lookUp);
void apply(const HistoryFileIdentitySnapshot &snapshot, HistoryEntry &entry, HistoryFileIdentityStatus status);
void mark(HistoryFileIdentityStatus status, HistoryEntry &entry);

// Whether the item at the path is the row's file. With recorded numbers the
// file system id and inode must agree, and so must the birth time where both
// sides have one, else the size where it was recorded: an inode the file
// system handed to a new file is not the old file. Without numbers the
// recorded size must agree and a recorded birth time lie within 2 seconds.
bool matches(const QString &path, const HistoryEntry &entry);

// Where the row put its file: the destination folder ("~" expanded) and the
// file name, standardised; nothing for a created folder.
std::optional<QString> historicalURL(const HistoryEntry &entry);
// A stored path ("~" expanded, standardised); nothing when absent or empty.
std::optional<QString> url(const std::optional<QString> &storedPath);

// (file system id, inode) as decimal texts, or nothing.
std::optional<std::pair<QString, QString>> statIdentity(const QString &path);
std::optional<Instant> resourceDate(const QString &path, DateKey key);

} // namespace HistoryFileIdentity
} // namespace quimo
