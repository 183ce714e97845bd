/*
 * Runs the shortcut lesson: five examples, each a question followed by a banner reply, that move
 * on by timer, by step or when the shortcut is pressed. start claims the shortcut and begins
 * playback; stop cancels the timers and gives the claim back. Presses come in as key events
 * through keyPressed or from the manager through claimPreview, and both end in advanceAndReplay,
 * which changes the scene and restarts the coroutines. m_replay and m_feedback hold the tokens of
 * the current playback and glow. A recording blocks moves by hand and holds the timed ones.
 */
#include "HotkeyDemo.h"

#include "arrival/StructuredAnswer.h"
#include "core/Log.h"
#include "store/SettingsManager.h"
#include "ui/design/HotkeySettings.h"
#include "voice/HotkeyManager.h"

namespace quimo::onboarding {

namespace {
const QString kDemoLog = QStringLiteral("HotkeyDemo");
constexpr quint64 kDefaultModifiers = HotkeyManager::kCommand;
constexpr quint16 kDefaultKeyCode = 42;
} // namespace

const std::array<HotkeyExample, 5> &HotkeyExample::all()
{
    static const std::array<HotkeyExample, 5> examples{{
        {QStringLiteral("A form needs your policy number."), QStringLiteral("Someone needs your insurance document."),
         QStringLiteral("Find my car insurance policy."), QStringLiteral("What\u2019s my car insurance policy number?"),
         QStringLiteral("Car insurance policy"), QStringLiteral("PN-482-731"), QStringLiteral("car-insurance.pdf"),
         QStringLiteral("One less thing to remember.")},
        {QStringLiteral("Someone asks for the Wi-Fi."), QStringLiteral("Your guests need the welcome guide."),
         QStringLiteral("Find the lake house welcome guide."), QStringLiteral("What\u2019s the Wi-Fi at the lake house?"),
         QStringLiteral("Lake house Wi-Fi"), QStringLiteral("CedarHosts58#"), QStringLiteral("lake-house-welcome.pdf"),
         QStringLiteral("You\u2019re the helpful one now.")},
        {QStringLiteral("You need a date from a document."), QStringLiteral("Someone needs a copy of your lease."),
         QStringLiteral("Find my signed lease."), QStringLiteral("When does my lease end?"),
         QStringLiteral("Your lease ends"), QStringLiteral("March 31, 2027"), QStringLiteral("signed-lease.pdf"),
         QStringLiteral("There it is. No digging required.")},
        {QStringLiteral("A client asks what they owe."), QStringLiteral("A client needs their invoice."),
         QStringLiteral("Find the Oak Studio invoice."), QStringLiteral("What\u2019s the total on the Oak Studio invoice?"),
         QStringLiteral("Oak Studio invoice total"), QStringLiteral("$1,250.00"), QStringLiteral("oak-studio-invoice.pdf"),
         QStringLiteral("Back to your reply.")},
        {QStringLiteral("You\u2019re about to start an essay."), QStringLiteral("You need the assignment sheet."),
         QStringLiteral("Find my history essay assignment."), QStringLiteral("How many words does my history essay need?"),
         QStringLiteral("History essay length"), QStringLiteral("1,500 words"),
         QStringLiteral("history-essay-assignment.pdf"), QStringLiteral("Now for the writing part.")},
    }};
    return examples;
}

HotkeyDemo::HotkeyDemo(QObject *parent) : QObject(parent)
{
    m_banner.setLive(&m_idle);
    redraw();
    // A shortcut recorded while the lesson plays is the one it claims.
    connect(this, &HotkeyDemo::shortcutChanged, this, [this] {
        // Before start there is no claim to renew; start makes it from the shortcut valid at that
        // time.
        if (m_started)
            claimShortcut();
    });
}

HotkeyDemo::~HotkeyDemo()
{
    m_replay.cancel();
    m_feedback.cancel();
    // Without this the manager would keep a claim for a lesson that is gone.
    releaseShortcut();
}

void HotkeyDemo::setContentAccessEnabled(bool on)
{
    if (on == m_contentAccess)
        return;
    m_contentAccess = on;
    redraw();
    emit sceneChanged();
}

void HotkeyDemo::setRecording(bool recording)
{
    if (recording == m_recording)
        return;
    m_recording = recording;
    if (recording) {
        // A key-feedback run in progress no longer applies.
        m_glow = false;
        m_keyLit = false;
        // m_glow is already false, so this cancels a running glow timer and starts none.
        restartGlow();
        emit glowChanged();
    }
    emit recordingChanged();
}

void HotkeyDemo::setReduceMotion(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    emit reduceMotionChanged();
}

QObject *HotkeyDemo::settingsObject() const { return m_settings.data(); }

void HotkeyDemo::setSettingsObject(QObject *settings)
{
    // Null, or an object of another type, gives null here; the shortcut then comes from the
    // recorder or the defaults.
    auto *manager = qobject_cast<SettingsManager *>(settings);
    if (manager == m_settings)
        return;
    // Otherwise changes in the old settings would go on announcing a new shortcut.
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = manager;
    if (manager) {
        connect(manager, &SettingsManager::hotkeyModifiersChanged, this, &HotkeyDemo::shortcutChanged);
        connect(manager, &SettingsManager::hotkeyKeyCodeChanged, this, &HotkeyDemo::shortcutChanged);
    }
    emit shortcutChanged();
}

void HotkeyDemo::setRecorder(HotkeySettings *recorder)
{
    if (recorder == m_recorder)
        return;
    if (m_recorder)
        disconnect(m_recorder, nullptr, this, nullptr);
    m_recorder = recorder;
    if (recorder)
        connect(recorder, &HotkeySettings::changed, this, &HotkeyDemo::shortcutChanged);
    emit shortcutChanged();
}

QObject *HotkeyDemo::hotkeyManager() const { return m_manager.data(); }

void HotkeyDemo::setHotkeyManager(QObject *manager)
{
    auto *hotkey = qobject_cast<HotkeyManager *>(manager);
    if (hotkey == m_manager)
        return;
    // Must run while m_manager is still the old one, or that manager would keep its claim.
    releaseShortcut();
    m_manager = hotkey;
    if (m_started)
        claimShortcut();
    emit hotkeyManagerChanged();
}

void HotkeyDemo::setFrontmost(bool frontmost)
{
    if (frontmost == m_frontmost)
        return;
    m_frontmost = frontmost;
    emit frontmostChanged();
}

void HotkeyDemo::claimShortcut()
{
    if (!m_manager)
        return;
    // Each change of shortcut comes through here again, so the connection is made only once; a
    // second would run claimPreview twice per press and skip an example.
    if (!m_previewConnection) {
        // Synchronous: the manager reads `handled` right after announcing.
        m_previewConnection = connect(m_manager, &HotkeyManager::previewShortcut, this,
                                      [this](HotkeyManager::PreviewShortcut *shortcut) {
                                          // m_frontmost is tested first because claimPreview also
                                          // moves the scene, which must not happen for a press
                                          // made while the window is in the background.
                                          if (m_frontmost && claimPreview(shortcut->modifiers, shortcut->keyCode))
                                              shortcut->handled = true;
                                      },
                                      Qt::DirectConnection);
    }
    m_manager->claimForPreview(effectiveModifiers(), effectiveKeyCode());
}

void HotkeyDemo::releaseShortcut()
{
    if (m_previewConnection)
        disconnect(m_previewConnection);
    // Emptied so that the next claimShortcut connects again, perhaps to another manager.
    m_previewConnection = {};
    if (m_manager)
        m_manager->releasePreview();
}

quint64 HotkeyDemo::effectiveModifiers() const
{
    // The recorder goes before the settings, and those before the defaults. effectiveKeyCode has
    // to keep the same order, or the modifiers of one source would be paired with the key of
    // another.
    if (m_recorder)
        return m_recorder->modifiers();
    return m_settings ? m_settings->hotkeyModifiers() : kDefaultModifiers;
}

quint16 HotkeyDemo::effectiveKeyCode() const
{
    if (m_recorder)
        return m_recorder->keyCode();
    return m_settings ? m_settings->hotkeyKeyCode() : kDefaultKeyCode;
}

QStringList HotkeyDemo::keyCaps() const
{
    return HotkeyManager::shortcutText(effectiveModifiers(), effectiveKeyCode()).split(QLatin1Char('+'));
}

QString HotkeyDemo::title() const
{
    return m_contentAccess ? QStringLiteral("The answer\u2019s in your files.\nJust ask.")
                           : QStringLiteral("Your files.\nOne shortcut away.");
}

QString HotkeyDemo::situation() const { return m_contentAccess ? current().situation : current().fileSituation; }

QString HotkeyDemo::question() const { return m_contentAccess ? current().question : current().fileQuestion; }

QString HotkeyDemo::accessibleLabel() const
{
    const HotkeyExample &e = current();
    if (m_contentAccess)
        return QStringLiteral("Example Quimo notification. %1: %2. Source: %3.").arg(e.context, e.answer, e.filename);
    return QStringLiteral("Example Quimo notification. Found %1.").arg(e.filename);
}

void HotkeyDemo::redraw()
{
    const HotkeyExample &e = current();
    QuimoResponse response;
    BannerUpdate u;
    // Content access decides the shape of the reply: an answer card with the example's own remark,
    // or a one-file list with a fixed line. The update starts empty each time, so nothing of the
    // other shape is carried over.
    if (m_contentAccess) {
        PresentationAnswer answer;
        answer.context = e.context;
        answer.hero = e.answer;
        // True for the policy number and the Wi-Fi password, the first two examples. It goes by
        // position, so reordering the table means changing this test.
        answer.mono = m_index < 2;
        answer.source = CardSource{QStringLiteral("/dev/null"), e.filename};
        Presentation presentation;
        presentation.mode = QStringLiteral("answer");
        presentation.answer = answer;
        response.presentation = presentation;
        u.state = BannerState::hotkeyResponse{e.question, e.quip,
                                              std::make_shared<const StructuredAnswer>(StructuredAnswer{response})};
    } else {
        response.listed = QList<ListedFile>{ListedFile{e.filename, QStringLiteral("pdf"), std::nullopt}};
        u.state = BannerState::hotkeyResponse{e.fileQuestion, QStringLiteral("Here\u2019s your file."),
                                              std::make_shared<const StructuredAnswer>(StructuredAnswer{response})};
        // One found file per example, the same item for the life of the process.
        static const std::array<QUuid, 5> ids{QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid(),
                                              QUuid::createUuid(), QUuid::createUuid()};
        ReferencedFileItem found;
        found.id = ids[size_t(m_index)];
        found.kind = ReferencedFileKind::found;
        found.displayName = e.filename;
        u.callbacks.referencedFiles = {found};
    }
    const auto nothing = [] {};
    u.callbacks.onFileManager = nothing;
    u.callbacks.onChat = nothing;
    u.callbacks.onOpen = nothing;
    u.callbacks.onAskAgain = nothing;
    u.callbacks.onHotkeyUndo = nothing;
    m_banner.setUpdate(u);
}

void HotkeyDemo::start()
{
    if (m_started)
        return;
    m_started = true;
    Log::info(kDemoLog, QStringLiteral("live monitors installed"));
    claimShortcut();
    // stop leaves m_index as it was, so a new start replays the same scene from its question.
    restartPlayback();
}

void HotkeyDemo::stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_replay.cancel();
    m_feedback.cancel();
    // Read before the flags are cleared, so the signal is sent only if something was lit.
    const bool hadFeedback = m_glow || m_keyLit;
    m_glow = false;
    m_keyLit = false;
    if (hadFeedback)
        emit glowChanged();
    releaseShortcut();
    Log::info(kDemoLog, QStringLiteral("live monitors torn down"));
}

