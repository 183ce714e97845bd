// The safety copies a sort waits for: a file is moved only once its copy is
// in the Vault, and a group's sort starts only once every member has one.
// When one cannot be made the banner names the file and the cause (a full
// disk with the room left on it), nothing moves, and Retry is offered once
// something changed: room on the disk again, or at once for a failure that
// may pass by itself.

#include "NotificationEngine.h"
#include "arrival/EngineLog.h"

#include "core/DiskSpace.h"
#include "core/Log.h"
#include "files/VaultManager.h"

#include <algorithm>
#include <cerrno>

namespace quimo {

namespace {

// How often a banner waiting for room looks at the Vault's disk again.
constexpr std::chrono::seconds kRoomCheck{2};
// Room beyond the copy itself, for the file system's own records of it.
constexpr qint64 kRoomSlack = 64 * 1024;

// A failure that may pass by itself: the item changed while it was copied,
// or the system was busy.
bool mayPass(const FileAccessError &error)
{
    return !error.isRefusal() && (error.code == EAGAIN || error.code == EBUSY || error.code == EINTR);
}

} // namespace

QString NotificationEngine::safetyCopyRefusal(const QString &filename, const FileAccessError &error)
{
    QString why;
    if (error.isRefusal())
        why = QStringLiteral("Quimo may not copy it");
    else if (error.code == EAGAIN)
        why = QStringLiteral("it changed while it was copied");
    else if (DiskSpace::meansFull(error.code))
        why = DiskSpace::fullText(VaultManager::vaultDirectory());
    else
        why = QStringLiteral("the copy failed (%1)").arg(DiskSpace::inSentence(qt_error_string(error.code)));
    return QStringLiteral("Quimo couldn\u2019t keep a safety copy of \u201C%1\u201D: %2. Nothing was moved.").arg(filename, why);
}

QCoro::Task<bool> NotificationEngine::ensureSafetyCopies(const SortFlow &flow, QList<DetectedFile> files)
{
    // Copied one after another, in the sort's order: the first file without
    // its copy stops the sort, so no member moves before every member has one.
    std::optional<std::pair<DetectedFile, FileAccessError>> missing;
    QStringList uncopied;
    for (const DetectedFile &file : files) {
        const QString path = file.path();
        NotificationEngine &engine = *flow.self;
        if (engine.m_arrival.preFlightBackups().contains(path))
            continue;
        uncopied << path;
        if (missing)
            continue;
        std::optional<FileAccessError> failure = engine.m_arrival.copyFailure(path);
        if (!failure) {
            auto copying = makePreFlightCopy(flow.self, path, ++engine.m_backupGeneration[path], true);
            failure = co_await copying;
            if (!flow.self)
                co_return false;
            if (flow.task.isCancelled()) {
                flow.end();
                co_return false;
            }
            if (!failure) {
                uncopied.removeLast();
                continue;
            }
        }
        missing = std::pair{file, *failure};
    }
    if (!missing)
        co_return true;
    const auto &[file, failure] = *missing;
    NotificationEngine &self = *flow.self;
    const bool full = !failure.isRefusal() && DiskSpace::meansFull(failure.code);
    // A full disk stays full until the person makes room: Retry comes when
    // there is room for the copies. Until then, and for a failure the person
    // has to mend outside Quimo, the banner stays until it is closed.
    self.m_result.nextErrorRetryable(mayPass(failure));
    const QString message = safetyCopyRefusal(file.filename, failure);
    Log::info(kEngineLog, flow.batch ? QStringLiteral("batch sort not started: a member has no safety copy")
                                     : QStringLiteral("sort not started: the file has no safety copy"));
    // A group's banner keeps the group, whose Retry sorts every member again.
    const bool shown = flow.batch ? flow.show(BannerState::error{kBatchTitle, QString(), message})
                                  : flow.show(BannerState::error{file.filename, file.fileExtension, message});
    if (flow.batch) {
        if (shown)
            self.m_group.failed(self.m_banner.subject());
        else
            self.m_group.clear();
    }
    if (shown) {
        if (mayPass(failure) && self.m_flow)
            self.m_flow->scheduleAutoDismiss(8, true);
        if (full) {
            qint64 needed = kRoomSlack;
            for (const QString &path : std::as_const(uncopied))
                needed += std::min(VaultManager::measure(path).value_or(0), VaultManager::kSizeLimit);
            offerRetryOnRoom(flow.self, self.m_banner.subject(), needed);
        }
    }
    flow.end();
    co_return false;
}

QCoro::Task<void> NotificationEngine::offerRetryOnRoom(QPointer<NotificationEngine> self, quint64 subject, qint64 needed)
{
    const QString vault = VaultManager::vaultDirectory();
    while (self && self->m_banner.subject() == subject) {
        auto waiting = self->clock().sleep(kRoomCheck);
        co_await waiting;
        if (!self || self->m_banner.subject() != subject || !self->m_banner.isVisible())
            co_return;
        const auto free = DiskSpace::freeBytes(vault);
        if (free && *free >= needed) {
            Log::info(kEngineLog, QStringLiteral("room on the Vault's disk again; Retry offered"));
            self->m_result.nextErrorRetryable(true);
            self->redrawForInput();
            co_return;
        }
    }
}

} // namespace quimo
