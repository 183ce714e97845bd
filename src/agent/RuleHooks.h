#pragma once

#include "store/ProjectSnapshot.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quimo::agent {

// The folder rules of the user's projects as they reach the model while a
// run carries out its commands, and the interception of moves that would
// break them. A run_command call passes the three hooks in order before it
// runs:
//   1. interceptMvToProjectRoot: text to answer instead of running the
//      command (an mv into a project's root, once per project);
//   2. interceptMvToNamingFolder: the same for an mv into a folder with a
//      naming scheme (once per folder);
//   3. rulesContextForCommand: when neither stopped it, text to append to
//      the command's output after two line breaks.
// The caller keeps one RuleHookState per run and passes it to every call.
struct RuleHookState {
    QSet<QString> rulesShownForProjects;      // project ids, upper-case UUID text
    QSet<QString> namingRulesShownForFolders; // "<project id>:<folder relative to the root>"
};

namespace RuleHooks {

// A move as the service asked for it: its sources and its destination, as
// written (from move_file's arguments, or the operands of an "mv" command).
struct Move {
    QStringList sources;
    QString destination;
};
// The operands of an "mv" command; nothing when it is no such move.
std::optional<Move> mvMove(const QString &command);

// The naming scheme that rules `folder` (an absolute or "~/" path): the
// nearest rule of that kind on the folder or one above it, inside the
// project whose root holds it.
struct NamingRuleAt {
    ProjectSnapshot project;
    RuleSnapshot rule;
    QString folder; // the rule's folder, relative to the project's root
};
std::optional<NamingRuleAt> namingRuleAt(const QString &folder, const std::vector<ProjectSnapshot> &projects);

std::optional<QString> interceptMoveToProjectRoot(const Move &move, const std::vector<ProjectSnapshot> &projects,
                                                  RuleHookState &state);
std::optional<QString> interceptMoveToNamingFolder(const Move &move, const std::vector<ProjectSnapshot> &projects,
                                                   RuleHookState &state);
// The rules of every project whose root one of the paths names.
std::optional<QString> rulesContextForPaths(const QStringList &paths, const std::vector<ProjectSnapshot> &projects,
                                            RuleHookState &state);

std::optional<QString> interceptMvToProjectRoot(const QString &command, const std::vector<ProjectSnapshot> &projects,
                                                RuleHookState &state);
std::optional<QString> interceptMvToNamingFolder(const QString &command, const std::vector<ProjectSnapshot> &projects,
                                                 RuleHookState &state);
std::optional<QString> rulesContextForCommand(const QString &command, const std::vector<ProjectSnapshot> &projects,
                                              RuleHookState &state);

// One project's routing rules; empty when its root fails the access policy.
QString formatRulesForModel(const ProjectSnapshot &project);
QString formatNamingInterception(const RuleSnapshot &rule, const QString &command, const QString &folderPath,
                                 const QString &projectRoot);

// The words of a command as the command tool splits them (quotes, a
// backslash before a space; no shell); nothing when a quote is left open or
// the tool would refuse the text.
std::optional<QStringList> words(const QString &command);
// The operands of an "mv" command (words after "mv" that don't begin with
// "-"): all but the last are the sources; the last, "~/" expanded, is the
// destination when it is absolute.
QStringList mvSources(const QString &command);
std::optional<QString> mvDestination(const QString &command);

QString projectKey(const ProjectSnapshot &project);

} // namespace RuleHooks
} // namespace quimo::agent
