// Putting a state on the banner: the one entry every flow uses, and the
// controls it wires for that state. Every control holds the engine weakly;
// those that act on a result check the generation they were built under.

#include "NotificationEngine.h"
#include "DragCopyCoordinator.h"

#include "QuimoSoundEffects.h"

#include "core/Log.h"

namespace quimo {

namespace {

// The state's name in the log, in the order of NotificationState's cases.
const char *stateName(const NotificationState &state)
{
    static constexpr const char *kNames[] = {"listening",         "awaitingChoice",  "groupAwaitingChoice",
                                             "processing",        "done",            "error",
                                             "hotkeyProcessing",  "hotkeyResponse",  "batchPrompt",
                                             "batchListening",    "batchProcessing", "batchDone",
                                             "dropRejected",      "hotkeyListening"};
    static_assert(std::size(kNames) == std::variant_size_v<NotificationState>);
    return kNames[state.index()];
}

// The row's undo, holding nothing of the control that started it.
QCoro::Task<bool> undoRow(QPointer<NotificationEngine> self, ReferencedFileItem item, QSet<QUuid> allowed, quint64 generation)
{
    if (!self)
        co_return false;
    auto undoing = self->undoReferencedFile(std::move(item), std::move(allowed), generation);
    co_return co_await undoing;
}
} // namespace

void NotificationEngine::setDragCopy(DragCopyCoordinator *coordinator)
{
    m_dragCopy = coordinator;
    m_dragCopyCoordinator = coordinator;
}

QList<QUuid> NotificationEngine::currentReceipts() const
{
    QList<QUuid> receipts;
    if (m_lastSortResult)
        for (const QUuid &id : m_lastSortResult->executedMoveIDs)
            receipts << id;
    return receipts;
}

bool NotificationEngine::hasRenderablePresentation(const std::optional<Presentation> &presentation)
{
    if (!presentation)
        return false;
    const QString &mode = presentation->mode;
    if (mode == QLatin1String("answer"))
        return presentation->renderableAnswer().has_value();
    if (mode == QLatin1String("files") || mode == QLatin1String("folders")) {
        const bool files = presentation->files && !presentation->files->isEmpty();
        return files || (presentation->folders && !presentation->folders->isEmpty());
    }
    if (mode == QLatin1String("cards"))
        return presentation->cards && !presentation->cards->isEmpty();
    return false;
}

bool NotificationEngine::hasSuccessfulHotkeyResult(const QuimoResponse *response)
{
    if (!response)
        return false;
    const auto some = [](const auto &list) { return list && !list->isEmpty(); };
    if (some(response->moved) || some(response->renamed) || some(response->created) || some(response->deleted)
        || some(response->listed))
        return true;
    return hasRenderablePresentation(response->presentation);
}

void NotificationEngine::show(const NotificationState &state)
{
    setBannerGeneration(m_bannerGeneration + 1);
    const quint64 generation = m_bannerGeneration;

    const QList<QUuid> receipts = currentReceipts();
    if (!m_completedUndoReceipts.isEmpty()) {
        QHash<QUuid, ChatFileMove> kept;
        for (const QUuid &id : receipts)
            if (const auto it = m_completedUndoReceipts.constFind(id); it != m_completedUndoReceipts.cend())
                kept.insert(id, *it);
        if (kept.size() != m_completedUndoReceipts.size())
            setCompletedUndoReceipts(kept);
    }
    const std::optional<QUrl> fileURL = m_lastDetectedFile ? std::optional<QUrl>(m_lastDetectedFile->url) : std::nullopt;

    cancelTask(m_dismissTask);
    setDismissTask(std::nullopt);
    setDismissStartTime(std::nullopt);
    setRemainingDismissTime(0);
    setLastScheduledDuration(0);

    if (std::holds_alternative<BannerState::error>(state))
        setLastErrorRetryable(m_pendingErrorRetryable.value_or(true));
    setPendingErrorRetryable(std::nullopt);

    // Each new kind of state once (a running sort's status updates stay out),
    // without the file's name or the answer's words.
    if (!m_currentState || m_currentState->index() != state.index())
        Log::info(QStringLiteral("Banner"), QStringLiteral("shows %1").arg(QLatin1String(stateName(state))));
    setCurrentState(state);
    setIsVisible(true);
    // What a question asked now would follow up: the result on screen, as it
    // is described at the moment it is shown (none for any other state).
    setVisibleContinueContext(hotkeyContinuationContext(state));

    BannerCallbacks callbacks = makeBannerCallbacks(state, generation, fileURL, receipts);
    setReferencedURLCache({});

    if (m_window && !m_queueActionsInstalled) {
        m_window->setQueueActions(makeQueueActions());
        m_queueActionsInstalled = true;
    }

    std::optional<QString> renamedFrom;
    if (std::holds_alternative<BannerState::done>(state))
        renamedFrom = m_pendingRenamedFrom;
    else
        setPendingRenamedFrom(std::nullopt);

    if (m_window) {
        BannerUpdate update{state, m_activityTool, m_hotkeyWaitActive, 0.0f, m_isTypeMode, m_typedText, renamedFrom,
                            std::move(callbacks)};
        if (BannerBindingState *binding = m_window->bannerState()) {
            update.audioLevel = binding->audioLevel();
            binding->setIsTypeMode(m_isTypeMode);
            binding->setTypedText(m_typedText);
            binding->setTranscript(QString());
            binding->setFinishCountdown(std::nullopt);
        }
        m_window->updateBanner(update);

        const QPointer<NotificationEngine> self(this);
        BannerWindowEvents events;
        events.onHoverStart = [self] {
            if (!self)
                return;
            self->setBannerHovered(true);
            self->pauseAutoDismiss();
        };
        events.onHoverEnd = [self] {
            if (!self)
                return;
            self->setBannerHovered(false);
            self->resumeAutoDismiss();
        };
        events.onSettingsOpened = [self] {
            if (self)
                self->suspendAutoDismissForSettings();
        };
        events.onSettingsClosed = [self] {
            if (self)
                self->restartAutoDismissAfterSettings();
        };
        events.onEscape = [self] {
            if (self)
                self->dismiss();
        };
        m_window->setEvents(std::move(events));
    }

    if (std::holds_alternative<BannerState::done>(state) || std::holds_alternative<BannerState::batchDone>(state))
        QuimoSoundEffects::play(QuimoSoundEffects::Cue::success);
    else if (std::holds_alternative<BannerState::error>(state))
        QuimoSoundEffects::play(QuimoSoundEffects::Cue::error);
    else if (const auto *answer = std::get_if<BannerState::hotkeyResponse>(&state))
        QuimoSoundEffects::play(hasSuccessfulHotkeyResult(hotkeyAnswerOf(*answer)) ? QuimoSoundEffects::Cue::success
                                                                                   : QuimoSoundEffects::Cue::error);
}

BannerCallbacks NotificationEngine::makeBannerCallbacks(const NotificationState &state, quint64 generation,
                                                        const std::optional<QUrl> &fileURL, const QList<QUuid> &receipts)
{
    const QPointer<NotificationEngine> self(this);
    // Runs `body` only while the banner is the one these controls were made for.
    const auto current = [self, generation](auto body) {
        return [self, generation, body] {
            if (self && self->m_bannerGeneration == generation)
                body(*self);
        };
    };
    BannerCallbacks c;

    c.onSkip = [self] {
        if (self && self->m_speech)
            self->m_speech->stopListening();
    };
    if (!receipts.isEmpty()) {
        c.onUndo = current([receipts](NotificationEngine &e) { e.undo(receipts); });
        c.onHotkeyUndo = c.onUndo;
        const QSet<QUuid> allowed(receipts.begin(), receipts.end());
        c.onUndoReferencedFile = [self, allowed, generation](ReferencedFileItem item) {
            return undoRow(self, std::move(item), allowed, generation);
        };
    }
    const bool working = std::holds_alternative<BannerState::processing>(state)
        || std::holds_alternative<BannerState::hotkeyProcessing>(state)
        || std::holds_alternative<BannerState::batchProcessing>(state);
    if (working && !m_interruptPending)
        c.onInterrupt = current([](NotificationEngine &e) { e.interruptSkipSort(); });

    const bool retryable = !std::holds_alternative<BannerState::error>(state) || m_lastErrorRetryable;
    if (m_lastDetectedFile && !m_lastStashURL && retryable) {
        c.onRetry = current([fileURL, receipts](NotificationEngine &e) {
            const std::optional<QUrl> now = e.m_lastDetectedFile ? std::optional<QUrl>(e.m_lastDetectedFile->url) : std::nullopt;
            if (now == fileURL && e.currentReceipts() == receipts)
                e.retry();
        });
    }

    c.onFinder = [self, state] {
        if (self)
            self->revealInFinder(state);
    };
    c.onOpen = [self, state] {
        if (self)
            self->openFile(state);
    };
    c.onChat = current([state, generation](NotificationEngine &e) {
        if (!e.m_currentState) {
            e.dismiss();
            return;
        }
        const NotificationState &now = *e.m_currentState;
        if (std::holds_alternative<BannerState::done>(now) || std::holds_alternative<BannerState::error>(now)
            || std::holds_alternative<BannerState::batchDone>(now)) {
            e.openNotificationInChat(state, generation);
            return;
        }
        if (const auto *answer = std::get_if<BannerState::hotkeyResponse>(&now)) {
            const QuimoResponse *structured = hotkeyAnswerOf(*answer);
            e.setPendingChatRequest(e.hotkeyChatRequest(*answer, structured && structured->needsContinuation.value_or(false),
                                                        std::nullopt));
        }
        e.dismiss();
    });
    c.onChipTap = [self](const QString &prompt) {
        if (!self)
            return;
        const auto *answer = self->m_currentState ? std::get_if<BannerState::hotkeyResponse>(&*self->m_currentState) : nullptr;
        if (!answer)
            return;
        self->setPendingChatRequest(self->hotkeyChatRequest(*answer, true, prompt));
        self->dismiss();
    };
    c.onType = [self] {
        if (!self)
            return;
        if (self->m_speech)
            self->m_speech->stopListening();
        self->setIsTypeMode(true);
    };
    // Back to speaking, only where there is an input device: the typed-text
    // wait ends and the capture starts listening.
    c.onBackToVoice = [self] {
        if (!self || !self->m_isTypeMode || !(self->m_flow && self->m_flow->microphonePermissionGranted()))
            return;
        self->setIsTypeMode(false);
        if (const auto waiter = self->m_typedTextContinuation) {
            self->setTypedTextContinuation(std::nullopt);
            waiter->resume(std::nullopt);
        }
    };
    c.onTypeSend = [self](const QString &text) {
        if (self)
            self->submitTypedText(text);
    };
    c.onTypedTextChanged = [self](const QString &text) {
        if (self)
            self->setTypedText(text);
    };
    c.onAskAgain = [self] {
        if (self)
            self->startHotkeyFromVisibleAnswer();
    };
    c.onFinishCapture = [self] {
        if (self && self->m_speech)
            self->m_speech->requestFinish();
    };
    c.onArrivalSpeak = [self] {
        if (!self)
            return;
        if (self->m_hotkeyWaitActive)
            self->startHotkeyWithInput(QStringLiteral("voice"));
        else
            self->resolveArrivalChoice(ArrivalChoice::speak);
    };
    c.onArrivalType = [self] {
        if (!self)
            return;
        if (self->m_hotkeyWaitActive)
            self->startHotkeyWithInput(QStringLiteral("type"));
        else
            self->resolveArrivalChoice(ArrivalChoice::type);
    };
    c.onArrivalAuto = [self] {
        if (self)
            self->resolveArrivalChoice(ArrivalChoice::autoSort);
    };
    if (std::holds_alternative<BannerState::groupAwaitingChoice>(state))
        c.onUngroup = [self] {
            if (self)
                self->ungroupActiveGroup();
        };
    c.onWaitInteraction = [self] {
        if (self && self->awaitsChoice())
            self->scheduleWaitTimeout();
    };
    c.onStash = [self] {
        if (!self)
            return;
        if (self->awaitsChoice())
            self->resolveArrivalChoice(ArrivalChoice::stash);
        else if (self->m_flow)
            self->m_flow->stash();
    };
    c.onDismiss = [self] {
        if (!self)
            return;
        if (self->m_speech)
            self->m_speech->stopListening();
        self->cancelTask(self->m_processTask);
        self->dismiss();
    };

    c.referencedFiles = buildReferencedFiles(state);
    c.onOpenReferencedFile = [self](const ReferencedFileItem &item) {
        if (self)
            self->openReferencedFile(item);
    };
    c.onRevealReferencedFile = [self](const ReferencedFileItem &item) {
        if (self)
            self->revealReferencedFile(item);
    };
    c.onResolveReferencedFileURL = [self](const ReferencedFileItem &item) -> std::optional<QUrl> {
        return self ? self->resolveReferencedFileURL(item) : std::nullopt;
    };
    c.dragCopy = m_dragCopyCoordinator;
    c.onCopyDragChanged = [self](bool active) {
        if (self)
            self->copyDragChanged(active);
    };
    return c;
}

bool NotificationEngine::awaitsChoice() const
{
    return isState<BannerState::awaitingChoice>(m_currentState) || isState<BannerState::groupAwaitingChoice>(m_currentState)
        || (isState<BannerState::hotkeyListening>(m_currentState) && m_hotkeyWaitActive);
}

ChatRequest NotificationEngine::hotkeyChatRequest(const BannerState::hotkeyResponse &answer, bool continuation,
                                                  const std::optional<QString> &suggestion) const
{
    ChatRequest request;
    request.isFileNotification = false;
    request.filename = answer.query;
    request.voiceText = answer.query;
    request.hotkeyResult = m_lastSortResult;
    if (!m_liveHotkeyThread.isEmpty())
        request.hotkeyThread = m_liveHotkeyThread;
    request.autoContinue = continuation && m_lastHotkeyResponseSnapshot.has_value();
    if (request.autoContinue || (suggestion && m_lastHotkeyResponseSnapshot)) {
        request.continuationSnapshot = m_lastHotkeyResponseSnapshot;
        request.continuationResponseCreatedAt = m_lastHotkeyResponseCreatedAt;
    }
    request.suggestionPrompt = suggestion;
    return request;
}

} // namespace quimo
