#pragma once

#include "EngineLinks.h"

#include "voice/SpeechManager.h"

#include <QPointer>

namespace quimo {

class NotificationEngine;

// The banner's spoken instruction: the engine's one speech manager, the
// folder names gathered while the user speaks, the waveform refresh that
// copies the live capture values into the banner window's binding state,
// the clean-up of what was said and the spoken target.
class EngineVoiceCapture final : public ArrivalVoiceLink, public SpeechLink
{
public:
    // Refresh period of the banner's live values (about thirty a second).
    static constexpr std::chrono::milliseconds kRefreshPeriod{33};
    // Seconds of silence in a manual capture before the keep-listening hint shows.
    static constexpr double kManualHintQuietSeconds = 10.0;

    EngineVoiceCapture(NotificationEngine &engine, SpeechManager &speech);

    QCoro::Task<CapturedInstruction> captureSpoken(CaptureMode mode, std::function<bool()> whileListening,
                                                   CancellationToken cancel) override;
    QCoro::Task<std::optional<QString>> clean(QString rawTranscript, QStringList folderNames, QStringList projectNames,
                                              std::optional<quint64> contextEpoch) override;
    std::optional<QString> resolveTarget(const QString &instruction, const QStringList &folderLines) const override;

    void stopListening() override;
    // The banner's Stop while listening: finish the capture and deliver what was heard.
    void requestFinish() override;

    SpeechManager &speech() { return m_speech; }

    // Copies the speech manager's live values into the binding state every
    // period while `whileListening` holds, until the capture stops after it
    // was seen running, or `stop` fires.
    static QCoro::Task<void> runWaveformRefresh(QPointer<NotificationEngine> engine, QPointer<SpeechManager> speech,
                                                std::function<bool()> whileListening, CancellationToken stop);

    // Folder lines for the preparation (the folder-tree scan unless a test sets one).
    void setFolderScan(std::function<QStringList()> scan) { m_folderScan = std::move(scan); }

private:
    NotificationEngine &m_engine;
    SpeechManager &m_speech;
    std::function<QStringList()> m_folderScan;
};

} // namespace quimo
