// The hotkey question: the banner listens for (or takes a typed) question,
// cleans what was said, runs one chat turn in hotkey mode and shows the
// answer for a while. While an answer or a sort result is on screen the
// next question carries a short description of it, so that "it" and "that"
// mean what the user sees. Runs on the main thread; after every wait the
// question checks whether it was cancelled and then ends without touching
// the banner.

#include "EngineHotkey.h"
#include "arrival/EngineLog.h"

#include "ArrivalOperation.h"
#include "QuimoSoundEffects.h"
#include "StructuredAnswer.h"

#include "core/FileName.h"
#include "core/Log.h"
#include "core/UserDefaults.h"
#include "files/ContentAccessEpoch.h"
#include "files/FileAccessPolicy.h"

namespace quimo {

namespace {

// Every outside text of the block (names, paths, what was said) stands on
// its one line: a line break inside it is written escaped, so it cannot
// start a line of its own, such as a forged follow-up.
QString quotedLine(const QString &label, const QString &text)
{
    // The label is written unescaped, so it must be a fixed text of our own and never outside
    // text.
    return label + u'"' + FileName::oneLine(text) + u'"';
}
} // namespace

// The services are copied into the stored turn and copied again for each call, not moved, because
// the same turn serves one question after another.
EngineHotkey::EngineHotkey(NotificationEngine &engine, chat::ChatEngine::Services services)
    : m_engine(engine),
      m_turn([services](QString message, QString question, std::vector<ProjectSnapshot> projects,
                        std::optional<QString> memory, FileContentSnapshot snapshot,
                        std::optional<chat::PrecomputedPreSearch> preSearch,
                        std::function<void(const QString &, const QString &)> report, CancellationToken cancel) {
          return chat::ChatEngine::handleHotkeyQuestion(std::move(message), std::move(question), std::move(projects),
                                                        std::move(memory), std::move(snapshot), std::move(preSearch),
                                                        services, std::move(report), std::move(cancel));
      })
{
}

EngineHotkey::EngineHotkey(NotificationEngine &engine, NotificationEngine::HotkeyTurn turn) : m_engine(engine), m_turn(std::move(turn)) {}

// Passing no context does not mean a fresh start: beginHotkeyQuestion then tries to build one from
// what the banner shows.
void EngineHotkey::startHotkey()
{
    m_engine.beginHotkeyQuestion(std::nullopt, std::nullopt, m_turn);
}

void EngineHotkey::startHotkeyFromVisibleAnswer()
{
    m_engine.beginHotkeyQuestion(m_engine.hotkeyThread().visibleContinueContext(), std::nullopt, m_turn);
}

// The given mode overrides the stored input mode for this one question. "type" asks for typing;
// any other value means voice, as far as the microphone is permitted.
void EngineHotkey::startHotkeyWithInput(const QString &inputMode)
{
    m_engine.beginHotkeyQuestion(std::nullopt, inputMode, m_turn);
}

// Turns a response into plain lines for the follow-up context, one for each item, then the
// displayed answer and its source. Lists that are absent add nothing, and outside text goes
// through oneLine so that no item can spread over two lines.
QStringList NotificationEngine::structuredContextLines(const QuimoResponse &response)
{
    QStringList lines;
    const auto one = [](const QString &text) { return FileName::oneLine(text); };
    // The values go into a single arg call, which fills the places in one pass. With chained
    // calls, a file name containing "%2" would itself be filled in by the next value.
    for (const MovedFile &m : response.moved.value_or(QList<MovedFile>{}))
        lines << QStringLiteral("Moved: %1 from %2 to %3").arg(one(m.file), one(m.from), one(m.to));
    for (const RenamedFile &r : response.renamed.value_or(QList<RenamedFile>{}))
        lines << QStringLiteral("Renamed: %1 to %2 in %3").arg(one(r.from), one(r.to), r.path ? one(*r.path) : QStringLiteral("(same folder)"));
    for (const CreatedItem &c : response.created.value_or(QList<CreatedItem>{}))
        lines << QStringLiteral("Created %1: %2").arg(one(c.type.value_or(QStringLiteral("item"))), one(c.path));
    for (const ListedFile &l : response.listed.value_or(QList<ListedFile>{}))
        lines << QStringLiteral("Found: ") + one(l.file) + (l.type ? QStringLiteral(" (%1)").arg(one(*l.type)) : QString());
    for (const UncertainFile &u : response.uncertain.value_or(QList<UncertainFile>{}))
        lines << QStringLiteral("Uncertain: %1 \u2014 %2").arg(one(u.file), one(u.hint));
    if (!response.presentation)
        return lines;
    const auto answer = response.presentation->renderableAnswer();
    if (!answer)
        return lines;
    QStringList shown;
    // Absent and empty parts are skipped, so the joined answer has no stray spaces and an answer
    // without text gets no line.
    const auto add = [&](const std::optional<QString> &part) {
        if (part && !part->isEmpty())
            shown << *part;
    };
    add(answer->context);
    add(answer->hero);
    add(answer->subtext);
    // Only the body is cut: one of 2000 characters adds its first 600, which bounds what a long
    // answer adds to the next question.
    add(answer->body ? std::optional<QString>(answer->body->left(600)) : std::nullopt);
    if (!shown.isEmpty())
        lines << QStringLiteral("Displayed answer: ") + one(shown.join(u' '));
    if (answer->source)
        lines << QStringLiteral("Answer source: ") + one(answer->source->label.value_or(answer->source->path));
    return lines;
}

// Describes the sort, batch or hotkey result on the banner; any other state gives no context. The
// snapshot and epoch are those kept with the result, not those of now, so that hotkeyBody can tell
// whether the content-reading rules have changed since.
std::optional<HotkeyContinuationContext> NotificationEngine::hotkeyContinuationContext(const NotificationState &state) const
{
    QStringList lines;
    const auto said = [&](const QString &instruction, const QString &voice) {
        if (!instruction.isEmpty())
            lines << quotedLine(QStringLiteral("User instruction: "), instruction);
        if (!voice.isEmpty())
            lines << quotedLine(QStringLiteral("Quimo said: "), voice);
    };
    const auto summary = [&](const ResultPtr &result) {
        if (result)
            lines << structuredContextLines(result->structured);
    };
    std::optional<FileContentSnapshot> snapshot;
    std::optional<quint64> epoch;
    if (const auto *done = std::get_if<BannerState::done>(&state)) {
        snapshot = m_result.sort().snapshot;
        epoch = m_result.sort().epoch;
        lines << QStringLiteral("[Previous sort result]");
        // Without a transcript the instruction is made up from what is shown: "Sort report.pdf"
        // here, "Sort 4 files" for a batch of four.
        said(m_arrival.lastVoiceTranscript().value_or(QStringLiteral("Sort ") + done->filename), done->voiceText);
        summary(m_result.sort().value);
        lines << QStringLiteral("File shown: ") + FileName::oneLine(done->filename)
              << QStringLiteral("Destination shown: ") + FileName::oneLine(done->destination);
    } else if (const auto *batch = std::get_if<BannerState::batchDone>(&state)) {
        snapshot = m_result.batch().snapshot;
        epoch = m_result.batch().epoch;
        lines << QStringLiteral("[Previous batch result]");
        said(m_arrival.lastVoiceTranscript().value_or(QStringLiteral("Sort %1 files").arg(batch->fileCount)), batch->voiceText);
        summary(m_result.batch().value);
        lines << QStringLiteral("Files shown: %1").arg(batch->fileCount);
    } else if (const auto *answer = std::get_if<BannerState::hotkeyResponse>(&state)) {
        // A hotkey answer is read from the same place as a single sort's result, so its summary
        // and rules come from there too.
        snapshot = m_result.sort().snapshot;
        epoch = m_result.sort().epoch;
        lines << QStringLiteral("[Previous hotkey result]");
        said(answer->query, answer->voiceText);
        summary(m_result.sort().value);
    } else {
        return std::nullopt;
    }
    // A context whose rules are unknown could not be checked later, so it is not offered at all.
    if (!snapshot || !epoch)
        return std::nullopt;
    lines << kHotkeyClosingLine;
    return HotkeyContinuationContext{std::nullopt, lines.join(u'\n'), *snapshot, *epoch};
}

// Builds the request for a bare query, without voice text or structured answer. It counts as a
// continuation when the last kept result asked for one; with no kept result it does not.
ChatRequest NotificationEngine::hotkeyChatRequest(const QString &query) const
{
    const bool continues = m_result.sort().value && m_result.sort().value->structured.needsContinuation.value_or(false);
    return hotkeyChatRequest(BannerState::hotkeyResponse{query, {}, nullptr}, continues, std::nullopt);
}

// Puts arrivals the question interrupts back at the head of the queue. It goes by the group and
// the banner's state, so it must run before the banner changes to hotkeyListening: a single file
// waiting there would otherwise no longer be recognised and would not be queued again.
void NotificationEngine::requeueUnfinishedArrivals()
{
    QList<QueuedArrival> back;
    if (!m_group.members().isEmpty()) {
        // A group already handed to its sort is left as it is, and its files are not queued a
        // second time.
        if (m_group.dispatched())
            return;
        // One new id for all the members, so that they come back as a group; ungrouping queues its
        // files without one.
        const QUuid group = QUuid::createUuid();
        for (const DetectedFile &member : m_group.members()) {
            const QString path = member.path();
            back << QueuedArrival{QUuid::createUuid(), member, group, m_group.stablePaths().contains(path),
                                  m_group.originOf(path)};
        }
        m_group.clear();
    } else if (m_arrival.lastDetectedFile()
               && (isState<BannerState::listening>(m_banner.currentState()) || isState<BannerState::awaitingChoice>(m_banner.currentState())
                   || isState<BannerState::groupAwaitingChoice>(m_banner.currentState()))) {
        back << QueuedArrival{QUuid::createUuid(), *m_arrival.lastDetectedFile(), std::nullopt, m_arrival.currentFileStable(), m_arrival.currentFileOrigin()};
    }
    if (back.isEmpty())
        return;
    m_queue.putFirst(back);
    refreshTray();
}

// Clears the banner for a question and starts hotkeyBody. The order matters: the context is read
// while the old result is still on screen, the running task is cancelled before its choice is
// resolved, and unfinished arrivals are queued before the listening state is shown.
void NotificationEngine::beginHotkeyQuestion(std::optional<HotkeyContinuationContext> context, std::optional<QString> inputMode,
                                             HotkeyTurn turn)
{
    // A sort being stopped, or a copy of the banner's file being dragged
    // out, owns the banner: the key press is ignored.
    if (m_tasks.interruptPending() || m_banner.copyDragActive())
        return;
    m_tasks.waitForQuestion(false);
    m_tasks.activity(std::nullopt);
    // The question is about no file: the copies of the file the banner
    // showed before go, and with them its "Drag a copy" footer.
    if (m_dragCopy)
        m_dragCopy->reset();
    Log::info(kEngineLog, QStringLiteral("hotkey triggered"));

    if (!context && m_banner.currentState())
        context = hotkeyContinuationContext(*m_banner.currentState());
    // With nothing to follow up, the earlier answer and its exchanges go, and the question starts
    // a new thread.
    if (!context) {
        m_hotkeyThread.forgetResponse();
    }

    m_banner.stopCountdown();
    // Cancelled before the pending choice is resolved below. The other way round, a waiting prompt
    // could take "dismissed" for the user's answer and close the banner.
    m_tasks.cancel();
    cancelTypedTextSubmission();
    if (m_flow)
        m_flow->cancelTypedTextSubmission();
    cancelWaitTimeout();
    if (m_choice.waiting())
        resolveArrivalChoice(ArrivalChoice::dismissed);
    requeueUnfinishedArrivals();

    QuimoSoundEffects::playImmediately(QuimoSoundEffects::Cue::summon);
    if (m_speech)
        m_speech->stopListening();

    const QVariant stored = UserDefaults::standard().value(QStringLiteral("quimo.banner.defaultInputMode"));
    const QString mode = inputMode.value_or(stored.isValid() ? stored.toString() : QStringLiteral("voice"));
    // Typing is also the fallback: with mode "voice" but no microphone permission, or with no flow
    // to ask, the banner takes typed text.
    const bool typing = mode == QLatin1String("type") || !(m_flow && m_flow->microphonePermissionGranted());
    m_input.reset(typing);
    m_result.forgetStash();
    if (m_flow)
        m_flow->show(BannerState::hotkeyListening{});

    const QPointer<NotificationEngine> self(this);
    const auto operation = makeBannerOperation(true);

    TaskHandle task;
    m_tasks.run(task);
    hotkeyBody(self, task, operation, std::move(context), std::move(turn));
}

// Carries one question from capture to answer: capture, projects, cleaning, memory, the turn,
// history. It holds the engine through a QPointer, since the engine may be destroyed during a
// wait; the operation, context and turn are taken by value, so they live as long as the coroutine.
QCoro::Task<void> NotificationEngine::hotkeyBody(QPointer<NotificationEngine> self, TaskHandle task,
                                                 std::shared_ptr<ArrivalOperation> operation,
                                                 std::optional<HotkeyContinuationContext> context, HotkeyTurn turn)
{
    if (!self || task.isCancelled())
        co_return;
    // Valid only while self is set. A new wait in this body needs its own check of self before
    // engine is used again.
    NotificationEngine &engine = *self;
    const auto show = [&](const NotificationState &state) { return self && self->showFor(operation, task, state); };
    // Holds its own copy of self, so it can be asked at any time and answers false once the engine
    // is gone or the banner has left the listening state.
    const auto whileListening = [self] { return self && isState<BannerState::hotkeyListening>(self->m_banner.currentState()); };

    // The question, spoken or typed.
    const CaptureMode captureMode = UserDefaults::standard().value(QStringLiteral("quimo.arrival.waitKeepListening")).toBool()
        ? CaptureMode::manual
        : CaptureMode::automatic;
    // The task gets a name before it is awaited, as in the hand-off drain. Keep the two steps
    // apart here and in the waits below.
    auto capturing = engine.captureArrivalInput(captureMode, whileListening, task);
    const CapturedInstruction input = co_await capturing;
    if (!self || task.isCancelled())
        co_return;
    QuimoSoundEffects::play(QuimoSoundEffects::Cue::done);
    if (!input.text || input.text->isEmpty()) {
        if (engine.m_flow)
            engine.m_flow->dismiss();
        co_return;
    }
    engine.m_input.reset(false);
    show(BannerState::hotkeyProcessing{*input.text, std::nullopt});

    auto fetching = engine.fetchProjects();
    std::vector<ProjectSnapshot> projects = co_await fetching;
    if (!self)
        co_return;
    // Projects under a root the access policy does not permit are dropped here, before the
    // cleaning, the turn and the history see the list.
    std::erase_if(projects, [](const ProjectSnapshot &project) { return !FileAccessPolicy::permits(project.rootPath); });
    // The question's pre-search, under the content-reading rules of this
    // moment. It names no folders ahead of the turn: the wording it would
    // search for is not settled while a spoken question is being cleaned.
    const FileContentSnapshot searchSnapshot = FileContentSnapshot::current();
    const quint64 searchEpoch = ContentAccessEpoch::current();
    const QList<PreSearchFolderCandidate> candidates;

    // A spoken question is cleaned first; nothing left means no request.
    auto cleaning = engine.cleanedInstruction(input, projects);
    const std::optional<QString> question = co_await cleaning;
    if (!self || task.isCancelled())
        co_return;
    if (!question || question->isEmpty()) {
        if (engine.m_flow)
            engine.m_flow->dismiss();
        co_return;
    }
    // The banner already shows the text as captured; it is shown again only when cleaning changed
    // the wording.
    if (*question != *input.text)
        show(BannerState::hotkeyProcessing{*question, std::nullopt});

    auto remembering = engine.fetchMemoryContext();
    std::optional<QString> memoryContext = co_await remembering;
    if (!self || task.isCancelled())
        co_return;

    // The follow-up context holds only under the content-reading rules it
    // was made under; otherwise the conversation starts over.
    const FileContentSnapshot snapshot = FileContentSnapshot::current();
    // Taken anew after the waits above, because the rules may have changed meanwhile. This pair
    // goes with the request and is stored with its result.
    const quint64 epoch = ContentAccessEpoch::current();
    QString message = *question;
    if (context) {
        // Both must match. If not, the question is sent bare and the thread's exchanges are
        // dropped, though the kept response stays.
        if (context->epoch == epoch && context->snapshot == snapshot) {
            message = context->message(*question);
        } else {
            Log::info(kEngineLog, QStringLiteral("hotkey continuation epoch mismatch \u2014 dropping entire context"));
            engine.m_hotkeyThread.dropConversation();
        }
    }

    // The pre-search goes along only under the rules it was made under; it
    // is for the text as captured, which the turn compares by its keywords.
    std::optional<chat::PrecomputedPreSearch> preSearch;
    // If the epoch was 7 before the cleaning and is 8 now, the pre-search is left out and the turn
    // gets none.
    if (searchSnapshot == snapshot && searchEpoch == epoch)
        preSearch = chat::PrecomputedPreSearch{*input.text, candidates};

    // Shares ownership of the operation, so a status reported late still finds it alive.
    const auto report = [operation](const QString &status, const QString &tool) { operation->report(status, tool); };
    auto asking = turn(message, *question, projects, std::move(memoryContext), snapshot, std::move(preSearch), report, task.child());
    const auto outcome = co_await asking;
    if (!self || task.isCancelled())
        co_return;
    if (!outcome) {
        // A cancelled turn ends silently; it is no failure to show.
        if (outcome.error().isCancellation())
            co_return;
        Log::info(kEngineLog, QStringLiteral("hotkey error: ") + outcome.error().description());
        // A cause the person can act on is named as on a sort's banner and in
        // the chat; one that no retry mends stays until closed.
        const auto words = outcome.error().words();
        const QString shown = words ? words->text : kHotkeyFailure;
        // The dismissal is scheduled only if the error was really shown, so a question that lost
        // the banner does not close what replaced it.
        if (show(BannerState::error{QStringLiteral("Quimo"), QString(), shown}) && engine.m_flow && !needsPersonsAction(shown))
            engine.m_flow->scheduleAutoDismiss(kHotkeyErrorSeconds, true);
        co_return;
    }

    const ToolChatResult &result = outcome->result;
    // The result, the answer's time and the exchange are kept under the same snapshot and epoch,
    // the pair the next follow-up is compared with. The exchange holds the question itself, not
    // the message with the earlier context added, so contexts do not pile up inside one another.
    engine.keepLastResult(result, snapshot, epoch, false);
    engine.m_hotkeyThread.answered(QDateTime::currentDateTimeUtc(), snapshot, epoch);
    engine.m_hotkeyThread.append(std::make_shared<const ChatExchange>(ChatExchange{std::nullopt, *question, result, snapshot, epoch}));

    // A reply that reports moves is written to the history, marked typed or voice by how the
    // question was captured.
    if (result.structured.moved) {
        auto recording = engine.recordHistoryEntries(result, input.typed ? RoutingTrigger::typed : RoutingTrigger::voice,
                                                     ConfidenceLevel::high, projects);
        co_await recording;
        if (!self)
            co_return;
        // Announced before the cancellation check: the files have moved already, and that stays
        // true when the question is cancelled.
        postFileChange();
        if (task.isCancelled())
            co_return;
    }

    auto structured = std::make_shared<const StructuredAnswer>(StructuredAnswer{result.structured});
    if (show(BannerState::hotkeyResponse{*question, result.reply, std::move(structured)}) && engine.m_flow)
        engine.m_flow->scheduleAutoDismiss(kHotkeyAnswerSeconds, true);
}

// ---- the question's thread ----

void HotkeyThread::forgetResponse()
{
    // Drops the response, its id and the exchanges, but leaves the visible context alone.
    m_response = {};
    m_responseId.reset();
    m_thread.clear();
    announce();
}

void HotkeyThread::dropConversation()
{
    // Narrower than forgetResponse: the last response and its rules stay.
    m_thread.clear();
    announce();
}

void HotkeyThread::answered(const QDateTime &at, const FileContentSnapshot &snapshot, quint64 epoch)
{
    // The id belonged to the response being replaced, so it goes before the new one is kept.
    m_responseId.reset();
    m_response = Kept<std::optional<QDateTime>>::under(at, snapshot, epoch);
    announce();
}

void HotkeyThread::append(std::shared_ptr<const ChatExchange> exchange)
{
    m_thread << std::move(exchange);
    announce();
}

void HotkeyThread::follows(std::optional<HotkeyContinuationContext> context)
{
    // Replaces the visible context; passing none clears it.
    m_visibleContext = std::move(context);
    announce();
}

void HotkeyThread::end()
{
    // Ends the exchanges and the visible context together, with one announcement after both are
    // gone. The last response is kept.
    m_thread.clear();
    m_visibleContext.reset();
    announce();
}

} // namespace quimo
