/*
 * Builds HTTP requests to the hosted service, signs them, sends them through PinnedSession and
 * turns each outcome into either an answer or a ProxyError. A signed call first refuses a
 * cancelled token or an unusable address, then reads the credential once and reuses it for each
 * attempt. Every attempt gets a new HttpRequestSpec, with the authentication headers computed from
 * its final method, path and body. The retrying senders differ in which failures they repeat and
 * how long they wait, but they share one clock that can be replaced through setClock. The version
 * lookup goes out unsigned, and the speech stream is only prepared here, to be opened later by
 * resume().
 */
#include "ProxyClient.h"

#include "PinnedCertificateValidator.h"
#include "RequestSigner.h"
#include "ServiceConfig.h"

#include "core/Json.h"
#include "core/KeychainWrapper.h"

#include <QCoreApplication>
#include <QSet>
#include <QStringDecoder>
#include <QSysInfo>
#include <QUuid>
#include <QWebSocket>

#include <atomic>
#include <cmath>
#include <limits>

namespace quimo {

QString actionTypeRawValue(ActionType type)
{
    // There is no default case, so a compiler with switch warnings on can point out an enumerator
    // added later. The return below the switch covers a value outside the enumeration.
    switch (type) {
    case ActionType::sort:
        return QStringLiteral("sort");
    case ActionType::chat:
        return QStringLiteral("chat");
    case ActionType::voice:
        return QStringLiteral("voice");
    case ActionType::hotkey:
        return QStringLiteral("hotkey");
    case ActionType::other:
        return QStringLiteral("other");
    }
    return QStringLiteral("other");
}

ProxyNotifications &ProxyNotifications::instance()
{
    // Created on first use and never deleted, so objects that are destroyed late at exit can still
    // reach it. The initialisation of a function-local static is thread-safe.
    static ProxyNotifications *notifications = new ProxyNotifications;
    return *notifications;
}

void SttStreamTask::resume()
{
    // A task that was default-made or moved from holds no socket, and resuming it does nothing.
    if (socket)
        socket->open(request);
}

namespace {

constexpr QByteArrayView kUserAgent = "Quimo/1.0.0";
constexpr QByteArrayView kBundle = "app.quimo.Quimo";
constexpr auto kStreamTimeout = std::chrono::seconds(60);
constexpr auto kPlainTimeout = std::chrono::seconds(30);
constexpr auto kVersionTimeout = std::chrono::seconds(6);

// Overrides the clock behind the retry waits, with null meaning the system clock. Only the pointer
// is stored, so the clock set here must outlive every wait that uses it.
std::atomic<Clock *> retryClock{nullptr};

template <typename T>
using Result = std::expected<T, ProxyError>;

// A missing or unusable base address: the request cannot go anywhere, and
// asking again cannot help until the address is set.
std::optional<ProxyError> unusableAddress(const QString &endpoint)
{
    const QUrl url(endpoint);
    // With an empty base address the endpoint is a bare path such as /v2/stt, which QUrl accepts
    // as valid. The scheme and host checks are what turn it away.
    if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty())
        return std::nullopt;
    return ProxyError::noServiceAddress(QStringLiteral("no hosted service address is configured"));
}

std::optional<ProxyError> refuseAtStart(const QString &endpoint, const CancellationToken &token)
{
    // Cancellation is tested first, so a cancelled call without an address reports the
    // cancellation and not the missing address.
    if (token.isCancelled())
        return ProxyError::cancelled();
    return unusableAddress(endpoint);
}

HttpRequestSpec makeRequest(const QString &endpoint, const QByteArray &method, const QByteArray &body,
                            std::chrono::milliseconds timeout)
{
    HttpRequestSpec spec;
    spec.url = QUrl(endpoint);
    spec.method = method;
    spec.body = body;
    spec.idleTimeout = timeout;
    // The cap on the answer's size depends on the path alone, so two calls to the same path share
    // it whatever their method.
    spec.maxBodyBytes = AnswerLimits::forPath(spec.url.path());
    return spec;
}

void setHeader(HttpRequestSpec &spec, QByteArrayView name, QByteArrayView value)
{
    // Appends without replacing, so setting a name twice leaves two entries. The retry loops avoid
    // this by starting each attempt from a new spec.
    spec.headers.append({name.toByteArray(), value.toByteArray()});
}

// The identifying fields, in their order.
void identify(HttpRequestSpec &spec, const QString &contentType, std::optional<ActionType> actionType,
              bool acceptsEvents = false)
{
    setHeader(spec, "Content-Type", contentType.toUtf8());
    if (acceptsEvents)
        setHeader(spec, "Accept", "text/event-stream");
    setHeader(spec, "User-Agent", kUserAgent);
    setHeader(spec, "X-Quimo-Bundle", kBundle);
    // Without an action type the header is left out altogether, as happens for bug reports.
    if (actionType)
        setHeader(spec, "X-Quimo-Action-Type", actionTypeRawValue(*actionType).toUtf8());
}

// One signed request: the identifying headers, the signature over the body, and
// the fetch. A signing failure is answered without sending anything.
QCoro::Task<std::expected<HttpResponse, ProxyError>> sendSigned(QString endpoint, QByteArray method, QByteArray body,
                                                                QString contentType, std::optional<ActionType> actionType,
                                                                ProxyClient::Credential credential, std::chrono::milliseconds timeout,
                                                                CancellationToken token)
{
    HttpRequestSpec spec = makeRequest(endpoint, method, body, timeout);
    identify(spec, contentType, actionType);
    // The body signed here must be byte for byte the one placed in the spec above. The spec is
    // complete by now because the signature also covers its method and path.
    if (auto signedOk = ProxyClient::addAuthHeaders(spec, body, credential); !signedOk)
        co_return std::unexpected(signedOk.error());
    auto fetched = PinnedSession::fetch(std::move(spec), token);
    co_return co_await fetched;
}

QMap<QString, QString> textHeaders(const HeaderList &headers)
{
    // A header that occurs twice keeps its last value, since insert overwrites. Names keep the
    // case they arrived in, which is why ChatResponse::header compares without regard to case.
    QMap<QString, QString> map;
    for (const auto &[name, value] : headers)
        map.insert(QString::fromUtf8(name), QString::fromUtf8(value));
    return map;
}

QString utf8OrEmpty(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding takes place in this conversion to QString, so hasError can only be asked
    // afterwards. Malformed input gives an empty string, in which the callers' searches for a
    // marker find nothing: a 429 with such a body counts as a plain rate limit.
    QString text = decoder(bytes);
    return decoder.hasError() ? QString() : text;
}

QCoro::Task<bool> waitSeconds(double seconds, CancellationToken token)
{
    const auto duration = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds));
    // Callers take false to mean the wait was cut short and answer with a cancellation.
    co_return co_await ProxyClient::clock().sleep(duration, token);
}

