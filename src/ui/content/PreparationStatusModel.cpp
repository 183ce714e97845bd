/*
 * Turns the preparation progress into the pill's visibility, texts and fraction, and times its
 * details popover. Monitor signals, a change of the content access setting and a new preview all
 * lead to refresh(), which announces the change and closes the popover when the pill goes away.
 * Entering the pill opens the details; leaving the pill or the details starts a cancellable wait
 * that closes them if neither is hovered by then.
 */
#include "PreparationStatusModel.h"

#include "content/ContentPreparationMonitor.h"
#include "core/UserDefaults.h"

#include <algorithm>

namespace quimo {

namespace {
const QString kContentAccessKey = QStringLiteral("fileContentAccessEnabled");
}

PreparationStatusModel::PreparationStatusModel(QObject *parent)
    : PreparationStatusModel(&ContentPreparationMonitor::shared(), UserDefaults::standard(), Clock::system(), parent)
{
}

PreparationStatusModel::PreparationStatusModel(ContentPreparationMonitor *monitor, UserDefaults &defaults, Clock &clock,
                                               QObject *parent)
    : QObject(parent), m_monitor(monitor), m_defaults(defaults), m_clock(clock)
{
    if (m_monitor) {
        connect(m_monitor, &ContentPreparationMonitor::progressChanged, this, &PreparationStatusModel::refresh);
        connect(m_monitor, &ContentPreparationMonitor::visibleChanged, this, &PreparationStatusModel::refresh);
    }
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == kContentAccessKey)
            refresh();
    });
    // Records the starting visibility, so that the first refresh() can recognise a pill that has
    // just gone.
    m_wasShown = shown();
}

PreparationStatusModel::~PreparationStatusModel()
{
    if (m_closeTask)
        m_closeTask->cancel();
}

void PreparationStatusModel::setPreview(std::optional<ContentPreparationProgress> preview)
{
    m_preview = preview;
    refresh();
}

ContentPreparationProgress PreparationStatusModel::displayed() const
{
    if (m_preview)
        return *m_preview;
    return m_monitor ? m_monitor->progress() : ContentPreparationProgress{};
}

bool PreparationStatusModel::shown() const
{
    const ContentPreparationProgress progress = displayed();
    // Idle hides the pill even for a preview; the setting and the monitor's own visibility matter
    // only without one.
    if (progress.phase == ContentPreparationProgress::Phase::idle)
        return false;
    if (m_preview)
        return true;
    return m_defaults.boolValue(kContentAccessKey, false) && m_monitor && m_monitor->isVisible();
}

QUrl PreparationStatusModel::privacyUrl() const
{
    QUrl url(QStringLiteral(QUIMO_PRIVACY_HOST));
    url.setPath(QStringLiteral("/your-privacy"));
    return url;
}

void PreparationStatusModel::refresh()
{
    emit changed();
    const bool nowShown = shown();
    // Only the step from shown to hidden resets the popover, so m_wasShown must be updated after
    // this test.
    if (m_wasShown && !nowShown)
        pillDisappeared();
    m_wasShown = nowShown;
}

void PreparationStatusModel::startMonitor()
{
    if (!m_preview && m_monitor)
        m_monitor->start();
}

void PreparationStatusModel::setShowingDetails(bool showing)
{
    if (m_showingDetails == showing)
        return;
    m_showingDetails = showing;
    emit showingDetailsChanged();
    // m_reportedOpen holds the last value reported. It starts false, which makes the first report
    // true and keeps the reports alternating.
    if (showing != m_reportedOpen) {
        m_reportedOpen = showing;
        emit detailsReported(showing);
    }
}

void PreparationStatusModel::pillHovered(bool inside)
{
    m_anchorHovered = inside;
    if (inside) {
        // Stops a close begun by leaving the details, so the pointer can cross from one to the
        // other within 250 ms without the popover closing.
        if (m_closeTask)
            m_closeTask->cancel();
        setShowingDetails(true);
    } else {
        scheduleClose();
    }
}

void PreparationStatusModel::detailsHovered(bool inside)
{
    m_detailsHovered = inside;
    if (inside) {
        if (m_closeTask)
            m_closeTask->cancel();
    } else {
        scheduleClose();
    }
}

void PreparationStatusModel::activate()
{
    // Starts no wait, so details opened this way stay until a hover ends, the property is set or
    // the pill goes away.
    setShowingDetails(true);
}

void PreparationStatusModel::scheduleClose()
{
    if (m_closeTask)
        m_closeTask->cancel();
    // A cancelled token cannot be used again, so each wait gets its own. Cancelling the former one
    // first leaves at most one wait able to close the popover.
    m_closeTask = CancellationToken();
    closeLater(*m_closeTask);
}

QCoro::Task<void> PreparationStatusModel::closeLater(CancellationToken token)
{
    // The model may be destroyed during the wait, so it is watched through a QPointer and no
    // member is touched afterwards before that is checked. The token is a by-value parameter
    // because m_closeTask may hold a newer one by then.
    QPointer<PreparationStatusModel> self(this);
    auto sleep = m_clock.sleep(kCloseDelay, token);
    co_await sleep;
    if (!self || token.isCancelled())
        co_return;
    // The hover flags are read after the wait, so they tell where the pointer is now, not where it
    // was when the wait began.
    if (!self->m_anchorHovered && !self->m_detailsHovered)
        self->setShowingDetails(false);
}

void PreparationStatusModel::pillDisappeared()
{
    if (m_closeTask)
        m_closeTask->cancel();
    // A flag left true would keep later waits from closing the popover once the pill is shown
    // again.
    m_anchorHovered = false;
    m_detailsHovered = false;
    if (m_showingDetails) {
        m_showingDetails = false;
        emit showingDetailsChanged();
    }
    if (m_reportedOpen) {
        m_reportedOpen = false;
        emit detailsReported(false);
    }
}

QString PreparationStatusModel::labelFor(const ContentPreparationProgress &progress)
{
    // Only %1 is replaced and the percent sign after it stays: 40 gives "~40% left". Without a
    // percentage the label leaves that part out.
    if (const auto percent = progress.remainingPercent())
        return QStringLiteral("Getting to know your files · ~%1% left").arg(*percent);
    return QStringLiteral("Getting to know your files");
}

QString PreparationStatusModel::phaseLineFor(ContentPreparationProgress::Phase phase)
{
    switch (phase) {
    case ContentPreparationProgress::Phase::idle:
        return QStringLiteral("Local checks complete.");
    case ContentPreparationProgress::Phase::discovering:
        return QStringLiteral("Counting files safely on your computer…");
    case ContentPreparationProgress::Phase::processing:
        return QStringLiteral("Checking files locally…");
    case ContentPreparationProgress::Phase::finishing:
        return QStringLiteral("Finishing local checks…");
    }
    return {};
}

double PreparationStatusModel::completedFractionFor(const ContentPreparationProgress &progress)
{
    // An estimate below 1 gives 0 and avoids dividing by zero. The clamp covers a count that has
    // passed its estimate: 30 of 120 gives 0.25, 130 of 120 gives 1.
    if (progress.estimatedTotal < 1)
        return 0;
    return std::clamp(double(progress.checked) / double(progress.estimatedTotal), 0.0, 1.0);
}

QString PreparationStatusModel::accessibleValueFor(const ContentPreparationProgress &progress)
{
    if (const auto percent = progress.remainingPercent())
        return QStringLiteral("About %1 percent remaining. %2").arg(*percent).arg(kExplanation);
    return phaseLineFor(progress.phase) + QStringLiteral(". ") + kExplanation;
}

} // namespace quimo
