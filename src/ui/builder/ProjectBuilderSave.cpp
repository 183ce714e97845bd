#include "ProjectBuilderSave.h"

#include "ProjectBuilderDocuments.h"

#include "core/Log.h"
#include "model/GraphemeText.h"

namespace quimo::builderui::ProjectBuilderSave {

namespace {

QString cut(const QString &text, qsizetype count)
{
    return GraphemeText::prefix(text, count);
}

} // namespace

std::expected<ProjectBuilderSavePlan, QString> plan(const ProjectBuilderDraft &draft, const QString &home)
{
    if (!draft.draft)
        return std::unexpected(QStringLiteral("Nothing to save \u2014 back up a step."));
    const auto structure = draft.draft->jsonString(true);
    if (!structure)
        return std::unexpected(ProjectBuilderDocuments::genericError());

    ProjectBuilderSavePlan out;
    // Not trimmed for this test: a name of spaces is kept, and trimmed below.
    const QString name = draft.projectName.isEmpty() ? QStringLiteral("Untitled Project") : draft.projectName;
    out.rootPath = draft.rootPath.isEmpty() ? ProjectBuilderDocuments::defaultProjectRootPath(name, home) : draft.rootPath;
    out.projectName = cut(GraphemeText::trimmed(name), 25);
    out.color = ProjectBuilderDocuments::deterministicProjectColor(name);
    out.projectNotes = cut(ProjectBuilderDocuments::text(draft.draft, QStringLiteral("project_notes")), 100);
    out.templateName = cut(GraphemeText::trimmed(name + QStringLiteral(" template")), 60);
    out.summary = cut(draft.instantiationSummary, 200);
    out.kind = draft.templateKindRaw == u"per_placeholder" ? TemplateKind::perPlaceholder
               : draft.templateKindRaw == u"hybrid"        ? TemplateKind::hybrid
                                                           : TemplateKind::static_;
    out.structureJson = *structure;
    return out;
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
