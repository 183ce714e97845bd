#pragma once

#include "TestPki.h"

#include "core/Json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <utility>

class QSslServer;
class QSslSocket;
class QWebSocket;
class QWebSocketServer;

namespace quimo::test {

using FakeHeaders = QList<std::pair<QByteArray, QByteArray>>;

// One scripted answer of the fake service.
struct FakeReply {
    enum class Kind {
        respond,       // status, header fields and body (or a stream of pieces)
        stall,         // read the request and never answer
        drop,          // read the request and close the connection without answering
    };
    struct Piece {
        int delayMs = 0; // after the previous piece
        QByteArray bytes;
    };

    Kind kind = Kind::respond;
    int status = 200;
    FakeHeaders headers;
    QByteArray body;
    // When set, the body goes out in chunked transfer coding, one chunk per
    // piece, each after its delay.
    std::optional<QList<Piece>> pieces;
    // With pieces: close the connection after the last piece instead of ending the body.
    bool dropAfterPieces = false;
    // With pieces: stop after the last piece and send nothing more.
    bool stallAfterPieces = false;

    static FakeReply json(int status, const quimo::json &body);
    static FakeReply text(int status, const QByteArray &body, const QByteArray &contentType = "text/plain");
    // Server-sent events, one per payload ("data: <payload>" and a blank line),
    // with LF or CRLF line ends, each piece after `delayMs`.
    static FakeReply events(const QList<QByteArray> &payloads, bool crlf = false, int delayMs = 0);
    // Raw pieces of an event stream, split wherever the test likes.
    static FakeReply stream(const QList<Piece> &pieces);
    static FakeReply redirect(int status, const QString &location);
    static FakeReply stall();
    static FakeReply drop();
};

// What the fake saw of one request.
struct RecordedRequest {
    QByteArray method;
    QString path;   // without the query
    QString target; // as it came, query included
    FakeHeaders headers;
    QByteArray body;
    bool signatureChecked = false; // the endpoint is signed
    bool signatureValid = false;
    int connectionId = 0;

    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
    bool hasHeader(const QByteArray &name) const;
};

// What happens on the speech socket.
struct FakeSpeechScript {
    // The first message after the upgrade (empty: none).
    QString readyMessage = QStringLiteral("{\"type\":\"transcript.created\"}");
    // Sent after the first audio frame arrives.
    QStringList afterFirstAudio;
    // Sent when {"type":"audio.done"} arrives.
    QStringList afterAudioDone = {QStringLiteral("{\"type\":\"transcript.partial\",\"text\":\"hello\",\"speech_final\":true}"),
                                  QStringLiteral("{\"type\":\"transcript.done\"}")};
};

// A stand-in for the hosted service on 127.0.0.1: HTTPS with a chain made at
// start, the device signature of every signed request checked against a
// registered public key (401 when it fails), scripted answers per endpoint,
// the speech web socket, and a record of every request.
class FakeHostedService : public QObject
{
    Q_OBJECT
public:
    struct Options {
        quint16 port = 0; // 0: any free port
        QStringList leafHosts = {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")};
    };

    explicit FakeHostedService(QObject *parent = nullptr);
    explicit FakeHostedService(Options options, QObject *parent = nullptr);
    ~FakeHostedService() override;

    bool isListening() const;
    quint16 port() const;
    QString baseUrl() const; // "https://127.0.0.1:<port>"
    const TestPki &pki() const { return *m_pki; }
    QString caFile() const; // PEM of the root, written at start
    QString leafPin() const;
    QString intermediatePin() const;
    QString rootPin() const;

    // Points the client at this service (address, the leaf pin unless others
    // are given, the root as an extra anchor) and drops kept-alive connections.
    void configureClient(std::optional<QStringList> pins = std::nullopt) const;

    // The device whose signatures are accepted, and the credential it sends.
    void registerDevice(const QString &publicKeyBase64, const QString &credential);

    // Answers for one path, used in order; the last one stays for later requests.
    void script(const QString &path, const QList<FakeReply> &replies);
    void clearScripts();
    // Requests to `path` are recorded as they come but answered only when
    // the path is released (then in the order they came), so that a test
    // sees what a client shows while it waits.
    void hold(const QString &path);
    void release(const QString &path);
    FakeSpeechScript &speech() { return m_speech; }

    QList<RecordedRequest> requests() const { return m_requests; }
    QList<RecordedRequest> requests(const QString &path) const;
    int requestCount(const QString &path) const;
    void clearRecord();
    int connectionsAccepted() const { return m_connections; }
    qint64 speechAudioBytes() const { return m_speechAudioBytes; }
    QStringList speechTextMessages() const { return m_speechTexts; }

    // Every path the service answers by default.
    static QStringList knownPaths();
    // Loads scripted answers from a scenario object: {"credential", "devicePublicKey",
    // "endpoints": {path: [reply, ...]}, "speech": {...}}; false with a reason on bad input.
    bool loadScenario(const quimo::json &scenario, QString *error);

signals:
    void requestRecorded(const RecordedRequest &request);
    // A text message arrived on the speech socket.
    void speechTextReceived(const QString &text);

private:
    struct Connection;
    void accept();
    void readFrom(const std::shared_ptr<Connection> &connection);
    void handle(const std::shared_ptr<Connection> &connection, RecordedRequest request);
    void answer(const std::shared_ptr<Connection> &connection, const RecordedRequest &request);
    bool signatureValid(const RecordedRequest &request) const;
    FakeReply nextReply(const QString &path);
    void send(const std::shared_ptr<Connection> &connection, const FakeReply &reply, bool headOnly = false);
    void sendPieces(const std::shared_ptr<Connection> &connection, const FakeReply &reply, int index);
    void upgrade(const std::shared_ptr<Connection> &connection);
    void speechConnected();

    Options m_options;
    std::unique_ptr<TestPki> m_pki;
    QTemporaryDir m_dir;
    QSslServer *m_server = nullptr;
    QWebSocketServer *m_sockets = nullptr;
    QString m_publicKey;
    QString m_credential;
    QHash<QString, QList<FakeReply>> m_scripts;
    struct Held {
        std::shared_ptr<Connection> connection;
        RecordedRequest request;
    };
    QSet<QString> m_heldPaths;
    QList<Held> m_held;
    FakeSpeechScript m_speech;
    QList<RecordedRequest> m_requests;
    int m_connections = 0;
    qint64 m_speechAudioBytes = 0;
    QStringList m_speechTexts;
};

} // namespace quimo::test
