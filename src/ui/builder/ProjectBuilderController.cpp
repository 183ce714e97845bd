/*
 * Drives the project builder wizard, from a typed idea through the service's folder, rules and
 * apply passes to a project saved on disk and in the store. The working state is one draft, and
 * changes to it pass through a comparison that decides which signals go out and which row models
 * are reset. Each pass is a coroutine that notes a generation number before it waits; leaving the
 * wizard raises that number, so a late answer is dropped. The current step is no field of its own:
 * it is read from the surface mode, which an outside holder may own.
 */
#include "ProjectBuilderController.h"

#include "ProjectBuilderDocuments.h"
#include "ProjectBuilderTemplateClassification.h"

#include "core/AppPaths.h"
#include "core/Async.h"
#include "core/Log.h"
#include "model/GraphemeText.h"
#include "model/LiveQuery.h"
#include "model/ModelContainer.h"
#include "model/Project.h"
#include "service/ProjectBuilderClient.h"
#include "store/DataStore.h"
#include "ui/design/NameDisplay.h"

#include <QMetaProperty>
#include <QScopeGuard>

namespace quimo::builderui {

namespace {

namespace Docs = ProjectBuilderDocuments;

const QString kEmptyChat = QStringLiteral("emptyChat");
const QString kStepPrefix = QStringLiteral("projectBuilderStep");

QString stepMode(int step)
{
    return kStepPrefix + QString::number(step);
}

// Gives 1 to 4 for a wizard mode and 0 for any other. "projectBuilderStep3" gives 3,
// "projectBuilderStep7" falls outside the range and gives 0, and a tail that is no number gives 0
// too, because toInt returns 0 on failure. Callers take 0 to mean that the wizard is not shown.
int stepOf(const QString &mode)
{
    if (!mode.startsWith(kStepPrefix))
        return 0;
    const int step = mode.mid(kStepPrefix.size()).toInt();
    return step >= 1 && step <= 4 ? step : 0;
}

QVariantList variants(const QList<QuestionSpec> &questions)
{
    QVariantList out;
    for (const QuestionSpec &question : questions)
        out << question.toVariant();
    return out;
}

// Takes "name", "root_path", "instantiation_summary" and "template_kind"
// from a revised draft, keeping the current value where one is not a text.
void takeRevisedDraft(ProjectBuilderDraft &draft, const JSONValue &document)
{
    // The document is replaced whole, not merged, so a folder absent from the revision is gone
    // from the draft. The fields below are copied out of it one by one and can therefore outlive a
    // key the revision left out.
    draft.draft = document;
    if (const QString *name = document.stringAt(QStringLiteral("name")))
        draft.projectName = *name;
    if (const QString *root = document.stringAt(QStringLiteral("root_path")))
        draft.rootPath = *root;
    if (const QString *summary = document.stringAt(QStringLiteral("instantiation_summary")))
        draft.instantiationSummary = *summary;
    if (const QString *kind = document.stringAt(QStringLiteral("template_kind")))
        draft.templateKindRaw = *kind;
}

} // namespace

ProjectBuilderController::ProjectBuilderController(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)),
      m_lockedPlan(new ProjectBuilderPlanRows(ProjectBuilderPlanRows::Source::lockedPlan, this)),
      m_planFolders(new ProjectBuilderPlanRows(ProjectBuilderPlanRows::Source::review, this))
{
    // Connected in the constructor, ahead of any outside listener. Qt calls direct connections in
    // the order they were made, so the generation has already moved on when others hear that the
    // mode changed.
    connect(this, &ProjectBuilderController::surfaceModeChanged, this, &ProjectBuilderController::holderModeChanged);
}

ProjectBuilderController::~ProjectBuilderController() = default;

