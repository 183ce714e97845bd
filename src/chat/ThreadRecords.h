#pragma once

#include "agent/TurnValues.h"

#include "core/Json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <expected>
#include <optional>
#include <vector>

namespace quimo::chat {

// The stored form of the chat threads: one file per thread holding a
// ThreadRecord, and the index listing every thread as a ThreadStub. Decoding
// is strict (a missing or mistyped required key, a bad enumeration, UUID or
// date fails the whole record) except inside messages, which fall back field
// by field. Unknown keys are read past and not kept.

enum class ThreadTitleState { heuristic, requested, generated, failed };
enum class ThreadSeedState { pending, consumed };
QString rawValue(ThreadTitleState state);
QString rawValue(ThreadSeedState state);
std::optional<ThreadTitleState> titleStateFromRaw(const QString &raw);
std::optional<ThreadSeedState> seedStateFromRaw(const QString &raw);

// The content-reading posture a server response was made under.
struct PostureFingerprint {
    bool contentAccessEnabled = false;
    QStringList doNotReadPaths; // order matters
    bool operator==(const PostureFingerprint &) const = default;
};

// A server response chain a thread could continue. Nothing creates one yet;
// one read from a file is kept and written back until a turn drops it.
struct ServerContinuation {
    QString responseId;
    PostureFingerprint posture;
    QDateTime responseCreatedAt;
    qint64 protocolRevision = 0;
    bool operator==(const ServerContinuation &other) const;
};

struct ThreadRecord {
    qint64 schemaVersion = 1;
    QUuid id;
    QString title;
    ThreadTitleState titleState = ThreadTitleState::heuristic;
    QDateTime createdAt;
    QDateTime lastActivityAt;
    QList<agent::ChatMessage> messages;
    std::optional<ServerContinuation> continuation;
    std::optional<QString> seedContext;
    std::optional<ThreadSeedState> seedState;
    std::optional<QString> flowId;

    int userMessageCount() const;
};

struct ThreadStub {
    QUuid id;
    QString title;
    QDateTime lastActivityAt;
    qint64 messageCount = 0;
    std::optional<bool> unsupported; // true: written by a newer build

    bool isUnsupported() const { return unsupported.value_or(false); }
    static ThreadStub of(const ThreadRecord &record);
};

struct ThreadIndex {
    qint64 schemaVersion = 1;
    std::optional<QUuid> currentThreadId;
    std::vector<ThreadStub> stubs;
};

// What the records decode with: the reason when they do not.
using DecodeError = QString;

namespace ThreadCoding {

// The thread files' UUID text: canonical 36 characters, upper case.
QString uuidText(const QUuid &id);
// Only the canonical 36-character form (either case).
std::optional<QUuid> uuidFromText(QAnyStringView text);

json toJson(const ThreadRecord &record);
json toJson(const ThreadStub &stub);
json toJson(const ThreadIndex &index);
json toJson(const ServerContinuation &continuation);

std::expected<ThreadRecord, DecodeError> recordFromJson(const json &value);
std::expected<ThreadStub, DecodeError> stubFromJson(const json &value);
std::expected<ThreadIndex, DecodeError> indexFromJson(const json &value);
// The index file's bytes read straight into an index, decoded as
// `indexFromJson` decodes their parsed document; bytes that are not JSON fail
// with "index is not JSON".
std::expected<ThreadIndex, DecodeError> indexFromBytes(const QByteArray &bytes);
std::expected<ServerContinuation, DecodeError> continuationFromJson(const json &value);
// The "schemaVersion" of any object that has an integer one.
std::optional<qint64> probeSchemaVersion(const json &value);

// The files' text: compact, keys sorted, every "/" written as "\/".
QByteArray encode(const json &value);
// Nothing when the bytes are not JSON.
std::optional<json> parse(const QByteArray &bytes);

} // namespace ThreadCoding
} // namespace quimo::chat
