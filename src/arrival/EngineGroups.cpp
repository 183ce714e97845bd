// Arrival groups: several files share the banner as one arrival, either
// prompted (Speak, Type, Auto, Stash) or sorted at once as one batch.

#include "NotificationEngine.h"

#include "QuimoSoundEffects.h"

#include "core/Log.h"
#include "core/UserDefaults.h"

namespace quimo {

namespace {
const QString kComponent = QStringLiteral("NotificationEngine");
const QString kArrivalModeKey = QStringLiteral("quimo.arrival.mode");
} // namespace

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

    setActiveGroupOrigins(origins);
    setActiveGroup(files);
    setGroupSortDispatched(false);
    Log::info(kComponent, QStringLiteral("group of %1 on the banner").arg(files.size()));

    QSet<QString> settled;
    for (const DetectedFile &file : files) {
        const QString path = file.path();
        if (stablePaths.contains(path)) {
            settled.insert(path);
        } else if (m_seenStablePaths.contains(path)) {
            settled.insert(path);
            edit_seenStablePaths([&](QSet<QString> &paths) { paths.remove(path); });
        }
    }
    setActiveGroupStablePaths(settled);

    QList<QUrl> urls;
    for (const DetectedFile &file : files)
        urls << file.url;
    if (m_dragCopy)
        m_dragCopy->activate(urls, m_activeGroupStablePaths);

    setLastDetectedFile(files.isEmpty() ? std::nullopt : std::optional<DetectedFile>(files.first()));
    setLastSortResult(nullptr);
    setLastSortResultSnapshot(std::nullopt);
    setLastSortResultEpoch(std::nullopt);
    setLastVoiceTranscript(std::nullopt);
    setLastStashURL(std::nullopt);

    const QString mode = resolvedArrivalMode();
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

    setIsTypeMode(false);
    setTypedText(QString());
    setSkipArrivalActive(false);
    QStringList names;
    for (const DetectedFile &file : files)
        names << file.filename;
    if (m_flow)
        m_flow->show(BannerState::groupAwaitingChoice{names});
    QuimoSoundEffects::play(QuimoSoundEffects::Cue::summon);

    setNotificationOperation(m_flow ? m_flow->makeOperation(urls, m_activeGroupStablePaths) : nullptr);
    setInterruptPending(false);
    setHotkeyWaitActive(false);
    TaskHandle task;
    setProcessTask(task);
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
    if (task.isCancelled())
        co_return;
    if (m_activeGroup.isEmpty()) {
        if (m_flow)
            m_flow->dismiss();
        co_return;
    }
    if (!m_flow)
        co_return;
    const QList<DetectedFile> group = m_activeGroup;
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

void NotificationEngine::ungroupActiveGroup()
{
    if (!isState<BannerState::groupAwaitingChoice>(m_currentState) || m_activeGroup.isEmpty())
        return;
    const DetectedFile first = m_activeGroup.first();
    const QList<DetectedFile> rest = m_activeGroup.mid(1);
    const QSet<QString> stable = m_activeGroupStablePaths;

    cancelWaitTimeout();
    cancelTask(m_processTask);
    resolveArrivalChoice(ArrivalChoice::dismissed);

    setActiveGroup({});
    setActiveGroupStablePaths({});

    const auto originOf = [&](const DetectedFile &file) {
        return m_activeGroupOrigins.value(file.path(), SortRequestOrigin::backgroundArrival);
    };
    QList<QueuedArrival> entries;
    for (const DetectedFile &file : rest)
        entries.append(QueuedArrival{QUuid::createUuid(), file, std::nullopt, stable.contains(file.path()), originOf(file)});
    edit_arrivalQueue([&](QList<QueuedArrival> &queue) { queue = entries + queue; });
    if (m_queuePicking)
        setQueuePicking(std::nullopt);
    refreshTray();
    Log::info(kComponent, QStringLiteral("ungrouped — 1 on the banner, %1 to the head of the queue").arg(entries.size()));
    if (m_flow)
        m_flow->handleFileAppeared(first, true, stable.contains(first.path()), false, originOf(first));
}

} // namespace quimo
