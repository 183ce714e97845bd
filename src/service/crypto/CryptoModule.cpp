// Everything of Quimo that calls libcrypto: the device key (P-256, ECDSA with
// SHA-256), the verification of a server's certificate chain and the check of
// an update package's detached Ed25519 signature.

#include "CryptoEntry.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

// Takes the oldest error of this thread's queue and drops the rest, so that a later failure does
// not report a leftover of this one. An empty queue gives "nil".
QString libraryError()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (!code)
        return QStringLiteral("nil");
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

const unsigned char *bytesOf(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// The P-256 private key of `der`, or null (with the library's error queue cleared).
KeyPtr deviceKey(const QByteArray &der)
{
    // d2i_AutoPrivateKey moves the pointer it is given past the bytes it read, so it gets a local
    // copy.
    const unsigned char *p = bytesOf(der);
    KeyPtr key(d2i_AutoPrivateKey(nullptr, &p, long(der.size())), EVP_PKEY_free);
    // The parser accepts other key types as well: an RSA key that parses is turned away here, and
    // the caller sees the same null as for unreadable bytes.
    if (!key || !EVP_PKEY_is_a(key.get(), "EC") || EVP_PKEY_get_bits(key.get()) != 256) {
        ERR_clear_error();
        return KeyPtr(nullptr, EVP_PKEY_free);
    }
    return key;
}

bool keyReadable(const QByteArray *der)
{
    return deviceKey(*der) != nullptr;
}

bool keyCreate(QByteArray *der, QString *error)
{
    KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
    if (!key) {
        *error = libraryError();
        return false;
    }
    // A null pointer makes i2d_PrivateKey allocate the buffer itself, which this function then has
    // to free.
    unsigned char *encoded = nullptr;
    const int length = i2d_PrivateKey(key.get(), &encoded);
    if (length <= 0) {
        *error = libraryError();
        return false;
    }
    *der = QByteArray(reinterpret_cast<const char *>(encoded), length);
    // The buffer holds the private key in clear, so it is wiped before it is freed; the copy in
    // `der` belongs to the caller.
    OPENSSL_clear_free(encoded, size_t(length));
    return true;
}

bool sign(const QByteArray *der, const QByteArray *message, QByteArray *signature)
{
    const KeyPtr key = deviceKey(*der);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t length = 0;
    // With no output buffer EVP_DigestSign signs nothing and only gives the largest size a
    // signature can have.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1
        || EVP_DigestSign(ctx.get(), nullptr, &length, bytesOf(*message), size_t(message->size())) != 1) {
        ERR_clear_error();
        return false;
    }
    QByteArray out(qsizetype(length), Qt::Uninitialized);
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &length, bytesOf(*message),
                       size_t(message->size()))
        != 1) {
        ERR_clear_error();
        return false;
    }
    // A DER-encoded ECDSA signature varies in length. For P-256 the first call allows 72 bytes (2
    // for the outer header, twice 2 + 33 for the two integers); when the second call writes 70,
    // the last 2 bytes are uninitialised and must be cut off.
    out.truncate(qsizetype(length));
    *signature = out;
    return true;
}

int publicPoint(const QByteArray *der, QByteArray *point, QString *error)
{
    const KeyPtr key = deviceKey(*der);
    size_t length = 0;
    // The null buffer asks for the length alone. An unreadable key, a key without the parameter
    // and an empty point give the same answer, and `error` stays untouched.
    if (!key
        || EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, nullptr, 0, &length) != 1
        || length == 0) {
        ERR_clear_error();
        return kQuimoCryptoPointMissing;
    }
    QByteArray out(qsizetype(length), Qt::Uninitialized);
    if (EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
                                        reinterpret_cast<unsigned char *>(out.data()), length, &length)
        != 1) {
        *error = libraryError();
        return kQuimoCryptoPointExportFailed;
    }
    out.truncate(qsizetype(length));
    *point = out;
    return kQuimoCryptoPointExported;
}

// Null for bytes that are not a certificate. The parser's error stays in the queue, so the caller
// has to clear it.
X509Ptr toX509(const QByteArray &der)
{
    const unsigned char *p = bytesOf(der);
    return X509Ptr(d2i_X509(nullptr, &p, long(der.size())), X509_free);
}

