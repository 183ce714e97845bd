#pragma once

#include "service/QuimoResponse.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QUuid>

#include <memory>

namespace quimo {

class ModelContainer;

// Undoing one move the chat made: the chat-move journal gives the reverse
// move of the move's history row, the file goes back as a checked move that
// never overwrites (the inbox watcher told to ignore it), and the journal is
// closed; any failure puts the row back to finished and is only logged.
class ChatMoveUndo
{
public:
    virtual ~ChatMoveUndo();
    // True when the file was moved back and its row closed as undone.
    virtual QCoro::Task<bool> undoMove(MovedFile move) = 0;
    // The history rows among `ids` that are closed as undone (from this
    // transcript or elsewhere, History for one); none when nothing can tell.
    virtual QCoro::Task<QSet<QUuid>> undoneMoves(QList<QUuid> ids);
};

// The journal-backed undo over the application's store.
class JournalChatMoveUndo : public ChatMoveUndo
{
public:
    explicit JournalChatMoveUndo(std::shared_ptr<ModelContainer> container);
    QCoro::Task<bool> undoMove(MovedFile move) override;
    QCoro::Task<QSet<QUuid>> undoneMoves(QList<QUuid> ids) override;

private:
    std::shared_ptr<ModelContainer> m_container;
};

} // namespace quimo
