#pragma once

#include "ProjectBuilderPlanRows.h"
#include "ProjectBuilderSave.h"

#include "service/ProjectBuilderClient.h"
#include "service/ProjectBuilderDraft.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace quimo {
class LiveQuery;
class ModelContainer;
}

namespace quimo::builderui {

// The Project Builder's state and its passes against the hosted service. It
// holds one draft, moves the chat surface between the four steps through the
// surface holder (the window's router, whose `chatSurfaceMode` it reads and
// writes), runs each pass in its own task and records what comes back. A
// pass that is still running when the wizard is closed or left finishes
// unseen: its answer belongs to an earlier generation and is dropped, so it
// can neither reopen the wizard nor overwrite what the user did since.
class ProjectBuilderController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")

    Q_PROPERTY(QString surfaceMode READ surfaceMode NOTIFY surfaceModeChanged)
    Q_PROPERTY(int step READ step NOTIFY surfaceModeChanged)
    // Each value has its own change signal: a step's waiting state ends on
    // the one change it watches, never on an unrelated edit or on the error
    // line being cleared when a pass starts.
    Q_PROPERTY(QString idea READ idea WRITE setIdea NOTIFY ideaChanged)
    Q_PROPERTY(int ideaLength READ ideaLength NOTIFY ideaChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY lastErrorChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(QString folderNarration READ folderNarration NOTIFY folderPassChanged)
    Q_PROPERTY(QString rulesNarration READ rulesNarration NOTIFY rulesPassChanged)
    Q_PROPERTY(QVariantList folderQuestions READ folderQuestions NOTIFY folderPassChanged)
    Q_PROPERTY(QVariantList rulesQuestions READ rulesQuestions NOTIFY rulesPassChanged)
    Q_PROPERTY(bool folderAnswersComplete READ folderAnswersComplete NOTIFY answersChanged)
    Q_PROPERTY(bool rulesAnswersComplete READ rulesAnswersComplete NOTIFY answersChanged)
    // Bumped on every change of either answer map (what the cards show).
    Q_PROPERTY(int answersRevision READ answersRevision NOTIFY answersChanged)
    Q_PROPERTY(ProjectBuilderPlanRows *lockedPlan READ lockedPlan CONSTANT)
    Q_PROPERTY(QString lockedPlanSummary READ lockedPlanSummary NOTIFY rulesPassChanged)
    Q_PROPERTY(ProjectBuilderPlanRows *planFolders READ planFolders CONSTANT)
    // The project the save will store: its name, its folder (with "~") and
    // its colour, so the review never shows another.
    Q_PROPERTY(QString savedName READ savedName NOTIFY draftChanged)
    Q_PROPERTY(QString savedRootPath READ savedRootPath NOTIFY draftChanged)
    Q_PROPERTY(QString savedColor READ savedColor NOTIFY draftChanged)
    Q_PROPERTY(QString projectNotes READ projectNotes NOTIFY draftChanged)
    Q_PROPERTY(QString onSaveMarkup READ onSaveMarkup NOTIFY draftChanged)
    Q_PROPERTY(QVariantList existingProjects READ existingProjects NOTIFY existingProjectsChanged)
    // Bumped when the matching result arrives (a folder pass, a rules pass,
    // a draft document) or when a failure is recorded: the steps end their
    // waiting states on these.
    Q_PROPERTY(int folderPassRevision READ folderPassRevision NOTIFY folderPassRevisionChanged)
    Q_PROPERTY(int rulesPassRevision READ rulesPassRevision NOTIFY rulesPassRevisionChanged)
    Q_PROPERTY(int draftRevision READ draftRevision NOTIFY draftRevisionChanged)
    Q_PROPERTY(int errorRevision READ errorRevision NOTIFY errorRevisionChanged)
    // The root folder ("~" for the home) the save waits on the person to
    // allow, as it lies outside the folders Quimo may work in; empty while
    // no save waits.
    Q_PROPERTY(QString rootToAllow READ rootToAllow NOTIFY rootToAllowChanged)
    // Why the root can't be the project's, when it lies inside another
    // project's root or holds one (that project named); empty otherwise.
    // The review then offers another folder through `chooseRoot`.
    Q_PROPERTY(QString rootClash READ rootClash NOTIFY rootToAllowChanged)

public:
    struct Services {
        std::shared_ptr<ModelContainer> container;
        std::function<QString()> home; // the user's home folder, for the default project folder
        // The approved folders' anchors; none: no folder is approved.
        std::function<QStringList()> approvedRoots;
        // Approves an existing folder the person allowed or chose: the
        // folder, or the refusal the person reads.
        std::function<std::expected<QString, QString>(const QString &folder)> approve;
        // The folder chooser; nothing when the person cancels.
        std::function<QCoro::Task<std::optional<QString>>()> chooseFolder;
        // Takes back an approval `approve` gave, for a folder removed again.
        std::function<void(const QString &folder)> withdraw;
    };

    explicit ProjectBuilderController(Services services, QObject *parent = nullptr);
    ~ProjectBuilderController() override;

    // What holds the chat surface mode (a `chatSurfaceMode` property with a
    // notify signal); none: the controller keeps the mode itself.
    void setSurfaceHolder(QObject *holder);

    const ProjectBuilderDraft &draft() const { return m_draft; }
    // Replaces the whole state (tests, and a draft restored by its owner).
    void setDraft(ProjectBuilderDraft draft);
    int generation() const { return m_generation; }

    QString surfaceMode() const;
    int step() const;
    QString idea() const { return m_draft.idea; }
    void setIdea(const QString &idea);
    int ideaLength() const;
    bool hasError() const { return m_draft.lastError.has_value(); }
    QString lastError() const { return m_draft.lastError.value_or(QString()); }
    QString folderNarration() const;
    QString rulesNarration() const;
    QVariantList folderQuestions() const;
    QVariantList rulesQuestions() const;
    bool folderAnswersComplete() const;
    bool rulesAnswersComplete() const;
    ProjectBuilderPlanRows *lockedPlan() const { return m_lockedPlan; }
    QString lockedPlanSummary() const;
    ProjectBuilderPlanRows *planFolders() const { return m_planFolders; }
    QString savedName() const;
    QString savedRootPath() const;
    QString savedColor() const;
    QString projectNotes() const;
    QString onSaveMarkup() const;
    QVariantList existingProjects() const { return m_existingProjects; }
    int folderPassRevision() const { return m_folderPassRevision; }
    int rulesPassRevision() const { return m_rulesPassRevision; }
    int draftRevision() const { return m_draftRevision; }
    int errorRevision() const { return m_errorRevision; }
    QString rootToAllow() const { return m_rootToAllow; }
    QString rootClash() const { return m_rootClash; }
    int answersRevision() const { return m_answersRevision; }

    // Step 2 answers go to the folder answers, step 3 answers to the rules answers.
    Q_INVOKABLE QString answerFor(int step, const QString &questionId) const;
    Q_INVOKABLE void setAnswer(int step, const QString &questionId, const QString &answer);
    // The right panel of the review for the folder at `index`.
    Q_INVOKABLE QVariantMap folderDetail(int index) const;

    // Entry from outside the wizard: shows step one on the draft as it is.
    Q_INVOKABLE void open();
    Q_INVOKABLE void close();
    Q_INVOKABLE void showStep(int step);
    Q_INVOKABLE void continueFromIdea();
    Q_INVOKABLE void continueToRules();
    Q_INVOKABLE void buildDraft();
    Q_INVOKABLE void addAddendum(const QString &text);
    Q_INVOKABLE void revise(const QString &message);
    Q_INVOKABLE void save();
    // The waiting save's root allowed: it is made and approved, then saved.
    Q_INVOKABLE void allowRoot();
    // Another root chosen in the folder chooser (which approves it), then saved.
    Q_INVOKABLE void chooseRoot();

    QCoro::Task<void> runFolderPass();
    QCoro::Task<void> runRulesPass();
    QCoro::Task<void> runApply();
    QCoro::Task<void> runAddendum(QString text);
    QCoro::Task<void> runRevise(QString message);
    // Before the records are stored the root is checked against the other
    // projects (a clash waits on another folder, `rootClash`), made (when
    // missing) and, when it lies outside the approved folders, approved: with
    // `consented` (the person allowed or chose it), else the save waits on
    // `rootToAllow`. Then the static folders are made below it and the
    // records stored with their rules; a failure at any step takes back
    // what the steps before made.
    QCoro::Task<void> runSave(bool consented = false);
    QCoro::Task<void> runChooseRoot();

signals:
    void ideaChanged();
    void lastErrorChanged();
    // The folder pass, the rules pass or the draft document was replaced:
    // the question lists and narrations are read again only then, so that
    // the cards on screen keep what is typed into them meanwhile.
    void folderPassChanged();
    void rulesPassChanged();
    void draftChanged();
    void answersChanged();
    void folderPassRevisionChanged();
    void rulesPassRevisionChanged();
    void draftRevisionChanged();
    void errorRevisionChanged();
    void surfaceModeChanged();
    void existingProjectsChanged();
    // A pass or the save ("folder pass", "rules pass", "apply", "addendum",
    // "revise", "save") ended, whatever its outcome, also when its answer
    // was dropped or equalled what the draft already held.
    void passFinished(const QString &pass);
    void rootToAllowChanged();

private:
    void setMode(const QString &mode);
    void holderModeChanged();
    void update(const std::function<void(ProjectBuilderDraft &)> &change);
    // Sends the change signal of each value that differs from `before`
    // (of every value, with `everything`).
    void announce(const ProjectBuilderDraft &before, bool everything);
    void setError(std::optional<QString> error);
    // The save waits on the person: a root to allow, or a clash to choose
    // another folder for (at most one of them set).
    void setRootWait(const QString &toAllow, const QString &clash);
    void refreshDocuments(bool folderPass, bool rulesPass, bool draft);
    void refreshExistingProjects();
    bool current(int generation, const char *pass) const;
    // Whether a pass's answer is taken: the controller still there, the
    // wizard not left since the pass began, and the answer a success (a
    // failure is recorded as the error line).
    template <typename T>
    static bool landed(const QPointer<ProjectBuilderController> &self, int generation, const char *pass,
                       const std::expected<T, ProjectBuilderClientError> &reply);

    Services m_services;
    QPointer<QObject> m_holder;
    QString m_ownMode = QStringLiteral("emptyChat");
    ProjectBuilderDraft m_draft;
    int m_generation = 0;
    ProjectBuilderPlanRows *m_lockedPlan;
    ProjectBuilderPlanRows *m_planFolders;
    QVariantList m_existingProjects;
    std::unique_ptr<LiveQuery> m_projects;
    int m_folderPassRevision = 0;
    int m_rulesPassRevision = 0;
    int m_draftRevision = 0;
    int m_errorRevision = 0;
    int m_answersRevision = 0;
    QString m_rootToAllow;
    QString m_rootClash;
};

} // namespace quimo::builderui