// Hands the mode over to another object, which is known here only by its "chatSurfaceMode"
// property. From then on the mode is read from and written to that property, and m_ownMode stays
// as it was until the holder is cleared with null.
void ProjectBuilderController::setSurfaceHolder(QObject *holder)
{
    if (m_holder)
        disconnect(m_holder, nullptr, this, nullptr);
    m_holder = holder;
    if (holder) {
        // The holder's type is not known when this is compiled, so its notify signal is found
        // through the meta-object and tied to surfaceModeChanged by method. A holder whose
        // property has no notify signal can still be read and written, but its changes are not
        // announced here.
        const QMetaObject *meta = holder->metaObject();
        const int index = meta->indexOfProperty("chatSurfaceMode");
        if (index >= 0 && meta->property(index).hasNotifySignal())
            connect(holder, meta->property(index).notifySignal(), this,
                    metaObject()->method(metaObject()->indexOfMethod("surfaceModeChanged()")));
    }
    // Sent even when the text of the mode is the same, since the place it is read from has
    // changed. It also runs holderModeChanged, which takes in the new holder's step.
    emit surfaceModeChanged();
}

QString ProjectBuilderController::surfaceMode() const
{
    return m_holder ? m_holder->property("chatSurfaceMode").toString() : m_ownMode;
}

int ProjectBuilderController::step() const
{
    return stepOf(surfaceMode());
}

void ProjectBuilderController::setMode(const QString &mode)
{
    // With a holder, nothing is emitted here: the signal comes back through the holder's own
    // notify signal. Emitting as well would announce one change twice.
    if (m_holder) {
        m_holder->setProperty("chatSurfaceMode", mode);
        return;
    }
    if (m_ownMode == mode)
        return;
    m_ownMode = mode;
    emit surfaceModeChanged();
}

void ProjectBuilderController::holderModeChanged()
{
    // One flag for each thread, shared by the controllers on it. Refreshing the project list emits
    // a signal, and a handler of it that touches the mode would otherwise start a second refresh
    // inside the first.
    static thread_local bool inside = false;
    if (inside)
        return;
    inside = true;
    const int now = step();
    // Leaving the wizard by any road (a chat hand-off, another flow) ends
    // the passes still running: their answers are for a wizard no longer shown.
    if (now == 0)
        ++m_generation;
    if (now == 4)
        refreshExistingProjects();
    inside = false;
}

// Replaces the draft and announces it as wholly new, so both row models are reset and the pass,
// draft and answer signals go out even where old and new are equal. The idea and error signals
// still depend on a real difference.
void ProjectBuilderController::setDraft(ProjectBuilderDraft draft)
{
    const ProjectBuilderDraft before = std::exchange(m_draft, std::move(draft));
    announce(before, true);
}

// Skips update(), so an edit of the idea does not copy and compare the whole draft. That is enough
// because no other signal or row model depends on the idea.
void ProjectBuilderController::setIdea(const QString &idea)
{
    if (idea == m_draft.idea)
        return;
    m_draft.idea = idea;
    emit ideaChanged();
}

int ProjectBuilderController::ideaLength() const
{
    return int(GraphemeText::length(m_draft.idea));
}

// The way to change several fields as one step: the draft is copied, the change runs, and one
// round of signals follows. Two calls in place of one would let handlers see the state between
// them.
void ProjectBuilderController::update(const std::function<void(ProjectBuilderDraft &)> &change)
{
    const ProjectBuilderDraft before = m_draft;
    change(m_draft);
    announce(before, false);
}

