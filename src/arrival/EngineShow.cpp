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
    // Looked up by the variant's index, so the order here is load-bearing: index 4 gives "done"
    // and index 5 "error".
    static constexpr const char *kNames[] = {"listening",         "awaitingChoice",  "groupAwaitingChoice",
                                             "processing",        "done",            "error",
                                             "hotkeyProcessing",  "hotkeyResponse",  "batchPrompt",
                                             "batchListening",    "batchProcessing", "batchDone",
                                             "dropRejected",      "hotkeyListening"};
    // Stops the build when a case is added without a name. It compares counts alone, so two names
    // in the wrong order would still compile and mislabel the log.
    static_assert(std::size(kNames) == std::variant_size_v<NotificationState>);
    return kNames[state.index()];
}

// The row's undo, holding nothing of the control that started it.
QCoro::Task<bool> undoRow(QPointer<NotificationEngine> self, ReferencedFileItem item, QSet<QUuid> allowed, quint64 subject)
{
    // The engine may be gone by the time the row's control is pressed; the row is then reported as
    // not undone.
    if (!self)
        co_return false;
    // The item and the allowed set are by-value parameters, so they live in this coroutine's frame
    // and can be moved on from here without touching the control's closure.
    auto undoing = self->undoReferencedFile(std::move(item), std::move(allowed), subject);
    co_return co_await undoing;
}
} // namespace

// Both members take the same pointer and have to stay in step: a sort asks m_dragCopy about copy
// membership, while makeBannerCallbacks() hands m_dragCopyCoordinator to the banner's controls.
void NotificationEngine::setDragCopy(DragCopyCoordinator *coordinator)
{
    m_dragCopy = coordinator;
    m_dragCopyCoordinator = coordinator;
}

// The IDs of the moves the last sort carried out, or an empty list when no result is held. Undo
// works on this list, and Retry compares it to notice that the result has changed since its
// control was built.
QList<QUuid> NotificationEngine::currentReceipts() const
{
    QList<QUuid> receipts;
    if (m_result.sort().value)
        for (const QUuid &id : m_result.sort().value->executedMoveIDs)
            receipts << id;
    return receipts;
}

// Tells whether a presentation has something to draw, judged by its mode. The modes "files" and
// "folders" each accept either list, so "files" with no files but one folder still counts; an
// unknown mode counts as nothing.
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

// Picks between the success and the error sound for a hotkey answer. One non-empty list of changes
// or listed items is enough, else a drawable presentation; a null response counts as failure.
bool NotificationEngine::hasSuccessfulHotkeyResult(const QuimoResponse *response)
{
    if (!response)
        return false;
    // An absent list and an empty one are treated alike.
    const auto some = [](const auto &list) { return list && !list->isEmpty(); };
    if (some(response->moved) || some(response->renamed) || some(response->created) || some(response->deleted)
        || some(response->listed))
        return true;
    return hasRenderablePresentation(response->presentation);
}

