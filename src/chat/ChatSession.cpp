/*
 * Keeps the engine's session state and moves it between threads. m_messages is the working
 * transcript, and persistCurrentThread() copies it into m_currentThread before writing to the
 * store, so changes must reach m_messages first. Starting, resuming or adopting a thread follows
 * one order: save the open thread, reset the session, install the new one. A turn still running is
 * detached by clearing m_runningTurn, after which its late status lines and its cleanup no longer
 * touch the screen. Hotkey exchanges come in as message pairs, with paths and a snapshot that the
 * next send() checks before telling the model.
 */
#include "ChatEngine.h"
#include "chat/ChatEngineLog.h"

#include "core/AppPaths.h"
#include "core/Log.h"
#include "files/ContentAccessEpoch.h"
#include "model/GraphemeText.h"

#include <QRegularExpression>

namespace quimo::chat {

ChatEngine::ChatEngine(Services services, std::optional<QString> directory, QObject *parent)
    : ChatEngine(std::move(services), ChatThreadStore(std::move(directory)), parent)
{
}

// Starting from the current epoch keeps the first send from seeing a privacy change that never
// happened. The listener holds a guarded pointer and queues its work, since the engine may be gone
// by the time a line is posted or delivered.
ChatEngine::ChatEngine(Services services, ChatThreadStore store, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_historyEpoch(ContentAccessEpoch::current())
    , m_store(std::move(store))
{
    QPointer<ChatEngine> self(this);
    m_statusListener = agent::ToolCallStatusBoard::listen([self](const agent::ToolCallStatus &status) {
        // Posted from the turn's thread; shown on ours.
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, status] {
                if (self)
                    self->statusArrived(status);
            },
            Qt::QueuedConnection);
    });
    rehydrateCurrentThread();
}

// Stops the listener first, then cancels the turn. A send() still waiting finds its guarded
// pointer null and returns nullopt.
ChatEngine::~ChatEngine()
{
    agent::ToolCallStatusBoard::stopListening(m_statusListener);
    m_turnCancel.cancel();
}

void ChatEngine::statusArrived(const agent::ToolCallStatus &status)
{
    // Only the running turn's own lines: the sort agent and earlier turns
    // post on the same board.
    if (!m_isLoading || !m_runningTurn || status.turnId != *m_runningTurn || status.status.isEmpty())
        return;
    // The latest lines only: they are shown live and kept with the answer.
    m_liveThinking << status.status;
    // Drops the oldest lines: two over the cap removes the first two.
    if (m_liveThinking.size() > kStatusLineCap)
        m_liveThinking.remove(0, m_liveThinking.size() - kStatusLineCap);
    m_liveToolName = status.tool.isEmpty() ? std::nullopt : std::optional(status.tool);
    emit liveThinkingChanged();
    emit liveToolNameChanged();
}

int ChatEngine::userMessageCount() const
{
    int count = 0;
    for (const auto &m : m_messages)
        count += m.role == agent::ChatRole::user ? 1 : 0;
    return count;
}

void ChatEngine::appendMessage(agent::ChatMessage message)
{
    m_messages << std::move(message);
    emit messagesChanged();
}

// Signals only a real change, so callers may reset the flag repeatedly, as detachRunningTurn()
// followed by resetInMemorySession() does.
void ChatEngine::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void ChatEngine::setSummarizing(bool summarizing)
{
    if (m_isSummarizing == summarizing)
        return;
    m_isSummarizing = summarizing;
    emit isSummarizingChanged();
}

void ChatEngine::clearLive()
{
    m_liveThinking.clear();
    m_liveToolName.reset();
    emit liveThinkingChanged();
    emit liveToolNameChanged();
}

// Leaves m_currentThread empty, so the first message after launch opens a new thread.
void ChatEngine::rehydrateCurrentThread()
{
    // Parked from its stub alone: the thread itself is read when it is
    // opened, never at start.
    const auto current = m_store.currentStub();
    if (!current)
        return;
    m_store.parkCurrent();
    Log::info(kChatEngineLog, QStringLiteral("launch fresh-start — parked thread %1 (%2 messages) to recents")
                        .arg(ThreadCoding::uuidText(current->id))
                        .arg(current->messageCount));
}

