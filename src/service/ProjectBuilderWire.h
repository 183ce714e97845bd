#pragma once

#include "core/Json.h"
#include "service/JSONValue.h"
#include "service/WireError.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <expected>
#include <optional>

namespace quimo {

// Bodies and replies of the five Project Builder endpoints. The keys are the
// field names exactly as they stand (snake case). Requests write every field
// except an absent AddendumRequest::plan; replies decode strictly on what is
// declared (a missing required key or a value of another JSON type fails),
// accept null or a missing key for optional fields and ignore other keys.

using StringMap = QMap<QString, QString>;

struct FolderPassRequest {
    QString idea;

    std::expected<json, WireError> toJson() const;
    std::expected<QByteArray, WireError> encode() const;
};

struct RulesPassRequest {
    QString idea;
    JSONValue folder_pass;
    StringMap folder_answers;

    std::expected<json, WireError> toJson() const;
    std::expected<QByteArray, WireError> encode() const;
};

struct ReviseRequest {
    JSONValue current_draft;
    QString message;

    std::expected<json, WireError> toJson() const;
    std::expected<QByteArray, WireError> encode() const;
};

struct ApplyRequest {
    QString idea;
    JSONValue folder_pass;
    JSONValue rules_pass;
    StringMap folder_answers;
    StringMap rules_answers;
    QList<JSONValue> addendums;

    std::expected<json, WireError> toJson() const;
    std::expected<QByteArray, WireError> encode() const;
};

struct AddendumRequest {
    QString idea;
    std::optional<JSONValue> plan; // left out of the body when absent
    StringMap existing_answers;    // folder answers overlaid with rules answers
    QString addendum;

    // The existing answers as the wizard sends them: a rules answer wins over
    // a folder answer under the same identifier.
    static StringMap overlayAnswers(const StringMap &folderAnswers, const StringMap &rulesAnswers);

    std::expected<json, WireError> toJson() const;
    std::expected<QByteArray, WireError> encode() const;
};

// The six figures that end every reply.
struct ProjectBuilderMetrics {
    double elapsed_ms = 0;
    QString model;
    std::optional<double> cost_usd;
    std::optional<qint64> tokens_in;
    std::optional<qint64> tokens_out;
    std::optional<qint64> cache_read_tokens;

    bool operator==(const ProjectBuilderMetrics &) const = default;
};

struct FolderPassResponse : ProjectBuilderMetrics {
    JSONValue payload;

    static std::expected<FolderPassResponse, WireError> fromJson(const json &value);
    static std::expected<FolderPassResponse, WireError> decode(const QByteArray &body);
    bool operator==(const FolderPassResponse &) const = default;
};

struct RulesPassResponse : ProjectBuilderMetrics {
    JSONValue payload;

    static std::expected<RulesPassResponse, WireError> fromJson(const json &value);
    static std::expected<RulesPassResponse, WireError> decode(const QByteArray &body);
    bool operator==(const RulesPassResponse &) const = default;
};

struct ReviseResponse : ProjectBuilderMetrics {
    JSONValue draft;

    static std::expected<ReviseResponse, WireError> fromJson(const json &value);
    static std::expected<ReviseResponse, WireError> decode(const QByteArray &body);
    bool operator==(const ReviseResponse &) const = default;
};

struct ApplyResponse : ProjectBuilderMetrics {
    JSONValue draft;

    static std::expected<ApplyResponse, WireError> fromJson(const json &value);
    static std::expected<ApplyResponse, WireError> decode(const QByteArray &body);
    bool operator==(const ApplyResponse &) const = default;
};

struct AddendumResponse : ProjectBuilderMetrics {
    QString kind; // "question" when the service turned the remark into a question
    std::optional<QString> id;
    std::optional<QString> card_text;
    std::optional<QString> confirmation;
    std::optional<QString> normalized;
    std::optional<QList<JSONValue>> options;
    std::optional<bool> allow_custom;

    static std::expected<AddendumResponse, WireError> fromJson(const json &value);
    static std::expected<AddendumResponse, WireError> decode(const QByteArray &body);
    bool operator==(const AddendumResponse &) const = default;
};

} // namespace quimo
