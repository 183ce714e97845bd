/*
 * Answers the data store's file questions by forwarding each one to the path, policy, identity and
 * move helpers. The class adds no state of its own, so a single const object can serve both
 * interfaces.
 */
#include "StoreFileServices.h"

#include "ApprovedRoots.h"
#include "CanonicalPath.h"
#include "ChatFileMove.h"
#include "FileAccessPolicy.h"
#include "HistoryFileIdentity.h"

namespace quimo {

QString StoreFileServices::canonicalPath(const QString &path) const
{
    // A path that cannot be canonicalized comes back as given, so the caller sees no sign of the
    // failure.
    return CanonicalPath::canonicalize(path).value_or(path);
}

bool StoreFileServices::permits(const QString &path) const
{
    return FileAccessPolicy::permits(path);
}

std::optional<QString> StoreFileServices::historicalPath(const HistoryEntry &entry) const
{
    return HistoryFileIdentity::historicalURL(entry);
}

namespace {

bool record(const QString &path, HistoryEntry &entry, HistoryFileIdentity::Source source)
{
    const auto snapshot = HistoryFileIdentity::capture(path, source);
    // The entry is touched only after a successful capture; on false it is unchanged.
    if (!snapshot)
        return false;
    HistoryFileIdentity::apply(*snapshot, entry, HistoryFileIdentityStatus::current);
    return true;
}

} // namespace

bool StoreFileServices::recordCurrentIdentity(const QString &path, HistoryEntry &entry) const
{
    return record(path, entry, HistoryFileIdentity::Source::lookUp);
}

bool StoreFileServices::recordMovedIdentity(const QString &path, HistoryEntry &entry) const
{
    // Differs from recordCurrentIdentity only in the source passed to the capture.
    return record(path, entry, HistoryFileIdentity::Source::alreadyRecorded);
}

QStringList StoreFileServices::approvedRoots() const
{
    return ApprovedRoots::expandedPaths();
}

std::optional<QString> StoreFileServices::validatedPath(const QString &path, const QStringList &roots) const
{
    const auto valid = ChatFileMove::validatedPath(path, roots);
    // A refusal becomes nullopt, without its reason.
    return valid ? std::optional<QString>(*valid) : std::nullopt;
}

bool StoreFileServices::permitsTransfer(const QString &source, const QString &destination) const
{
    return FileAccessPolicy::validateTransfer(source, destination).has_value();
}

void StoreFileServices::install()
{
    // Both registrations receive the same object, each through its own base class.
    const auto services = std::make_shared<const StoreFileServices>();
    DataStoreFileServices::install(services);
    ChatMoveJournalServices::install(services);
}

} // namespace quimo
