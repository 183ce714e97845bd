#pragma once

#include "FolderTreeRows.h"
#include "TemplateRows.h"

#include "store/DataStoreTypes.h"
#include "store/ProjectSnapshot.h"
#include "ui/projects/ProjectTrees.h"
#include "ui/projects/ProjectsScreenModel.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

#include <optional>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace quimo {
class ModelContainer;
}

namespace quimo::treeui {

// One rule of the shown project with its identity, as the tree needs it:
// folder notes, the rules that follow a trashed folder out, and the rules a
// template instance copies.
struct TreeRule {
    QUuid id;
    RuleSnapshot rule;
};

// What the store holds for the shown project, read on a worker.
struct ProjectRecords {
    std::vector<TreeRule> rules;   // in the project's order
    QStringList templateStructures; // each template's structure text, in fetch order
};

// The folder tree panel of the Projects screen: the project's real folders
// (the walk the screen shares, see ProjectTrees: remembered folders first,
// then the fresh walk, taken in place where it differs, the expanded folders
// and the scroll position kept), its template rows, and the folder
// operations. The selection belongs to the
// screen: the panel reads `screen.selectedFolderPath` and changes it only
// through `screen.chooseFolder`, and asks the screen to scan its own copy
// of the tree after every change on disk.
//
// Operations run on a worker and through the access gate; each success
// leaves a history row (a rename or move can be taken back from the History
// screen), keeps the folder rules pointing at the folder's new path, fixes
// the selection, and rescans. A failure is logged and changes nothing else.
class FolderTreePanelModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quimo::projectsui::ProjectsScreenModel *screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(QVariantMap project READ project WRITE setProject NOTIFY projectChanged)
    Q_PROPERTY(quimo::treeui::FolderTreeRows *rows READ rows CONSTANT)
    Q_PROPERTY(QVariantList templateRows READ templateRows NOTIFY templateRowsChanged)
    Q_PROPERTY(bool scanned READ scanned NOTIFY treeChanged)
    Q_PROPERTY(bool treeEmpty READ treeEmpty NOTIFY treeChanged)
    Q_PROPERTY(QString location READ location NOTIFY projectChanged)
    Q_PROPERTY(QString spawnError READ spawnError WRITE setSpawnError NOTIFY spawnErrorChanged)
    // Why a rename, move or trash the user asked for was refused before
    // anything was tried, as the sentence the user reads; empty once read.
    Q_PROPERTY(QString changeError READ changeError WRITE setChangeError NOTIFY changeErrorChanged)
    // Whether the last spawn was made, with some of its folders left out.
    Q_PROPERTY(bool spawnPartial READ spawnPartial NOTIFY spawnErrorChanged)
    // Where an instance would be made, as the user reads it ("~/..."): shown
    // in the spawn dialog, whose button confirms it.
    Q_PROPERTY(QString spawnPlace READ spawnPlace NOTIFY treeChanged)
    Q_PROPERTY(QString dragMimeType READ dragMimeType CONSTANT)
    // While true, remembered folders wait (a walk asked for since shows
    // regardless): the view holds them until its first frame is drawn, so
    // that making the panel and making its rows are two frames' work.
    Q_PROPERTY(bool holdRemembered READ holdRemembered WRITE setHoldRemembered NOTIFY holdRememberedChanged)
    // While true, the walk that checks a remembered tree waits (see
    // ProjectTrees): the view holds it until the frame that shows another
    // project's remembered folders is drawn, and never longer than
    // `kMostCheckHoldMs`, whether or not a frame comes.
    Q_PROPERTY(bool holdChecks READ holdChecks WRITE setHoldChecks NOTIFY holdChecksChanged)
    // What keeps the project's folder from receiving files: "missing" (no
    // folder there), "notApproved" (outside the folders Quimo may work in),
    // or "" (nothing). The panel offers the control that mends it.
    Q_PROPERTY(QString rootProblem READ rootProblem NOTIFY rootProblemChanged)

public:
    explicit FolderTreePanelModel(QObject *parent = nullptr);
    ~FolderTreePanelModel() override;

    projectsui::ProjectsScreenModel *screen() const { return m_screen; }
    void setScreen(projectsui::ProjectsScreenModel *screen);
    QVariantMap project() const { return m_project; }
    void setProject(const QVariantMap &project);
    FolderTreeRows *rows() { return &m_rows; }
    QVariantList templateRows() const;
    const QList<TemplateTreeRow> &templates() const { return m_templates; }
    bool scanned() const { return m_scanned; }
    bool treeEmpty() const { return m_rows.tree().isEmpty(); }
    QString location() const;
    QString spawnError() const { return m_spawnError; }
    QString changeError() const { return m_changeError; }
    void setChangeError(const QString &error);
    bool spawnPartial() const { return m_spawnPartial; }
    void setSpawnError(const QString &error);
    QString spawnPlace() const;
    QString dragMimeType() const;
    bool holdRemembered() const { return m_holdRemembered; }
    void setHoldRemembered(bool hold);
    QString rootProblem() const { return m_rootProblem; }
    // The project's folder, outside the approved folders, approved as the
    // person allowed it.
    Q_INVOKABLE void allowRoot();
    // Another folder chosen in the folder chooser (which approves it) becomes
    // the project's folder.
    Q_INVOKABLE void chooseRoot();
    static constexpr int kMostCheckHoldMs = 500;
    bool holdChecks() const { return m_holdChecks; }
    void setHoldChecks(bool hold);
    QHash<QString, QString> notesByPath() const;

