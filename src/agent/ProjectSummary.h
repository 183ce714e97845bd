#pragma once

#include "store/ProjectSnapshot.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace quimo::agent {

// The user's projects and folder rules as the hosted service reads them: the
// Markdown summary sent with every request, and the one rendering of a rule
// that the summary and the move interception share. Plain functions of their
// inputs and the access policy.
namespace ProjectSummary {

// The summary: empty for no projects. The sort variant presents every folder
// with its rules and closes with guidance on naming schemes; the chat variant
// lists the folders only. Roots and rule folders are "~"-expanded before the
// access test.
QString build(const std::vector<ProjectSnapshot> &projects, bool forChat);

// One rule as a line indented by four spaces, or nothing when it has nothing
// to show.
std::optional<QString> formatRuleLine(const RuleSnapshot &rule);

// The three stored descriptions of a naming scheme's example slots.
QStringList decodeNamingDescriptions(const std::optional<QString> &stored);

// The non-empty slots of a naming scheme as (example, description), each
// trimmed of blanks; at most three.
std::vector<std::pair<QString, QString>> schemeSlots(const RuleSnapshot &rule);
// The scheme's slot texts: "\"example\" (description)", "\"example\"" or
// "(description)"; empty slots skipped, at most three.
QStringList schemeTexts(const RuleSnapshot &rule);

// Spaces and tabs only (never line breaks), as every text for the model.
QString trimBlanks(const QString &text);
// The home folder's path written as "~" wherever it occurs.
QString tildeHome(const QString &path);

} // namespace ProjectSummary
} // namespace quimo::agent
