// A stand-in for quimo-extract, for the parent's tests: it starts as the
// real one does (the socket on descriptor 3), hands over the socket of one
// reader at a time (it is its own reader), answers each document there and
// then reports that reader ended, and misbehaves as QUIMO_STANDIN_MODE says, or as the first line
// of the file QUIMO_STANDIN_MODE_FILE says (read at each start): about the
// documents that begin with "QUIMO-LIE" only, or, with "always-" before the
// mode, about every document. Each start is noted as one line in
// QUIMO_STANDIN_LOG when that is set.
//
//   exit          ends at once, before it says it is ready
//   real          becomes the real program (QUIMO_STANDIN_REAL)
//   wrong-id      answers with another request's id
//   huge-payload  announces an answer far larger than any reading
//   over-cap      a text one character beyond the cap
//   wrong-kind    says a document is an image
//   wrong-size    says the file had one byte

#include "content/ContentExtractor.h"
#include "content/ExtractorMessages.h"
#include "content/ExtractorProtocol.h"
#include "core/ReadUpTo.h"

#include <QCryptographicHash>
#include <QFile>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace quimo;
namespace Protocol = quimo::ExtractorProtocol;

namespace {

QByteArray mode()
{
    const QByteArray file = qgetenv("QUIMO_STANDIN_MODE_FILE");
    if (!file.isEmpty()) {
        QFile f(QString::fromLocal8Bit(file));
        if (f.open(QIODevice::ReadOnly))
            return f.readLine().trimmed();
    }
    return qgetenv("QUIMO_STANDIN_MODE");
}

void noteStart()
{
    const QByteArray log = qgetenv("QUIMO_STANDIN_LOG");
    if (log.isEmpty())
        return;
    QFile f(QString::fromLocal8Bit(log));
    if (f.open(QIODevice::Append))
        f.write("start\n");
}

} // namespace

int main(int, char **argv)
{
    noteStart();
    QByteArray how = mode();
    const bool always = how.startsWith("always-");
    if (always)
        how = how.mid(7);
    if (how == "exit")
        return 2;
    if (how == "real") {
        const QByteArray real = qgetenv("QUIMO_STANDIN_REAL");
        argv[0] = const_cast<char *>(real.constData());
        ::execv(real.constData(), argv);
        return 127;
    }
    constexpr int socket = 3;
    if (!Protocol::writeFrame(socket, quint32(Protocol::Reply::ready), 0, {}))
        return 0;
    quint32 number = 0;
    int reader = -1;
    const auto handOver = [&] {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return false;
        const bool handed = Protocol::writeFrame(socket, quint32(Protocol::Reply::reader), ++number,
                                                 ExtractorMessages::pack(qint32(::getpid()), false), pair[0]);
        ::close(pair[0]);
        reader = pair[1];
        return handed;
    };
    if (!handOver())
        return 0;
    for (;;) {
        pollfd watched[2] = {{socket, POLLIN, 0}, {reader, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0)
            continue;
        if (watched[0].revents) {
            // A release or a question: the stand-in knows no version.
            Protocol::Header header;
            if (!Protocol::readHeader(socket, &header, nullptr))
                return 0;
            QByteArray arguments(qsizetype(header.size), Qt::Uninitialized);
            if (!Protocol::readExactly(socket, arguments.data(), header.size, nullptr))
                return 0;
            if (Protocol::Request(header.code) == Protocol::Request::version &&
                !Protocol::writeFrame(socket, quint32(Protocol::Reply::done), header.id,
                                      ExtractorMessages::pack(QStringLiteral("stand-in"))))
                return 0;
        }
        if (!watched[1].revents)
            continue;
        Protocol::Header header;
        int fd = -1;
        if (!Protocol::readHeader(reader, &header, &fd))
            return 0;
        QByteArray arguments(qsizetype(header.size), Qt::Uninitialized);
        if (!Protocol::readExactly(reader, arguments.data(), header.size, &fd))
            return 0;
        const QByteArray bytes = fd >= 0 ? readUpTo(fd, 1024 * 1024) : QByteArray();
        const bool lie = always || bytes.startsWith("QUIMO-LIE");
        if (fd >= 0)
            ::close(fd);
        const QByteArray misbehaviour = lie ? how : QByteArray();
        QString ext;
        bool recognise = false;
        ContentExtractor::Identity identity;
        ExtractorMessages::unpack(arguments, ext, recognise, identity.sizeBytes, identity.mtime);
        ContentExtractor::Result result;
        // A well-formed reading of a note: its words and digest.
        result.docText = QString::fromUtf8(bytes);
        result.sha256 = QLatin1String(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        result.sizeBytes = identity.sizeBytes;
        result.mtime = identity.mtime;
        result.extractor = QStringLiteral("text");
        quint32 id = header.id;
        if (misbehaviour == "wrong-id")
            id += 1;
        else if (misbehaviour == "over-cap")
            result.docText = QString(ContentExtractor::kMaxChars + 1, QLatin1Char('w'));
        else if (misbehaviour == "wrong-kind")
            result.kind = IndexedDocument::Kind::image;
        else if (misbehaviour == "wrong-size")
            result.sizeBytes = 1;
        if (misbehaviour == "huge-payload") {
            // Only the header: an answer of 80 MB (40 M characters) is announced.
            unsigned char head[Protocol::kHeaderBytes];
            const quint32 values[3] = {quint32(Protocol::Reply::done), id, 80'000'000u};
            for (int v = 0; v < 3; ++v)
                for (int i = 0; i < 4; ++i)
                    head[4 * v + i] = (values[v] >> (8 * i)) & 0xff;
            (void)::write(reader, head, sizeof head);
        } else {
            (void)Protocol::writeFrame(reader, quint32(Protocol::Reply::done), id, ExtractorMessages::pack(result));
        }
        ::close(reader);
        if (!Protocol::writeFrame(socket, quint32(Protocol::Reply::ended), number,
                                  ExtractorMessages::pack(qint32(::getpid()), qint32(0))) ||
            !handOver())
            return 0;
    }
}
