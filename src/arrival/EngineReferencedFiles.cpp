// The files a hotkey answer names, as rows under the banner: where each is
// now, and opening, revealing or putting back one of them.

#include "NotificationEngine.h"
#include "StructuredAnswer.h"

#include "core/Log.h"
#include "files/FileRevealer.h"
#include "tools/ToolExecutor.h"

#include <QFileInfo>

#include <QDir>

namespace quimo {

namespace {
const QString kReferencedLog = QStringLiteral("Quimo");

QString kindName(ReferencedFileKind kind)
{
    switch (kind) {
    case ReferencedFileKind::found:
        return QStringLiteral("found");
    case ReferencedFileKind::moved:
        return QStringLiteral("moved");
    case ReferencedFileKind::renamed:
        return QStringLiteral("renamed");
    }
    return QString();
}

QUrl standardized(const QString &path)
{
    return QUrl::fromLocalFile(QDir::cleanPath(path));
}
} // namespace

const QuimoResponse *NotificationEngine::hotkeyAnswerOf(const BannerState::hotkeyResponse &state)
{
    return state.structured ? &state.structured->response : nullptr;
}

QString NotificationEngine::shortenPath(const QString &path)
{
    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    if (pieces.size() >= 4)
        return pieces.mid(pieces.size() - 3).join(u'/');
    return path;
}

QString NotificationEngine::movedLine(const QString &from, const QString &to)
{
    // The home reads as "~", so that a move between the user's own folders
    // shows both ends short enough to be read whole.
    const QString home = QDir::homePath();
    const auto folder = [&](const QString &path) {
        QString p = path;
        while (p.size() > 1 && p.endsWith(u'/'))
            p.chop(1);
        if (p == home)
            p = QStringLiteral("~");
        else if (p.startsWith(home + u'/'))
            p = u'~' + p.mid(home.size());
        return shortenPath(p) + u'/';
    };
    return folder(from) + QStringLiteral(" \u2192 ") + folder(to);
}

QList<ReferencedFileItem> NotificationEngine::buildReferencedFiles(const NotificationState &state)
{
    const auto *answer = std::get_if<BannerState::hotkeyResponse>(&state);
    const QuimoResponse *structured = answer ? hotkeyAnswerOf(*answer) : nullptr;
    return structured ? referencedFilesOf(*structured) : QList<ReferencedFileItem>();
}

QList<ReferencedFileItem> NotificationEngine::referencedFilesOf(const QuimoResponse &answer)
{
    QList<ReferencedFileItem> items;
    if (answer.listed) {
        const QStringList roots = ToolExecutor::loadApprovedExpandedPaths();
        int searched = 0;
        for (const ListedFile &listed : *answer.listed) {
            ReferencedFileItem item{QUuid::createUuid(), ReferencedFileKind::found, listed.file, std::nullopt, QString(),
                                    std::nullopt, std::nullopt, listed};
            // The search runs while the banner is built: only the first few.
            if (searched++ < kReferencedSearchLimit)
                if (const auto found = FileRevealer::resolveURL(listed.file, roots, {}))
                    item.pathText = shortenPath(QFileInfo(*found).path()) + u'/';
            items << item;
        }
    }
    if (answer.moved)
        for (const MovedFile &moved : *answer.moved)
            items << ReferencedFileItem{QUuid::createUuid(), ReferencedFileKind::moved, moved.file, std::nullopt,
                                        movedLine(moved.from, moved.to),
                                        moved, std::nullopt, std::nullopt};
    if (answer.renamed)
        for (const RenamedFile &renamed : *answer.renamed) {
            const QString folder = shortenPath(renamed.path.value_or(QString()));
            items << ReferencedFileItem{QUuid::createUuid(), ReferencedFileKind::renamed, renamed.to, renamed.from,
                                        folder.isEmpty() ? QString() : folder + u'/', std::nullopt, renamed, std::nullopt};
        }
    return items;
}

std::optional<QUrl> NotificationEngine::resolveReferencedFileURLUncached(const ReferencedFileItem &item)
{
    switch (item.kind) {
    case ReferencedFileKind::found:
        if (!item.listed)
            return std::nullopt;
        if (const auto found = FileRevealer::resolveURL(item.listed->file, ToolExecutor::loadApprovedExpandedPaths(), {}))
            return QUrl::fromLocalFile(*found);
        return std::nullopt;
    case ReferencedFileKind::moved: {
        if (!item.moved)
            return std::nullopt;
        // Only a leading "~" names the home folder; one inside a name is a character.
        const QString to = item.moved->toOnDisk();
        if (QFileInfo(to).fileName() == item.moved->file)
            return standardized(to);
        return standardized(QDir(to).filePath(item.moved->file));
    }
    case ReferencedFileKind::renamed:
        if (!item.renamed || !item.renamed->path)
            return std::nullopt;
        return standardized(QDir(*item.renamed->pathOnDisk()).filePath(item.renamed->to));
    }
    return std::nullopt;
}

std::optional<QUrl> NotificationEngine::resolveReferencedFileURL(const ReferencedFileItem &item)
{
    if (const auto cached = m_referencedURLs.cache().constFind(item.id); cached != m_referencedURLs.cache().cend())
        return *cached;
    const auto found = resolveReferencedFileURLUncached(item);
    if (found)
        m_referencedURLs.found(item.id, *found);
    return found;
}

void NotificationEngine::openReferencedFile(const ReferencedFileItem &item)
{
    referencedFileAction(item, QStringLiteral("openReferencedFile"),
                         [tag = QStringLiteral("NotificationEngine.openReferencedFile.") + kindName(item.kind)](const QUrl &url) {
                             FileRevealer::openSafely(url.toLocalFile(), tag);
                         });
}

void NotificationEngine::revealReferencedFile(const ReferencedFileItem &item)
{
    referencedFileAction(item, QStringLiteral("revealReferencedFile"),
                         [tag = QStringLiteral("NotificationEngine.revealReferencedFile.") + kindName(item.kind)](const QUrl &url) {
                             FileRevealer::revealSafely(url.toLocalFile(), tag);
                         });
}

void NotificationEngine::referencedFileAction(const ReferencedFileItem &item, const QString &logTag,
                                              std::function<void(const QUrl &)> action)
{
    if (const auto cached = m_referencedURLs.cache().constFind(item.id); cached != m_referencedURLs.cache().cend()) {
        action(*cached);
        return;
    }
    locateThen(QPointer<NotificationEngine>(this), item, logTag, std::move(action));
}

QCoro::Task<void> NotificationEngine::locateThen(QPointer<NotificationEngine> self, ReferencedFileItem item, QString logTag,
                                                 std::function<void(const QUrl &)> action)
{
    auto locating = runOnWorker([item] { return resolveReferencedFileURLUncached(item); });
    const std::optional<QUrl> url = co_await locating;
    if (!url) {
        Log::error(kReferencedLog, QStringLiteral("NotificationEngine: %1 FAILED \u2014 could not resolve item").arg(logTag));
        co_return;
    }
    // Opening and showing belong to the main thread; the file operation
    // itself checks the access rules.
    action(*url);
    if (self)
        self->m_referencedURLs.found(item.id, *url);
}

QCoro::Task<bool> NotificationEngine::undoReferencedFile(ReferencedFileItem item, QSet<QUuid> allowedReceiptIDs, quint64 subject)
{
    if (m_undoState.isUndoInFlight() || m_banner.subject() != subject || !item.moved || !item.moved->historyEntryId
        || !allowedReceiptIDs.contains(*item.moved->historyEntryId))
        co_return false;
    const QPointer<NotificationEngine> self(this);
    m_undoState.inFlight(true);
    pauseAutoDismiss();
    auto restoring = restoreReceipts({*item.moved->historyEntryId}, subject, std::nullopt, nullptr);
    const ReceiptUndoOutcome outcome = co_await restoring;
    if (!self)
        co_return false;
    bool answer = false;
    if (m_banner.subject() == subject && !outcome.superseded) {
        // The file goes back where it was and the answer stays, its row
        // marked undone: it is not offered again as an arrival (the reverse
        // move is the application's own write, which the watchers pass over).
        if (outcome.failureCount == 0 && !outcome.restored.isEmpty()) {
            answer = true;
        } else {
            showUndoFailure(item.displayName, QFileInfo(item.displayName).suffix(), 0);
        }
    }
    m_undoState.inFlight(false);
    resumeAutoDismiss();
    co_return answer;
}

// ---- where the referenced files were found ----

void ReferencedURLCache::found(const QUuid &item, const QUrl &url)
{
    m_cache.insert(item, url);
    announce();
}

void ReferencedURLCache::clear()
{
    if (m_cache.isEmpty())
        return;
    m_cache.clear();
    announce();
}

} // namespace quimo
