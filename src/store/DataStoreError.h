#pragma once

#include "model/ObjectStoreError.h"
#include "model/RuleType.h"

#include <QString>

#include <optional>

namespace quimo {

// The errors of the data-store actor. The domain cases carry no text of their
// own (callers that show text build it), except `nestedProject`, which carries
// the sentence of the clash. Errors of the object store pass through unchanged
// as `objectStore`.
struct DataStoreError {
    enum class Code {
        ruleLimitReached, // ruleType, limit
        nestedProject,    // conflictName, message
        projectNotFound,
        folderNotFound,   // declared; no operation raises it
        ruleNotFound,     // declared; no operation raises it
        historyNotFound,  // declared; no operation raises it
        objectStore,      // storeError: a fetch, save or open of the store failed
    };

    Code code = Code::objectStore;
    std::optional<RuleType> ruleType;
    int limit = 0;
    QString conflictName;
    QString message;
    std::optional<ObjectStoreError> storeError;

    static DataStoreError ruleLimitReached(RuleType type, int limit);
    static DataStoreError nestedProject(const QString &conflictName, const QString &message);
    static DataStoreError projectNotFound() { return DataStoreError{Code::projectNotFound, {}, 0, {}, {}, {}}; }
    static DataStoreError fromStore(const ObjectStoreError &error);

    // For log lines: the case name, and for store errors the store's description.
    QString description() const;
};

} // namespace quimo
