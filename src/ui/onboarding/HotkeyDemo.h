#pragma once

#include "arrival/BannerBindingState.h"
#include "core/Async.h"
#include "ui/banner/BannerModel.h"
#include "ui/design/HotkeySettings.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>

namespace quimo {
class HotkeyManager;
class SettingsManager;
}

namespace quimo::onboarding {

// One scene of the shortcut lesson, in its two variants: a fact read out of
// a file (content access on) or the file itself found (off).
struct HotkeyExample {
    QString situation;
    QString fileSituation;
    QString fileQuestion;
    QString question;
    QString context;
    QString answer;
    QString filename;
    QString quip;

    static const std::array<HotkeyExample, 5> &all();
};

// The shortcut lesson's live scene: a situation, the question asked with the
// shortcut and, a moment later, the answer on the real banner. Scenes change
// by themselves 10 s after each answer appears; the arrows step by hand and
// stop that for good; pressing the shortcut itself moves on and makes the
// key caps glow. Nothing is asked of the service and no file is read.
class HotkeyDemo : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool contentAccessEnabled READ contentAccessEnabled WRITE setContentAccessEnabled NOTIFY sceneChanged)
    // Whether the settings' recorder is taking a new shortcut (navigation and
    // the live shortcut are then inert).
    Q_PROPERTY(bool recording READ recording WRITE setRecording NOTIFY recordingChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    // The settings whose shortcut the scene answers to (none: the default).
    Q_PROPERTY(QObject *settings READ settingsObject WRITE setSettingsObject NOTIFY shortcutChanged)
    // The step's recorder; its shortcut (a preview's own) wins over the settings'.
    Q_PROPERTY(quimo::HotkeySettings *recorder READ recorder WRITE setRecorder NOTIFY shortcutChanged)
    // The application's global shortcut (a HotkeyManager): claimed from
    // start() to stop(), so a press anywhere moves the lesson on and opens
    // no question banner.
    Q_PROPERTY(QObject *hotkeyManager READ hotkeyManager WRITE setHotkeyManager NOTIFY hotkeyManagerChanged)
    // The step's window is the active one: only then is a global press the
    // lesson's.
    Q_PROPERTY(bool frontmost READ frontmost WRITE setFrontmost NOTIFY frontmostChanged)
    Q_PROPERTY(int demoIndex READ demoIndex NOTIFY sceneChanged)
    Q_PROPERTY(bool answered READ answered NOTIFY answeredChanged)
    Q_PROPERTY(bool automaticPlayback READ automaticPlayback NOTIFY sceneChanged)
    Q_PROPERTY(bool completionGlow READ completionGlow NOTIFY glowChanged)
    Q_PROPERTY(bool liveKeyLit READ liveKeyLit NOTIFY glowChanged)
    Q_PROPERTY(QString title READ title NOTIFY sceneChanged)
    Q_PROPERTY(QString situation READ situation NOTIFY sceneChanged)
    Q_PROPERTY(QString question READ question NOTIFY sceneChanged)
    Q_PROPERTY(QString counterText READ counterText NOTIFY sceneChanged)
    Q_PROPERTY(QString accessibleLabel READ accessibleLabel NOTIFY sceneChanged)
    // The shortcut as key caps: the modifiers in the settings' order, then the key.
    Q_PROPERTY(QStringList keyCaps READ keyCaps NOTIFY shortcutChanged)
    Q_PROPERTY(quimo::BannerModel *banner READ banner CONSTANT)

public:
    explicit HotkeyDemo(QObject *parent = nullptr);
    ~HotkeyDemo() override;

    void setClock(Clock &clock) { m_clock = &clock; }

    bool contentAccessEnabled() const { return m_contentAccess; }
    void setContentAccessEnabled(bool on);
    bool recording() const { return m_recording; }
    void setRecording(bool recording);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);
    QObject *settingsObject() const;
    void setSettingsObject(QObject *settings);
    HotkeySettings *recorder() const { return m_recorder.data(); }
    void setRecorder(HotkeySettings *recorder);
    QObject *hotkeyManager() const;
    void setHotkeyManager(QObject *manager);
    bool frontmost() const { return m_frontmost; }
    void setFrontmost(bool frontmost);
    int demoIndex() const { return m_index; }
    bool answered() const { return m_answered; }
    bool automaticPlayback() const { return m_automatic; }
    bool completionGlow() const { return m_glow; }
    bool liveKeyLit() const { return m_keyLit; }
    QString title() const;
    QString situation() const;
    QString question() const;
    QString counterText() const { return QStringLiteral("Example %1 of 5").arg(m_index + 1); }
    QString accessibleLabel() const;
    QStringList keyCaps() const;
    BannerModel *banner() { return &m_banner; }

    // Starts the playback when the step is shown; stop() when it goes.
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    // The example arrows: -1 or +1; automatic playback stops for good.
    Q_INVOKABLE void step(int offset);
    // A key press or release inside the step (Qt key, modifiers, the native
    // scan code for layouts without Latin letters). True when it was the
    // shortcut and is consumed.
    Q_INVOKABLE bool keyPressed(int key, int modifiers, quint32 scanCode, bool autoRepeat);
    Q_INVOKABLE void keyReleased(int key, quint32 scanCode);
    // The step's window lost the keyboard or the application went to the back.
    Q_INVOKABLE void focusLost();
    // The global shortcut fired while the step is in front: claims it (so the
    // question banner does not open) and moves on when it is the shortcut.
    bool claimPreview(quint64 modifiers, quint16 keyCode);

    void advanceAndReplay(int by, bool showKeyFeedback);

    static constexpr std::chrono::milliseconds kRevealDelay{700};
    static constexpr std::chrono::milliseconds kSceneTime{10000};
    static constexpr std::chrono::milliseconds kRecordingRecheck{1000};
    static constexpr std::chrono::milliseconds kGlowTime{350};

signals:
    void sceneChanged();
    void answeredChanged();
    void glowChanged();
    void recordingChanged();
    void reduceMotionChanged();
    void shortcutChanged();
    void hotkeyManagerChanged();
    void frontmostChanged();

private:
    QCoro::Task<void> playback(CancellationToken token);
    QCoro::Task<void> glowTimer(CancellationToken token);
    void restartPlayback();
    void restartGlow();
    void setAnswered(bool answered);
    void redraw();
    quint64 effectiveModifiers() const;
    quint16 effectiveKeyCode() const;
    const HotkeyExample &current() const { return HotkeyExample::all()[size_t(m_index)]; }

    Clock *m_clock = &Clock::system();
    QPointer<SettingsManager> m_settings;
    QPointer<HotkeySettings> m_recorder;
    QPointer<HotkeyManager> m_manager;
    QMetaObject::Connection m_previewConnection;
    bool m_frontmost = true;
    // Takes the effective shortcut for the lesson while it plays.
    void claimShortcut();
    void releaseShortcut();
    bool m_contentAccess = false;
    bool m_recording = false;
    bool m_reduceMotion = false;
    bool m_started = false;
    int m_index = 0;
    bool m_answered = false;
    bool m_automatic = true;
    bool m_glow = false;
    bool m_keyLit = false;
    CancellationToken m_replay;
    CancellationToken m_feedback;
    BannerBindingState m_idle;
    BannerModel m_banner;
};

} // namespace quimo::onboarding
