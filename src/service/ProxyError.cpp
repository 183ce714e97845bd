#include "ProxyError.h"

namespace quimo {

ProxyError ProxyError::cancelled()
{
    return transport(QNetworkReply::OperationCanceledError, QStringLiteral("cancelled"));
}

QString ProxyError::description() const
{
    switch (kind) {
    case Kind::httpError:
        return QStringLiteral("ProxyError.httpError(%1)").arg(status);
    case Kind::decodingError:
        return QStringLiteral("ProxyError.decodingError(%1)").arg(message);
    case Kind::notSigned:
        return QStringLiteral("ProxyError.notSigned");
    case Kind::invalidResponse:
        return QStringLiteral("ProxyError.invalidResponse");
    case Kind::rateLimited:
        return QStringLiteral("ProxyError.rateLimited");
    case Kind::unauthorized:
        return QStringLiteral("ProxyError.unauthorized");
    case Kind::upstreamError:
        return QStringLiteral("ProxyError.upstreamError");
    case Kind::staleThread:
        return QStringLiteral("ProxyError.staleThread");
    case Kind::answerTooLarge:
        return QStringLiteral("ProxyError.answerTooLarge(%1)").arg(message);
    case Kind::transport:
        return QStringLiteral("transport error %1: %2").arg(int(transportCode)).arg(message);
    case Kind::noServiceAddress:
        return message;
    case Kind::recordNotWritten:
        return QStringLiteral("move record not written: ") + message;
    }
    return {};
}

} // namespace quimo
