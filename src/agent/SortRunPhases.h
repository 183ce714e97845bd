#pragma once

#include "SortAgent.h"
#include "SortRunState.h"
#include "StreamEvents.h"

#include <QByteArray>

#include <expected>
#include <functional>
#include <memory>

// The phases of one sort run, each in its own file; the run (SortAgent.cpp)
// calls them in order over one SortRunState.
namespace quimo::agent::SortPhases {

using Step = std::expected<void, ProxyError>;

// Evidence and context: the folder tree, bounded listings and references, the
// members, the excerpts, the vocabulary, the earlier conversation and the
// context; the transport form is fixed. Returns the first request's body.
QCoro::Task<std::expected<Bytes, ProxyError>> assembleFirstRequest(SortRunState &run);

// The rounds from the first request until the run's answer is known, the
// plan was carried out or the round limit was reached.
QCoro::Task<Step> runRounds(SortRunState &run, QByteArray firstBody, const SortAgentServices &services);

// One round's tool calls, answered in order and handed back into the
// conversation. Fails with the cancellation of a refused move, or at once
// when a move's record could not be written.
QCoro::Task<Step> answerToolCalls(SortRunState &run, const SortAgentServices &services);

// A validated terminal plan carried out; leaves the final answer set, or
// fails at once when a move's record could not be written (the moves made
// before it stay with the run).
QCoro::Task<Step> executePlan(SortRunState &run, SortPlan::Validated plan, SortRunState::Clock::time_point planStart,
                              const SortAgentServices &services);

// The final request when the rounds ended without an answer; never fails.
QCoro::Task<void> finalTurn(SortRunState &run);
// The finished answer and the run's result.
ToolChatResult finish(SortRunState &run);

// Every event of a streamed answer, in order, handed to `take` until the
// body ends; the first failure (the transport's, the framing's or one that
// `take` returns) ends the reading.
QCoro::Task<Step> readEvents(std::shared_ptr<ByteStream> body,
                             std::function<Step(const std::vector<StreamEvents::Event> &)> take);

// Bodies of the later requests, and the checks before each.
std::expected<QByteArray, ProxyError> streamedBody(const SortRunState &run, const json &input);
std::expected<QByteArray, ProxyError> plainBody(const SortRunState &run, const std::optional<QString> &retryKind);

} // namespace quimo::agent::SortPhases
