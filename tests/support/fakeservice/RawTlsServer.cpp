/*
 * Runs a TLS listener on a free loopback port that feeds scripted bytes to its clients. A new
 * connection is either parked as a bare descriptor or given a socket with its own small state,
 * shared by the signal handlers. Once a blank line ends a request head, bytes are pulled from the
 * feed as the socket drains. The feed and the counters belong to the server, so concurrent
 * connections draw from the same feed.
 */
#include "RawTlsServer.h"

#include "service/PinnedCertificateValidator.h"
#include "service/PinnedSession.h"
#include "service/ServiceConfig.h"

#include <QSslConfiguration>
#include <QSslSocket>

namespace quimo::test {

namespace {
// Written ahead of the client at most; more follows as the socket drains.
constexpr qint64 kWriteAhead = 64 * 1024;
} // namespace

RawTlsServer::RawTlsServer(QObject *parent) : QTcpServer(parent)
{
    listen(QHostAddress::LocalHost, 0);
}

RawTlsServer::~RawTlsServer()
{
    close();
}

QString RawTlsServer::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(serverPort());
}

QString RawTlsServer::leafPin() const
{
    return PinnedCertificateValidator::digest(m_pki.leaf());
}

void RawTlsServer::configureClient(std::optional<QStringList> pins) const
{
    ServiceConfig config;
    config.baseUrl = baseUrl();
    // Only an absent argument means the leaf pin; an empty list is passed on as an empty list.
    config.pins = pins ? *pins : QStringList{leafPin()};
    config.extraCaCertificates = {m_pki.root()};
    ServiceConfig::setCurrent(config);
    PinnedSession::clearConnections();
}

void RawTlsServer::releaseHandshakes()
{
    m_holding = false;
    // The list is emptied before serving, so a second release can't start the same descriptor
    // twice.
    const auto held = std::exchange(m_held, {});
    for (const qintptr descriptor : held)
        serve(descriptor);
}

void RawTlsServer::incomingConnection(qintptr descriptor)
{
    ++m_accepted;
    // A held connection is not even read from: its client's first handshake
    // bytes wait in the system's buffer.
    if (m_holding)
        m_held.append(descriptor);
    else
        serve(descriptor);
}

void RawTlsServer::serve(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(m_pki.presentedChain());
    tls.setPrivateKey(m_pki.leafKey());
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    // The chain and key must be in place before startServerEncryption below, since the handshake
    // presents them.
    socket->setSslConfiguration(tls);

    struct Connection {
        bool encrypted = false;
        bool ended = false;
        bool answering = false;
        QByteArray request; // what has come of requests not yet answered
    };
    // The handlers' copies of this pointer keep the state alive for as long as they stay
    // connected.
    auto connection = std::make_shared<Connection>();
    connect(socket, &QSslSocket::encrypted, this, [this, connection] {
        connection->encrypted = true;
        ++m_encrypted;
    });
    // A failing handshake can raise both an error and a disconnect; `ended` makes it count once.
    // After encryption neither signal counts as a failure.
    auto endOfHandshake = [this, connection] {
        if (connection->encrypted || connection->ended)
            return;
        connection->ended = true;
        ++m_failed;
    };
    connect(socket, &QSslSocket::errorOccurred, this, endOfHandshake);
    connect(socket, &QSslSocket::disconnected, this, endOfHandshake);
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // Each request head gets one answer; one that came while another was
    // being answered waits for its end.
    auto answerNext = [this, socket, connection] {
        // Without a feed, a request stays buffered, and is looked at again when more bytes arrive.
        while (!connection->answering && m_feed) {
            const qsizetype end = connection->request.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Only the head is cut off: for "GET / HTTP/1.1" and its blank line, `end` is 14 and
            // 18 bytes go. Bodies aren't parsed, so whatever follows is taken as the start of the
            // next head.
            connection->request.remove(0, end + 4);
            // A feed that ends at once leaves `answering` false, and the loop goes on to the next
            // buffered head.
            connection->answering = !writeMore(socket);
        }
    };
    connect(socket, &QSslSocket::readyRead, this, [this, socket, connection, answerNext] {
        const QByteArray bytes = socket->readAll();
        m_received += bytes;
        connection->request += bytes;
        answerNext();
    });
    connect(socket, &QSslSocket::encryptedBytesWritten, this, [this, socket, connection, answerNext] {
        if (connection->answering && writeMore(socket)) {
            connection->answering = false;
            answerNext();
        }
    });
    socket->startServerEncryption();
}

bool RawTlsServer::writeMore(QSslSocket *socket)
{
    // Both counts matter: plain bytes not yet encrypted and encrypted bytes not yet sent. The
    // limit is tested before each piece, so with 65,535 bytes waiting a 10,000-byte piece is still
    // written whole. A closed connection ends the loop with false, so its answer never counts as
    // finished.
    while (socket->state() == QAbstractSocket::ConnectedState
           && socket->encryptedBytesToWrite() + socket->bytesToWrite() < kWriteAhead) {
        const QByteArray piece = m_feed ? m_feed() : QByteArray();
        if (piece.isEmpty())
            return true;
        m_written += socket->write(piece);
    }
    return false;
}

} // namespace quimo::test
