#pragma once

#include "core/Json.h"
#include "service/QuimoResponse.h"
#include "service/SortRequestBody.h"
#include "service/WireError.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>
#include <vector>

namespace quimo::ModelService {

// The body bytes of one sort round: compact JSON with the keys of every object
// sorted, messages included. The request signature is made over exactly these
// bytes, so they are posted unchanged. Each message must be a JSON object.
std::expected<QByteArray, WireError> buildSortRequest(const SortContext &context,
                                                      const std::vector<json> &messages,
                                                      bool stream,
                                                      const std::optional<QString> &retryKind = std::nullopt,
                                                      const std::optional<QString> &activeFilePath = std::nullopt);

// What one plain sort reply holds. Each block is a JSON object, either
//   {"type": "text", "text": ...} or
//   {"type": "tool_use", "name": ..., "input": {...}[, "id": ...]};
// usage holds "input_tokens", "cache_read_input_tokens" and, when the reply
// gave it, "output_tokens".
struct SortResponse {
    std::vector<json> content;
    std::optional<QMap<QString, qint64>> usage;
};

// Reads the plain reply of "/v2/sort". Fails with kind `syntax` when the bytes
// are not a JSON object or list, and with kind `sortResponse` and the message
// "Invalid sort response: not a JSON object" or
// "Invalid sort response: missing choices/message".
std::expected<SortResponse, WireError> parseSortResponse(const QByteArray &data);

// Decodes the input of the "respond" tool and cleans its voice line (Markdown
// stripped, then the stock-phrase guard, which keeps a reply that reports a
// failure or leaves files uncertain).
std::expected<QuimoResponse, WireError> parseRespondTool(const json &input);

// Removes Markdown emphasis and code markers and trims the ends. Underscores
// between two letters or digits stay: they belong to names (tax_2024.pdf).
QString stripMarkdown(const QString &text);

// The stock assistant phrases, lower case, and the neutral lines that replace
// a reply built around one.
const QStringList &v2BannedPhrases();
const QStringList &fallbackLines();

// True when the text reads as a failure ("couldn't", "unable", "failed", ...).
bool reportsFailure(const QString &text);

// When the text holds one of the stock phrases as a whole phrase (not inside
// a longer word), returns one of the fallback lines picked at random; else the
// text unchanged. A text that reports a failure, or one given with
// hasUncertainFiles, is never replaced: the fallbacks read as success.
QString applyBannedPhraseFilter(const QString &text, bool hasUncertainFiles = false);

inline const QString hallucinationReply = QStringLiteral("Something went off. Try that again.");

// An answer that reports moves when none was carried out gets the
// hallucination reply as its voice and an empty (present) moved list.
QuimoResponse applyHallucinationGuard(const QuimoResponse &response, int actualMoveCount);

} // namespace quimo::ModelService
