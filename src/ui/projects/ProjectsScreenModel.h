#pragma once

#include "ProjectRows.h"
#include "ProjectTrees.h"
#include "ProjectsServices.h"
#include "RuleActionHost.h"

#include "store/ProjectSnapshot.h"
#include "tools/ProjectFolderScanner.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace quimo {
class LiveQuery;
}

namespace quimo::projectsui {

// The state of the Projects screen: the live list of projects, the selected
// project and folder, the folder tree of the selected project, the guard that
// keeps unsaved rule edits from being left, and the sheets' flags. The screen
// is made afresh on every visit; only the pending preselection outlives it.
class ProjectsScreenModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quimo::projectsui::ProjectsServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(quimo::projectsui::ProjectRows *projects READ projects CONSTANT)
    Q_PROPERTY(quimo::projectsui::RuleActionHost *ruleActionHost READ ruleActionHost CONSTANT)
    Q_PROPERTY(int projectCount READ projectCount NOTIFY changed)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY changed)
    Q_PROPERTY(QString selectedProjectId READ selectedProjectId NOTIFY changed)
    Q_PROPERTY(QString effectiveProjectId READ effectiveProjectId NOTIFY changed)
    Q_PROPERTY(bool hasSelectedProject READ hasSelectedProject NOTIFY changed)
    // id, name, color, rootPath, rootFolder, projectNotes, location (with "~")
    Q_PROPERTY(QVariantMap selectedProject READ selectedProject NOTIFY changed)
    Q_PROPERTY(QString selectedFolderPath READ selectedFolderPath NOTIFY changed)
    // "settings", "folder" or "" (nothing but space).
    Q_PROPERTY(QString headerKind READ headerKind NOTIFY changed)
    Q_PROPERTY(QString headerFolderName READ headerFolderName NOTIFY changed)
    Q_PROPERTY(QString headerRuleCount READ headerRuleCount NOTIFY changed)
    // "settings", "editor", "noProject" or "noFolder".
    Q_PROPERTY(QString rulePaneKind READ rulePaneKind NOTIFY changed)
    // name, relativePath, absolutePath, depth, synthetic
    Q_PROPERTY(QVariantMap ruleEditorFolder READ ruleEditorFolder NOTIFY changed)
    // The scanned tree as nested maps (name, relativePath, absolutePath, depth, children).
    Q_PROPERTY(QVariantList scannedTree READ scannedTree NOTIFY treeChanged)
    // Every scanned folder's relative path, parents before their children.
    Q_PROPERTY(QStringList scannedPaths READ scannedPaths NOTIFY treeChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY treeChanged)
    Q_PROPERTY(bool hasUnsavedRules READ hasUnsavedRules WRITE setHasUnsavedRules NOTIFY hasUnsavedRulesChanged)
    Q_PROPERTY(int blockSignal READ blockSignal NOTIFY blockSignalChanged)
    Q_PROPERTY(bool isPresent READ isPresent NOTIFY changed)
    Q_PROPERTY(bool showCreateSheet READ showCreateSheet WRITE setShowCreateSheet NOTIFY changed)
    Q_PROPERTY(bool showDeleteConfirm READ showDeleteConfirm WRITE setShowDeleteConfirm NOTIFY changed)
    Q_PROPERTY(QString pendingDeletionName READ pendingDeletionName NOTIFY changed)
    Q_PROPERTY(bool showEditSheet READ showEditSheet WRITE setShowEditSheet NOTIFY changed)
    Q_PROPERTY(QVariantMap editingProject READ editingProject NOTIFY changed)
    Q_PROPERTY(bool showRuleActionSheet READ showRuleActionSheet WRITE setShowRuleActionSheet NOTIFY changed)
    // A deletion the store refused; empty otherwise.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    // Said when rules of the selected project are stored but cannot be read.
    Q_PROPERTY(QString unreadableRulesNote READ unreadableRulesNote NOTIFY changed)

