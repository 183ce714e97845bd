#pragma once

#include "DashboardServices.h"

#include "model/Instant.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>

namespace quimo {

class ModelContainer;
class PersistentIdentifier;

// The dashboard's greeting line and the time it reclaimed this month. The
// month's count is read on a worker whenever the store saves history; a
// count asked for before a newer one is dropped when it arrives, so the
// figures shown are always those of the last request.
class DashboardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quimo::DashboardServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(QString greeting READ greeting NOTIFY greetingChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY greetingChanged)
    Q_PROPERTY(QString dateText READ dateText NOTIFY greetingChanged)
    Q_PROPERTY(int filesThisMonth READ filesThisMonth NOTIFY countChanged)
    Q_PROPERTY(int minutesReclaimed READ minutesReclaimed NOTIFY countChanged)
    // [{value, unit}], empty for less than a minute ("Nothing.").
    Q_PROPERTY(QVariantList amount READ amount NOTIFY countChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY countChanged)
    // False until the first count arrives.
    Q_PROPERTY(bool ready READ ready NOTIFY countChanged)

public:
    explicit DashboardModel(QObject *parent = nullptr);
    ~DashboardModel() override;

    DashboardServices *services() const { return m_services; }
    void setServices(DashboardServices *services);
    QString greeting() const;
    QString userName() const;
    QString dateText() const;
    int filesThisMonth() const { return int(m_count); }
    int minutesReclaimed() const;
    QVariantList amount() const;
    QString caption() const;
    bool ready() const { return m_ready; }

    // Reads the greeting and the count afresh.
    Q_INVOKABLE void refresh();

    // History records at or after `start` that are not undone. Blocking.
    static qint64 countSince(const ModelContainer &container, Instant start);

signals:
    void servicesChanged();
    void greetingChanged();
    void countChanged();

private:
    static QCoro::Task<void> runCount(QPointer<DashboardModel> self, quint64 generation, std::shared_ptr<ModelContainer> container,
                                      Instant start);
    void onDidSave(const QStringList &entities, const QList<quimo::PersistentIdentifier> &ids);
    void scheduleCount();

    QPointer<DashboardServices> m_services;
    QString m_storeIdentifier;
    quint64 m_generation = 0;
    qint64 m_count = 0;
    bool m_ready = false;
    bool m_countScheduled = false;
};

} // namespace quimo
