#pragma once

#include "PinnedSession.h"
#include "ProxyError.h"

#include "core/Async.h"

#include <QByteArray>
#include <QMap>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QStringList>

#include <expected>
#include <memory>
#include <optional>
#include <utility>

class QWebSocket;

namespace quimo {

// The caller's label of a request, sent as "X-Quimo-Action-Type".
enum class ActionType { sort, chat, voice, hotkey, other };
QString actionTypeRawValue(ActionType type);

// The answer of the version check.
struct PublishedVersion {
    bool published = false;
    std::optional<QString> version;
    std::optional<QString> downloadUrl;
    std::optional<QString> notes;
    std::optional<qint64> updatedAt;

    // Nothing when the body is not such an object (a missing or non-Boolean
    // "published", an optional member of another type, an "updated_at" that
    // is not a 64-bit integer).
    static std::optional<PublishedVersion> decode(const QByteArray &body);
};

// The body of a bug report.
struct BugReportBody {
    QString firstName;
    QString description;
    std::optional<QString> imageBase64;
    QString appVersion;
    QString osVersion;

    QByteArray encode() const;
};

// Announces successful plain requests (the "app.quimo.proxy.apiSuccess"
// notification). Emitted on the thread of the caller that made the request.
class ProxyNotifications : public QObject
{
    Q_OBJECT
public:
    static ProxyNotifications &instance();
    static constexpr char kApiSuccessName[] = "app.quimo.proxy.apiSuccess";

signals:
    void apiSuccess();
};

// The web socket of streamed speech, made and signed but not opened.
struct SttStreamTask {
    std::unique_ptr<QWebSocket> socket;
    QNetworkRequest request;
    // Opens the socket: TLS first, then the pin check, then the upgrade request.
    void resume();
};

// The only client of the hosted service: stateless operations over the one
// pinned session. Nothing here writes a log line; every failure reaches the
// caller. Every operation takes the caller's cancellation token: a call made
// with a cancelled token fails at once without sending, and every wait
// between attempts ends when it is cancelled.
namespace ProxyClient {

struct ChatResponse {
    QByteArray body;
    QMap<QString, QString> headers; // names as the answer gave them

    // The value of a header field, names compared without regard to case.
    std::optional<QString> header(const QString &name) const;
};

// A successful streamed answer: status 200 and its header fields, and the
// body, open and unread.
struct StreamedAnswer {
    HttpHead answer;
    std::shared_ptr<ByteStream> body;
};

// The configured base address followed by the path; just the path when no
// address is configured (every request to it then fails at once).
QString endpoint(const QString &path);

// The service access credential as read for the requests of one call.
struct Credential {
    QString value; // empty when absent or unreadable
    // The private keychain file that holds it but does not read, when that is why it is empty.
    QString damagedFile;
};

// The credential and the device signature of every signed request; without
// a credential nothing is signed, and the error says why when it is known.
std::expected<void, ProxyError> addAuthHeaders(HttpRequestSpec &request, const QByteArray &payload,
                                               const Credential &credential);
Credential readCredential();

QCoro::Task<std::expected<StreamedAnswer, ProxyError>>
streamResponses(QString endpoint, QByteArray payload, ActionType actionType, QString debugLabel,
                bool allowAutomaticRetries, CancellationToken token = {});
QCoro::Task<std::expected<StreamedAnswer, ProxyError>> streamSort(QByteArray payload, ActionType actionType,
                                                                  CancellationToken token = {});

QCoro::Task<std::expected<ChatResponse, ProxyError>> postWithRetries(QString endpoint, QByteArray payload,
                                                                     ActionType actionType,
                                                                     CancellationToken token = {});
QCoro::Task<std::expected<ChatResponse, ProxyError>>
signedDataRequest(QString endpoint, QString method, QByteArray payload, QString contentType, ActionType actionType,
                  QString debugLabel, CancellationToken token = {});

struct TitleAnswer {
    QString title;
    QMap<QString, QString> headers;
};
struct HandoffAnswer {
    QString handoff;
    QMap<QString, QString> headers;
};
QCoro::Task<std::expected<TitleAnswer, ProxyError>> generateThreadTitle(QString userMessage, QString assistantReply,
                                                                        CancellationToken token = {});
QCoro::Task<std::expected<HandoffAnswer, ProxyError>> generateThreadHandoff(QString transcript,
                                                                            CancellationToken token = {});
// Never fails; the outcome is dropped.
QCoro::Task<void> cleanupFileAttachments(QStringList attachmentIds, ActionType actionType,
                                         CancellationToken token = {});

// The multipart body of a recording upload with the given boundary.
QByteArray multipartBody(const QString &boundary, const QByteArray &audio, const QString &mimeType);
QCoro::Task<std::expected<ChatResponse, ProxyError>> sendStt(QByteArray audioData, QString mimeType,
                                                             ActionType actionType, CancellationToken token = {});

// Nothing when no socket address can be formed.
std::expected<std::optional<std::pair<SttStreamTask, QString>>, ProxyError> makeSttStreamTask();

// Never fails: nothing on any failure.
QCoro::Task<std::optional<PublishedVersion>> fetchLatestVersion(CancellationToken token = {});
QCoro::Task<std::expected<void, ProxyError>> sendBugReport(QString firstName, QString description,
                                                           std::optional<QByteArray> imagePNG,
                                                           CancellationToken token = {});

// The clock of the waits between attempts (the system clock unless a test
// installs one).
void setClock(Clock *clock);
Clock &clock();

} // namespace ProxyClient
} // namespace quimo
