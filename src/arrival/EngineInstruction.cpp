// The banner's instruction: text typed into the banner's text bar, or speech
// through the voice link. Each wait ends exactly once, and a cancelled flow
// gets no instruction.

#include "NotificationEngine.h"

#include "files/FileAccessPolicy.h"

namespace quimo {

QCoro::Task<CapturedInstruction> NotificationEngine::captureArrivalInput(CaptureMode mode, std::function<bool()> whileListening,
                                                                         TaskHandle task)
{
    const QPointer<NotificationEngine> self(this);
    if (task.isCancelled())
        co_return CapturedInstruction{};
    // The banner can switch between speaking and typing while the capture
    // runs: each switch ends the current way of capturing and starts the
    // other. The mode's revision, not timing, tells a result of a way the
    // person has left, which is dropped.
    while (true) {
        const quint64 revision = m_input.revision();
        if (m_input.isTypeMode()) {
            std::optional<QString> text = m_input.takePending();
            if (!text) {
                OneShot<std::optional<QString>> waiter;
                m_input.awaitText(waiter);
                const auto hook = task.onCancel([waiter] { waiter.resume(std::nullopt); });
                text = co_await waiter;
                task.removeCallback(hook);
            }
            if (!self || task.isCancelled())
                co_return CapturedInstruction{};
            if (m_input.revision() != revision)
                continue; // back to speaking
            co_return CapturedInstruction{text, true, std::nullopt};
        }
        if (!m_voice)
            co_return CapturedInstruction{};
        auto capture = m_voice->captureSpoken(mode, whileListening, task);
        CapturedInstruction captured = co_await capture;
        if (!self || task.isCancelled())
            co_return CapturedInstruction{};
        if (m_input.revision() != revision)
            continue; // the person chose to type instead; what was heard is dropped
        co_return captured;
    }
}

QCoro::Task<std::optional<QString>> NotificationEngine::cleanedInstruction(CapturedInstruction input,
                                                                           std::vector<ProjectSnapshot> projects)
{
    if (!input.text || input.text->isEmpty() || input.typed || !m_voice)
        co_return input.text;
    QStringList projectNames;
    for (const ProjectSnapshot &project : projects)
        if (FileAccessPolicy::permits(project.rootPath))
            projectNames << project.name;
    const auto &context = input.folderContext;
    auto cleaning = m_voice->clean(*input.text, context ? context->names : QStringList(), projectNames,
                                   context ? std::optional<quint64>(context->epoch) : std::nullopt);
    co_return co_await cleaning;
}

void NotificationEngine::submitTypedText(const QString &text)
{
    m_input.submit(text);
}

void NotificationEngine::cancelTypedTextSubmission()
{
    m_input.cancel();
}

void NotificationEngine::switchCaptureToType()
{
    if (m_input.isTypeMode())
        return;
    m_input.switchToTyping();
    // The stopped capture lets the waiting loop notice the new mode.
    if (m_speech)
        m_speech->stopListening();
    redrawForInput();
}

void NotificationEngine::switchCaptureToVoice()
{
    // Without an input device the banner stays with its text bar.
    if (!m_input.isTypeMode() || !(m_flow && m_flow->microphonePermissionGranted()))
        return;
    m_input.backToVoice();
    redrawForInput();
}

// The state on screen again, drawn for the way of input now chosen or with
// the controls it offers now.
void NotificationEngine::redrawForInput()
{
    if (!m_banner.currentState() || !m_flow)
        return;
    m_banner.redrawing(true);
    m_flow->show(NotificationState(*m_banner.currentState()));
    m_banner.redrawing(false);
}

void NotificationEngine::stopCapture()
{
    cancelWaitTimeout();
    if (m_speech)
        m_speech->stopListening();
    cancelTypedTextSubmission();
    if (m_choice.waiting())
        resolveArrivalChoice(ArrivalChoice::dismissed);
    resumeStabilityWaiter();
}

// ---- typed input ----

void TypedInput::reset(bool typeMode)
{
    if (m_typeMode != typeMode)
        ++m_revision;
    m_typeMode = typeMode;
    m_text.clear();
    announce();
}

void TypedInput::switchToTyping()
{
    if (!m_typeMode)
        ++m_revision;
    m_typeMode = true;
    m_text.clear();
    m_pending.reset();
    announce();
}

void TypedInput::backToVoice()
{
    if (m_typeMode)
        ++m_revision;
    m_typeMode = false;
    m_text.clear();
    m_pending.reset();
    const auto waiter = std::exchange(m_continuation, std::nullopt);
    announce();
    if (waiter)
        waiter->resume(std::nullopt);
}

void TypedInput::useMode(bool typing)
{
    if (m_typeMode != typing)
        ++m_revision;
    m_typeMode = typing;
    announce();
}

void TypedInput::edited(const QString &text)
{
    m_text = text;
    announce();
}

void TypedInput::awaitText(OneShot<std::optional<QString>> waiter)
{
    if (m_continuation)
        m_continuation->resume(std::nullopt);
    m_continuation = std::move(waiter);
    announce();
}

std::optional<QString> TypedInput::takePending()
{
    if (!m_pending)
        return std::nullopt;
    const auto text = std::exchange(m_pending, std::nullopt);
    announce();
    return text;
}

void TypedInput::submit(const QString &text)
{
    if (const auto waiter = std::exchange(m_continuation, std::nullopt)) {
        announce();
        waiter->resume(text);
        return;
    }
    m_pending = text;
    announce();
}

void TypedInput::cancel()
{
    const auto waiter = std::exchange(m_continuation, std::nullopt);
    m_pending.reset();
    announce();
    if (waiter)
        waiter->resume(std::nullopt);
}

} // namespace quimo
