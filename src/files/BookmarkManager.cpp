/*
 * Keeps folder references in the user defaults and, apart from them, an in-memory table of the
 * folders in use. saveBookmark checks a folder, records its anchor and stores a reference; the
 * resolving calls read references back, rewrite a stale one and enter the folder in the table.
 * Keys come from the resolved path, so two spellings of one existing folder share an entry. The
 * mutex guards the table and its counts, not the user defaults.
 */
#include "BookmarkManager.h"

#include "ApprovedPath.h"
#include "FileBookmark.h"
#include "FolderApproval.h"

#include "core/FileOps.h"
#include "core/Json.h"
#include "core/UserDefaults.h"
#include "store/SettingsManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <map>
#include <mutex>

#include <dirent.h>
#include <sys/stat.h>

namespace quimo::BookmarkManager {
namespace {

const QString kPrefix = QStringLiteral("bookmark:");

struct AccessTable {
    std::mutex mutex;
    std::map<QString, QString> activated; // resolved path -> path access was started on
    // Counts over the life of the process: a release adds to stops and leaves starts as it is, so
    // three folders started, all released and one started again give 4 and 3.
    int starts = 0;
    int stops = 0;
};

AccessTable &table()
{
    static AccessTable t;
    return t;
}

// A folder of the settings, as stored or already on disk, by the folder it
// resolves to.
QString resolvedPath(const QString &path)
{
    const QString expanded = SettingsManager::onDisk(path);
    const QString resolved = QFileInfo(expanded).canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist; the cleaned text then stands
    // in, so a missing folder still has a key, though links in its path are not followed.
    return resolved.isEmpty() ? QDir::cleanPath(expanded) : resolved;
}

// Accepts just what toHex writes for SHA-256: 32 bytes as 64 lower-case digits. With upper-case
// letters the suffix is taken for a plain path.
bool isHash(const QString &s)
{
    if (s.size() != 64)
        return false;
    for (QChar c : s) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

void startAccess(const QString &path)
{
    // One lock spans the test and the insert, so two threads resolving the same folder count one
    // start.
    std::lock_guard lock(table().mutex);
    if (table().activated.contains(path))
        return; // never started twice
    table().activated.emplace(path, path);
    ++table().starts;
}

void storeRefreshed(const QString &path)
{
    // The key is made from the path the folder has now, not from the one the old reference was
    // stored under.
    const QString r = resolvedPath(path);
    if (const auto fresh = makeBookmark(r))
        UserDefaults::standard().setValue(hashedKey(r), *fresh);
}

// Steps shared by single and bulk resolution: resolve, refresh when stale,
// start access once.
std::optional<QString> resolveAndActivate(const QByteArray &data)
{
    const auto resolution = resolveData(data);
    if (!resolution)
        return std::nullopt;
    if (resolution->stale)
        storeRefreshed(resolution->path);
    startAccess(resolution->path);
    return resolution->path;
}

} // namespace

QString hashedKey(const QString &path)
{
    const QByteArray digest = QCryptographicHash::hash(resolvedPath(path).toUtf8(), QCryptographicHash::Sha256);
    return kPrefix + QString::fromLatin1(digest.toHex());
}

std::optional<QByteArray> makeBookmark(const QString &resolvedFolder)
{
    return FileBookmark::make(resolvedFolder, FileBookmark::Kind::folder);
}

std::optional<Resolution> resolveData(const QByteArray &data)
{
    return FileBookmark::resolve(data, FileBookmark::Kind::folder);
}

std::expected<QString, QString> saveBookmark(const QString &path)
{
    const std::expected<QString, QString> folder = FolderApproval::check(path);
    if (!folder)
        return folder;
    UserDefaults &defaults = UserDefaults::standard();
    ApprovedPath::recordGrant(*folder, defaults);
    if (const auto data = makeBookmark(*folder))
        defaults.setValue(hashedKey(*folder), *data);
    return folder;
}

void removeBookmark(const QString &path)
{
    UserDefaults::standard().remove(hashedKey(path));
}

std::optional<QString> resolveBookmark(const QString &path)
{
    const QByteArray data = UserDefaults::standard().dataValue(hashedKey(path));
    if (data.isEmpty())
        return std::nullopt;
    return resolveAndActivate(data);
}

void resolveAllBookmarks()
{
    UserDefaults &defaults = UserDefaults::standard();
    for (const QString &key : defaults.keys()) {
        if (!key.startsWith(kPrefix))
            continue;
        const QByteArray data = defaults.dataValue(key);
        if (!data.isEmpty())
            resolveAndActivate(data);
    }
}

void releaseAllBookmarks()
{
    std::lock_guard lock(table().mutex);
    // The stored references stay, so the same folders can be resolved and started again.
    table().stops += int(table().activated.size());
    table().activated.clear();
}

void migrateToHashedKeys()
{
    UserDefaults &defaults = UserDefaults::standard();
    const QStringList keys = defaults.keys();
    for (const QString &key : keys) {
        if (!key.startsWith(kPrefix))
            continue;
        const QString suffix = key.mid(kPrefix.size());
        const QByteArray data = defaults.dataValue(key);
        if (data.isEmpty())
            continue;
        QString newKey;
        if (isHash(suffix)) {
            // The hash may be that of a renamed folder's former path and cannot be turned back
            // into text, so the reference itself has to tell the present path. One that does not
            // resolve stays under its key.
            const auto resolution = resolveData(data);
            if (!resolution)
                continue;
            newKey = hashedKey(resolution->path);
        } else {
            newKey = hashedKey(suffix);
        }
        if (newKey == key)
            continue;
        defaults.setValue(newKey, data);
        defaults.remove(key);
    }
}

QStringList activatedPaths()
{
    std::lock_guard lock(table().mutex);
    QStringList out;
    for (const auto &[path, _] : table().activated)
        out.append(path);
    return out;
}

int accessStartCount()
{
    std::lock_guard lock(table().mutex);
    return table().starts;
}

int accessStopCount()
{
    std::lock_guard lock(table().mutex);
    return table().stops;
}

} // namespace quimo::BookmarkManager
