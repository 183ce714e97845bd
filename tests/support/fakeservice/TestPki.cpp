/*
 * Builds a throwaway three-level certificate chain in memory with OpenSSL and hands it over as Qt
 * objects. The constructor makes three P-256 keys, then signs from the root down, since each
 * certificate needs its issuer's finished certificate and key. Only the leaf's private key is
 * kept, so nothing more can be signed under the same root afterwards.
 */
#include "TestPki.h"

#include <QHostAddress>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace quimo::test {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

Key newKey()
{
    return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
}

void addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context lets OpenSSL derive values from the certificates: "hash" reads the subject's
    // public key, and "keyid:always" reads the issuer's key identifier. The subject's key must
    // therefore be set before this is called.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

Cert makeCertificate(const char *commonName, EVP_PKEY *key, X509 *issuer, EVP_PKEY *issuerKey, bool authority,
                     const QByteArray &subjectAltName)
{
    Cert cert(X509_new(), X509_free);
    // Version numbers count from zero, so 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit (0xff becomes 0x7f) keeps the encoded serial within 16 bytes; DER would
    // otherwise put a zero byte in front to keep it positive.
    serial[0] &= 0x7f;
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Valid from an hour ago, which tolerates a slightly slow clock, until two days from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2 * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Quimo tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    // Without an issuer the certificate signs itself, so its own subject, filled in just above,
    // also becomes the issuer name.
    X509 *signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (authority) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, subjectAltName.constData());
    }
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (issuer)
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    // Signing comes last because the signature covers every field and extension set before it.
    X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
}

QSslCertificate toQt(X509 *cert)
{
    unsigned char *der = nullptr;
    // Given a null pointer, i2d_X509 allocates the buffer itself; QByteArray copies it, so it can
    // be freed below.
    const int length = i2d_X509(cert, &der);
    QSslCertificate certificate(QByteArray(reinterpret_cast<const char *>(der), length), QSsl::Der);
    OPENSSL_free(der);
    return certificate;
}

QSslKey toQt(EVP_PKEY *key)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    // `data` points into the BIO's own memory, so it must be copied before the BIO goes out of
    // scope.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QSslKey(QByteArray(data, length), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
}

} // namespace

TestPki::TestPki(const QStringList &leafHosts)
{
    QByteArray alt;
    for (const QString &host : leafHosts) {
        if (!alt.isEmpty())
            alt += ',';
        alt += (QHostAddress(host).isNull() ? "DNS:" : "IP:") + host.toUtf8();
    }
    Key rootKey = newKey(), intermediateKey = newKey(), leafKey = newKey();
    Cert root = makeCertificate("Quimo Test Root", rootKey.get(), nullptr, nullptr, true, {});
    Cert intermediate = makeCertificate("Quimo Test Intermediate", intermediateKey.get(), root.get(), rootKey.get(), true, {});
    Cert leaf = makeCertificate("Quimo Test Service", leafKey.get(), intermediate.get(), intermediateKey.get(), false, alt);
    m_root = toQt(root.get());
    m_intermediate = toQt(intermediate.get());
    m_leaf = toQt(leaf.get());
    m_leafKey = toQt(leafKey.get());
}

} // namespace quimo::test
