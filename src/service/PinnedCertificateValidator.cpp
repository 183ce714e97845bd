#include "PinnedCertificateValidator.h"

#include "Cryptography.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QNetworkReply>
#include <QSslSocket>
#include <QWebSocket>

#include <functional>
#include <memory>
#include <utility>

namespace quimo {
namespace {

QList<QByteArray> derForms(const QList<QSslCertificate> &certificates)
{
    QList<QByteArray> forms;
    forms.reserve(certificates.size());
    for (const QSslCertificate &certificate : certificates)
        forms.append(certificate.toDer());
    return forms;
}

} // namespace

PinnedCertificateValidator::PinnedCertificateValidator() : m_config(ServiceConfig::current()) {}

PinnedCertificateValidator::PinnedCertificateValidator(ServiceConfig config) : m_config(std::move(config)) {}

bool PinnedCertificateValidator::pinningDisabled()
{
#ifdef QUIMO_DISABLE_CERT_PINNING
    return true;
#else
    return false;
#endif
}

QString PinnedCertificateValidator::digest(const QSslCertificate &certificate)
{
    return QString::fromLatin1(QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256).toBase64());
}

bool PinnedCertificateValidator::chainIsPinned(const QList<QSslCertificate> &chain, const QStringList &pins)
{
    for (const QSslCertificate &certificate : chain) {
        if (!certificate.isNull() && pins.contains(digest(certificate)))
            return true;
    }
    return false;
}

bool PinnedCertificateValidator::accepts(const QList<QSslCertificate> &presented, const QString &hostName) const
{
    const auto chain = verifiedChain(presented, hostName, m_config.extraCaCertificates);
    if (!chain)
        return false;
    return pinningDisabled() || chainIsPinned(*chain, m_config.pins);
}

QSslConfiguration PinnedCertificateValidator::sslConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_3OrLater);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_config.extraCaCertificates.isEmpty()) {
        QList<QSslCertificate> anchors = QSslConfiguration::systemCaCertificates();
        anchors += m_config.extraCaCertificates;
        configuration.setCaCertificates(anchors);
    }
    return configuration;
}

std::optional<QList<QSslCertificate>> PinnedCertificateValidator::verifiedChain(
    const QList<QSslCertificate> &chain, const QString &hostName, const QList<QSslCertificate> &extraAnchors)
{
    if (chain.isEmpty() || hostName.isEmpty())
        return std::nullopt;
    // Fails closed: without the module no chain is verified, so none is accepted.
    const QuimoCryptoApi *crypto = Cryptography::api();
    if (!crypto)
        return std::nullopt;
    const QList<QByteArray> presented = derForms(chain);
    const QList<QByteArray> anchors = derForms(extraAnchors);
    QHostAddress address;
    const bool hostIsAddress = address.setAddress(hostName);
    QList<QByteArray> built;
    if (!crypto->verifyChain(&presented, &hostName, hostIsAddress, &anchors, &built))
        return std::nullopt;
    QList<QSslCertificate> verified;
    verified.reserve(built.size());
    for (const QByteArray &der : built)
        verified.append(QSslCertificate(der, QSsl::Der));
    return verified;
}

QSslConfiguration PinnedCertificateValidator::interruptingConfiguration() const
{
    QSslConfiguration configuration = sslConfiguration();
    configuration.setCaCertificates({});
    return configuration;
}

void PinnedCertificateValidator::attach(QNetworkReply *reply, std::function<void(bool accepted)> onChecked) const
{
    // Both direct: the handshake waits for the first, and the reply writes
    // its request right after the second returns.
    auto checked = std::make_shared<bool>(false);
    auto check = [reply, onChecked, checked, validator = *this] {
        *checked = true;
        const bool accepted =
            validator.accepts(reply->sslConfiguration().peerCertificateChain(), reply->url().host());
        if (onChecked)
            onChecked(accepted);
        if (!accepted)
            reply->abort();
        return accepted;
    };
    QObject::connect(
        reply, &QNetworkReply::sslErrors, reply,
        [reply, check](const QList<QSslError> &errors) {
            // Exactly these errors: the session lets later handshakes that
            // show the same certificates go on, and no others.
            if (check())
                reply->ignoreSslErrors(errors);
        },
        Qt::DirectConnection);
    QObject::connect(
        reply, &QNetworkReply::encrypted, reply,
        [checked, check] {
            // Each handshake is checked once: at verification, or here.
            if (!std::exchange(*checked, false))
                check();
        },
        Qt::DirectConnection);
}

void PinnedCertificateValidator::attach(QWebSocket *socket, const QString &hostName) const
{
    // The socket's own verification is given no anchors, so it always stops
    // with errors before the upgrade request; the chain is then checked here
    // and the handshake goes on only when it passes.
    socket->setSslConfiguration(interruptingConfiguration());
    QObject::connect(
        socket, &QWebSocket::sslErrors, socket,
        [socket, hostName, validator = *this](const QList<QSslError> &) {
            auto *tls = socket->findChild<QSslSocket *>();
            const QList<QSslCertificate> chain = tls ? tls->peerCertificateChain() : QList<QSslCertificate>{};
            if (validator.accepts(chain, hostName))
                socket->ignoreSslErrors();
            // Otherwise the errors stand and the handshake fails.
        },
        Qt::DirectConnection);
}

} // namespace quimo
