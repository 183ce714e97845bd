#pragma once

#include "files/VaultManager.h"
#include "core/FileSizeText.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <expected>
#include <functional>
#include <memory>

namespace quimo {

class DataStore;
class SettingsManager;

// The Vault block: how long backups stay, how many there are and what they
// weigh, opening the folder and emptying it. The figures are read on a worker
// (a vault of many thousands of backups takes a while to list); each reading
// carries a generation, so a late answer never replaces a newer one.
class VaultSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings screen's model")
    Q_PROPERTY(qint64 fileCount READ fileCount NOTIFY figuresChanged)
    Q_PROPERTY(qint64 totalBytes READ totalBytes NOTIFY figuresChanged)
    Q_PROPERTY(QString formattedSize READ formattedSize NOTIFY figuresChanged)
    Q_PROPERTY(bool clearing READ clearing NOTIFY clearingChanged)
    Q_PROPERTY(int retentionDays READ retentionDays WRITE setRetentionDays NOTIFY retentionDaysChanged)

public:
    using Reader = std::function<std::expected<VaultManager::Stats, FileAccessError>()>;
    using Clearer = std::function<QCoro::Task<std::expected<VaultManager::Stats, QString>>()>;

    // `store` empties the records with the files; without one "Clear vault"
    // does nothing. `reader` is the figures' source (the vault folder).
    VaultSettings(SettingsManager &settings, std::shared_ptr<DataStore> store, QObject *parent = nullptr);
    ~VaultSettings() override;

    qint64 fileCount() const { return m_stats.fileCount; }
    qint64 totalBytes() const { return m_stats.totalBytes; }
    QString formattedSize() const { return FileSizeText::text(m_stats.totalBytes); }
    bool clearing() const { return m_clearing; }
    int retentionDays() const;
    void setRetentionDays(int days);

    // Reads the figures again (when the tab comes on screen).
    Q_INVOKABLE void reload();
    // Empties the vault, then shows the figures that are left.
    Q_INVOKABLE void clear();
    Q_INVOKABLE void openVault();

    // For tests: where the figures and the clearing come from.
    void setReaderForTesting(Reader reader) { m_reader = std::move(reader); }
    void setClearerForTesting(Clearer clearer) { m_clearer = std::move(clearer); }
    quint64 generation() const { return m_generation; }

signals:
    void figuresChanged();
    void clearingChanged();
    void retentionDaysChanged();

private:
    QCoro::Task<void> read(quint64 generation);
    QCoro::Task<void> runClear();
    void apply(quint64 generation, const VaultManager::Stats &stats);

    SettingsManager &m_settings;
    std::shared_ptr<DataStore> m_store;
    Reader m_reader;
    Clearer m_clearer;
    VaultManager::Stats m_stats;
    quint64 m_generation = 0;
    bool m_clearing = false;
    // Lets the running coroutines notice that this object is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quimo
