/*
 * Verifies an ECDSA signature with OpenSSL by building a public key from its raw point and hashing
 * the message with SHA-256. Input that cannot be decoded, a point off the curve and a wrong
 * signature all give the same false, and OpenSSL's error queue is emptied once it has been used.
 */
#include "DeviceSignature.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <memory>

namespace quimo::test {

bool verifyDeviceSignature(const QString &publicKeyBase64, const QByteArray &message, const QString &signatureBase64)
{
    const auto point = QByteArray::fromBase64Encoding(publicKeyBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto signature = QByteArray::fromBase64Encoding(signatureBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // 65 bytes are one format byte and two 32-byte coordinates; a compressed point of 33 bytes is
    // refused here.
    if (!point || point.decoded.size() != 65 || !signature || signature.decoded.isEmpty())
        return false;

    char group[] = "prime256v1";
    // A copy that can be written to, because the parameter constructor takes a non-const pointer;
    // params points into pub and group, so both must outlive the call to EVP_PKEY_fromdata.
    QByteArray pub = point.decoded;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, pub.data(), size_t(pub.size())),
        OSSL_PARAM_construct_end(),
    };
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> fromData(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr),
                                                                         EVP_PKEY_CTX_free);
    EVP_PKEY *raw = nullptr;
    if (!fromData || EVP_PKEY_fromdata_init(fromData.get()) != 1
        || EVP_PKEY_fromdata(fromData.get(), &raw, EVP_PKEY_PUBLIC_KEY, params) != 1) {
        ERR_clear_error();
        return false;
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(raw, EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    const bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1
                    && EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.decoded.constData()),
                                        size_t(signature.decoded.size()),
                                        reinterpret_cast<const unsigned char *>(message.constData()),
                                        size_t(message.size()))
                           == 1;
    ERR_clear_error();
    return ok;
}

} // namespace quimo::test
