/*
 * Runs one sort from request to answer. handleToolChat owns a SortRunState for the length of the
 * run and hands it by reference through the phases: the first request, the rounds of tool calls,
 * the final turn and the finishing of the answer. The state's helpers record moves, ration them
 * and turn an error into a result that still lists what was moved. A run counts as stopped when it
 * is cancelled or when the content access epoch is no longer the one it was tied to at the start.
 */
#include "SortAgent.h"

#include "DurableMove.h"
#include "SortRunPhases.h"

#include "core/Async.h"
#include "core/Log.h"
#include "files/CanonicalPath.h"
#include "files/ContentAccessEpoch.h"
#include "service/ProxyClient.h"

#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace quimo::agent {

// ---- the run state's helpers

bool SortRunState::stopped() const
{
    return cancelled() || ContentAccessEpoch::current() != epoch;
}

// Brings the run's records in line with one completed move. renameMap is keyed by bare name, so a
// file that goes from a.pdf to b.pdf to c.pdf leaves two entries, a.pdf to b.pdf and b.pdf to
// c.pdf.
void SortRunState::recordMove(const ChatFileMove &receipt)
{
    executedMoves.push_back(receipt);
    ++movesCarriedOut;
    ++movesByRound[roundIndex];
    renameMap.insert(lastComponent(receipt.source), lastComponent(receipt.destination));
    vaultBackups.append(VaultBackupInfo{receipt.source, receipt.vaultFilename, receipt.isLargeFile, receipt.fileSize});
    if (activeFilePath && comparisonPath(*activeFilePath) == comparisonPath(receipt.source))
        activeFilePath = receipt.destination;
    // What the tools may read and move follows the file to where it is now.
    files.follow(receipt);
    if (operation)
        operation->moved(receipt.source, receipt.destination, receipt.device, receipt.inode);
}

