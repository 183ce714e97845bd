#pragma once

#include "service/ProjectBuilderDraft.h"
#include "store/DataStore.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <expected>
#include <memory>
#include <vector>

namespace quimo::builderui {

// What one save keeps of the review, worked out from the wizard's state
// before anything is stored: the project and its template, the static
// folders (those outside every template token), made below the root, and
// the rules the review shows on each folder, static or template (a template
// folder's rules are copied to each instance made from the project's tree).
struct ProjectBuilderSavePlan {
    QString projectName;   // trimmed, at most 25 characters
    QString color;
    QString rootPath;      // exactly as chosen: not trimmed, expanded or resolved
    QString projectNotes;  // at most 100 characters
    QString templateName;  // trimmed, at most 60 characters
    QString summary;       // at most 200 characters
    TemplateKind kind = TemplateKind::static_;
    QString structureJson; // the draft document, pretty printed, keys sorted
    QStringList folders;   // static folders relative to the root, each after its parent
    std::vector<NewProjectRule> rules;
};

namespace ProjectBuilderSave {

// The name, root and colour the save gives the project, worked out as the
// save does it, so that the review shows the project that will be stored.
struct Identity {
    QString projectName; // trimmed, at most 25 characters
    QString rootPath;    // exactly as chosen, or the default under ~/Projects
    QString color;
};
Identity identity(const ProjectBuilderDraft &draft, const QString &home);

// The plan, or the line to show when the draft cannot be saved as it is
// (no draft document; a document that cannot be written out as text; a
// static folder whose name no folder can have).
// `home` is the user's home folder, for the default root.
std::expected<ProjectBuilderSavePlan, QString> plan(const ProjectBuilderDraft &draft, const QString &home);

// Whether the root (as the plan keeps it) lies in a folder Quimo may work
// in, `approvedRoots` being the approved folders' anchors: then it is made
// and used without asking.
bool rootApproved(const QString &rootPath, const QStringList &approvedRoots);

// Makes the root and the folders missing on its way, through held folders
// and never through a link: below an approved folder, or, with the person's
// consent to this root, below its nearest existing folder. Answers the
// folders it made, deepest first (none when the root was there), or the line
// to show.
std::expected<QStringList, QString> makeRoot(const QString &rootPath, const QStringList &approvedRoots, bool consented);

// Makes the plan's static folders below the root, in the plan's order,
// each through the gate with the root as the only folder it may lie in,
// never through a link. Answers the folders it made (absolute, the last
// made first, as removeMade takes them; a folder already there is not among
// them), or the line to show, after removing what it had made.
std::expected<QStringList, QString> makeFolders(const QString &rootPath, const QStringList &folders);

// Removes again folders a save made, the last made first, each only while
// it is empty and through its held parent: a save that failed leaves
// nothing on disk (a folder something was put in meanwhile stays).
void removeMade(const QStringList &made);

// The project and its template stored in one save, after the one check
// that the root neither lies inside another project's root nor holds one;
// nothing is stored when that or the store fails. Answers the line to
// show on failure.
QCoro::Task<std::expected<ProjectWithTemplateIds, QString>> run(ProjectBuilderSavePlan plan, std::shared_ptr<ModelContainer> container);

} // namespace ProjectBuilderSave
} // namespace quimo::builderui
