/*
 * Turns a path into a JSON blob recording the item's identity, and later finds the item again from
 * that blob. make captures the identity and serialises it; resolve tries the stored path first and
 * scans the stored parent folder only when that fails. Both routes end in sameItem, so a matching
 * name or inode number alone is not accepted.
 */
#include "FileBookmark.h"

#include "core/FileOps.h"
#include "core/Json.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

#include <dirent.h>

namespace quimo::FileBookmark {
namespace {

bool sameItem(const FileIdentity &id, const json &blob, Kind kind)
{
    if (kind == Kind::folder && !id.isDirectory())
        return false;
    if (id.filesystemId != blob.value("filesystemId", quint64(0)) || id.inode != blob.value("inode", quint64(0)))
        return false;
    // When both sides have a birth time it decides alone: a file that grew from 10 to 20 bytes
    // still matches, because size is compared only in the fallback below.
    if (id.birthTimeNs && blob.contains("birthTimeNs") && blob["birthTimeNs"].is_number())
        return *id.birthTimeNs == blob["birthTimeNs"].get<qint64>();
    // Without birth times an inode the file system gave to a new file must at
    // least have the recorded size.
    return !blob.contains("size") || !blob["size"].is_number() || id.size == blob["size"].get<qint64>();
}

} // namespace

std::optional<QByteArray> make(const QString &path, Kind kind)
{
    const auto id = FileOps::captureIdentity(path);
    if (!id || (kind == Kind::folder && !id->isDirectory()))
        return std::nullopt;
    ordered_json blob;
    blob["version"] = 1;
    blob["path"] = path.toStdString();
    blob["filesystemId"] = id->filesystemId;
    blob["inode"] = id->inode;
    // Left out rather than written as null or 0, so that sameItem falls back to the size.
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

std::optional<Resolution> resolve(const QByteArray &data, Kind kind)
{
    const json blob = json::parse(data.constBegin(), data.constEnd(), nullptr, false);
    // The type checks come first because the typed get calls below throw on a mismatch.
    if (blob.is_discarded() || !blob.is_object() || !blob.contains("path") || !blob["path"].is_string() ||
        !blob.contains("inode") || !blob["inode"].is_number_unsigned())
        return std::nullopt;
    const QString stored = QString::fromStdString(blob["path"].get<std::string>());
    if (!stored.startsWith(QLatin1Char('/')))
        return std::nullopt;
    if (const auto here = FileOps::captureIdentity(stored); here && sameItem(*here, blob, kind))
        return Resolution{stored, false};

    // Only this one folder is searched: "/a/b.txt" renamed to "/a/c.txt" is found and marked
    // stale, but moved to "/d/b.txt" it gives nothing.
    const QString parent = QFileInfo(stored).path();
    DIR *dir = ::opendir(QFile::encodeName(parent).constData());
    if (!dir)
        return std::nullopt;
    std::optional<Resolution> found;
    const quint64 inode = blob["inode"].get<quint64>();
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_ino != inode || std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        // The root is replaced by an empty string, since joining "/" and "x" would otherwise give
        // "//x".
        const QString candidate =
            (parent == QLatin1String("/") ? QString() : parent) + QLatin1Char('/') + QFile::decodeName(entry->d_name);
        // The directory entry supplied only an inode number, so the full identity is read before
        // the candidate is accepted.
        if (const auto id = FileOps::captureIdentity(candidate); id && sameItem(*id, blob, kind)) {
            found = Resolution{candidate, true};
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace quimo::FileBookmark
