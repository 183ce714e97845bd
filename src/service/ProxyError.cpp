/*
 * Turns the errors of the hosted-service client into text: sentences for a person and short labels
 * for log lines. One table ties a cause to its sentence and to whether a retry can help. words()
 * reads the table from error to sentence, while needsPersonsAction() reads it backwards, from a
 * sentence already made to the retry flag, so both depend on the same wording. The log labels come
 * from a separate switch over the kind.
 */
#include "ProxyError.h"

#include "core/AppPaths.h"

namespace quimo {

// Uses the pair that isCancellation() tests, so work stopped before sending looks the same to
// callers as a reply aborted in Qt.
ProxyError ProxyError::cancelled()
{
    return transport(QNetworkReply::OperationCanceledError, QStringLiteral("cancelled"));
}

namespace {

// Each cause a person can act on, in the words they read. The text of a
// damaged keychain names the file (%1).
struct CauseWords {
    ProxyError::Cause cause;
    const char *text;
    bool retryHelps;
};
// One row per cause, since the search stops at the first match. A row with retryHelps false is
// also recognised later by its text alone.
constexpr CauseWords kCauseWords[] = {
    {ProxyError::Cause::droppedBeforeAnswer,
     "The connection to Quimo's service dropped before its answer came. Check your connection, then try again.", true},
    {ProxyError::Cause::droppedPartway,
     "The connection to Quimo's service dropped partway through its answer. Check your connection, then try again.", true},
    {ProxyError::Cause::refused,
     "Quimo's service refused the connection: it may be down, or its address may be wrong. Try again in a moment.", true},
    {ProxyError::Cause::addressNotFound,
     "Quimo couldn't find its service's address on the network. Check your connection, then try again.", true},
    {ProxyError::Cause::offline, "Quimo couldn't reach its service: the network isn't available. Check your connection, then try again.",
     true},
    // The remedy of the keychain's own log line, with the commands that carry it out.
    {ProxyError::Cause::keychainDamaged,
     "Quimo couldn't read its service credential: the keychain file %1 is damaged. Move that file aside, set the "
     "credential again (quimo --set-credential) and give the service this device's new key (quimo --print-device-key).",
     false},
};

const CauseWords *wordsOf(ProxyError::Cause cause)
{
    for (const CauseWords &entry : kCauseWords)
        if (entry.cause == cause)
            return &entry;
    // Reached for Cause::none, the one cause without a row.
    return nullptr;
}

} // namespace

std::optional<ProxyError::Words> ProxyError::words() const
{
    // Decided by the kind, because noServiceAddress() leaves the cause at none and the table would
    // find nothing. The error's own message is not part of these words.
    if (kind == Kind::noServiceAddress)
        return Words{kNoServiceAddressText, false};
    const CauseWords *entry = wordsOf(cause);
    if (!entry)
        return std::nullopt;
    QString text = QString::fromUtf8(entry->text);
    // Only this row holds a %1, and for this cause message is the path of the keychain file.
    if (cause == Cause::keychainDamaged)
        text = text.arg(AppPaths::abbreviateWithTilde(message));
    return Words{text, entry->retryHelps};
}

bool ProxyError::needsPersonsAction(const QString &text)
{
    if (text == kNoServiceAddressText)
        return true;
    for (const CauseWords &entry : kCauseWords) {
        if (entry.retryHelps)
            continue;
        // Around the file the text names.
        const QStringList around = QString::fromUtf8(entry.text).split(QStringLiteral("%1"));
        // The path differs from one machine to another, so only the text before and after %1 is
        // compared: any path between the two still matches. A row without %1 splits into a single
        // piece, which is then both first and last.
        if (text.startsWith(around.first()) && text.endsWith(around.last()))
            return true;
    }
    return false;
}

QString ProxyError::description() const
{
    switch (kind) {
    case Kind::httpError:
        return QStringLiteral("ProxyError.httpError(%1)").arg(status);
    case Kind::decodingError:
        return QStringLiteral("ProxyError.decodingError(%1)").arg(message);
    case Kind::notSigned:
        return cause == Cause::keychainDamaged ? QStringLiteral("ProxyError.notSigned (the keychain file %1 is damaged)").arg(message)
                                               : QStringLiteral("ProxyError.notSigned");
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
        // The number is Qt's own error code, so cancelled() reads "transport error 5: cancelled".
        return QStringLiteral("transport error %1: %2").arg(int(transportCode)).arg(message);
    case Kind::noServiceAddress:
        return message;
    case Kind::recordNotWritten:
        return QStringLiteral("move record not written: ") + message;
    }
    return {};
}

} // namespace quimo
