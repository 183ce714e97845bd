#pragma once

#include "EngineLinks.h"

#include "agent/SortRun.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <mutex>
#include <optional>

namespace quimo {

// The operation behind one banner flow: the files it works on (followed by
// identity across the agent's moves) and the way its live status reaches the
// banner. The engine accepts reports only from its current operation, so a
// replaced flow cannot change the banner.
class ArrivalOperation final : public NotificationOperation, public agent::SortOperationContext
{
public:
    struct File {
        QString path;
        quint64 device = 0;
        quint64 inode = 0;
        bool stable = false;
        bool committed = false; // a move of the file was reported
    };
    // (operation id, status, tool); called on the reporting thread.
    using Progress = std::function<void(const QUuid &, const QString &, const QString &)>;

    ArrivalOperation(bool hotkey, Progress progress);

    const QUuid &id() const { return m_id; }
    bool hotkey() const { return m_hotkey; }

    // Records the files with their device and inode numbers. Blocking (file
    // system calls): run it off the main thread.
    void capture(const QStringList &paths, const QSet<QString> &stablePaths);
    QList<File> files() const;
    // The files where they are now, each once; none when a file was withdrawn
    // or is no longer the file that was recorded.
    std::optional<QList<File>> resolved() const;

    void withdraw(const QString &path) override;
    void report(const QString &status, const QString &tool) override;
    void moved(const QString &source, const QString &destination, quint64 device, quint64 inode) override;

private:
    const QUuid m_id = QUuid::createUuid();
    const bool m_hotkey;
    const Progress m_progress;
    mutable std::mutex m_lock;
    QList<File> m_files;
    QSet<QString> m_missing;
};

} // namespace quimo
