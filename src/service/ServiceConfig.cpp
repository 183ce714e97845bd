/*
 * Builds the service settings from environment variables and build defaults and shares one copy
 * across the process. fromEnvironment passes the raw text through normalisedBaseUrl and parsePins,
 * so it yields an https origin or no address, and only well-formed pins. current builds the shared
 * copy on first use; setCurrent and reset replace or drop it, each under configMutex.
 */
#include "ServiceConfig.h"

#include <QUrl>

#include <mutex>
#include <optional>

#ifndef QUIMO_SERVICE_DEFAULT_URL
#define QUIMO_SERVICE_DEFAULT_URL ""
#endif
#ifndef QUIMO_SERVICE_DEFAULT_PINS
#define QUIMO_SERVICE_DEFAULT_PINS ""
#endif

namespace quimo {
namespace {

std::mutex configMutex;
std::optional<ServiceConfig> installed;

} // namespace

QString ServiceConfig::normalisedBaseUrl(const QString &text)
{
    QString trimmed = text.trimmed();
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (trimmed.isEmpty())
        return {};
    const QUrl url(trimmed, QUrl::StrictMode);
    // Only an https origin: a path, query or credentials in the address would
    // change what is signed or leak, and plain http would defeat the pinning.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.path().isEmpty()
        || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        return {};
    return trimmed;
}

QStringList ServiceConfig::parsePins(const QString &text)
{
    QStringList pins;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString pin = part.trimmed();
        const auto decoded = QByteArray::fromBase64Encoding(pin.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // A SHA-256 digest has 32 bytes; other lengths and repeats of the same text are left out,
        // and the rest keep their order.
        if (decoded && decoded.decoded.size() == 32 && !pins.contains(pin))
            pins.append(pin);
    }
    return pins;
}

ServiceConfig ServiceConfig::fromEnvironment()
{
    ServiceConfig config;
    // A variable that is set wins even when its text is unusable; the build default is no fallback
    // for a bad address.
    const QString url = qEnvironmentVariableIsSet("QUIMO_SERVICE_URL") ? qEnvironmentVariable("QUIMO_SERVICE_URL")
                                                                        : QStringLiteral(QUIMO_SERVICE_DEFAULT_URL);
    config.baseUrl = normalisedBaseUrl(url);
    const QString pins = qEnvironmentVariableIsSet("QUIMO_SERVICE_PINS") ? qEnvironmentVariable("QUIMO_SERVICE_PINS")
                                                                          : QStringLiteral(QUIMO_SERVICE_DEFAULT_PINS);
    config.pins = parsePins(pins);
    const QString caFile = qEnvironmentVariable("QUIMO_SERVICE_CA_FILE");
    // FixedString takes the path literally, so characters such as * or [ in it do not act as a
    // pattern.
    if (!caFile.isEmpty())
        config.extraCaCertificates = QSslCertificate::fromPath(caFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    return config;
}

ServiceConfig ServiceConfig::current()
{
    std::lock_guard lock(configMutex);
    if (!installed)
        installed = fromEnvironment();
    // The copy is made under the lock, so a later setCurrent or reset does not change what a
    // caller already holds.
    return *installed;
}

void ServiceConfig::setCurrent(const ServiceConfig &config)
{
    std::lock_guard lock(configMutex);
    installed = config;
}

void ServiceConfig::reset()
{
    std::lock_guard lock(configMutex);
    installed.reset();
}

} // namespace quimo
