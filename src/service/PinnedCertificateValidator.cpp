#include "PinnedCertificateValidator.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QNetworkReply>
#include <QSslSocket>
#include <QWebSocket>

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>
#include <utility>

namespace quimo {
namespace {

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

X509Ptr toX509(const QSslCertificate &certificate)
{
    const QByteArray der = certificate.toDer();
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    return X509Ptr(d2i_X509(nullptr, &p, long(der.size())), X509_free);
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
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    if (!store || X509_STORE_set_default_paths(store.get()) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    for (const QSslCertificate &anchor : extraAnchors) {
        X509Ptr x = toX509(anchor);
        if (x)
            X509_STORE_add_cert(store.get(), x.get());
    }
    X509Ptr leaf = toX509(chain.first());
    if (!leaf)
        return std::nullopt;
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509) *)> untrusted(
        sk_X509_new_null(), [](STACK_OF(X509) *s) { sk_X509_pop_free(s, X509_free); });
    for (qsizetype i = 1; i < chain.size(); ++i) {
        X509Ptr x = toX509(chain.at(i));
        if (x && sk_X509_push(untrusted.get(), x.get()) > 0)
            x.release();
    }
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), untrusted.get()) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SSL_SERVER);
    X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(ctx.get());
    const QByteArray host = hostName.toUtf8();
    if (QHostAddress address; address.setAddress(hostName))
        X509_VERIFY_PARAM_set1_ip_asc(param, host.constData());
    else
        X509_VERIFY_PARAM_set1_host(param, host.constData(), size_t(host.size()));
    const bool ok = X509_verify_cert(ctx.get()) == 1;
    ERR_clear_error();
    if (!ok)
        return std::nullopt;
    QList<QSslCertificate> verified;
    STACK_OF(X509) *built = X509_STORE_CTX_get0_chain(ctx.get());
    for (int i = 0; i < sk_X509_num(built); ++i) {
        X509 *x = sk_X509_value(built, i);
        unsigned char *der = nullptr;
        const int length = i2d_X509(x, &der);
        if (length <= 0)
            return std::nullopt;
        verified.append(QSslCertificate(QByteArray(reinterpret_cast<const char *>(der), length), QSsl::Der));
        OPENSSL_free(der);
    }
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
