// The rounds of a sort run: reading each answer in either transport form,
// the round's outcome, the conversation that is resent, and the round limit.

#include "SortRunPhases.h"

#include "StreamEvents.h"
#include "TurnState.h"

#include "core/Log.h"
#include "service/ModelService.h"
#include "service/ProxyClient.h"

#include <QRandomGenerator>

namespace quimo::agent::SortPhases {

namespace {

// Counts model rounds, while roundIndex starts at 0, so the last round has index 13.
constexpr int kRoundLimit = 14;

const QString kRefusal = QStringLiteral("I couldn't safely finish that sort. Your files haven't been moved.");
const QString kReminder =
    QStringLiteral("You returned no tool call and no response; continue with a tool call or respond now.");

ProxyError fromWire(const WireError &error)
{
    return ProxyError::decodingError(error.text());
}

// Gives the first header whose name matches in any letter case. The fallback word is only there
// for the timing log.
QString headerOr(const HeaderList &headers, const char *name)
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(value);
    return QStringLiteral("unavailable");
}

// The streamed answer of one round, read to its end.
QCoro::Task<Step> readStream(SortRunState &run, ProxyClient::StreamedAnswer answer)
{
    logTiming(run, QStringLiteral("headers round=%1 ms=%2 request=%3 server=%4")
                       .arg(run.roundIndex + 1)
                       .arg(millisecondsSince(run.roundStart), 0, 'f', 0)
                       .arg(headerOr(answer.answer.headers, "X-Quimo-Trace-Id"),
                            headerOr(answer.answer.headers, "Server-Timing")));
    for (const auto &[key, value] : answer.answer.headers)
        if (QString::fromUtf8(key).toLower().startsWith(QLatin1String("x-quimo")))
            run.responseHeaders.insert(QString::fromUtf8(key), QString::fromUtf8(value));

    // Blocks of the previous round are dropped before reading, so a stream that fails can't leave
    // old calls behind to be taken for new ones.
    run.answerBlocks.clear();
    bool completed = false;
    // Rewrites each finished function call as a tool_use block, the shape the plain transport
    // delivers, so readBlocks can serve both. Returning an error makes readEvents stop reading.
    const std::function<Step(const std::vector<StreamEvents::Event> &)> take =
        [&](const std::vector<StreamEvents::Event> &events) -> Step {
        for (const StreamEvents::Event &event : events) {
            if (const auto *done = std::get_if<StreamEvents::FunctionCallDone>(&event)) {
                // Parsing with exceptions off gives a discarded value for broken JSON, which is
                // not an object. The call is then kept with empty arguments, so its id can still
                // be answered. The log line leaves the content out.
                json arguments = json::parse(done->arguments.toStdString(), nullptr, false);
                if (!arguments.is_object()) {
                    Log::info(QString(), QStringLiteral("Sort tool argument validation failed; content omitted"));
                    arguments = json::object();
                }
                run.answerBlocks.push_back(
                    json{{"type", "tool_use"}, {"id", toStd(done->callId)}, {"name", toStd(done->name)}, {"input", arguments}});
            } else if (std::holds_alternative<StreamEvents::ResponseCompleted>(event)) {
                completed = true;
            } else if (std::holds_alternative<StreamEvents::StreamError>(event)) {
                return std::unexpected(ProxyError::upstreamError());
            }
        }
        return {};
    };
    if (auto read = co_await readEvents(answer.body, take); !read)
        co_return read;
    // A stream can end cleanly and still lack its completion event. The calls gathered so far may
    // be only part of the answer, so the error returned here keeps runRounds from reaching
    // readBlocks.
    if (!completed) {
        Log::info(QStringLiteral("ChatEngine"),
                  QStringLiteral("sort stream ended WITHOUT response.completed — truncated turn, refusing to act on it"));
        co_return std::unexpected(ProxyError::upstreamError());
    }
    co_return Step{};
}

// One request sent and its answer read into the round's blocks.
QCoro::Task<Step> exchange(SortRunState &run, QByteArray body)
{
    const auto start = SortRunState::Clock::now();
    // Counted before the request is sent, so a round that fails is included.
    ++run.times.rounds;
    if (run.streamed) {
        // Both branches add to the service time before they return, on failure as well as on
        // success. For a stream that covers reading the whole body, not just waiting for the
        // headers.
        auto answer = co_await ProxyClient::streamSort(std::move(body), run.request.actionType, run.cancel);
        if (!answer) {
            run.times.service += SortRunState::Clock::now() - start;
            co_return std::unexpected(answer.error());
        }
        auto read = co_await readStream(run, std::move(*answer));
        run.times.service += SortRunState::Clock::now() - start;
        co_return read;
    }
    auto answer = co_await ProxyClient::postWithRetries(ProxyClient::endpoint(QStringLiteral("/v2/sort")), std::move(body),
                                                        run.request.actionType, run.cancel);
    run.times.service += SortRunState::Clock::now() - start;
    if (!answer)
        co_return std::unexpected(answer.error());
    for (auto it = answer->headers.begin(); it != answer->headers.end(); ++it)
        if (it.key().startsWith(QLatin1String("X-Quimo")))
            run.responseHeaders.insert(it.key(), it.value());
    // The plain answer arrives whole, so it needs no completion check like the streamed one. A
    // body that can't be parsed becomes a decoding error and ends the run.
    auto parsed = ModelService::parseSortResponse(answer->body);
    if (!parsed)
        co_return std::unexpected(fromWire(parsed.error()));
    run.answerBlocks = std::move(parsed->content);
    co_return Step{};
}

// The round's calls and its respond answer, from the blocks.
void readBlocks(SortRunState &run)
{
    // Turns the blocks into the calls to run and, kept apart from them, the final response.
    // Malformed blocks are skipped without an error, so a round can end up with neither; runRounds
    // then sends its reminder.
    run.toolCalls.clear();
    for (const json &block : run.answerBlocks) {
        if (!block.is_object() || block.value("type", json()) != "tool_use")
            continue;
        const auto id = block.find("id");
        const auto name = block.find("name");
        // Without a string id and name a call could be neither run nor matched to an answer, so
        // the block is passed over.
        if (id == block.end() || !id->is_string() || name == block.end() || !name->is_string())
            continue;
        const auto in = block.find("input");
        const json input = in != block.end() && in->is_object() ? *in : json::object();
        const QString toolName = fromStd(name->get<std::string>());
        if (toolName == QLatin1String("respond")) {
            // A respond call never joins the tool calls. If its input can't be parsed it is
            // dropped, and if several parse, the last one wins.
            if (auto response = ModelService::parseRespondTool(input)) {
                run.lastRespondVoice = response->voice;
                run.finalResponse = std::move(*response);
            }
            continue;
        }
        run.toolCalls.push_back(SortToolCall{fromStd(id->get<std::string>()), toolName, input});
    }
    logTiming(run, QStringLiteral("model round=%1 ms=%2")
                       .arg(run.roundIndex + 1)
                       .arg(millisecondsSince(run.roundStart), 0, 'f', 0));
}


// Appends the input just sent to the history: a string is wrapped as a user message, and the items
// of an array are added one by one. The input itself stays as it was, so the caller must replace
// it afterwards or it would be sent twice.
void moveInputToHistory(SortRunState &run)
{
    if (run.input.is_string())
        run.history.push_back(json{{"role", "user"}, {"content", run.input}});
    else if (run.input.is_array())
        for (const json &item : run.input)
            run.history.push_back(item);
}

} // namespace

