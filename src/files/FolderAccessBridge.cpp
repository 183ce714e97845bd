/*
 * Forwards the settings object's folder requests to the file-access functions that do the work,
 * holding no state but the chooser given at construction.
 */
#include "FolderAccessBridge.h"

#include "ApprovedPath.h"
#include "BookmarkManager.h"
#include "FileAccessService.h"
#include "FolderApproval.h"

namespace quimo {

FolderAccessBridge::FolderAccessBridge(Chooser chooser)
    : m_chooser(std::move(chooser))
{
}

QCoro::Task<std::optional<QString>> FolderAccessBridge::pickFolder()
{
    // Calling an empty std::function throws std::bad_function_call, so without a chooser the
    // answer is nothing.
    if (!m_chooser)
        co_return std::nullopt;
    co_return co_await m_chooser();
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
