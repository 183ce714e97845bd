/*
 * Plays a scripted arrival banner for a few sample files. runDemo() puts one BannerInstance in
 * m_instance and starts the coroutine play(), which takes it through its phases; phase changes go
 * through update(), which checks the banner's id and has redraw() turn the instance into a state
 * for m_banner. Typed text, new words and the audio level go straight to m_live instead. The
 * object may be destroyed during a pause, so the coroutines test self and the m_alive token before
 * they touch members again.
 */
#include "WatchSortDemo.h"

#include <QDateTime>
#include <QPointer>
#include <QRandomGenerator>
#include <QTextBoundaryFinder>
#include <QVariantMap>

#include <cmath>

namespace quimo::onboarding {

QString modeName(ArrivalModeChoiceV2 mode)
{
    switch (mode) {
    case ArrivalModeChoiceV2::speak:
        return QStringLiteral("speak");
    case ArrivalModeChoiceV2::wait:
        return QStringLiteral("wait");
    case ArrivalModeChoiceV2::type:
        return QStringLiteral("type");
    }
    return {};
}

std::optional<ArrivalModeChoiceV2> modeFromName(const QString &name)
{
    // Searching through modeName() keeps the two directions in step; a mode left out of this list
    // would have a name that cannot be read back.
    for (auto mode : {ArrivalModeChoiceV2::speak, ArrivalModeChoiceV2::wait, ArrivalModeChoiceV2::type})
        if (modeName(mode) == name)
            return mode;
    return std::nullopt;
}

// Built once, on the first call, and shared; the constructor copies the list, so marking a file as
// fired leaves these samples as they are. Fields are filled by position, so their order must
// follow DemoFile's declaration.
const std::vector<DemoFile> &DemoFile::defaults()
{
    static const std::vector<DemoFile> files{
        {1, QStringLiteral("export.csv"), QStringLiteral("csv"), QStringLiteral("Call this Q1-projections-2026"),
         {QStringLiteral("Renaming\u2026"), QStringLiteral("Filing under Finance\u2026")},
         QStringLiteral("Q1-projections-2026.csv"),
         QStringLiteral("Renamed and filed. Knowing you, Q1 probably came up just shy."),
         QStringLiteral("Personal/Finance/Q1-projections-2026.csv")},
        {2, QStringLiteral("Discover-STMT.pdf"), QStringLiteral("pdf"), QStringLiteral("File it with my Discover statements"),
         {QStringLiteral("Reading the name\u2026"), QStringLiteral("Filing under Discover\u2026")},
         QStringLiteral("Discover_Statement_2026-03.pdf"),
         QStringLiteral("Discover statement. Filed with the rest of the bad news."),
         QStringLiteral("Personal/Finance/Discover/Discover-STMT-2026-03.pdf")},
        {3, QStringLiteral("IMG_4408.heic"), QStringLiteral("heic"), QStringLiteral("That's from the April shoot"),
         {QStringLiteral("Reading the photo\u2026"), QStringLiteral("Naming it properly\u2026")},
         QStringLiteral("beach day with nirra.heic"), QStringLiteral("Was \u2018IMG_4408.\u2019 Named it like a human."),
         QStringLiteral("Personal/Photos/2026-04/beach day with nirra.heic")},
        {4, QStringLiteral("zoom_mtg.mov"), QStringLiteral("mov"),
         QStringLiteral("Make a Meetings folder under Work and put this there"),
         {QStringLiteral("Creating Work/Meetings\u2026"), QStringLiteral("Moving in\u2026")},
         QStringLiteral("standup_2026-06-14.mov"),
         QStringLiteral("Spun up Meetings/. We both know you're not rewatching this one."),
         QStringLiteral("Work/Meetings/standup_2026-06-14.mov")},
    };
    return files;
}

// Resolves wait into the speak or type answer drawn by runDemo(), so code that asks how the
// instruction is given need not handle wait.
ArrivalModeChoiceV2 BannerInstance::answerMode() const
{
    return mode == ArrivalModeChoiceV2::wait ? waitResolution : mode;
}

NotificationState BannerInstance::notificationState() const
{
    switch (phase) {
    case Phase::greeting:
    case Phase::waitClick:
        if (mode == ArrivalModeChoiceV2::wait)
            return BannerState::awaitingChoice{file.originalName, file.extLabel, false};
        return BannerState::listening{file.originalName, file.extLabel, false};
    case Phase::capturing:
        return BannerState::listening{file.originalName, file.extLabel, false};
    case Phase::processing: {
        // With two stages `last` is 1, so stage 0 or 1 picks its own text; with a single one
        // `last` is 0 and stage 1 repeats it. With none `last` is -1: status stays unset, and
        // std::clamp is not called with its bounds reversed.
        const int last = int(file.processingStages.size()) - 1;
        std::optional<QString> status;
        if (last >= 0)
            status = file.processingStages.at(std::clamp(processingStage, 0, last));
        return BannerState::processing{file.originalName, file.extLabel, status};
    }
    case Phase::done:
        break;
    }
    return BannerState::done{file.finalName, file.extLabel, file.destination, file.narration};
}

QString phaseName(BannerInstance::Phase phase)
{
    switch (phase) {
    case BannerInstance::Phase::greeting:
        return QStringLiteral("greeting");
    case BannerInstance::Phase::waitClick:
        return QStringLiteral("waitClick");
    case BannerInstance::Phase::capturing:
        return QStringLiteral("capturing");
    case BannerInstance::Phase::processing:
        return QStringLiteral("processing");
    case BannerInstance::Phase::done:
        return QStringLiteral("done");
    }
    return {};
}

WatchSortDemo::WatchSortDemo(QObject *parent)
    : QObject(parent), m_flip([] { return QRandomGenerator::global()->bounded(2) == 1; }),
      m_files(DemoFile::defaults())
{
    m_banner.setLive(&m_live);
    m_levelTimer.setInterval(80);
    connect(&m_levelTimer, &QTimer::timeout, this, &WatchSortDemo::tickLevel);
}

// A QPointer to this object is cleared only when ~QObject runs, after this body. Cancelling here
// lets a script that resumes in between see that it must stop.
WatchSortDemo::~WatchSortDemo() { m_alive.cancel(); }

void WatchSortDemo::setSelectedMode(const QString &mode)
{
    const auto parsed = modeFromName(mode);
    // An unknown name is dropped without a signal. A banner on screen holds its own copy of the
    // mode, so a change counts from the next run.
    if (!parsed || *parsed == m_selected)
        return;
    m_selected = *parsed;
    emit selectedModeChanged();
}

QVariantList WatchSortDemo::files() const
{
    QVariantList rows;
    for (const DemoFile &file : m_files)
        rows.append(QVariantMap{{QStringLiteral("name"), file.originalName},
                                {QStringLiteral("ext"), file.extLabel},
                                {QStringLiteral("hasVoice"), file.voice.has_value()},
                                {QStringLiteral("hasFired"), file.hasFired}});
    return rows;
}

bool WatchSortDemo::anyFired() const
{
    return std::any_of(m_files.begin(), m_files.end(), [](const DemoFile &f) { return f.hasFired; });
}

QString WatchSortDemo::captionIcon() const
{
    if (!m_instance)
        return {};
    switch (m_instance->phase) {
    case BannerInstance::Phase::greeting:
    case BannerInstance::Phase::waitClick:
        // Only waiting banners reach the click; they keep the greeting's line.
        return QStringLiteral("hand.raised");
    case BannerInstance::Phase::capturing:
        return m_instance->answerMode() == ArrivalModeChoiceV2::type ? QStringLiteral("keyboard")
                                                                    : QStringLiteral("quote.bubble");
    default:
        return {};
    }
}

QString WatchSortDemo::captionText() const
{
    if (!m_instance)
        return {};
    switch (m_instance->phase) {
    case BannerInstance::Phase::greeting:
    case BannerInstance::Phase::waitClick:
        return QStringLiteral("Quimo asks \u2014 nothing moves yet.");
    case BannerInstance::Phase::capturing:
        if (m_instance->answerMode() == ArrivalModeChoiceV2::type)
            return QStringLiteral("Typing the instruction\u2026");
        return QStringLiteral("\u201C%1\u201D").arg(m_instance->file.voice.value_or(QString()));
    default:
        return {};
    }
}

QString WatchSortDemo::pointerTarget() const
{
    if (!m_instance || m_instance->phase != BannerInstance::Phase::waitClick)
        return {};
    return m_instance->waitResolution == ArrivalModeChoiceV2::type ? QStringLiteral("type") : QStringLiteral("speak");
}

void WatchSortDemo::runDemo(int row)
{
    // One banner at a time: a call during a run is ignored, and a banner left standing in done
    // does not block the next. A file that has already fired may be played again.
    if (m_instance && m_instance->phase != BannerInstance::Phase::done)
        return;
    if (row < 0 || row >= int(m_files.size()))
        return;
    m_files[size_t(row)].hasFired = true;
    emit filesChanged();
    BannerInstance banner;
    banner.id = ++m_nextId;
    banner.file = m_files[size_t(row)];
    banner.mode = m_selected;
    banner.waitResolution = m_flip() ? ArrivalModeChoiceV2::type : ArrivalModeChoiceV2::speak;
    m_live.setIsTypeMode(banner.mode == ArrivalModeChoiceV2::type);
    m_live.setTypedText(QString());
    m_live.setTranscript(QString());
    m_instance = banner;
    redraw();
    m_levelTimer.start();
    // QCoro tasks start at once, so play() runs up to its first pause inside this call; m_instance
    // must already be set, as play() reads it unchecked.
    play(banner.id, banner.file.voice.value_or(QString()));
}

// The id keeps a script from changing a banner that has replaced its own. False means nothing was
// changed or redrawn.
bool WatchSortDemo::update(quint64 id, const std::function<void(BannerInstance &)> &change)
{
    if (!m_instance || m_instance->id != id)
        return false;
    change(*m_instance);
    redraw();
    return true;
}

void WatchSortDemo::redraw()
{
    BannerUpdate u;
    u.state = m_instance->notificationState();
    // The controls a real banner shows in these states, each doing nothing.
    const auto nothing = [] {};
    u.callbacks.onUndo = nothing;
    u.callbacks.onRetry = nothing;
    u.callbacks.onFileManager = nothing;
    u.callbacks.onChat = nothing;
    u.callbacks.onOpen = nothing;
    u.callbacks.onArrivalSpeak = nothing;
    u.callbacks.onArrivalType = nothing;
    u.callbacks.onArrivalAuto = nothing;
    u.callbacks.onStash = nothing;
    m_live.setTranscript(m_instance->shownTranscript);
    m_banner.setUpdate(u);
    emit bannerChanged();
}

void WatchSortDemo::tickLevel()
{
    float level = 0.0f;
    if (m_instance && m_instance->phase == BannerInstance::Phase::capturing
        && m_instance->answerMode() != ArrivalModeChoiceV2::type) {
        const double t = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        // Swings between 0.25 and 0.75, one cycle in about 1.26 s (2π/5), or some 16 ticks of 80
        // ms. Other phases and typing send 0, so the level is back at rest before the timer stops.
        level = float(0.5 + 0.25 * std::sin(5.0 * t));
    }
    m_live.setAudioLevel(level);
    // A finished banner has nothing left to move.
    if (!m_instance || m_instance->phase == BannerInstance::Phase::done)
        m_levelTimer.stop();
}

QCoro::Task<void> WatchSortDemo::pause(std::chrono::milliseconds duration)
{
    // A pause cut short goes on as if it had run its length; only the step
    // going away ends the script, which the caller checks.
    co_await m_clock->sleep(duration, m_alive);
}

// Both arguments are taken by value: the coroutine outlives the runDemo() call, whose banner and
// temporary string are gone once it returns.
QCoro::Task<void> WatchSortDemo::play(quint64 id, QString voice)
{
    QPointer<WatchSortDemo> self(this);
    const CancellationToken alive = m_alive;
    // `self` is tested first and the token through a local copy, so the check itself never reads a
    // member of a destroyed object. It belongs after each pause, before setPhase or m_live is
    // used.
    const auto gone = [&] { return !self || alive.isCancelled(); };
    const auto setPhase = [&](BannerInstance::Phase phase) {
        return update(id, [phase](BannerInstance &b) { b.phase = phase; });
    };
    const BannerInstance start = *m_instance;
    bool typing = start.mode == ArrivalModeChoiceV2::type;
    if (start.mode == ArrivalModeChoiceV2::wait) {
        co_await pause(kWaitToClick);
        if (gone())
            co_return;
        setPhase(BannerInstance::Phase::waitClick);
        co_await pause(kClickToCapture);
        if (gone())
            co_return;
        typing = start.waitResolution == ArrivalModeChoiceV2::type;
        // runDemo() left type mode off for a wait banner, so a type answer turns it on here,
        // before the capturing phase is drawn.
        if (typing)
            m_live.setIsTypeMode(true);
        setPhase(BannerInstance::Phase::capturing);
    } else {
        setPhase(BannerInstance::Phase::capturing);
        co_await pause(kBeforeInstruction);
        if (gone())
            co_return;
    }
    // `played` is false when the step went away or another banner took over during the
    // instruction. The gone() test covers the helpers' closing pause, after which they check
    // nothing themselves.
    const bool played = typing ? co_await playTyping(voice, id) : co_await playTranscript(voice, id);
    if (!played || gone())
        co_return;
    // The tail, the same for every mode.
    m_live.setIsTypeMode(false);
    m_live.setTypedText(QString());
    update(id, [](BannerInstance &b) {
        b.phase = BannerInstance::Phase::processing;
        b.processingStage = 0;
    });
    co_await pause(kPerStage);
    if (gone())
        co_return;
    update(id, [](BannerInstance &b) { b.processingStage = 1; });
    co_await pause(kPerStage);
    if (gone())
        co_return;
    // Reaching done lets runDemo() accept a new run and the next tickLevel() stop the timer.
    setPhase(BannerInstance::Phase::done);
}

QCoro::Task<bool> WatchSortDemo::playTyping(QString text, quint64 id)
{
    QPointer<WatchSortDemo> self(this);
    // Cut at user-perceived characters, so an accent never splits from its letter.
    QList<qsizetype> ends;
    // toNextBoundary() gives the end of each character, then -1, which ends the loop. The letter
    // "e" followed by a combining accent adds a single end at 2, none at 1.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        ends.append(at);
    // Empty text still gets one round: it shows nothing for one kPerCharacter pause and then goes
    // on.
    const qsizetype count = std::max<qsizetype>(ends.size(), 1);
    for (qsizetype i = 1; i <= count; ++i) {
        if (!self || m_alive.isCancelled() || !m_instance || m_instance->id != id)
            co_return false;
        const qsizetype end = ends.isEmpty() ? 0 : ends.at(i - 1);
        // Keeps the last kTypedWindow characters. At i = kTypedWindow + 1 the start is ends.at(0),
        // the end of the first character, so just that one drops out on the left.
        const qsizetype start = i > kTypedWindow ? ends.at(i - kTypedWindow - 1) : 0;
        m_live.setTypedText(text.mid(start, end - start));
        co_await pause(kPerCharacter);
    }
    if (!self || m_alive.isCancelled())
        co_return false;
    co_await pause(kAfterInstruction);
    co_return true;
}

QCoro::Task<bool> WatchSortDemo::playTranscript(QString text, quint64 id)
{
    QPointer<WatchSortDemo> self(this);
    // "Call this Q1-projections-2026" gives three words, shown as "Call", "Call this" and then the
    // whole. Empty text skips the loop and leaves just the closing pause.
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList shown;
    for (const QString &word : words) {
        // Checked before each word because the lines below write to m_instance directly, without
        // the id test of update().
        if (!self || m_alive.isCancelled() || !m_instance || m_instance->id != id)
            co_return false;
        shown.append(word);
        // Only the words change, as with a real capture: the banner's state
        // stays, so the card is not rebuilt under the running waveform.
        m_instance->shownTranscript = shown.join(QLatin1Char(' '));
        m_live.setTranscript(m_instance->shownTranscript);
        co_await pause(kPerWord);
    }
    if (!self || m_alive.isCancelled())
        co_return false;
    co_await pause(kAfterInstruction);
    co_return true;
}

} // namespace quimo::onboarding
