#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>

namespace quimo::test {

// A throw-away certificate chain made at start: a root authority, an
// intermediate signed by it and a server leaf signed by the intermediate,
// each with its own P-256 key. Valid from an hour ago for two days.
class TestPki
{
public:
    // The leaf names these hosts: IP addresses become IP entries, the rest DNS names.
    explicit TestPki(const QStringList &leafHosts = {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")});

    bool isValid() const { return !m_root.isNull() && !m_intermediate.isNull() && !m_leaf.isNull(); }
    QSslCertificate root() const { return m_root; }
    QSslCertificate intermediate() const { return m_intermediate; }
    QSslCertificate leaf() const { return m_leaf; }
    QSslKey leafKey() const { return m_leafKey; }
    // Leaf first, as a server presents it (the root is not sent).
    QList<QSslCertificate> presentedChain() const { return {m_leaf, m_intermediate}; }

private:
    QSslCertificate m_root;
    QSslCertificate m_intermediate;
    QSslCertificate m_leaf;
    QSslKey m_leafKey;
};

} // namespace quimo::test