// Works out what differs between the old draft and the current one, then resets models, raises
// counters and emits, in that order. If a first folder pass lands, folder and answers are true and
// both the answers and folder pass revisions go up by one. If the draft is cleared,
// folderPassChanged still goes out, but its revision stays, because a revision counts arrivals and
// not removals.
void ProjectBuilderController::announce(const ProjectBuilderDraft &before, bool everything)
{
    const bool folder = everything || before.folderPass != m_draft.folderPass;
    const bool rules = everything || before.rulesPass != m_draft.rulesPass;
    const bool document = everything || before.draft != m_draft.draft || before.projectName != m_draft.projectName ||
                          before.rootPath != m_draft.rootPath || before.templateKindRaw != m_draft.templateKindRaw;
    const bool answers = folder || rules || before.folderAnswers != m_draft.folderAnswers ||
                         before.rulesAnswers != m_draft.rulesAnswers;
    const bool error = before.lastError != m_draft.lastError;
    refreshDocuments(folder, rules, document);
    // Every signal below is sent after the whole change is in place, so a
    // handler of one reads the others as they now are.
    if (answers)
        ++m_answersRevision;
    const bool folderArrived = folder && m_draft.folderPass && before.folderPass != m_draft.folderPass;
    const bool rulesArrived = rules && m_draft.rulesPass && before.rulesPass != m_draft.rulesPass;
    const bool draftArrived = m_draft.draft && before.draft != m_draft.draft;
    // Only a recorded failure counts: a pass clearing the line as it starts
    // must not end the waiting state that pass itself began.
    const bool failed = error && m_draft.lastError.has_value();
    // Each flag is added as 0 or 1. The counters let a listener tell that something new arrived
    // without comparing the documents themselves.
    m_folderPassRevision += folderArrived;
    m_rulesPassRevision += rulesArrived;
    m_draftRevision += draftArrived;
    m_errorRevision += failed;
    if (before.idea != m_draft.idea)
        emit ideaChanged();
    if (folder)
        emit folderPassChanged();
    if (rules)
        emit rulesPassChanged();
    if (document)
        emit draftChanged();
    if (answers)
        emit answersChanged();
    if (error)
        emit lastErrorChanged();
    if (folderArrived)
        emit folderPassRevisionChanged();
    if (rulesArrived)
        emit rulesPassRevisionChanged();
    if (draftArrived)
        emit draftRevisionChanged();
    if (failed)
        emit errorRevisionChanged();
}

void ProjectBuilderController::setError(std::optional<QString> error)
{
    update([&](ProjectBuilderDraft &d) { d.lastError = std::move(error); });
}

// Resets the row models whose source changed. No row model is built from the folder pass; its
// narration and questions are read out of the draft whenever their getters are called.
void ProjectBuilderController::refreshDocuments(bool folderPass, bool rulesPass, bool draft)
{
    Q_UNUSED(folderPass)
    if (rulesPass)
        m_lockedPlan->reset(Docs::array(m_draft.rulesPass, QStringLiteral("rules_per_folder")));
    if (draft)
        m_planFolders->reset(Docs::array(m_draft.draft, QStringLiteral("folders")));
}

// The gate each service reply goes through before it may touch the draft. The order matters: self
// is tested before it is used, and the generation before the error, so a failure from a wizard
// already left is not shown in the next one. False means the caller must stop, whether the reply
// was stale or failed.
template <typename T>
bool ProjectBuilderController::landed(const QPointer<ProjectBuilderController> &self, int generation, const char *pass,
                                      const std::expected<T, ProjectBuilderClientError> &reply)
{
    if (!self || !self->current(generation, pass))
        return false;
    if (!reply)
        self->setError(Docs::friendlyError(reply.error()));
    return reply.has_value();
}

bool ProjectBuilderController::current(int generation, const char *pass) const
{
    if (generation == m_generation)
        return true;
    Log::info(QStringLiteral("ProjectBuilder"), QStringLiteral("%1 answered after the wizard was left; dropped").arg(QLatin1String(pass)));
    return false;
}

// ---- what the steps read

QString ProjectBuilderController::folderNarration() const
{
    return Docs::text(m_draft.folderPass, QStringLiteral("folder_narration"));
}

QString ProjectBuilderController::rulesNarration() const
{
    return Docs::text(m_draft.rulesPass, QStringLiteral("rules_narration"));
}

QVariantList ProjectBuilderController::folderQuestions() const
{
    return variants(Docs::folderQuestions(m_draft.folderPass));
}

