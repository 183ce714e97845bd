#pragma once

#include "AgentServices.h"

#include "core/CancellationToken.h"
#include "core/Json.h"
#include "files/ChatFileMove.h"
#include "model/Instant.h"
#include "store/ProjectSnapshot.h"

#include <QHash>
#include <QString>

#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <vector>

namespace quimo::agent {

// Who the caller expects the source file to be.
struct SourceIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    std::optional<Instant> modifiedAt;
    bool operator==(const SourceIdentity &) const = default;
};

// Which file a run member is: its file system id and inode, as captured when
// it became a member (zero when nothing was there).
struct MemberIdentity {
    quint64 filesystemId = 0;
    quint64 inode = 0;
    bool operator==(const MemberIdentity &) const = default;
};

// The files a run may move, by their canonical paths byte for byte (see
// DurableMove::memberKey) and who each of them is. A run that moves only what
// it was given passes its members with every move; a source outside them, or
// another file under a member's name, is refused.
using RunMembers = QHash<QString, MemberIdentity>;

// One move request and what the caller captured when its work began.
struct DurableMoveRequest {
    json input; // "source" and "destination", both texts
    std::vector<ProjectSnapshot> projects;
    std::optional<SourceIdentity> expectedIdentity;
    std::optional<quint64> expectedEpoch;
    std::optional<QString> expectedDestinationDirectory;
    bool requireExpectedIdentity = false;
    std::optional<QString> expectedAccount;
    std::optional<RunMembers> members;
    // The moves this run made so far: a file one of them moved, unchanged
    // since, is not copied into the vault again.
    std::vector<ChatFileMoveData> earlierMoves;
    // Renaming on arrival is off and the person did not ask for a new name:
    // a move that renames is refused unless a naming scheme of one of
    // `projects` rules the folder it lands in.
    bool renamesNeedNamingRule = false;
};

struct DurableMoveResult {
    QString output;                       // the success line or a compact {"error": ...} object
    std::optional<ChatFileMove> receipt;  // present exactly when the file moved
    // The move's record could not be written, so the file was not moved:
    // why, as a person reads it ("the disk is full"). Whoever asked for the
    // move stops there; no other road may move the file instead.
    std::optional<QString> recordFailure;
};

// The one operation through which every move of the agents passes: refuse a
// request that is no longer wanted, back the source up into the vault, write
// a pending journal row before the file is touched, rename without replacing,
// then close the row (or delete it when the file did not move). A crash at
// any point leaves a row that the journal's recovery settles at the next
// start. It blocks (backup copies, store saves): call it off the main thread.
class DurableMove
{
public:
    // Points between the steps, for the caller that follows the move's
    // progress. Returning false abandons the move on the spot, exactly as a
    // crash would at that point (no clean-up at all).
    enum class Stage { prepared, journalled, renamed };
    using StageHook = std::function<bool(Stage, const ChatFileMove &)>;

    DurableMove(std::shared_ptr<const ProjectToolContainer> container, std::shared_ptr<const AccountSource> account);

    // Never fails outward: every failure is folded into `output`. `onMoved`
    // is told of the move (source, destination, identity) on the calling
    // thread once the file landed, before the journal closes.
    DurableMoveResult execute(const DurableMoveRequest &request, const CancellationToken &cancel = {},
                              const std::function<void(const ChatFileMove &)> &onMoved = {}) const;

    void setStageHookForTesting(StageHook hook) { m_stageHook = std::move(hook); }

    // "QUIMO_MV_OK::" and an identifier made once per process: the start of
    // every success line, so that callers tell a completed move from an error.
    static QString successSentinel();
    static QString successLine(const QString &destination);
    // {"error":"<message>"}, compact, written by the JSON library.
    static QString errorObject(const QString &message);
    static bool isSuccess(const QString &output) { return output.startsWith(successSentinel()); }

    // The key of a path for run membership: canonical, exactly as spelled.
    // Two names that differ only in their Unicode form are two files.
    static std::optional<QString> memberKey(const QString &path);
    // The members as the paths are now on disk.
    static RunMembers membersOf(const QStringList &paths);
    // The name on disk that a service's path means: the path itself when
    // something is there, else the one entry of its folder whose name has
    // the same Unicode form. Only a candidate: membership admits it or not.
    // The path is the move's source, "~" expanded as the request came in.
    static QString onDiskSpelling(const QString &path);
    // Which of `files` (paths as spelled on disk) the service means by
    // `named`: the service knows names only as the request wrote them, each
    // escaped onto one line (FileName::oneLine), with or without "~" for
    // the home folder. The escaping is one-to-one, so at most one file
    // matches. Nothing when none does.
    static std::optional<QString> fileNamed(const QString &named, const QStringList &files);

    // The project whose canonical root contains the canonical destination;
    // the longest root wins, the earliest on equal length. Roots and the
    // destination are "~"-expanded before they are canonicalised.
    static std::optional<ProjectSnapshot> projectFor(const QString &destination,
                                                     const std::vector<ProjectSnapshot> &projects);

    static QString cancellationMessage();
    static QString renamingOffMessage();
    // What a person reads when a move's record could not be written, `why`
    // in the store's words ("the disk is full"): "Quimo couldn't record this
    // move, so nothing was moved: the disk is full.", or after earlier moves
    // that `stopped` (what the moving was part of: "sorting").
    static QString notRecordedMessage(const QString &why, bool movedBefore, const QString &stopped);
    // The answer the service gets for the move whose record failed, and for
    // every later move of the same request, which is refused without being
    // tried: nothing more moves once one record could not be written.
    static QString notRecordedAnswer(const QString &why);
    static QString refusedAfterNotRecordedAnswer(const QString &why);

private:
    struct Journal;
    // Runs one journal call on the journal's context, opened once over the
    // current container and shared by the moves of this object one call at
    // a time (opening a store per move would cost more than the move).
    template <typename F>
    auto withJournal(const std::shared_ptr<ModelContainer> &container, F call) const;

    std::shared_ptr<const ProjectToolContainer> m_container;
    std::shared_ptr<const AccountSource> m_account;
    std::shared_ptr<Journal> m_journal;
    StageHook m_stageHook;
};

} // namespace quimo::agent
