#pragma once

#include "FirstChatInventory.h"

#include "core/Async.h"
#include "service/ProxyError.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <expected>
#include <memory>

namespace quimo::chat {

// The guided first chat's read-only look at a sampled folder: one request
// over the chat stream with no history and no tools to run, answered by
// exactly one "respond" call that moves, renames and creates nothing. The
// spoken overview comes back, cleaned and at most 900 characters; anything
// else is a failure. The request is no turn of any thread.
namespace FirstChatOverview {

inline constexpr int kPreferenceLimit = 1500;
inline constexpr int kAnswerLimit = 900;

// The prompt sent for a sample and the user's grouping preference (its
// first 1,500 characters).
QString prompt(const FirstChatInventory &inventory, const QString &preference);
// The whole body: input, empty history, tool revision 2 and a reduced context.
QByteArray body(const FirstChatInventory &inventory, const QString &preference, const QDateTime &now);

QCoro::Task<std::expected<QString, ProxyError>> request(FirstChatInventory inventory, QString preference,
                                                        std::shared_ptr<const agent::AccountSource> accounts,
                                                        CancellationToken cancel = {});

} // namespace FirstChatOverview
} // namespace quimo::chat
