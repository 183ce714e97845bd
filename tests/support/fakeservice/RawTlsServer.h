#pragma once

#include "TestPki.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <optional>

class QSslSocket;

namespace quimo::test {

// A bare TLS server on 127.0.0.1 for behaviour the fake service would never
// show: handshakes held back until the test lets them go, and answers written
// byte for byte as the test gives them (endless headers, endless bodies, lying
// lengths). It presents its own chain, which nothing pins unless a test does.
class RawTlsServer : public QTcpServer
{
    Q_OBJECT
public:
    // The next bytes of an answer; empty when nothing more is to be written
    // (the connection then stays open). Called again whenever the socket has
    // written what it was given, so an endless feed holds little memory.
    using Feed = std::function<QByteArray()>;

    explicit RawTlsServer(QObject *parent = nullptr);
    ~RawTlsServer() override;

    QString baseUrl() const;
    const TestPki &pki() const { return m_pki; }
    QString leafPin() const;

    // Points the client at this server with its root as an extra anchor,
    // pinning the given certificates (this server's leaf unless others are
    // named), and drops kept-alive connections.
    void configureClient(std::optional<QStringList> pins = std::nullopt) const;

    // While held, accepted connections wait before their handshake starts.
    void setHoldingHandshakes(bool holding) { m_holding = holding; }
    // Starts every handshake held so far.
    void releaseHandshakes();

    // What to write once a request's header section has arrived. A request
    // that comes over the same connection after the feed has ended is
    // answered by the feed set then.
    void setAnswer(Feed feed) { m_feed = std::move(feed); }

    int connectionsAccepted() const { return m_accepted; }
    int handshakesDone() const { return m_encrypted; }
    int handshakesFailed() const { return m_failed; }
    // Every decrypted byte any client sent.
    QByteArray received() const { return m_received; }
    // Bytes written to clients so far.
    qint64 bytesWritten() const { return m_written; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void serve(qintptr descriptor);
    // Writes while the socket has room; true once the feed has nothing more.
    bool writeMore(QSslSocket *socket);

    TestPki m_pki;
    bool m_holding = false;
    QList<qintptr> m_held; // accepted, not yet read from
    Feed m_feed;
    int m_accepted = 0;
    int m_encrypted = 0;
    int m_failed = 0;
    QByteArray m_received;
    qint64 m_written = 0;
};

} // namespace quimo::test
