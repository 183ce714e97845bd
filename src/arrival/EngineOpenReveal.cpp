// Following a result further: revealing or opening the banner's file, and
// handing the banner's conversation to the chat window. The banner only
// knows what the sort reported, so each finds where the file is now; every
// path is checked by the access rules before it is opened, shown or attached.

#include "NotificationEngine.h"

#include "agent/TurnValues.h"
#include "core/AppPaths.h"
#include "core/Log.h"
#include "files/FileAccessPolicy.h"
#include "files/FileRevealer.h"
#include "tools/ToolExecutor.h"

#include <QFileInfo>

#include <QDir>

namespace quimo {

namespace {
const QString kRevealLog = QStringLiteral("Quimo");

// Links are followed here: a link to a regular file counts as a file, while a folder, a link to a
// folder or a missing path does not.
bool isFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

QString revealLastComponent(const QString &path)
{
    return QFileInfo(path).fileName();
}
} // namespace

// Copies what the engine knows about the file into plain values, so that `resolveURL` and
// `notificationAttachmentPaths` can work on a worker without touching the engine's members. Call
// it before the coroutine starts, while the engine still holds the values belonging to `state`.
NotificationEngine::ResolutionInputs NotificationEngine::resolutionInputs(const NotificationState &state) const
{
    ResolutionInputs inputs;
    if (const auto *done = std::get_if<BannerState::done>(&state)) {
        inputs.doneFilename = done->filename;
        // The banner keeps the folder as the service wrote it, for showing;
        // what is looked up on disk is that folder with its "~" expanded.
        inputs.doneDestination = AppPaths::expandTilde(done->destination);
    }
    // A null result, an absent list and an empty list all give none. Only the first moved file
    // counts, so a batch is revealed through its first file.
    const auto firstMoved = [](const ResultPtr &result) -> std::optional<MovedFile> {
        if (result && result->structured.moved && !result->structured.moved->isEmpty())
            return result->structured.moved->first();
        return std::nullopt;
    };
    // The batch result is read only while its banner is shown. When it names no move, the single
    // sort's result is tried instead.
    if (std::holds_alternative<BannerState::batchDone>(state))
        inputs.movedFirst = firstMoved(m_result.batch().value);
    if (!inputs.movedFirst)
        inputs.movedFirst = firstMoved(m_result.sort().value);
    inputs.stashURL = m_result.stashURL();
    if (m_result.sort().value && m_result.sort().value->structured.listed && !m_result.sort().value->structured.listed->isEmpty())
        inputs.listedFirst = m_result.sort().value->structured.listed->first();
    if (m_arrival.lastDetectedFile())
        inputs.detectedURL = m_arrival.lastDetectedFile()->url;
    return inputs;
}

// Accepts a destination given either as the file's full path or as its folder. For "a.pdf", both
// "/d/Docs/a.pdf" and "/d/Docs" give "/d/Docs/a.pdf", provided it exists. None means the file is
// in neither place.
std::optional<QString> NotificationEngine::existingDestination(const QString &filename, const QString &destination)
{
    const QString &place = destination;
    if (isFile(place) && revealLastComponent(place) == filename)
        return place;
    const QString inside = QDir(place).filePath(filename);
    if (QFileInfo::exists(inside))
        return inside;
    return std::nullopt;
}

// The first candidate that exists wins, from the most specific to the least: the finished sort's
// destination, the first reported move, the stash, the first listed file, then the place where the
// file was detected. The detected place comes last because a sort may have moved the file away
// from it.
std::optional<QString> NotificationEngine::resolveURL(const ResolutionInputs &inputs)
{
    if (inputs.doneFilename && inputs.doneDestination)
        if (auto found = existingDestination(*inputs.doneFilename, *inputs.doneDestination))
            return found;
    if (inputs.movedFirst)
        if (auto found = existingDestination(inputs.movedFirst->file, inputs.movedFirst->toOnDisk()))
            return found;
    if (inputs.stashURL && QFileInfo::exists(inputs.stashURL->toLocalFile()))
        return inputs.stashURL->toLocalFile();
    if (inputs.listedFirst)
        if (auto found = FileRevealer::resolveURL(inputs.listedFirst->file, ToolExecutor::loadApprovedExpandedPaths(), {}))
            return found;
    if (inputs.detectedURL && QFileInfo::exists(inputs.detectedURL->toLocalFile()))
        return inputs.detectedURL->toLocalFile();
    return std::nullopt;
}

void NotificationEngine::revealInFileManager(const NotificationState &state)
{
    // Refuses anything outside the approved folders.
    resolveThen(QPointer<NotificationEngine>(this), resolutionInputs(state), QStringLiteral("revealInFinder"),
                [](const QString &path) { FileRevealer::revealSafely(path, QStringLiteral("NotificationEngine.revealInFinder")); });
}

void NotificationEngine::openFile(const NotificationState &state)
{
    // Refuses paths outside the approved folders and missing files; a
    // program, script or launcher is shown, never run.
    resolveThen(QPointer<NotificationEngine>(this), resolutionInputs(state), QStringLiteral("openFile"),
                [](const QString &path) { FileRevealer::openSafely(path, QStringLiteral("NotificationEngine.openFile")); });
}

// Shared by reveal and open: the disk lookup runs on a worker, then `action` gets the path found.
// The parameters are taken by value because the coroutine outlives the caller's statement, and
// `self` is checked after the wait because the engine may be gone by then. `name` serves only the
// log line.
QCoro::Task<void> NotificationEngine::resolveThen(QPointer<NotificationEngine> self, ResolutionInputs inputs, QString name,
                                                  std::function<void(const QString &)> action)
{
    auto resolving = runOnWorker([inputs] { return resolveURL(inputs); });
    const std::optional<QString> path = co_await resolving;
    if (!self)
        co_return;
    if (!path) {
        Log::error(kRevealLog, QStringLiteral("NotificationEngine: %1 FAILED \u2014 no resolvable URL").arg(name));
        co_return;
    }
    action(*path);
}

bool NotificationEngine::attachable(const QString &path, const QStringList &roots)
{
    // Only a regular file the chat may read: inside the approved folders,
    // outside the forbidden places and the user's Do-Not-Read list.
    const auto canonical = ChatFileMove::validatedPath(path, roots);
    if (!canonical)
        return false;
    const QFileInfo info(*canonical);
    return info.isFile() && !info.isSymLink() && FileAccessPolicy::permits(*canonical);
}

// Builds the chat's attachments in order: moved files, renamed files, then the banner's own
// destination or the stash as fallbacks, then sources the result did not touch. `result` may be
// null, which leaves the move and rename lists empty.
QStringList NotificationEngine::notificationAttachmentPaths(const ResolutionInputs &inputs, const ToolChatResult *result,
                                                            const QList<QUrl> &sourceURLs)
{
    const QStringList roots = ToolExecutor::loadApprovedExpandedPaths();
    QStringList paths;
    // Every candidate passes through here, so the steps below may offer missing, repeated or
    // forbidden paths freely; those are dropped without an error.
    const auto add = [&](const std::optional<QString> &candidate) {
        if (!candidate || paths.contains(*candidate) || !QFileInfo::exists(*candidate))
            return;
        if (!attachable(*candidate, roots))
            return;
        paths << *candidate;
    };
    const QList<MovedFile> moved = result && result->structured.moved ? *result->structured.moved : QList<MovedFile>();
    const QList<RenamedFile> renamed = result && result->structured.renamed ? *result->structured.renamed : QList<RenamedFile>();
    const QHash<QString, QString> renameMap = result ? result->renameMap : QHash<QString, QString>();

    for (const MovedFile &file : moved) {
        // The map leads from the old name to the new one. A move reported as "a.pdf" with a.pdf →
        // b.pdf and the destination folder "/d/Docs" is looked up as "/d/Docs/b.pdf".
        const QString name = renameMap.value(file.file, revealLastComponent(file.file));
        const QString to = file.toOnDisk();
        // A destination that is itself a file is taken under whatever name it has; otherwise it is
        // treated as the folder.
        add(isFile(to) ? std::optional<QString>(to) : existingDestination(name, to));
    }
    for (const RenamedFile &file : renamed)
        if (const auto folder = file.pathOnDisk())
            add(existingDestination(file.to, *folder));
    if (moved.isEmpty() && renamed.isEmpty() && inputs.doneFilename && inputs.doneDestination)
        add(existingDestination(*inputs.doneFilename, *inputs.doneDestination));
    if (paths.isEmpty() && inputs.stashURL)
        add(inputs.stashURL->toLocalFile());
    // A stash rules out the scan of sources altogether, even when the stashed path was not
    // attached.
    if (!inputs.stashURL) {
        // Sources that no move or rename accounts for are still attached from their original
        // place, such as the unsorted members of a group.
        for (const QUrl &source : sourceURLs) {
            const QString path = QDir::cleanPath(source.toLocalFile());
            bool handled = false;
            for (const MovedFile &file : moved) {
                const QString from = QDir::cleanPath(file.fromOnDisk());
                // Collects the names the source may have had before the move. With a.pdf → b.pdf
                // and a move reported as "b.pdf" from "/in", the names are "b.pdf" and "a.pdf", so
                // the source "/in/a.pdf" is recognised as handled.
                QStringList names{file.originalFilename.value_or(file.file)};
                for (auto it = renameMap.cbegin(); it != renameMap.cend(); ++it)
                    if (it.value() == file.file || it.value() == revealLastComponent(file.to))
                        names << it.key();
                // The origin may be the file's full path, compared here, or its folder, joined
                // with each name below.
                if (from == path)
                    handled = true;
                for (const QString &name : names)
                    handled = handled || QDir(from).filePath(name) == path;
            }
            for (const RenamedFile &file : renamed)
                handled = handled || (file.path && QDir(*file.pathOnDisk()).filePath(file.from) == path);
            if (!handled)
                add(path);
        }
    }
    // Last resort when there is neither a source nor a reported change; only this step brings in
    // the listed file.
    if (paths.isEmpty() && sourceURLs.isEmpty() && moved.isEmpty() && renamed.isEmpty())
        add(resolveURL(inputs));
    return paths;
}

// Only finished, failed and batch-finished banners can be handed over; any other state returns
// with nothing changed. An error carries no result, so the chat gets its message instead.
void NotificationEngine::openNotificationInChat(const NotificationState &state, quint64 generation)
{
    QString title;
    QString bannerText;
    ResultPtr result;
    std::optional<FileContentSnapshot> snapshot;
    std::optional<quint64> epoch;
    if (const auto *done = std::get_if<BannerState::done>(&state)) {
        title = done->filename;
        bannerText = done->voiceText;
        result = m_result.sort().value;
        snapshot = m_result.sort().snapshot;
        epoch = m_result.sort().epoch;
    } else if (const auto *error = std::get_if<BannerState::error>(&state)) {
        title = error->filename;
        bannerText = error->message;
    } else if (const auto *batch = std::get_if<BannerState::batchDone>(&state)) {
        title = QStringLiteral("%1 files").arg(batch->fileCount);
        bannerText = batch->voiceText;
        result = m_result.batch().value;
        snapshot = m_result.batch().snapshot;
        epoch = m_result.batch().epoch;
    } else {
        return;
    }
    // A group's members take precedence over the last detected file, which is used only when there
    // is no group.
    QList<QUrl> sources;
    if (!m_group.members().isEmpty())
        for (const DetectedFile &member : m_group.members())
            sources << member.url;
    else if (m_arrival.lastDetectedFile())
        sources << m_arrival.lastDetectedFile()->url;
    handOverToChat(QPointer<NotificationEngine>(this), generation, title, bannerText, m_arrival.lastVoiceTranscript().value_or(QString()),
                   resolutionInputs(state), result, snapshot, epoch, sources);
}

QCoro::Task<void> NotificationEngine::handOverToChat(QPointer<NotificationEngine> self, quint64 generation, QString title,
                                                     QString bannerText, QString userWords, ResolutionInputs inputs,
                                                     ResultPtr result, std::optional<FileContentSnapshot> snapshot,
                                                     std::optional<quint64> epoch, QList<QUrl> sources)
{
    // The lambda holds `result` itself and takes the raw pointer only inside the call, so the
    // object stays alive while the worker reads it.
    auto gathering = runOnWorker([inputs, result, sources] { return notificationAttachmentPaths(inputs, result.get(), sources); });
    const QStringList attachments = co_await gathering;
    // The banner may have moved on during the wait. A differing generation drops the request, so
    // an old click neither opens a chat nor dismisses a newer banner.
    if (!self || self->m_banner.generation() != generation)
        co_return;
    auto exchange = std::make_shared<ChatExchange>();
    exchange->attachedFiles = attachments;
    exchange->userMessage = userWords;
    if (result) {
        exchange->result = *result;
    } else {
        // Without a result the banner's text stands in as both the reply and the spoken text, so
        // the conversation is not empty.
        exchange->result.reply = bannerText;
        exchange->result.structured.voice = bannerText;
    }
    exchange->originatingSnapshot = snapshot;
    exchange->originatingEpoch = epoch;
    ChatRequest request;
    request.isFileNotification = true;
    request.filename = title;
    request.hotkeyThread = QList<std::shared_ptr<const ChatExchange>>{exchange};
    self->m_chatRequest.set(request);
    self->dismiss();
}

} // namespace quimo
