/*
 * Decides where the store file lives, brings an older store into that place and opens the result
 * as a ModelContainer. makeContainer drives it all: without a given location it asks
 * defaultStoreURL, which prepares the data directory, runs the legacy move and returns the path,
 * so the move is over before the first open. Up to three opens then run on one and the same
 * configuration. Callers see failure only as a null pointer and log lines, and no state is kept
 * between calls.
 */
#include "ContainerFactory.h"

#include "QuimoMigrationPlan.h"
#include "Schemas.h"
#include "core/AppPaths.h"
#include "core/FileOps.h"
#include "core/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <array>

#include <sys/stat.h>

namespace quimo::ContainerFactory {

namespace {

const QString kComponent = QStringLiteral("ModelContainer");
const QString kStoreFile = QStringLiteral("quimo.store");
const QString kLegacyStoreFile = QStringLiteral("default.store");
// The first entry adds nothing and so stands for the store file itself, which both loops below
// handle before its companions.
const std::array<QString, 3> kSuffixes{QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};

bool exists(const QString &path)
{
    // lstat does not follow links, so a dangling symbolic link counts as existing. Any failure of
    // the call, not only a missing file, counts as absent.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// $XDG_DATA_HOME is shared by every application: "default.store" there is ours
// only when it is an SQLite database that carries our schema mark (with that
// version's tables) or, unmarked, exactly the version-1 tables. Anything else
// is somebody else's file and is neither moved, set aside nor logged.
bool isOurLegacyStore(const QString &path)
{
    // The version is not known yet, so version 1 serves as the first yardstick: tablesMatch here
    // speaks only of the version-1 tables, while shape and version describe the file itself.
    auto inspection = ModelContainer::inspectFile(path, *SchemaV1::schema());
    if (!inspection)
        return false;
    using Shape = ModelContainer::Inspection::Shape;
    if (inspection->shape == Shape::unmarkedTables)
        return inspection->tablesMatch;
    if (inspection->shape != Shape::marked)
        return false;
    // A mark counts only when its number maps to a known schema and its identifier equals that
    // schema's; a number alone is not enough.
    const SchemaPtr schema = schemaVersion(inspection->version);
    if (!schema || inspection->versionIdentifier != schema->versionIdentifier())
        return false;
    if (inspection->version == 1)
        return inspection->tablesMatch;
    // For a later version the first answer compared the wrong tables. A file marked 5, say, is
    // inspected again against schema 5, and that second tablesMatch decides.
    auto again = ModelContainer::inspectFile(path, *schema);
    return again && again->tablesMatch;
}

void migrateLegacyStoreIfNeeded(const QString &newDir)
{
    // The parent is worked out on the text alone: "/a/b" becomes "/a", whatever links the path may
    // contain.
    const QString appSupport = QDir::cleanPath(newDir + QStringLiteral("/.."));
    const QString oldStore = appSupport + QLatin1Char('/') + kLegacyStoreFile;
    const QString newStore = newDir + QLatin1Char('/') + kStoreFile;

    // The companions follow the store file: without it nothing shows that they
    // are ours.
    if (!exists(oldStore) || !isOurLegacyStore(oldStore))
        return;

    // With a store already in the new place, that one stays in use and the old files are only
    // renamed where they are.
    if (exists(newStore)) {
        // One stamp is taken before the loop so that all renamed files share it. Colons become
        // hyphens, so "03:04:05" turns into "03-04-05".
        const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).replace(QLatin1Char(':'), QLatin1Char('-'));
        bool setAside = false;
        for (const auto &suffix : kSuffixes) {
            const QString oldPath = oldStore + suffix;
            if (!exists(oldPath))
                continue;
            const QString name = kLegacyStoreFile + suffix;
            const QString asideName = name + QStringLiteral(".legacy-") + stamp;
            if (auto r = FileOps::moveNoReplace(oldPath, appSupport + QLatin1Char('/') + asideName); r) {
                Log::info(QStringLiteral("Legacy store quarantined"), QStringLiteral("%1 → %2").arg(name, asideName));
                setAside = true;
            } else {
                Log::error(QStringLiteral("Legacy store quarantine FAILED for %1").arg(name), r.error().message);
            }
        }
        if (setAside)
            Log::info(QString(), QStringLiteral("Old default.store files renamed to .legacy-* for 90-day quarantine before deletion."));
        return;
    }

    bool moved = false;
    for (const auto &suffix : kSuffixes) {
        const QString oldPath = oldStore + suffix;
        if (!exists(oldPath))
            continue;
        const QString name = kLegacyStoreFile + suffix;
        // The suffix goes after the new file name, giving "quimo.store-wal": SQLite finds the
        // write-ahead log by the database's own name, so the companions must be renamed along with
        // it.
        const QString target = newStore + suffix;
        if (auto r = FileOps::moveNoReplace(oldPath, target); r) {
            Log::info(QStringLiteral("Legacy store migrated"), QStringLiteral("%1 → %2").arg(name, target));
            moved = true;
        } else {
            Log::error(QStringLiteral("Legacy store migration FAILED for %1").arg(name), r.error().message);
        }
    }
    if (moved)
        Log::info(QString(), QStringLiteral("Store now lives at %1 — old path is empty.").arg(newStore));
}

QString defaultStoreURL()
{
    // The directory has to exist before the migration, which moves files into it.
    const QString productDir = AppPaths::dataDir();
    (void)AppPaths::ensureDir(productDir, 0700); // a failure shows in what follows
    migrateLegacyStoreIfNeeded(productDir);
    return storePath();
}

void logUnavailable(const ObjectStoreError &error)
{
    Log::error(kComponent, QStringLiteral("Tier 2 failed — %1").arg(error.description()));
    Log::error(QString(), QStringLiteral("Persistent store unavailable — recovery-only startup"));
}

} // namespace

QString storePath()
{
    return AppPaths::dataDir() + QLatin1Char('/') + kStoreFile;
}

std::shared_ptr<ModelContainer> makeContainer(const std::optional<QString> &location)
{
    // defaultStoreURL runs only when no location is given, so an explicit location creates no
    // directory and moves no legacy file.
    const ModelConfiguration configuration{location ? *location : defaultStoreURL(), true};

    auto first = ModelContainer::open(SchemaV8::schema(), &QuimoMigrationPlan::plan(), configuration);
    if (first) {
        Log::info(kComponent, QStringLiteral("Tier 1 success"));
        return *first;
    }
    Log::error(kComponent, QStringLiteral("Tier 1 failed — %1").arg(first.error().description()));

    {
        // The enclosing braces end this container's lifetime before the next open. If version 1
        // cannot be opened either, there is no third attempt.
        auto throwaway = ModelContainer::open(SchemaV1::schema(), nullptr, configuration);
        if (!throwaway) {
            logUnavailable(throwaway.error());
            return nullptr;
        }
        // Released at once, unused: it only took the store up as version 1.
    }
    Log::info(kComponent, QStringLiteral("Tier 2 throwaway recognized V1 — retrying Tier 1"));

    // The arguments equal those of the first attempt; the outcome can differ only because the
    // version-1 open may have changed the store in between.
    auto third = ModelContainer::open(SchemaV8::schema(), &QuimoMigrationPlan::plan(), configuration);
    if (third) {
        Log::info(kComponent, QStringLiteral("Tier 2 success (retroactive adoption)"));
        return *third;
    }
    logUnavailable(third.error());
    return nullptr;
}

} // namespace quimo::ContainerFactory
