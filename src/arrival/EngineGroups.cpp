// Arrival groups: several files share the banner as one arrival, either
// prompted (Speak, Type, Auto, Stash) or sorted at once as one batch.

#include "NotificationEngine.h"
#include "arrival/EngineLog.h"

#include "QuimoSoundEffects.h"

#include "core/LocalId.h"
#include "core/Log.h"
#include "core/UserDefaults.h"

namespace quimo {

namespace {
const QString kArrivalModeKey = QStringLiteral("quimo.arrival.mode");
} // namespace

// A stored string is returned as it stands, whatever it says. Anything else counts as missing, and
// the mode is derived from the banner's input mode: "type" gives "type", and every other value, an
// unset one included, gives "speak".
QString NotificationEngine::resolvedArrivalMode()
{
    UserDefaults &defaults = UserDefaults::standard();
    const QVariant stored = defaults.value(kArrivalModeKey);
    if (stored.metaType().id() == QMetaType::QString)
        return stored.toString();
    const QVariant input = defaults.value(QStringLiteral("quimo.banner.defaultInputMode"));
    const QString derived = input.metaType().id() == QMetaType::QString && input.toString() == QLatin1String("type")
        ? QStringLiteral("type")
        : QStringLiteral("speak");
    // Written back, so the next call returns the stored string and a later change of the input
    // mode no longer alters the arrival mode.
    defaults.setValue(kArrivalModeKey, derived);
    return derived;
}

void NotificationEngine::activateGroup(const QList<DetectedFile> &files, const QSet<QString> &stablePaths, bool forceWaitMode,
                                       const QHash<QString, SortRequestOrigin> &origins)
{
    // No operation is bound implicitly here: the group's own operation is
    // made below and handed to its task explicitly.
    if (m_flow)
        m_flow->cancelInFlightSingleSort();

    Log::info(kEngineLog, QStringLiteral("group of %1 on the banner").arg(files.size()));

    QSet<QString> settled;
    for (const DetectedFile &file : files) {
        const QString path = file.path();
        if (stablePaths.contains(path) || m_arrival.takeSettled(path))
            settled.insert(path);
    }
    // The group starts before the drag copies and the operation below, because both read the
    // settled paths back from it.
    m_group.start(files, settled, origins);

    if (m_dragCopy)
        m_dragCopy->activate(files, m_group.stablePaths());

    m_arrival.begin(files.isEmpty() ? std::nullopt : std::optional<DetectedFile>(files.first()), m_arrival.currentFileStable(),
                    m_arrival.currentFileOrigin());
    m_result.forgetSort();
    m_result.forgetStash();

    const QString mode = resolvedArrivalMode();
    // With mode "wait" or forceWaitMode the banner prompts; otherwise the batch starts here, with
    // explicitRequest false. "skip" captures nothing, "type" takes typed text, and another value,
    // such as "speak", listens if the microphone is permitted and falls back to typing if not.
    if (!forceWaitMode && mode != QLatin1String("wait")) {
        GroupCapture capture = GroupCapture::none;
        if (mode == QLatin1String("type"))
            capture = GroupCapture::typed;
        else if (mode != QLatin1String("skip"))
            capture = m_flow && m_flow->microphonePermissionGranted() ? GroupCapture::spoken : GroupCapture::typed;
        if (m_flow)
            m_flow->startAllAtOnceBatchTask(files, capture, false);
        return;
    }

    m_input.reset(false);
    m_tasks.skipArrival(false);
    QStringList names;
    for (const DetectedFile &file : files)
        names << file.filename;
    if (m_flow)
        m_flow->show(BannerState::groupAwaitingChoice{names});
    QuimoSoundEffects::play(QuimoSoundEffects::Cue::summon);

    QList<QUrl> urls;
    for (const DetectedFile &file : files)
        urls << file.url;
    m_tasks.bind(m_flow ? m_flow->makeOperation(urls, m_group.stablePaths()) : nullptr);
    TaskHandle task;
    // Registered before the body starts: the coroutine runs at once up to its first wait, so a
    // cancel must already be able to reach it.
    m_tasks.run(task);
    groupChoiceBody(task);
}

QCoro::Task<void> NotificationEngine::groupChoiceBody(TaskHandle task)
{
    QPointer<NotificationEngine> self(this);
    if (task.isCancelled())
        co_return;
    scheduleWaitTimeout();
    const ArrivalChoice choice = co_await awaitArrivalChoice();
    if (!self)
        co_return;
    cancelWaitTimeout();
    // Code that replaces the prompt cancels this task first and then resolves the choice as
    // dismissed. The wait ends, this check stops the body, and the dismissed case below does not
    // close a banner that now shows something else.
    if (task.isCancelled())
        co_return;
    // Files may leave the group during the wait; with none left there is nothing to sort.
    if (m_group.members().isEmpty()) {
        if (m_flow)
            m_flow->dismiss();
        co_return;
    }
    if (!m_flow)
        co_return;
    const QList<DetectedFile> group = m_group.members();
    switch (choice) {
    case ArrivalChoice::speak:
        m_flow->startAllAtOnceBatchTask(group, m_flow->microphonePermissionGranted() ? GroupCapture::spoken : GroupCapture::typed, true);
        break;
    case ArrivalChoice::type:
        m_flow->startAllAtOnceBatchTask(group, GroupCapture::typed, true);
        break;
    case ArrivalChoice::autoSort:
        m_flow->startAllAtOnceBatchTask(group, GroupCapture::none, true);
        break;
    case ArrivalChoice::stash:
        m_flow->stashGroup(group);
        break;
    case ArrivalChoice::dismissed:
        m_flow->dismiss();
        break;
    }
}

// Splits a group that still waits for an answer. Of three files, the first goes back through the
// flow alone and the other two go to the head of the queue, each with its own stability and origin
// and without a group id.
void NotificationEngine::ungroupActiveGroup()
{
    if (!isState<BannerState::groupAwaitingChoice>(m_banner.currentState()) || m_group.members().isEmpty())
        return;
    const DetectedFile first = m_group.members().first();
    const QList<DetectedFile> rest = m_group.members().mid(1);
    const QSet<QString> stable = m_group.stablePaths();
    const QHash<QString, SortRequestOrigin> origins = m_group.origins();

    cancelWaitTimeout();
    m_tasks.cancel();
    resolveArrivalChoice(ArrivalChoice::dismissed);

    m_group.clear();

    const auto originOf = [&](const DetectedFile &file) {
        return origins.value(file.path(), SortRequestOrigin::backgroundArrival);
    };
    QList<QueuedArrival> entries;
    for (const DetectedFile &file : rest)
        entries.append(QueuedArrival{localId(), file, std::nullopt, stable.contains(file.path()), originOf(file)});
    m_queue.putFirst(entries);
    m_queue.stopPicking();
    refreshTray();
    Log::info(kEngineLog, QStringLiteral("ungrouped — 1 on the banner, %1 to the head of the queue").arg(entries.size()));
    if (m_flow)
        m_flow->handleFileAppeared(first, true, stable.contains(first.path()), false, originOf(first));
}

// Acts only when exactly one member is left; with none or several it changes nothing. Cancel,
// resolve and clear keep the same order as in ungrouping, so that the woken prompt finds itself
// cancelled.
void NotificationEngine::standAlone(bool keepWaiting)
{
    if (m_group.members().size() != 1)
        return;
    const DetectedFile file = m_group.members().first();
    const bool stable = m_group.stablePaths().contains(file.path());
    const SortRequestOrigin origin = m_group.origins().value(file.path(), SortRequestOrigin::backgroundArrival);

    cancelWaitTimeout();
    m_tasks.cancel();
    resolveArrivalChoice(ArrivalChoice::dismissed);
    m_group.clear();
    Log::info(kEngineLog, QStringLiteral("group down to one file — shown alone"));
    // A prompt goes on waiting for the person; a capture starts again as the
    // file's own, by the arrival mode, but never as a sort nobody asked for.
    const bool wait = keepWaiting || resolvedArrivalMode() == QLatin1String("skip");
    if (m_flow)
        m_flow->handleFileAppeared(file, true, stable, wait, origin);
}

// ---- the group on the banner ----

void ActiveGroup::start(const QList<DetectedFile> &files, const QSet<QString> &stable,
                        const QHash<QString, SortRequestOrigin> &origins)
{
    m_members = files;
    m_stable = stable;
    m_origins = origins;
    m_dispatched = false;
    announce();
}

// Changes the members but keeps the settled paths and the recorded origins. A given origin
// overwrites that of each listed file; without one, the earlier entries stand.
void ActiveGroup::regroup(const QList<DetectedFile> &files, std::optional<SortRequestOrigin> origin)
{
    m_members = files;
    if (origin)
        for (const DetectedFile &file : files)
            m_origins.insert(file.path(), *origin);
    m_dispatched = false;
    announce();
}

void ActiveGroup::settled(const QString &path)
{
    m_stable.insert(path);
    announce();
}

// Drops the path's settled mark even when it was no member, and keeps its origin. The result tells
// whether a member was removed.
bool ActiveGroup::left(const QString &path)
{
    const bool member = m_members.removeIf([&](const DetectedFile &f) { return f.path() == path; }) > 0;
    m_stable.remove(path);
    announce();
    return member;
}

void ActiveGroup::dispatch()
{
    m_dispatched = true;
    announce();
}

// Keeps the origins and the last failure; end() drops the origins as well.
void ActiveGroup::clear()
{
    m_members.clear();
    m_stable.clear();
    m_dispatched = false;
    announce();
}

void ActiveGroup::end()
{
    m_origins.clear();
    clear();
}

// The members are saved before the clear, which would otherwise leave an empty failure. It
// announces twice, and at the first announcement the new failure is not set yet. An earlier
// failure is overwritten, whatever its subject.
void ActiveGroup::failed(quint64 subject)
{
    Failure failure{m_members, m_stable};
    clear();
    m_failure.emplace(subject, std::move(failure));
    announce();
}

// A failure kept for subject 7 answers nothing for subject 8, and one saved from an empty group
// reads as none.
std::optional<ActiveGroup::Failure> ActiveGroup::failure(quint64 subject) const
{
    if (!m_failure || m_failure->first != subject || m_failure->second.members.isEmpty())
        return std::nullopt;
    return m_failure->second;
}

} // namespace quimo
