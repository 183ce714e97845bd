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
        // The checks of the stash records and their trash journal:
        fileReadNoPermission, // the file lies outside the stash folder or what the access gate permits
        fileReadCorruptFile,  // a record, a journal row or a file's identity is not what the step requires
        fileWriteUnknown,     // a journal row did not read back as written
        fileSystem,           // a file's attributes could not be read (errno in `posixCode`)
    };

    Code code = Code::objectStore;
    std::optional<RuleType> ruleType;
    int limit = 0;
    QString conflictName;
    QString message;
    std::optional<ObjectStoreError> storeError;
    int posixCode = 0;

    static DataStoreError ruleLimitReached(RuleType type, int limit);
    static DataStoreError nestedProject(const QString &conflictName, const QString &message);
    static DataStoreError projectNotFound() { return DataStoreError{Code::projectNotFound, {}, 0, {}, {}, {}}; }
    static DataStoreError fromStore(const ObjectStoreError &error);
    static DataStoreError of(Code code, int posixCode = 0)
    {
        DataStoreError e;
        e.code = code;
        e.posixCode = posixCode;
        return e;
    }

    // For log lines: the case name, and for store errors the store's description.
    QString description() const;
    // Why a record was not written, as a person reads it (the store's own
    // reason where the store refused it).
    QString whyNotWritten() const;
};

} // namespace quimo
