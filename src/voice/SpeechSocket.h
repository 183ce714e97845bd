#pragma once

#include "core/Async.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <deque>
#include <optional>

class QWebSocket;

namespace quimo {

// One message of the speech socket, or its end.
struct SpeechSocketMessage {
    enum class Kind { text, data, closed };
    Kind kind = Kind::closed;
    QString text; // the text frame, or the reason the socket ended
};

// The speech socket's messages in order, awaited one at a time. Once the
// socket has closed or failed, every further wait yields `closed`.
class SpeechSocketInbox : public QObject
{
    Q_OBJECT
public:
    explicit SpeechSocketInbox(QWebSocket *socket);

    QCoro::Task<SpeechSocketMessage> next();

private:
    void push(SpeechSocketMessage message);

    QPointer<QWebSocket> m_socket;
    std::deque<SpeechSocketMessage> m_queue;
    std::optional<OneShot<SpeechSocketMessage>> m_waiter;
    bool m_closed = false;
};

} // namespace quimo
