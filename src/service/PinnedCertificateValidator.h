#pragma once

#include "ServiceConfig.h"

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QNetworkReply;
class QWebSocket;

namespace quimo {

// Certificate pinning of every connection to the hosted service: the ordinary
// TLS verification (system anchors plus those of QUIMO_SERVICE_CA_FILE, host
// name included) and, in addition, one certificate of the presented chain —
// leaf, intermediate or root — whose SHA-256 digest is pinned. Both are checked
// after the TLS handshake and before any byte of a request is written.
class PinnedCertificateValidator
{
public:
    // Pins and anchors of ServiceConfig::current().
    PinnedCertificateValidator();
    explicit PinnedCertificateValidator(ServiceConfig config);

    // TLS 1.3 or later, the system's anchors plus the configured ones.
    QSslConfiguration sslConfiguration() const;

    // Checks the reply's connection as soon as it is encrypted (before the
    // request is written) and aborts the reply when the chain is not pinned.
    // `onRefused` runs (on the reply's thread) before the abort.
    template <typename F>
    void attach(QNetworkReply *reply, F onRefused) const;

    // Prepares a web socket that is not yet open: its own handshake stops at
    // verification, the chain is checked here, and the upgrade request is
    // written only when both the ordinary verification and a pin pass.
    void attach(QWebSocket *socket, const QString &hostName) const;

    // Standard Base64 of the SHA-256 of the certificate's DER form.
    static QString digest(const QSslCertificate &certificate);
    // True at the first certificate of the chain (leaf first) that is pinned.
    static bool chainIsPinned(const QList<QSslCertificate> &chain, const QStringList &pins);
    // The ordinary verification of a presented chain (leaf first) for a host
    // name or IP address against the system anchors and `extraAnchors`: the
    // verified chain, from the leaf up to and including its anchor, or nothing.
    static std::optional<QList<QSslCertificate>> verifiedChain(const QList<QSslCertificate> &presented,
                                                              const QString &hostName,
                                                              const QList<QSslCertificate> &extraAnchors);
    // Pinning can be switched off only in debug builds configured with
    // QUIMO_DISABLE_CERT_PINNING; the ordinary verification still applies.
    static bool pinningDisabled();

    // Whether a connection that presented this chain to this host may carry
    // requests: the chain verifies and one certificate of the verified chain
    // (the anchor included) is pinned.
    bool accepts(const QList<QSslCertificate> &presented, const QString &hostName) const;

private:
    void attachReply(QNetworkReply *reply, std::function<void()> onRefused) const;
    ServiceConfig m_config;
};

template <typename F>
void PinnedCertificateValidator::attach(QNetworkReply *reply, F onRefused) const
{
    attachReply(reply, std::function<void()>(std::move(onRefused)));
}

} // namespace quimo
