#pragma once

#include "model/PersistentIdentifier.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quimo {

class ModelContainer;

// What the screens' lists of stored records share. A list follows the saves
// of one store and reads again once, however many saves of the records it
// lists land in one turn of the event loop. Each read carries a generation;
// one that a newer read overtook is dropped when it arrives. The list is not
// `ready` until its first read arrived (it is then still empty but not known
// to be). Its order is a key kept in the user's settings and offered as a
// menu; an unknown stored text reads as the menu's fallback.
class StoredListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString sortKey READ sortKey WRITE setSortKey NOTIFY sortKeyChanged)
    Q_PROPERTY(QString sortIcon READ sortIcon NOTIFY sortKeyChanged)
    Q_PROPERTY(QString sortHelp READ sortHelp NOTIFY sortKeyChanged)
    Q_PROPERTY(QStringList sortKeys READ sortKeys CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    // The order's menu: where the key is kept, the raw value an unknown text
    // reads as, the keys offered, and the listing's readings of a raw value.
    struct SortMenu {
        QString settingsKey;
        QString fallback;
        QStringList keys;
        QString (*rawValue)(const QString &raw); // of the key the text reads as
        QString (*icon)(const QString &raw);
        QString (*title)(const QString &raw);

        // The menu of a listing that reads a raw value as a key (`fromRaw`)
        // and names a key's raw value, icon and title.
        template <auto fromRaw, auto rawValueOf, auto iconOf, auto titleOf>
        static SortMenu of(QString settingsKey, QString fallback, QStringList keys)
        {
            return {std::move(settingsKey), std::move(fallback), std::move(keys),
                    [](const QString &raw) { return rawValueOf(fromRaw(raw)); },
                    [](const QString &raw) { return iconOf(fromRaw(raw)); },
                    [](const QString &raw) { return titleOf(fromRaw(raw)); }};
        }
    };

    ~StoredListModel() override;

    // The rows shown.
    virtual int count() const = 0;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;

    // The stored raw value read as a key.
    QString sortKey() const;
    // Only the menu's own keys are stored; the menu offers nothing else.
    void setSortKey(const QString &raw);
    QString sortIcon() const;
    QString sortHelp() const;
    QStringList sortKeys() const { return m_menu.keys; }
    Q_INVOKABLE QString sortTitle(const QString &raw) const;
    Q_INVOKABLE QString sortIconOf(const QString &raw) const;
    bool ready() const { return m_ready; }

signals:
    void sortKeyChanged();
    void countChanged();
    void readyChanged();

protected:
    // `entities`: the records whose saves make the list read again.
    StoredListModel(SortMenu menu, QStringList entities, QObject *parent);

    // The stored raw value, not yet read as a key.
    QString storedSortKey() const;
    // Takes the services the application hands in and follows the saves of
    // their store; false (and nothing done) when they are those held.
    template <typename Services>
    bool adoptServices(QPointer<Services> &held, Services *services)
    {
        if (held == services)
            return false;
        held = services;
        followStore(services ? services->container.get() : nullptr);
        return true;
    }
    // Follows the saves of the container's store (of none without one).
    void followStore(const ModelContainer *container);
    const QString &storeIdentifier() const { return m_storeIdentifier; }
    // A new read starts: the generation it carries. Whatever is still on its
    // way was asked for before it and is dropped when it arrives.
    quint64 nextGeneration() { return ++m_generation; }
    bool isCurrent(quint64 generation) const { return m_generation == generation; }
    // Reads again when the event loop turns; one read however often asked.
    void scheduleRead();
    bool readScheduled() const { return m_readScheduled; }
    // A read arrived.
    void markReady();

    // The scheduled read.
    virtual void reread() = 0;
    // The followed store saved records of the listed entities.
    virtual void storeSaved() { scheduleRead(); }
    // The order changed in the settings.
    virtual void reorder() { reread(); }

private:
    void onDidSave(const QStringList &entities, const QList<quimo::PersistentIdentifier> &ids);

    SortMenu m_menu;
    QStringList m_entities;
    QString m_storeIdentifier;
    quint64 m_generation = 0;
    bool m_readScheduled = false;
    bool m_ready = false;
};

} // namespace quimo