public:
    static inline const QString kRoot = QStringLiteral("__ROOT__");

    explicit ProjectsScreenModel(QObject *parent = nullptr);
    ~ProjectsScreenModel() override;

    // The project to open on at the next appearance (the chat's "open
    // project", for one). Read and cleared by that appearance.
    static std::optional<QUuid> pendingSelectProjectId();
    static void setPendingSelectProjectId(std::optional<QUuid> id);

    ProjectsServices *services() const { return m_services; }
    void setServices(ProjectsServices *services);
    ProjectRows *projects() { return &m_rows; }
    RuleActionHost *ruleActionHost() { return &m_ruleActions; }
    const std::vector<ProjectSnapshot> &projectSnapshots() const { return m_projects; }

    int projectCount() const { return int(m_projects.size()); }
    bool showsEmptyState() const { return m_projects.empty() && !m_showCreateSheet; }
    QString selectedProjectId() const;
    QString effectiveProjectId() const;
    bool hasSelectedProject() const { return selected() != nullptr; }
    QVariantMap selectedProject() const;
    const ProjectSnapshot *selected() const;
    QString selectedFolderPath() const { return m_folder; }
    QString headerKind() const;
    QString headerFolderName() const;
    QString headerRuleCount() const;
    QString rulePaneKind() const;
    QVariantMap ruleEditorFolder() const;
    QVariantList scannedTree() const;
    QStringList scannedPaths() const { return m_paths; }
    const QList<ScannedFolder> &tree() const { return m_tree; }
    // The tree holds a finished scan of project `id` (none runs meanwhile):
    // a walk begun after the last rescan, not a remembered one.
    bool treeKnown(const QUuid &id) const { return !m_scanning && !id.isNull() && m_treeOf == id; }
    bool scanning() const { return m_scanning; }
    bool hasUnsavedRules() const { return m_unsaved; }
    void setHasUnsavedRules(bool unsaved);
    int blockSignal() const { return m_blockSignal; }
    bool isPresent() const { return m_present; }
    bool showCreateSheet() const { return m_showCreateSheet; }
    void setShowCreateSheet(bool shown);
    bool showDeleteConfirm() const { return m_showDeleteConfirm; }
    void setShowDeleteConfirm(bool shown);
    QString pendingDeletionName() const { return m_pendingDeletionName; }
    bool showEditSheet() const { return m_showEditSheet; }
    void setShowEditSheet(bool shown);
    QVariantMap editingProject() const;
    bool showRuleActionSheet() const { return m_showRuleActionSheet; }
    void setShowRuleActionSheet(bool shown);
    QString errorMessage() const { return m_error; }
    QString unreadableRulesNote() const;

    // The screen came into view / left it.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    // The project list reached the screen: the listed projects' trees are
    // walked in the background, once per visit, so that a click finds its
    // project's folders remembered.
    Q_INVOKABLE void listShown();
    // A row's click, its "Edit..." and its "Delete". The first two are
    // refused (false) while rule edits are unsaved.
    Q_INVOKABLE bool selectProject(const QString &id);
    Q_INVOKABLE bool openProjectSettings(const QString &id);
    Q_INVOKABLE void offerDeletion(const QString &id);
    Q_INVOKABLE void confirmDeletion();
    Q_INVOKABLE void cancelDeletion();
    // The tree's question before it changes the folder: false (refused, with
    // the sound and the shake) while rule edits are unsaved.
    Q_INVOKABLE bool canSelectFolder();
    // A folder chosen in the tree ("" for none): asks canSelectFolder first.
    Q_INVOKABLE bool chooseFolder(const QString &relativePath);
    // The tree made, renamed, moved or trashed a folder: scan again. The
    // project's remembered folders show meanwhile (see ProjectTrees).
    Q_INVOKABLE void rescan();
    // Where the selected project's folders are read from, as the panes ask
    // for them.
    TreeSource treeSource(const ProjectSnapshot &project) const;
    // The window is closing over unsaved rule edits: the guarded editor saves
    // them (the flag drops once the store took them) or drops them.
    Q_INVOKABLE void saveUnsavedRules() { emit rulesSaveRequested(); }
    Q_INVOKABLE void discardUnsavedRules() { emit rulesDiscardRequested(); }
    // The guarded editor's save was refused by the store (the edits stay).
    void noteRulesSaveFailed() { emit rulesSaveFailed(); }
    Q_INVOKABLE void dismissError();
    // The project map handed to the panes for a given id.
    Q_INVOKABLE QVariantMap projectById(const QString &id) const;

    // Depth first, in list order: a folder before its children, its children
    // before its next sibling.
    static std::optional<ScannedFolder> findFolder(const QString &relativePath, const QList<ScannedFolder> &folders);
    // A folder that exists only in one of the project's templates (a path
    // with a token in braces, or an ancestor of one that has a token).
    static std::optional<ScannedFolder> syntheticTemplateFolder(const ProjectSnapshot &project, const QString &path,
                                                                const QSet<QString> &declaredPaths);
    // The declared paths with every ancestor of each.
    static QSet<QString> withAncestors(const QSet<QString> &declared);

