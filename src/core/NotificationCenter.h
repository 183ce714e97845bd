#pragma once

#include <QObject>
#include <QString>

namespace quimo {

// In-process notifications by name ("app.quimo.showWhatsNew",
// "app.quimo.menu.openStash", ...), for the few places where one part of the
// application announces something another part it does not know answers.
// Main thread only.
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    static NotificationCenter &instance();

    void post(const QString &name) { emit posted(name); }

signals:
    void posted(const QString &name);
};

namespace Notifications {
inline const QString showWhatsNew = QStringLiteral("app.quimo.showWhatsNew");
inline const QString menuOpenStash = QStringLiteral("app.quimo.menu.openStash");
} // namespace Notifications

} // namespace quimo
