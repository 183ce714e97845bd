#include "BookmarkManager.h"

#include "ApprovedPath.h"

#include "core/AppPaths.h"
#include "core/FileOps.h"
#include "core/Json.h"
#include "core/UserDefaults.h"

#include <QCoro/QCoroSignal>
#include <QCryptographicHash>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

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
    int starts = 0;
    int stops = 0;
};

AccessTable &table()
{
    static AccessTable t;
    return t;
}

QString resolvedPath(const QString &path)
{
    const QString expanded = AppPaths::expandTilde(path);
    const QString resolved = QFileInfo(expanded).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(expanded) : resolved;
}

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
    std::lock_guard lock(table().mutex);
    if (table().activated.contains(path))
        return; // never started twice
    table().activated.emplace(path, path);
    ++table().starts;
}

void storeRefreshed(const QString &path)
{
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

bool sameFolder(const FileIdentity &id, const json &blob)
{
    if (id.filesystemId != blob.value("filesystemId", quint64(0)) || id.inode != blob.value("inode", quint64(0)))
        return false;
    if (id.birthTimeNs && blob.contains("birthTimeNs") && blob["birthTimeNs"].is_number())
        return *id.birthTimeNs == blob["birthTimeNs"].get<qint64>();
    return true;
}

} // namespace

QString hashedKey(const QString &path)
{
    const QByteArray digest = QCryptographicHash::hash(resolvedPath(path).toUtf8(), QCryptographicHash::Sha256);
    return kPrefix + QString::fromLatin1(digest.toHex());
}

std::optional<QByteArray> makeBookmark(const QString &resolvedFolder)
{
    const auto id = FileOps::captureIdentity(resolvedFolder);
    if (!id || !id->isDirectory())
        return std::nullopt;
    ordered_json blob;
    blob["version"] = 1;
    blob["path"] = resolvedFolder.toStdString();
    blob["filesystemId"] = id->filesystemId;
    blob["inode"] = id->inode;
    if (id->birthTimeNs)
        blob["birthTimeNs"] = *id->birthTimeNs;
    blob["size"] = id->size;
    blob["modificationTimeNs"] = id->modificationTimeNs;
    try {
        return QByteArray::fromStdString(blob.dump());
    } catch (const json::exception &) {
        return std::nullopt; // a path that is not valid UTF-8
    }
}

std::optional<Resolution> resolveData(const QByteArray &data)
{
    const json blob = json::parse(data.constBegin(), data.constEnd(), nullptr, false);
    if (blob.is_discarded() || !blob.is_object() || !blob.contains("path") || !blob["path"].is_string() ||
        !blob.contains("inode") || !blob["inode"].is_number_unsigned())
        return std::nullopt;
    const QString stored = QString::fromStdString(blob["path"].get<std::string>());
    if (!stored.startsWith(QLatin1Char('/')))
        return std::nullopt;

    if (const auto here = FileOps::captureIdentity(stored); here && here->isDirectory() && sameFolder(*here, blob))
        return Resolution{stored, false};

    // Renamed within its parent folder: the same inode under another name.
    const QString parent = QFileInfo(stored).path();
    DIR *dir = ::opendir(QFile::encodeName(parent).constData());
    if (!dir)
        return std::nullopt;
    std::optional<Resolution> found;
    const quint64 inode = blob["inode"].get<quint64>();
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_ino != inode || std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const QString candidate = (parent == QLatin1String("/") ? QString() : parent) + QLatin1Char('/') +
                                  QFile::decodeName(entry->d_name);
        if (const auto id = FileOps::captureIdentity(candidate); id && id->isDirectory() && sameFolder(*id, blob)) {
            found = Resolution{candidate, true};
            break;
        }
    }
    ::closedir(dir);
    return found;
}

QCoro::Task<std::optional<QString>> pickFolder()
{
    QPointer<QFileDialog> dialog = new QFileDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(QFileDialog::Directory);
    // Directories only, one at a time, and no "new folder" button.
    dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
    dialog->setWindowTitle(QStringLiteral("Choose a folder Quimo can access"));
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Approve"));
    dialog->setModal(true);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    std::optional<QString> chosen;
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles().constFirst();
    if (dialog)
        dialog->deleteLater();
    co_return chosen;
}

void saveBookmark(const QString &path)
{
    UserDefaults &defaults = UserDefaults::standard();
    ApprovedPath::recordGrant(path, defaults);
    const QString r = resolvedPath(path);
    if (const auto data = makeBookmark(r))
        defaults.setValue(hashedKey(r), *data);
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
