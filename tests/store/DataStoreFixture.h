/*
 * Gives each test one on-disk container that three parties share: a writer context that seeds
 * rows, a reader context that checks results, and the stores made by makeStore. The constructor
 * installs the fake file services through a static call and the destructor takes them out again,
 * so two fixtures must not be alive at once. addProject and addRule save at once, while addHistory
 * and addVault leave it to the test to call save(). A failed open, save or fetch of all rows ends
 * the process through qFatal, because these helpers return plain values.
 */
#pragma once

// A temporary home with a fresh store, a fake file-access layer for the data
// store, and helpers that write records directly through a second context.

#include "store/DataStore.h"
#include "store/DataStoreFileServices.h"

#include "core/AppPaths.h"
#include "core/FileOps.h"
#include "model/FileRule.h"
#include "model/HistoryEntry.h"
#include "model/MemoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/QuimoMigrationPlan.h"
#include "model/Schemas.h"
#include "model/StashEntry.h"
#include "model/VaultRecord.h"
#include "support/TempHome.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <memory>
#include <mutex>

namespace quimo::test {

// The access gate refuses the listed folders and everything under them; the
// identity of a file is read from the disk.
class FakeFileServices final : public DataStoreFileServices
{
public:
    // Compared as plain text, so an entry needs the spelling of the asked paths and no trailing
    // slash: "/a/" would match neither "/a" nor "/a/x".
    QStringList refused;

    bool permits(const QString &path) const override
    {
        // This const method changes m_asked, so the lock keeps it apart from asked() when the two
        // run on different threads.
        std::lock_guard lock(m_lock);
        m_asked << path;
        // The added slash keeps siblings apart: refusing "/a/b" covers "/a/b/c.txt" but not
        // "/a/bc".
        for (const QString &folder : refused)
            if (path == folder || path.startsWith(folder + QLatin1Char('/')))
                return false;
        return true;
    }

    std::optional<QString> historicalPath(const HistoryEntry &entry) const override
    {
        if (entry.action() == HistoryAction::makeFolder)
            return std::nullopt;
        // "~/Sorted/Taxes" and "bill.pdf" give the file's full path under the home folder;
        // cleanPath folds the double slash left by a destination that ends in one.
        return QDir::cleanPath(AppPaths::expandTilde(entry.destinationPath()) + QLatin1Char('/') + entry.filename());
    }

    // Stands in for the file-identity code: the numbers of the file on disk.
    bool recordCurrentIdentity(const QString &path, HistoryEntry &entry) const override
    {
        // Without an identity the method returns before the first setter, so the entry stays
        // exactly as it was.
        auto identity = FileOps::captureIdentity(path);
        if (!identity)
            return false;
        entry.setCurrentFilePath(AppPaths::abbreviateWithTilde(path));
        // Device and inode numbers are kept as decimal text, the size as a number; tests must
        // compare them in the same form.
        entry.setIdentityDeviceId(QString::number(identity->filesystemId));
        entry.setIdentityFileId(QString::number(identity->inode));
        entry.setIdentityFileSize(identity->size);
        entry.setIdentityStatusRaw(rawValue(HistoryFileIdentityStatus::current));
        return true;
    }

    QStringList asked() const
    {
        std::lock_guard lock(m_lock);
        return m_asked;
    }

private:
    mutable std::mutex m_lock;
    mutable QStringList m_asked;
};

// Blocks the caller by spinning a local event loop until the task is done, so an application
// object must exist.
template <typename T>
T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

struct StoreFixture {
    // Members are destroyed in reverse order, so the home declared first outlives the container
    // and both contexts.
    std::unique_ptr<TempHome> home = std::make_unique<TempHome>();
    std::shared_ptr<ModelContainer> container;
    std::unique_ptr<ModelContext> writer; // a context of the test's own
    std::unique_ptr<ModelContext> reader; // reads what the store holds
    std::shared_ptr<FakeFileServices> services = std::make_shared<FakeFileServices>();

