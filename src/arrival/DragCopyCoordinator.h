#pragma once

#include "DragCopyPreparation.h"
#include "EngineLinks.h"

#include "files/DragCopyCache.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

namespace quimo {

// The "Drag a copy" items of the files on the banner. Every file has an item
// with a one-line status; once its private copy is staged the footer can
// drag that copy out while the file itself is sorted or stashed. Before the
// engine moves a file it joins the copy's preparation (waiting at most a
// budget), freezes what still runs onto the file as it is, and absorbs the
// disappearance that its own stash move causes. Lives on the main thread.
class DragCopyCoordinator : public QObject, public DragCopyLink
{
    Q_OBJECT
public:
    struct Item {
        QUuid id;
        QUrl url;
        QString fileExtension; // as the arrival read it: empty for a folder
        bool stable = false;
        QString status;
        bool exceedsSizeLimit = false;
        std::shared_ptr<DragCopySnapshot> snapshot; // the staged copy, once ready
        std::optional<DragCopyFailure> failure;
    };
    using ItemPtr = std::shared_ptr<Item>;

    static inline const QString kFinishingDownload = QStringLiteral("Finishing download\u2026");
    static inline const QString kPreparingCopy = QStringLiteral("Preparing copy\u2026");
    static inline const QString kReady = QStringLiteral("Drag a copy");
    static inline const QString kCopyUnavailable = QStringLiteral("Copy unavailable for this file");
    static inline const QString kEnabledKey = QStringLiteral("quimo.banner.dragCopyEnabled");
    static constexpr std::chrono::milliseconds kJoinPoll{20};

    // `clock` (null: the system's) times settling and the join's waits; it
    // must outlive the coordinator.
    DragCopyCoordinator(std::shared_ptr<DragCopyCache> cache, Clock::Duration settleInterval = std::chrono::milliseconds(250),
                        Clock::Duration settleTimeout = std::chrono::seconds(60), Clock *clock = nullptr, QObject *parent = nullptr);
    ~DragCopyCoordinator() override;

    // The items in the order of the files on the banner (the footer reads them).
    const QList<ItemPtr> &items() const { return m_items; }
    // Whether drag copies are on ("quimo.banner.dragCopyEnabled", default true).
    static bool enabled();
    // The places no copy is taken from.
    static QStringList exportForbiddenRoots();

    void activate(const QList<DetectedFile> &files, const QSet<QString> &stablePaths) override;
    void reset() override;
    void refreshPreference();
    void retain(const QList<QUrl> &urls) override;
    void markStable(const QUrl &url) override;
    SortCopyMembership sortCopyMembership(const QList<QUrl> &urls) override;
    QCoro::Task<bool> finishOptionalCopyBeforeSort(QList<QUrl> urls, QSet<QUuid> expectedIDs, std::chrono::milliseconds budget) override;
    std::optional<QUuid> beginOwnedMove(const QUrl &url) override;
    bool finishOwnedMove(std::optional<QUuid> id, bool succeeded) override;
    bool handlesSourceLoss(const QUrl &url) override;

    // The file that the staged copy at `path` stands for, where it is now:
    // where it arrived or, once sorted, found by its name in the approved
    // folders, holding still the copy's size and modification time. None for
    // any other path (another file in the data folder) and for a file no
    // longer found. Blocking (a search of the approved folders at worst).
    std::optional<QString> originalOf(const QString &path) const;

    // Whether a preparation of the item runs now.
    bool isPreparing(const QUuid &id) const { return m_running.contains(id); }

signals:
    // The list or a field of an item changed.
    void itemsChanged();

private:
    enum class OwnedMove { pending, completed };
    struct Running {
        QUuid attempt;
        CancellationToken token; // cancels the worker and the task that waits for it
        std::shared_ptr<DragCopyPreparationSource> source;
    };
    struct Pending {
        ItemPtr item;
        std::optional<QUuid> attempt;
        std::shared_ptr<DragCopyPreparationSource> source;
    };

    // Where copies may come from and where they may not, read once for a
    // whole banner's files rather than once a file.
    struct Places {
        QStringList roots;
        QStringList forbidden;
        static Places now();
    };
    void prepare(const ItemPtr &item, const Places &places = Places::now());
    void cancelPreparation(const QUuid &id);
    void setStatus(Item &item, const QString &status);
    void fail(Item &item, const QString &message, const QString &status);
    ItemPtr itemFor(const QUrl &url) const;
    bool hasItem(const QUuid &id) const;
    bool allOwned(const QList<ItemPtr> &members) const;
    void cancelPending(const QList<Pending> &pending);
    static QCoro::Task<void> runPreparation(QPointer<DragCopyCoordinator> self, std::weak_ptr<Item> item, Running running,
                                            std::shared_ptr<DragCopyCache> cache, Clock::Duration interval, Clock::Duration timeout,
                                            Clock *clock);

    std::shared_ptr<DragCopyCache> m_cache;
    Clock::Duration m_settleInterval;
    Clock::Duration m_settleTimeout;
    Clock *m_clock;
    QList<ItemPtr> m_items;
    QHash<QUuid, Running> m_running;
    QSet<QUuid> m_movesStarted;
    QHash<QUuid, OwnedMove> m_ownedMoves;
    QSet<QUuid> m_deferredLosses;
};

} // namespace quimo
