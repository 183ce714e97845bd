// Preparing one drag copy: the opened file followed by revision, and the
// loop that settles and stages it.

#include "DragCopyPreparation.h"

namespace quimo {

// Holds one opened file under a revision that rises by one with each capture, and produces a
// staged copy only if that revision stayed the same from settling to the final freeze. The pinning
// methods take the lock and share one step, which reopens a replaced path and then checks export
// access. The loop runs them on a worker and carries the revision through a round: a mismatch
// starts another round, a match leaves the source frozen.
DragCopyPreparationSource::DragCopyPreparationSource(QString path, QStringList roots, QStringList forbidden)
    : m_path(std::move(path)), m_roots(std::move(roots)), m_forbidden(std::move(forbidden))
{
}

// The caller must already hold `m_lock`, which is not recursive. The first call captures and moves
// the revision from 0 to 1, later calls keep 1 while the path names the same file, and a replaced
// path gives 2.
std::expected<DragCopyPreparationSource::Pin, DragCopyError> DragCopyPreparationSource::currentLocked()
{
    if (!m_frozen) {
        bool recapture = !m_source;
        if (m_source) {
            const auto replaced = m_source->pathWasReplaced(m_path);
            if (!replaced)
                return std::unexpected(replaced.error());
            recapture = *replaced;
        }
        if (recapture) {
            // A failed capture leaves the held source and its revision alone.
            auto captured = DragCopySource::capture(m_path, m_roots, m_forbidden, true);
            if (!captured)
                return std::unexpected(captured.error());
            m_source = std::move(*captured);
            ++m_revision;
        }
    }
    if (!m_source)
        return std::unexpected(DragCopyError::fileUnavailable());
    // Checked on every call, frozen or not, so a source that was pinned before can still be
    // refused here.
    const auto allowed = m_source->validateExportAccess(m_path, m_roots, m_forbidden);
    if (!allowed)
        return std::unexpected(allowed.error());
    return Pin{m_source, m_revision};
}

std::expected<DragCopyPreparationSource::Pin, DragCopyError> DragCopyPreparationSource::current()
{
    std::lock_guard lock(m_lock);
    return currentLocked();
}

std::expected<void, DragCopyError> DragCopyPreparationSource::freeze()
{
    std::lock_guard lock(m_lock);
    const auto pin = currentLocked();
    if (!pin)
        return std::unexpected(pin.error());
    m_frozen = true;
    return {};
}

std::expected<DragCopyPreparationSource::Pin, DragCopyError> DragCopyPreparationSource::confirm(int revision)
{
    std::lock_guard lock(m_lock);
    auto pin = currentLocked();
    // A changed revision is not an error: the pin comes back as a success with the source
    // unfrozen, so the caller has to compare revisions itself.
    if (pin && pin->revision == revision)
        m_frozen = true;
    return pin;
}

std::expected<void, DragCopyError> DragCopyPreparationSource::revalidate(const QStringList &roots)
{
    std::lock_guard lock(m_lock);
    if (!m_source)
        return std::unexpected(DragCopyError::fileUnavailable());
    // The caller's `roots` take the place of `m_roots` for this check only; the forbidden list
    // stays the one given at construction.
    return m_source->validateExportAccess(m_path, roots, m_forbidden);
}

bool DragCopyPreparationSource::frozen() const
{
    std::lock_guard lock(m_lock);
    return m_frozen;
}

int DragCopyPreparationSource::revision() const
{
    std::lock_guard lock(m_lock);
    return m_revision;
}

namespace {

using PinResult = std::expected<DragCopyPreparationSource::Pin, DragCopyError>;

QCoro::Task<PinResult> currentOff(std::shared_ptr<DragCopyPreparationSource> source)
{
    // The lambda holds its own shared pointer, so the source outlives the blocking call even if
    // the other owners let go.
    auto task = runOnWorker([source] { return source->current(); });
    co_return co_await task;
}

QCoro::Task<PinResult> confirmOff(std::shared_ptr<DragCopyPreparationSource> source, int revision)
{
    auto task = runOnWorker([source, revision] { return source->confirm(revision); });
    co_return co_await task;
}

bool isStillChanging(const DragCopyError &error)
{
    return error.kind == DragCopyError::Kind::failure && error.failure.message == DragCopyFailure::kStillChanging;
}

} // namespace

QCoro::Task<DragCopyCache::Staged> prepareDragCopy(std::shared_ptr<DragCopyPreparationSource> source, std::shared_ptr<DragCopyCache> cache,
                                                   Clock::Duration interval, Clock::Duration timeout, CancellationToken token,
                                                   Clock *clock)
{
    Clock &time = clock ? *clock : Clock::system();
    if (token.isCancelled())
        co_return std::unexpected(DragCopyError::cancelled());
    // One deadline covers all rounds. Starting over does not extend it, and a timeout of zero ends
    // as still changing without a single round.
    const Clock::Duration deadline = time.now() + timeout;
    while (time.now() < deadline) {
        auto pinning = currentOff(source);
        const PinResult pin = co_await pinning;
        if (!pin)
            co_return std::unexpected(pin.error());
        const int revision = pin->revision;

        // Settling gives up as soon as the path names another file.
        DragCopySource::Validation sameFile = [source, revision]() -> QCoro::Task<std::expected<bool, DragCopyError>> {
            // This check may itself open the replacement and raise the revision, in which case the
            // next round pins that newer source.
            auto checking = currentOff(source);
            const PinResult now = co_await checking;
            if (!now)
                co_return std::unexpected(now.error());
            co_return now->revision == revision;
        };
        auto settling = pin->source->settled(deadline, interval, false, sameFile, token, &time);
        auto settled = co_await settling;
        if (!settled) {
            if (settled.error().kind == DragCopyError::Kind::replaced)
                continue;
            co_return std::unexpected(settled.error());
        }
        if (token.isCancelled())
            co_return std::unexpected(DragCopyError::cancelled());

        auto rechecking = currentOff(source);
        const PinResult again = co_await rechecking;
        if (!again)
            co_return std::unexpected(again.error());
        // A file replaced just after it settled is caught here, before a copy of the old one is
        // staged.
        if (again->revision != revision)
            continue;

        auto staging = cache->stage(settled->object, true, token);
        auto staged = co_await staging;
        if (!staged) {
            if (isStillChanging(staged.error()))
                continue;
            co_return std::unexpected(staged.error());
        }
        if (token.isCancelled())
            co_return std::unexpected(DragCopyError::cancelled()); // the staged copy is dropped with `staged`
        auto confirming = confirmOff(source, revision);
        const PinResult final = co_await confirming;
        if (!final) {
            if (isStillChanging(final.error()))
                continue;
            co_return std::unexpected(final.error());
        }
        // The path changed during staging, so nothing was frozen and this copy is given up for a
        // new round. When the revisions match, `confirm` has already frozen the source.
        if (final->revision != revision)
            continue;
        co_return staged;
    }
    co_return std::unexpected(DragCopyError::stillChanging());
}

} // namespace quimo
