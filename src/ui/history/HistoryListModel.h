#pragma once

#include "HistoryListing.h"
#include "HistoryRowText.h"
#include "HistoryUndo.h"

#include "core/CancellationToken.h"
#include "ui/design/StoredListModel.h"
#include "model/HistoryEntry.h"
#include "model/PersistentIdentifier.h"
#include "model/FetchDescriptor.h"
#include "model/PersistentRecord.h"
#include "model/Value.h"

#include <QCache>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quimo {

class HistoryFirstScreen;
class ModelContainer;
class ModelContext;
class ScreenDoor;

// What the application hands the History screen.
class HistoryScreenServices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("handed in by the application")

public:
    explicit HistoryScreenServices(QObject *parent = nullptr) : QObject(parent) {}

    std::shared_ptr<ModelContainer> container;
    // Tells the inbox watchers to take the next appearance of a name as known.
    std::function<void(const QString &)> ignoreInWatchers;
    std::function<int()> vaultRetentionDays;
    // Where Ask sends a file to be sorted as if it had just arrived.
    ScreenDoor *screenDoor = nullptr;
    // Called on the worker just before the arrangement, with what it
    // arranges for and its cancellation; a test holds one back here to let a
    // newer one overtake it.
    std::function<void(const HistoryListing::Query &, const CancellationToken &)> arrangingOnWorker;
    // Called on the worker each time the records are read from the store.
    std::function<void()> fetchingOnWorker;
    // The first screenful read ahead of the screen, kept current while it
    // is not shown; none: the screen reads it itself when it opens.
    HistoryFirstScreen *firstScreen = nullptr;
};

// The History screen's list: every history record, filtered, searched,
// ordered and cut into sections. The records are read from the store when
// it saves; a new filter or order arranges the records already read. The
// read and the arrangement run on a worker; one that a newer request
// overtook is cancelled, and dropped should it arrive all the same. A search
// only picks, on the spot, the arranged rows it keeps, so every row shown
// matches the search in the field. Each row carries the texts its line draws
// and the state of its undo.
class HistoryListModel : public StoredListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quimo::HistoryScreenServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(bool projectsOnly READ projectsOnly WRITE setProjectsOnly NOTIFY projectsOnlyChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // Above 0: only that many of the newest records, newest first, in one
    // flat list, whatever the filter, search and order say (the dashboard's
    // recent activity). 0: every record, as the History screen lists them.
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)
    // Whether the list is on screen (true unless told). A list kept hidden
    // still reads after every save, on a worker, but keeps the newest read
    // and shows it only once it is on screen again: remaking rows nobody
    // sees would hold the main thread after every save. Its first read is
    // shown hidden too, so that the screen comes in made.
    Q_PROPERTY(bool onScreen READ onScreen WRITE setOnScreen NOTIFY onScreenChanged)
    // Above 0, for a limited list: a block of newer records longer than this
    // comes in at the top this many rows at a time, the oldest first, one
    // block now and one more at each `step` (the dashboard steps once a
    // frame), so that no frame makes more than this many rows. 0: every new
    // row comes in at once.
    Q_PROPERTY(int rowsPerStep READ rowsPerStep WRITE setRowsPerStep NOTIFY rowsPerStepChanged)
    // Whether newer rows still wait for a `step`.
    Q_PROPERTY(bool stepping READ stepping NOTIFY steppingChanged)

