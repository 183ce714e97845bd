#include "DurableSortMove.h"

#include "core/AppPaths.h"
#include "files/ApprovedRoots.h"
#include "tools/ToolExecutor.h"
#include "tools/ToolJson.h"

#include <QFileInfo>

namespace quimo::agent::DurableSortMove {

// Literal texts: the service reads them as they stand.
QString invalidCommand()
{
    return QStringLiteral(R"({"error":"Invalid move command. Use move_file with source and destination."})");
}
QString optionsOrTooFewPaths()
{
    return QStringLiteral(R"({"error":"Move requires source and destination paths without options."})");
}
QString severalSourcesNeedAFolder()
{
    return QStringLiteral(R"({"error":"Multiple sources require an existing destination folder."})");
}

QString moveLimitReached()
{
    return QStringLiteral(
        R"({"error":"Move refused: this sort has made as many moves as one sort may. Leave the remaining files in place and call respond with what was done."})");
}

namespace {

// One move within a run's allowance: each move made spends one, and a file
// moved earlier in the run keeps its first backup.
DurableSortMoveResult moveWithin(const QString &source, const QString &destination,
                                 const std::vector<ProjectSnapshot> &projects, const RunScope &run,
                                 const DurableMove &mover, const CancellationToken &cancel, int &allowed,
                                 std::vector<ChatFileMoveData> &earlier)
{
    if (allowed <= 0)
        return {moveLimitReached(), {}, std::nullopt};
    DurableMoveRequest request;
    request.input = json{{"source", toStd(source)}, {"destination", toStd(destination)}};
    request.projects = projects;
    request.expectedEpoch = run.epoch;
    request.members = run.members;
    request.earlierMoves = earlier;
    request.renamesNeedNamingRule = run.renamesNeedNamingRule;
    DurableMoveResult moved = mover.execute(request, cancel);
    DurableSortMoveResult result{moved.output, {}, moved.recordFailure};
    if (moved.receipt) {
        --allowed;
        earlier.push_back(*moved.receipt);
        result.receipts.push_back(std::move(*moved.receipt));
    }
    return result;
}

} // namespace

DurableSortMoveResult execute(const json &input, const std::vector<ProjectSnapshot> &projects, const RunScope &run,
                              const DurableMove &mover, const CommandReader &reader, const CancellationToken &cancel)
{
    const QString command = ToolJson::string(input, "command").value_or(ToolJson::string(input, "cmd").value_or(QString()));

    const QString home = AppPaths::home();
    const QStringList roots = ApprovedRoots::expandedPaths();
    const QString expanded = reader.expandCommandPaths(command, home, roots.isEmpty() ? home : roots.first());
    if (reader.forbiddenCommandScalar(expanded))
        return {invalidCommand(), {}, std::nullopt};
    const auto words = reader.tokenizeForArgv(expanded);
    if (!words || words->isEmpty() || words->first() != QLatin1String("mv"))
        return {invalidCommand(), {}, std::nullopt};
    QStringList operands = words->mid(1);
    if (!operands.isEmpty() && operands.first() == QLatin1String("--"))
        operands.removeFirst();
    if (operands.size() < 2 ||
        std::any_of(operands.begin(), operands.end(), [](const QString &o) { return o.startsWith(QLatin1Char('-')); }))
        return {optionsOrTooFewPaths(), {}, std::nullopt};
    const QString destination = operands.takeLast();
    if (operands.size() > 1 && !QFileInfo(destination).isDir())
        return {severalSourcesNeedAFolder(), {}, std::nullopt};

    DurableSortMoveResult result;
    QStringList lines;
    int allowed = run.movesAllowed;
    std::vector<ChatFileMoveData> earlier = run.earlierMoves;
    for (const QString &source : operands) {
        DurableSortMoveResult moved = moveWithin(source, destination, projects, run, mover, cancel, allowed, earlier);
        lines << moved.output;
        for (ChatFileMove &receipt : moved.receipts)
            result.receipts.push_back(std::move(receipt));
        if (moved.recordFailure) {
            result.recordFailure = moved.recordFailure;
            break;
        }
    }
    result.output = lines.join(QLatin1Char('\n'));
    return result;
}

DurableSortMoveResult moveFile(const QString &source, const QString &destination,
                               const std::vector<ProjectSnapshot> &projects, const RunScope &run,
                               const DurableMove &mover, const CancellationToken &cancel)
{
    int allowed = run.movesAllowed;
    std::vector<ChatFileMoveData> earlier = run.earlierMoves;
    return moveWithin(source, destination, projects, run, mover, cancel, allowed, earlier);
}

} // namespace quimo::agent::DurableSortMove

namespace quimo::agent {

QString ToolCommandReader::expandCommandPaths(const QString &command, const QString &home, const QString &workDir) const
{
    return ToolExecutor::expandCommandPaths(command, home, workDir);
}

std::optional<char32_t> ToolCommandReader::forbiddenCommandScalar(const QString &command) const
{
    return ToolExecutor::forbiddenCommandScalar(command);
}

std::optional<QStringList> ToolCommandReader::tokenizeForArgv(const QString &command) const
{
    return ToolExecutor::tokenizeForArgv(command);
}

} // namespace quimo::agent