void HotkeyDemo::setAnswered(bool answered)
{
    if (answered == m_answered)
        return;
    m_answered = answered;
    emit answeredChanged();
}

void HotkeyDemo::advanceAndReplay(int by, bool showKeyFeedback)
{
    if (m_recording)
        return;
    // Hides the old answer before the scene changes, so the new one is not given away early; with
    // reduced motion the answer shows from the start.
    setAnswered(m_reduceMotion);
    // Wraps both ways: from 0 by -1, (-1 + 5) % 5 = 4; from 4 by 1, 0. The 5 is the length of the
    // example table.
    m_index = ((m_index + by) % 5 + 5) % 5;
    redraw();
    emit sceneChanged();
    m_glow = showKeyFeedback;
    emit glowChanged();
    // Comes after m_glow is set, since it starts a timer only when that is true; otherwise it just
    // ends an earlier glow.
    restartGlow();
    if (m_started)
        restartPlayback();
}

void HotkeyDemo::step(int offset)
{
    if (m_recording)
        return;
    // Cleared before the replay because, with reduced motion, playback reaches its m_automatic
    // test without any wait. A press of the shortcut leaves automatic play as it is.
    m_automatic = false;
    advanceAndReplay(offset, false);
}

void HotkeyDemo::restartPlayback()
{
    // The old run still holds its own copy of the token and ends at its next check; without the
    // cancel, two runs would move the scene.
    m_replay.cancel();
    m_replay = CancellationToken();
    playback(m_replay);
}