public:
    enum Role {
        EntryIdRole = Qt::UserRole + 1,
        FilenameRole,
        OriginalFilenameRole,
        FileExtensionRole,
        ActionRole,
        SourceLabelRole,
        DestinationLabelRole,
        TrashTextRole,
        ReturnedNameRole,
        TriggerLabelRole,
        TimeLabelRole,
        ProjectNameRole,
        ProjectColorRole,
        VoiceQuoteRole,
        IsUndoneRole,
        InactiveRole,
        SectionRole,
        SectionColorRole,
        UndoHelpRole,
        UndoEnabledRole,
        UndoDimmedRole,
        UndoRefusalRole,
        AboutFolderRole,
    };

    // How many rows a first screenful reads, while the rest of a long
    // history is read: more than the tallest screen shows.
    static constexpr int kFirstScreenRows = 160;

    explicit HistoryListModel(QObject *parent = nullptr);
    ~HistoryListModel() override;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    HistoryScreenServices *services() const { return m_services; }
    void setServices(HistoryScreenServices *services);
    bool projectsOnly() const { return m_projectsOnly; }
    void setProjectsOnly(bool on);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    int count() const override { return int(m_rows.size()); }
    int limit() const { return m_limit; }
    void setLimit(int limit);
    bool onScreen() const { return m_onScreen; }
    void setOnScreen(bool on);
    int rowsPerStep() const { return m_rowsPerStep; }
    void setRowsPerStep(int rows);
    bool stepping() const { return m_unshownOnTop > 0; }
    // Puts in the next block of the newer rows still waiting, if any.
    Q_INVOKABLE void step();
    // A project section's colour (empty for a day section).
    Q_INVOKABLE QString sectionColorOf(const QString &section) const { return m_sectionColors.value(section); }

    // Takes the row's record back; finishes later.
    Q_INVOKABLE void undo(int row);
    // Looks for the row's file with the quick search (when the row shows and
    // when the pointer enters it): a file found shows its present name and
    // folder; a file not found leaves the row active only while the record
    // holds clues for the thorough search. The look runs on a worker, so a
    // row is drawn at once from what its record says and changes only where
    // the look finds otherwise; `rechecked` tells when it has landed.
    Q_INVOKABLE void recheck(int row);

    // Where the row's file is now, by the quick search at this moment; empty
    // for a record undone, trashed or of a folder, or a file not found.
    // What a drag of the row carries and what Space previews.
    Q_INVOKABLE QString filePath(int row) const;
    // The row that lists the record now, -1 where none does.
    Q_INVOKABLE int rowOfEntry(const QString &entryId) const;

    // Find the row's file anew (the thorough search, off the main thread),
    // then show it, open it, or hand it to the arrival flow. A file that
    // cannot be found turns its row inactive.
    Q_INVOKABLE void reveal(int row);
    Q_INVOKABLE void open(int row);
    Q_INVOKABLE void ask(int row);

signals:
    void servicesChanged();
    void projectsOnlyChanged();
    void searchTextChanged();
    void limitChanged();
    void onScreenChanged();
    void rowsPerStepChanged();
    void steppingChanged();
    // An undo of the record ended (for tests and the row's own feedback).
    void undoFinished(const QString &entryId, bool undone);
    // Files moved: every shown row looks for its file again.
    void filesChanged();
    // A reveal, open or ask found the file (path) or not (empty).
    void located(const QString &action, const QString &path);
    // The look `recheck` asked for on the record's row has landed.
    void rechecked(const QString &entryId);