// Threads are created lazily by the first send; an existing one is left as it is. A waiting seed
// moves into the record as pending, where send() finds it, and is then cleared so that the next
// thread does not inherit it.
void ChatEngine::ensureCurrentThread(const QString &firstMessage, int attachedCount)
{
    if (m_currentThread)
        return;
    ThreadRecord record;
    record.id = QUuid::createUuid();
    record.title = heuristicTitle(firstMessage, attachedCount);
    record.titleState = ThreadTitleState::heuristic;
    record.createdAt = record.lastActivityAt = QDateTime::currentDateTimeUtc();
    record.seedContext = m_pendingSeedContext;
    if (m_pendingSeedContext)
        record.seedState = ThreadSeedState::pending;
    m_currentThread = std::move(record);
    m_pendingSeedContext.reset();
}

// Without a thread nothing is saved. The index is written after the stub and the current id are
// set, so that it includes both, and pruning comes last.
void ChatEngine::persistCurrentThread()
{
    if (!m_currentThread)
        return;
    m_currentThread->messages = m_messages;
    m_store.writeThreadFile(*m_currentThread);
    m_store.upsertStub(*m_currentThread);
    m_store.setCurrentThreadId(m_currentThread->id);
    m_store.writeIndex();
    m_store.pruneBeyondRetention();
}

// Before a thread exists the message lives only in m_messages. The first send creates the thread
// and saves it along with the rest.
void ChatEngine::appendGuideMessage(agent::ChatMessage message)
{
    appendMessage(std::move(message));
    if (m_currentThread)
        m_currentThread->lastActivityAt = QDateTime::currentDateTimeUtc();
    persistCurrentThread();
}

void ChatEngine::seedCurrentThread(const QString &context)
{
    if (!m_currentThread)
        return;
    m_currentThread->seedContext = context;
    m_currentThread->seedState = ThreadSeedState::pending;
    persistCurrentThread();
}

// For the open thread the record's messages are replaced by m_messages when it is saved, so only
// its other fields take effect. For another thread the current id stays as it is.
void ChatEngine::commitRecord(const ThreadRecord &record)
{
    if (m_currentThread && m_currentThread->id == record.id) {
        m_currentThread = record;
        persistCurrentThread();
        return;
    }
    m_store.writeThreadFile(record);
    m_store.upsertStub(record);
    m_store.writeIndex();
}

// Leaves m_currentThread, the waiting seed and m_historyEpoch alone; callers set or clear what
// they need. Saving must come first, or the open thread would be written with no messages.
void ChatEngine::resetInMemorySession()
{
    m_messages.clear();
    m_turnCount = 0;
    setLoading(false);
    m_modelHistory.clear();
    m_lastFileContentSnapshot.reset();
    m_pendingInjectedFilePaths.clear();
    m_pendingInjectedExchangeCount = 0;
    m_pendingInjectedSnapshot.reset();
    emit messagesChanged();
}

// Clearing m_runningTurn is what disowns the turn: its finishTurn then does nothing and cannot
// switch off the loading flag of a newer turn.
void ChatEngine::detachRunningTurn()
{
    if (!m_isLoading || !m_runningTurn)
        return;
    Log::info(kChatEngineLog, QStringLiteral("thread switch — stopping the running turn"));
    m_turnCancel.cancel();
    m_runningTurn.reset();
    clearLive();
    setLoading(false);
}

// A running turn is detached before the inFlight() check, so it does not block the switch. No
// record is made here; the next send creates it.
bool ChatEngine::startNewThread()
{
    detachRunningTurn();
    if (inFlight()) {
        Log::info(kChatEngineLog, QStringLiteral("startNewThread refused — turn or rollover in flight"));
        return false;
    }
    Log::info(kChatEngineLog, QStringLiteral("startNewThread EXECUTING"));
    persistCurrentThread();
    m_currentThread.reset();
    m_pendingSeedContext.reset();
    m_store.clearCurrentPointer(QStringLiteral("startNewThread"));
    resetInMemorySession();
    return true;
}

