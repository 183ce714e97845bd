#pragma once

#include "FirstChatInventory.h"

#include "agent/DurableMove.h"
#include "agent/TurnValues.h"

#include "core/Json.h"

#include <QString>

#include <optional>

namespace quimo::chat {

// What a guided flow shows in the transcript instead of its compiled text.
struct FlowDisplay {
    QString rawText;
    QList<agent::FlowBadge> badges;
};

} // namespace quimo::chat