QCoro::Task<Step> readEvents(std::shared_ptr<ByteStream> body,
                             std::function<Step(const std::vector<StreamEvents::Event> &)> take)
{
    StreamEvents::Reader reader;
    for (;;) {
        auto piece = co_await body->next();
        if (!piece)
            co_return std::unexpected(piece.error());
        // An empty piece marks the end of the body. The reader is then told to finish, and the
        // events this yields still go through the callback before the loop ends, so a closing
        // event held back until then isn't lost.
        auto events = *piece ? reader.feed(QByteArrayView((*piece)->data)) : reader.finish();
        if (!events)
            co_return std::unexpected(events.error());
        if (auto step = take(*events); !step)
            co_return step;
        if (!*piece)
            co_return Step{};
    }
}

// Sends the new input beside the history instead of merging the two; moveInputToHistory shifts the
// old input across between rounds. The context is left out unless it serialises to an object.
std::expected<QByteArray, ProxyError> streamedBody(const SortRunState &run, const json &input)
{
    json body = json::object();
    body["input"] = input;
    body["history"] = run.history;
    const json context = run.context.toJson();
    if (context.is_object())
        body["context"] = context;
    // Serialising throws when a string is not valid UTF-8, which a file name can cause. The
    // exception becomes an ordinary error, so it doesn't escape into the coroutine.
    try {
        return QByteArray::fromStdString(body.dump());
    } catch (const json::exception &e) {
        return std::unexpected(ProxyError::decodingError(QString::fromUtf8(e.what())));
    }
}

std::expected<QByteArray, ProxyError> plainBody(const SortRunState &run, const std::optional<QString> &retryKind)
{
    auto body = ModelService::buildSortRequest(run.context, run.messages, false, retryKind, run.activeFilePath);
    if (!body)
        return std::unexpected(fromWire(body.error()));
    return *body;
}

