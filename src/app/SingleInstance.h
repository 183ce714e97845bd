#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class QEventLoop;

namespace quimo {

// One Quimo per user and home. The first process holds a lock on
// instance.lock in the data folder (whatever runtime folder a launch sees),
// with its process id written in it, and the D-Bus name "app.quimo.Quimo"; a
// later launch hands its arguments over D-Bus to the name's owner, when that
// owner is the lock's holder, and exits. Another owner of the name is an
// impostor (or a Quimo of another home): the lock's holder starts anyway and
// says so, and a later launch tells it nothing and says so.
class SingleInstance : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.quimo.Quimo")
public:
    static inline const QString kServiceName = QStringLiteral("app.quimo.Quimo");
    static inline const QString kObjectPath = QStringLiteral("/app/quimo/Quimo");
    // How long a later launch waits in all for the first to take its arguments.
    static constexpr int kHandOffWaitMs = 4000;

    // NoDataFolder: the data folder, which holds the lock and the store,
    // cannot be opened or the lock made in it (a read-only or full disk, a
    // folder that is not the user's alone).
    enum class Role { Primary, Secondary, Failed, Interrupted, NoDataFolder };

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock (and the bus name when the lock was free). When the lock is
    // held, sends `arguments` to its holder (the name's owner, when that is
    // the process the lock names; else Failed, said plainly) once and waits at most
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
    Role becomePrimary();
    // Waits at most kHandOffWaitMs for a queued name request to be granted.
    bool awaitName();
    // Runs the loop, calling `step` every kPollMs, until `step` or an
    // interruption ends it.
    void waitLooking(QEventLoop &loop, const std::function<void()> &step);
    // The process id written in the lock by its holder (when the lock is a
    // plain file of this user's), and the bus name's owner as the bus knows
    // it: its connection, which a call is addressed to, and its process.
    struct Owner {
        QString connection;
        qint64 pid = 0;
    };
    std::optional<qint64> lockHolder() const;
    std::optional<Owner> nameOwner() const;
    Role handOff(const QStringList &arguments);
    void stopAnswering();

    int m_lockFd = -1;
    bool m_interrupted = false;
    bool m_answering = false;
    QEventLoop *m_waiting = nullptr;
};

} // namespace quimo
