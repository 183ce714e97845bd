#pragma once

#include "store/SettingsManager.h"

namespace quimo {

// The settings object's view of the file-access layer: folder chooser,
// anchors, folder references and volume refresh. The application installs one.
class FolderAccessBridge final : public SettingsFolderAccess
{
public:
    QCoro::Task<std::optional<QString>> pickFolder() override;
    std::expected<QString, QString> approvableFolder(const QString &path) override;
    void recordGrant(const QString &path, UserDefaults &defaults) override;
    QString bookmarkKey(const QString &path) override;
    std::optional<QByteArray> makeBookmark(const QString &resolvedPath) override;
    void refreshFileAccess() override;
};

} // namespace quimo
