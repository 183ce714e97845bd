#pragma once

#include "DurableMove.h"

#include <QString>
#include <QStringList>

#include <limits>
#include <optional>
#include <vector>

namespace quimo::agent {

// How the file tools read a command line. The command tool lives in the
// tools layer, which installs its own reader; this layer only asks.
class CommandReader
{
public:
    virtual ~CommandReader() = default;
    // "~", "$HOME" and "${HOME}" expanded.
    virtual QString expandCommandPaths(const QString &command, const QString &home, const QString &workDir) const = 0;
    // The first character outside the command tool's allowed set, if any.
    virtual std::optional<char32_t> forbiddenCommandScalar(const QString &command) const = 0;
    // Words with quote handling and no shell; nothing when it can't be split.
    virtual std::optional<QStringList> tokenizeForArgv(const QString &command) const = 0;
};

// The command reading of the file tools' own command tool.
class ToolCommandReader final : public CommandReader
{
public:
    QString expandCommandPaths(const QString &command, const QString &home, const QString &workDir) const override;
    std::optional<char32_t> forbiddenCommandScalar(const QString &command) const override;
    std::optional<QStringList> tokenizeForArgv(const QString &command) const override;
};

// The run a sort move belongs to: its epoch, its files, the moves it made
// so far and how many more it may make.
struct RunScope {
    quint64 epoch = 0;
    RunMembers members;
    std::vector<ChatFileMoveData> earlierMoves;
    int movesAllowed = std::numeric_limits<int>::max();
    bool renamesNeedNamingRule = false; // DurableMoveRequest's
};

struct DurableSortMoveResult {
    QString output; // a refusal, or one line per source joined with line feeds
    std::vector<ChatFileMove> receipts;
    // A move's record could not be written (DurableMoveResult's): the
    // sources after it were not tried, and the run stops.
    std::optional<QString> recordFailure;
};

// The service's "mv" commands of a sort run, never run in a shell: parsed,
// every form but a plain move of files refused, and each source moved as one
// durable move with the run's epoch and members.
namespace DurableSortMove {

DurableSortMoveResult execute(const json &input, const std::vector<ProjectSnapshot> &projects, const RunScope &run,
                              const DurableMove &mover, const CommandReader &reader,
                              const CancellationToken &cancel = {});

// One move given as values (move_file): the same durable move, with the
// names exactly as written, never read as command text.
DurableSortMoveResult moveFile(const QString &source, const QString &destination,
                               const std::vector<ProjectSnapshot> &projects, const RunScope &run,
                               const DurableMove &mover, const CancellationToken &cancel = {});

QString invalidCommand();
QString optionsOrTooFewPaths();
QString severalSourcesNeedAFolder();
QString moveLimitReached();

} // namespace DurableSortMove
} // namespace quimo::agent