// Each pass sends a body, reads the blocks and then takes the first case that fits: a plan, a
// final response, tool calls, or an empty answer. Only the last two can lead to another round. The
// order matters, because a plan mixed with anything else must be refused before any tool runs. At
// the round limit, or after a second empty answer, it returns without setting a final response.
QCoro::Task<Step> runRounds(SortRunState &run, QByteArray firstBody, const SortAgentServices &services)
{
    QByteArray body = std::move(firstBody);
    for (;;) {
        if (run.stopped())
            co_return std::unexpected(ProxyError::cancelled());
        if (auto sent = co_await exchange(run, std::move(body)); !sent)
            co_return sent;
        readBlocks(run);

        const auto plans = std::count_if(run.toolCalls.begin(), run.toolCalls.end(),
                                         [](const SortToolCall &c) { return c.name == QLatin1String("apply_sort_plan"); });
        // A plan is carried out only when it is the round's sole call and no respond came with it.
        // One plan next to a move_file call makes two calls, so it falls through to the refusal
        // below.
        if (plans == 1 && run.toolCalls.size() == 1 && !run.finalResponse) {
            // Validation against the run's members and directory references comes before
            // execution, so a plan that fails it ends in the refusal with no file touched.
            auto plan = SortPlan::validate(run.toolCalls.front().input, run.members, run.directoryReferences, true);
            if (!plan) {
                run.finalResponse = QuimoResponse::voiceOnly(kRefusal);
                co_return Step{};
            }
            co_return co_await executePlan(run, std::move(*plan), SortRunState::Clock::now(), services);
        }
        if (plans > 0) {
            run.finalResponse = QuimoResponse::voiceOnly(kRefusal);
            co_return Step{};
        }
        // A respond answer ends the run before answerToolCalls is reached, so other calls from the
        // same round are not carried out.
        if (run.finalResponse)
            co_return Step{};

        if (!run.toolCalls.empty()) {
            // The assistant's blocks are added before the calls are answered, so they come ahead
            // of anything answerToolCalls appends to the messages.
            if (!run.streamed)
                run.messages.push_back(json{{"role", "assistant"}, {"content", run.answerBlocks}});
            if (auto answered = co_await answerToolCalls(run, services); !answered)
                co_return answered;
            // Index 11 is round 12, and adding 2 gives 13, the number of the round about to start.
            // The warning thus goes out with the requests for rounds 13 and 14, the last two.
            if (run.roundIndex == 11 || run.roundIndex == 12) {
                const QString warning = TurnState::toolBudgetWarning(run.roundIndex + 2, kRoundLimit, false);
                if (run.streamed)
                    run.followUp.push_back(json{{"type", "message"}, {"role", "developer"}, {"content", toStd(warning)}});
                else
                    run.messages.push_back(json{{"role", "user"}, {"content", toStd(warning)}});
            }
            if (run.streamed) {
                // Keeps the conversation in order: the input just answered goes into the history,
                // then the calls it led to, and the follow-up items become the next input.
                // Swapping these steps would put the calls ahead of the question.
                moveInputToHistory(run);
                for (const SortToolCall &call : run.toolCalls) {
                    QString arguments = QStringLiteral("{}");
                    // If the arguments can't be serialised, "{}" stays in place, so the call still
                    // appears in the history under its id.
                    try {
                        arguments = fromStd(call.input.dump());
                    } catch (const json::exception &) {
                    }
                    run.history.push_back(json{{"type", "function_call"},
                                               {"call_id", toStd(call.id)},
                                               {"name", toStd(call.name)},
                                               {"arguments", toStd(arguments)}});
                }
                run.input = json(std::move(run.followUp));
                // A moved-from container has no guaranteed contents, so it is cleared before the
                // next round adds to it.
                run.followUp.clear();
            }
        } else if (!run.reminderSent) {
            if (run.streamed) {
                moveInputToHistory(run);
                run.input = json::array({json{{"type", "message"}, {"role", "user"}, {"content", toStd(kReminder)}}});
            } else {
                run.messages.push_back(json{{"role", "assistant"}, {"content", run.answerBlocks}});
                run.retryKind = QStringLiteral("no_respond");
            }
            run.reminderSent = true;
        } else {
            const QStringList &lines = ModelService::fallbackLines();
            // The upper bound is exclusive, so the index stays within the list. It relies on the
            // list not being empty.
            run.lastRespondVoice = lines.at(qsizetype(QRandomGenerator::global()->bounded(quint32(lines.size()))));
            co_return Step{}; // the final turn
        }

        // Advance.
        if (run.roundIndex + 1 == kRoundLimit)
            co_return Step{}; // the final turn
        ++run.roundIndex;
        // The clock restarts before the body is built, so the round timings in the log include
        // that work. The build is also added to the context time on its own.
        run.roundStart = SortRunState::Clock::now();
        const auto buildStart = SortRunState::Clock::now();
        auto next = run.streamed ? streamedBody(run, run.input) : plainBody(run, run.retryKind);
        run.times.context += SortRunState::Clock::now() - buildStart;
        if (!next)
            co_return std::unexpected(next.error());
        body = std::move(*next);
    }
}

} // namespace quimo::agent::SortPhases
