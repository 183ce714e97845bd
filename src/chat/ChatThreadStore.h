#pragma once

#include "ThreadRecords.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <optional>
#include <vector>

namespace quimo::chat {

// The chat threads on disk: "index.json" and one file per thread in a 0700
// folder (by default "ChatThreads" in our data folder), every file 0600 and
// written whole through a temporary file that replaces it, under a lock that
// keeps two stores over one folder from writing at once. Works through one
// descriptor of the folder held for the store's life. At start the index is
// checked against the thread files without reading those the index lists:
// an unusable index is set aside and kept, damaged thread files go to
// "quarantine" and are kept, files of a newer build are listed but never
// touched, and a file the index does not know is read only below a size
// limit (a larger one is listed untitled until it is opened). Main thread only; nothing throws;
// failures are logged and absorbed.
class ChatThreadStore
{
public:
    static constexpr qint64 kSchemaVersion = 1;
    static constexpr int kRetention = 30;
    static constexpr qint64 kStartReadLimit = qint64(8) << 20;

    explicit ChatThreadStore(std::optional<QString> directory = std::nullopt);
    ~ChatThreadStore();
    ChatThreadStore(const ChatThreadStore &) = delete;
    ChatThreadStore &operator=(const ChatThreadStore &) = delete;
    // Opened on one thread (the start's, beside the window's loading) and
    // handed to the engine on another.
    ChatThreadStore(ChatThreadStore &&other) noexcept;
    ChatThreadStore &operator=(ChatThreadStore &&) = delete;

    static QString defaultDirectory();
    QString directory() const { return m_directory; }

    const ThreadIndex &index() const { return m_index; }
    void setCurrentThreadId(const std::optional<QUuid> &id) { m_index.currentThreadId = id; }

    std::optional<ThreadRecord> loadThread(const QUuid &id);
    bool isSupported(const QUuid &id) const;
    void makeCurrent(const QUuid &id);
    void clearCurrentPointer(const QString &caller);
    // Forgets the current thread here only: the index on disk changes with the
    // next write. Until then a new start finds the same pointer and parks it
    // the same way, so nothing is lost by not syncing the disk for it.
    void parkCurrent();
    std::vector<ThreadStub> recentStubs() const;
    std::optional<ThreadStub> currentStub() const;

    bool writeThreadFile(const ThreadRecord &record);
    void upsertStub(const ThreadRecord &record);
    bool writeIndex();
    void pruneBeyondRetention();

    // The file name of a thread: as the folder listed it at start, else the
    // canonical upper-case UUID text and ".json".
    QString fileNameFor(const QUuid &id) const;

    // The seconds of the set-aside and quarantine names (tests fix them;
    // empty restores the real clock).
    static void setClockForTesting(std::function<qint64()> secondsSinceEpoch);

private:
    void loadAndReconcileIndex();
    std::expected<QByteArray, QString> readFile(const QString &name) const;
    std::expected<void, QString> writeFile(const QString &name, const QByteArray &bytes);
    // The writers' lock of the folder, held while the descriptor is open
    // (-1 when it can't be taken).
    int lockWriters() const;
    // Removes the temporary files of saves a crash cut short.
    void sweepTemporaries(const QList<QByteArray> &names);
    // Moves the file into "quarantine" (never replacing anything there).
    bool quarantine(const QString &name);
    std::optional<QDateTime> modificationDate(const QString &name) const;
    static qint64 stamp();

    QString m_directory;
    int m_dirFd = -1;
    ThreadIndex m_index;
    QHash<QUuid, QString> m_fileNames;
    // An unusable index that could not be set aside is never written over.
    bool m_indexWithheld = false;
};

} // namespace quimo::chat
