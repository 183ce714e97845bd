#pragma once

// The door between the service library and the cryptography module it loads
// on first use: the device key's signatures and the check of a server's
// certificate chain both need libcrypto, and neither runs before the first
// frame, so libcrypto stays off the application's start-up. Keys and
// certificates cross the door as DER bytes, never as libcrypto objects. Both
// sides are built from this header with the same Qt, so Qt value types cross
// by pointer.

#include <QByteArray>
#include <QList>
#include <QString>

struct QuimoCryptoApi {
    int version;
    // True when `der` holds a P-256 private key (as keyCreate makes it).
    bool (*keyReadable)(const QByteArray *der);
    // A new P-256 private key, DER-encoded; false with the library's error
    // text in `error` when none could be made.
    bool (*keyCreate)(QByteArray *der, QString *error);
    // The DER-encoded ECDSA signature of the SHA-256 of `message` by the
    // private key `der`; false when signing fails.
    bool (*sign)(const QByteArray *der, const QByteArray *message, QByteArray *signature);
    // The encoded public point of the private key `der`. One of the
    // kQuimoCryptoPoint statuses; `error` holds the library's error text
    // when the export failed.
    int (*publicPoint)(const QByteArray *der, QByteArray *point, QString *error);
    // The ordinary verification of a presented chain (DER, leaf first) as a
    // TLS server for `hostName` (an IP address when `hostIsAddress`), against
    // the system anchors and `extraAnchors`: true with the verified chain,
    // leaf up to and including its anchor, in `verified`.
    bool (*verifyChain)(const QList<QByteArray> *presented, const QString *hostName, bool hostIsAddress,
                        const QList<QByteArray> *extraAnchors, QList<QByteArray> *verified);
    // True exactly when `signature` (64 bytes) is the Ed25519 signature of
    // `message` by the raw 32-byte public key `publicKey`.
    bool (*verifyEd25519)(const QByteArray *publicKey, const QByteArray *message, const QByteArray *signature);
};

inline constexpr int kQuimoCryptoApiVersion = 2;

// publicPoint's answers.
inline constexpr int kQuimoCryptoPointExported = 0;
inline constexpr int kQuimoCryptoPointMissing = 1;    // no public key, or an empty one
inline constexpr int kQuimoCryptoPointExportFailed = 2;

extern "C" const QuimoCryptoApi *quimo_crypto_api();
