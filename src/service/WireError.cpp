/*
 * Builds a one-line text from an error: the kind's fixed name, the coding path where there is one,
 * then the message.
 */
#include "WireError.h"

namespace quimo {

namespace {
QString kindName(WireError::Kind kind)
{
    switch (kind) {
    case WireError::Kind::syntax: return QStringLiteral("syntax");
    case WireError::Kind::dataCorrupted: return QStringLiteral("dataCorrupted");
    case WireError::Kind::keyNotFound: return QStringLiteral("keyNotFound");
    case WireError::Kind::valueNotFound: return QStringLiteral("valueNotFound");
    case WireError::Kind::typeMismatch: return QStringLiteral("typeMismatch");
    case WireError::Kind::encoding: return QStringLiteral("encoding");
    // The one kind whose text differs from its enumerator's name.
    case WireError::Kind::sortResponse: return QStringLiteral("decodingError");
    }
    return {};
}
} // namespace

QString WireError::text() const
{
    if (codingPath.isEmpty())
        return QStringLiteral("%1: %2").arg(kindName(kind), message);
    // A single arg call fills the placeholders together, so "%1" inside a message stays as it is.
    return QStringLiteral("%1 at %2: %3").arg(kindName(kind), codingPath, message);
}

} // namespace quimo
