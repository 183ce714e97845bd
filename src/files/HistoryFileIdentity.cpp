/*
 * Reads a file's identity, records it in a history row and later tests whether a path still holds
 * that file. capture() builds a snapshot, apply() copies it into the row, and matches() compares
 * the row with a fresh reading. Both sides are formed by HistoryIdentityText, which is what makes
 * the stored values directly comparable.
 */
#include "HistoryFileIdentity.h"

#include "CanonicalPath.h"
#include "FileBookmark.h"

#include "core/AppPaths.h"
#include "core/FileOps.h"
#include "platform/FileMetadata.h"

#include <cstdlib>

namespace quimo::HistoryFileIdentity {
namespace {

// Used only for rows lacking a device or file id: births 1.9 s apart still match, 2.1 s apart do
// not.
constexpr qint64 kCreationTolerance = 2'000'000'000; // ns

} // namespace

std::optional<HistoryFileIdentitySnapshot> capture(const QString &path, Source source)
{
    const QString standard = CanonicalPath::standardize(path);
    // One reading supplies the size, dates and numbers, so they describe the same item.
    const auto id = FileOps::captureIdentity(standard);
    if (!id)
        return std::nullopt;
    HistoryFileIdentitySnapshot s;
    s.path = standard;
    s.fileSize = id->size;
    s.createdAt = HistoryIdentityText::createdAt(*id);
    s.modifiedAt = HistoryIdentityText::modifiedAt(*id);
    s.deviceId = HistoryIdentityText::deviceId(*id);
    s.fileId = HistoryIdentityText::fileId(*id);
    s.bookmarkData = FileBookmark::make(standard);
    if (source == Source::lookUp)
        s.sourceDomain = FileMetadata::sourceDomain(standard);
    return s;
}

void apply(const HistoryFileIdentitySnapshot &snapshot, HistoryEntry &entry, HistoryFileIdentityStatus status)
{
    // Apart from the source domain, fields are overwritten even when the snapshot has no value, so
    // nothing of an earlier identity stays mixed with the new one.
    entry.setCurrentFilePath(AppPaths::abbreviateWithTilde(snapshot.path));
    entry.setIdentityBookmarkData(snapshot.bookmarkData);
    entry.setIdentityDeviceId(snapshot.deviceId);
    entry.setIdentityFileId(snapshot.fileId);
    entry.setIdentityFileSize(snapshot.fileSize);
    entry.setIdentityCreatedAt(snapshot.createdAt);
    entry.setIdentityModifiedAt(snapshot.modifiedAt);
    // Where a file came from does not change when it moves; the browser's
    // history knows it only under the path it was downloaded to.
    if (snapshot.sourceDomain)
        entry.setIdentitySourceDomain(snapshot.sourceDomain);
    entry.setIdentityStatusRaw(rawValue(status));
    entry.setIdentityLastResolvedAt(Instant::now());
}

void mark(HistoryFileIdentityStatus status, HistoryEntry &entry)
{
    // The recorded identity is left alone, so matches() can still recognise the file later.
    entry.setIdentityStatusRaw(rawValue(status));
    entry.setIdentityLastResolvedAt(Instant::now());
}

bool matches(const QString &path, const HistoryEntry &entry)
{
    const auto id = FileOps::captureIdentity(path);
    if (!id)
        return false;
    const auto recordedSize = entry.identityFileSize();
    const auto recordedBirth = entry.identityCreatedAt();
    const auto birth = HistoryIdentityText::createdAt(*id);

    const auto device = entry.identityDeviceId();
    const auto file = entry.identityFileId();
    // Both are needed, since an inode number is unique only within its file system.
    if (device && file) {
        if (*device != HistoryIdentityText::deviceId(*id) || *file != HistoryIdentityText::fileId(*id))
            return false;
        // Birth time decides alone here: a file edited from 100 to 250 bytes still matches. Only
        // when either side lacks one does the size count, and then the same edit is refused.
        if (recordedBirth && birth)
            return *recordedBirth == *birth;
        return !recordedSize || *recordedSize == id->size;
    }
    // Without numbers a different size rules the file out before the birth time is looked at.
    if (recordedSize && *recordedSize != id->size)
        return false;
    if (recordedBirth && birth)
        return std::llabs(recordedBirth->nanoseconds - birth->nanoseconds) <= kCreationTolerance;
    return true;
}

std::optional<QString> historicalURL(const HistoryEntry &entry)
{
    if (entry.action() == HistoryAction::makeFolder)
        return std::nullopt;
    // standardize() expands a leading "~" of the joined text, which is the
    // stored folder's own.
    return CanonicalPath::standardize(entry.destinationPath() + QLatin1Char('/') + entry.filename());
}

std::optional<QString> url(const std::optional<QString> &storedPath)
{
    if (!storedPath || storedPath->isEmpty())
        return std::nullopt;
    return CanonicalPath::standardize(*storedPath);
}

std::optional<std::pair<QString, QString>> statIdentity(const QString &path)
{
    const auto id = FileOps::captureIdentity(path);
    if (!id)
        return std::nullopt;
    return std::pair{HistoryIdentityText::deviceId(*id), HistoryIdentityText::fileId(*id)};
}

std::optional<Instant> resourceDate(const QString &path, DateKey key)
{
    const auto id = FileOps::captureIdentity(path);
    if (!id)
        return std::nullopt;
    // For creation, an empty result can also mean that the item exists but has no birth time to
    // report.
    return key == DateKey::creation ? HistoryIdentityText::createdAt(*id) : HistoryIdentityText::modifiedAt(*id);
}

} // namespace quimo::HistoryFileIdentity
