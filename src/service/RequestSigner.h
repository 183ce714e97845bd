#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace quimo {

// Errors of the device-key operations.
struct DeviceKeyError {
    enum class Kind {
        creation,             // no key could be made, and none appeared meanwhile
        publicRepresentation, // the public key could not be exported
        signature,            // declared for a failed signature (sign answers nothing instead)
        publicKey,            // no public key, or its export is not a 65-byte uncompressed point
        storedKeyUnreadable,  // the keychain item holds bytes that are no P-256 private key
    };
    Kind kind = Kind::creation;
    QString detail; // the keychain status or library error, never key material

    QString description() const;
};

// The device's P-256 private key, DER-encoded as the keychain item holds it.
using DeviceKey = QByteArray;

// Signs service requests with the device's P-256 key (ECDSA with SHA-256).
// The private key is made once, kept in the keychain as its own item
// (service "app.quimo", account "app.quimo.deviceKey") and looked up again for
// every signature; nothing is cached in memory.
namespace RequestSigner {

inline constexpr char kDeviceKeyAccount[] = "app.quimo.deviceKey";

struct Signature {
    QString signature; // standard Base64 of the DER-encoded ECDSA signature
    QString timestamp; // whole seconds since 1970, the text that was signed
};

// "METHOD\nPATH\nTIMESTAMP\n" followed by the body bytes unchanged.
QByteArray signedMessage(const QString &method, const QString &path, const QString &timestamp, const QByteArray &body);

// Whole seconds of a time in seconds since 1970, fractions cut off.
QString timestampText(double secondsSince1970);

// Nothing when the credential is empty (no key is looked up or made), when the
// device key is unavailable, or when signing fails.
std::optional<Signature> sign(const QByteArray &body, const QString &credential, const QString &method,
                              const QString &path);

// The device key, found or newly made. (An error without the cryptography
// module: the key could be neither read nor made.)
std::expected<DeviceKey, DeviceKeyError> devicePrivateKey();

// The uncompressed public point (0x04, X, Y: 65 bytes) as standard Base64.
std::expected<QString, DeviceKeyError> devicePublicKeyBase64();

// The wall clock used for time stamps (seconds since 1970); tests install their own.
void setTimeSource(std::function<double()> source);

} // namespace RequestSigner
} // namespace quimo
