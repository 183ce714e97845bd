#pragma once

#include "crypto/CryptoEntry.h"

namespace quimo::Cryptography {

// The cryptography module, loaded the first time a request is signed or a
// server's chain is checked (after the first frame). Null when it cannot be
// loaded; the log says so once. Without it nothing is signed and no chain is
// accepted.
const QuimoCryptoApi *api();

} // namespace quimo::Cryptography
