#pragma once

#include <QObject>
#include <QStringList>

namespace quimo {

// One Quimo per user session. The first process holds a lock on
// $XDG_RUNTIME_DIR/quimo/quimo.lock and the D-Bus name "app.quimo.Quimo"; a later
// launch hands its arguments to the first over D-Bus and exits.
class SingleInstance : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.quimo.Quimo")
public:
    static inline const QString kServiceName = QStringLiteral("app.quimo.Quimo");
    static inline const QString kObjectPath = QStringLiteral("/app/quimo/Quimo");

    enum class Role { Primary, Secondary, Failed };

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock (and the bus name when the lock was free). A secondary has
    // forwarded `arguments` to the primary by the time this returns.
    Role claim(const QStringList &arguments);

public slots:
    // Called over D-Bus by a later launch.
    Q_SCRIPTABLE void Activate(const QStringList &arguments);

signals:
    void activated(const QStringList &arguments);

private:
    bool forward(const QStringList &arguments);
    int m_lockFd = -1;
};

} // namespace quimo
