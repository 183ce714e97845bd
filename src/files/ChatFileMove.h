#pragma once

#include "FileAccessError.h"

#include "store/ChatFileMoveData.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <expected>
#include <optional>
#include <vector>

namespace quimo {

// Why a checked move failed: one of the move's own refusals, or (with no
// `failure`) the gate's refusal (257) or a file-system error (errno, e.g. 17
// when the destination appeared before the rename).
struct ChatFileMoveError {
    enum class Failure { invalidPath, sourceChanged, destinationUnavailable, unsupportedFile };

    std::optional<Failure> failure;
    FileAccessError underlying;

    static ChatFileMoveError of(Failure f) { return {f, {}}; }
    static ChatFileMoveError of(const FileAccessError &e) { return {std::nullopt, e}; }
    static ChatFileMoveError of(const FileOpError &e) { return {std::nullopt, FileAccessError::fromFileOp(e)}; }

    bool is(Failure f) const { return failure == f; }
    // The errno of a file-system error, the gate's 257, or 0 for a Failure.
    int code() const { return failure ? 0 : underlying.code; }
    QString localizedDescription() const;
    bool operator==(const ChatFileMoveError &) const = default;
};

// A validated, vault-backed move of one file or folder that never overwrites
// anything and never leaves the source's file system. `prepare` checks both
// ends, records who the source is, picks a free name and backs the source up;
// the caller journals the move; `perform` checks everything again and renames
// without replacing. Both are synchronous and may take long (folder walks,
// copies): run them off the main thread.
struct ChatFileMove : ChatFileMoveData {
    using Failure = ChatFileMoveError::Failure;
    using Result = std::expected<void, ChatFileMoveError>;

    ChatFileMove() = default;
    // A move built elsewhere (the undo of a journalled move).
    explicit ChatFileMove(const ChatFileMoveData &data) : ChatFileMoveData(data) {}

    // The canonical form of a path that may take part in a move: absolute
    // after "~" expansion, free of "..", crossing no symbolic link, allowed
    // by the gate inside one of `roots`, and outside our own data folder
    // (which holds the vault). Anything else is invalidPath.
    static std::expected<QString, ChatFileMoveError> validatedPath(const QString &path, const QStringList &roots);

    // `destination` is a full path, or an existing folder to move into (unless
    // `expectedDestinationDirectory` is given: then it is the full path and
    // its parent must be that folder).
    // `earlier` are moves made before in the same run: an item one of them
    // moved, unchanged since, keeps that move's backup (its first backup
    // shows it as it was) and is not copied again.
    static std::expected<ChatFileMove, ChatFileMoveError>
    prepare(const QString &source, const QString &destination, const QStringList &roots,
            const std::optional<QString> &expectedDestinationDirectory = std::nullopt,
            const std::vector<ChatFileMoveData> &earlier = {});

    // Checks both paths, the destination folder and the source's identity,
    // date and size again, then renames without replacing. Moves the item or
    // changes nothing.
    Result perform(const QStringList &roots) const;

    // Where the forbidden places lie: nothing inside them is ever a source or
    // a destination.
    static QStringList forbiddenPlaces();
};

} // namespace quimo
