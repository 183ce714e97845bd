#pragma once

#include "agent/ProjectTools.h"
#include "chat/ChatFlowCompiler.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quimo::chatui {

// The guided flows as the chat screen names them (by case: "findFile",
// "cleanFolder", ...) and what the Modes menu and the composer show for each.
namespace ChatFlows {

inline const QString kFindFile = QStringLiteral("findFile");
inline const QString kFindInfo = QStringLiteral("findInfo");
inline const QString kCleanFolder = QStringLiteral("cleanFolder");
inline const QString kMoveThings = QStringLiteral("moveThings");
inline const QString kSetUpProject = QStringLiteral("setUpProject");
inline const QString kRenameFiles = QStringLiteral("renameFiles");

// The flows the Modes menu offers, in order.
QStringList offered();
std::optional<chat::ChatFlow> flowOf(const QString &name);
QString nameOf(chat::ChatFlow flow);
QString title(const QString &flow);
QString icon(const QString &flow);
// The line under the title in the Modes menu.
QString subtitle(const QString &flow);
// The composer's placeholder while the flow is open.
QString placeholder(const QString &flow);

// The draft the new-project sheet hands back: the name trimmed of spaces
// and tabs, a colour and location filled in when left empty. Nothing when
// the name is empty or the colour is not "#" and six hex digits.
std::optional<agent::ProjectFlowDraft> finishedDraft(agent::ProjectFlowDraft draft, const QString &home);

} // namespace ChatFlows
} // namespace quimo::chatui