bool verifyChain(const QList<QByteArray> *presented, const QString *hostName, bool hostIsAddress,
                 const QList<QByteArray> *extraAnchors, QList<QByteArray> *verified)
{
    // An empty name must stop here: X509_VERIFY_PARAM_set1_host takes it as a request to check no
    // name at all.
    if (presented->isEmpty() || hostName->isEmpty())
        return false;
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    if (!store || X509_STORE_set_default_paths(store.get()) != 1) {
        ERR_clear_error();
        return false;
    }
    for (const QByteArray &anchor : *extraAnchors) {
        X509Ptr x = toX509(anchor);
        // The store takes its own reference, so `x` may go at the end of the pass. An anchor that
        // cannot be read is skipped, not an error.
        if (x)
            X509_STORE_add_cert(store.get(), x.get());
    }
    X509Ptr leaf = toX509(presented->first());
    if (!leaf) {
        ERR_clear_error();
        return false;
    }
    // Frees the certificates along with the stack. The context below only borrows the store, the
    // leaf and this stack; being declared after them, it is destroyed first.
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509) *)> untrusted(
        sk_X509_new_null(), [](STACK_OF(X509) *s) { sk_X509_pop_free(s, X509_free); });
    // Starts at 1 because the leaf at 0 is passed on its own. These certificates only help to
    // build the chain; an unreadable one is left out.
    for (qsizetype i = 1; i < presented->size(); ++i) {
        X509Ptr x = toX509(presented->at(i));
        // The stack owns the certificate only once the push succeeded, so the pointer is released
        // then and otherwise frees it.
        if (x && sk_X509_push(untrusted.get(), x.get()) > 0)
            x.release();
    }
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), untrusted.get()) != 1) {
        ERR_clear_error();
        return false;
    }
    X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SSL_SERVER);
    X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(ctx.get());
    const QByteArray host = hostName->toUtf8();
    if (hostIsAddress)
        X509_VERIFY_PARAM_set1_ip_asc(param, host.constData());
    else
        X509_VERIFY_PARAM_set1_host(param, host.constData(), size_t(host.size()));
    // Only 1 means verified; 0 and negative values are both failures.
    const bool ok = X509_verify_cert(ctx.get()) == 1;
    ERR_clear_error();
    if (!ok)
        return false;
    QList<QByteArray> chain;
    // The chain is still owned by the context and must not be freed here. It is copied out as DER
    // while the context lives, and `verified` is written only when each certificate could be
    // encoded.
    STACK_OF(X509) *built = X509_STORE_CTX_get0_chain(ctx.get());
    for (int i = 0; i < sk_X509_num(built); ++i) {
        // Null again in each pass, so that i2d_X509 allocates a new buffer instead of writing into
        // the one just freed.
        unsigned char *der = nullptr;
        const int length = i2d_X509(sk_X509_value(built, i), &der);
        if (length <= 0) {
            ERR_clear_error();
            return false;
        }
        chain.append(QByteArray(reinterpret_cast<const char *>(der), length));
        OPENSSL_free(der);
    }
    *verified = chain;
    return true;
}

bool verifyEd25519(const QByteArray *publicKey, const QByteArray *message, const QByteArray *signature)
{
    if (publicKey->size() != 32 || signature->size() != 64)
        return false;
    KeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytesOf(*publicKey), size_t(publicKey->size())),
               EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 hashes the message itself: no digest is named.
    const bool ok = key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1
        && EVP_DigestVerify(ctx.get(), bytesOf(*signature), size_t(signature->size()), bytesOf(*message),
                            size_t(message->size()))
            == 1;
    // A signature that does not match may leave errors in the queue, which a later libraryError
    // would report as its own.
    ERR_clear_error();
    return ok;
}

// The initialisers follow the order of the struct's fields, so a function added there needs its
// place here.
const QuimoCryptoApi kApi{kQuimoCryptoApiVersion, keyReadable, keyCreate, sign, publicPoint, verifyChain, verifyEd25519};

} // namespace

// C linkage and default visibility let the loader find the function by its plain name. The table
// is static: the caller must not free it, and its pointers hold only while the module stays
// loaded.
extern "C" __attribute__((visibility("default"))) const QuimoCryptoApi *quimo_crypto_api()
{
    return &kApi;
}
