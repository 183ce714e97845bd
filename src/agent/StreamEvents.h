#pragma once

#include "service/ProxyError.h"
#include "service/ServerSentEventDecoder.h"

#include <QByteArrayView>
#include <QString>

#include <expected>
#include <optional>
#include <variant>
#include <vector>

namespace quimo::agent {

// One decoded event of the service's streamed answer, as the turn loop and
// the sort agent read it.
namespace StreamEvents {

struct ResponseCreated {
    QString id; // empty when the event carries none
    bool operator==(const ResponseCreated &) const = default;
};
struct TextDelta {
    QString text;
    bool operator==(const TextDelta &) const = default;
};
struct FunctionCallAdded {
    QString callId;
    QString name;
    bool operator==(const FunctionCallAdded &) const = default;
};
struct FunctionCallArgsDelta {
    QString itemId; // the output item's id, not the call id
    QString delta;
    bool operator==(const FunctionCallArgsDelta &) const = default;
};
struct FunctionCallDone {
    QString callId;
    QString name;
    QString arguments; // raw JSON text
    bool operator==(const FunctionCallDone &) const = default;
};
struct ResponseCompleted {
    std::optional<QString> id;
    qint64 inputTokens = 0; // not served from the service's cache
    qint64 outputTokens = 0;
    qint64 cacheReadTokens = 0;
    bool operator==(const ResponseCompleted &) const = default;
};
struct StreamError {
    QString message;
    std::optional<QString> code;
    bool operator==(const StreamError &) const = default;
};
struct Unknown {
    QString type;
    bool operator==(const Unknown &) const = default;
};

using Event = std::variant<ResponseCreated, TextDelta, FunctionCallAdded, FunctionCallArgsDelta, FunctionCallDone,
                           ResponseCompleted, StreamError, Unknown>;

// The event of one data payload, or nothing (blank, "[DONE]", not a JSON
// object).
std::optional<Event> parse(const QString &payload);

// Bytes in, events out, in arrival order. The framing is the transport's
// decoder (line ends LF, CRLF or CR; one event capped at its limit); an
// error ends the stream.
class Reader
{
public:
    std::expected<std::vector<Event>, ProxyError> feed(QByteArrayView bytes);
    // At the end of the body: the last event, even without its blank line.
    std::expected<std::vector<Event>, ProxyError> finish();

private:
    static std::vector<Event> decode(const std::vector<QString> &payloads);
    ServerSentEventDecoder m_decoder;
};

} // namespace StreamEvents
} // namespace quimo::agent
