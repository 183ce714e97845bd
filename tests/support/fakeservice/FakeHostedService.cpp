/*
 * Answers HTTPS and web-socket requests on loopback, checks their signatures and records them for
 * the test to read. Bytes go from accept to readFrom, which cuts out one request at a time; handle
 * verifies and records it, then parks it for release or passes it to answer, which picks a reply
 * and hands it to send. A speech upgrade leaves that path and goes to the web-socket server
 * instead. Each connection carries a busy flag that stops further reading while a reply is
 * outstanding. A device has to be registered first, or signed paths get 401.
 */
#include "FakeHostedService.h"

#include "DeviceSignature.h"

#include "service/PinnedCertificateValidator.h"
#include "service/PinnedSession.h"
#include "service/RequestSigner.h"
#include "service/ServiceConfig.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

namespace quimo::test {

// ---- replies -------------------------------------------------------------

FakeReply FakeReply::json(int status, const quimo::json &body)
{
    return text(status, QByteArray::fromStdString(body.dump()), "application/json");
}

FakeReply FakeReply::text(int status, const QByteArray &body, const QByteArray &contentType)
{
    FakeReply reply;
    reply.status = status;
    reply.headers.append({"Content-Type", contentType});
    reply.body = body;
    return reply;
}

// Each payload becomes a piece of its own, ended by a blank line as server-sent events require.
// The delay counts from the piece before: three payloads with delayMs 50 go out after about 50,
// 100 and 150 ms.
FakeReply FakeReply::events(const QList<QByteArray> &payloads, bool crlf, int delayMs)
{
    const QByteArray end = crlf ? "\r\n" : "\n";
    QList<Piece> pieces;
    for (const QByteArray &payload : payloads)
        pieces.append({delayMs, "data: " + payload + end + end});
    return stream(pieces);
}

// Having pieces at all, even an empty list, makes send use chunked encoding; an empty list gives a
// body of just the closing chunk.
FakeReply FakeReply::stream(const QList<Piece> &pieces)
{
    FakeReply reply;
    reply.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "text/event-stream"));
    reply.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "no-cache"));
    reply.pieces = pieces;
    return reply;
}

FakeReply FakeReply::redirect(int status, const QString &location)
{
    FakeReply reply = text(status, "moved");
    reply.headers.append({"Location", location.toUtf8()});
    return reply;
}

FakeReply FakeReply::stall()
{
    FakeReply reply;
    reply.kind = Kind::stall;
    return reply;
}

FakeReply FakeReply::drop()
{
    FakeReply reply;
    reply.kind = Kind::drop;
    return reply;
}

// Names match without regard to case and the first match wins. An absent header and one with an
// empty value both give an empty result; hasHeader tells them apart.
QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// ---- defaults ------------------------------------------------------------

