#pragma once

#include "agent/DurableMove.h"
#include "agent/TurnValues.h"

#include "core/Json.h"

#include <QString>

#include <optional>

namespace quimo::chat {

// The fence of the guided first chat's sort: the accepted folder and its
// sampled files. The guided first chat supplies it when it exists; until
// then no turn carries one.
class FirstChatScope
{
public:
    virtual ~FirstChatScope() = default;
    // An error text for a call whose paths leave the accepted scope.
    virtual std::optional<QString> rejection(const QString &tool, const json &args) const = 0;
    // The inventory's identity of a file, by canonical path.
    virtual std::optional<agent::SourceIdentity> identity(const QString &canonicalPath) const = 0;
    virtual quint64 epoch() const = 0;
    virtual std::optional<QString> account() const = 0;
};

// What a guided flow shows in the transcript instead of its compiled text.
struct FlowDisplay {
    QString rawText;
    QList<agent::FlowBadge> badges;
};

} // namespace quimo::chat