QVariantList ProjectBuilderController::rulesQuestions() const
{
    return variants(Docs::rulesQuestions(m_draft.rulesPass));
}

bool ProjectBuilderController::folderAnswersComplete() const
{
    return Docs::allAnswered(Docs::folderQuestions(m_draft.folderPass), m_draft.folderAnswers);
}

bool ProjectBuilderController::rulesAnswersComplete() const
{
    return Docs::allAnswered(Docs::rulesQuestions(m_draft.rulesPass), m_draft.rulesAnswers);
}

QString ProjectBuilderController::lockedPlanSummary() const
{
    return Docs::counted(m_lockedPlan->count(), QStringLiteral("folder")) +
           QStringLiteral(" \u00b7 rules below are decided, questions fill the gaps");
}

// The identity is worked out anew from the draft on each read, here and in the two getters below,
// so it follows a revised name or a newly chosen root without being stored. Without a home service
// an empty home is passed.
QString ProjectBuilderController::savedName() const
{
    return ProjectBuilderSave::identity(m_draft, m_services.home ? m_services.home() : QString()).projectName;
}

QString ProjectBuilderController::savedRootPath() const
{
    const QString root = ProjectBuilderSave::identity(m_draft, m_services.home ? m_services.home() : QString()).rootPath;
    return AppPaths::abbreviateWithTilde(AppPaths::expandTilde(root));
}

QString ProjectBuilderController::savedColor() const
{
    return ProjectBuilderSave::identity(m_draft, m_services.home ? m_services.home() : QString()).color;
}

QString ProjectBuilderController::projectNotes() const
{
    return Docs::text(m_draft.draft, QStringLiteral("project_notes"));
}

QString ProjectBuilderController::onSaveMarkup() const
{
    const auto folders = Docs::array(m_draft.draft, QStringLiteral("folders"));
    return Docs::whenInvokedCopy(m_draft.templateKindRaw, ProjectBuilderTemplateClassifier::templateNames(folders),
                                 ProjectBuilderTemplateClassifier::subTemplateNames(folders), savedName(), savedRootPath(),
                                 Docs::CopyForm::markup);
}

QString ProjectBuilderController::answerFor(int step, const QString &questionId) const
{
    // Step 2 means the folder answers and any other number the rules answers, the same split
    // setAnswer writes by. A question with no answer yet reads as an empty string.
    return (step == 2 ? m_draft.folderAnswers : m_draft.rulesAnswers).value(questionId);
}

void ProjectBuilderController::setAnswer(int step, const QString &questionId, const QString &answer)
{
    update([&](ProjectBuilderDraft &d) { (step == 2 ? d.folderAnswers : d.rulesAnswers).insert(questionId, answer); });
}

