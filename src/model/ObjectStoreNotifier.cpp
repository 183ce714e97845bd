#include "ObjectStoreNotifier.h"

#include <QCoreApplication>
#include <QThread>

namespace quimo {

ObjectStoreNotifier::ObjectStoreNotifier()
{
    qRegisterMetaType<quimo::PersistentIdentifier>();
    qRegisterMetaType<QList<quimo::PersistentIdentifier>>();
    // Lives on the main thread whatever thread first asked for it, so that
    // queued connections to it behave the same in every process.
    if (QCoreApplication *app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
}

ObjectStoreNotifier &ObjectStoreNotifier::instance()
{
    static ObjectStoreNotifier *notifier = new ObjectStoreNotifier;
    return *notifier;
}

} // namespace quimo
