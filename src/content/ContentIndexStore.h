#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <expected>
#include <memory>
#include <optional>
#include <vector>

namespace quimo {

class SqliteConnection;

// One row of the content index.
struct IndexedDocument {
    enum class Kind { document, image };
    QString path; // canonical path, the key of the index
    QString contentSHA256;
    Kind kind = Kind::document;
    std::optional<QString> docText;
    std::optional<QString> imageText;
    std::optional<QString> imageDescription;
    qint64 sizeBytes = 0;
    double mtime = 0;
    double indexedAt = 0;
    QString extractor;
    // An image or PDF without text: why, and the readers' version then.
    std::optional<QString> noTextReason;
    QString readerVersion;

    static QString kindName(Kind kind);
    bool operator==(const IndexedDocument &) const = default;
};

struct ContentSearchHit {
    QString path;
    QString kind;
    QString snippet;
    qint64 sizeBytes = 0;
    double mtime = 0;
    bool operator==(const ContentSearchHit &) const = default;
};

struct StoredDocumentText {
    QString text;
    qint64 sizeBytes = 0;
    double mtime = 0;
    QString extractor;
};

struct ContentIndexError {
    QString message;
};

// The content index file: its schema and every SQL statement that touches it.
// The indexer owns the one writer instance; the file tools read through the
// static operations, each on a short-lived read-only connection of its own.
//
// Removed content must not linger in the file: the database zeroes what it
// frees (secure_delete), the full-text index is merged after removals so no
// old segment keeps a token, and the file gives back its free pages
// (incremental vacuum) after the write-ahead log is checkpointed away.
class ContentIndexStore
{
public:
    // <data folder>/content-index.db; the folder is made when missing.
    static QString defaultPath();

    // Opens (creating and migrating when needed) the writer connection.
    static std::expected<std::unique_ptr<ContentIndexStore>, ContentIndexError> open(const QString &path = defaultPath());
    ~ContentIndexStore();
    ContentIndexStore(const ContentIndexStore &) = delete;
    ContentIndexStore &operator=(const ContentIndexStore &) = delete;

    const QString &path() const { return m_path; }

    // A row with exactly this path, size and modification time exists, and
    // it has text or was read by the readers of `readerVersion` (when given).
    bool isUpToDate(const QString &path, qint64 sizeBytes, double mtime, const QString &readerVersion = {}) const;
    // The file was read before at this size and modification time and gave
    // no text: it is not read again until it changes.
    bool isKnownUnreadable(const QString &path, qint64 sizeBytes, double mtime) const;

    std::expected<void, ContentIndexError> upsert(const IndexedDocument &document);
    // All in one transaction: the full-text index is far cheaper to update
    // for many documents at once than for each on its own.
    std::expected<void, ContentIndexError> upsertAll(const std::vector<IndexedDocument> &documents);
    // Records that the file gives no text, and why, and drops any text kept for it.
    std::expected<void, ContentIndexError> markUnreadable(const QString &path, qint64 sizeBytes, double mtime,
                                                          const QString &reason = kReasonNoText);

    // Before a file goes to the extractor it is recorded as in progress (as
    // an unreadable file with that reason, keeping any older text). The
    // application's end is not the file's fault (the reader is a child of its
    // own): the next start reads such a file once more, and only a file whose
    // second reading was interrupted too is not tried again until it changes.
    // A text or an unreadable record replaces it.
    std::expected<void, ContentIndexError> markInProgress(const QString &path, qint64 sizeBytes, double mtime);
    // Forgets the in-progress record of a reading that was called off.
    std::expected<void, ContentIndexError> clearInProgress(const QString &path);
    // In-progress records left by an earlier process: a first reading's is to
    // be read again (kReasonToReadAgain), a second's becomes unreadable with
    // kReasonInterrupted. Records of a reader that could not start go.
    std::expected<void, ContentIndexError> settleInterrupted();
    // Why the file is recorded unreadable; nothing when it is not.
    std::optional<QString> unreadableReason(const QString &path) const;

    static inline const QString kReasonNoText = QStringLiteral("no text");
    static inline const QString kReasonInProgress = QStringLiteral("in progress");
    static inline const QString kReasonInProgressAgain = QStringLiteral("in progress again");
    static inline const QString kReasonToReadAgain = QStringLiteral("interrupted, to be read again");
    static inline const QString kReasonInterrupted = QStringLiteral("reading did not finish");
    static inline const QString kReasonReaderNotStarted = QStringLiteral("the document reader could not be started");

    std::expected<QStringList, ContentIndexError> imagePathsNeedingLabels() const;
    std::expected<void, ContentIndexError> setImageLabels(const QString &path, const std::optional<QString> &description);

    int documentCount() const;

    // Rows (and remembered unreadable files) outside every root / at or under
    // one of the roots / under `root` and not in `seenPaths`. Each compacts
    // the file after deleting, so nothing removed stays on disk.
    std::expected<void, ContentIndexError> purgeRows(const QStringList &notUnderRoots);
    std::expected<void, ContentIndexError> purgeRowsUnder(const QStringList &roots);
    std::expected<void, ContentIndexError> reconcile(const QString &root, const QSet<QString> &seenPaths);

    // Removes the database file and its companions. For when content reading
    // is switched off: nothing of what was read may stay behind.
    static void deleteFiles(const QString &path = defaultPath());

    // Readers. None creates the file; every failure is an empty answer.
    static std::vector<ContentSearchHit> searchReadOnly(const QStringList &keywords, int limit,
                                                        const QString &path = defaultPath());
    static std::vector<std::vector<ContentSearchHit>> searchReadOnlyBatch(const std::vector<QStringList> &groups,
                                                                          int limitPerQuery,
                                                                          const std::optional<QString> &within = {},
                                                                          const QString &path = defaultPath());
    static std::optional<StoredDocumentText> documentTextReadOnly(const QString &documentPath,
                                                                  const QString &path = defaultPath());

    // The FTS5 match expression of one keyword group; empty when no keyword
    // has a letter or digit in it. Keywords are folded like the index (ß as
    // ss); one with Chinese or Japanese characters matches their pairs.
    static QString matchExpression(const QStringList &keywords);
    // What the full-text index is given for a text: ß folded to ss, and
    // after the text every run of Chinese or Japanese characters as
    // overlapping pairs, since the tokenizer keeps a whole run as one word.
    static QString indexForm(const QString &text);

private:
    ContentIndexStore(std::shared_ptr<SqliteConnection> connection, QString path);
    std::expected<void, ContentIndexError> deletePaths(const QStringList &paths);
    std::expected<void, ContentIndexError> compact();
    std::expected<QStringList, ContentIndexError> pathsAtOrUnder(const QString &root) const;

    std::shared_ptr<SqliteConnection> m_db;
    QString m_path;
};

} // namespace quimo
