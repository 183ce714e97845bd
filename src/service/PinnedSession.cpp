#include "PinnedSession.h"

#include "PinnedCertificateValidator.h"
#include "ServiceConfig.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>

namespace quimo {
namespace detail {

struct Exchange {
    HttpRequestSpec spec;
    Clock *clock = nullptr;

    // Touched on the network thread only.
    QPointer<QNetworkReply> reply;
    bool headDelivered = false;
    bool pinChecked = false; // a check of this reply's connection passed
    bool pinRefused = false;
    int handshakes = 0;
    bool timedOut = false;
    bool cancelled = false;
    bool resendRefused = false; // the network layer wanted to send the request again
    std::optional<QString> tooLarge; // which cap the answer passed
    qint64 bodyCap = 0;              // set with the head
    qint64 bodyReceived = 0;
    Clock::Duration lastActivity{};
    CancellationToken idleStop;

    std::atomic<bool> cancelRequested{false};
    OneShot<std::expected<HttpHead, ProxyError>> head;

    std::mutex mutex;
    std::deque<QByteArray> chunks;
    qint64 queued = 0;   // bytes in chunks
    bool paused = false; // reading stopped until the reader takes some
    bool ended = false;
    std::optional<ProxyError> error;
    std::optional<OneShotSignal> waiter;

