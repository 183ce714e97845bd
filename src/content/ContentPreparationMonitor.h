#pragma once

#include "ContentPreparationProgress.h"

#include "core/Async.h"

#include <QObject>

#include <functional>
#include <optional>

namespace quimo {

class ContentIndexer;
class SettingsManager;

// The interface's view of the content indexer, on the main thread: every
// 300 ms it copies the indexer's progress, and it lets the preparation pill
// show only once an initial preparation has been watched for 5 seconds, so a
// short one never flashes a pill. It also builds the handler that runs when
// what the application may access changes.
class ContentPreparationMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollInterval{300};
    static constexpr std::chrono::seconds kVisibleAfter{5};

    struct Sources {
        std::function<ContentPreparationProgress()> progress;
        std::function<void(bool reconcileScope)> startIndexer;
    };

    // Over the shared indexer and the real clock; made on first use.
    static ContentPreparationMonitor &shared();

    ContentPreparationMonitor(Sources sources, Clock &clock, QObject *parent = nullptr);
    explicit ContentPreparationMonitor(ContentIndexer &indexer, Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~ContentPreparationMonitor() override;

    // Starts polling once; later calls do nothing.
    void start();
    bool isPolling() const { return m_polling; }

    ContentPreparationProgress progress() const { return m_progress; }
    bool isVisible() const { return m_visible; }

    // The access-change handler: advances the content-access epoch and asks
    // the indexer for a run that reconciles the indexed scope. Installed as
    // the settings' onContentAccessChanged and returned for the file-access
    // service.
    std::function<void()> installAccessObservers(SettingsManager &settings);

    // One poll: copy the progress and apply the visibility rule.
    void pollOnce();

signals:
    void progressChanged();
    void visibleChanged();

private:
    QCoro::Task<void> pollLoop();

    Sources m_sources;
    Clock &m_clock;
    CancellationToken m_stop;
    bool m_polling = false;
    ContentPreparationProgress m_progress;
    bool m_visible = false;
    std::optional<quint64> m_timedGeneration;
    std::optional<Clock::Duration> m_timedSince;
};

} // namespace quimo
