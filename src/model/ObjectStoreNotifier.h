#pragma once

#include "PersistentIdentifier.h"

#include <QList>
#include <QObject>
#include <QStringList>

namespace quimo {

// The process-wide did-save notification: one didSave per committed save of
// any context, naming the record types that changed (schema order) and the
// persistent identifiers of every inserted, changed and deleted record. It is
// emitted on the saving thread; receivers on other threads get it queued.
class ObjectStoreNotifier : public QObject
{
    Q_OBJECT
public:
    static ObjectStoreNotifier &instance();

signals:
    void didSave(const QStringList &entities, const QList<quimo::PersistentIdentifier> &ids);

private:
    ObjectStoreNotifier();
};

} // namespace quimo
