#pragma once

#include "core/Json.h"
#include "service/JSONValue.h"
#include "service/WireError.h"

#include <QList>
#include <QString>

#include <expected>
#include <optional>

namespace quimo {

// What the sort agent tells the service about the user in every round. All
// keys are the field names in camel case; optional fields are left out when
// absent, never written as null.
struct SortContext {
    std::optional<qint64> sortPlanVersion;
    std::optional<QString> userName;
    std::optional<QString> aboutText;
    QString date;         // "EEEE, MMMM d, yyyy"
    QString quimoRoot;    // "~/quimo" when the tree shows no such folder
    QString inboxList;    // one inbox per line
    QString topLevelTree; // one folder per line, project folders marked
    std::optional<QString> memoryContext;
    std::optional<QString> projectSummary;
    std::optional<bool> fileContentAccessEnabled;
    std::optional<bool> renamingEnabled;

    json toJson() const;
    static std::expected<SortContext, WireError> fromJson(const json &value);
    bool operator==(const SortContext &) const = default;
};

// The body of every round of the sort agent, to "/v2/sort/stream" and "/v2/sort".
struct SortRequestBody {
    SortContext context;
    QList<JSONValue> messages;
    bool stream = false;
    std::optional<QString> promptKey;
    std::optional<QString> retryKind; // "loop_exhausted" or "no_respond"
    std::optional<QString> activeFilePath;

    std::expected<json, WireError> toJson() const;
    static std::expected<SortRequestBody, WireError> fromJson(const json &value);
    bool operator==(const SortRequestBody &) const = default;
};

} // namespace quimo
