#pragma once

#include <QNetworkReply>
#include <QString>

#include <optional>

namespace quimo {

// The errors of the hosted-service client. Transport failures of the network
// session (no network, time-out, refused certificate, cancellation) are kept
// as they were raised, in the `transport` case, never turned into another case.
struct ProxyError {
    enum class Kind {
        httpError,       // status: the status of the answer that ended the operation
        decodingError,   // message: what was missing
        notSigned,       // no credential, or the request could not be signed; nothing was sent
        invalidResponse, // the answer was not an HTTP answer
        rateLimited,
        unauthorized,
        upstreamError,
        staleThread,
        answerTooLarge,  // message: which cap the answer passed; nothing of it is kept
        transport,       // transportCode and message: the session's error unchanged
        noServiceAddress, // message: what is wrong with the address; nothing was sent, and no retry can help
        // Not the service's: a move's record could not be written, so that
        // move was not made and the work that asked for it stopped there.
        // message: why, as a person reads it ("the disk is full").
        recordNotWritten,
    };

    // What a person reads when no usable service address is set: banner and
    // chat. It names the guide the package installs (the README's Hosted
    // service section, for a copy run from its source folder).
    static inline const QString kNoServiceAddressText = QStringLiteral(
        "Quimo can't sort yet: no service address is set. Sorting needs a hosted service's address and a "
        "credential for it, which Quimo does not include. Set them as /usr/share/doc/quimo/hosted-service.md "
        "shows (the README's Hosted service section in the source), then restart Quimo.");

    // Why an exchange failed, where the person can do something about it
    // and the kind alone would not say so.
    enum class Cause {
        none,
        droppedBeforeAnswer, // transport: the connection closed before any answer came
        droppedPartway,      // transport: the connection closed while the answer came
        refused,             // transport: nothing took the connection at the service's address
        addressNotFound,     // transport: the service's host name did not resolve
        offline,             // transport: no network to reach the service over
        keychainDamaged,     // notSigned: message is Quimo's private keychain file, which does not read
    };

    // What a person reads of a failure, and whether trying again can mend it.
    struct Words {
        QString text;
        bool retryHelps = true;
    };

    Kind kind = Kind::invalidResponse;
    int status = 0;
    QString message;
    QNetworkReply::NetworkError transportCode = QNetworkReply::NoError;
    Cause cause = Cause::none;

    static ProxyError httpError(int status) { return {Kind::httpError, status, {}, QNetworkReply::NoError, {}}; }
    static ProxyError decodingError(const QString &what) { return {Kind::decodingError, 0, what, QNetworkReply::NoError, {}}; }
    static ProxyError notSigned() { return {Kind::notSigned, 0, {}, QNetworkReply::NoError, {}}; }
    static ProxyError invalidResponse() { return {Kind::invalidResponse, 0, {}, QNetworkReply::NoError, {}}; }
    static ProxyError rateLimited() { return {Kind::rateLimited, 0, {}, QNetworkReply::NoError, {}}; }
    static ProxyError unauthorized() { return {Kind::unauthorized, 0, {}, QNetworkReply::NoError, {}}; }
    static ProxyError upstreamError() { return {Kind::upstreamError, 0, {}, QNetworkReply::NoError, {}}; }
    static ProxyError staleThread() { return {Kind::staleThread, 0, {}, QNetworkReply::NoError, {}}; }
    static ProxyError answerTooLarge(const QString &what)
    {
        return {Kind::answerTooLarge, 0, what, QNetworkReply::NoError, {}};
    }
    static ProxyError transport(QNetworkReply::NetworkError code, const QString &description, Cause cause = Cause::none)
    {
        return {Kind::transport, 0, description, code, cause};
    }
    static ProxyError noServiceAddress(const QString &what)
    {
        return {Kind::noServiceAddress, 0, what, QNetworkReply::NoError, {}};
    }
    static ProxyError recordNotWritten(const QString &why)
    {
        return {Kind::recordNotWritten, 0, why, QNetworkReply::NoError, {}};
    }
    // The error of work that was cancelled before or while it ran.
    static ProxyError cancelled();
    // Nothing was signed, nor sent: the private keychain file `file`, which
    // holds the credential, does not read as keychain items.
    static ProxyError keychainDamaged(const QString &file)
    {
        return {Kind::notSigned, 0, file, QNetworkReply::NoError, Cause::keychainDamaged};
    }

    // The words every place that tells a person of a failed exchange (the
    // banner, the shortcut's answer, the chat, the Project Builder, the bug
    // report) gives where the failure's cause is the person's to act on;
    // none where each place keeps its own general words.
    std::optional<Words> words() const;
    // Whether `text` is words of this table that no retry mends: the person
    // has to set something up outside Quimo first.
    static bool needsPersonsAction(const QString &text);

    bool isTransport() const { return kind == Kind::transport; }
    bool isCancellation() const { return kind == Kind::transport && transportCode == QNetworkReply::OperationCanceledError; }

    // A short text for log lines; never holds a credential or signature.
    QString description() const;
};

} // namespace quimo
