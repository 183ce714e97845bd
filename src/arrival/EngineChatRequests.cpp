// Conversations that start outside the chat window and are handed to it as
// one `ChatRequest` through `pendingChatRequest`.

#include "NotificationEngine.h"

#include "EngineLog.h"
#include "core/Log.h"

namespace quimo {

// The desktop's "ask" entry: the first file names the conversation and every
// file is attached. The handler has already validated and canonicalised the
// paths; a new id makes every hand-off a new request for the observers.
void NotificationEngine::handleServicesRequest(const ServicesRequest &request)
{
    ChatRequest chat;
    chat.filename = request.filename;
    QList<QUrl> urls;
    urls.reserve(request.attachmentPaths.size());
    for (const QString &path : request.attachmentPaths)
        urls.append(QUrl::fromLocalFile(path));
    chat.attachmentURLs = urls;
    Log::info(kEngineLog, QStringLiteral("ask entry: %1 file(s) attached to a new chat").arg(urls.size()));
    m_chatRequest.set(chat);
}

void NotificationEngine::handleRefusedServicesRequest(const ServicesRefusal &refusal)
{
    const qsizetype count = refusal.paths.size();
    if (m_handoff.pendingFileManagerSortRequest()) {
        Log::info(kEngineLog, QStringLiteral("ask entry: %1 file(s) refused while a hand-off waits for its answer").arg(count));
        return;
    }
    FileManagerSortRequest shown;
    shown.id = QUuid::createUuid();
    shown.paths = refusal.paths;
    m_handoff.offer(std::move(shown),
                    refusal.reason.isEmpty() ? kFileManagerRequestRefused : FileManagerSortRequest::refusalText(refusal.reason),
                    FileManagerHandoff::Purpose::ask, refusal.reasons);
    Log::info(kEngineLog, QStringLiteral("ask entry: %1 file(s) refused").arg(count));
}

void NotificationEngine::chatRequestTaken()
{
    m_chatRequest.set(std::nullopt);
}

void PendingChatRequest::set(std::optional<ChatRequest> request)
{
    // An equal request (same id) still carries its newest wording.
    const bool same = m_request == request;
    m_request = std::move(request);
    if (!same)
        announce();
}

} // namespace quimo