namespace {

const QString kSpeechPath = QStringLiteral("/v2/stt/stream");
const QString kVersionPath = QStringLiteral("/v1/version");

quimo::json metrics(quimo::json body)
{
    body["elapsed_ms"] = 12.5;
    body["model"] = "fake-model";
    return body;
}

// What a path answers when no script covers it. json::object() is spelled out where the body is an
// empty object, since an empty pair of braces would make a JSON null.
QHash<QString, FakeReply> defaultReplies()
{
    const QList<QByteArray> turn = {
        R"({"type":"response.created","response":{"id":"resp_fake"}})",
        R"({"type":"response.output_text.delta","delta":"Done."})",
        R"({"type":"response.completed","response":{"id":"resp_fake","usage":{"input_tokens":10,"output_tokens":2}}})",
    };
    using quimo::json;
    QHash<QString, FakeReply> replies;
    replies.insert(QStringLiteral("/v2/sort/stream"), FakeReply::events(turn));
    replies.insert(QStringLiteral("/v2/chat/stream"), FakeReply::events(turn));
    replies.insert(QStringLiteral("/v2/sort"),
                   FakeReply::json(200, {{"choices", json::array({{{"message", {{"role", "assistant"}, {"content", ""}}}}})}}));
    replies.insert(QStringLiteral("/v2/thread/title"), FakeReply::json(200, {{"title", "Fake thread"}}));
    replies.insert(QStringLiteral("/v2/thread/handoff"), FakeReply::json(200, {{"handoff", "Fake hand-off."}}));
    replies.insert(QStringLiteral("/v2/voice-cleanup"), FakeReply::json(200, {{"text", "move it to documents"}}));
    replies.insert(QStringLiteral("/v2/file-insight"), FakeReply::json(200, json::object()));
    replies.insert(QStringLiteral("/v2/stt"), FakeReply::json(200, {{"text", "hello"}}));
    replies.insert(kVersionPath, FakeReply::json(200, {{"published", true}, {"version", "1.0.0"}}));
    replies.insert(QStringLiteral("/v1/bug-report"), FakeReply::json(200, json::object()));
    replies.insert(QStringLiteral("/v2/project-builder/folder_pass"), FakeReply::json(200, metrics({{"payload", json::object()}})));
    replies.insert(QStringLiteral("/v2/project-builder/rules_pass"), FakeReply::json(200, metrics({{"payload", json::object()}})));
    replies.insert(QStringLiteral("/v2/project-builder/revise"), FakeReply::json(200, metrics({{"draft", json::object()}})));
    replies.insert(QStringLiteral("/v2/project-builder/apply"), FakeReply::json(200, metrics({{"draft", json::object()}})));
    replies.insert(QStringLiteral("/v2/project-builder/addendum"), FakeReply::json(200, metrics({{"kind", "ack"}})));
    return replies;
}

const QHash<QString, FakeReply> &defaults()
{
    static const QHash<QString, FakeReply> replies = defaultReplies();
    return replies;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

// ---- the server ------------------------------------------------------------

struct FakeHostedService::Connection {
    // Turns null once the socket is deleted, while timers and held requests may still keep the
    // Connection alive; hence the null checks in send and sendPieces.
    QPointer<QSslSocket> socket;
    int id = 0;
    // True while a reply is pending, stalled or still being sent in pieces; readFrom then leaves
    // the client's next bytes in the socket, so replies keep the order of their requests.
    bool busy = false;
};

FakeHostedService::FakeHostedService(QObject *parent) : FakeHostedService(Options{}, parent) {}

// m_pki reads the hosts from m_options, not from the parameter, which has been moved from by then;
// this needs m_options to be declared ahead of m_pki. Nothing here reports a failure to listen:
// isListening tells.
FakeHostedService::FakeHostedService(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_pki(std::make_unique<TestPki>(m_options.leafHosts))
{
    QFile ca(m_dir.filePath(QStringLiteral("ca.pem")));
    if (ca.open(QIODevice::WriteOnly))
        ca.write(m_pki->root().toPem());

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(m_pki->presentedChain());
    tls.setPrivateKey(m_pki->leafKey());
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server = new QSslServer(this);
    m_server->setSslConfiguration(tls);
    // A TLS connection becomes pending only once its handshake is done.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &FakeHostedService::accept);
    // With port 0 the system picks a free one, which is why port() asks the server and not the
    // options.
    m_server->listen(QHostAddress::LocalHost, m_options.port);

    // Non-secure because it does not listen itself: upgrade hands it sockets on which TLS is
    // already in place.
    m_sockets = new QWebSocketServer(QStringLiteral("fake-speech"), QWebSocketServer::NonSecureMode, this);
    connect(m_sockets, &QWebSocketServer::newConnection, this, &FakeHostedService::speechConnected);
}

FakeHostedService::~FakeHostedService() = default;

bool FakeHostedService::isListening() const
{
    return m_server->isListening() && m_pki->isValid();
}

quint16 FakeHostedService::port() const
{
    return m_server->serverPort();
}

QString FakeHostedService::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(port());
}

QString FakeHostedService::caFile() const
{
    return m_dir.filePath(QStringLiteral("ca.pem"));
}

QString FakeHostedService::leafPin() const
{
    return PinnedCertificateValidator::digest(m_pki->leaf());
}

QString FakeHostedService::intermediatePin() const
{
    return PinnedCertificateValidator::digest(m_pki->intermediate());
}

QString FakeHostedService::rootPin() const
{
    return PinnedCertificateValidator::digest(m_pki->root());
}

// Without a value the leaf is pinned. A list that is given is used as it stands, so an empty one
// sets no pins and is not the same as leaving it out.
void FakeHostedService::configureClient(std::optional<QStringList> pins) const
{
    ServiceConfig config;
    config.baseUrl = baseUrl();
    config.pins = pins ? *pins : QStringList{leafPin()};
    config.extraCaCertificates = {m_pki->root()};
    ServiceConfig::setCurrent(config);
    PinnedSession::clearConnections();
}

// Until both values are set, signatureValid refuses everything and every signed path answers 401.
void FakeHostedService::registerDevice(const QString &publicKeyBase64, const QString &credential)
{
    m_publicKey = publicKeyBase64;
    m_credential = credential;
}

// Replaces what was left of an earlier list for the path. An empty list has the same effect as no
// script.
void FakeHostedService::script(const QString &path, const QList<FakeReply> &replies)
{
    m_scripts.insert(path, replies);
}

void FakeHostedService::clearScripts()
{
    m_scripts.clear();
}

QList<RecordedRequest> FakeHostedService::requests(const QString &path) const
{
    QList<RecordedRequest> matching;
    for (const RecordedRequest &request : m_requests)
        if (request.path == path)
            matching.append(request);
    return matching;
}

int FakeHostedService::requestCount(const QString &path) const
{
    return int(requests(path).size());
}

void FakeHostedService::clearRecord()
{
    m_requests.clear();
    m_speechAudioBytes = 0;
    m_speechTexts.clear();
}

QStringList FakeHostedService::knownPaths()
{
    QStringList paths = defaults().keys();
    paths.append(kSpeechPath);
    paths.sort();
    return paths;
}

// Replies are used up in order, except that the last one stays: a script of a 500 and a 200
// answers 500, 200, 200 and so on. No script or an empty one falls back to the default, and an
// unknown path gives 404.
FakeReply FakeHostedService::nextReply(const QString &path)
{
    auto it = m_scripts.find(path);
    if (it != m_scripts.end() && !it->isEmpty()) {
        if (it->size() == 1)
            return it->first();
        return it->takeFirst();
    }
    if (auto d = defaults().find(path); d != defaults().end())
        return *d;
    return FakeReply::json(404, {{"error", "not found"}});
}

void FakeHostedService::accept()
{
    while (QTcpSocket *pending = m_server->nextPendingConnection()) {
        auto *socket = qobject_cast<QSslSocket *>(pending);
        if (!socket) {
            pending->deleteLater();
            continue;
        }
        // Answers go out at once, as a real service's would on loopback.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        connection->id = ++m_connections;
        connect(socket, &QSslSocket::readyRead, this, [this, connection] { readFrom(connection); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that came in before readyRead was connected raise no new signal, so they are read
        // now.
        readFrom(connection);
    }
}

// Takes whole requests off the connection until one makes it busy or too few bytes are left.
// Nothing is consumed until head and body are complete, so an unfinished request is simply parsed
// from its start at the next readyRead.
void FakeHostedService::readFrom(const std::shared_ptr<Connection> &connection)
{
    QSslSocket *socket = connection->socket;
    while (socket && !connection->busy && socket->bytesAvailable() > 0) {
        // Peek first: an upgrade request must stay in the socket for the web-socket server.
        const QByteArray available = socket->peek(socket->bytesAvailable());
        const qsizetype headEnd = available.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = available.first(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() != 3) {
            socket->abort();
            return;
        }
        RecordedRequest request;
        request.method = requestLine[0];
        request.target = QString::fromUtf8(requestLine[1]);
        // The query is left out: /v2/stt?lang=en is scripted, counted and checked for its
        // signature as /v2/stt, while target keeps the whole.
        request.path = request.target.section(QLatin1Char('?'), 0, 0);
        request.connectionId = connection->id;
        qint64 contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.first(colon).trimmed();
            const QByteArray value = line.sliced(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                contentLength = value.toLongLong();
        }
        if (request.path == kSpeechPath && request.header("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
            request.signatureChecked = true;
            request.signatureValid = signatureValid(request);
            m_requests.append(request);
            emit requestRecorded(request);
            if (!request.signatureValid) {
                socket->read(headEnd + 4);
                send(connection, FakeReply::json(401, {{"error", "invalid signature"}}));
                // Closes only after the 401 has been written out, unlike abort, which would
                // discard it.
                socket->disconnectFromHost();
                return;
            }
            upgrade(connection);
            return;
        }
        // With headEnd at 196 and a Content-Length of 50, 196 + 4 + 50 = 250 bytes must be there
        // before anything is read.
        if (available.size() < headEnd + 4 + contentLength)
            return;
        socket->read(headEnd + 4);
        request.body = socket->read(contentLength);
        handle(connection, std::move(request));
    }
}

// Compares the headers first, then verifies the signature over method, path, timestamp and body.
// The message is built by RequestSigner from the service code, so a change to its format applies
// here too and is not caught by this check.
bool FakeHostedService::signatureValid(const RecordedRequest &request) const
{
    if (m_publicKey.isEmpty() || m_credential.isEmpty())
        return false;
    if (request.header("Authorization") != "Bearer " + m_credential.toUtf8())
        return false;
    if (request.header("X-Quimo-Auth") != "v2-p256")
        return false;
    const QString timestamp = QString::fromLatin1(request.header("X-Quimo-Timestamp"));
    if (timestamp.isEmpty())
        return false;
    const QByteArray message =
        RequestSigner::signedMessage(QString::fromLatin1(request.method), request.path, timestamp, request.body);
    return verifyDeviceSignature(m_publicKey, message, QString::fromLatin1(request.header("X-Quimo-Signature")));
}

// Recorded before any answer, so a test also sees refused and held requests. The signature is
// judged before the hold, so a hold does not delay a 401, and the reply is chosen last, in answer.
void FakeHostedService::handle(const std::shared_ptr<Connection> &connection, RecordedRequest request)
{
    const bool isSigned = request.path != kVersionPath;
    if (isSigned) {
        request.signatureChecked = true;
        request.signatureValid = signatureValid(request);
    }
    m_requests.append(request);
    emit requestRecorded(request);
    if (isSigned && !request.signatureValid) {
        send(connection, FakeReply::json(401, {{"error", "invalid signature"}}));
        return;
    }
    if (m_heldPaths.contains(request.path)) {
        connection->busy = true;
        m_held.append({connection, request});
        return;
    }
    answer(connection, request);
}

void FakeHostedService::hold(const QString &path)
{
    m_heldPaths.insert(path);
}

// Lets later requests through and answers the waiting ones in order of arrival. The reply is
// chosen only now, so a script set while a request was held applies to it.
void FakeHostedService::release(const QString &path)
{
    m_heldPaths.remove(path);
    const QList<Held> waiting = std::exchange(m_held, {});
    for (const Held &held : waiting) {
        if (held.request.path != path) {
            m_held.append(held);
            continue;
        }
        // Cleared before answer, which may set it again for a stall or a reply in pieces.
        held.connection->busy = false;
        answer(held.connection, held.request);
        // Whatever the client sent on that connection meanwhile is read now.
        QTimer::singleShot(0, this, [this, connection = held.connection] { readFrom(connection); });
    }
}

void FakeHostedService::answer(const std::shared_ptr<Connection> &connection, const RecordedRequest &request)
{
    const FakeReply reply = nextReply(request.path);
    switch (reply.kind) {
    case FakeReply::Kind::stall:
        // Nothing clears this flag again, so later requests on the connection stay unread.
        connection->busy = true;
        return;
    case FakeReply::Kind::drop:
        connection->socket->abort();
        return;
    case FakeReply::Kind::respond:
        send(connection, reply, request.method == "HEAD");
        return;
    }
}

void FakeHostedService::send(const std::shared_ptr<Connection> &connection, const FakeReply &reply, bool headOnly)
{
    QSslSocket *socket = connection->socket;
    if (!socket)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    if (reply.pieces)
        head += "Transfer-Encoding: chunked\r\n";
    else
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: keep-alive\r\n\r\n";
    socket->write(head);
    // A HEAD request gets the same headers as a GET would, Content-Length of the body included,
    // and then no body.
    if (headOnly)
        return;
    if (!reply.pieces) {
        socket->write(reply.body);
        return;
    }
    // The next request waits until the last chunk is out; otherwise its answer would land in the
    // middle of this body.
    connection->busy = true;
    sendPieces(connection, reply, 0);
}

void FakeHostedService::sendPieces(const std::shared_ptr<Connection> &connection, const FakeReply &reply, int index)
{
    QSslSocket *socket = connection->socket;
    if (!socket)
        return;
    const QList<FakeReply::Piece> &pieces = *reply.pieces;
    if (index == pieces.size()) {
        if (reply.dropAfterPieces) {
            // The closing chunk is left out, so the client sees a body cut short; flush passes on
            // what is still buffered before abort discards it.
            socket->flush();
            socket->abort();
            return;
        }
        // Returns with busy still set: the connection stays open with its body unfinished.
        if (reply.stallAfterPieces)
            return;
        socket->write("0\r\n\r\n");
        connection->busy = false;
        // A request that arrived during the stream raised its signal while busy was set, so it has
        // to be looked for here.
        QTimer::singleShot(0, this, [this, connection] { readFrom(connection); });
        return;
    }
    const FakeReply::Piece &piece = pieces.at(index);
    QTimer::singleShot(piece.delayMs, this, [this, connection, reply, index] {
        QSslSocket *s = connection->socket;
        if (!s)
            return;
        const QByteArray &bytes = reply.pieces->at(index).bytes;
        // The chunk size is in hexadecimal: 26 bytes are announced as 1a. An empty piece must be
        // skipped, because a chunk of size 0 would end the body; it still serves as a pause.
        if (!bytes.isEmpty())
            s->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
        sendPieces(connection, reply, index + 1);
    });
}

void FakeHostedService::upgrade(const std::shared_ptr<Connection> &connection)
{
    QSslSocket *socket = connection->socket;
    // Cuts readFrom off from the socket so that it no longer competes with the web-socket server
    // for the same bytes. The deletion on disconnect has the socket as its receiver and stays
    // connected.
    disconnect(socket, nullptr, this, nullptr);
    connection->busy = true;
    m_sockets->handleConnection(socket);
}

void FakeHostedService::speechConnected()
{
    while (QWebSocket *socket = m_sockets->nextPendingConnection()) {
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        // One flag per socket, shared with the lambda: exchange returns the old value, false only
        // for the first audio message, so afterFirstAudio is sent once.
        auto heardAudio = std::make_shared<bool>(false);
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket, heardAudio](const QByteArray &data) {
            m_speechAudioBytes += data.size();
            if (!std::exchange(*heardAudio, true))
                for (const QString &message : m_speech.afterFirstAudio)
                    socket->sendTextMessage(message);
        });
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
            m_speechTexts.append(text);
            emit speechTextReceived(text);
            // The last argument turns exceptions off: text that is not JSON gives a discarded
            // value, which is no object and so triggers nothing.
            const quimo::json message = quimo::json::parse(text.toStdString(), nullptr, false);
            if (message.is_object() && message.value("type", "") == "audio.done")
                for (const QString &reply : m_speech.afterAudioDone)
                    socket->sendTextMessage(reply);
        });
        if (!m_speech.readyMessage.isEmpty())
            socket->sendTextMessage(m_speech.readyMessage);
    }
}

// ---- scenarios -------------------------------------------------------------

namespace {

// Builds one reply from a scenario entry. When several kinds are named, the first in the order
// stall, drop, redirect, events, json, body counts; none of them gives an empty text body with the
// status. On failure it writes to error, which must not be null.
std::optional<FakeReply> replyFromJson(const quimo::json &spec, QString *error)
{
    if (!spec.is_object()) {
        *error = QStringLiteral("a reply must be a JSON object");
        return std::nullopt;
    }
    const int status = spec.value("status", 200);
    FakeReply reply;
    if (spec.value("stall", false)) {
        reply = FakeReply::stall();
    } else if (spec.value("drop", false)) {
        reply = FakeReply::drop();
    } else if (spec.contains("redirect") && spec["redirect"].is_string()) {
        // The local status has already defaulted to 200, so the key itself is looked for to give
        // 302 when none was named.
        reply = FakeReply::redirect(spec.contains("status") ? status : 302,
                                    QString::fromStdString(spec["redirect"].get<std::string>()));
    } else if (spec.contains("events") && spec["events"].is_array()) {
        QList<QByteArray> payloads;
        for (const auto &event : spec["events"])
            payloads.append(event.is_string() ? QByteArray::fromStdString(event.get<std::string>())
                                              : QByteArray::fromStdString(event.dump()));
        reply = FakeReply::events(payloads, spec.value("crlf", false), spec.value("delayMs", 0));
        reply.status = status;
        reply.dropAfterPieces = spec.value("dropAfterEvents", false);
        reply.stallAfterPieces = spec.value("stallAfterEvents", false);
    } else if (spec.contains("json")) {
        reply = FakeReply::json(status, spec["json"]);
    } else if (spec.contains("body") && spec["body"].is_string()) {
        reply = FakeReply::text(status, QByteArray::fromStdString(spec["body"].get<std::string>()));
    } else {
        reply = FakeReply::text(status, {});
    }
    if (spec.contains("headers") && spec["headers"].is_object())
        for (const auto &[name, value] : spec["headers"].items())
            if (value.is_string())
                reply.headers.append({QByteArray::fromStdString(name), QByteArray::fromStdString(value.get<std::string>())});
    return reply;
}

} // namespace

// Applies each part as it is read: if an endpoint fails, the device and the paths before it stay
// set.
bool FakeHostedService::loadScenario(const quimo::json &scenario, QString *error)
{
    if (!scenario.is_object()) {
        *error = QStringLiteral("the scenario must be a JSON object");
        return false;
    }
    // One key is enough to register. A missing one is taken as empty, even if it was set before,
    // and signatureValid then refuses every request.
    if (scenario.contains("credential") || scenario.contains("devicePublicKey"))
        registerDevice(QString::fromStdString(scenario.value("devicePublicKey", "")),
                       QString::fromStdString(scenario.value("credential", "")));
    if (scenario.contains("endpoints")) {
        const auto &endpoints = scenario["endpoints"];
        if (!endpoints.is_object()) {
            *error = QStringLiteral("\"endpoints\" must map paths to lists of replies");
            return false;
        }
        for (const auto &[path, list] : endpoints.items()) {
            QList<FakeReply> replies;
            // A single reply may stand without a list: {"status": 503} means the same as
            // [{"status": 503}] and repeats for every request.
            const quimo::json items = list.is_array() ? list : quimo::json::array({list});
            for (const auto &item : items) {
                auto reply = replyFromJson(item, error);
                if (!reply) {
                    *error = QStringLiteral("%1: %2").arg(QString::fromStdString(path), *error);
                    return false;
                }
                replies.append(*reply);
            }
            script(QString::fromStdString(path), replies);
        }
    }
    // Keys that are absent keep their earlier setting, so scenarios can be loaded on top of one
    // another.
    if (scenario.contains("speech") && scenario["speech"].is_object()) {
        const auto &speech = scenario["speech"];
        auto texts = [](const quimo::json &list) {
            QStringList out;
            if (list.is_array())
                for (const auto &item : list)
                    out.append(item.is_string() ? QString::fromStdString(item.get<std::string>())
                                                : QString::fromStdString(item.dump()));
            return out;
        };
        if (speech.contains("ready"))
            m_speech.readyMessage = speech["ready"].is_string() ? QString::fromStdString(speech["ready"].get<std::string>())
                                                                 : QString::fromStdString(speech["ready"].dump());
        if (speech.contains("afterFirstAudio"))
            m_speech.afterFirstAudio = texts(speech["afterFirstAudio"]);
        if (speech.contains("afterAudioDone"))
            m_speech.afterAudioDone = texts(speech["afterAudioDone"]);
    }
    return true;
}

} // namespace quimo::test