    StoreFixture()
    {
        auto opened = ModelContainer::open(SchemaV8::schema(), &QuimoMigrationPlan::plan(),
                                           ModelConfiguration{home->path() + QStringLiteral("/quimo.store"), true});
        if (!opened)
            qFatal("store did not open: %s", qPrintable(opened.error().description()));
        container = *opened;
        writer = std::move(*container->makeContext());
        reader = std::move(*container->makeContext());
        DataStoreFileServices::install(services);
    }
    // The body runs before the members are destroyed, so the services are unhooked while the
    // fixture still holds them.
    ~StoreFixture() { DataStoreFileServices::install(nullptr); }

    std::unique_ptr<DataStore> makeStore(std::optional<Instant> fixedNow = std::nullopt) const
    {
        auto store = std::make_unique<DataStore>(container);
        // The lambda copies the instant, since fixedNow is gone once this method returns. Awaiting
        // the call puts the clock in force before the test gets the store.
        if (fixedNow)
            await(store->setClockForTesting([at = *fixedNow] { return at; }));
        return store;
    }

    void save() const
    {
        if (auto r = writer->save(); !r)
            qFatal("save failed: %s", qPrintable(r.error().description()));
    }

    Project addProject(const QString &name, const QString &rootPath, Instant createdAt = Instant::now()) const
    {
        Project project(QUuid::createUuid(), name, QStringLiteral("blue"), rootPath, QString(), true, false, createdAt, createdAt);
        writer->insert(project);
        save();
        return project;
    }

    FileRule addRule(const Project &project, RuleType type, const QString &targetFolder) const
    {
        FileRule::Init init;
        init.id = QUuid::createUuid();
        init.type = type;
        init.targetFolder = targetFolder;
        init.project = project;
        FileRule rule(init);
        writer->insert(rule);
        save();
        return rule;
    }

    // A pending row also gets the chatTransaction marker as its rule type; a finished one gets
    // none. The returned entry can still be changed before save() writes it.
    HistoryEntry addHistory(const QString &filename, Instant timestamp, bool pending = false,
                            std::optional<VaultRecord> vault = std::nullopt) const
    {
        HistoryEntry::Init init;
        init.id = QUuid::createUuid();
        init.filename = filename;
        init.fileExtension = QStringLiteral("pdf");
        init.sourcePath = QStringLiteral("/in");
        init.destinationPath = QStringLiteral("/out");
        init.timestamp = timestamp;
        init.isPending = pending;
        init.ruleType = pending ? std::optional<QString>(JournalMarker::chatTransaction) : std::nullopt;
        init.action = HistoryAction::move;
        init.vaultRecord = vault;
        HistoryEntry entry(init);
        writer->insert(entry);
        return entry;
    }

    // The creation date is set seven days before the expiry, so tests choose the expiry alone.
    VaultRecord addVault(const QString &vaultFilename, Instant expiresAt, bool isLargeFile = false) const
    {
        VaultRecord record(QUuid::createUuid(), QStringLiteral("/in/") + vaultFilename, vaultFilename, 10, isLargeFile,
                           expiresAt.addDays(-7), expiresAt, std::nullopt);
        writer->insert(record);
        return record;
    }

    template <typename R>
    std::vector<R> all(FetchDescriptor descriptor = {}) const
    {
        auto records = reader->fetch<R>(descriptor);
        if (!records)
            qFatal("fetch failed");
        return *records;
    }

    template <typename R>
    qint64 count(Predicate predicate = Predicate::all()) const
    {
        FetchDescriptor d;
        d.predicate = std::move(predicate);
        return *reader->fetchCount<R>(d);
    }
};

// Small offsets order rows by time: at(5) is five seconds after at(0), which lies 123'456'789
// nanoseconds before kNow in the activity tests.
inline Instant at(qint64 seconds)
{
    return Instant::fromSeconds(1'700'000'000 + seconds);
}

} // namespace quimo::test
