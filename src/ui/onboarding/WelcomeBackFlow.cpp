/*
 * Walks a returning user through a fixed order of steps, one current step at a time, and ends by
 * marking the flow as seen in the settings. An advance carries an optional commit that stores the
 * step's answer just before the step changes, and a history stack lets the user go back the way
 * they came. A folder probe decides whether the permissions step is shown, so leaving watchAndSort
 * is parked until the probe answers or its deadline passes. Preview mode takes the same path
 * through the steps but leaves the stored answers alone.
 */
#include "WelcomeBackFlow.h"

#include "FolderAccess.h"

#include "core/Log.h"
#include "core/UserDefaults.h"
#include "files/OnboardingSetup.h"
#include "store/SettingsManager.h"

namespace quimo::onboarding {

namespace {

const QString kContinuationLog = QStringLiteral("ContinuationShellV2");

} // namespace

WelcomeBackFlow::WelcomeBackFlow(QObject *parent) : QObject(parent), m_step(QStringLiteral("intro"))
{
    m_deadline.setSingleShot(true);
    // Three seconds unless setProbeDeadlineMs changes it; whichever of this timer and finishProbe
    // comes first settles the probe, and the other then returns early.
    m_deadline.setInterval(3000);
    // A slow or absent drive never holds the user: no answer counts as healthy.
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_probeResolved)
            return;
        m_needsPermissions = false;
        m_probeResolved = true;
        emit probeChanged();
        replayParkedAdvance();
    });
}

QStringList WelcomeBackFlow::steps()
{
    return {QStringLiteral("intro"), QStringLiteral("contentAccess"), QStringLiteral("watchAndSort"),
            QStringLiteral("permissions"), QStringLiteral("done")};
}

QString WelcomeBackFlow::displayForm(const QString &path)
{
    return OnboardingCompletion::tildeHome(SettingsManager::expandedAndStandardized(path));
}

QObject *WelcomeBackFlow::settingsObject() const
{
    return m_settings.data();
}

void WelcomeBackFlow::setSettingsObject(QObject *settings)
{
    auto *s = qobject_cast<SettingsManager *>(settings);
    if (s == m_settings)
        return;
    // Cuts the old object's connections to this flow, so its inbox changes no longer refresh a
    // list read from the new one.
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = s;
    if (m_settings)
        connect(m_settings, &SettingsManager::inboxPathsChanged, this, &WelcomeBackFlow::inboxesChanged);
    emit settingsChanged();
    emit inboxesChanged();
    // Content access is read from the settings but notifies through stepChanged, so a new object
    // has to announce it here.
    emit stepChanged();
}

UserDefaults &WelcomeBackFlow::defaults() const
{
    return m_defaults ? *m_defaults : UserDefaults::standard();
}

void WelcomeBackFlow::setPreviewMode(bool preview)
{
    if (preview == m_preview)
        return;
    m_preview = preview;
    emit previewModeChanged();
}

void WelcomeBackFlow::setProbeDeadlineMs(int ms)
{
    if (ms == m_deadline.interval())
        return;
    m_deadline.setInterval(ms);
    emit probeDeadlineMsChanged();
}

QVariant WelcomeBackFlow::fileContentAccessEnabled() const
{
    // An invalid variant means there are no settings to ask, which differs from a stored false.
    return m_settings ? QVariant(m_settings->fileContentAccessEnabled()) : QVariant();
}

QString WelcomeBackFlow::arrivalMode() const
{
    const QString mode = defaults().value(OnboardingCompletion::kArrivalModeKey).toString();
    return QStringList{QStringLiteral("speak"), QStringLiteral("wait"), QStringLiteral("type")}.contains(mode) ? mode
                                                                                                            : QString();
}

QStringList WelcomeBackFlow::approvedInboxPaths() const
{
    QStringList out;
    if (!m_settings)
        return out;
    // Two spellings of one folder give the same display form and count once, which canRemoveInbox
    // relies on when it counts folders.
    for (const QString &p : m_settings->inboxPaths()) {
        const QString d = displayForm(p);
        if (!out.contains(d))
            out.append(d);
    }
    return out;
}

// Callers name the step they act from, so a double click cannot skip one: the first advance from
// intro moves to contentAccess, and the second no longer matches.
bool WelcomeBackFlow::isCurrent(const QString &from, const char *call) const
{
    if (from == m_step)
        return true;
    Log::info(kContinuationLog, QStringLiteral("stale %1(from: %2) ignored (current: %3)")
                              .arg(QLatin1String(call), from, m_step));
    return false;
}

QString WelcomeBackFlow::nextStep(const QString &step) const
{
    // The one branch in the order: permissions is skipped unless the probe found trouble. An empty
    // result, for done or an unknown name, tells advanceWith to complete the flow.
    if (step == QLatin1String("watchAndSort"))
        return m_needsPermissions ? QStringLiteral("permissions") : QStringLiteral("done");
    const QStringList order = steps();
    const qsizetype at = order.indexOf(step);
    return at < 0 || at + 1 >= order.size() ? QString() : order.at(at + 1);
}

