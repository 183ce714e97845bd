/*
 * Turns a web socket's signals into a sequence that a coroutine awaits message by message. The
 * handlers push each frame, which goes straight to a waiting next() or else into a queue. The
 * first end recorded shuts out later pushes.
 */
#include "SpeechSocket.h"

#include <QWebSocket>

namespace quimo {

SpeechSocketInbox::SpeechSocketInbox(QWebSocket *socket) : m_socket(socket)
{
    using Kind = SpeechSocketMessage::Kind;
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this](const QString &text) { push({Kind::text, text}); });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &) { push({Kind::data, {}}); });
    connect(socket, &QWebSocket::disconnected, this, [this] {
        push({Kind::closed, m_socket ? m_socket->errorString() : QStringLiteral("closed")});
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this](QAbstractSocket::SocketError) {
        push({Kind::closed, m_socket ? m_socket->errorString() : QStringLiteral("failed")});
    });
}

void SpeechSocketInbox::push(SpeechSocketMessage message)
{
    if (m_closed)
        return;
    if (message.kind == SpeechSocketMessage::Kind::closed)
        m_closed = true;
    if (m_waiter) {
        auto waiter = std::move(*m_waiter);
        // Cleared before the resume, so a next() called by the resumed coroutine can store its own
        // waiter.
        m_waiter.reset();
        waiter.resume(std::move(message));
        return;
    }
    m_queue.push_back(std::move(message));
}

QCoro::Task<SpeechSocketMessage> SpeechSocketInbox::next()
{
    // Queued messages go first, so frames received before the end are still delivered.
    if (!m_queue.empty()) {
        SpeechSocketMessage message = std::move(m_queue.front());
        m_queue.pop_front();
        co_return message;
    }
    if (m_closed)
        co_return SpeechSocketMessage{SpeechSocketMessage::Kind::closed, QStringLiteral("closed")};
    OneShot<SpeechSocketMessage> waiter;
    // There is one slot: a second next() during a wait would replace the first waiter.
    m_waiter = waiter;
    co_return co_await waiter;
}

} // namespace quimo
