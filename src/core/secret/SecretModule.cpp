// glib names a struct member "signals", which Qt defines as a macro: include
// libsecret before any Qt header.
#include <libsecret/secret.h>

#include "SecretEntry.h"

#include "core/KeychainWrapper.h"

namespace {

const SecretSchema *schema()
{
    // DONT_MATCH_NAME leaves the schema's name out of searches, so an item is found by its service
    // and account alone. The entry with the null name ends the attribute list, and the variadic
    // calls below must use these two names with string values.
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

// Turns a libsecret failure into a status and takes over the error: it is freed here, so a caller
// must not touch it afterwards. An error code of 2 gives -10002; a failure that came with no error
// gives -10000.
int statusOf(GError *error)
{
    // Keep the keychain convention of negative statuses for refusals.
    const int status = error ? -(10000 + error->code) : -10000;
    if (error)
        g_error_free(error);
    return status;
}

bool ready()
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
        // A null collection may come without an error, when no collection has the default alias.
        if (error)
            g_error_free(error);
        return false;
    }
    const bool locked = secret_collection_get_locked(collection);
    g_object_unref(collection);
    return !locked;
}

int lookup(const QString *service, const QString *account, QByteArray *data)
{
    const QByteArray s = service->toUtf8(), a = account->toUtf8();
    GError *error = nullptr;
    SecretValue *value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", s.constData(),
                                                            "account", a.constData(), nullptr);
    // A null value means two things, so the error is looked at first: with one the lookup failed,
    // without one there is no such item.
    if (error)
        return statusOf(error);
    if (!value)
        return quimo::KeychainBackend::kItemNotFound;
    gsize length = 0;
    // The bytes belong to the value, so they are copied out before the unref, and by length, so
    // that zero bytes in a secret survive.
    const gchar *bytes = secret_value_get(value, &length);
    *data = QByteArray(bytes, qsizetype(length));
    secret_value_unref(value);
    return quimo::KeychainBackend::kSuccess;
}

int store(const QString *service, const QString *account, const QByteArray *data)
{
    const QByteArray s = service->toUtf8(), a = account->toUtf8();
    const QByteArray label = "Quimo: " + a;
    SecretValue *value = secret_value_new(data->constData(), data->size(), "application/octet-stream");
    GError *error = nullptr;
    const gboolean ok = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value,
                                                          nullptr, &error, "service", s.constData(), "account",
                                                          a.constData(), nullptr);
    secret_value_unref(value);
    return ok ? quimo::KeychainBackend::kSuccess : statusOf(error);
}

int clear(const QString *service, const QString *account)
{
    const QByteArray s = service->toUtf8(), a = account->toUtf8();
    GError *error = nullptr;
    const gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", s.constData(), "account",
                                                        a.constData(), nullptr);
    // False covers both a failure and nothing to remove; the error tells them apart.
    if (error)
        return statusOf(error);
    return removed ? quimo::KeychainBackend::kSuccess : quimo::KeychainBackend::kItemNotFound;
}

// Filled by position, so the functions follow the order of QuimoSecretApi's fields. The table
// lives as long as the module is loaded, and the caller frees nothing.
const QuimoSecretApi kApi{kQuimoSecretApiVersion, ready, lookup, store, clear};

} // namespace

extern "C" __attribute__((visibility("default"))) const QuimoSecretApi *quimo_secret_api()
{
    return &kApi;
}
