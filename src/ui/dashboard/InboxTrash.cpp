#include "InboxTrash.h"

#include "arrival/DetectedFile.h"
#include "core/FileOps.h"
#include "files/CheckedPath.h"
#include "files/FileAccessPolicy.h"
#include "files/VaultManager.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/VaultRecord.h"
#include "platform/Trash.h"
#include "ui/history/HistoryRowText.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

namespace quimo::InboxTrash {

namespace {

QString homeForm(const QString &folder)
{
    const QString home = QDir::homePath();
    if (folder == home)
        return QStringLiteral("~");
    if (folder.startsWith(home + u'/'))
        return u'~' + folder.mid(home.size());
    return folder;
}

QString describe(const FileAccessError &error)
{
    return error.isRefusal() ? QStringLiteral("refused by the access gate") : error.message;
}

} // namespace

std::expected<QString, QString> trash(const ModelContainer &container, const QString &path, int vaultRetentionDays)
{
    // Judged once: the copy, the check and the trash below all go through
    // the folder the gate held, so a folder on the way swapped for a link
    // meanwhile leads none of them anywhere else.
    const auto checked = CheckedPath::permitted(path);
    if (!checked)
        return std::unexpected(QStringLiteral("not permitted: %1").arg(path));
    if (checked->heldFolder() < 0)
        return std::unexpected(describe(FileAccessPolicy::notHeld(*checked, QStringLiteral("open folder")).error()));
    // The entry itself, no link followed: the file that is copied is the one
    // that goes to the Trash.
    struct stat held;
    auto file = FileOps::openRegularFile(checked->heldFolder(), checked->heldName(), &held);
    if (!file)
        return std::unexpected(file.error().message);
    if (auto same = checked->sameEntry(); !same)
        return std::unexpected(same.error().message);
    // The Trash may be emptied at once: its only copy then is this backup.
    auto backup = VaultManager::backupOpenFile(file->get(), path, VaultManager::BackupSync::beforeReturn);
    if (!backup)
        return std::unexpected(describe(backup.error()));
    struct stat now;
    if (::fstatat(checked->heldFolder(), checked->heldName().constData(), &now, AT_SYMLINK_NOFOLLOW) != 0
        || now.st_dev != held.st_dev || now.st_ino != held.st_ino) {
        VaultManager::deleteVaultFile(backup->vaultFilename);
        return std::unexpected(QStringLiteral("the file changed before it could be trashed: %1").arg(path));
    }
    QString trashed;
    if (auto moved = FileAccessPolicy::trashItem(*checked, &trashed); !moved) {
        VaultManager::deleteVaultFile(backup->vaultFilename);
        return std::unexpected(describe(moved.error()));
    }

    const QFileInfo info(path);
    const Instant at = Instant::now();
    HistoryEntry::Init init;
    init.id = QUuid::createUuid();
    init.filename = info.fileName();
    init.fileExtension = nameExtension(info.fileName());
    init.fileSize = qint64(held.st_size);
    init.sourcePath = homeForm(info.absolutePath());
    init.destinationPath = QFileInfo(trashed).absolutePath();
    init.trigger = RoutingTrigger::inbox;
    init.action = HistoryAction::trash;
    // Only a file with a copy in the vault can come back from here.
    if (!backup->isLargeFile)
        init.ruleType = HistoryRowText::kInboxTrash;
    init.currentFilePath = trashed;
    // The file as it lies in the Trash, so that an undo puts back this very
    // file and never another that took its place there.
    if (const auto there = FileOps::captureIdentity(trashed)) {
        init.identityDeviceId = QString::number(there->filesystemId);
        init.identityFileId = QString::number(there->inode);
        init.identityFileSize = there->size;
        init.identityModifiedAt = Instant::fromNanoseconds(there->modificationTimeNs);
    }
    init.timestamp = at;
    VaultRecord record(QUuid::createUuid(), path, backup->vaultFilename, qint64(held.st_size), backup->isLargeFile, at,
                       at.addSeconds(qint64(vaultRetentionDays) * 86400), std::nullopt);
    HistoryEntry entry(init);
    // A file leaves the inbox only with a record that History can read: one
    // that cannot be written takes the file back out of the Trash.
    const auto unrecorded = [&](const QString &why) -> std::unexpected<QString> {
        auto item = TrashItem::hold(trashed);
        const auto there = item ? item->identity() : std::unexpected(FileOpError{ENOENT, QString()});
        if (item && there && there->device == FileOps::identityDevice(held.st_dev) && there->inode == quint64(held.st_ino)
            && item->takeBack(*there, checked->heldFolder(), checked->heldName())) {
            VaultManager::deleteVaultFile(backup->vaultFilename);
            return std::unexpected(QStringLiteral("its History record couldn’t be written (%1), so it was put back where it was").arg(why));
        }
        return std::unexpected(QStringLiteral("its History record couldn’t be written (%1); the file is in the Trash at %2")
                                   .arg(why, trashed));
    };
    auto context = container.makeContext();
    if (!context)
        return unrecorded(context.error().message);
    (*context)->insert(record);
    entry.setVaultRecord(record);
    (*context)->insert(entry);
    if (auto saved = (*context)->save(); !saved)
        return unrecorded(saved.error().message);
    return trashed;
}

} // namespace quimo::InboxTrash
