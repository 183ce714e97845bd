/*
 * Turns the indexer's progress into what the preparation pill shows. Each signalled change leads
 * to refresh(), which copies the progress, times the current initial run by its generation and
 * decides visibility. While that run has been watched for less than kVisibleAfter, one cancellable
 * sleep is armed; its end calls refresh() again, so the pill appears even if no further progress
 * arrives.
 */
#include "ContentPreparationMonitor.h"

#include "ContentIndexer.h"

#include "files/ContentAccessEpoch.h"
#include "store/SettingsManager.h"

#include <QPointer>

namespace quimo {

ContentPreparationMonitor &ContentPreparationMonitor::shared()
{
    static ContentPreparationMonitor *instance = new ContentPreparationMonitor(ContentIndexer::shared());
    return *instance;
}

ContentPreparationMonitor::ContentPreparationMonitor(Sources sources, Clock &clock, QObject *parent)
    : QObject(parent), m_sources(std::move(sources)), m_clock(clock)
{
}

ContentPreparationMonitor::ContentPreparationMonitor(ContentIndexer &indexer, Clock &clock, QObject *parent)
    : ContentPreparationMonitor(Sources{[&indexer] { return indexer.progress(); },
                                        [&indexer](bool reconcile) { indexer.start(reconcile); },
                                        [&indexer](QObject *context, std::function<void()> changed) {
                                            QObject::connect(&indexer, &ContentIndexer::progressChanged, context,
                                                             std::move(changed));
                                        }},
                                clock, parent)
{
}

ContentPreparationMonitor::~ContentPreparationMonitor()
{
    stopWaiting();
}

void ContentPreparationMonitor::start()
{
    if (m_following)
        return;
    m_following = true;
    if (m_sources.follow)
        m_sources.follow(this, [this] { refresh(); });
    refresh();
}

void ContentPreparationMonitor::refresh()
{
    const ContentPreparationProgress p = m_sources.progress();
    if (p != m_progress) {
        // Stored before the signal, so a slot calling progress() gets the new value.
        m_progress = p;
        emit progressChanged();
    }
    const Clock::Duration now = m_clock.now();
    bool show = false;
    if (p.phase == ContentPreparationProgress::Phase::idle || !p.isInitialPreparation) {
        m_timedGeneration.reset();
        m_timedSince.reset();
        stopWaiting();
    } else {
        if (m_timedGeneration != p.generation) {
            m_timedGeneration = p.generation;
            m_timedSince = now;
            stopWaiting(); // a wait armed for the run before ends too soon
        }
        const Clock::Duration watched = now - *m_timedSince;
        // A run first seen at 10 s arms a 5 s wait; a look at 12 s leaves that wait alone, and one
        // at 15 s shows the pill.
        show = watched >= kVisibleAfter;
        if (show)
            stopWaiting();
        else
            waitToShow(kVisibleAfter - watched);
    }
    if (show != m_visible) {
        m_visible = show;
        emit visibleChanged();
    }
}

void ContentPreparationMonitor::waitToShow(Clock::Duration remaining)
{
    if (m_showWait)
        return;
    m_showWait = CancellationToken();
    showLater(*m_showWait, remaining);
}

void ContentPreparationMonitor::stopWaiting()
{
    // The member is emptied before the cancel, so code resumed by it already finds no wait armed.
    if (m_showWait)
        std::exchange(m_showWait, std::nullopt)->cancel();
}

QCoro::Task<void> ContentPreparationMonitor::showLater(CancellationToken token, Clock::Duration remaining)
{
    // The monitor may be destroyed during the sleep, so afterwards it is reached only through this
    // guarded pointer.
    QPointer<ContentPreparationMonitor> self(this);
    auto sleep = m_clock.sleep(remaining, token);
    co_await sleep;
    // A wait stopped meanwhile was replaced or is no longer needed.
    if (!self || token.isCancelled())
        co_return;
    // Cleared before the look: if time still remained, waitToShow() would otherwise find a wait
    // armed and not arm one for the rest.
    self->m_showWait.reset();
    self->refresh();
}

std::function<void()> ContentPreparationMonitor::installAccessObservers(SettingsManager &settings)
{
    QPointer<ContentPreparationMonitor> self(this);
    std::function<void()> handler = [self] {
        // The epoch advances even once the monitor is gone, and before a new run is requested.
        ContentAccessEpoch::advance();
        if (self)
            self->m_sources.startIndexer(true);
    };
    settings.onContentAccessChanged = handler;
    return handler;
}

} // namespace quimo
