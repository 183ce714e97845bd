#pragma once

#include "agent/ProjectTools.h"
#include "agent/TurnValues.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace quimo::chatui {

// The guided flows the composer opens: what each shows, what it needs before
// it can go, and the message it turns into. A flow's message is what the
// service reads; the user's own words and the flow's badges are what the
// transcript shows.
namespace ChatFlows {

inline const QString kCleanFolder = QStringLiteral("cleanFolder");
inline const QString kSetUpProject = QStringLiteral("setUpProject");

// Where a clean-up puts things.
inline const QString kDestinationInPlace = QStringLiteral("inPlace");
inline const QString kDestinationProjects = QStringLiteral("projects");

// The flows the Modes menu offers, in order.
QStringList offered();
QString title(const QString &flow);
QString icon(const QString &flow);
// The composer's placeholder while the flow is open.
QString placeholder(const QString &flow);

// One finished compilation: the message for the service, the flow's
// identifier, and what the transcript shows.
struct Compiled {
    QString message;
    QString flowId;
    QString rawText;
    QList<agent::FlowBadge> badges;
};

// Clean up folders (in the given order, each with its file count when
// known) into a destination, with the user's instructions.
Compiled cleanFolder(const QStringList &folders, const QMap<QString, int> &counts, const QString &destination,
                     const QString &instructions);
// Set up a new project from the user's draft, described in their words.
Compiled setUpProject(const agent::ProjectFlowDraft &draft, const QString &description);

// The draft the new-project sheet hands back: the name trimmed of spaces
// and tabs, a colour and location filled in when left empty. Nothing when
// the name is empty or the colour is not "#" and six hex digits.
std::optional<agent::ProjectFlowDraft> finishedDraft(agent::ProjectFlowDraft draft, const QString &home);

} // namespace ChatFlows
} // namespace quimo::chatui
