/*
 * Shows the vault's figures and clears it, with both kinds of work awaited as coroutines. Readings
 * and clearings draw on one generation counter, and apply() takes a result only if nothing newer
 * has begun. The shared m_alive flag lets a coroutine that resumes after destruction stop before
 * touching a member.
 */
#include "VaultSettings.h"

#include "core/Async.h"
#include "core/Log.h"
#include "files/FileRevealer.h"
#include "files/VaultClearing.h"
#include "store/SettingsManager.h"

namespace quimo {

VaultSettings::VaultSettings(SettingsManager &settings, std::shared_ptr<DataStore> store, QObject *parent)
    : QObject(parent), m_settings(settings), m_store(std::move(store)), m_reader([] { return VaultManager::vaultStats(); })
{
    // Without a store m_clearer stays empty, and clear() then does nothing. The function holds its
    // own share of the store.
    if (m_store)
        m_clearer = [store = m_store] { return VaultManager::clearVault(*store); };
    connect(&settings, &SettingsManager::vaultRetentionDaysChanged, this, &VaultSettings::retentionDaysChanged);
}

VaultSettings::~VaultSettings()
{
    *m_alive = false;
}

int VaultSettings::retentionDays() const { return m_settings.vaultRetentionDays(); }
void VaultSettings::setRetentionDays(int days) { m_settings.setVaultRetentionDays(days); }

void VaultSettings::reload()
{
    read(++m_generation);
}

QCoro::Task<void> VaultSettings::read(quint64 generation)
{
    const std::shared_ptr<bool> alive = m_alive;
    auto reading = runOnWorker(m_reader);
    const auto stats = co_await reading;
    if (!*alive)
        co_return;
    // A failed reading leaves the figures as they were.
    if (stats)
        apply(generation, *stats);
}

void VaultSettings::apply(quint64 generation, const VaultManager::Stats &stats)
{
    // Equal figures are passed over too, so figuresChanged is emitted only for a real change.
    if (generation != m_generation || stats == m_stats)
        return;
    m_stats = stats;
    emit figuresChanged();
}

void VaultSettings::clear()
{
    if (m_clearing || !m_clearer)
        return;
    runClear();
}

QCoro::Task<void> VaultSettings::runClear()
{
    const std::shared_ptr<bool> alive = m_alive;
    // Set before the first co_await, so a second clear() meanwhile returns at once.
    m_clearing = true;
    emit clearingChanged();
    // Readings begun before the clearing must not show the old figures after it.
    const quint64 generation = ++m_generation;
    auto clearing = m_clearer();
    const auto after = co_await clearing;
    if (!*alive)
        co_return;
    // The flag is lowered whether or not the clearing succeeded, so it can be tried again after a
    // failure.
    m_clearing = false;
    emit clearingChanged();
    if (after)
        apply(generation, *after);
    else
        Log::error(QStringLiteral("Vault"), QStringLiteral("clearing failed: %1").arg(after.error()));
}

void VaultSettings::openVault()
{
    if (VaultManager::ensureVaultDirectory())
        FileRevealer::openFolderInFileManagerAndActivate(VaultManager::vaultDirectory());
}

} // namespace quimo
