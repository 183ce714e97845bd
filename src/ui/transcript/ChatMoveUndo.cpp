/*
 * Puts a file moved by the chat back where it came from and tells which moves have been undone
 * already. The journal hands out the reverse move, a worker performs it, and the journal then
 * closes the row or, on failure, cancels the undo. Callers get only a yes or no, or a set of ids;
 * the reasons for failures go to the log.
 */
#include "ChatMoveUndo.h"

#include "arrival/InboxWatcher.h"
#include "core/Async.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "files/ChatFileMove.h"
#include "store/ChatMoveJournal.h"
#include "tools/ToolExecutor.h"

namespace quimo {

ChatMoveUndo::~ChatMoveUndo() = default;

// An undoer that keeps no journal knows of no undone moves.
QCoro::Task<QSet<QUuid>> ChatMoveUndo::undoneMoves(QList<QUuid>) { co_return {}; }

QCoro::Task<QSet<QUuid>> JournalChatMoveUndo::undoneMoves(QList<QUuid> ids)
{
    if (ids.isEmpty() || !m_container)
        co_return {};
    ChatMoveJournal journal(m_container);
    auto asking = journal.undoneChatMoves(std::move(ids));
    const auto undone = co_await asking;
    if (!undone) {
        Log::info(QStringLiteral("ChatView"), QStringLiteral("undone moves unreadable: ") + undone.error().description());
        co_return {};
    }
    co_return *undone;
}

JournalChatMoveUndo::JournalChatMoveUndo(std::shared_ptr<ModelContainer> container) : m_container(std::move(container)) {}

QCoro::Task<bool> JournalChatMoveUndo::undoMove(MovedFile move)
{
    if (!move.historyEntryId || !m_container)
        co_return false;
    const QUuid id = *move.historyEntryId;
    // One journal per undo: its calls run one after another on its own actor.
    ChatMoveJournal journal(m_container);
    QString failure;
    {
        auto asking = journal.chatMoveForUndo(id);
        const auto reverse = co_await asking;
        if (!reverse) {
            failure = reverse.error().description();
        } else if (!*reverse) {
            // The journal has no reverse move to give, so there is nothing to perform or cancel.
            co_return false;
        } else {
            const ChatFileMove back(**reverse);
            auto moving = runOnWorker([back]() -> std::expected<void, QString> {
                // Announced before the move, since the watcher may notice the file as soon as it
                // lands. If the move fails the announcement is withdrawn, or it would stay in
                // place for a file that never came.
                InboxWatcher::expectSelfWrite(back.destination);
                const auto done = back.perform(ToolExecutor::loadApprovedExpandedPaths());
                if (!done) {
                    InboxWatcher::forgetSelfWrite(back.destination);
                    return std::unexpected(done.error().localizedDescription());
                }
                return {};
            });
            const auto moved = co_await moving;
            if (!moved) {
                failure = moved.error();
            } else {
                auto finishing = journal.finishChatUndo(id);
                const auto finished = co_await finishing;
                if (finished) {
                    // Posted only once the row is closed, so whoever reads the journal in answer
                    // finds the undo finished.
                    NotificationCenter::instance().post(QStringLiteral("QuimoFileChange"));
                    co_return true;
                }
                failure = finished.error().description();
            }
        }
    }
    // Reached by every failure above, with its reason in `failure`.
    auto cancelling = journal.cancelChatUndo(id);
    co_await cancelling;
    Log::info(QString(), QStringLiteral("chat undo failed: ") + failure);
    co_return false;
}

} // namespace quimo
