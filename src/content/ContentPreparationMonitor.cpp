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
                                        [&indexer](bool reconcile) { indexer.start(reconcile); }},
                                clock, parent)
{
}

ContentPreparationMonitor::~ContentPreparationMonitor()
{
    m_stop.cancel();
}

void ContentPreparationMonitor::start()
{
    if (m_polling)
        return;
    m_polling = true;
    pollLoop();
}

QCoro::Task<void> ContentPreparationMonitor::pollLoop()
{
    QPointer<ContentPreparationMonitor> self(this);
    const CancellationToken stop = m_stop;
    Clock &clock = m_clock;
    while (!stop.isCancelled()) {
        self->pollOnce();
        auto pause = clock.sleep(kPollInterval, stop);
        co_await pause;
        if (!self)
            co_return;
    }
}

void ContentPreparationMonitor::pollOnce()
{
    const ContentPreparationProgress p = m_sources.progress();
    if (p != m_progress) {
        m_progress = p;
        emit progressChanged();
    }
    const Clock::Duration now = m_clock.now();
    bool show = false;
    if (p.phase == ContentPreparationProgress::Phase::idle || !p.isInitialPreparation) {
        m_timedGeneration.reset();
        m_timedSince.reset();
    } else {
        if (m_timedGeneration != p.generation) {
            m_timedGeneration = p.generation;
            m_timedSince = now;
        }
        show = now - *m_timedSince >= kVisibleAfter;
    }
    if (show != m_visible) {
        m_visible = show;
        emit visibleChanged();
    }
}

std::function<void()> ContentPreparationMonitor::installAccessObservers(SettingsManager &settings)
{
    QPointer<ContentPreparationMonitor> self(this);
    std::function<void()> handler = [self] {
        ContentAccessEpoch::advance();
        if (self)
            self->m_sources.startIndexer(true);
    };
    settings.onContentAccessChanged = handler;
    return handler;
}

} // namespace quimo
