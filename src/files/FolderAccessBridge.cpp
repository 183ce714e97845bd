#include "FolderAccessBridge.h"

#include "ApprovedPath.h"
#include "BookmarkManager.h"
#include "FileAccessService.h"
#include "FolderApproval.h"

namespace quimo {

QCoro::Task<std::optional<QString>> FolderAccessBridge::pickFolder()
{
    co_return co_await BookmarkManager::pickFolder();
}

std::expected<QString, QString> FolderAccessBridge::approvableFolder(const QString &path)
{
    return FolderApproval::check(path);
}

void FolderAccessBridge::recordGrant(const QString &path, UserDefaults &defaults)
{
    ApprovedPath::recordGrant(path, defaults);
}

QString FolderAccessBridge::bookmarkKey(const QString &path)
{
    return BookmarkManager::hashedKey(path);
}

std::optional<QByteArray> FolderAccessBridge::makeBookmark(const QString &resolvedPath)
{
    return BookmarkManager::makeBookmark(resolvedPath);
}

void FolderAccessBridge::refreshFileAccess()
{
    FileAccessService::shared().refresh();
}

} // namespace quimo
