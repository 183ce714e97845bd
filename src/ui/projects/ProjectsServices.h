#pragma once

#include "store/ProjectNesting.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace quimo {
class DataStore;
class ModelContainer;
}

namespace quimo::projectsui {

// The project writes of the Projects screen and its sheets. Every write
// answers whether it reached the store; a refusal carries the sentence shown
// to the user, so a failed save is never taken for a saved one.
class ProjectWriter
{
public:
    using Outcome = std::expected<void, QString>;
    virtual ~ProjectWriter() = default;
    virtual QCoro::Task<Outcome> create(QString name, QString color, QString rootPath, QString notes) = 0;
    virtual QCoro::Task<Outcome> update(QUuid id, std::optional<QString> name, std::optional<QString> color,
                                        std::optional<QString> notes) = 0;
    virtual QCoro::Task<Outcome> remove(QUuid id) = 0;
    // The first project root that clashes with the path (every project is compared).
    virtual QCoro::Task<std::optional<ProjectNesting::Conflict>> nesting(QString path) = 0;
    // The folder paths the project's templates declare; empty when they cannot be read.
    virtual QCoro::Task<QSet<QString>> declaredFolderPaths(QUuid projectId) = 0;
};

// Writes through one data store over the application's container.
class StoreProjectWriter : public ProjectWriter
{
public:
    explicit StoreProjectWriter(std::shared_ptr<ModelContainer> container);
    ~StoreProjectWriter() override;
    QCoro::Task<Outcome> create(QString name, QString color, QString rootPath, QString notes) override;
    QCoro::Task<Outcome> update(QUuid id, std::optional<QString> name, std::optional<QString> color,
                                std::optional<QString> notes) override;
    QCoro::Task<Outcome> remove(QUuid id) override;
    QCoro::Task<std::optional<ProjectNesting::Conflict>> nesting(QString path) override;
    QCoro::Task<QSet<QString>> declaredFolderPaths(QUuid projectId) override;

private:
    std::unique_ptr<DataStore> m_store;
};

// What the application hands the Projects screen. The container is needed;
// the rest has working defaults.
class ProjectsServices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")

public:
    explicit ProjectsServices(QObject *parent = nullptr);
    ~ProjectsServices() override;

    // Sets the container and, unless one was given, a writer over it.
    void setContainer(std::shared_ptr<ModelContainer> container);
    const std::shared_ptr<ModelContainer> &container() const { return m_container; }

    std::shared_ptr<ProjectWriter> writer;
    // The folders a new project folder may be made in (besides the parent the
    // user picked in the sheet). Default: the approved folders.
    std::function<QStringList()> approvedRoots;
    // Played when a switch is refused because rule edits are unsaved.
    std::function<void()> refusalSound;
    // The user's home folder, as shown with "~".
    std::function<QString()> home;
    // Approves an existing folder the person allowed or chose: the folder,
    // or the refusal the person reads. None: no folder can be approved here.
    std::function<std::expected<QString, QString>(const QString &folder)> approve;
    // The folder chooser; nothing when the person cancels. None: no chooser.
    std::function<QCoro::Task<std::optional<QString>>()> chooseFolder;
    // The run's one rule clipboard (a Quimo.Rules RuleClipboard, owned by the
    // application), so that rules copied in one project paste in another.
    QPointer<QObject> ruleClipboard;

private:
    std::shared_ptr<ModelContainer> m_container;
};

} // namespace quimo::projectsui
