/*
 * Decides whether a file's contents may be read, from the stored switch, the Do-Not-Read list and
 * the access policy. current copies all three once; canReadContent and isDoNotRead then test paths
 * against that copy through passesGatesAndList, which also asks the live policy. mayReadNow
 * instead reads the switch and the list afresh on each call.
 */
#include "FileContentSnapshot.h"

#include "AccessSettings.h"
#include "CanonicalPath.h"

#include "core/UserDefaults.h"

#include <QDir>

namespace quimo {

QStringList FileContentSnapshot::loadDoNotReadRawPaths()
{
    return AccessSettings::folderList(UserDefaults::standard(), AccessSettings::kDoNotReadPaths);
}

FileContentSnapshot FileContentSnapshot::current()
{
    FileContentSnapshot s;
    s.contentAccessEnabled = AccessSettings::storedBool(UserDefaults::standard(), AccessSettings::kContentAccess);
    // An entry that cannot be made canonical is kept in cleaned form rather than dropped, so it
    // goes on excluding paths: "/a/b/../c" becomes "/a/c".
    for (const QString &raw : loadDoNotReadRawPaths())
        s.doNotReadPaths.append(CanonicalPath::canonicalize(raw).value_or(QDir::cleanPath(raw)));
    // Sorting lets two snapshots compare equal when the same entries are stored in a different
    // order.
    s.doNotReadPaths.sort();
    s.accessAtEntry = FileAccessPolicy::snapshot();
    return s;
}

bool FileContentSnapshot::mayReadNow(const CheckedPath &path)
{
    FileContentSnapshot s;
    s.contentAccessEnabled = AccessSettings::storedBool(UserDefaults::standard(), AccessSettings::kContentAccess);
    if (!s.contentAccessEnabled)
        return false;
    for (const QString &raw : loadDoNotReadRawPaths())
        s.doNotReadPaths.append(CanonicalPath::canonicalize(raw).value_or(QDir::cleanPath(raw)));
    return !s.isListedDoNotRead(path);
}

template <typename Path>
bool FileContentSnapshot::passesGatesAndList(const Path &path) const
{
    // A snapshot built without current has no captured policy and is judged by the live gate and
    // the list alone. With one, a folder allowed only after the capture stays refused.
    if (accessAtEntry && !accessAtEntry->allows(path))
        return false;
    // The live gate too: a snapshot may narrow what the settings allow now,
    // never widen it.
    if (!FileAccessPolicy::permits(path))
        return false;
    return !isListedDoNotRead(path);
}

bool FileContentSnapshot::isListedDoNotRead(const QString &path) const
{
    // Keeping contents out is a refusal: equivalent spellings count.
    return !doNotReadPaths.isEmpty() && CanonicalPath::isInside(path, doNotReadPaths, CanonicalPath::Match::Equivalent);
}

bool FileContentSnapshot::isListedDoNotRead(const CheckedPath &path) const
{
    return !doNotReadPaths.isEmpty()
           && CanonicalPath::isInsideCanonical(path.path(), doNotReadPaths, CanonicalPath::Match::Equivalent);
}

bool FileContentSnapshot::canReadContent(const QString &path) const
{
    return contentAccessEnabled && passesGatesAndList(path);
}

bool FileContentSnapshot::canReadContent(const CheckedPath &path) const
{
    return contentAccessEnabled && passesGatesAndList(path);
}

// True for a path either gate refuses, not just for a listed one. It is not the opposite of
// canReadContent: with the switch off, a permitted and unlisted path gives false from both.
bool FileContentSnapshot::isDoNotRead(const QString &path) const
{
    return !passesGatesAndList(path);
}

bool FileContentSnapshot::isDoNotRead(const CheckedPath &path) const
{
    return !passesGatesAndList(path);
}

} // namespace quimo