private:
    friend class HistoryFirstScreen;
    struct RowState {
        bool isUndoing = false;
        bool undoFailed = false;
        bool fileMissing = false;
        bool mayRecover = false;
        QString resolvedPath; // where the last look found the file
        QString refusal;      // why the last undo was refused
        friend bool operator==(const RowState &, const RowState &) = default;
    };
    // What one row shows, worked out once for all its roles: a delegate
    // asks for every role of its row in turn, and each would otherwise read
    // and judge the record anew.
    struct RowView {
        QString entryId;
        QString filename;
        QString originalFilename;
        QString fileExtension;
        QString action;
        QString sourceLabel;
        QString destinationLabel;
        QString trashText;
        // An undone item's numbered name, when its own was taken on its way back.
        QString returnedName;
        QString triggerLabel;
        Instant timestamp;
        QString projectName;
        QString projectColor;
        QString voiceQuote;
        bool isUndone = false;
        bool inactive = false;
        bool aboutFolder = false;
        HistoryRowText::UndoButton undo;
        QString undoRefusal;
    };
    // The records as last read from the store, with what the arrangement
    // needs of them; shared read-only between the list and its workers.
    // Only what the arrangement needs of each record is kept, with its row
    // key and id: the records themselves are read again for the rows shown.
    struct Snapshot {
        std::vector<qint64> keys;
        std::vector<QUuid> ids;
        QHash<QUuid, int> indexOfId;
        std::vector<HistoryListing::Item> items;
        std::vector<HistoryListing::ProjectRoot> projects;
        // Each record's project and searched texts, for every arrangement
        // of this read.
        HistoryListing::Prepared prepared;
        int limit = 0; // read cut to the newest `limit` records (0: all)
        // Only the first screenful of the list, in its order: the rows
        // after it are not read yet (their index is -1).
        bool partial = false;
        // Adds a record read with the fields the list reads (kListedFields);
        // `texts` shares equal texts between records.
        void take(qint64 key, std::vector<Value> &values, QSet<QString> &texts);
    };

    // What a worker hands back: the records read and their rows, arranged
    // without the search.
    struct Arrangement {
        std::shared_ptr<const Snapshot> snapshot;
        std::vector<HistoryListing::Row> rows;
        bool projectsOnly = false;
        // A read of the store, which a hidden screen keeps until it is shown;
        // the records already read arranged again (the screen's own filter
        // or order, as its leaving puts them back) are shown at once, so that
        // it does not meet the next showing.
        bool waitsWhileHidden = true;
    };
    static std::shared_ptr<const Snapshot> readStore(const ModelContainer &container, int limit,
                                                     const CancellationToken &token);
    static Arrangement arrange(std::shared_ptr<const Snapshot> snapshot, const HistoryListing::Query &query,
                               const CancellationToken &token);
    // The store's order that gives the arrangement's rows of `query`, where
    // there is one (the All filter by time or size, with no search).
    static std::optional<std::vector<SortDescriptor>> storeOrder(const HistoryListing::Query &query);
    // The first screenful of `query`'s list, every row after it not read;
    // none where the store cannot order the list or holds few records.
    static std::optional<Arrangement> readFirstScreen(const ModelContainer &container, const HistoryListing::Query &query);
    // `firstScreen`: shows a first screenful before the whole read.
    static QCoro::Task<void> runArrange(QPointer<HistoryListModel> self, quint64 generation, CancellationToken token,
                                        std::shared_ptr<ModelContainer> container, std::shared_ptr<const Snapshot> cached,
                                        HistoryListing::Query query, int limit, bool firstScreen,
                                        std::function<void()> fetching,
                                        std::function<void(const HistoryListing::Query &, const CancellationToken &)> arriving);
    void apply(Arrangement arrangement);
    // Whether `rows` of `snapshot` list the records shown by a first
    // screenful in its places, and as many rows in all.
    bool continuesShown(const Snapshot &snapshot, const std::vector<HistoryListing::Row> &rows) const;
    // Shows the whole arrangement in place of a first screenful it continues.
    void fillIn();
    // Shows the newest records of a limited list by taking out the rows of
    // records gone and putting in those of records new, the rows kept told
    // to draw their records again; false (nothing done) where the records
    // kept come in another order. `previous`: the read the rows shown index.
    bool moveRowsTo(const Snapshot &previous);
    // Shows `next`'s rows [first, end) at row `at`.
    void insertArranged(int at, size_t first, size_t end);
    void setUnshownOnTop(size_t rows);
    // Where each record of the snapshot and each section's colour is shown.
    void indexRows();
    std::optional<int> rowOf(const QUuid &id) const;
    // Shows the arranged rows that the search keeps; `rows` are the arranged
    // rows themselves or those of a search that the present one contains.
    void showSearched(const std::vector<HistoryListing::Row> &rows);
    // Arranges again; `reread` reads the store first, otherwise the records
    // already read are arranged (unless a save since asks for a read).
    void rebuild(bool reread = false);
    void reread() override { rebuild(true); }
    void storeSaved() override;
    void reorder() override { rebuild(); }
    // The row's record, read from the store for the rows in view and kept
    // while they are; none when it is gone since the snapshot was read.
    std::optional<HistoryEntry> entryAt(int row) const;
    void renewReader();
    HistoryListing::SortKey currentKey() const;
    RowView viewOf(int row) const;
    void changeRowState(const QUuid &id, const std::function<void(RowState &)> &change);
    // Sends the looks asked for since the last went out to a worker; one
    // batch at a time, so that a look never lands after a newer one.
    void sendRechecks();
    // The context the looks read records with, kept from one batch to the
    // next, and made anew with the reader, so that no look reads a record
    // older than the list.
    struct RecheckReader {
        RecheckReader();
        ~RecheckReader();
        std::unique_ptr<ModelContext> context;
    };
    static QCoro::Task<void> runRechecks(QPointer<HistoryListModel> self, std::shared_ptr<ModelContainer> container,
                                         std::shared_ptr<RecheckReader> reader, QList<QUuid> ids);
    // Looks again, on a worker, at the refusals the rows show, once the
    // store saved, files moved or the settings changed: a refusal whose cause
    // went (the newer change it named undone, its folder approved) goes with
    // it. One look at a time; one asked meanwhile follows it.
    void rejudgeRefusals();
    static QCoro::Task<void> runRejudge(QPointer<HistoryListModel> self, std::shared_ptr<ModelContainer> container,
                                        QList<HistoryUndo::ShownRefusal> shown, quint64 undoSerial);
    enum class FileAction { reveal, open, ask };
    void locateThen(int row, FileAction action);
    static QCoro::Task<void> runLocate(QPointer<HistoryListModel> self, std::shared_ptr<ModelContainer> container, QUuid id,
                                       FileAction action);
    static QCoro::Task<void> runUndo(QPointer<HistoryListModel> self, std::shared_ptr<ModelContainer> container, QUuid id,
                                     bool journalled, int retention, std::function<void(const QString &)> ignore);

    QPointer<HistoryScreenServices> m_services;
    std::shared_ptr<const Snapshot> m_snapshot = std::make_shared<const Snapshot>();
    // The store saved since the snapshot was read.
    bool m_snapshotStale = true;
    // The arrangement on its way, cancelled when a newer one is asked for.
    CancellationToken m_arranging;
    bool m_projectsOnly = false;
    int m_limit = 0;
    bool m_onScreen = true;
    int m_rowsPerStep = 0;
    // How many rows at the top of the arrangement wait for a `step`; the
    // rows shown are the arrangement's after them.
    size_t m_unshownOnTop = 0;
    // The newest arrangement that came while the list was not on screen.
    std::optional<Arrangement> m_held;
    QString m_searchText;
    // The last arrangement, before the search, and the search its shown rows
    // answer.
    std::vector<HistoryListing::Row> m_arranged;
    bool m_arrangedProjectsOnly = false;
    QString m_shownSearch;
    std::vector<HistoryListing::Row> m_rows;
    QHash<QUuid, RowState> m_rowStates;
    // The records whose rows asked for a look not yet sent, in order, and
    // whether a batch is being looked at.
    QList<QUuid> m_rechecksAsked;
    bool m_recheckSendQueued = false;
    bool m_rechecking = false;
    std::shared_ptr<RecheckReader> m_recheckReader = std::make_shared<RecheckReader>();
    bool m_rejudgeQueued = false;
    bool m_rejudging = false;
    // Counts the undos that ended: a look at refusals that one overtook is
    // not taken.
    quint64 m_undoSerial = 0;
    QHash<QString, QString> m_sectionColors;
    // The row that shows each record of the snapshot, by its index; -1 for
    // none.
    std::vector<int> m_rowOfIndex;
    // The views of the rows last shown, by row; dropped with the rows and
    // when a row's state changes.
    mutable QCache<int, RowView> m_views{256};
    // Reads the records of the rows in view; made anew with each snapshot,
    // so that no record is older than the list.
    std::unique_ptr<ModelContext> m_reader;
    mutable QCache<qint64, HistoryEntry> m_records{256};
    // Records whose row is there but cannot be read whole (a stored kind
    // that names no case): drawn from what the list read of them.
    mutable QSet<qint64> m_unreadable;
    QString m_home;
};

