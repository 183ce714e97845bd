#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

namespace quimo {

// Where the hosted service lives and which certificates it may present.
// Build-time defaults (CMake options QUIMO_SERVICE_URL and QUIMO_SERVICE_PINS,
// both empty unless set) are overridden at run time by the environment
// variables of the same names; QUIMO_SERVICE_CA_FILE adds PEM trust anchors
// for a private deployment.
struct ServiceConfig {
    // "https://host[:port]" with no path and no trailing slash; empty when no
    // usable address is configured (then every request fails at once).
    QString baseUrl;
    // Standard Base64 (44 characters) of the SHA-256 of whole DER certificates.
    QStringList pins;
    // Trust anchors added to the system's.
    QList<QSslCertificate> extraCaCertificates;

    bool hasAddress() const { return !baseUrl.isEmpty(); }

    // The configuration of this process: built once from the build defaults
    // and the environment, unless a test installed another.
    static ServiceConfig current();
    static void setCurrent(const ServiceConfig &config);
    // Drops an installed configuration; the next current() reads the environment again.
    static void reset();

    static ServiceConfig fromEnvironment();
    // "https://h/" -> "https://h"; anything but an https origin gives "".
    static QString normalisedBaseUrl(const QString &text);
    // Comma-separated list; blanks and entries that are not 32-byte Base64 digests are dropped.
    static QStringList parsePins(const QString &text);
};

} // namespace quimo