void WelcomeBackFlow::advance(const QString &from)
{
    advanceWith(from, {});
}

void WelcomeBackFlow::advanceWith(const QString &from, Commit commit)
{
    if (!isCurrent(from, "advance"))
        return;
    // The next step is unknown until the probe settles, so the commit waits too. A second choice
    // made while parked replaces the first, and the flag is separate because a plain advance parks
    // an empty commit.
    if (from == QLatin1String("watchAndSort") && !m_probeResolved) {
        m_parkedCommit = std::move(commit);
        m_parked = true;
        Log::info(kContinuationLog, QStringLiteral("advance parked awaiting permissions probe"));
        return;
    }
    // Runs before stepChanged, so properties read again on that signal already show the new
    // answer.
    if (commit)
        commit();
    const QString next = nextStep(m_step);
    if (next.isEmpty()) {
        complete();
        return;
    }
    // Records the steps really visited: after watchAndSort went straight to done, back returns to
    // watchAndSort and not to permissions.
    m_history.append(m_step);
    m_forward = true;
    m_step = next;
    emit stepChanged();
}

void WelcomeBackFlow::back(const QString &from)
{
    if (!isCurrent(from, "back") || m_history.isEmpty())
        return;
    m_forward = false;
    m_step = m_history.takeLast();
    emit stepChanged();
}

void WelcomeBackFlow::chooseContentAccess(bool allowed)
{
    // The write sits inside the commit, so a stale call stores nothing.
    advanceWith(QStringLiteral("contentAccess"), [this, allowed] {
        if (!m_preview && m_settings)
            m_settings->setFileContentAccessEnabled(allowed);
    });
}

void WelcomeBackFlow::chooseArrivalMode(const QString &mode)
{
    advanceWith(QStringLiteral("watchAndSort"), [this, mode] {
        if (!m_preview)
            defaults().setValue(OnboardingCompletion::kArrivalModeKey, mode);
    });
}

void WelcomeBackFlow::removeInbox(const QString &path)
{
    if (m_preview || m_step != QLatin1String("permissions") || !m_settings)
        return;
    if (!canRemoveInbox()) {
        Log::info(QStringLiteral("WelcomeBack"), QStringLiteral("the last inbox stays"));
        return;
    }
    const QString gone = displayForm(path);
    QStringList kept = m_settings->inboxPaths();
    // Removes each stored spelling of the folder, not just the one passed in. At least two
    // distinct display forms exist here, so one folder is left.
    kept.removeIf([&](const QString &p) { return displayForm(p) == gone; });
    m_settings->setInboxPaths(kept);
    if (m_settings->onInboxPathsChanged)
        m_settings->onInboxPathsChanged();
}

void WelcomeBackFlow::testFolders(const QStringList &paths)
{
    testLatest(this, m_testRevision, paths, [this](const QVariantMap &results) {
        m_folderAccess = results;
        emit folderAccessChanged();
    });
}

void WelcomeBackFlow::complete()
{
    if (m_preview) {
        Log::info(QStringLiteral("ContinuationShellV2 PREVIEW"), QStringLiteral("complete() — persistence SKIPPED"));
        emit previewCompleted();
        return;
    }
    // The flag is set only once settings exist, so a call made without them does not use up the
    // one completion.
    if (m_didComplete || !m_settings)
        return;
    m_didComplete = true;
    m_settings->setAlphaContinuationSeen(true);
}

void WelcomeBackFlow::evaluatePermissionsNeed()
{
    if (m_didEvaluate)
        return;
    m_didEvaluate = true;
    if (m_preview) {
        m_probeResolved = true;
        emit probeChanged();
        return;
    }
    // The list is taken here and captured by value, so the worker never reads the settings object.
    // With no folders the probe answers healthy.
    const QStringList folders = approvedInboxPaths();
    onWorker<bool>(this, [folders] { return !folders.isEmpty() && anyNeedsAttention(folders); },
                   [this](bool needsAttention) { finishProbe(needsAttention); });
    m_deadline.start();
}

void WelcomeBackFlow::finishProbe(bool needsAttention)
{
    // An answer after the deadline is dropped, so the number of steps does not change once the
    // user may have moved on.
    if (m_probeResolved)
        return;
    m_deadline.stop();
    // Both fields must be set before the replay: nextStep reads the first, and advanceWith would
    // park again without the second.
    m_needsPermissions = needsAttention;
    m_probeResolved = true;
    if (needsAttention)
        Log::info(kContinuationLog, QStringLiteral("unhealthy folder detected — permissions preflight enabled"));
    emit probeChanged();
    replayParkedAdvance();
}

void WelcomeBackFlow::replayParkedAdvance()
{
    if (!m_parked)
        return;
    // Cleared before advancing, so the parked request is replayed at most once.
    m_parked = false;
    Commit commit = std::exchange(m_parkedCommit, {});
    // Gone back meanwhile: the mode chosen then is not written.
    if (m_step == QLatin1String("watchAndSort"))
        advanceWith(m_step, std::move(commit));
}

} // namespace quimo::onboarding
