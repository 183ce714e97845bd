#pragma once

#include "crypto/CryptoEntry.h"

namespace quimo::Cryptography {

// The cryptography module, loaded the first time a request is signed or a
// server's chain is checked (after the first frame). Null when it cannot be
// loaded; the log says so once. Without it nothing is signed and no chain is
// accepted.
const QuimoCryptoApi *api();

// Whether `signature` is the Ed25519 signature of `message` by the raw
// 32-byte `publicKey`; false too when the module cannot be loaded, so nothing
// unchecked ever passes.
bool verifyEd25519(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);

} // namespace quimo::Cryptography