// Builds what the review shows for one folder of the draft. An index out of range is treated as an
// empty folder named "Folder", with no rules or sections, so a view holding an old index after a
// reset still gets a full map.
QVariantMap ProjectBuilderController::folderDetail(int index) const
{
    const auto folders = Docs::array(m_draft.draft, QStringLiteral("folders"));
    const JSONValue folder = index >= 0 && size_t(index) < folders.size() ? folders[size_t(index)] : JSONValue::object();
    const QString *path = folder.stringAt(QStringLiteral("path"));
    const QString named = path ? *path : QStringLiteral("Folder");
    const ProjectBuilderTemplateRole role = ProjectBuilderTemplateClassifier::classify(named);
    const JSONValue *rulesValue = folder.find(QStringLiteral("rules"));
    const JSONValue::Array rules = rulesValue && rulesValue->isArray() ? *rulesValue->asArray() : JSONValue::Array{};
    const QString *description = folder.stringAt(QStringLiteral("description"));
    const QString *notes = folder.stringAt(QStringLiteral("notes"));

    // Fixes the order of the sections and pairs each title with the rule type it gathers. A rule
    // of another type gets no chip but is still in the count: with two "extension" rules, one
    // "keyword" rule and two of other types, there are two sections and a count of five.
    static const std::array<std::pair<const char *, const char *>, 4> kinds{
        {{"FILE TYPES", "extension"}, {"KEYWORDS", "keyword"}, {"NAMING SCHEMES", "namingScheme"}, {"SOURCE DOMAINS", "source"}}};
    QVariantList sections;
    for (const auto &[title, type] : kinds) {
        QStringList chips;
        for (const JSONValue &rule : rules)
            if (const QString *ruleType = rule.stringAt(QStringLiteral("rule_type")); ruleType && *ruleType == QLatin1String(type))
                chips << Docs::reviewRuleValue(*ruleType, rule);
        if (!chips.isEmpty())
            sections << QVariantMap{{QStringLiteral("title"), QLatin1String(title)}, {QStringLiteral("chips"), chips}};
    }
    return {{QStringLiteral("name"), ProjectBuilderTemplateClassifier::displayLeaf(named)},
            {QStringLiteral("kind"), role.kindName()},
            {QStringLiteral("pill"), role.pillText()},
            {QStringLiteral("isRoot"), role.isRoot()},
            {QStringLiteral("isSubTemplate"), role.isSubTemplate()},
            {QStringLiteral("ruleCount"), Docs::counted(qsizetype(rules.size()), QStringLiteral("rule"))},
            {QStringLiteral("note"), description ? *description : notes ? *notes : QString()},
            {QStringLiteral("sections"), sections},
            {QStringLiteral("projectNotes"), index == 0 ? projectNotes() : QString()}};
}

// Both the first load and the handler for later changes. The live query is made once, on the first
// call that has a container, and its refetched signal leads back here. Without a container the
// list is simply empty, and the signal is still sent.
void ProjectBuilderController::refreshExistingProjects()
{
    if (!m_projects && m_services.container) {
        FetchDescriptor byName;
        byName.entityName = Project::entityName();
        byName.sortBy = {SortDescriptor::forward(QStringLiteral("name"))};
        m_projects = std::make_unique<LiveQuery>(m_services.container->mainContext(), byName);
        connect(m_projects.get(), &LiveQuery::refetched, this, &ProjectBuilderController::refreshExistingProjects);
    }
    std::vector<Project> projects;
    for (int i = 0; m_projects && i < m_projects->count(); ++i)
        projects.push_back(m_projects->recordAt<Project>(i));
    // Counted by the store: the list shows only how many rules each has.
    const std::vector<qint64> ruleCounts = Project::ruleCountsOfEach(projects);
    QVariantList out;
    for (size_t i = 0; i < projects.size(); ++i)
        out << QVariantMap{{QStringLiteral("id"), projects[i].id().toString(QUuid::WithoutBraces)},
                           {QStringLiteral("name"), projects[i].name()},
                           {QStringLiteral("color"), projects[i].color()},
                           {QStringLiteral("rules"), Docs::counted(qsizetype(ruleCounts[i]), QStringLiteral("rule"))}};
    m_existingProjects = out;
    emit existingProjectsChanged();
}

// ---- moving between the steps

void ProjectBuilderController::open()
{
    setMode(stepMode(1));
}

void ProjectBuilderController::close()
{
    // Raised before the draft is emptied, so a pass still waiting cannot write its answer into the
    // fresh draft. The mode goes last, which means listeners that see the wizard close already
    // find the draft empty.
    ++m_generation;
    setDraft(ProjectBuilderDraft{});
    setMode(kEmptyChat);
}

void ProjectBuilderController::showStep(int step)
{
    if (step >= 1 && step <= 4)
        setMode(stepMode(step));
}

// The returned task is dropped here and in the slots below. A QCoro task starts at once and runs
// on without its handle, so callers learn the outcome from passFinished and the error, not from a
// return value.
void ProjectBuilderController::continueFromIdea()
{
    runFolderPass();
}

void ProjectBuilderController::continueToRules()
{
    runRulesPass();
}