void HotkeyDemo::restartGlow()
{
    m_feedback.cancel();
    m_feedback = CancellationToken();
    if (m_glow)
        glowTimer(m_feedback);
}

QCoro::Task<void> HotkeyDemo::glowTimer(CancellationToken token)
{
    // Shows after the wait whether the object still exists, before m_glow is written.
    QPointer<HotkeyDemo> self(this);
    const bool elapsed = co_await m_clock->sleep(kGlowTime, token);
    if (!self || !elapsed || token.isCancelled())
        co_return;
    m_glow = false;
    emit glowChanged();
}

// Each round hides the answer, reveals it after kRevealDelay, keeps it for kSceneTime and moves to
// the next example. Once step has cleared m_automatic, the run ends with its answer showing.
QCoro::Task<void> HotkeyDemo::playback(CancellationToken token)
{
    QPointer<HotkeyDemo> self(this);
    Clock &clock = *m_clock;
    // Has to be asked after each co_await and before the next use of a member, as the object may
    // have been destroyed meanwhile.
    const auto over = [&] { return !self || token.isCancelled(); };
    for (;;) {
        if (over())
            co_return;
        setAnswered(m_reduceMotion);
        // With reduced motion the answer is already shown, so the reveal wait is skipped. The
        // setting is read anew for each scene.
        if (!m_reduceMotion) {
            co_await clock.sleep(kRevealDelay, token);
            if (over())
                co_return;
            setAnswered(true);
        }
        if (!m_automatic)
            co_return;
        co_await clock.sleep(kSceneTime, token);
        if (over())
            co_return;
        // A recording holds the scene; the next one follows within a second
        // of its end.
        while (m_recording) {
            co_await clock.sleep(kRecordingRecheck, token);
            if (over())
                co_return;
        }
        if (!m_automatic)
            co_return;
        m_index = (m_index + 1) % 5;
        redraw();
        emit sceneChanged();
    }
}

