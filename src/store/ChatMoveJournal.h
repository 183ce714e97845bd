#pragma once

#include "ChatFileMoveData.h"
#include "DataStoreError.h"
#include "ProjectSnapshot.h"
#include "StoreActor.h"

#include "core/Async.h"
#include "model/HistoryEntry.h"
#include "model/HistoryEnums.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QStringList>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quimo {

// Why a journal or undo operation did not go ahead.
struct ChatMoveJournalError {
    enum class Code {
        fileNoSuchFile,      // no such open row, or its file is not where the step needs it
        fileReadCorruptFile, // the file at the destination is not the journalled file
        invalidPath,         // a path outside the approved folders, or in a protected place
        transferRefused,     // the access gate refuses the transfer (257)
        fileSystem,          // the file's attributes could not be read (errno in `posixCode`)
        store,               // a fetch or save failed (`storeError`)
    };

    Code code = Code::store;
    int posixCode = 0;
    std::optional<DataStoreError> storeError;

    static ChatMoveJournalError of(Code code, int posixCode = 0) { return {code, posixCode, std::nullopt}; }
    static ChatMoveJournalError fromStore(const ObjectStoreError &e) { return {Code::store, 0, DataStoreError::fromStore(e)}; }
    // The platform codes callers know: 4, 259, 257; the errno for file-system errors.
    int errorCode() const;
    QString description() const;
};

// What the journal needs of the file-access layer, which lives above the
// store: the approved roots and the checks of a path and of a transfer. The
// application installs the implementation; without one no path passes and
// no undo is offered. Implementations must be thread-safe. The identity of a
// file is captured through DataStoreFileServices.
class ChatMoveJournalServices
{
public:
    virtual ~ChatMoveJournalServices();
    // Approved folders, inboxes and the stash folder as absolute paths.
    virtual QStringList approvedRoots() const = 0;
    // The canonical path, or nothing when the path may not take part in a move.
    virtual std::optional<QString> validatedPath(const QString &path, const QStringList &roots) const = 0;
    virtual bool permitsTransfer(const QString &source, const QString &destination) const = 0;

    static void install(std::shared_ptr<const ChatMoveJournalServices> services);
    static std::shared_ptr<const ChatMoveJournalServices> installed();
};

// Where the moved file of a finished chat move is now.
struct ChatMoveFileLocation {
    QString path;
    quint64 device = 0; // file system id
    quint64 inode = 0;
    bool stable = true;
    bool committed = false;
    bool operator==(const ChatMoveFileLocation &) const = default;
};

// The journal of chat moves and their undo, as synchronous calls over one
// model context. Rows are history rows whose ruleType holds the marker
// "chat_transaction" (a move; pending while open) or "chat_undo_pending" (an
// undo under way).
class ChatMoveJournalCore
{
public:
    template <typename T>
    using Result = std::expected<T, ChatMoveJournalError>;

    explicit ChatMoveJournalCore(ModelContext &context);

    Result<void> beginChatMove(const ChatFileMoveData &move, const std::optional<ProjectSnapshot> &project);
    Result<void> finishChatMove(const QUuid &id);
    Result<void> cancelChatMove(const QUuid &id);
    // The runner's rename did not happen (refused, or failed without change):
    // the open row is closed whatever became of the file meanwhile. Its
    // backup goes with it only when the file is still as journalled.
    Result<void> refuseChatMove(const QUuid &id);
    // Settles every open row that another process began (a row of this one
    // belongs to a move that may be running right now), and leaves none open:
    // a row whose file is as journalled in neither place is settled by the
    // place that holds the same item, changed since, else closed as refused.
    Result<void> recoverPendingChatMoves();
    Result<void> annotateChatMoves(const std::vector<QUuid> &ids, RoutingTrigger trigger, ConfidenceLevel confidence,
                                   const std::optional<QString> &voiceResponse);

    Result<std::optional<ChatFileMoveData>> chatMoveForUndo(const QUuid &id);
    Result<void> finishChatUndo(const QUuid &id);
    Result<void> cancelChatUndo(const QUuid &id);
    Result<std::vector<ChatMoveFileLocation>> notificationUndoFiles(const std::vector<QUuid> &ids);
    Result<void> markUndone(const QUuid &historyEntryId);
    // Which of the rows are closed as undone, by whichever screen undid them.
    Result<QSet<QUuid>> undoneChatMoves(const QList<QUuid> &ids);

    // Whether the item at the path (not following a link) is the row's item:
    // file system id and inode; for a file the recorded size and modification
    // time within a microsecond, for a folder its birth time where recorded.
    static bool chatMoveIdentityMatches(const QString &path, const HistoryEntry &entry);

    // Whether the item at the path (not following a link) is the row's
    // item, changed or not: file system id and inode, a file or folder.
    static bool holdsJournalledItem(const QString &path, const HistoryEntry &entry);

    // Wall-clock time of the operations.
    void setNow(std::function<Instant()> now) { m_now = std::move(now); }
    // Lets recovery settle rows this process began too, as the next start
    // would: how a test stands for a crash and a restart.
    static void setRecoversOwnMovesForTesting(bool recovers);

private:
    // The row of an open move (pending, not undone), or nothing.
    Result<std::optional<HistoryEntry>> openMove(const QUuid &id);
    Result<void> recoverRow(HistoryEntry &row);
    void closeRefused(HistoryEntry &row);
    void settleLanded(HistoryEntry &row, const QString &path);
    Instant now() const { return m_now ? m_now() : Instant::now(); }
    Result<std::optional<HistoryEntry>> fetch(const QUuid &id);
    Result<void> save(ModelContext::Durability durability = ModelContext::Durability::synced);

    ModelContext &m_context;
    std::function<Instant()> m_now;
};

// The journal as an actor: one serial executor and one context per instance.
// The runner makes one instance per move and calls begin, finish or cancel on
// it; the housekeeping makes its own for recovery.
class ChatMoveJournal
{
public:
    template <typename T>
    using Task = QCoro::Task<std::expected<T, ChatMoveJournalError>>;

    explicit ChatMoveJournal(std::shared_ptr<ModelContainer> modelContainer);
    ~ChatMoveJournal();
    ChatMoveJournal(const ChatMoveJournal &) = delete;
    ChatMoveJournal &operator=(const ChatMoveJournal &) = delete;

    Task<void> beginChatMove(ChatFileMoveData move, std::optional<ProjectSnapshot> project);
    Task<void> finishChatMove(QUuid id);
    Task<void> cancelChatMove(QUuid id);
    Task<void> recoverPendingChatMoves();
    Task<void> annotateChatMoves(std::vector<QUuid> ids, RoutingTrigger trigger, ConfidenceLevel confidence,
                                 std::optional<QString> voiceResponse);
    Task<std::optional<ChatFileMoveData>> chatMoveForUndo(QUuid id);
    Task<void> finishChatUndo(QUuid id);
    Task<void> cancelChatUndo(QUuid id);
    Task<std::vector<ChatMoveFileLocation>> notificationUndoFiles(std::vector<QUuid> ids);
    Task<void> markUndone(QUuid historyEntryId);
    Task<QSet<QUuid>> undoneChatMoves(QList<QUuid> ids);

private:
    template <typename F>
    auto perform(F job) { return m_actor.perform(std::move(job)); }

    StoreActor<ChatMoveJournalCore> m_actor;
};

} // namespace quimo
