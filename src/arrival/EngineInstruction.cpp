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
    // runs: each switch ends the current way of capturing and starts the other.
    while (true) {
        if (m_isTypeMode) {
            std::optional<QString> text;
            if (m_pendingTypedTextSubmission) {
                text = m_pendingTypedTextSubmission;
                setPendingTypedTextSubmission(std::nullopt);
            } else {
                OneShot<std::optional<QString>> waiter;
                if (m_typedTextContinuation)
                    m_typedTextContinuation->resume(std::nullopt);
                setTypedTextContinuation(waiter);
                const auto hook = task.onCancel([waiter] { waiter.resume(std::nullopt); });
                text = co_await waiter;
                task.removeCallback(hook);
            }
            if (!self || task.isCancelled())
                co_return CapturedInstruction{};
            if (!text && !m_isTypeMode)
                continue; // back to speaking
            co_return CapturedInstruction{text, true, std::nullopt};
        }
        if (!m_voice)
            co_return CapturedInstruction{};
        auto capture = m_voice->captureSpoken(mode, whileListening, task);
        CapturedInstruction captured = co_await capture;
        if (!self || task.isCancelled())
            co_return CapturedInstruction{};
        if (m_isTypeMode)
            continue; // the user chose to type instead; what was heard is dropped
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
    if (m_typedTextContinuation) {
        const auto waiter = *m_typedTextContinuation;
        setTypedTextContinuation(std::nullopt);
        waiter.resume(text);
        return;
    }
    setPendingTypedTextSubmission(text);
}

void NotificationEngine::cancelTypedTextSubmission()
{
    if (m_typedTextContinuation) {
        const auto waiter = *m_typedTextContinuation;
        setTypedTextContinuation(std::nullopt);
        waiter.resume(std::nullopt);
    }
    setPendingTypedTextSubmission(std::nullopt);
}

} // namespace quimo
