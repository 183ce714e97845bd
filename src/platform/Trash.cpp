#include "Trash.h"

#include "core/FileName.h"
#include "core/ReadUpTo.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo {

namespace {

FileOpError trashError(const char *what, int code)
{
    return FileOpError{code, QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(code)))};
}

// A record is a few lines; one far larger is not a record of ours to read.
constexpr qsizetype kTrashRecordLimit = 64 * 1024;

} // namespace

TrashItem::TrashItem(FileOps::Descriptor files, FileOps::Descriptor info, QByteArray slot)
    : m_files(std::move(files)), m_info(std::move(info)), m_slot(std::move(slot))
{
}

std::optional<TrashItem> TrashItem::hold(const QString &trashedPath)
{
    const QByteArray path = FileName::encode(trashedPath);
    const qsizetype slash = path.lastIndexOf('/');
    if (slash <= 0 || slash + 1 == path.size())
        return std::nullopt;
    const QByteArray slot = path.mid(slash + 1);
    const QByteArray filesPath = path.left(slash);
    if (slot == "." || slot == ".." || !filesPath.endsWith("/files"))
        return std::nullopt;
    const QByteArray trashPath = filesPath.left(filesPath.size() - 6);
    if (trashPath.isEmpty())
        return std::nullopt;
    // The trash's own place as it is now, with the links of the folders
    // above it resolved once; from here on it is held.
    char resolved[PATH_MAX];
    if (!::realpath(trashPath.constData(), resolved))
        return std::nullopt;
    auto trash = FileOps::openDirectoryNoLinks(AT_FDCWD, QFile::decodeName(resolved));
    if (!trash)
        return std::nullopt;
    auto files = FileOps::openDirectoryNoLinks(trash->get(), QStringLiteral("files"));
    if (!files)
        return std::nullopt;
    auto info = FileOps::openDirectoryNoLinks(trash->get(), QStringLiteral("info"));
    return TrashItem(std::move(*files), info ? std::move(*info) : FileOps::Descriptor(), slot);
}

std::expected<FileIdentity, FileOpError> TrashItem::identity() const
{
    return FileOps::captureIdentityAt(m_files.get(), m_slot);
}

std::expected<FileOps::Descriptor, FileOpError> TrashItem::openFile() const
{
    return FileOps::openRegularFile(m_files.get(), m_slot);
}

std::expected<void, FileOpError> TrashItem::takeBack(const FileIdentity &expected, int dir, const QByteArray &name)
{
    if (auto moved = FileOps::renameNoReplaceAt(m_files.get(), m_slot, dir, name); !moved)
        return moved;
    // The slot's name was read before the rename: what left is checked on
    // the far side, and anything else goes back where it was.
    const auto landed = FileOps::captureIdentityAt(dir, name);
    if (!landed || landed->device != expected.device || landed->inode != expected.inode) {
        if (auto back = FileOps::renameNoReplaceAt(dir, name, m_files.get(), m_slot); !back)
            return std::unexpected(FileOpError{back.error().code, back.error().message, true});
        return std::unexpected(trashError("take back from the Trash", EBUSY));
    }
    removeRecord();
    return {};
}

void TrashItem::removeRecord()
{
    if (!m_info.valid())
        return;
    const QByteArray record = m_slot + ".trashinfo";
    struct stat st {};
    if (::fstatat(m_info.get(), record.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        ::unlinkat(m_info.get(), record.constData(), 0);
}

void TrashItem::forgetGoneItem(const QString &originalPath)
{
    if (!m_info.valid())
        return;
    struct stat st {};
    if (::fstatat(m_files.get(), m_slot.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
        return;
    auto record = FileOps::openRegularFile(m_info.get(), m_slot + ".trashinfo");
    if (!record)
        return;
    const QByteArray text = readUpTo(record->get(), kTrashRecordLimit + 1);
    if (text.size() > kTrashRecordLimit)
        return;
    // "Path=" is the item's original place, percent-encoded: absolute in the
    // home trash, relative to the disk's top folder in a trash of its own.
    for (const QByteArray &line : text.split('\n')) {
        if (!line.startsWith("Path="))
            continue;
        const QString said = FileName::decode(QByteArray::fromPercentEncoding(line.mid(5).trimmed()));
        const bool same = said.startsWith(u'/') ? said == originalPath : originalPath.endsWith(u'/' + said);
        if (same)
            removeRecord();
        return;
    }
}

} // namespace quimo
