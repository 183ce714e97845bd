// glib names a struct member "signals", which Qt defines as a macro: include
// libsecret before any Qt header.
#include <libsecret/secret.h>

#include "KeychainWrapper.h"

namespace quimo {
namespace {

const SecretSchema *schema()
{
    static const SecretSchema s = {
        "app.quimo.Keychain",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

int statusOf(GError *error)
{
    // Keep the keychain convention of negative statuses for refusals.
    const int status = error ? -(10000 + error->code) : -10000;
    if (error)
        g_error_free(error);
    return status;
}

// Connects and checks that the default collection is unlocked; a locked one
// would make libsecret prompt, which a background call must never do.
bool serviceReady()
{
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service) {
        if (error)
            g_error_free(error);
        return false;
    }
    SecretCollection *collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    g_object_unref(service);
    if (!collection) {
        if (error)
            g_error_free(error);
        return false;
    }
    const bool locked = secret_collection_get_locked(collection);
    g_object_unref(collection);
    return !locked;
}

int store(const QString &service, const QString &account, const QByteArray &data)
{
    if (!serviceReady())
        return KeychainBackend::kServiceUnavailable;
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    const QByteArray label = "Quimo: " + a;
    SecretValue *value = secret_value_new(data.constData(), data.size(), "application/octet-stream");
    GError *error = nullptr;
    const gboolean ok = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value,
                                                          nullptr, &error, "service", s.constData(), "account",
                                                          a.constData(), nullptr);
    secret_value_unref(value);
    return ok ? KeychainBackend::kSuccess : statusOf(error);
}

} // namespace

bool SecretServiceKeychainBackend::isAvailable()
{
    return serviceReady();
}

int SecretServiceKeychainBackend::copyMatching(const QString &service, const QString &account, QByteArray &data)
{
    if (!serviceReady())
        return kServiceUnavailable;
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GError *error = nullptr;
    SecretValue *value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", s.constData(),
                                                            "account", a.constData(), nullptr);
    if (error)
        return statusOf(error);
    if (!value)
        return kItemNotFound;
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    data = QByteArray(bytes, qsizetype(length));
    secret_value_unref(value);
    return kSuccess;
}

int SecretServiceKeychainBackend::update(const QString &service, const QString &account, const QByteArray &data)
{
    QByteArray existing;
    const int found = copyMatching(service, account, existing);
    if (found != kSuccess)
        return found;
    return store(service, account, data);
}

int SecretServiceKeychainBackend::add(const QString &service, const QString &account, const QByteArray &data)
{
    return store(service, account, data);
}

int SecretServiceKeychainBackend::remove(const QString &service, const QString &account)
{
    if (!serviceReady())
        return kServiceUnavailable;
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GError *error = nullptr;
    const gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", s.constData(), "account",
                                                        a.constData(), nullptr);
    if (error)
        return statusOf(error);
    return removed ? kSuccess : kItemNotFound;
}

} // namespace quimo
