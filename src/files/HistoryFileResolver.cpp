/*
 * Finds the file behind a history row by trying sources in order of cost: the stored paths, the
 * bookmark, a walk by device and inode, then a search by size with name or download domain. One
 * access snapshot is taken per resolve and handed to every step, so all candidates meet the same
 * policy. Quick mode stops after the bookmark and leaves the row alone. Thorough mode sends each
 * candidate through one shared check that captures the file, updates the row and saves it, and the
 * first accepted candidate ends the work.
 */
#include "HistoryFileResolver.h"

#include "ApprovedRoots.h"
#include "CanonicalPath.h"
#include "FileBookmark.h"

#include "core/AppPaths.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "model/ModelContext.h"
#include "platform/FileMetadata.h"
#include "platform/LocalSearch.h"

#include <QSet>

#include <atomic>

namespace quimo::HistoryFileResolver {
namespace {

// Not owned: a clock set here must outlive any search that uses it. findBySearch loads the pointer
// once, so a change during a search does not reach the roots still to come.
std::atomic<const Clock *> searchClock{nullptr};

using Status = HistoryFileIdentityStatus;
using LocalSearch::Visit;

bool exists(const QString &path)
{
    return FileOps::captureIdentity(path).has_value();
}

// A row with neither file id nor size has nothing to compare, so any path passes, even if only a
// device id is recorded. Callers must therefore check separately that something is at the path.
bool accepts(const QString &path, const HistoryEntry &entry)
{
    if (!entry.identityFileId() && !entry.identityFileSize())
        return true;
    return HistoryFileIdentity::matches(path, entry);
}

// A failure is logged and goes no further, so the caller still gets the resolution it found.
void save(ModelContext *context)
{
    if (!context)
        return;
    if (auto saved = context->save(); !saved)
        Log::warning(QStringLiteral("HistoryFileResolver"), QStringLiteral("save failed: %1").arg(saved.error().description()));
}

// Writes to stale only when the bookmark resolves, so the caller has to initialise the flag. Null
// means the caller does not care.
std::optional<QString> bookmarkPath(const HistoryEntry &entry, bool *stale)
{
    const auto data = entry.identityBookmarkData();
    if (!data)
        return std::nullopt;
    const auto resolution = FileBookmark::resolve(*data);
    if (!resolution)
        return std::nullopt;
    if (stale)
        *stale = resolution->stale;
    return CanonicalPath::standardize(resolution->path);
}

// A place the policy refuses is neither a candidate nor walked into.
Visit boundary(const LocalSearch::Entry &e, const FileAccessPolicy::Snapshot &access)
{
    return access.permits(e.path) ? Visit::Continue : Visit::SkipChildren;
}

} // namespace

// One clue is enough for true, but that does not mean a step can use it: a device id alone passes
// here, while findByInode needs the file id as well.
bool hasRecoveryClues(const HistoryEntry &entry)
{
    return entry.currentFilePath() || entry.identityBookmarkData() || entry.identityDeviceId() ||
           entry.identityFileId() || entry.identityFileSize() || entry.identitySourceDomain();
}

bool cheapAccept(const QString &path, const HistoryEntry &entry, const FileAccessPolicy::Snapshot &access)
{
    return exists(path) && access.permits(path) && accepts(path, entry);
}

std::optional<QString> resolveBookmarkCheap(const HistoryEntry &entry)
{
    return bookmarkPath(entry, nullptr);
}

std::optional<QString> resolveBookmark(HistoryEntry &entry)
{
    bool stale = false;
    const auto path = bookmarkPath(entry, &stale);
    // The fresh bookmark is taken from the resolved path. If the capture fails or carries no
    // bookmark, the row keeps the old one, and the path is returned either way.
    if (path && stale) {
        if (const auto snapshot = HistoryFileIdentity::capture(*path); snapshot && snapshot->bookmarkData)
            entry.setIdentityBookmarkData(snapshot->bookmarkData);
    }
    return path;
}

QStringList searchRoots()
{
    const auto home = CanonicalPath::canonicalize(AppPaths::home());
    QStringList out;
    for (const QString &root : ApprovedRoots::expandedPaths()) {
        // Roots are compared in canonical form, so two spellings that canonicalize alike give one
        // root. A root inside another one is kept, and its files can then be visited twice.
        const auto canonical = CanonicalPath::canonicalize(root);
        if (!canonical || canonical == home || *canonical == QLatin1String("/") || out.contains(*canonical) ||
            !exists(*canonical))
            continue;
        out.append(*canonical);
    }
    return out;
}

std::optional<QString> findByInode(const HistoryEntry &entry, const FileAccessPolicy::Snapshot &access)
{
    const auto device = entry.identityDeviceId();
    const auto file = entry.identityFileId();
    if (!device || !file)
        return std::nullopt;
    LocalSearch::Limits limits;
    limits.maxItems = kWalkItemLimit;
    // Kept outside the loop so the count carries over: if the first root uses 10000 of the 15000
    // items, 5000 are left for the others.
    LocalSearch::Progress progress;
    std::optional<QString> found;
    for (const QString &root : searchRoots()) {
        LocalSearch::walk(root, limits, progress, [&](const LocalSearch::Entry &e) {
            if (boundary(e, access) == Visit::SkipChildren)
                return Visit::SkipChildren;
            // The row stores both numbers as decimal text. Both must agree, because an inode
            // number is unique only within its own filesystem.
            if (QString::number(e.filesystemId) == *device && QString::number(e.inode) == *file) {
                found = CanonicalPath::standardize(e.path);
                return Visit::Stop;
            }
            return Visit::Continue;
        });
        if (found || progress.itemLimitReached)
            break;
    }
    return found;
}

SearchMatch findBySearch(const HistoryEntry &entry, const FileAccessPolicy::Snapshot &access)
{
    const auto size = entry.identityFileSize();
    const QStringList roots = searchRoots();
    if (!size || roots.isEmpty())
        return {};
    const QString domain = entry.identitySourceDomain().value_or(QString());
    const QString name = entry.filename();

    QSet<QString> matched;
    QString first;
    const Clock *clock = searchClock.load();
    for (const QString &root : roots) {
        // Created anew for each root, so one large root cannot use up the budget of the next.
        // Three roots may take about 4.5 seconds in total.
        LocalSearch::Limits limits;
        limits.maxItems = kSearchItemLimit;
        limits.clock = clock;
        limits.deadline = LocalSearch::deadlineAfter(clock, kSearchBudget);
        LocalSearch::Progress progress;
        LocalSearch::walk(root, limits, progress, [&](const LocalSearch::Entry &e) {
            if (boundary(e, access) == Visit::SkipChildren)
                return Visit::SkipChildren;
            // The size test comes first because it needs only the walked entry, while the later
            // tests go back to the file.
            if (!e.isRegularFile() || e.size != *size)
                return Visit::Continue;
            bool hit = e.name.compare(name, Qt::CaseInsensitive) == 0;
            // Download addresses are read only when the name did not match. The empty-domain test
            // is needed because every string contains the empty string, which would make any
            // address a hit.
            if (!hit && !domain.isEmpty()) {
                for (const QString &address : FileMetadata::whereFroms(e.path))
                    hit = hit || address.contains(domain, Qt::CaseInsensitive);
            }
            const QString path = CanonicalPath::standardize(e.path);
            // The set keeps one file reached through two overlapping roots from counting as two
            // matches, which would turn a unique result into an ambiguous one.
            if (hit && !matched.contains(path) && HistoryFileIdentity::matches(path, entry)) {
                if (matched.isEmpty())
                    first = path;
                matched.insert(path);
            }
            return matched.size() >= kAmbiguousMatches ? Visit::Stop : Visit::Continue;
        });
        // Two different matches settle the outcome, so the remaining roots are not walked.
        if (matched.size() >= kAmbiguousMatches)
            return {SearchMatchKind::ambiguous, {}};
    }
    if (matched.size() == 1)
        return {SearchMatchKind::unique, first};
    return {};
}

HistoryFileResolution resolve(HistoryEntry &entry, ModelContext *modelContext, HistoryFileResolveMode mode)
{
    const auto action = entry.action();
    // These rows return before any lookup, so even thorough mode neither changes nor saves them.
    if (entry.isUndone() || action == HistoryAction::trash || action == HistoryAction::makeFolder)
        return {std::nullopt, Status::missing};

    const FileAccessPolicy::Snapshot access = FileAccessPolicy::snapshot();
    const auto recorded = HistoryFileIdentity::url(entry.currentFilePath());
    const auto expected = HistoryFileIdentity::historicalURL(entry);

    if (mode == HistoryFileResolveMode::quick) {
        if (recorded && cheapAccept(*recorded, entry, access))
            return {recorded, Status::current};
        if (expected && cheapAccept(*expected, entry, access))
            return {expected, Status::current};
        if (const auto marked = resolveBookmarkCheap(entry); marked && cheapAccept(*marked, entry, access))
            return {marked, Status::relocated};
        return {std::nullopt, Status::missing};
    }

    // Each found candidate that is the row's file is recorded with the step's status.
    const auto take = [&](const std::optional<QString> &candidate, Status status) -> std::optional<HistoryFileResolution> {
        if (!candidate || !access.permits(*candidate) || !accepts(*candidate, entry))
            return std::nullopt;
        // A candidate that cannot be captured is dropped with the row unchanged, and the next step
        // runs. This matters most for rows without file id and size, which accepts() passes
        // without looking at the path.
        const auto snapshot = HistoryFileIdentity::capture(*candidate);
        if (!snapshot)
            return std::nullopt;
        HistoryFileIdentity::apply(*snapshot, entry, status);
        save(modelContext);
        return HistoryFileResolution{candidate, status};
    };

    if (auto r = take(recorded, Status::current))
        return *r;
    if (auto r = take(expected, Status::current))
        return *r;
    if (auto r = take(resolveBookmark(entry), Status::relocated))
        return *r;
    // The walk is evaluated only when this line is reached, so its cost falls only on rows that
    // the stored paths and the bookmark could not settle.
    if (auto r = take(findByInode(entry, access), Status::relocated))
        return *r;
    const SearchMatch match = findBySearch(entry, access);
    if (match.kind == SearchMatchKind::unique) {
        if (auto r = take(match.url, Status::relocated))
            return *r;
    }
    // A unique match that take() refused also ends here and counts as missing.
    const Status failed = match.kind == SearchMatchKind::ambiguous ? Status::ambiguous : Status::missing;
    HistoryFileIdentity::mark(failed, entry);
    save(modelContext);
    return {std::nullopt, failed};
}

void setClockForTesting(const Clock *clock)
{
    searchClock.store(clock);
}

} // namespace quimo::HistoryFileResolver
