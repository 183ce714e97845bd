#pragma once

#include <QByteArray>
#include <QString>

namespace quimo::test {

// Checks a request signature the way the hosted service does: ECDSA P-256
// with SHA-256 over the signed message, against the device's public key
// (Base64 of the 65-byte uncompressed point).
bool verifyDeviceSignature(const QString &publicKeyBase64, const QByteArray &message, const QString &signatureBase64);

} // namespace quimo::test