bool ChatEngine::startFirstChatThread()
{
    if (!startNewThread())
        return false;
    ThreadRecord record;
    record.id = QUuid::createUuid();
    record.title = QStringLiteral("Getting started");
    // send() asks the model for a title only in the heuristic state, so this one keeps its fixed
    // title.
    record.titleState = ThreadTitleState::failed;
    record.createdAt = record.lastActivityAt = QDateTime::currentDateTimeUtc();
    m_currentThread = std::move(record);
    persistCurrentThread();
    return true;
}

// The turn is detached only for a different thread that this version can open, so asking for an
// unsupported one does not stop it. A failed load leaves the open thread in place.
bool ChatEngine::resumeThread(const QUuid &id)
{
    if (m_isLoading && m_store.isSupported(id) && (!m_currentThread || m_currentThread->id != id))
        detachRunningTurn();
    if (inFlight()) {
        Log::info(kChatEngineLog, QStringLiteral("resumeThread refused — turn or rollover in flight"));
        return false;
    }
    if (!m_store.isSupported(id)) {
        Log::info(kChatEngineLog, QStringLiteral("resumeThread refused — thread %1 is from a newer Quimo").arg(ThreadCoding::uuidText(id)));
        return false;
    }
    auto record = m_store.loadThread(id);
    if (!record)
        return false;
    persistCurrentThread();
    // Must precede the assignments below, since it empties m_messages and the turn count. The
    // model history also stays empty: the transcript returns to the screen but is not replayed to
    // the model.
    resetInMemorySession();
    m_currentThread = std::move(*record);
    m_messages = m_currentThread->messages;
    m_turnCount = m_currentThread->userMessageCount();
    m_store.makeCurrent(id);
    emit messagesChanged();
    return true;
}

// The first value tells whether the exchanges were adopted, the second whether a follow-up may be
// sent without asking. Unlike startNewThread() it refuses during a running turn instead of
// detaching it.
std::pair<bool, bool> ChatEngine::adoptHotkeyThread(const QList<ChatExchange> &exchanges,
                                                    const std::optional<QString> &continuationResponseId,
                                                    const std::optional<FileContentSnapshot> &continuationSnapshot,
                                                    const std::optional<QDateTime> &)
{
    if (exchanges.isEmpty())
        return {false, false};
    if (inFlight()) {
        Log::info(kChatEngineLog, QStringLiteral("adoptHotkeyThread REFUSED — turn or rollover in flight"));
        return {false, false};
    }
    Log::info(kChatEngineLog, QStringLiteral("adoptHotkeyThread EXECUTING (%1 exchanges)").arg(exchanges.size()));
    persistCurrentThread();
    m_currentThread.reset();
    m_pendingSeedContext.reset();
    m_store.clearCurrentPointer(QStringLiteral("adoptHotkeyThread"));
    resetInMemorySession();
    installExchanges(exchanges);

    ThreadRecord record;
    record.id = QUuid::createUuid();
    const ChatExchange &first = exchanges.first();
    record.title = heuristicTitle(first.userMessage, first.attachedFiles ? int(first.attachedFiles->size()) : 0);
    record.titleState = ThreadTitleState::heuristic;
    record.createdAt = record.lastActivityAt = QDateTime::currentDateTimeUtc();
    record.messages = m_messages;
    m_currentThread = std::move(record);

    // Stays false unless a continuation is given. A response id alone is not enough: the
    // continuation's snapshot must equal the current one, installExchanges() must have accepted
    // the exchanges, and the thread needs room for one more message.
    bool canAutoSend = false;
    if (continuationResponseId || continuationSnapshot) {
        canAutoSend = continuationSnapshot && *continuationSnapshot == FileContentSnapshot::current()
                      && m_pendingInjectedSnapshot && userMessageCount() < kThreadCap;
        if (!canAutoSend)
            Log::info(kChatEngineLog, QStringLiteral("hotkey handoff auto-send refused — posture/epoch/cap gate"));
    }
    persistCurrentThread();
    return {true, canAutoSend};
}