// The History screen's first screenful, read ahead: the newest records (or
// the largest, as the order kept in the settings asks) that a screen opened
// now shows while it reads the rest, and how many records there are. The
// application keeps one for as long as it runs, so that the screen opens on
// its first rows instead of waiting for a read; it holds no more than those
// rows. It reads on a worker when first asked, after every save of history
// records into its store (once per turn of the event loop) and when the
// order changes. From a save until the read it brings, and for another day
// than the one it was read on, it holds nothing: a screen opened then reads
// for itself.
class HistoryFirstScreen : public QObject
{
    Q_OBJECT

public:
    explicit HistoryFirstScreen(std::shared_ptr<ModelContainer> container, QObject *parent = nullptr);
    ~HistoryFirstScreen() override;

    // Reads, unless a read was made or is on its way, and follows the store
    // from here on.
    void start();
    // Whether a screen opened now with `query` shows a first screenful
    // read ahead.
    bool answers(const HistoryListing::Query &query) const { return firstRowsOf(query).has_value(); }

signals:
    // A newer read arrived.
    void updated();

private:
    friend class HistoryListModel;
    // What a read kept: the first rows of `key`'s list, read on `day`, and
    // how many rows the whole list has.
    struct Read {
        HistoryListing::SortKey key = HistoryListing::SortKey::recent;
        QDate day;
        std::shared_ptr<const HistoryListModel::Snapshot> snapshot;
        std::vector<HistoryListing::Row> rows;
        size_t total = 0;
    };
    // The first screenful for a screen opened with `query`, every row after
    // it not read; none when nothing read ahead answers it.
    std::optional<HistoryListModel::Arrangement> firstRowsOf(const HistoryListing::Query &query) const;
    void onDidSave(const QStringList &entities, const QList<quimo::PersistentIdentifier> &ids);
    void schedule();
    void read();
    static QCoro::Task<void> run(QPointer<HistoryFirstScreen> self, quint64 generation, std::shared_ptr<ModelContainer> container,
                                 HistoryListing::Query query);

    std::shared_ptr<ModelContainer> m_container;
    QString m_storeIdentifier;
    QString m_home;
    std::optional<Read> m_read;
    quint64 m_generation = 0;
    bool m_scheduled = false;
    bool m_started = false;
};

} // namespace quimo