ProxyClient::ChatResponse toChatResponse(HttpResponse &&response)
{
    return {std::move(response.body), textHeaders(response.head.headers)};
}

QByteArray compactJson(const json &value)
{
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
    // throw out of the calling coroutine. The indent of -1 keeps the text on one line.
    return QByteArray::fromStdString(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Makes up to three attempts and, unlike postWithRetries, also repeats after transport errors and
// non-HTTP answers. The body and content type are reused unchanged, because the boundary named in
// the type has to match the one inside the body.
QCoro::Task<Result<ProxyClient::ChatResponse>> postMultipartWithRetries(QString endpoint, QByteArray body,
                                                                        QString contentType, ActionType actionType,
                                                                        CancellationToken token)
{
    if (auto refused = refuseAtStart(endpoint, token))
        co_return std::unexpected(*refused);
    const ProxyClient::Credential credential = ProxyClient::readCredential();
    // Holds the reason of the latest failure that may be repeated; it is what the caller gets once
    // the attempts are used up.
    ProxyError last = ProxyError::invalidResponse();
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The spec is moved into fetch, so each attempt builds its own. Signing again also gives
        // the attempt its own timestamp.
        HttpRequestSpec spec = makeRequest(endpoint, "POST", body, kStreamTimeout);
        identify(spec, contentType, actionType);
        if (auto signedOk = ProxyClient::addAuthHeaders(spec, body, credential); !signedOk)
            co_return std::unexpected(signedOk.error());
        auto response = co_await PinnedSession::fetch(std::move(spec), token);
        if (response) {
            if (!response->head.isHttp) {
                last = ProxyError::invalidResponse();
            } else {
                const int status = response->head.status;
                if (status >= 200 && status <= 299)
                    co_return toChatResponse(std::move(*response));
                // Only 502, 503 and 429 lead to another attempt. A 401 or any other status, 500
                // included, ends the call at once, since the same request would be sent again
                // unchanged.
                if (status == 502 || status == 503)
                    last = ProxyError::upstreamError();
                else if (status == 429)
                    last = ProxyError::rateLimited();
                else if (status == 401)
                    co_return std::unexpected(ProxyError::unauthorized());
                else
                    co_return std::unexpected(ProxyError::httpError(status));
            }
        } else {
            // A cancelled fetch must not be taken for a transport error, or the loop would try
            // again after the caller gave up.
            if (response.error().isCancellation())
                co_return std::unexpected(response.error());
            last = response.error();
        }
        // The pause doubles with the attempt: 0.5 s after the first failure, 1 s after the second.
        if (!co_await waitSeconds(0.5 * std::pow(2.0, attempt), token))
            co_return std::unexpected(ProxyError::cancelled());
    }
    co_return std::unexpected(last);
}

} // namespace

