#pragma once

#include "agent/ProjectTools.h"
#include "core/FileName.h"
#include "agent/TurnValues.h"
#include "store/ProjectSnapshot.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <variant>

namespace quimo::chat {

// The guided flows of the composer, in the order the Modes menu lists them.
// A flow's raw value is the identifier sent with its turn under "flow".
enum class ChatFlow { findFile, findInfo, cleanFolder, moveThings, setUpProject, renameFiles };
QList<ChatFlow> allChatFlows();
QString rawValue(ChatFlow flow);
std::optional<ChatFlow> chatFlowFromRaw(const QString &raw);
QString title(ChatFlow flow);
QString icon(ChatFlow flow);
// The set-up-a-project flow sends this identifier when it works on a project
// that already exists; it has no menu entry of its own.
inline const QString kAmendProjectFlowId = QStringLiteral("amend_project");

// The options of the panels. Each option's label is what the panel shows;
// the lists are in display order.
enum class FindFileType { document, image, audio, video, anything };
enum class FindFileWhen { noIdea, today, thisWeek, thisMonth, fewMonths, wayBack };
enum class FindInfoSource { anything, document, image };
enum class FindInfoShape { number, date, name, whatever };
enum class CleanFolderDestination { existing, newFolders, mix };
enum class ProjectDepth { simple, standard, professional, autoDepth };
enum class ProjectRepetition { no, yes, autoRepetition };

QString label(FindFileType v);
QString label(FindFileWhen v);
QString label(FindInfoSource v);
QString label(FindInfoShape v);
QString label(CleanFolderDestination v);
QString label(ProjectDepth v);
QString label(ProjectRepetition v);

// Every case of an option type, in display order.
template<typename Option>
QList<Option> allOptions();

// One picked thing of the move-things flow.
struct MoveThingsItem {
    QString path;
    bool isFolder = false;
    bool operator==(const MoveThingsItem &) const = default;
};

// A project the set-up flow works on that is already registered.
struct ExistingProjectTarget {
    QUuid id;
    QString name;
    QString rootPath;
    QString colorHex;
    bool operator==(const ExistingProjectTarget &) const = default;
};
// What the set-up flow works on: a new project described by a draft, or an
// existing one. A draft never equals an existing project.
using ProjectFlowTarget = std::variant<agent::ProjectFlowDraft, ExistingProjectTarget>;

// One picked clean-up folder with its file count when known.
struct CleanFolderEntry {
    QString path;
    std::optional<qint64> fileCount;
};

// Turns a flow's choices into the one message the service reads and the
// chips the transcript shows. Pure functions: no state, no failure.
//
// The user's own words keep their inner line breaks (they are the brief);
// file and folder names and paths are written on one line each, with line
// breaks and other control characters escaped, so that a name cannot add a
// line of its own to the request.
namespace ChatFlowCompiler {

QString findFileMessage(const QString &memory, FindFileType type, FindFileWhen when);
QList<agent::FlowBadge> findFileBadges(FindFileType type, FindFileWhen when);

QString findInfoMessage(const QString &question, FindInfoSource source, FindInfoShape shape);
QList<agent::FlowBadge> findInfoBadges(FindInfoSource source, FindInfoShape shape);

QString cleanFolderMessage(const QList<CleanFolderEntry> &folders, const QString &instructions,
                           CleanFolderDestination destination);
QList<agent::FlowBadge> cleanFolderBadges(const QStringList &folderPaths, CleanFolderDestination destination);

QString moveThingsMessage(const QList<MoveThingsItem> &items, const std::optional<QString> &destination,
                          const QString &sourceWords, const QString &destWords, const QString &notes);
QList<agent::FlowBadge> moveThingsBadges(const QList<MoveThingsItem> &items, const std::optional<QString> &destination);
// What the transcript shows for a move-things send in place of the brief.
QString moveThingsDisplayText(const QString &sourceWords, const QString &destWords,
                              const std::optional<QString> &destination, const QString &notes);

QString setUpProjectMessage(const agent::ProjectFlowDraft &draft, ProjectDepth depth, ProjectRepetition repetition,
                            const QString &description);
QString amendProjectMessage(const QUuid &id, const QString &name, const QString &rootPath,
                            const QStringList &existingState, const QString &description);
QList<agent::FlowBadge> setUpProjectBadges(const ProjectFlowTarget &target, ProjectDepth depth,
                                           ProjectRepetition repetition);

QString renameFilesMessage(const QStringList &paths, const QString &instruction);
QList<agent::FlowBadge> renameFilesBadges(const QStringList &paths);

// What a registered project holds today, one line per folder that has
// rules, folders in plain ascending order: the folder, " — ", then its note
// and criteria joined by " · ", or "(nothing attached)".
QStringList projectStateLines(const ProjectSnapshot &project);

// A name or path as it may stand inside one line of a request.
using FileName::oneLine;
// The last path component; a trailing slash is ignored.
QString lastComponent(const QString &path);

} // namespace ChatFlowCompiler
} // namespace quimo::chat
