#include "ProjectBuilderSave.h"

#include "ProjectBuilderDocuments.h"

#include "core/AppPaths.h"
#include "core/FileName.h"
#include "core/Log.h"
#include "core/SelfWrites.h"
#include "files/ApprovedPath.h"
#include "files/FolderMaker.h"
#include "model/GraphemeText.h"
#include "ui/design/NameDisplay.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo::builderui::ProjectBuilderSave {

namespace {

QString cut(const QString &text, qsizetype count)
{
    return GraphemeText::prefix(text, count);
}

} // namespace

Identity identity(const ProjectBuilderDraft &draft, const QString &home)
{
    // Not trimmed for this test: a name of spaces is kept, and trimmed below.
    const QString name = draft.projectName.isEmpty() ? QStringLiteral("Untitled Project") : draft.projectName;
    return {cut(GraphemeText::trimmed(name), 25),
            draft.rootPath.isEmpty() ? ProjectBuilderDocuments::defaultProjectRootPath(name, home) : draft.rootPath,
            ProjectBuilderDocuments::deterministicProjectColor(name)};
}

std::expected<ProjectBuilderSavePlan, QString> plan(const ProjectBuilderDraft &draft, const QString &home)
{
    if (!draft.draft)
        return std::unexpected(QStringLiteral("Nothing to save \u2014 back up a step."));
    const auto structure = draft.draft->jsonString(true);
    if (!structure)
        return std::unexpected(ProjectBuilderDocuments::genericError());

    ProjectBuilderSavePlan out;
    const Identity named = identity(draft, home);
    const QString name = draft.projectName.isEmpty() ? QStringLiteral("Untitled Project") : draft.projectName;
    out.rootPath = named.rootPath;
    out.projectName = named.projectName;
    out.color = named.color;
    out.projectNotes = cut(ProjectBuilderDocuments::text(draft.draft, QStringLiteral("project_notes")), 100);
    out.templateName = cut(GraphemeText::trimmed(name + QStringLiteral(" template")), 60);
    out.summary = cut(draft.instantiationSummary, 200);
    out.kind = draft.templateKindRaw == u"per_placeholder" ? TemplateKind::perPlaceholder
               : draft.templateKindRaw == u"hybrid"        ? TemplateKind::hybrid
                                                           : TemplateKind::static_;
    out.structureJson = *structure;
    return out;
}

bool rootApproved(const QString &rootPath, const QStringList &approvedRoots)
{
    const auto root = ApprovedPath::spelling(rootPath);
    return root && ApprovedPath::contains(*root, approvedRoots);
}

std::expected<QStringList, QString> makeRoot(const QString &rootPath, const QStringList &approvedRoots, bool consented)
{
    const auto root = ApprovedPath::spelling(rootPath);
    if (!root)
        return std::unexpected(QStringLiteral("Quimo can't make a folder there. Pick another one."));
    // The folders on the way that are not there yet, deepest first.
    QStringList missing;
    QString at = *root;
    struct stat st {};
    while (at != QLatin1String("/") && ::lstat(QFile::encodeName(at).constData(), &st) != 0 && errno == ENOENT) {
        missing << at;
        at = at.left(std::max<qsizetype>(1, at.lastIndexOf(u'/')));
    }
    // The service named these folders: each must be a name a folder can have.
    for (const QString &folder : std::as_const(missing)) {
        const QString name = folder.mid(folder.lastIndexOf(u'/') + 1);
        if (const auto why = FileName::refusal(name))
            return std::unexpected(QStringLiteral("“%1” can’t be a folder name. %2 Choose another folder.").arg(NameDisplay::text(name), *why));
    }
    QStringList bases = approvedRoots;
    if (consented)
        bases << at;
    for (const QString &folder : std::as_const(missing))
        SelfWrites::expect(folder);
    const auto made = FolderMaker::make(*root, bases, true);
    if (!made) {
        for (const QString &folder : std::as_const(missing))
            SelfWrites::forget(folder);
        Log::error(QStringLiteral("ProjectBuilder"), QStringLiteral("root not made: %1").arg(made.error().message));
        return std::unexpected(made.error().code == EACCES
                                   ? QStringLiteral("Quimo can't make a folder there. Pick another one.")
                                   : QStringLiteral("Quimo couldn't make the folder “%1”. Pick another one.")
                                         .arg(AppPaths::abbreviateWithTilde(*root)));
    }
    return missing;
}

void removeMade(const QStringList &made)
{
    for (const QString &folder : made)
        if (::rmdir(QFile::encodeName(folder).constData()) != 0)
            break; // not empty any more, or gone: what lies above stays too
}

QCoro::Task<std::expected<ProjectWithTemplateIds, QString>> run(ProjectBuilderSavePlan plan, std::shared_ptr<ModelContainer> container)
{
    if (!container)
        co_return std::unexpected(ProjectBuilderDocuments::genericError());
    DataStore store(std::move(container));
    auto stored = co_await store.createProjectWithTemplate(plan.projectName, plan.color, plan.rootPath, plan.projectNotes,
                                                           plan.templateName, plan.summary, plan.kind, plan.structureJson);
    if (!stored) {
        // The line shown says only that it failed; why (a clash with another
        // project's folder, a store that refused) is for the log.
        Log::error(QStringLiteral("ProjectBuilder"), QStringLiteral("save failed: %1").arg(stored.error().description()));
        co_return std::unexpected(ProjectBuilderDocuments::genericError());
    }
    Log::info(QStringLiteral("ProjectBuilder"), QStringLiteral("saved a project with its template"));
    co_return *stored;
}

} // namespace quimo::builderui::ProjectBuilderSave
