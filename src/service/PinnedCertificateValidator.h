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

    // The configuration a connection uses: sslConfiguration() with no
    // anchors of its own, so that every handshake stops at verification and
    // goes on only when a check here lets it (see attach).
    QSslConfiguration interruptingConfiguration() const;

    // Checks the connection of the reply while its handshake waits at
    // verification, before the request is written: the handshake goes on only
    // when the chain passes. (The reply's configuration must be
    // interruptingConfiguration(). A handshake that finishes with no reply
    // attached therefore fails: nobody lets it go on.) A connection that is
    // encrypted without having stopped (a resumed session) is checked when it
    // is. `onChecked` runs on the reply's thread with the outcome, before a
    // refused reply is aborted.
    void attach(QNetworkReply *reply, std::function<void(bool accepted)> onChecked) const;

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
    ServiceConfig m_config;
};

} // namespace quimo
