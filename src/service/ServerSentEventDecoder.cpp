/*
 * Cuts a byte stream into lines and gathers their data into one payload per event, whatever the
 * sizes of the reads. feed finds the line ends, keeps an unfinished line in m_partialLine and
 * hands whole lines to takeLine, which builds up m_data until an empty line makes endEvent append
 * it to the caller's vector. finish belongs after the last feed. Once an event is too long, both
 * refuse further work.
 */
#include "ServerSentEventDecoder.h"

#include <QStringDecoder>

#include <cstring>

namespace quimo {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

std::expected<void, ProxyError> ServerSentEventDecoder::overLong()
{
    // The flag is not cleared again, so later calls to feed and finish return an error; payloads
    // already appended stay with the caller.
    m_failed = true;
    m_partialLine.clear();
    m_data.clear();
    return std::unexpected(ProxyError::decodingError(
        QStringLiteral("server-sent event longer than %1 bytes").arg(kMaxEventBytes)));
}

void ServerSentEventDecoder::endEvent(std::vector<QString> &payloads)
{
    // m_hasData decides, not the text: a lone "data:" line yields an empty payload, while a second
    // empty line in a row yields nothing.
    if (m_hasData)
        payloads.push_back(std::move(m_data));
    m_data = QString();
    m_hasData = false;
}

std::expected<void, ProxyError> ServerSentEventDecoder::takeLine(QByteArrayView line, std::vector<QString> &payloads)
{
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty()) {
        endEvent(payloads);
        return {};
    }
    if (!line.startsWith("data:"))
        return {};
    QByteArrayView value = line.sliced(5);
    while (!value.isEmpty() && isBlank(value.front()))
        value = value.sliced(1);
    while (!value.isEmpty() && isBlank(value.back()))
        value.chop(1);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(value);
    if (decoder.hasError())
        return {};
    // Separators go between lines only: "data:a", "data:", "data:b" give "a", an empty line and
    // "b".
    if (m_hasData)
        m_data += QLatin1Char('\n');
    m_data += text;
    m_hasData = true;
    if (m_data.size() > kMaxEventBytes)
        return overLong();
    return {};
}

std::expected<void, ProxyError> ServerSentEventDecoder::feed(QByteArrayView bytes, std::vector<QString> &payloads)
{
    if (m_failed)
        return std::unexpected(ProxyError::decodingError(QStringLiteral("server-sent event stream already failed")));
    while (!bytes.isEmpty()) {
        // The line feed of a carriage return and line feed pair that was split
        // between two reads ends nothing.
        if (std::exchange(m_afterCarriageReturn, false) && bytes.front() == '\n') {
            // With "data: a\r" in one read and "\n" in the next, counting this line feed as a line
            // end would close the event too early.
            bytes = bytes.sliced(1);
            continue;
        }
        const char *found = nullptr;
        for (const char &c : bytes)
            if (c == '\n' || c == '\r') {
                found = &c;
                break;
            }
        if (!found) {
            if (m_partialLine.size() + bytes.size() > kMaxEventBytes)
                return overLong();
            // Bytes are kept undecoded, so a UTF-8 character split between two reads is whole
            // again when takeLine decodes it.
            m_partialLine.append(bytes);
            return {};
        }
        const qsizetype end = found - bytes.data();
        std::expected<void, ProxyError> taken;
        if (m_partialLine.isEmpty()) {
            taken = takeLine(bytes.first(end), payloads);
        } else {
            if (m_partialLine.size() + end > kMaxEventBytes)
                return overLong();
            m_partialLine.append(bytes.first(end));
            taken = takeLine(m_partialLine, payloads);
            m_partialLine.clear();
        }
        if (!taken)
            return taken;
        m_afterCarriageReturn = *found == '\r';
        bytes = bytes.sliced(end + 1);
    }
    return {};
}

std::expected<void, ProxyError> ServerSentEventDecoder::finish(std::vector<QString> &payloads)
{
    if (m_failed)
        return std::unexpected(ProxyError::decodingError(QStringLiteral("server-sent event stream already failed")));
    if (!m_partialLine.isEmpty()) {
        const QByteArray line = std::exchange(m_partialLine, QByteArray());
        if (auto taken = takeLine(line, payloads); !taken)
            return taken;
    }
    endEvent(payloads);
    return {};
}

} // namespace quimo