// Takes a new generation first, then stores the state, then builds the controls from it, and hands
// both to the window last. The state and its controls are set up even when there is no window.
void NotificationEngine::show(const NotificationState &state)
{
    // From here on the generation-checked controls of the previous banner do nothing, even if one
    // is pressed before the window is updated. A redraw takes a new generation too.
    const quint64 generation = m_banner.advance();

    const QList<QUuid> receipts = currentReceipts();
    m_undoState.keepOnly(receipts);
    const std::optional<QUrl> fileURL = m_arrival.lastDetectedFile() ? std::optional<QUrl>(m_arrival.lastDetectedFile()->url) : std::nullopt;

    m_banner.stopCountdown();
    m_banner.armCountdown(0);
    m_banner.scheduleLength(0);

    // Comes before makeBannerCallbacks(), which asks m_result.errorRetryable() when it decides
    // whether an error gets Retry.
    m_result.shown(std::holds_alternative<BannerState::error>(state), m_banner.isRedrawing());

    // Each new kind of state once (a running sort's status updates stay out),
    // without the file's name or the answer's words.
    if (!m_banner.currentState() || m_banner.currentState()->index() != state.index())
        Log::info(QStringLiteral("Banner"), QStringLiteral("shows %1").arg(QLatin1String(stateName(state))));
    // Stored after the log check above, which needs the previous state to tell a new kind from an
    // update of the same kind.
    m_banner.shown(state);
    // What a question asked now would follow up: the result on screen, as it
    // is described at the moment it is shown (none for any other state).
    m_hotkeyThread.follows(hotkeyContinuationContext(state));

    BannerCallbacks callbacks = makeBannerCallbacks(state, generation, fileURL, receipts);
    m_referencedURLs.clear();

    // The flag is set only once a window exists, so a state shown without one leaves the
    // installation to a later call.
    if (m_window && !m_queueActionsInstalled) {
        m_window->setQueueActions(makeQueueActions());
        m_queueActionsInstalled = true;
    }

    // The former name belongs to the done state. Showing another state clears it, so it cannot
    // turn up on a later, unrelated success; drawing done again keeps it.
    std::optional<QString> renamedFrom;
    if (std::holds_alternative<BannerState::done>(state))
        renamedFrom = m_arrival.pendingRenamedFrom();
    else
        m_arrival.renamedFrom(std::nullopt);

    if (m_window) {
        BannerUpdate update{state, m_tasks.activityTool(), m_tasks.hotkeyWaitActive(), 0.0f, m_input.isTypeMode(), m_input.typedText(), renamedFrom,
                            std::move(callbacks)};
        // The level starts at 0 in the update and is replaced by the binding's present one, so the
        // meter does not drop when a state is shown mid-capture. The typed text is carried over
        // likewise, while the transcript and the finish countdown start afresh.
        if (BannerBindingState *binding = m_window->bannerState()) {
            update.audioLevel = binding->audioLevel();
            binding->setIsTypeMode(m_input.isTypeMode());
            binding->setTypedText(m_input.typedText());
            binding->setTranscript(QString());
            binding->setFinishCountdown(std::nullopt);
        }
        m_window->updateBanner(update);

        const QPointer<NotificationEngine> self(this);
        // These handlers check only that the engine lives, not the generation: they act on
        // whichever banner is up when they fire.
        BannerWindowEvents events;
        events.onHoverStart = [self] {
            if (!self)
                return;
            self->m_banner.setHovered(true);
            self->pauseAutoDismiss();
        };
        events.onHoverEnd = [self] {
            if (!self)
                return;
            self->m_banner.setHovered(false);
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

    // A state drawn again was heard when it came.
    if (m_banner.isRedrawing())
        return;
    // States not named here, such as listening or processing, come without a sound.
    if (std::holds_alternative<BannerState::done>(state) || std::holds_alternative<BannerState::batchDone>(state))
        QuimoSoundEffects::play(QuimoSoundEffects::Cue::success);
    else if (std::holds_alternative<BannerState::error>(state))
        QuimoSoundEffects::play(QuimoSoundEffects::Cue::error);
    else if (const auto *answer = std::get_if<BannerState::hotkeyResponse>(&state))
        QuimoSoundEffects::play(hasSuccessfulHotkeyResult(hotkeyAnswerOf(*answer)) ? QuimoSoundEffects::Cue::success
                                                                                   : QuimoSoundEffects::Cue::error);
}

// Builds the controls for one state. Those wrapped in current() stop working once the banner
// advances: built at generation 7, they do nothing at 8. The others hold only the weak pointer and
// look at the engine's state when pressed.
BannerCallbacks NotificationEngine::makeBannerCallbacks(const NotificationState &state, quint64 generation,
                                                        const std::optional<QUrl> &fileURL, const QList<QUuid> &receipts)
{
    const QPointer<NotificationEngine> self(this);
    // Runs `body` only while the banner is the one these controls were made for.
    const auto current = [self, generation](auto body) {
        return [self, generation, body] {
            if (self && self->m_banner.generation() == generation)
                body(*self);
        };
    };
    BannerCallbacks c;

    c.onSkip = [self] {
        if (self && self->m_speech)
            self->m_speech->stopListening();
    };
    // Without receipts there is nothing to undo, so the undo callbacks stay unset. With them, the
    // captured list is what gets undone, not whatever result is current later.
    if (!receipts.isEmpty()) {
        c.onUndo = current([receipts](NotificationEngine &e) { e.undo(receipts); });
        c.onHotkeyUndo = c.onUndo;
        const QSet<QUuid> allowed(receipts.begin(), receipts.end());
        // Carries the subject instead of the generation, because advance() keeps the subject
        // through a redraw while the generation moves on.
        c.onUndoReferencedFile = [self, allowed, subject = m_banner.subject()](ReferencedFileItem item) {
            return undoRow(self, std::move(item), allowed, subject);
        };
    }
    const bool working = std::holds_alternative<BannerState::processing>(state)
        || std::holds_alternative<BannerState::hotkeyProcessing>(state)
        || std::holds_alternative<BannerState::batchProcessing>(state);
    // Once an interrupt is pending, drawing the working state again leaves this callback unset, so
    // the sort cannot be interrupted twice from the new controls.
    if (working && !m_tasks.interruptPending())
        c.onInterrupt = current([](NotificationEngine &e) { e.interruptSkipSort(); });

    // States other than an error pass this test; an error needs the flag its flow set through
    // nextErrorRetryable() before showing it.
    const bool retryable = !std::holds_alternative<BannerState::error>(state) || m_result.errorRetryable();
    if (m_arrival.lastDetectedFile() && !m_result.stashURL() && retryable) {
        c.onRetry = current([fileURL, receipts](NotificationEngine &e) {
            // The generation check alone is not enough here: the detected file or the receipts can
            // change while the same banner stays up. Retry runs only if both still match what the
            // banner was built with.
            const std::optional<QUrl> now = e.m_arrival.lastDetectedFile() ? std::optional<QUrl>(e.m_arrival.lastDetectedFile()->url) : std::nullopt;
            if (now == fileURL && e.currentReceipts() == receipts)
                e.retry();
        });
    }

    c.onFileManager = [self, state] {
        if (self)
            self->revealInFileManager(state);
    };
    c.onOpen = [self, state] {
        if (self)
            self->openFile(state);
    };
    // Chooses by the state on screen at the press. Results and errors open through
    // openNotificationInChat(); a hotkey answer leaves a chat request and is dismissed; other
    // states are just dismissed.
    c.onChat = current([state, generation](NotificationEngine &e) {
        if (!e.m_banner.currentState()) {
            e.dismiss();
            return;
        }
        const NotificationState &now = *e.m_banner.currentState();
        if (std::holds_alternative<BannerState::done>(now) || std::holds_alternative<BannerState::error>(now)
            || std::holds_alternative<BannerState::batchDone>(now)) {
            e.openNotificationInChat(state, generation);
            return;
        }
        if (const auto *answer = std::get_if<BannerState::hotkeyResponse>(&now)) {
            // An answer without a structured response gives null here, and the chat then opens
            // without continuing by itself.
            const QuimoResponse *structured = hotkeyAnswerOf(*answer);
            e.m_chatRequest.set(e.hotkeyChatRequest(*answer, structured && structured->needsContinuation.value_or(false),
                                                        std::nullopt));
        }
        e.dismiss();
    });
    c.onContinueInChat = current([](NotificationEngine &e) {
        if (const auto *answer = e.m_banner.currentState() ? std::get_if<BannerState::hotkeyResponse>(&*e.m_banner.currentState()) : nullptr)
            e.m_chatRequest.set(e.hotkeyChatRequest(*answer, true, std::nullopt));
        e.dismiss();
    });
    // The tapped prompt travels as the suggestion in the chat request. If the banner no longer
    // shows a hotkey answer, the tap is ignored.
    c.onChipTap = [self](const QString &prompt) {
        if (!self)
            return;
        const auto *answer = self->m_banner.currentState() ? std::get_if<BannerState::hotkeyResponse>(&*self->m_banner.currentState()) : nullptr;
        if (!answer)
            return;
        self->m_chatRequest.set(self->hotkeyChatRequest(*answer, true, prompt));
        self->dismiss();
    };
    c.onType = [self] {
        if (self)
            self->switchCaptureToType();
    };
    c.onBackToVoice = [self] {
        if (self)
            self->switchCaptureToVoice();
    };
    c.onTypeSend = [self](const QString &text) {
        if (self)
            self->submitTypedText(text);
    };
    c.onTypedTextChanged = [self](const QString &text) {
        if (self)
            self->m_input.edited(text);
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
        // The same control serves two waits. During a hotkey wait it starts the hotkey capture
        // with that input; otherwise it answers the question about the arrived file.
        if (self->m_tasks.hotkeyWaitActive())
            self->startHotkeyWithInput(QStringLiteral("voice"));
        else
            self->resolveArrivalChoice(ArrivalChoice::speak);
    };
    c.onArrivalType = [self] {
        if (!self)
            return;
        if (self->m_tasks.hotkeyWaitActive())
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
    // Touching the banner schedules the wait's timeout anew, but only while a choice is still
    // open.
    c.onWaitInteraction = [self] {
        if (self && self->awaitsChoice())
            self->scheduleWaitTimeout();
    };
    c.onStash = [self] {
        if (!self)
            return;
        // While a choice is open, stashing is one of its answers and must resolve it; otherwise
        // the request goes to the flow.
        if (self->awaitsChoice())
            self->resolveArrivalChoice(ArrivalChoice::stash);
        else if (self->m_flow)
            self->m_flow->stash();
    };
    // Ends the work as well as the banner: listening stops and the tasks are cancelled before
    // dismiss() is called.
    c.onDismiss = [self] {
        if (!self)
            return;
        if (self->m_speech)
            self->m_speech->stopListening();
        self->m_tasks.cancel();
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

// A hotkey listening state counts only while its wait is active; once real capture has begun, no
// choice is open.
bool NotificationEngine::awaitsChoice() const
{
    return isState<BannerState::awaitingChoice>(m_banner.currentState()) || isState<BannerState::groupAwaitingChoice>(m_banner.currentState())
        || (isState<BannerState::hotkeyListening>(m_banner.currentState()) && m_tasks.hotkeyWaitActive());
}

// Builds the chat request for a hotkey answer. The query fills both the filename and the voice
// text, since no arrived file stands behind it.
ChatRequest NotificationEngine::hotkeyChatRequest(const BannerState::hotkeyResponse &answer, bool continuation,
                                                  const std::optional<QString> &suggestion) const
{
    ChatRequest request;
    request.isFileNotification = false;
    request.filename = answer.query;
    request.voiceText = answer.query;
    request.hotkeyResult = m_result.sort().value;
    if (!m_hotkeyThread.liveHotkeyThread().isEmpty())
        request.hotkeyThread = m_hotkeyThread.liveHotkeyThread();
    // Continuing needs a snapshot of the last response: with continuation true but no snapshot,
    // this is false and the chat opens without one.
    request.autoContinue = continuation && m_hotkeyThread.lastResponse().snapshot.has_value();
    // A suggestion brings the snapshot along even when the chat is not to continue by itself.
    if (request.autoContinue || (suggestion && m_hotkeyThread.lastResponse().snapshot)) {
        request.continuationSnapshot = m_hotkeyThread.lastResponse().snapshot;
        request.continuationResponseCreatedAt = m_hotkeyThread.lastResponse().value;
    }
    request.suggestionPrompt = suggestion;
    return request;
}

// ---- the banner on screen ----

quint64 BannerShowing::shown(NotificationState state)
{
    // Does not advance the generation; the caller has done so with advance(). The announcement
    // comes last, once state and visibility agree.
    m_state = std::move(state);
    m_visible = true;
    announce();
    return m_generation;
}

// Leaves generation and subject as they were, so a waiter such as offerRetryOnRoom() has to ask
// about visibility besides comparing the subject.
void BannerShowing::gone()
{
    m_state.reset();
    m_visible = false;
    m_hovered = false;
    announce();
}

// The generation counts every drawing, the subject only new banners. From generation 4 and subject
// 3, a redraw gives 5 and 3, and the next new state 6 and 4.
quint64 BannerShowing::advance()
{
    ++m_generation;
    if (!m_redrawing)
        ++m_subject;
    announce();
    return m_generation;
}


} // namespace quimo
