#pragma once

#include "store/SettingsManager.h"

#include <functional>

namespace quimo {

// The settings object's view of the file-access layer: folder chooser,
// anchors, folder references and volume refresh. The application installs one.
class FolderAccessBridge final : public SettingsFolderAccess
{
public:
    // The folder chooser belongs to the screens; the application hands it in.
    using Chooser = std::function<QCoro::Task<std::optional<QString>>()>;
    explicit FolderAccessBridge(Chooser chooser);

    QCoro::Task<std::optional<QString>> pickFolder() override;
    std::expected<QString, QString> approvableFolder(const QString &path) override;
    void recordGrant(const QString &path, UserDefaults &defaults) override;
    QString bookmarkKey(const QString &path) override;
    std::optional<QByteArray> makeBookmark(const QString &resolvedPath) override;
    void refreshFileAccess() override;

private:
    Chooser m_chooser;
};

} // namespace quimo
