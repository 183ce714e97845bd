#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <compare>
#include <functional>
#include <optional>

namespace quimo {

// The order of two version texts, or nothing when either is not a version
// ("?", an empty text, a component that does not begin with a digit). The
// texts are split at "." and compared component by component, a missing
// component counting as 0, so "1.2" and "1.2.0" are the same version and
// "1.10" follows "1.9". Within a component the leading number decides; with
// equal numbers a component with a suffix ("0-beta2") is a pre-release and
// comes before the bare number, and two suffixes compare as text.
std::optional<std::strong_ordering> compareVersions(const QString &a, const QString &b);

// A version as the feed and the signed statements must write it: numbers
// joined by dots ("2", "2.0.1"), optionally followed by "-" and a pre-release
// of letters, digits and dots ("2.0-beta.2"); at most 64 characters. Nothing
// else (spaces, markup, line breaks) is a version that can be offered.
bool isStrictVersion(const QString &text);

// What the start-up does about the what's-new sheet once its update check is
// over: store the running version on the first run, show the sheet when the
// version whose notes were last confirmed is another one, else nothing.
enum class WhatsNewDecision { storeCurrentVersion, showSheet, nothing };
WhatsNewDecision decideWhatsNew(const std::optional<QString> &lastSeenVersion, const QString &currentVersion);

// What the version feed published, as far as the checker reads it.
struct PublishedRelease {
    QString version;
    std::optional<QString> notes;
    // Where the package of that version can be fetched; only ever installed
    // when its detached signature verifies (see Updater).
    std::optional<QString> downloadUrl;
};

// Knows the running version, asks the version feed which one is published and
// chooses the release notes the what's-new sheet shows. Main thread only. It
// runs no timer of its own: the start-up asks once, and each successful
// request to the hosted service may ask again, at most once a minute.
class UpdateChecker : public QObject
{
    Q_OBJECT
public:
    // The feed's answer, or nothing when it could not be had (a network
    // failure, a status other than 200, an unpublished or unreadable answer).
    using Fetch = std::function<QCoro::Task<std::optional<PublishedRelease>>()>;
    static constexpr qint64 kCheckThrottleSeconds = 60;
    // The release notes shipped in the program's resources.
    static inline const QString kBundledNotesResource = QStringLiteral(":/ReleaseNotes.md");

    UpdateChecker(QString currentVersion, std::optional<QString> bundledReleaseNotes, Fetch fetch,
                  QObject *parent = nullptr);

    // The notes of kBundledNotesResource as UTF-8 text; nothing when the
    // resource is missing or is not UTF-8.
    static std::optional<QString> readBundledNotes(const QString &resource = kBundledNotesResource);

    QString currentVersion() const { return m_current; }
    std::optional<QString> latestVersion() const { return m_latest; }
    std::optional<QString> downloadUrl() const { return m_downloadUrl; }
    bool isUpdateAvailable() const;
    // The published notes when they describe the running version and say
    // something; otherwise the bundled ones (possibly none).
    std::optional<QString> releaseNotes() const;

    // Asks the feed once, unthrottled. An answer whose version is not a
    // strict version is refused with a log line: nothing of it is offered.
    QCoro::Task<void> checkForUpdates();
    // A successful request to the hosted service: checks again unless a
    // check started less than a minute ago (wall-clock time, so a clock set
    // back also skips).
    void serviceSucceeded();

    // The wall clock, replaceable by tests.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

signals:
    void changed();

private:
    QString m_current;
    std::optional<QString> m_bundledNotes;
    Fetch m_fetch;
    std::optional<QString> m_latest;
    std::optional<QString> m_publishedNotes;
    std::optional<QString> m_downloadUrl;
    std::optional<QDateTime> m_lastCheckedAt;
};

} // namespace quimo
