#pragma once

#include "arrival/BannerBindingState.h"
#include "arrival/NotificationState.h"
#include "core/Async.h"
#include "ui/banner/BannerModel.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace quimo::onboarding {

// How Quimo meets a new arrival, as the arrival-mode step offers it.
enum class ArrivalModeChoiceV2 { speak, wait, type };

QString modeName(ArrivalModeChoiceV2 mode);
std::optional<ArrivalModeChoiceV2> modeFromName(const QString &name);

// One made-up download of the demonstration: nothing of it exists on disk.
struct DemoFile {
    int id = 0;
    QString originalName;
    QString extLabel;
    std::optional<QString> voice;
    QStringList processingStages;
    QString finalName;
    QString narration;
    QString destination;
    bool hasFired = false;

    // The four files of the mock window, in order.
    static const std::vector<DemoFile> &defaults();
};

// The one demonstration banner and where its script stands.
struct BannerInstance {
    enum class Phase { greeting, waitClick, capturing, processing, done };

    quint64 id = 0;
    DemoFile file;
    ArrivalModeChoiceV2 mode = ArrivalModeChoiceV2::wait;
    // How a waiting banner gets answered: speak or type, never wait.
    ArrivalModeChoiceV2 waitResolution = ArrivalModeChoiceV2::speak;
    Phase phase = Phase::greeting;
    int processingStage = 0;
    QString shownTranscript;

    // Speak or type: the mode, or for a waiting banner how it is answered.
    ArrivalModeChoiceV2 answerMode() const;
    // What the real banner is given for this phase.
    NotificationState notificationState() const;
};

QString phaseName(BannerInstance::Phase phase);

// The watch-and-sort demonstration: a click on a made-up download plays a
// scripted banner through listening, the instruction, two progress lines and
// the result, on the real arrival banner. It changes only its own state: no
// file, microphone or service is touched. Pauses run on an injectable clock so
// a test can walk the script beat by beat.
class WatchSortDemo : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString selectedMode READ selectedMode WRITE setSelectedMode NOTIFY selectedModeChanged)
    // Each row: {name, ext, hasVoice, hasFired}.
    Q_PROPERTY(QVariantList files READ files NOTIFY filesChanged)
    Q_PROPERTY(bool anyFired READ anyFired NOTIFY filesChanged)
    Q_PROPERTY(bool hasBanner READ hasBanner NOTIFY bannerChanged)
    // Changes with every new demonstration: a new card, not an updated one.
    Q_PROPERTY(int bannerSerial READ bannerSerial NOTIFY bannerChanged)
    Q_PROPERTY(QString phase READ phase NOTIFY bannerChanged)
    Q_PROPERTY(QString captionIcon READ captionIcon NOTIFY bannerChanged)
    Q_PROPERTY(QString captionText READ captionText NOTIFY bannerChanged)
    // The pill the pointer aims at ("speak" or "type"), or "" for no pointer.
    Q_PROPERTY(QString pointerTarget READ pointerTarget NOTIFY bannerChanged)
    Q_PROPERTY(quimo::BannerModel *banner READ banner CONSTANT)

public:
    explicit WatchSortDemo(QObject *parent = nullptr);
    ~WatchSortDemo() override;

    // For tests: the clock of every pause, and the draw of how a waiting
    // banner is answered (true: by typing).
    void setClock(Clock &clock) { m_clock = &clock; }
    void setCoinFlip(std::function<bool()> flip) { m_flip = std::move(flip); }

    QString selectedMode() const { return modeName(m_selected); }
    void setSelectedMode(const QString &mode);
    QVariantList files() const;
    bool anyFired() const;
    bool hasBanner() const { return m_instance.has_value(); }
    int bannerSerial() const { return int(m_instance ? m_instance->id : 0); }
    QString phase() const { return m_instance ? phaseName(m_instance->phase) : QString(); }
    QString captionIcon() const;
    QString captionText() const;
    QString pointerTarget() const;
    BannerModel *banner() { return &m_banner; }
    const std::optional<BannerInstance> &instance() const { return m_instance; }
    const BannerBindingState &live() const { return m_live; }

    // A click on a row's Download button. Ignored while a demonstration runs.
    Q_INVOKABLE void runDemo(int row);

    // The timings of the script.
    static constexpr std::chrono::milliseconds kWaitToClick{1600};
    static constexpr std::chrono::milliseconds kClickToCapture{1700};
    static constexpr std::chrono::milliseconds kBeforeInstruction{700};
    static constexpr std::chrono::milliseconds kPerCharacter{55};
    static constexpr std::chrono::milliseconds kPerWord{240};
    static constexpr std::chrono::milliseconds kAfterInstruction{700};
    static constexpr std::chrono::milliseconds kPerStage{1300};
    static constexpr int kTypedWindow = 30;

signals:
    void selectedModeChanged();
    void filesChanged();
    void bannerChanged();

private:
    QCoro::Task<void> play(quint64 id, QString voice);
    QCoro::Task<bool> playTyping(QString text, quint64 id);
    QCoro::Task<bool> playTranscript(QString text, quint64 id);
    QCoro::Task<void> pause(std::chrono::milliseconds duration);
    // The banner update rule: change the banner only while it is still `id`.
    bool update(quint64 id, const std::function<void(BannerInstance &)> &change);
    void redraw();
    void tickLevel();

    Clock *m_clock = &Clock::system();
    std::function<bool()> m_flip;
    ArrivalModeChoiceV2 m_selected = ArrivalModeChoiceV2::wait;
    std::vector<DemoFile> m_files;
    std::optional<BannerInstance> m_instance;
    quint64 m_nextId = 0;
    BannerBindingState m_live;
    BannerModel m_banner;
    QTimer m_levelTimer;
    // Wakes the pauses when the step goes away, so no script outlives it.
    CancellationToken m_alive;
};

} // namespace quimo::onboarding
