#pragma once

#include "ContentPreparationProgress.h"

#include "core/Async.h"

#include <QObject>

#include <functional>
#include <optional>

namespace quimo {

class ContentIndexer;
class SettingsManager;

// The interface's view of the content indexer, on the main thread: it copies
// the indexer's progress whenever the indexer tells of a change, and it lets
// the preparation pill show only once an initial preparation has been
// watched for 5 seconds, so a short one never flashes a pill. Nothing of it
// runs while the indexer rests: the wait for those 5 seconds is armed only
// while an initial preparation is under way and its pill not yet shown. It
// also builds the handler that runs when what the application may access
// changes.
class ContentPreparationMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kVisibleAfter{5};

    struct Sources {
        std::function<ContentPreparationProgress()> progress;
        std::function<void(bool reconcileScope)> startIndexer;
        // Calls `changed` on the context's thread whenever progress() may
        // have changed, for as long as the context lives.
        std::function<void(QObject *context, std::function<void()> changed)> follow;
    };

    // Over the shared indexer and the real clock; made on first use.
    static ContentPreparationMonitor &shared();

    ContentPreparationMonitor(Sources sources, Clock &clock, QObject *parent = nullptr);
    explicit ContentPreparationMonitor(ContentIndexer &indexer, Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~ContentPreparationMonitor() override;

    // Takes a first look and follows the indexer's changes from then on,
    // once; later calls do nothing.
    void start();
    bool isFollowing() const { return m_following; }
    // The wait before the pill may show is armed.
    bool isWaitingToShow() const { return m_showWait.has_value(); }

    ContentPreparationProgress progress() const { return m_progress; }
    bool isVisible() const { return m_visible; }

    // The access-change handler: advances the content-access epoch and asks
    // the indexer for a run that reconciles the indexed scope. Installed as
    // the settings' onContentAccessChanged and returned for the file-access
    // service.
    std::function<void()> installAccessObservers(SettingsManager &settings);

    // One look: copy the progress and apply the visibility rule.
    void refresh();

signals:
    void progressChanged();
    void visibleChanged();

private:
    void waitToShow(Clock::Duration remaining);
    void stopWaiting();
    QCoro::Task<void> showLater(CancellationToken token, Clock::Duration remaining);

    Sources m_sources;
    Clock &m_clock;
    bool m_following = false;
    ContentPreparationProgress m_progress;
    bool m_visible = false;
    std::optional<quint64> m_timedGeneration;
    std::optional<Clock::Duration> m_timedSince;
    std::optional<CancellationToken> m_showWait;
};

} // namespace quimo
