/*
 * Passes the Projects screen's writes to the data store and turns the answers into outcomes that
 * can be shown to the user. Each create, update or remove awaits one store call and hands the
 * result to outcome(), which gets the sentence for a refusal from userText. setContainer makes the
 * default writer, so it must run before the screen can write, unless a writer was assigned.
 */
#include "ProjectsServices.h"

#include "core/AppPaths.h"
#include "core/Log.h"
#include "files/ApprovedRoots.h"
#include "store/DataStore.h"

namespace quimo::projectsui {

namespace {

// What the user reads when the store refused a write: the clash sentence for
// a nesting refusal, otherwise a plain sentence (the details go to the log).
QString userText(const DataStoreError &error, const QString &what)
{
    // A nesting refusal without a message falls through to the plain sentence, so the user never
    // gets an empty error.
    if (error.code == DataStoreError::Code::nestedProject && !error.message.isEmpty())
        return error.message;
    Log::error(QStringLiteral("Projects"), QStringLiteral("%1 failed: %2").arg(what, error.description()));
    return QStringLiteral("Quimo couldn't save this change. What you typed is still here; try again.");
}

template <typename T>
ProjectWriter::Outcome outcome(const DataStore::Result<T> &result, const QString &what)
{
    if (!result)
        return std::unexpected(userText(result.error(), what));
    return {};
}

} // namespace

StoreProjectWriter::StoreProjectWriter(std::shared_ptr<ModelContainer> container)
    : m_store(std::make_unique<DataStore>(std::move(container)))
{
}

// Defaulted here because the header only forward-declares DataStore, and unique_ptr needs the full
// type to delete it.
StoreProjectWriter::~StoreProjectWriter() = default;

// The texts are taken by value so that they live in the coroutine's frame while the store works;
// references could dangle once the caller has returned.
QCoro::Task<ProjectWriter::Outcome> StoreProjectWriter::create(QString name, QString color, QString rootPath, QString notes)
{
    auto task = m_store->createProject(name, color, rootPath, notes);
    const auto result = co_await task;
    co_return outcome(result, QStringLiteral("createProject"));
}

QCoro::Task<ProjectWriter::Outcome> StoreProjectWriter::update(QUuid id, std::optional<QString> name, std::optional<QString> color,
                                                               std::optional<QString> notes)
{
    auto task = m_store->updateProject(id, name, color, notes);
    const auto result = co_await task;
    co_return outcome(result, QStringLiteral("updateProject"));
}

QCoro::Task<ProjectWriter::Outcome> StoreProjectWriter::remove(QUuid id)
{
    auto task = m_store->deleteProject(id);
    const auto result = co_await task;
    co_return outcome(result, QStringLiteral("deleteProject"));
}

QCoro::Task<std::optional<ProjectNesting::Conflict>> StoreProjectWriter::nesting(QString path)
{
    // The nullopt leaves no project out of the comparison.
    auto task = m_store->nestingConflict(path, std::nullopt);
    auto result = co_await task;
    co_return result ? *result : std::nullopt;
}

QCoro::Task<QSet<QString>> StoreProjectWriter::declaredFolderPaths(QUuid projectId)
{
    auto task = m_store->declaredFolderPaths(projectId);
    auto result = co_await task;
    co_return result ? *result : QSet<QString>();
}

// Both defaults are looked up at each call, not once here. The other callbacks start empty, so
// they must be tested before use.
ProjectsServices::ProjectsServices(QObject *parent)
    : QObject(parent), approvedRoots([] { return ApprovedRoots::expandedPaths(); }), home([] { return AppPaths::home(); })
{
}

ProjectsServices::~ProjectsServices() = default;

void ProjectsServices::setContainer(std::shared_ptr<ModelContainer> container)
{
    m_container = std::move(container);
    // An assigned writer is kept, and a null container makes none.
    if (!writer && m_container)
        writer = std::make_shared<StoreProjectWriter>(m_container);
}

} // namespace quimo::projectsui