// Accepts an object with a boolean "published"; the other members may be missing or null. One
// optional member of the wrong type rejects the whole answer, so a caller never sees a half-read
// version.
std::optional<PublishedVersion> PublishedVersion::decode(const QByteArray &body)
{
    // With exceptions turned off, malformed text yields a discarded value, which the next check
    // catches.
    const json value = json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    auto published = value.find("published");
    if (published == value.end() || !published->is_boolean())
        return std::nullopt;
    PublishedVersion version;
    version.published = published->get<bool>();
    // Cleared by the lambda and by the number check below, then tested once at the end. This tells
    // a member of the wrong type apart from an absent one, as both come back as nullopt.
    bool ok = true;
    auto text = [&](const char *key) -> std::optional<QString> {
        auto it = value.find(key);
        if (it == value.end() || it->is_null())
            return std::nullopt;
        if (!it->is_string()) {
            ok = false;
            return std::nullopt;
        }
        return QString::fromStdString(it->get<std::string>());
    };
    version.version = text("version");
    version.downloadUrl = text("download_url");
    version.notes = text("notes");
    if (auto it = value.find("updated_at"); it != value.end() && !it->is_null()) {
        // The library's is_number_integer is also true for unsigned numbers, hence the second
        // test. It parses 1700000000 as unsigned, which takes the next branch, and -5 as signed,
        // which takes this one. 9223372036854775808 is one above the qint64 maximum and is
        // refused, as is 1.5.
        if (it->is_number_integer() && !it->is_number_unsigned())
            version.updatedAt = it->get<qint64>();
        else if (it->is_number_unsigned() && it->get<quint64>() <= quint64(std::numeric_limits<qint64>::max()))
            version.updatedAt = qint64(it->get<quint64>());
        else
            ok = false;
    }
    if (!ok)
        return std::nullopt;
    return version;
}

