#pragma once

#include "service/ProjectBuilderDraft.h"
#include "store/DataStore.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <expected>
#include <memory>
#include <vector>

namespace quimo::builderui {

// Everything one save writes, worked out from the wizard's state before
// anything is touched: the project, its template, the folders to make and
// the folder rules.
struct ProjectBuilderSavePlan {
    QString projectName;   // trimmed, at most 25 characters
    QString color;
    QString rootPath;      // canonical, absolute: where the folders go and what is stored
    QString projectNotes;  // at most 100 characters
    QString templateName;  // trimmed, at most 60 characters
    QString summary;       // at most 200 characters
    TemplateKind kind = TemplateKind::static_;
    QString structureJson; // the draft document, pretty printed, keys sorted
    QStringList folders;   // absolute, parents before children: the root, then every folder outside a placeholder
    std::vector<NewFolderRule> rules;
};

// What the save needs from its surroundings.
struct ProjectBuilderSaveContext {
    QString home;             // the user's home folder
    QStringList approvedRoots; // the folders Quimo may make folders in
};

namespace ProjectBuilderSave {

// The plan, or the line to show when the draft cannot be saved as it is
// (nothing to save; a root outside the home folder or the approved folders;
// a folder path that is absolute or climbs out with "..").
std::expected<ProjectBuilderSavePlan, QString> plan(const ProjectBuilderDraft &draft, const ProjectBuilderSaveContext &context);

// Where `plan` would make the project's folders (the canonical root), or
// the line it would refuse the draft with, but for a draft document that
// cannot be written out as text. Neither the structure text nor the rules
// are worked out: the review shows this at once, whatever the draft's size.
std::expected<QString, QString> target(const ProjectBuilderDraft &draft, const ProjectBuilderSaveContext &context);

// Whether a root folder may hold a new project: the reason when it may not.
std::optional<QString> rootProblem(const QString &rootText, const ProjectBuilderSaveContext &context);

// The folders made, then the records stored in one save. When anything
// fails, the folders this call made are removed again, deepest first, each
// only while it is still empty; folders that were there before stay.
// Answers the line to show on failure.
QCoro::Task<std::expected<ProjectWithTemplateIds, QString>> run(ProjectBuilderSavePlan plan, QStringList approvedRoots,
                                                                std::shared_ptr<ModelContainer> container);

// Removes the folders, last first, each only when it is empty, through its
// parent opened without following links. Answers those that stayed.
QStringList removeEmptyFolders(const QStringList &folders);

} // namespace ProjectBuilderSave
} // namespace quimo::builderui