// Lays exchange i at indices 2i and 2i + 1, the pairing send() relies on when it retells them.
void ChatEngine::installExchanges(const QList<ChatExchange> &exchanges)
{
    m_messages.clear();
    m_turnCount = 1;
    setLoading(false);
    m_modelHistory.clear();
    m_lastFileContentSnapshot.reset();
    m_pendingInjectedFilePaths.clear();
    m_pendingInjectedExchangeCount = int(exchanges.size());

    const quint64 epoch = ContentAccessEpoch::current();
    // All or nothing: if one of three exchanges has an older epoch or a different snapshot, none
    // is accepted. They still appear in the transcript, but the next send() withholds them from
    // the model.
    bool accepted = !exchanges.isEmpty();
    for (const ChatExchange &e : exchanges)
        if (!e.originatingSnapshot || !exchanges.first().originatingSnapshot
            || !(*e.originatingSnapshot == *exchanges.first().originatingSnapshot) || e.originatingEpoch != epoch)
            accepted = false;
    if (accepted) {
        m_pendingInjectedSnapshot = exchanges.first().originatingSnapshot;
        m_historyEpoch = epoch;
        m_lastFileContentSnapshot = FileContentSnapshot::current();
    } else {
        m_pendingInjectedSnapshot.reset();
    }
    for (const ChatExchange &e : exchanges) {
        agent::ChatMessage user;
        user.role = agent::ChatRole::user;
        user.content = e.userMessage;
        user.attachedFiles = e.attachedFiles.value_or(QStringList());
        m_messages << user;
        agent::ChatMessage assistant;
        assistant.role = agent::ChatRole::assistant;
        assistant.content = e.result.reply;
        assistant.structured = e.result.structured;
        m_messages << assistant;
        // Attached files take precedence; the paths where the result put things are used only when
        // the exchange has no attachment list.
        m_pendingInjectedFilePaths << (e.attachedFiles ? *e.attachedFiles : resolveLandedPaths(e.result));
    }
    emit messagesChanged();
}

// A moved file's name goes through renameMap: a.pdf moved to /Docs/ and mapped to b.pdf gives
// /Docs/b.pdf. Renames without a path are skipped, as their folder is unknown.
QStringList ChatEngine::resolveLandedPaths(const ToolChatResult &result)
{
    auto noTrailingSlash = [](QString path) {
        if (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        return path;
    };
    QStringList paths;
    for (const MovedFile &moved : result.structured.moved.value_or(QList<MovedFile>())) {
        const QString name = result.renameMap.value(moved.file, moved.file);
        paths << noTrailingSlash(moved.to) + QLatin1Char('/') + name;
    }
    for (const RenamedFile &renamed : result.structured.renamed.value_or(QList<RenamedFile>()))
        if (renamed.path)
            paths << noTrailingSlash(*renamed.path) + QLatin1Char('/') + renamed.to;
    for (const CreatedItem &created : result.structured.created.value_or(QList<CreatedItem>()))
        paths << created.path;
    const QString home = AppPaths::home();
    // An empty home must be skipped, because QString::replace with an empty search text inserts
    // the replacement around every character.
    if (!home.isEmpty())
        for (QString &path : paths)
            path.replace(home, QStringLiteral("~"));
    return paths;
}

// Works on one line with runs of whitespace collapsed. Up to 40 graphemes stay as they are;
// without text, 3 files give "3 attached files".
QString ChatEngine::heuristicTitle(const QString &firstMessage, int attachedCount)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    QString text = firstMessage;
    text.replace(whitespace, QStringLiteral(" "));
    text = GraphemeText::trimmed(text);
    if (text.isEmpty())
        return attachedCount == 1 ? QStringLiteral("1 attached file") : QStringLiteral("%1 attached files").arg(attachedCount);
    if (GraphemeText::length(text) <= 40)
        return text;
    QString head = GraphemeText::prefix(text, 40);
    // Cuts at the last space so that no word is split. A single word of 50 letters has no space
    // and keeps its first 40 before the ellipsis.
    const qsizetype space = head.lastIndexOf(QLatin1Char(' '));
    if (space >= 0)
        head = head.left(space);
    return head + QChar(0x2026);
}

} // namespace quimo::chat
