#pragma once

#include <QString>

namespace quimo::test {

// What a person reads, wherever a failure is told: of a connection that
// dropped before the answer came, or partway through it, and of the
// keychain file under ~/.local/share/Quimo that damageKeychain leaves.
inline const QString kDroppedBeforeAnswerWords = QStringLiteral(
    "The connection to Quimo's service dropped before its answer came. Check your connection, then try again.");
inline const QString kDroppedPartwayWords = QStringLiteral(
    "The connection to Quimo's service dropped partway through its answer. Check your connection, then try again.");
inline const QString kDamagedKeychainWords = QStringLiteral(
    "Quimo couldn't read its service credential: the keychain file ~/.local/share/Quimo/Keychain/items.json is "
    "damaged. Move that file aside, set the credential again (quimo --set-credential) and give the service this "
    "device's new key (quimo --print-device-key).");

} // namespace quimo::test