void ProjectBuilderController::buildDraft()
{
    runApply();
}

void ProjectBuilderController::addAddendum(const QString &text)
{
    runAddendum(text);
}

void ProjectBuilderController::revise(const QString &message)
{
    runRevise(message);
}

void ProjectBuilderController::save()
{
    runSave();
}

void ProjectBuilderController::allowRoot()
{
    runSave(true);
}

void ProjectBuilderController::chooseRoot()
{
    runChooseRoot();
}

// Holds what a save is stopped on: a root that needs the user's consent, or the message about a
// clash with another project. Each call sets both, so naming one clears the other, and two empty
// strings mean that nothing is waited for.
void ProjectBuilderController::setRootWait(const QString &toAllow, const QString &clash)
{
    if (m_rootToAllow == toAllow && m_rootClash == clash)
        return;
    m_rootToAllow = toAllow;
    m_rootClash = clash;
    emit rootToAllowChanged();
}

// ---- the passes

#define PASS_PREAMBLE(name)                                                                                            \
    QPointer<ProjectBuilderController> self(this);                                                                     \
    const int generation = m_generation;                                                                               \
    auto finished = qScopeGuard([self] {                                                                               \
        if (self)                                                                                                      \
            emit self->passFinished(QStringLiteral(name));                                                             \
    });                                                                                                                \
    setError(std::nullopt)

// Runs the folder, rules and apply passes in a row and goes straight to step 4, with no answers
// sent along. The replies stay in local variables until the third has landed, so a failure halfway
// leaves the draft's documents as they were.
QCoro::Task<void> ProjectBuilderController::runFolderPass()
{
    // The guard set up here emits passFinished on every way out, early returns included, so a
    // waiting screen is released. Clearing the error first also matters for repeats: a second
    // failure with the same text differs from the cleared value and so raises the error revision
    // again.
    PASS_PREAMBLE("folder pass");
    // Copied once so that the three requests speak of the same idea, even if the user edits the
    // text while one of them is under way.
    const QString idea = m_draft.idea;
    auto folder = co_await ProjectBuilderClient::folderPass(idea);
    if (!landed(self, generation, "folder pass", folder))
        co_return;
    auto rules = co_await ProjectBuilderClient::rulesPass(idea, folder->payload, {});
    if (!landed(self, generation, "rules pass", rules))
        co_return;
    ApplyRequest request;
    request.idea = idea;
    request.folder_pass = folder->payload;
    request.rules_pass = rules->payload;
    auto applied = co_await ProjectBuilderClient::apply(std::move(request));
    if (!landed(self, generation, "apply", applied))
        co_return;
    update([&](ProjectBuilderDraft &d) {
        d.folderPass = folder->payload;
        d.rulesPass = rules->payload;
        d.takeDraft(applied->draft);
        d.addMetrics(*applied);
        d.addMetrics(*folder);
        d.addMetrics(*rules);
    });
    setMode(stepMode(4));
}

QCoro::Task<void> ProjectBuilderController::runRulesPass()
{
    PASS_PREAMBLE("rules pass");
    if (!m_draft.folderPass) {
        setError(QStringLiteral("Lost the folder draft \u2014 start over."));
        co_return;
    }
    auto rules = co_await ProjectBuilderClient::rulesPass(m_draft.idea, *m_draft.folderPass, m_draft.folderAnswers);
    if (!landed(self, generation, "rules pass", rules))
        co_return;
    update([&](ProjectBuilderDraft &d) {
        d.rulesPass = rules->payload;
        d.addMetrics(*rules);
    });
    setMode(stepMode(3));
}

