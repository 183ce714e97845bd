#pragma once

#include "AnswerLimits.h"
#include "ProxyError.h"

#include "core/Async.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <utility>

namespace quimo {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// One request as it goes on the wire.
struct HttpRequestSpec {
    QByteArray method = "GET";
    QUrl url;
    QByteArray body;
    HeaderList headers; // in the order they are set
    // Idle time-out: the request fails when no data moves for this long. The
    // answer's head must arrive within this time of the request's last byte:
    // header bytes are no progress.
    std::chrono::milliseconds idleTimeout{60000};
    // The most body bytes taken of a successful answer (of any other answer,
    // at most AnswerLimits::kSmallReply). An answer that passes it, or
    // announces a length past it, fails with ProxyError::answerTooLarge.
    qint64 maxBodyBytes = AnswerLimits::kOtherReply;
};

// What arrived before the body.
struct HttpHead {
    bool isHttp = false; // false when the answer carries no HTTP status
    int status = 0;
    HeaderList headers; // names as the answer gave them
};

struct HttpResponse {
    HttpHead head;
    QByteArray body;
};

namespace detail {
struct Exchange;
}

// Bytes of a body. (A plain QByteArray inside std::expected trips a GCC 12
// fault in QCoro's awaiter, hence the wrapper.)
struct Bytes {
    QByteArray data;
};

// The body of an answer as it arrives. At most AnswerLimits::kStreamWindow
// bytes wait here for the reader; while they do, the network is not read, so
// a server faster than its reader is held back rather than buffered. The
// request is aborted when the stream is cancelled or destroyed.
class ByteStream
{
public:
    explicit ByteStream(std::shared_ptr<detail::Exchange> exchange);
    ~ByteStream();
    ByteStream(const ByteStream &) = delete;
    ByteStream &operator=(const ByteStream &) = delete;

    // The next piece of the body; nothing once it has ended; or the transport
    // error that ended it.
    QCoro::Task<std::expected<std::optional<Bytes>, ProxyError>> next();
    // Everything that is left.
    QCoro::Task<std::expected<Bytes, ProxyError>> readAll();
    void cancel();

private:
    std::shared_ptr<detail::Exchange> m_exchange;
};

// The one network session of the service client: a network access manager on
// its own thread, made on first use and kept for the process. Every
// connection is checked by PinnedCertificateValidator before a request byte
// is written; redirects are never followed; TLS 1.3 or later. Callers on any
// thread with an event loop await its results, which resume on their thread.
namespace PinnedSession {

// Sends the request and returns once the answer's status and header fields
// have arrived; the body follows through the stream.
QCoro::Task<std::expected<std::pair<HttpHead, std::shared_ptr<ByteStream>>, ProxyError>>
open(HttpRequestSpec spec, CancellationToken token = {});

// Sends the request and waits for the whole answer.
QCoro::Task<std::expected<HttpResponse, ProxyError>> fetch(HttpRequestSpec spec, CancellationToken token = {});

// The clock of the idle time-outs (the system clock unless a test installs one).
void setIdleClock(Clock *clock);

// Closes idle kept-alive connections and forgets TLS sessions (tests that
// change the configuration use it).
void clearConnections();

} // namespace PinnedSession
} // namespace quimo
