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
        unsigned mode = 0;      // st_mode as last read through a descriptor on it (0: not read)

        // The file at `path` as it is now (canonical path, device and inode),
        // or none when it is missing, unreadable or outside the approved and
        // inbox folders. Blocking.
        static std::optional<File> read(const QString &path);
        // "device:inode", the identity compared everywhere.
        QString key() const;
    };
    // (operation id, status, tool); called on the reporting thread.
    using Progress = std::function<void(const QUuid &, const QString &, const QString &)>;

    ArrivalOperation(bool hotkey, Progress progress);

    const QUuid &id() const { return m_id; }
    bool hotkey() const { return m_hotkey; }

    // Records the files with their device and inode numbers. Blocking (file
    // system calls): run it off the main thread.
    // A path that cannot be read is remembered as missing.
    void capture(const QStringList &paths, const QSet<QString> &stablePaths);
    // Appends files known from elsewhere (the current places of receipts).
    void seed(const QList<File> &files);
    QList<File> files() const;
    // A reported move could not be confirmed.
    bool isUnresolved() const;
    // The files where they are now, each identity once and with its mode as
    // read now; none when a path was missing, a move unconfirmed, or a file
    // is no longer the one recorded. Blocking.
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
    bool m_unresolved = false; // set once, never cleared
};

} // namespace quimo
