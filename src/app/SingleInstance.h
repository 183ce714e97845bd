#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QEventLoop;

namespace quimo {

// One Quimo per user and home. The first process holds a lock on
// instance.lock in the data folder (whatever runtime folder a launch sees)
// and the D-Bus name "app.quimo.Quimo"; a later launch hands its arguments to
// the first over D-Bus and exits. A launch that holds the lock but whose
// request for the name stays queued is not the main one either.
class SingleInstance : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.quimo.Quimo")
public:
    static inline const QString kServiceName = QStringLiteral("app.quimo.Quimo");
    static inline const QString kObjectPath = QStringLiteral("/app/quimo/Quimo");
    // How long a later launch waits in all for the first to take its arguments.
    static constexpr int kHandOffWaitMs = 4000;

    enum class Role { Primary, Secondary, Failed, Interrupted };

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock (and the bus name when the lock was free). When the lock is
    // held, sends `arguments` to its holder once and waits at most
    // kHandOffWaitMs for the answer, running the event loop meanwhile; becomes
    // the primary if the lock comes free during that wait (the first was
    // quitting). A busy first instance takes the arguments when it is free.
    Role claim(const QStringList &arguments);

    // Ends a claim that is waiting with Role::Interrupted (for SIGINT/SIGTERM).
    void interrupt();

public slots:
    // Called over D-Bus by a later launch.
    Q_SCRIPTABLE void Activate(const QStringList &arguments);

signals:
    void activated(const QStringList &arguments);

private:
    bool tryLock();
    Role becomePrimary(const QStringList &arguments);
    // Waits at most kHandOffWaitMs for a queued name request to be granted.
    bool awaitName();
    // Runs the loop, calling `step` every kPollMs, until `step` or an
    // interruption ends it.
    void waitLooking(QEventLoop &loop, const std::function<void()> &step);
    // Leaves the queue and the lock, hands the arguments to the name's owner.
    Role yieldToOwner(const QStringList &arguments);
    Role handOff(const QStringList &arguments);
    void stopAnswering();

    int m_lockFd = -1;
    bool m_interrupted = false;
    bool m_answering = false;
    QEventLoop *m_waiting = nullptr;
};

} // namespace quimo