    // The panel came into view: scan, then read the rules and templates.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void rescan();
    // A selection from the header ("__ROOT__"), a row or a template row;
    // false when the screen refused it.
    Q_INVOKABLE bool select(const QString &path);
    // The parent the "Add Folder" button adds into: the selected folder or
    // template row, "" for none or the root.
    Q_INVOKABLE QString addTarget() const;

    Q_INVOKABLE void createFolder(const QString &parent, const QString &name);
    Q_INVOKABLE void renameFolder(const QString &relativePath, const QString &newName);
    Q_INVOKABLE void moveFolder(const QString &from, const QString &to);
    Q_INVOKABLE void trashFolder(const QString &relativePath);
    // A drop on a row (`target` its relative path) or on the header (""):
    // false when the drop carries nothing the tree takes.
    Q_INVOKABLE bool drop(const QString &target, const QStringList &formats, const QString &internalPayload,
                          const QList<QUrl> &urls);
    Q_INVOKABLE void spawnInstance(const QString &templateId, const QString &name);

signals:
    void screenChanged();
    void projectChanged();
    void treeChanged();
    void templateRowsChanged();
    void spawnErrorChanged();
    void changeErrorChanged();
    void holdRememberedChanged();
    void holdChecksChanged();
    void rootProblemChanged();
    // An operation ended: `done` false when it failed or was declined.
    void operationFinished(const QString &operation, bool done);
    // The rows changed (or an empty tree's scan ended): what the view logs
    // once the frame showing it is on screen.
    void rowsShown();

public:
    // The panel as long as it shows the project it showed when this was
    // taken, null once it was let go or shows another one: the end of an
    // operation (or of a read) of one project changes nothing of the next.
    class Shown
    {
    public:
        explicit Shown(FolderTreePanelModel *panel) : m_panel(panel), m_showing(panel->m_showing) {}
        FolderTreePanelModel *get() const { return m_showing.expired() ? nullptr : m_panel; }
        explicit operator bool() const { return get() != nullptr; }
        FolderTreePanelModel *operator->() const { return get(); }

    private:
        FolderTreePanelModel *m_panel;
        std::weak_ptr<const int> m_showing;
    };

private:
    // Another project replaced the shown one: nothing of the last one stays
    // (expansion, notes, templates, errors), as in a panel made anew, but
    // its lines, which the caller replaces or clears in the same turn.
    void forgetProject();
    // Looks at the project's folder again for `rootProblem`.
    void checkRoot();
    QCoro::Task<void> runChooseRoot();
    // Shows `why` and ends `operation` undone; false when there is no why.
    bool refused(const QString &operation, std::optional<QString> why);
    friend struct PanelAccess;
    QUuid projectId() const;
    // A history row of the tree's own, with the project's name and colour.
    FileMoveRecord historyRow() const;
    QString rootPath() const;
    QString home() const;
    QStringList approvedRoots() const;
    std::shared_ptr<ModelContainer> container() const;
    void loadRecords();
    void refresh();
    // A walk of a project landed: shown where it is this panel's and newer.
    void treeWalked(const QUuid &id);
    void show(const projectsui::WalkedTree &walked);
    void showRemembered();

    QPointer<projectsui::ProjectsScreenModel> m_screen;
    QVariantMap m_project;
    FolderTreeRows m_rows;
    QList<TemplateTreeRow> m_templates;
    ProjectRecords m_records;
    QString m_root; // canonical, from the last scan; empty when refused
    bool m_scanned = false;
    projectsui::TreeSource m_source; // of the last rescan
    quint64 m_wantedWalk = 0;        // the walk the last rescan asked for
    quint64 m_shownWalk = 0;         // the walk the rows show
    bool m_holdRemembered = false;
    bool m_holdChecks = false;
    QTimer m_checkHoldLimit; // ends a hold that no frame ended
    int m_recordsGeneration = 0;
    QString m_spawnError;
    QString m_changeError;
    bool m_spawnPartial = false;
    bool m_appeared = false;
    // Replaced for every project shown (see Shown).
    std::shared_ptr<const int> m_showing = std::make_shared<const int>(0);
    QString m_rootProblem;
};

} // namespace quimo::treeui
