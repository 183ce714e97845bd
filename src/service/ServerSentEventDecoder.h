#pragma once

#include "AnswerLimits.h"
#include "ProxyError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <expected>
#include <vector>

namespace quimo {

// Frames the body of a streamed answer into the data payloads of its events.
// A line ends with a line feed, a carriage return and a line feed, or a lone
// carriage return (the pair may be split between two reads); an empty
// line ends an event. Within an event, every line that begins with "data:"
// contributes the rest of the line with spaces and tabs trimmed at both ends;
// the contributions are joined with line feeds into one payload. Other fields
// and comments are ignored, and an event without data lines yields nothing.
// A line that is not valid UTF-8 is dropped. An event that grows beyond
// kMaxEventBytes ends the stream with a decoding error rather than holding
// memory without bound.
class ServerSentEventDecoder
{
public:
    static constexpr qsizetype kMaxEventBytes = AnswerLimits::kEvent;

    // Appends the payload of every event completed by these bytes.
    std::expected<void, ProxyError> feed(QByteArrayView bytes, std::vector<QString> &payloads);
    // At the end of the body: the last line and the last event, even without
    // their closing line ends.
    std::expected<void, ProxyError> finish(std::vector<QString> &payloads);

private:
    std::expected<void, ProxyError> takeLine(QByteArrayView line, std::vector<QString> &payloads);
    std::expected<void, ProxyError> overLong();
    void endEvent(std::vector<QString> &payloads);

    QByteArray m_partialLine;
    QString m_data;
    bool m_hasData = false;
    bool m_failed = false;
    bool m_afterCarriageReturn = false;
};

} // namespace quimo