QCoro::Task<void> ProjectBuilderController::runApply()
{
    PASS_PREAMBLE("apply");
    if (!m_draft.folderPass || !m_draft.rulesPass) {
        setError(QStringLiteral("Lost an earlier draft \u2014 start over."));
        co_return;
    }
    ApplyRequest request;
    request.idea = m_draft.idea;
    request.folder_pass = *m_draft.folderPass;
    request.rules_pass = *m_draft.rulesPass;
    request.folder_answers = m_draft.folderAnswers;
    request.rules_answers = m_draft.rulesAnswers;
    request.addendums = m_draft.addendums;
    auto applied = co_await ProjectBuilderClient::apply(std::move(request));
    if (!landed(self, generation, "apply", applied))
        co_return;
    update([&](ProjectBuilderDraft &d) {
        d.takeDraft(applied->draft);
        d.addMetrics(*applied);
    });
    setMode(stepMode(4));
}

// Sends one more remark together with the plan and the answers so far. The reply is added to the
// draft, but the step stays and no new draft is built here. The text is taken by value because it
// is needed again after the wait, when a caller's string may be gone.
QCoro::Task<void> ProjectBuilderController::runAddendum(QString text)
{
    PASS_PREAMBLE("addendum");
    AddendumRequest request;
    request.idea = m_draft.idea;
    request.plan = m_draft.rulesPass;
    request.existing_answers = AddendumRequest::overlayAnswers(m_draft.folderAnswers, m_draft.rulesAnswers);
    request.addendum = text;
    auto reply = co_await ProjectBuilderClient::addendum(std::move(request));
    if (!landed(self, generation, "addendum", reply))
        co_return;
    update([&](ProjectBuilderDraft &d) {
        d.addMetrics(*reply);
        d.addAddendum(text, *reply);
    });
}

QCoro::Task<void> ProjectBuilderController::runRevise(QString message)
{
    PASS_PREAMBLE("revise");
    // With no draft there is nothing to revise, and the pass ends without an error; passFinished
    // still goes out through the guard.
    if (!m_draft.draft)
        co_return;
    auto reply = co_await ProjectBuilderClient::revise(*m_draft.draft, message);
    if (!landed(self, generation, "revise", reply))
        co_return;
    update([&](ProjectBuilderDraft &d) {
        takeRevisedDraft(d, reply->draft);
        d.addMetrics(*reply);
    });
}