QByteArray BugReportBody::encode() const
{
    // ordered_json writes the keys in the order they are added here, whereas plain json would sort
    // them.
    ordered_json body = ordered_json::object();
    body["firstName"] = firstName.toStdString();
    body["description"] = description.toStdString();
    if (imageBase64)
        body["imageBase64"] = imageBase64->toStdString();
    body["appVersion"] = appVersion.toStdString();
    body["osVersion"] = osVersion.toStdString();
    return QByteArray::fromStdString(body.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

namespace ProxyClient {

void setClock(Clock *c)
{
    retryClock = c;
}

Clock &clock()
{
    // Loaded once into a local, so the null test and the dereference see the same pointer even if
    // setClock runs in between.
    Clock *c = retryClock.load();
    return c ? *c : Clock::system();
}

std::optional<QString> ChatResponse::header(const QString &name) const
{
    // The map sorts and looks up by exact case, so a lookup that ignores case has to walk it. If
    // two names differ only in case, the first in key order wins.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return std::nullopt;
}

QString endpoint(const QString &path)
{
    // Plain concatenation: the path brings its own leading slash, so a base address that ends in
    // one would produce a double slash.
    return ServiceConfig::current().baseUrl + path;
}

// Has no error return of its own. A failed read gives an empty value plus the damaged file's name,
// and a credential that was never stored gives two empty strings; addAuthHeaders turns these into
// keychainDamaged and notSigned.
Credential readCredential()
{
    auto credential = KeychainWrapper::read(KeychainKey::serviceCredential);
    if (!credential)
        return {{}, credential.error().damagedFile};
    return {credential->value_or(QString()), {}};
}

// Call this last, once the method and URL are set, because both go into the signature. The payload
// has to be the exact body that will be sent. On failure no header has been added.
std::expected<void, ProxyError> addAuthHeaders(HttpRequestSpec &request, const QByteArray &payload,
                                               const Credential &credential)
{
    if (credential.value.isEmpty())
        return std::unexpected(credential.damagedFile.isEmpty() ? ProxyError::notSigned()
                                                                : ProxyError::keychainDamaged(credential.damagedFile));
    // An empty method is signed as GET.
    const QString method = request.method.isEmpty() ? QStringLiteral("GET") : QString::fromLatin1(request.method);
    const QString path = request.url.isEmpty() ? QString() : request.url.path(QUrl::FullyEncoded);
    const auto signature = RequestSigner::sign(payload, credential.value, method, path);
    if (!signature)
        return std::unexpected(ProxyError::notSigned());
    setHeader(request, "Authorization", (QStringLiteral("Bearer ") + credential.value).toUtf8());
    setHeader(request, "X-Quimo-Signature", signature->signature.toLatin1());
    setHeader(request, "X-Quimo-Timestamp", signature->timestamp.toLatin1());
    setHeader(request, "X-Quimo-Auth", "v2-p256");
    return {};
}

// Opens a streamed answer and hands its body over unread on status 200. Up to five attempts are
// made when automatic retries are allowed, otherwise one. Transport errors are returned at once,
// so only certain statuses lead to a repeat.
QCoro::Task<std::expected<StreamedAnswer, ProxyError>>
streamResponses(QString endpoint, QByteArray payload, ActionType actionType, QString /*debugLabel*/,
                bool allowAutomaticRetries, CancellationToken token)
{
    if (auto refused = refuseAtStart(endpoint, token))
        co_return std::unexpected(*refused);
    const Credential credential = readCredential();
    const int maximumAttempts = allowAutomaticRetries ? 5 : 1;
    bool upstreamRetryAvailable = true;
    // The loop header does not count. The attempt number advances only in the two branches that
    // wait and continue; every other path returns.
    for (int attempt = 0;;) {
        HttpRequestSpec spec = makeRequest(endpoint, "POST", payload, kStreamTimeout);
        identify(spec, QStringLiteral("application/json"), actionType, true);
        if (auto signedOk = addAuthHeaders(spec, payload, credential); !signedOk)
            co_return std::unexpected(signedOk.error());
        auto opened = co_await PinnedSession::open(std::move(spec), token);
        if (!opened)
            co_return std::unexpected(opened.error());
        auto &[head, body] = *opened;
        if (!head.isHttp)
            co_return std::unexpected(ProxyError::invalidResponse());
        const int status = head.status;
        if (status == 200)
            co_return StreamedAnswer{std::move(head), std::move(body)};
        if (status == 401)
            co_return std::unexpected(ProxyError::unauthorized());
        if (status == 409 || status == 429) {
            // The status alone does not decide these two cases, so the short body is read in full
            // and searched for a marker.
            auto bytes = co_await body->readAll();
            if (!bytes)
                co_return std::unexpected(bytes.error());
            const QString text = utf8OrEmpty(bytes->data);
            if (status == 409) {
                if (text.contains(QLatin1String("STALE_THREAD")))
                    co_return std::unexpected(ProxyError::staleThread());
                co_return std::unexpected(ProxyError::httpError(409));
            }
            // A 429 is repeated only when it reports too many concurrent requests. With five
            // attempts the waits are 0.6, 1.2, 2.4 and 4.8 seconds, and a fifth such answer ends
            // the call as rate limited.
            if (!text.contains(QLatin1String("TOO_MANY_CONCURRENT")) || attempt + 1 >= maximumAttempts)
                co_return std::unexpected(ProxyError::rateLimited());
            if (!co_await waitSeconds(0.6 * std::pow(2.0, attempt), token))
                co_return std::unexpected(ProxyError::cancelled());
            ++attempt;
            continue;
        }
        if (status == 500 || status == 502 || status == 503) {
            // A call gets one repeat after a server failure, whatever attempts remain. Two 503
            // answers therefore end in upstreamError, even with a rate-limit wait between them.
            if (!allowAutomaticRetries || !upstreamRetryAvailable)
                co_return std::unexpected(ProxyError::upstreamError());
            if (!co_await waitSeconds(1.0, token))
                co_return std::unexpected(ProxyError::cancelled());
            // The retry is due but the attempts are spent (earlier answers were
            // rate limits): the service is busy rather than broken.
            if (attempt + 1 >= maximumAttempts)
                co_return std::unexpected(ProxyError::rateLimited());
            upstreamRetryAvailable = false;
            ++attempt;
            continue;
        }
        co_return std::unexpected(ProxyError::httpError(status));
    }
}

QCoro::Task<std::expected<StreamedAnswer, ProxyError>> streamSort(QByteArray payload, ActionType actionType,
                                                                  CancellationToken token)
{
    co_return co_await streamResponses(endpoint(QStringLiteral("/v2/sort/stream")), std::move(payload), actionType,
                                       QStringLiteral("sort-stream"), true, std::move(token));
}

QCoro::Task<std::expected<ChatResponse, ProxyError>> postWithRetries(QString endpoint, QByteArray payload,
                                                                     ActionType actionType, CancellationToken token)
{
    if (auto refused = refuseAtStart(endpoint, token))
        co_return std::unexpected(*refused);
    const Credential credential = readCredential();
    // Both kinds of repeat share this counter, so a 429 followed by two 503 answers uses up all
    // three attempts.
    for (int attempt = 0;; ++attempt) {
        auto request = sendSigned(endpoint, "POST", payload, QStringLiteral("application/json"), actionType, credential,
                                  kPlainTimeout, token);
        auto response = co_await request;
        if (!response)
            co_return std::unexpected(response.error());
        if (!response->head.isHttp)
            co_return std::unexpected(ProxyError::invalidResponse());
        const int status = response->head.status;
        if (status == 200) {
            ChatResponse answer = toChatResponse(std::move(*response));
            // Emitted for a 200 before the caller has looked at the body, so a success is
            // announced even if the text later proves unreadable.
            emit ProxyNotifications::instance().apiSuccess();
            co_return answer;
        }
        if (status == 401)
            co_return std::unexpected(ProxyError::unauthorized());
        double wait = 0;
        if (status == 429) {
            if (attempt == 2)
                co_return std::unexpected(ProxyError::rateLimited());
            // Waits 2 s after the first attempt and 4 s after the second; a third 429 has already
            // returned above.
            wait = std::pow(2.0, attempt + 1);
        } else if (status == 502 || status == 503) {
            if (attempt == 2)
                co_return std::unexpected(ProxyError::upstreamError());
            wait = 1.0;
        } else {
            co_return std::unexpected(ProxyError::httpError(status));
        }
        if (!co_await waitSeconds(wait, token))
            co_return std::unexpected(ProxyError::cancelled());
    }
}

QCoro::Task<std::expected<ChatResponse, ProxyError>>
signedDataRequest(QString endpoint, QString method, QByteArray payload, QString contentType, ActionType actionType,
                  QString /*debugLabel*/, CancellationToken token)
{
    if (auto refused = refuseAtStart(endpoint, token))
        co_return std::unexpected(*refused);
    const Credential credential = readCredential();
    auto request = sendSigned(endpoint, method.toLatin1(), payload, contentType, actionType, credential, kPlainTimeout, token);
    auto response = co_await request;
    if (!response)
        co_return std::unexpected(response.error());
    if (!response->head.isHttp)
        co_return std::unexpected(ProxyError::invalidResponse());
    const int status = response->head.status;
    // Accepts the whole 2xx range, where postWithRetries accepts only 200. A single attempt is
    // made and apiSuccess is not emitted.
    if (status >= 200 && status <= 299)
        co_return toChatResponse(std::move(*response));
    co_return std::unexpected(ProxyError::httpError(status));
}

namespace {

// Posts {key: value} and reads the text member `member` of the answer.
QCoro::Task<std::expected<std::pair<QString, QMap<QString, QString>>, ProxyError>>
postForText(QString path, json body, const char *member, QString missingText, CancellationToken token)
{
    auto response = co_await postWithRetries(endpoint(path), compactJson(body), ActionType::chat, std::move(token));
    if (!response)
        co_return std::unexpected(response.error());
    const json parsed = json::parse(response->body.constBegin(), response->body.constEnd(), nullptr, false);
    // The order matters: indexing a const json object with a key it lacks is undefined behaviour,
    // so contains must come before the type test.
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains(member) || !parsed[member].is_string())
        co_return std::unexpected(ProxyError::decodingError(missingText));
    co_return std::pair{QString::fromStdString(parsed[member].get<std::string>()), std::move(response->headers)};
}

} // namespace

QCoro::Task<std::expected<TitleAnswer, ProxyError>> generateThreadTitle(QString userMessage, QString assistantReply,
                                                                        CancellationToken token)
{
    // The answer's headers travel back beside the title. A 200 whose "title" is absent or not a
    // string becomes a decodingError.
    json body = json::object();
    body["userMessage"] = userMessage.toStdString();
    body["assistantReply"] = assistantReply.toStdString();
    auto answer = co_await postForText(QStringLiteral("/v2/thread/title"), std::move(body), "title",
                                       QStringLiteral("thread title response missing .title"), std::move(token));
    if (!answer)
        co_return std::unexpected(answer.error());
    co_return TitleAnswer{std::move(answer->first), std::move(answer->second)};
}

QCoro::Task<std::expected<HandoffAnswer, ProxyError>> generateThreadHandoff(QString transcript,
                                                                            CancellationToken token)
{
    json body = json::object();
    body["transcript"] = transcript.toStdString();
    auto answer = co_await postForText(QStringLiteral("/v2/thread/handoff"), std::move(body), "handoff",
                                       QStringLiteral("thread handoff response missing .handoff"), std::move(token));
    if (!answer)
        co_return std::unexpected(answer.error());
    co_return HandoffAnswer{std::move(answer->first), std::move(answer->second)};
}

QCoro::Task<void> cleanupFileAttachments(QStringList attachmentIds, ActionType actionType, CancellationToken token)
{
    // Drops empty and repeated identifiers, so "a", "", "a" sends a single "a". The set has no
    // fixed order, and neither has the array built from it. If nothing is left, no request goes
    // out.
    QSet<QString> unique;
    for (const QString &id : attachmentIds)
        if (!id.isEmpty())
            unique.insert(id);
    if (unique.isEmpty())
        co_return;
    json ids = json::array();
    for (const QString &id : unique)
        ids.push_back(id.toStdString());
    json body = json::object();
    body["attachment_ids"] = std::move(ids);
    // The outcome, good or bad, is nobody's concern.
    (void)co_await signedDataRequest(endpoint(QStringLiteral("/v2/file-insight")), QStringLiteral("DELETE"),
                                     compactJson(body), QStringLiteral("application/json"), actionType,
                                     QStringLiteral("file-insight-cleanup"), std::move(token));
}

// Lays out two form parts, the audio and the language. A blank line ends the headers of each part,
// and the line break after the content belongs to the next delimiter, not to the audio. The
// boundary must not occur inside the audio.
QByteArray multipartBody(const QString &boundary, const QByteArray &audio, const QString &mimeType)
{
    const QByteArray b = boundary.toUtf8();
    QByteArray body;
    // The extra 256 bytes leave room for the delimiters and part headers, so that appending the
    // audio seldom needs a second allocation.
    body.reserve(audio.size() + 256);
    body += "--" + b + "\r\n";
    body += "Content-Disposition: form-data; name=\"audio\"; filename=\"capture.wav\"\r\n";
    body += "Content-Type: " + mimeType.toUtf8() + "\r\n\r\n";
    body += audio;
    body += "\r\n";
    body += "--" + b + "\r\n";
    body += "Content-Disposition: form-data; name=\"language\"\r\n\r\n";
    body += "en";
    body += "\r\n";
    // The two trailing dashes mark the end of the whole form; without them a reader would expect
    // another part.
    body += "--" + b + "--\r\n";
    return body;
}

QCoro::Task<std::expected<ChatResponse, ProxyError>> sendStt(QByteArray audioData, QString mimeType,
                                                             ActionType actionType, CancellationToken token)
{
    // A fresh UUID per recording makes a clash with the audio bytes practically impossible. The
    // same string goes into both the body and the content type.
    const QString boundary =
        QStringLiteral("QuimoAudioBoundary-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    co_return co_await postMultipartWithRetries(endpoint(QStringLiteral("/v2/stt")),
                                                multipartBody(boundary, audioData, mimeType),
                                                QStringLiteral("multipart/form-data; boundary=") + boundary,
                                                actionType, std::move(token));
}

// Has three outcomes: an empty optional when no usable address is set, an error when signing
// fails, and otherwise a task that is ready but not yet connected. The string beside the task is
// the credential it was signed with.
std::expected<std::optional<std::pair<SttStreamTask, QString>>, ProxyError> makeSttStreamTask()
{
    using Answer = std::optional<std::pair<SttStreamTask, QString>>;
    const QString base = ServiceConfig::current().baseUrl;
    if (base.isEmpty())
        return Answer{};
    QString address = base;
    address.replace(QStringLiteral("https://"), QStringLiteral("wss://"));
    const QUrl url(address + QStringLiteral("/v2/stt/stream"));
    // A base address that did not start with https is left as it was by the replacement and is
    // turned away here.
    if (!url.isValid() || url.scheme() != QLatin1String("wss") || url.host().isEmpty())
        return Answer{};

    // This spec is never fetched. It serves to collect and sign the headers, over an empty payload
    // and the stream's path, before they are copied to the socket's request.
    HttpRequestSpec spec = makeRequest(url.toString(), "GET", {}, kStreamTimeout);
    setHeader(spec, "User-Agent", kUserAgent);
    setHeader(spec, "X-Quimo-Bundle", kBundle);
    const Credential credential = readCredential();
    if (auto signedOk = addAuthHeaders(spec, {}, credential); !signedOk)
        return std::unexpected(signedOk.error());

    SttStreamTask task;
    task.request = QNetworkRequest(url);
    // The timeout is given in milliseconds, so the 60 seconds become 60000.
    task.request.setTransferTimeout(int(std::chrono::milliseconds(kStreamTimeout).count()));
    for (const auto &[name, value] : spec.headers)
        task.request.setRawHeader(name, value);
    task.socket = std::make_unique<QWebSocket>();
    // Attached while the socket is still closed, since the connection only starts when resume() is
    // called.
    PinnedCertificateValidator().attach(task.socket.get(), url.host());
    return Answer{std::pair{std::move(task), credential.value}};
}

QCoro::Task<std::optional<PublishedVersion>> fetchLatestVersion(CancellationToken token)
{
    const QString address = endpoint(QStringLiteral("/v1/version"));
    if (refuseAtStart(address, token))
        co_return std::nullopt;
    // Sent without signature or identifying headers, so the check also works when no credential is
    // stored.
    auto response = co_await PinnedSession::fetch(makeRequest(address, "GET", {}, kVersionTimeout), token);
    if (!response || !response->head.isHttp || response->head.status != 200)
        co_return std::nullopt;
    auto version = PublishedVersion::decode(response->body);
    // Every failure, and a version not marked as published, comes back as the same nullopt; the
    // caller cannot tell them apart.
    if (!version || !version->published)
        co_return std::nullopt;
    co_return version;
}

QCoro::Task<std::expected<void, ProxyError>> sendBugReport(QString firstName, QString description,
                                                           std::optional<QByteArray> imagePNG,
                                                           CancellationToken token)
{
    const QString address = endpoint(QStringLiteral("/v1/bug-report"));
    if (auto refused = refuseAtStart(address, token))
        co_return std::unexpected(*refused);
    BugReportBody report;
    report.firstName = firstName;
    report.description = description;
    // JSON cannot carry raw bytes, so the image travels as Base64 text, about a third larger than
    // the PNG.
    if (imagePNG)
        report.imageBase64 = QString::fromLatin1(imagePNG->toBase64());
    const QString appVersion = QCoreApplication::applicationVersion();
    report.appVersion = appVersion.isEmpty() ? QStringLiteral("unknown") : appVersion;
    report.osVersion = QSysInfo::prettyProductName();
    // Encoded once, so that the bytes signed and the bytes sent are the same. The report gets a
    // single attempt, and only status 200 counts as delivered.
    const QByteArray body = report.encode();

    const Credential credential = readCredential();
    auto request = sendSigned(address, "POST", body, QStringLiteral("application/json"), std::nullopt, credential,
                              kPlainTimeout, token);
    auto response = co_await request;
    if (!response)
        co_return std::unexpected(response.error());
    if (!response->head.isHttp)
        co_return std::unexpected(ProxyError::invalidResponse());
    if (response->head.status != 200)
        co_return std::unexpected(ProxyError::httpError(response->head.status));
    co_return {};
}

} // namespace ProxyClient
} // namespace quimo
