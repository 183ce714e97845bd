#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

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
    // A notification that carries user info ("status" and "tool" of a tool
    // call's status, for one).
    void post(const QString &name, const QVariantMap &userInfo) { emit postedWithInfo(name, userInfo); }

signals:
    void posted(const QString &name);
    void postedWithInfo(const QString &name, const QVariantMap &userInfo);
};

namespace Notifications {
inline const QString showWhatsNew = QStringLiteral("app.quimo.showWhatsNew");
inline const QString menuOpenStash = QStringLiteral("app.quimo.menu.openStash");
// The main window shows its settings screen (the tray, `quimo --settings`).
inline const QString menuOpenSettings = QStringLiteral("app.quimo.menu.openSettings");
inline const QString toolCallStatus = QStringLiteral("QuimoToolCallStatus");
} // namespace Notifications

} // namespace quimo