bool HotkeyDemo::keyPressed(int key, int modifiers, quint32 scanCode, bool autoRepeat)
{
    if (m_recording)
        return false;
    // The Qt key is tried first; the scan code serves when that key has no stored code.
    auto code = HotkeySettings::storedKeyCode(key);
    if (!code)
        code = HotkeySettings::storedKeyCodeForScanCode(scanCode);
    if (!code || *code != effectiveKeyCode() || HotkeySettings::storedModifiers(modifiers) != effectiveModifiers())
        return false;
    // Repeats of a held key find the light already on and send no further signal.
    if (!m_keyLit) {
        m_keyLit = true;
        emit glowChanged();
    }
    // Holding the shortcut down moves on once.
    if (!autoRepeat)
        advanceAndReplay(1, true);
    // Repeats count as taken too, although they do not move the scene.
    return true;
}

void HotkeyDemo::keyReleased(int key, quint32 scanCode)
{
    if (m_recording || !m_keyLit)
        return;
    auto code = HotkeySettings::storedKeyCode(key);
    if (!code)
        code = HotkeySettings::storedKeyCodeForScanCode(scanCode);
    // Only the key is compared: a modifier may be let go first, and asking for the whole shortcut
    // would then leave the key lit.
    if (code && *code == effectiveKeyCode()) {
        m_keyLit = false;
        emit glowChanged();
    }
}

void HotkeyDemo::focusLost()
{
    const bool changed = m_glow || m_keyLit;
    // The key's release may go to another window, so the light is put out here and does not wait
    // for keyReleased.
    m_glow = false;
    m_keyLit = false;
    restartGlow();
    if (changed)
        emit glowChanged();
}

// While the lesson runs, a press is claimed even during a recording or with another combination,
// but then the scene stays. Before start and after stop it is declined.
bool HotkeyDemo::claimPreview(quint64 modifiers, quint16 keyCode)
{
    if (!m_started)
        return false;
    if (!m_recording && modifiers == effectiveModifiers() && keyCode == effectiveKeyCode())
        advanceAndReplay(1, true);
    return true;
}

} // namespace quimo::onboarding
