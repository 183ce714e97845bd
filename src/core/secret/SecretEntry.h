#pragma once

// The door between the keychain and the Secret Service module it loads on
// first use: libsecret and the GLib object libraries behind it stay off the
// application's start-up. Both sides are built from this header with the
// same Qt, so Qt value types cross the door by pointer. Statuses are the
// keychain backend's (KeychainBackend::kSuccess and the rest).

#include <QByteArray>
#include <QString>

struct QuimoSecretApi {
    int version;
    // True when a Secret Service answers and its default collection is
    // unlocked; a locked one would prompt, which a background call never does.
    bool (*ready)();
    int (*lookup)(const QString *service, const QString *account, QByteArray *data);
    int (*store)(const QString *service, const QString *account, const QByteArray *data);
    int (*clear)(const QString *service, const QString *account);
};

inline constexpr int kQuimoSecretApiVersion = 1;

extern "C" const QuimoSecretApi *quimo_secret_api();
