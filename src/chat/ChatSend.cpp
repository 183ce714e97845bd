/*
 * Runs a chat turn from the typed text to the saved answer. send() stores the user's message,
 * composes a fuller version for the model, awaits handleChatTurn and commits the outcome. The
 * transcript (m_messages) and the model's memory (m_modelHistory) are kept apart: a change of
 * snapshot or access epoch drops the second and leaves the first. As the engine may be destroyed
 * or switch threads during the await, the code after it rechecks the engine pointer, thread id,
 * turn id and epoch. handleHotkeyQuestion() reaches the same turn runner without touching that
 * state.
 */
#include "ChatEngine.h"
#include "chat/ChatEngineLog.h"

#include "agent/TurnState.h"
#include "core/FileName.h"
#include "core/Log.h"
#include "files/ContentAccessEpoch.h"
#include "files/FileAccessPolicy.h"
#include "model/GraphemeText.h"
#include "tools/ToolExecutor.h"

namespace quimo::chat {
namespace {


QString idOrNil(const std::optional<QUuid> &id)
{
    return id ? id->toString(QUuid::WithoutBraces).toUpper() : QStringLiteral("nil");
}

// Two missing threads compare equal, as both give nullopt. send() compares the id from before the
// await with the one after it.
std::optional<QUuid> currentId(const std::optional<ThreadRecord> &thread)
{
    return thread ? std::optional(thread->id) : std::nullopt;
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

// The error's own words win, so the switch is reached only when words() gives nothing. The
// sentence is shown in the transcript and also quoted to the model in the note on the failed
// attempt.
QString ChatEngine::failureSentence(const ProxyError &error)
{
    // A cause the person can act on is named, as everywhere a failure is told.
    if (const auto words = error.words())
        return words->text;
    switch (error.kind) {
    case ProxyError::Kind::rateLimited:
        return QStringLiteral("Quimo needs a break. Try again in a moment.");
    case ProxyError::Kind::httpError:
    case ProxyError::Kind::decodingError:
    case ProxyError::Kind::invalidResponse:
    case ProxyError::Kind::staleThread:
        return QStringLiteral("Something went wrong. Try again.");
    case ProxyError::Kind::notSigned:
    case ProxyError::Kind::unauthorized:
        return QStringLiteral("Quimo couldn't confirm this device with its service. Try again in a moment.");
    case ProxyError::Kind::recordNotWritten:
        return agent::DurableMove::notRecordedMessage(error.message, false, QString());
    default:
        return QStringLiteral("Quimo is having trouble right now. Try again in a moment.");
    }
}

// Only signals the token. The loading flag and live lines stay until send() returns from its await
// and clears them, whereas detachRunningTurn() lets go of the turn at once.
void ChatEngine::cancelTurn()
{
    m_turnCancel.cancel();
}

namespace {
// The static is shared by the whole process, so an override applies to every engine until it is
// set back to nullopt, which restores kTurnDeadline.
std::optional<std::chrono::milliseconds> &deadlineOverride()
{
    static std::optional<std::chrono::milliseconds> deadline;
    return deadline;
}
} // namespace

void ChatEngine::setTurnDeadlineForTesting(std::optional<std::chrono::milliseconds> deadline)
{
    deadlineOverride() = deadline;
}

std::optional<std::chrono::milliseconds> ChatEngine::turnDeadline()
{
    return deadlineOverride();
}

// Gives a result only for a turn that succeeded and was committed to the thread it began in. A
// refusal, a failure, a thread switch and a destroyed engine all give nullopt.
QCoro::Task<std::optional<ToolChatResult>> ChatEngine::send(SendRequest request)
{
    // Refusals: nothing changes.
    const QString trimmed = GraphemeText::trimmedBlanks(request.text);
    if (trimmed.isEmpty() && request.attachedFiles.isEmpty())
        co_return std::nullopt;
    // Counting from 0, the 100th send passes with the count at 99 and the next is refused. Failed
    // turns count too.
    if (m_turnCount > 99)
        co_return std::nullopt;
    // The new message is not in m_messages yet: with kThreadCap - 1 user messages one more fits,
    // with kThreadCap none does.
    if (userMessageCount() > kThreadCap - 1) {
        Log::info(kChatEngineLog, QStringLiteral("send refused — thread at %1-message cap").arg(kThreadCap));
        co_return std::nullopt;
    }
    if (m_isLoading || m_isSummarizing)
        co_return std::nullopt;

    // A project offered by an earlier turn is not this turn's.
    m_lastCreatedProject.reset();

    // The user's message is shown and on disk before the turn runs.
    agent::ChatMessage user;
    user.role = agent::ChatRole::user;
    user.content = request.flowDisplay ? GraphemeText::trimmed(request.flowDisplay->rawText) : trimmed;
    user.attachedFiles = request.attachedFiles;
    if (request.flowDisplay)
        user.flowBadges = request.flowDisplay->badges;
    const QString shown = user.content;
    appendMessage(std::move(user));
    // A flow with blank raw text is titled from its compiled text, and a send of files alone by
    // their number.
    ensureCurrentThread(shown.isEmpty() ? trimmed : shown, int(request.attachedFiles.size()));
    if (m_currentThread)
        m_currentThread->lastActivityAt = QDateTime::currentDateTimeUtc();
    persistCurrentThread();
    // Taken after ensureCurrentThread(), so that a thread created by this very send does not look
    // like a switch later.
    const std::optional<QUuid> threadAtStart = currentId(m_currentThread);
    setLoading(true);
    ++m_turnCount;
    const QDateTime startedAt = QDateTime::currentDateTimeUtc();
    clearLive();
    const QUuid turnId = QUuid::createUuid();
    // statusArrived() accepts only lines carrying this id, and finishTurn uses it to see whether
    // the turn still owns the loading flag.
    m_runningTurn = turnId;
    // Each turn gets a new token, or a cancel meant for an earlier turn would stop this one from
    // the start.
    m_turnCancel = CancellationToken();
    const CancellationToken cancel = m_turnCancel;
    QPointer<ChatEngine> self(this);

    // The privacy boundary of the model's memory.
    QStringList modelFiles;
    // A file outside the approved roots stays in the transcript but is left out of the file list
    // written for the model.
    const QStringList roots = ToolExecutor::loadApprovedExpandedPaths();
    for (const QString &path : request.attachedFiles)
        if (FileAccessPolicy::allows(path, roots))
            modelFiles << path;
    const FileContentSnapshot snapshot = FileContentSnapshot::current();
    const quint64 epoch = ContentAccessEpoch::current();
    // Without an earlier snapshot, as after a reset, the epoch alone decides. Either difference
    // forgets the model history and the injected exchanges, while the messages on screen stay.
    if ((m_lastFileContentSnapshot && !(*m_lastFileContentSnapshot == snapshot)) || m_historyEpoch != epoch) {
        m_modelHistory.clear();
        m_pendingInjectedFilePaths.clear();
        m_pendingInjectedExchangeCount = 0;
        m_pendingInjectedSnapshot.reset();
        Log::info(kChatEngineLog, QStringLiteral("privacy boundary changed — model history dropped (epoch %1 → %2)").arg(m_historyEpoch).arg(epoch));
    }
    m_historyEpoch = epoch;
    m_lastFileContentSnapshot = snapshot;
    if (m_currentThread && m_currentThread->continuation) {
        m_currentThread->continuation.reset();
        persistCurrentThread();
    }
    // Injected exchanges count only under the snapshot they were made with. When
    // installExchanges() does not accept them it leaves that snapshot empty, and they are dropped
    // here.
    if (m_pendingInjectedExchangeCount >= 1 && (!m_pendingInjectedSnapshot || !(*m_pendingInjectedSnapshot == snapshot))) {
        m_pendingInjectedFilePaths.clear();
        m_pendingInjectedExchangeCount = 0;
        m_pendingInjectedSnapshot.reset();
    }

    // The model's message.
    std::optional<QString> prior;
    const int n = m_pendingInjectedExchangeCount;
    // Needs an empty model history, so the exchanges are told once. The new message is already in
    // m_messages: with n = 2 the pairs fill indices 0 to 3 and the size must be at least 5.
    if (m_modelHistory.isEmpty() && n >= 1 && m_messages.size() > 2 * n) {
        QStringList lines{QStringLiteral("[Prior context — what just happened in the notification before this chat opened]")};
        for (int i = 0; i + 1 < 2 * n; i += 2) {
            const auto &u = m_messages[i];
            const auto &a = m_messages[i + 1];
            if (u.role != agent::ChatRole::user || a.role != agent::ChatRole::assistant)
                continue;
            if (!u.content.isEmpty())
                lines << QStringLiteral("User said: ") + quoted(u.content);
            lines << QStringLiteral("Quimo replied: ") + quoted(a.content);
        }
        if (!m_pendingInjectedFilePaths.isEmpty()) {
            lines << QString()
                  << QStringLiteral("Files now on disk from that exchange (absolute paths — use these directly with move_file/list_folder/etc., no need to search):");
            for (const QString &path : m_pendingInjectedFilePaths)
                lines << QStringLiteral("- ") + FileName::oneLine(path);
        }
        lines << QString() << QStringLiteral("---")
              << QStringLiteral("The user's new message follows. Treat the file(s) above as the antecedent for any pronouns or implicit references (")
                     + QStringList{quoted("it"), quoted("that"), quoted("the file"), quoted("rename it to X")}.join(QStringLiteral(", "))
                     + QStringLiteral("). When the user asks for a rename or follow-up move, use move_file with the absolute path above as the source — do not re-search for the file.");
        prior = lines.join(QLatin1Char('\n'));
        m_pendingInjectedFilePaths.clear();
        m_pendingInjectedExchangeCount = 0;
    }
    std::optional<QString> seed;
    // Only read here. The seed is marked consumed after a successful turn, so a failed turn leaves
    // it pending and the next message carries it again.
    if (m_currentThread && m_currentThread->seedState == ThreadSeedState::pending && m_currentThread->seedContext)
        seed = m_currentThread->seedContext;
    QString body;
    if (!modelFiles.isEmpty()) {
        QStringList lines;
        for (const QString &path : modelFiles)
            lines << QStringLiteral("- ") + FileName::oneLine(path);
        body = QStringLiteral("[Attached files — absolute paths]\n") + lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n")
               + (trimmed.isEmpty() ? QStringLiteral("(no prose — act on the attached files)") : trimmed);
    } else {
        body = trimmed;
    }
    // Built from the inside out, so the model reads the seed first, then the prior context, then
    // the new message with its file list.
    QString composed = prior ? *prior + QStringLiteral("\n\nUser's new message: ") + body : body;
    if (seed)
        composed = QStringLiteral("[Continuing from the user's previous thread — handoff summary]\n") + *seed
                   + QStringLiteral("\n\n---\n") + composed;

    json history = json::array();
    for (const auto &entry : m_modelHistory)
        history.push_back(json{{"role", toStd(entry.role)}, {"content", toStd(entry.content)}});
    // A flow in the request applies to this turn, and the thread keeps it only if it has none yet.
    // A message without one inherits the thread's: after a first send with clean_folder, a plain
    // follow-up still gets 60 as maxTurns instead of 30.
    std::optional<QString> effectiveFlow = request.flowId;
    if (request.flowId) {
        if (m_currentThread && !m_currentThread->flowId)
            m_currentThread->flowId = request.flowId;
    } else if (m_currentThread) {
        effectiveFlow = m_currentThread->flowId;
    }

    ChatTurnRequest turn;
    turn.initialMessage = composed;
    turn.requestText = trimmed;
    turn.threadHistoryData = QByteArray::fromStdString(history.dump());
    // Copied before the move, because the history recorder needs the projects after the turn has
    // taken the request's list.
    const std::vector<ProjectSnapshot> projects = request.projects;
    turn.projects = std::move(request.projects);
    turn.memoryContext = request.memoryContext;
    turn.actionType = ActionType::chat;
    turn.snapshot = snapshot;
    turn.maxTurns = effectiveFlow == QStringLiteral("clean_folder") ? 60 : 30;
    turn.attemptState = std::make_shared<agent::TurnAttemptState>();
    turn.flowId = effectiveFlow;
    turn.firstChatScope = request.firstChatScope;
    // Every chat turn has its project slot, so that a project it creates is
    // known to it even without a draft.
    const auto projectSlot = std::make_shared<agent::TurnProjectDraft>(std::move(request.projectDraft));
    turn.projectDraft = projectSlot;
    turn.turnId = turnId;
    turn.deadline = turnDeadline().value_or(kTurnDeadline);
    ChatTurnServices services{m_services.mover, m_services.projectTools, m_services.account, {}, cancel};
    auto outcome = co_await handleChatTurn(std::move(turn), std::move(services));
    // Must come before any use of a member. The coroutine does not keep the engine alive, though
    // its own locals remain valid.
    if (!self)
        co_return std::nullopt;
    // Offered whatever became of the turn: the project exists on disk.
    m_lastCreatedProject = projectSlot->created();

    // A turn let go of by a thread switch no longer owns the screen's state.
    auto finishTurn = [this, turnId] {
        if (m_runningTurn != turnId)
            return;
        setLoading(false);
        m_runningTurn.reset();
        clearLive();
    };
    if (!outcome) {
        const QString sentence = failureSentence(outcome.error());
        if (currentId(m_currentThread) != threadAtStart) {
            finishTurn();
            co_return std::nullopt;
        }
        agent::ChatMessage failed;
        failed.role = agent::ChatRole::assistant;
        failed.content = sentence;
        // Has to be read before finishTurn(), which clears the live lines.
        failed.toolCalls = m_liveThinking;
        appendMessage(std::move(failed));
        if (ContentAccessEpoch::current() != epoch) {
            m_modelHistory.clear();
            Log::info(kChatEngineLog, QStringLiteral("privacy epoch changed mid-turn (error path) — history dropped"));
        } else {
            m_modelHistory << ModelHistoryEntry{QStringLiteral("user"), composed}
                           << ModelHistoryEntry{QStringLiteral("assistant"),
                                                QStringLiteral("(That attempt failed partway through: ") + sentence
                                                    + QStringLiteral(" Some file operations may have completed before the failure.)")};
        }
        if (m_currentThread)
            m_currentThread->lastActivityAt = QDateTime::currentDateTimeUtc();
        persistCurrentThread();
        finishTurn();
        co_return std::nullopt;
    }

    const ToolChatResult &result = outcome->result;
    // Committing now would put the answer into whichever thread is open, so the transcript and
    // model history are left alone.
    if (currentId(m_currentThread) != threadAtStart) {
        Log::info(kChatEngineLog, QStringLiteral("turn-commit REFUSED — thread changed mid-turn (was %1, now %2)")
                            .arg(idOrNil(threadAtStart), idOrNil(currentId(m_currentThread))));
        finishTurn();
        // What it did on disk is recorded all the same (Undo needs it).
        if (changesDisk(result) && m_historyRecorder) {
            // The local copy keeps the callable, with whatever a lambda captured, alive through
            // the await even if the engine is destroyed or its recorder replaced.
            const HistoryRecorder recorder = m_historyRecorder;
            auto recording = recorder(result, projects);
            co_await recording;
        }
        co_return std::nullopt;
    }
    // An answer formed under the former access is still shown below, but later turns do not get it
    // as history.
    if (ContentAccessEpoch::current() != epoch) {
        m_modelHistory.clear();
        Log::info(kChatEngineLog, QStringLiteral("privacy epoch changed mid-turn — exchange NOT committed to model history"));
    } else {
        m_modelHistory << ModelHistoryEntry{QStringLiteral("user"), outcome->modelVisibleMessage}
                       << ModelHistoryEntry{QStringLiteral("assistant"), agent::TurnState::compactAssistantHistoryEntry(result)};
    }
    if (seed && m_currentThread)
        m_currentThread->seedState = ThreadSeedState::consumed;
    agent::ChatMessage answer;
    answer.role = agent::ChatRole::assistant;
    answer.content = result.reply;
    answer.structured = result.structured;
    answer.toolCalls = m_liveThinking;
    answer.turnDuration = double(startedAt.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
    answer.toolCallCount = result.toolCallCount;
    appendMessage(std::move(answer));
    if (m_currentThread)
        m_currentThread->lastActivityAt = QDateTime::currentDateTimeUtc();
    persistCurrentThread();
    // Asked for only after the first message is answered. If that turn failed, or the thread was
    // adopted from hotkey exchanges, the count is already 2 or more at the next success and the
    // heuristic title stays.
    if (m_currentThread && m_currentThread->titleState == ThreadTitleState::heuristic
        && m_currentThread->userMessageCount() == 1)
        requestModelTitle(m_currentThread->id, snapshot, epoch);
    // Frees the screen before the recording is awaited, so a new send can begin meanwhile. No
    // member is used after that await.
    finishTurn();
    if (!changesDisk(result)) {
        Log::info(kChatEngineLog, QStringLiteral("no disk operations in result, skipping history"));
    } else if (m_historyRecorder) {
        const HistoryRecorder recorder = m_historyRecorder;
        auto recording = recorder(result, projects);
        co_await recording;
    }
    co_return result;
}

// A missing list and an empty one both count as no change, so a reply that only answers a question
// is not recorded.
bool ChatEngine::changesDisk(const ToolChatResult &result)
{
    auto any = [](const auto &list) { return list && !list->isEmpty(); };
    const QuimoResponse &r = result.structured;
    return any(r.moved) || any(r.renamed) || any(r.created);
}

// Works from its arguments alone, taken by value so that they live in the coroutine while the turn
// runs. It passes no history, flow or project draft, and unlike send() it hands over a banner
// callback.
QCoro::Task<std::expected<ChatTurnOutcome, ProxyError>>
ChatEngine::handleHotkeyQuestion(QString message, QString question, std::vector<ProjectSnapshot> projects,
                                 std::optional<QString> memoryContext,
                                 FileContentSnapshot snapshot, std::optional<PrecomputedPreSearch> preSearch,
                                 Services services, std::function<void(const QString &, const QString &)> bannerReport,
                                 CancellationToken cancel)
{
    ChatTurnRequest turn;
    turn.initialMessage = std::move(message);
    turn.requestText = std::move(question);
    turn.projects = std::move(projects);
    turn.memoryContext = std::move(memoryContext);
    turn.actionType = ActionType::hotkey;
    turn.snapshot = std::move(snapshot);
    turn.precomputedPreSearch = std::move(preSearch);
    turn.maxTurns = kHotkeyRounds;
    ChatTurnServices turnServices{services.mover, services.projectTools, services.account, std::move(bannerReport),
                                  std::move(cancel)};
    co_return co_await handleChatTurn(std::move(turn), std::move(turnServices));
}

} // namespace quimo::chat
