/*
 * Fills in errors through static builders, each setting a code and the fields that go with it, and
 * later turns them into text for logs or for a person.
 */
#include "DataStoreError.h"

namespace quimo {

// The text field stays empty; callers read the type and limit from the fields.
DataStoreError DataStoreError::ruleLimitReached(RuleType type, int limit)
{
    DataStoreError e;
    e.code = Code::ruleLimitReached;
    e.ruleType = type;
    e.limit = limit;
    return e;
}

DataStoreError DataStoreError::nestedProject(const QString &conflictName, const QString &message)
{
    DataStoreError e;
    e.code = Code::nestedProject;
    e.conflictName = conflictName;
    e.message = message;
    return e;
}

// Keeps the store's own error whole, because description() and whyNotWritten() both answer from
// it.
DataStoreError DataStoreError::fromStore(const ObjectStoreError &error)
{
    DataStoreError e;
    e.code = Code::objectStore;
    e.storeError = error;
    return e;
}

QString DataStoreError::description() const
{
    // No default case, so a compiler that checks enum switches can point out a new Code left
    // without text.
    switch (code) {
    case Code::ruleLimitReached:
        return QStringLiteral("ruleLimitReached(%1, %2)").arg(ruleType ? rawValue(*ruleType) : QString()).arg(limit);
    case Code::nestedProject:
        // The clashing name and sentence are left out here and remain in conflictName and message.
        return QStringLiteral("nestedProject");
    case Code::projectNotFound:
        return QStringLiteral("projectNotFound");
    case Code::folderNotFound:
        return QStringLiteral("folderNotFound");
    case Code::ruleNotFound:
        return QStringLiteral("ruleNotFound");
    case Code::historyNotFound:
        return QStringLiteral("historyNotFound");
    case Code::objectStore:
        return storeError ? storeError->description() : QStringLiteral("object store error");
    case Code::fileReadNoPermission:
        return QStringLiteral("fileReadNoPermission");
    case Code::fileReadCorruptFile:
        return QStringLiteral("fileReadCorruptFile");
    case Code::fileWriteUnknown:
        return QStringLiteral("fileWriteUnknown");
    case Code::fileSystem:
        return QStringLiteral("file system error %1").arg(posixCode);
    }
    return {};
}

QString DataStoreError::whyNotWritten() const
{
    // Looks only at storeError, whatever the code is, so errors without one get the general
    // sentence.
    return storeError ? storeError->whyNotWritten() : QStringLiteral("the store refused the record");
}

} // namespace quimo