    void push(QByteArray chunk, bool end, std::optional<ProxyError> failure)
    {
        std::optional<OneShotSignal> wake;
        {
            std::lock_guard lock(mutex);
            queued += chunk.size();
            if (!chunk.isEmpty())
                chunks.push_back(std::move(chunk));
            if (end) {
                ended = true;
                error = std::move(failure);
            }
            wake = std::exchange(waiter, std::nullopt);
        }
        if (wake)
            wake->resume({});
    }
};

} // namespace detail

namespace {

using detail::Exchange;

// The body of one request, readable once. Qt's HTTP layer sends a request
// again, byte for byte, when its connection closes before any answer; a
// service that read it may have acted on it already, and the copy carries the
// old time stamp and signature. To send again it must rewind the body: this
// body refuses once any of it was read, so the attempt ends as a transport
// error and the caller's own rules (a fresh, newly signed attempt, or none)
// decide.
class OnceReadBody : public QIODevice
{
public:
    OnceReadBody(QByteArray bytes, std::function<void()> onRefusal)
        : m_bytes(std::move(bytes)), m_onRefusal(std::move(onRefusal))
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }
    bool seek(qint64 position) override
    {
        // Forward, or back to the start while nothing was taken.
        if (position < pos() || position > m_bytes.size()) {
            if (!(position == 0 && !m_read))
                return refuse();
        }
        return QIODevice::seek(position);
    }
    bool reset() override { return m_read ? refuse() : QIODevice::seek(0); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, m_bytes.size() - pos());
        if (n <= 0)
            return m_bytes.isEmpty() ? 0 : -1;
        std::memcpy(data, m_bytes.constData() + pos(), size_t(n));
        m_read = true;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    bool refuse()
    {
        if (m_onRefusal)
            std::exchange(m_onRefusal, {})();
        return false;
    }
    const QByteArray m_bytes;
    std::function<void()> m_onRefusal;
    bool m_read = false;
};

std::atomic<Clock *> idleClock{nullptr};

Clock &currentIdleClock()
{
    Clock *clock = idleClock.load();
    return clock ? *clock : Clock::system();
}

struct Session {
    QThread thread;
    QObject *context = nullptr;
    QNetworkAccessManager *manager = nullptr;
    std::atomic<bool> running{false};
    // Set (network thread) when a reply ended with no answer before its
    // connection was checked: that connection may be in the pool unchecked.
    bool poolSuspect = false;
};

QNetworkAccessManager *makeManager(QObject *context)
{
    auto *manager = new QNetworkAccessManager(context);
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return manager;
}

// Replaces the manager, and with it the pool of kept-alive connections, so that
// no further request can go over a connection whose check never ran. (Clearing
// the pool in place would stall the manager's replies still in progress.) The
// old manager goes once its last reply has.
void replaceManager(Session &s)
{
    QNetworkAccessManager *old = s.manager;
    s.manager = makeManager(s.context);
    const auto replies = old->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
    if (replies.isEmpty()) {
        old->deleteLater();
        return;
    }
    auto remaining = std::make_shared<qsizetype>(replies.size());
    for (QNetworkReply *reply : replies)
        QObject::connect(reply, &QObject::destroyed, old, [old, remaining] {
            if (--*remaining == 0)
                old->deleteLater();
        });
}

void shutDown();

Session &session()
{
    static Session *s = [] {
        auto *created = new Session;
        created->thread.setObjectName(QStringLiteral("app.quimo.proxy"));
        created->thread.start();
        created->context = new QObject;
        created->context->moveToThread(&created->thread);
        QMetaObject::invokeMethod(
            created->context,
            [created] { created->manager = makeManager(created->context); },
            Qt::BlockingQueuedConnection);
        created->running = true;
        if (QCoreApplication::instance())
            qAddPostRoutine(shutDown);
        return created;
    }();
    return *s;
}

// At application exit: the manager goes with its thread; the session is not
// made again afterwards.
void shutDown()
{
    Session &s = session();
    if (!s.running.exchange(false))
        return;
    QMetaObject::invokeMethod(
        s.context,
        [&s] {
            s.manager = nullptr;
            delete s.context; // the managers with it
            s.context = nullptr;
        },
        Qt::BlockingQueuedConnection);
    s.thread.quit();
    s.thread.wait();
}

// The cause a person can act on of a connection that failed (`answerBegun`:
// after the answer's head came), where there is one.
ProxyError::Cause causeOf(QNetworkReply::NetworkError code, bool answerBegun)
{
    using Cause = ProxyError::Cause;
    switch (code) {
    case QNetworkReply::RemoteHostClosedError:
        return answerBegun ? Cause::droppedPartway : Cause::droppedBeforeAnswer;
    case QNetworkReply::ConnectionRefusedError:
        return Cause::refused;
    case QNetworkReply::HostNotFoundError:
        return Cause::addressNotFound;
    case QNetworkReply::UnknownNetworkError: // an unreachable network, as the network layer tells it (among rarer failures)
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return Cause::offline;
    default:
        return Cause::none;
    }
}

ProxyError failureOf(const Exchange &exchange, QNetworkReply *reply)
{
    if (exchange.tooLarge)
        return ProxyError::answerTooLarge(*exchange.tooLarge);
    if (exchange.pinRefused)
        return ProxyError::transport(QNetworkReply::SslHandshakeFailedError,
                                     QStringLiteral("the server's certificate chain is not pinned"));
    if (exchange.timedOut && !exchange.headDelivered)
        return ProxyError::transport(QNetworkReply::TimeoutError,
                                     QStringLiteral("the answer's head did not arrive in time"));
    if (exchange.timedOut)
        return ProxyError::transport(QNetworkReply::TimeoutError, QStringLiteral("the request timed out"));
    if (exchange.cancelled)
        return ProxyError::cancelled();
    if (exchange.resendRefused)
        return ProxyError::transport(QNetworkReply::RemoteHostClosedError,
                                     QStringLiteral("the connection closed before any answer came"),
                                     ProxyError::Cause::droppedBeforeAnswer);
    return ProxyError::transport(reply->error(), reply->errorString(), causeOf(reply->error(), exchange.headDelivered));
}

void touch(Exchange &exchange)
{
    exchange.lastActivity = exchange.clock->now();
}

// Ends the exchange with answerTooLarge; nothing more of the answer is read.
void refuseAsTooLarge(Exchange &exchange, QNetworkReply *reply, const QString &what)
{
    exchange.tooLarge = what;
    reply->abort();
}

// Counts body bytes taken from the reply against the cap; false (and the
// exchange refused) past it.
bool admit(Exchange &exchange, QNetworkReply *reply, qint64 bytes)
{
    exchange.bodyReceived += bytes;
    if (exchange.bodyReceived <= exchange.bodyCap)
        return true;
    refuseAsTooLarge(exchange, reply, QStringLiteral("the body passed %1 bytes").arg(exchange.bodyCap));
    return false;
}

void deliverHead(Exchange &exchange, QNetworkReply *reply)
{
    if (exchange.headDelivered || exchange.tooLarge)
        return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    HttpHead head;
    head.isHttp = true;
    head.status = status.toInt();
    head.headers = reply->rawHeaderPairs();
    // Only a success may be as large as the endpoint's answers; anything else
    // is an error text at most.
    const bool success = head.status >= 200 && head.status <= 299;
    exchange.bodyCap = success ? exchange.spec.maxBodyBytes
                               : qMin(exchange.spec.maxBodyBytes, AnswerLimits::kSmallReply);
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    if (declared.isValid() && declared.toLongLong() > exchange.bodyCap) {
        refuseAsTooLarge(exchange, reply,
                         QStringLiteral("the declared length %1 passes %2 bytes")
                             .arg(declared.toLongLong())
                             .arg(exchange.bodyCap));
        return;
    }
    // Set only now: the network layer's side of the reply exists once the
    // head has arrived, and a size set before is lost on the way.
    reply->setReadBufferSize(AnswerLimits::kReadBuffer);
    exchange.headDelivered = true;
    exchange.head.resume(std::move(head));
}

// Moves what the reply holds to the reader, as long as the reader's window
// has room; when it has none, reading pauses (and with it the network, once
// the reply's own bounded buffer is full) until the reader takes some.
void readBody(Exchange &exchange, QNetworkReply *reply)
{
    deliverHead(exchange, reply);
    // Before the status is known the bytes stay in the reply.
    if (!exchange.headDelivered || exchange.tooLarge)
        return;
    for (;;) {
        const qint64 available = reply->bytesAvailable();
        if (available <= 0)
            return;
        qint64 room = 0;
        {
            std::lock_guard lock(exchange.mutex);
            room = AnswerLimits::kStreamWindow - exchange.queued;
            exchange.paused = room <= 0;
        }
        if (room <= 0)
            return;
        QByteArray bytes = reply->read(qMin(room, available));
        if (!admit(exchange, reply, bytes.size()))
            return;
        exchange.push(std::move(bytes), false, std::nullopt);
    }
}

// Network-level failures (and ours: cancel, pin, time-out) end the exchange
// with a transport error; statuses of an HTTP answer are not failures here.
bool isTransportFailure(QNetworkReply *reply)
{
    const auto error = reply->error();
    if (error == QNetworkReply::NoError)
        return false;
    return int(error) < 200 || !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

void finish(const std::shared_ptr<Exchange> &exchange)
{
    QNetworkReply *reply = exchange->reply;
    if (!reply)
        return;
    exchange->idleStop.cancel();
    exchange->reply = nullptr;
    reply->deleteLater();
    if (!exchange->pinChecked && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        session().poolSuspect = true;
    if (!isTransportFailure(reply) && !exchange->tooLarge) {
        deliverHead(*exchange, reply);
        if (!exchange->headDelivered && !exchange->tooLarge) {
            exchange->bodyCap = exchange->spec.maxBodyBytes;
            exchange->headDelivered = true;
            exchange->head.resume(HttpHead{}); // an answer without an HTTP status
        }
        // What is left: no more than the reply's read buffer.
        QByteArray rest = exchange->tooLarge ? QByteArray() : reply->readAll();
        if (!exchange->tooLarge && admit(*exchange, reply, rest.size())) {
            exchange->push(std::move(rest), true, std::nullopt);
            return;
        }
    }
    ProxyError error = failureOf(*exchange, reply);
    if (!exchange->headDelivered) {
        exchange->headDelivered = true;
        exchange->head.resume(std::unexpected(error));
    }
    const bool keepRest = !exchange->tooLarge && reply->isOpen();
    exchange->push(keepRest ? reply->read(AnswerLimits::kReadBuffer) : QByteArray(), true, error);
}

QCoro::Task<> watchIdle(std::shared_ptr<Exchange> exchange)
{
    const auto timeout = std::chrono::duration_cast<Clock::Duration>(exchange->spec.idleTimeout);
    CancellationToken stop = exchange->idleStop;
    Clock *clock = exchange->clock;
    for (;;) {
        if (stop.isCancelled())
            co_return;
        const auto now = clock->now();
        {
            // Held back for a slow reader: the server is not the one idle.
            std::lock_guard lock(exchange->mutex);
            if (exchange->paused)
                exchange->lastActivity = now;
        }
        const auto deadline = exchange->lastActivity + timeout;
        if (now >= deadline) {
            if (exchange->reply) {
                exchange->timedOut = true;
                exchange->reply->abort();
            }
            co_return;
        }
        if (!co_await clock->sleep(deadline - now, stop))
            co_return;
    }
}

// Building the TLS configuration reads the system's anchors from disk: keep
// it while the configured pins and anchors stay the same (network thread only).
QSslConfiguration tlsConfiguration(const PinnedCertificateValidator &validator, const ServiceConfig &config)
{
    static std::optional<ServiceConfig> cachedFor;
    static QSslConfiguration cached;
    if (!cachedFor || cachedFor->pins != config.pins || cachedFor->extraCaCertificates != config.extraCaCertificates) {
        cached = validator.interruptingConfiguration();
        cachedFor = config;
    }
    return cached;
}

void start(const std::shared_ptr<Exchange> &exchange)
{
    Session &s = session();
    if (exchange->cancelRequested || !s.manager) {
        exchange->headDelivered = true;
        exchange->head.resume(std::unexpected(ProxyError::cancelled()));
        exchange->push({}, true, ProxyError::cancelled());
        return;
    }
    if (std::exchange(s.poolSuspect, false))
        replaceManager(s);
    const HttpRequestSpec &spec = exchange->spec;
    QNetworkRequest request(spec.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // HTTP/1.1 only: the pin check then always precedes the first request
    // byte of a connection.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    const ServiceConfig config = ServiceConfig::current();
    const PinnedCertificateValidator validator(config);
    request.setSslConfiguration(tlsConfiguration(validator, config));
    for (const auto &[name, value] : spec.headers)
        request.setRawHeader(name, value);

    QNetworkReply *reply = nullptr;
    if (spec.method == "GET" && spec.body.isEmpty()) {
        reply = s.manager->get(request);
    } else {
        request.setHeader(QNetworkRequest::ContentLengthHeader, spec.body.size());
        // Called on the network layer's thread or ours; only read back here
        // once the reply has finished.
        auto *body = new OnceReadBody(spec.body, [raw = exchange.get()] { raw->resendRefused = true; });
        reply = spec.method == "POST" ? s.manager->post(request, body)
                                      : s.manager->sendCustomRequest(request, spec.method, body);
        body->setParent(reply);
    }
    exchange->reply = reply;
    exchange->clock = &currentIdleClock();
    touch(*exchange);

    // A second connection for one reply is the network layer sending the
    // request again (a body-less one needs no rewind): end it first.
    QObject::connect(
        reply, &QNetworkReply::encrypted, reply,
        [raw = exchange.get(), reply] {
            if (++raw->handshakes > 1) {
                raw->resendRefused = true;
                reply->abort();
            }
        },
        Qt::DirectConnection);
    validator.attach(reply, [raw = exchange.get()](bool accepted) {
        raw->pinChecked = raw->pinChecked || accepted;
        raw->pinRefused = !accepted;
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [raw = exchange.get(), reply] {
        touch(*raw);
        deliverHead(*raw, reply);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [raw = exchange.get(), reply] {
        touch(*raw);
        readBody(*raw, reply);
    });
    // Header bytes move nothing here: the head must come within the idle
    // time-out of the request's last byte.
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [raw = exchange.get()] { touch(*raw); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [raw = exchange.get()] {
        if (raw->headDelivered)
            touch(*raw);
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [exchange] { finish(exchange); });
    watchIdle(exchange);
}

// The reader took enough to go on reading.
void requestMore(const std::shared_ptr<Exchange> &exchange)
{
    Session &s = session();
    if (!s.context)
        return;
    QMetaObject::invokeMethod(s.context, [exchange] {
        if (exchange->reply) {
            touch(*exchange);
            readBody(*exchange, exchange->reply);
        }
    });
}

void requestAbort(const std::shared_ptr<Exchange> &exchange)
{
    exchange->cancelRequested = true;
    Session &s = session();
    if (!s.context)
        return;
    QMetaObject::invokeMethod(s.context, [exchange] {
        if (exchange->reply) {
            exchange->cancelled = true;
            exchange->reply->abort();
        }
    });
}

} // namespace

ByteStream::ByteStream(std::shared_ptr<detail::Exchange> exchange) : m_exchange(std::move(exchange)) {}

ByteStream::~ByteStream()
{
    cancel();
}

void ByteStream::cancel()
{
    {
        std::lock_guard lock(m_exchange->mutex);
        if (m_exchange->ended)
            return;
    }
    requestAbort(m_exchange);
}

QCoro::Task<std::expected<std::optional<Bytes>, ProxyError>> ByteStream::next()
{
    std::shared_ptr<Exchange> exchange = m_exchange;
    for (;;) {
        OneShotSignal waiter;
        std::optional<QByteArray> chunk;
        bool readMore = false;
        {
            std::lock_guard lock(exchange->mutex);
            if (!exchange->chunks.empty()) {
                chunk = std::move(exchange->chunks.front());
                exchange->chunks.pop_front();
                exchange->queued -= chunk->size();
                // Half the window free: reading goes on.
                readMore = exchange->paused && exchange->queued <= AnswerLimits::kStreamWindow / 2;
                if (readMore)
                    exchange->paused = false;
            } else if (exchange->ended) {
                if (exchange->error)
                    co_return std::unexpected(*exchange->error);
                co_return std::optional<Bytes>();
            } else {
                exchange->waiter = waiter;
            }
        }
        if (chunk) {
            if (readMore)
                requestMore(exchange);
            co_return std::optional<Bytes>(Bytes{std::move(*chunk)});
        }
        co_await waiter;
    }
}

QCoro::Task<std::expected<Bytes, ProxyError>> ByteStream::readAll()
{
    Bytes all;
    for (;;) {
        auto chunk = co_await next();
        if (!chunk)
            co_return std::unexpected(chunk.error());
        if (!*chunk)
            co_return all;
        all.data += (*chunk)->data;
    }
}

namespace PinnedSession {

QCoro::Task<std::expected<std::pair<HttpHead, std::shared_ptr<ByteStream>>, ProxyError>>
open(HttpRequestSpec spec, CancellationToken token)
{
    if (token.isCancelled())
        co_return std::unexpected(ProxyError::cancelled());
    Session &s = session();
    auto exchange = std::make_shared<Exchange>();
    exchange->spec = std::move(spec);
    exchange->clock = &currentIdleClock();
    const auto callback = token.onCancel([exchange] { requestAbort(exchange); });
    if (!s.context) {
        token.removeCallback(callback);
        co_return std::unexpected(ProxyError::cancelled());
    }
    QMetaObject::invokeMethod(s.context, [exchange] { start(exchange); });
    auto head = co_await exchange->head;
    if (!head) {
        token.removeCallback(callback);
        co_return std::unexpected(head.error());
    }
    // The stream keeps the cancellation hook: cancelling the caller's token
    // while it reads aborts the transfer.
    struct Stream : ByteStream {
        Stream(std::shared_ptr<Exchange> e, CancellationToken t, CancellationToken::CallbackId id)
            : ByteStream(std::move(e)), token(std::move(t)), id(id)
        {
        }
        ~Stream() { token.removeCallback(id); }
        CancellationToken token;
        CancellationToken::CallbackId id;
    };
    std::shared_ptr<ByteStream> body = std::make_shared<Stream>(exchange, token, callback);
    co_return std::pair{std::move(*head), std::move(body)};
}

QCoro::Task<std::expected<HttpResponse, ProxyError>> fetch(HttpRequestSpec spec, CancellationToken token)
{
    auto opened = co_await open(std::move(spec), token);
    if (!opened)
        co_return std::unexpected(opened.error());
    auto body = co_await opened->second->readAll();
    if (!body)
        co_return std::unexpected(body.error());
    co_return HttpResponse{std::move(opened->first), std::move(body->data)};
}

void setIdleClock(Clock *clock)
{
    idleClock = clock;
}

void clearConnections()
{
    Session &s = session();
    if (!s.context)
        return;
    QMetaObject::invokeMethod(
        s.context,
        [&s] {
            if (s.manager) {
                s.manager->clearConnectionCache();
                s.manager->clearAccessCache();
            }
        },
        Qt::BlockingQueuedConnection);
}

} // namespace PinnedSession
} // namespace quimo
