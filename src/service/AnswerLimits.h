#pragma once

#include <QString>
#include <QtGlobal>

namespace quimo::AnswerLimits {

// How much of an answer of the hosted service the client takes in. Each body
// cap is the largest legitimate answer of its endpoint with ample room; an
// answer that passes it (or announces a length past it) ends the call with
// ProxyError::answerTooLarge instead of being held in memory.

inline constexpr qint64 kKiB = 1024;
inline constexpr qint64 kMiB = 1024 * kKiB;

// "/v2/sort": the model's content blocks of one round and its usage. Its
// longest replies (a respond call listing a few hundred moves) are some tens
// of kilobytes.
inline constexpr qint64 kSortReply = 4 * kMiB;
// "/v2/thread/title", "/v2/thread/handoff", "/v2/voice-cleanup", "/v2/stt":
// one line, a hand-off summary, or the transcript of a recording of a few
// minutes: a few kilobytes of text.
inline constexpr qint64 kTextReply = 1 * kMiB;
// "/v2/project-builder/...": folder and rule drafts as free-form JSON, a few
// hundred kilobytes at most.
inline constexpr qint64 kProjectBuilderReply = 8 * kMiB;
// "/v1/version", "/v1/bug-report", "/v2/file-insight", and the body of any
// answer that is not a success (an error text or a short JSON object).
inline constexpr qint64 kSmallReply = 64 * kKiB;
// Paths not named here: as large as the largest plain answer above.
inline constexpr qint64 kOtherReply = kProjectBuilderReply;

// "/v2/sort/stream", "/v2/chat/stream": all events of one streamed round. A
// round streams well under a megabyte of deltas; the room covers a very long
// answer. The stream is never held whole: see kStreamWindow.
inline constexpr qint64 kEventStream = 64 * kMiB;
// One event of a stream: a single delta or the completed answer, which
// repeats a round's output once.
inline constexpr qint64 kEvent = 8 * kMiB;

// Bytes of a streamed body taken from the network but not yet by its reader.
// When the reader falls behind, reading stops here, the network layer holds
// at most kReadBuffer more and the server is held back by the connection.
inline constexpr qint64 kStreamWindow = 1 * kMiB;
inline constexpr qint64 kReadBuffer = 256 * kKiB;

// The body cap of an endpoint, by its path.
qint64 forPath(const QString &path);

} // namespace quimo::AnswerLimits