signals:
    void servicesChanged();
    void changed();
    void treeChanged();
    void hasUnsavedRulesChanged();
    void blockSignalChanged();
    // A navigation was refused because rule edits are unsaved.
    void refused();
    // A deletion reached the store (or failed: see errorMessage).
    void deletionFinished();
    void rulesSaveRequested();
    void rulesDiscardRequested();
    void rulesSaveFailed();

private:
    void refetch();
    void selectId(std::optional<QUuid> id);
    void followEffectiveProject();
    void readSelectedRules();
    void refuse();
    QUuid effectiveId() const;
    QVariantMap mapOf(const ProjectSnapshot &project) const;
    QString homeFolder() const;
    // A walk of the selected project landed: shown where it is newer.
    void treeWalked(const QUuid &id);
    // The tree of `walked` taken as the screen's; true when it differs.
    bool adopt(const WalkedTree &walked);
    // The scan is over once its own walk and the template paths are in.
    void finishScanIfDone();
    // Walks the listed projects' trees ahead of any click.
    void prefetchTrees();

    QPointer<ProjectsServices> m_services;
    std::unique_ptr<LiveQuery> m_query;
    bool m_rulesRefetchScheduled = false;
    // The listed projects, read without their rules: the screen shows only
    // how many each has and which folders the selected one's are for, and
    // reading every rule of every project would cost more than the list.
    std::vector<ProjectSnapshot> m_projects;
    QHash<QUuid, int> m_ruleCounts;
    QStringList m_selectedRuleFolders;
    // Rules of the selected project that are stored but cannot be read (so
    // sorting and the lists leave them out).
    int m_unreadableRules = 0;
    ProjectRows m_rows;
    RuleActionHost m_ruleActions;
    std::optional<QUuid> m_selected;
    QString m_folder;
    bool m_openRootAfterSwitch = false;
    QList<ScannedFolder> m_tree;
    // Every path of m_tree, made once per tree that differs: it is read on
    // every change of the tree, and a project may have thousands.
    QStringList m_paths;
    QUuid m_treeOf;
    TreeSource m_source;      // of the last rescan
    quint64 m_wantedWalk = 0; // the walk that rescan asked for
    quint64 m_shownWalk = 0;  // the walk m_tree holds
    bool m_readingDeclared = false;
    bool m_prefetched = false;
    QSet<QString> m_templatePaths;
    QUuid m_scannedId;
    QString m_scannedRoot;
    bool m_scanned = false;
    bool m_scanning = false;
    int m_generation = 0;
    bool m_unsaved = false;
    int m_blockSignal = 0;
    bool m_present = false;
    bool m_showCreateSheet = false;
    bool m_showDeleteConfirm = false;
    QString m_pendingDeletionName;
    std::optional<QUuid> m_pendingDeletion;
    bool m_showEditSheet = false;
    std::optional<QUuid> m_editing;
    bool m_showRuleActionSheet = false;
    QString m_error;
};

// The hand-off into the Projects screen for QML (the main window's router):
// the project to open on when the screen next comes into view.
class ProjectsHandOff : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString pendingSelectProjectId READ pending WRITE setPending NOTIFY pendingChanged)

public:
    using QObject::QObject;
    QString pending() const;
    void setPending(const QString &id);

signals:
    void pendingChanged();
};

} // namespace quimo::projectsui
