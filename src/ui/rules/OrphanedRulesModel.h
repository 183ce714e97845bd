#pragma once

#include "ui/projects/ProjectsServices.h"

#include "model/RuleType.h"
#include "store/ProjectSnapshot.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <expected>
#include <functional>
#include <memory>

namespace quimo {
class DataStore;
struct DataStoreError;
class LiveQuery;
}

namespace quimo::rulesui {

// The repair banner's state for one project: the rules whose folder no
// longer exists, grouped by that folder, and the three repairs (point one
// rule at another folder, delete it, point the project at its new root).
//
// Whether a rule's folder exists is asked of the disk itself, below a held
// descriptor of the project root, one component at a time without following
// links, and off the main thread: a folder deeper than any tree walk goes is
// not lost, and a folder renamed or deleted outside Quimo is.
class OrphanedRulesModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quimo::projectsui::ProjectsServices *services READ services WRITE setServices NOTIFY inputsChanged)
    // id, rootPath (the project map of the screen).
    Q_PROPERTY(QVariantMap project READ project WRITE setProject NOTIFY inputsChanged)
    // The folders offered when a rule is pointed elsewhere (the tree's paths).
    Q_PROPERTY(QStringList validPaths READ validPaths WRITE setValidPaths NOTIFY inputsChanged)
    // The same folders in the picker's order, sorted off the main thread
    // once per change of the tree (a project may have thousands).
    Q_PROPERTY(QStringList pickerPaths READ pickerPaths NOTIFY pickerPathsChanged)
    // [{missingFolder, rules: [{id, label, summary}]}], sorted by folder.
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString countSentence READ countSentence NOTIFY changed)
    // A repair the store refused; empty otherwise.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)

public:
    struct Orphan {
        QUuid id;
        RuleSnapshot rule;
    };

    explicit OrphanedRulesModel(QObject *parent = nullptr);
    ~OrphanedRulesModel() override;

    projectsui::ProjectsServices *services() const { return m_services; }
    void setServices(projectsui::ProjectsServices *services);
    QVariantMap project() const { return m_project; }
    void setProject(const QVariantMap &project);
    QStringList validPaths() const { return m_validPaths; }
    void setValidPaths(const QStringList &paths);
    QStringList pickerPaths() const { return m_pickerPaths; }
    QVariantList groups() const { return m_groups; }
    int count() const { return int(m_orphans.size()); }
    QString countSentence() const { return countSentence(count()); }
    QString errorMessage() const { return m_error; }
    const std::vector<Orphan> &orphans() const { return m_orphans; }

    Q_INVOKABLE void reassignRule(const QString &ruleId, const QString &relativePath);
    Q_INVOKABLE void deleteRule(const QString &ruleId);
    // A folder the user picked ("file:" URL or path) as the project's new root.
    Q_INVOKABLE void reassignProjectFolder(const QString &folder);
    // Asks the disk again (the banner shows; the tree changed folders).
    Q_INVOKABLE void refresh();

    // Whether `relativePath` names a folder below the root descriptor: every
    // component a real folder, none a link, none empty, "." or "..".
    static bool folderExists(int rootFd, const QString &relativePath);
    // The folders among `relativePaths` that exist below `root` (a path that
    // may begin with "~"); none when the root itself cannot be opened.
    static QSet<QString> existingFolders(const QString &root, const QStringList &relativePaths);
    static QString ruleTypeLabel(RuleType type);
    static QString ruleSummary(const RuleSnapshot &rule);
    static QString countSentence(int n);
    // `paths` in the picker's order: by code point of their canonically
    // composed forms (capitals before small letters, no locale rules),
    // each form made once.
    static QStringList sortedForPicker(const QStringList &paths);

signals:
    void inputsChanged();
    void pickerPathsChanged();
    void changed();

private:
    void watch();
    // Asks the disk again; without `force` only when the rules changed.
    QCoro::Task<void> check(bool force);
    using Write = std::function<QCoro::Task<std::expected<void, DataStoreError>>(DataStore &)>;
    QCoro::Task<void> runWrite(Write write);
    QUuid projectId() const;
    QCoro::Task<void> sortPickerPaths();
    void setOrphans(std::vector<Orphan> orphans);
    static bool sameRules(const std::vector<Orphan> &a, const std::vector<Orphan> &b);

    QPointer<projectsui::ProjectsServices> m_services;
    QVariantMap m_project;
    QStringList m_validPaths;
    QStringList m_pickerPaths;
    int m_pickerGeneration = 0;
    QVariantList m_groups;
    std::unique_ptr<LiveQuery> m_rules;
    std::vector<Orphan> m_orphans;
    std::vector<Orphan> m_lastRules;
    QString m_error;
    int m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quimo::rulesui