std::optional<QString> SortRunState::instruction() const
{
    // As the arrival flow writes it, ahead of the file's lines: one
    // instruction for the file, or one for every file of a group.
    static const QRegularExpression said(
        QStringLiteral("^The user said(?: ONE instruction for all \\d+ files)?: \"(.*)\"\n(?:Follow the user's instruction "
                       "for this file\\.|Apply the instruction to every file below\\.)$"),
        QRegularExpression::MultilineOption | QRegularExpression::DotMatchesEverythingOption |
            QRegularExpression::InvertedGreedinessOption);
    // The quantifiers are lazy here, so the capture ends at the first quote followed by one of the
    // two closing sentences. Quotes and line breaks inside the instruction stay part of it.
    const QRegularExpressionMatch match = said.match(request.message);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

bool SortRunState::renamesNeedNamingRule() const
{
    // Only an explicit false goes further; an unset value counts as renaming allowed. With
    // renaming off, "rename it" answers false, while "put it in Taxes" or a message without an
    // instruction answers true.
    if (context.renamingEnabled != false)
        return false;
    // The person may ask for a name: "rename it", "name it after the
    // client", "call it lease.pdf", "title it ...".
    static const QRegularExpression asksForName(
        QStringLiteral("\\b(re)?nam(e|es|ed|ing)\\b|\\bcall (it|this|them|the file|the files)\\b|\\btitled?\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const auto said = instruction();
    return !said || !asksForName.match(*said).hasMatch();
}

int SortRunState::movesAllowed() const
{
    // The smaller of what the round and the run have left, but not below zero: with 3 left in the
    // round and 1 in the run the answer is 1. value() gives 0 for a round without a move yet.
    return std::max(0, std::min(kMovesPerRound - movesByRound.value(roundIndex), kMovesPerRun - movesCarriedOut));
}

std::vector<ChatFileMoveData> SortRunState::backupsSoFar() const
{
    std::vector<ChatFileMoveData> backups = request.priorBackups;
    backups.insert(backups.end(), executedMoves.begin(), executedMoves.end());
    return backups;
}

// Wraps an error together with the moves and folders already made. They are not undone here, so
// the caller needs their receipts.
SortRunError SortRunState::failure(ProxyError error) const
{
    SortRunError out;
    out.error = std::move(error);
    out.receipts = executedMoves;
    out.vaultBackups = vaultBackups;
    for (const ChatFileMove &m : executedMoves)
        out.executedMoveIDs.push_back(m.id);
    out.renameMap = renameMap;
    for (const CreatedItem &c : createdItems)
        out.createdFolders << c.path;
    return out;
}

double millisecondsSince(SortRunState::Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(SortRunState::Clock::now() - start).count();
}

void logTiming(const SortRunState &run, const QString &rest)
{
    Log::timing(run.traceID, rest);
}

QString comparisonPath(const QString &path)
{
    // Composing to NFC makes an é written as one code point equal to one written as e plus an
    // accent. RunFiles::follow goes by its own key instead, which keeps such twins apart.
    return CanonicalPath::standardize(path).normalized(QString::NormalizationForm_C);
}

// ---- the run

namespace {

// The initial active path: the rest of the first non-empty line that reads
// "Current location: ..." once trimmed.
std::optional<QString> currentLocation(const QString &message)
{
    static const QString prefix = QStringLiteral("Current location: ");
    for (const QString &line : message.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(prefix))
            return trimmed.mid(prefix.size());
    }
    return std::nullopt;
}

QCoro::Task<SortRunOutcome> run(SortRunState &state, const SortAgentServices &services)
{
    const SortRunRequest &request = state.request;
    state.traceID = request.sortTraceID.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    state.epoch = request.originatingSortEpoch.value_or(ContentAccessEpoch::current());
    // A request that carries an epoch is held to it: if access changed before this point, the run
    // ends as cancelled before its files are looked at.
    if (ContentAccessEpoch::current() != state.epoch)
        co_return std::unexpected(state.failure(ProxyError::cancelled()));

    // The message names the file escaped onto one line; the run follows
    // the file itself, as it is spelled on disk.
    state.activeFilePath = currentLocation(request.message);
    if (state.activeFilePath)
        if (const auto file = DurableMove::fileNamed(*state.activeFilePath, request.activeSortPaths))
            state.activeFilePath = file;
    // Built before the first wait, so the identities are those the files had as the run began.
    state.files = RunFiles(request.activeSortPaths);
    {
        const QStringList paths = request.activeSortPaths;
        auto capture = runOnWorker([paths] { return SortPlan::members(paths); });
        auto members = co_await capture;
        // A failed capture leaves state.members empty, and the run goes on with a first request
        // that has no member list or listings.
        if (members)
            state.members = std::move(*members);
    }

    auto body = co_await SortPhases::assembleFirstRequest(state);
    if (!body)
        co_return std::unexpected(state.failure(body.error()));
    auto rounds = co_await SortPhases::runRounds(state, std::move(body->data), services);
    if (!rounds)
        co_return std::unexpected(state.failure(rounds.error()));

    // finish reads the response that finalTurn may store, so it has to come second.
    co_await SortPhases::finalTurn(state);
    co_return SortPhases::finish(state);
}

} // namespace

SortAgent::SortAgent(SortAgentServices services)
    : m_services(std::move(services))
{
    // Calling an empty std::function throws, so a caller that leaves the tools or the reader empty
    // gets the defaults.
    if (!m_services.tools)
        m_services.tools = [](QString name, json input, ToolExecutionContext context) {
            return ToolExecutor::executeAsync(std::move(name), std::move(input), std::move(context));
        };
    if (!m_services.reader)
        m_services.reader = std::make_shared<ToolCommandReader>();
}

QCoro::Task<SortRunOutcome> SortAgent::handleToolChat(SortRunRequest request, SortOperationContext *operation,
                                                      CancellationToken cancel) const
{
    // The state lives in this coroutine's frame, which lasts across the waits below, so the phases
    // can hold it by reference.
    SortRunState state;
    state.request = std::move(request);
    state.operation = operation;
    state.cancel = cancel;
    state.runStart = SortRunState::Clock::now();

    SortRunOutcome outcome = co_await run(state, m_services);

    // The service's copies of files sent in this run are released however
    // the run ended; a cancelled run's own token would stop the release
    // before it was sent.
    co_await ProxyClient::cleanupFileAttachments(state.attachments, state.request.actionType, CancellationToken());
    if (outcome)
        logTiming(state, QStringLiteral("complete ms=%1 moved=%2")
                             .arg(millisecondsSince(state.runStart), 0, 'f', 0)
                             .arg(state.executedMoves.size()));
    if (m_services.phaseTimes)
        m_services.phaseTimes(state.times);
    co_return outcome;
}

SortAgentCall SortAgent::call() const
{
    return [this](SortRunRequest request, SortOperationContext *operation, CancellationToken cancel) {
        return handleToolChat(std::move(request), operation, std::move(cancel));
    };
}

} // namespace quimo::agent
