// The end of a sort run: one final request when the rounds ended without an
// answer, and the answer finished from what really happened on disk.

#include "SortRunPhases.h"

#include "StreamEvents.h"

#include "service/ModelService.h"
#include "service/ProxyClient.h"

namespace quimo::agent::SortPhases {

namespace {

std::optional<QuimoResponse> respondOf(const json &input)
{
    auto parsed = ModelService::parseRespondTool(input);
    return parsed ? std::optional<QuimoResponse>(std::move(*parsed)) : std::nullopt;
}

// A failure at any step gives no answer instead of an error, so the moves already made still reach
// the caller through finish as a normal result.
QCoro::Task<std::optional<QuimoResponse>> finalStreamed(SortRunState &run)
{
    // Works on a copy: the closing instruction goes into this request only, and run.input stays as
    // the rounds left it.
    json items = run.input.is_array() ? run.input : json::array();
    items.push_back(json{{"type", "message"},
                         {"role", "developer"},
                         {"content", "Loop exhausted. Call respond now. Only claim actions that actually succeeded in "
                                     "tool results."}});
    auto body = streamedBody(run, items);
    if (!body)
        co_return std::nullopt;
    auto answer = co_await ProxyClient::streamSort(std::move(*body), run.request.actionType, run.cancel);
    if (!answer)
        co_return std::nullopt;
    // Follows the last respond call with an object as arguments; an object that respondOf can't
    // read resets it. It counts only once the completed event has been seen, so a stream that
    // stops short gives nothing.
    std::optional<QuimoResponse> pending;
    bool completed = false;
    const std::function<Step(const std::vector<StreamEvents::Event> &)> take =
        [&](const std::vector<StreamEvents::Event> &events) -> Step {
        for (const StreamEvents::Event &event : events) {
            if (const auto *done = std::get_if<StreamEvents::FunctionCallDone>(&event)) {
                if (done->name != QLatin1String("respond"))
                    continue;
                // With exceptions off, broken JSON gives a discarded value, which isn't an object,
                // so such a call leaves pending as it was.
                const json arguments = json::parse(done->arguments.toStdString(), nullptr, false);
                if (arguments.is_object())
                    pending = respondOf(arguments);
            } else if (std::holds_alternative<StreamEvents::ResponseCompleted>(event)) {
                completed = true;
            }
        }
        return {};
    };
    if (auto read = co_await readEvents(answer->body, take); !read)
        co_return std::nullopt;
    co_return completed ? pending : std::nullopt;
}

QCoro::Task<std::optional<QuimoResponse>> finalPlain(SortRunState &run)
{
    auto body = plainBody(run, QStringLiteral("loop_exhausted"));
    if (!body)
        co_return std::nullopt;
    auto answer = co_await ProxyClient::postWithRetries(ProxyClient::endpoint(QStringLiteral("/v2/sort")),
                                                        std::move(*body), run.request.actionType, run.cancel);
    if (!answer)
        co_return std::nullopt;
    auto parsed = ModelService::parseSortResponse(answer->body);
    if (!parsed)
        co_return std::nullopt;
    std::optional<QuimoResponse> out;
    for (const json &block : parsed->content) {
        // Defaulting to json() keeps the lookup from throwing when a field is missing or isn't a
        // string; the comparison then simply fails to match. The is_object test has to come first,
        // because value() throws on other kinds of JSON.
        if (!block.is_object() || block.value("type", json()) != "tool_use" || block.value("name", json()) != "respond")
            continue;
        const auto input = block.find("input");
        if (input != block.end() && input->is_object())
            out = respondOf(*input);
    }
    co_return out;
}

} // namespace

QCoro::Task<void> finalTurn(SortRunState &run)
{
    // Rounds that already ended with an answer need no further request.
    if (run.finalResponse)
        co_return;
    const auto start = SortRunState::Clock::now();
    // (No co_await inside a conditional expression: GCC 12 miscompiles it.)
    std::optional<QuimoResponse> answer;
    if (run.streamed)
        answer = co_await finalStreamed(run);
    else
        answer = co_await finalPlain(run);
    run.finalResponse = std::move(answer);
    // Time and round are counted whether or not an answer came, since the request was attempted
    // either way.
    run.times.service += SortRunState::Clock::now() - start;
    ++run.times.rounds;
}

ToolChatResult finish(SortRunState &run)
{
    QuimoResponse answer;
    if (run.finalResponse) {
        answer = *run.finalResponse;
        answer.deleted.reset();
        // The guard is given the number of moves really made. Its version replaces the answer only
        // if it changed the voice.
        const QuimoResponse guarded = ModelService::applyHallucinationGuard(answer, run.movesCarriedOut);
        if (guarded.voice != answer.voice)
            answer = guarded;
    } else {
        // lastRespondVoice stands in when there is no final response, and the fixed sentence when
        // that is empty too.
        answer.voice = run.lastRespondVoice.isEmpty() ? QStringLiteral("Quimo couldn't process that. Try again.")
                                                      : run.lastRespondVoice;
    }

    // What the answer shows as done is what the run's own receipts and tools
    // confirm, never the service's claim.
    if (run.executedMoves.empty()) {
        answer.moved.reset();
        answer.renamed.reset();
    } else {
        QList<MovedFile> moved;
        QList<RenamedFile> renamed;
        // A receipt from /in/a.pdf to /docs/b.pdf gives a moved entry for b.pdf, from /in to
        // /docs, and a renamed entry from a.pdf to b.pdf. If the name is kept, only the moved
        // entry is made. A file moved twice appears twice, once per receipt.
        for (const ChatFileMove &m : run.executedMoves) {
            moved.append(MovedFile{lastComponent(m.destination), parentOf(m.source), parentOf(m.destination),
                                   lastComponent(m.source), m.id});
            if (lastComponent(m.source) != lastComponent(m.destination))
                renamed.append(RenamedFile{lastComponent(m.source), lastComponent(m.destination), m.destination});
        }
        answer.moved = moved;
        if (renamed.isEmpty())
            answer.renamed.reset();
        else
            answer.renamed = renamed;
    }
    if (run.createdItems.isEmpty())
        answer.created.reset();
    else
        answer.created = run.createdItems;

    ToolChatResult result;
    result.reply = answer.voice;
    result.structured = answer;
    result.vaultBackups = run.vaultBackups;
    result.responseHeaders = run.responseHeaders;
    result.renameMap = run.renameMap;
    result.toolCallCount = 0;
    result.movesRecorded = true;
    for (const ChatFileMove &m : run.executedMoves)
        result.executedMoveIDs.push_back(m.id);
    result.refusedMoves = run.refusedMoves;
    return result;
}

} // namespace quimo::agent::SortPhases