// Saves in a fixed order: plan, clash check, consent, root, approval, folders, store. Leaving the
// wizard does not stop a save under way; the generation is asked only before something is shown or
// closed. Once the root is made, a later failure reported here undoes this save's own work on
// disk.
QCoro::Task<void> ProjectBuilderController::runSave(bool consented)
{
    PASS_PREAMBLE("save");
    auto plan = ProjectBuilderSave::plan(m_draft, m_services.home ? m_services.home() : QString());
    if (!plan) {
        setError(plan.error());
        co_return;
    }
    // Nothing is asked for, or made, for a root the store would refuse: the
    // clash is named, and another folder can be chosen.
    if (m_services.container) {
        DataStore store(m_services.container);
        auto asking = store.nestingConflict(plan->rootPath, std::nullopt);
        const auto clash = co_await asking;
        if (!self)
            co_return;
        // Two layers are told apart: no outer value means the store could not answer, and an inner
        // value means it found a clash. The first gives the general error, with the details kept
        // for the log; the second goes to the root wait, where another folder can be chosen.
        if (!clash) {
            Log::error(QStringLiteral("ProjectBuilder"), QStringLiteral("save refused: %1").arg(clash.error().description()));
            if (current(generation, "save"))
                setError(ProjectBuilderDocuments::genericError());
            co_return;
        }
        if (*clash) {
            Log::info(QStringLiteral("ProjectBuilder"), QStringLiteral("save refused: %1").arg((**clash).message()));
            // The other project is named as every outside name is shown.
            ProjectNesting::Conflict shown = **clash;
            shown.conflictingProject = NameDisplay::text(shown.conflictingProject);
            if (current(generation, "save"))
                setRootWait(QString(), shown.message());
            co_return;
        }
    }
    // A project must be able to receive files once it is saved: its root
    // is made and lies in a folder Quimo may work in, by the person's word
    // where it lies outside them.
    const QStringList approved = m_services.approvedRoots ? m_services.approvedRoots() : QStringList();
    const bool inside = ProjectBuilderSave::rootApproved(plan->rootPath, approved);
    // The save stops here without an error. allowRoot starts it again from the top with consent
    // given, so the plan and the clash check are done afresh and not taken from this run.
    if (!inside && !consented) {
        setRootWait(AppPaths::abbreviateWithTilde(AppPaths::expandTilde(plan->rootPath)), QString());
        co_return;
    }
    setRootWait(QString(), QString());
    const auto made = ProjectBuilderSave::makeRoot(plan->rootPath, approved, !inside);
    if (!made) {
        setError(made.error());
        co_return;
    }
    // Kept apart because the plan is moved into the store step further down, while the path is
    // also needed by the worker and for taking the approval back.
    const QString rootPath = plan->rootPath;
    // What this save approved and made goes again when a later step fails.
    const auto takeBack = [self, made = *made, inside, rootPath](QStringList folders) -> QCoro::Task<void> {
        auto removing = runOnWorker([folders, made] {
            ProjectBuilderSave::removeMade(folders);
            ProjectBuilderSave::removeMade(made);
        });
        co_await removing;
        if (self && !inside && !made.isEmpty() && self->m_services.withdraw)
            self->m_services.withdraw(AppPaths::expandTilde(rootPath));
    };
    if (!inside) {
        const auto allowed = m_services.approve ? m_services.approve(AppPaths::expandTilde(plan->rootPath))
                                                : std::expected<QString, QString>(std::unexpected(ProjectBuilderDocuments::genericError()));
        if (!allowed) {
            // Removed directly and not through takeBack: the approval was refused, so there is
            // none to withdraw, and no inner folders exist yet from this save.
            ProjectBuilderSave::removeMade(*made);
            setError(allowed.error());
            co_return;
        }
    }
    // A design can hold thousands of folders: they are made on a worker.
    auto making = runOnWorker([rootPath, wanted = plan->folders] { return ProjectBuilderSave::makeFolders(rootPath, wanted); });
    const auto folders = co_await making;
    if (!self)
        co_return;
    if (!folders) {
        auto undoing = takeBack({});
        co_await undoing;
        if (self && current(generation, "save"))
            setError(folders.error());
        co_return;
    }
    // The plan is given away here and must not be read afterwards.
    auto saving = ProjectBuilderSave::run(std::move(*plan), m_services.container);
    auto saved = co_await saving;
    if (!self)
        co_return;
    if (!saved) {
        auto undoing = takeBack(*folders);
        co_await undoing;
        if (self && current(generation, "save"))
            setError(saved.error());
        co_return;
    }
    // Stored: the wizard closes, unless the user already left it.
    if (current(generation, "save"))
        close();
}

// Lets the user pick another root and then saves with it. The usual pass opening is left out
// because runSave brings its own, with its own passFinished; only the cancelled road has to emit
// that signal by hand. A missing chooser service counts as cancelled.
QCoro::Task<void> ProjectBuilderController::runChooseRoot()
{
    QPointer<ProjectBuilderController> self(this);
    std::optional<QString> chosen;
    if (m_services.chooseFolder) {
        auto choosing = m_services.chooseFolder();
        chosen = co_await choosing;
    }
    if (!self)
        co_return;
    if (!chosen) {
        // Cancelled: the save still waits on the root it had.
        emit passFinished(QStringLiteral("save"));
        co_return;
    }
    // The new root goes into the draft before the save starts, since runSave makes its plan from
    // the draft.
    update([&](ProjectBuilderDraft &d) { d.rootPath = AppPaths::abbreviateWithTilde(*chosen); });
    // Chosen in the chooser: the person's word for this folder.
    auto saving = runSave(true);
    co_await saving;
}

#undef PASS_PREAMBLE

} // namespace quimo::builderui
