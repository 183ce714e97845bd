/*
 * Turns two kinds of outside change into reads of the list: a save in the followed store and a new
 * sort key in the user's settings. A matching save passes through storeSaved(), which by default
 * queues one reread(); a changed key goes straight to reorder(). The key is not held here, so the
 * sort getters read the settings each time.
 */
#include "StoredListModel.h"

#include "core/UserDefaults.h"
#include "model/ModelContainer.h"
#include "model/ObjectStoreNotifier.h"

namespace quimo {

StoredListModel::StoredListModel(SortMenu menu, QStringList entities, QObject *parent)
    : QAbstractListModel(parent), m_menu(std::move(menu)), m_entities(std::move(entities))
{
    connect(&ObjectStoreNotifier::instance(), &ObjectStoreNotifier::didSave, this, &StoredListModel::onDidSave);
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        if (key == m_menu.settingsKey) {
            emit sortKeyChanged();
            reorder();
        }
    });
}

StoredListModel::~StoredListModel() = default;

int StoredListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QString StoredListModel::storedSortKey() const
{
    return UserDefaults::standard().stringValue(m_menu.settingsKey, m_menu.fallback);
}

QString StoredListModel::sortKey() const
{
    return m_menu.rawValue(storedSortKey());
}

void StoredListModel::setSortKey(const QString &raw)
{
    // A text is stored only if reading it as a key and back gives the same text; one that would
    // read as another key is dropped. sortKeyChanged comes from the settings' own signal, not from
    // here.
    if (m_menu.rawValue(raw) == raw)
        UserDefaults::standard().setValue(m_menu.settingsKey, raw);
}

QString StoredListModel::sortIcon() const
{
    return m_menu.icon(storedSortKey());
}

QString StoredListModel::sortHelp() const
{
    return QStringLiteral("Sort: ") + m_menu.title(storedSortKey());
}

QString StoredListModel::sortTitle(const QString &raw) const
{
    return m_menu.title(raw);
}

QString StoredListModel::sortIconOf(const QString &raw) const
{
    return m_menu.icon(raw);
}

void StoredListModel::followStore(const ModelContainer *container)
{
    m_storeIdentifier = container ? container->storeIdentifier() : QString();
}

void StoredListModel::onDidSave(const QStringList &entities, const QList<PersistentIdentifier> &ids)
{
    // An empty identifier means that no store is followed. The first id stands for the whole save.
    if (m_storeIdentifier.isEmpty() || ids.isEmpty() || ids.front().storeIdentifier != m_storeIdentifier)
        return;
    for (const QString &entity : std::as_const(m_entities)) {
        if (entities.contains(entity)) {
            storeSaved();
            return;
        }
    }
}

void StoredListModel::scheduleRead()
{
    if (m_readScheduled)
        return;
    m_readScheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the read, so that a request made while reread() runs queues another one.
        m_readScheduled = false;
        reread();
    }, Qt::QueuedConnection);
}

void StoredListModel::markReady()
{
    if (m_ready)
        return;
    m_ready = true;
    emit readyChanged();
}

} // namespace quimo
