// A stand-in for quimo-extract, for the parent's tests: it starts as the
// real one does (the socket on descriptor 3) and then misbehaves as
// QUIMO_STANDIN_MODE says, or as the first line of the file
// QUIMO_STANDIN_MODE_FILE says (read at each start). Each start is noted as
// one line in QUIMO_STANDIN_LOG when that is set.
//
//   exit          ends at once, before it says it is ready
//   real          becomes the real program (QUIMO_STANDIN_REAL)
//   wrong-id      answers every request with another request's id
//   huge-payload  announces an answer far larger than any reading
//   over-cap      a text one character beyond the cap
//   wrong-kind    says a document is an image
//   wrong-size    says the file had one byte

#include "content/ContentExtractor.h"
#include "content/ExtractorMessages.h"
#include "content/ExtractorProtocol.h"

#include <QFile>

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
    const QByteArray how = mode();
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
    for (;;) {
        Protocol::Header header;
        int fd = -1;
        if (!Protocol::readHeader(socket, &header, &fd))
            return 0;
        QByteArray arguments(qsizetype(header.size), Qt::Uninitialized);
        if (!Protocol::readExactly(socket, arguments.data(), header.size, &fd))
            return 0;
        if (fd >= 0)
            ::close(fd);
        QString ext;
        bool recognise = false;
        ContentExtractor::Identity identity;
        ExtractorMessages::unpack(arguments, ext, recognise, identity.sizeBytes, identity.mtime);
        ContentExtractor::Result result;
        result.docText = QStringLiteral("stand-in words");
        result.sha256 = QString(64, QLatin1Char('0'));
        result.sizeBytes = identity.sizeBytes;
        result.mtime = identity.mtime;
        result.extractor = QStringLiteral("text");
        quint32 id = header.id;
        if (how == "wrong-id")
            id += 1;
        else if (how == "over-cap")
            result.docText = QString(ContentExtractor::kMaxChars + 1, QLatin1Char('w'));
        else if (how == "wrong-kind")
            result.kind = IndexedDocument::Kind::image;
        else if (how == "wrong-size")
            result.sizeBytes = 1;
        if (how == "huge-payload") {
            // Only the header: an answer of 80 MB (40 M characters) is announced.
            unsigned char bytes[Protocol::kHeaderBytes];
            const quint32 values[3] = {quint32(Protocol::Reply::done), id, 80'000'000u};
            for (int v = 0; v < 3; ++v)
                for (int i = 0; i < 4; ++i)
                    bytes[4 * v + i] = (values[v] >> (8 * i)) & 0xff;
            if (::write(socket, bytes, sizeof bytes) != ssize_t(sizeof bytes))
                return 0;
            ::pause();
        }
        if (!Protocol::writeFrame(socket, quint32(Protocol::Reply::done), id, ExtractorMessages::pack(result)))
            return 0;
    }
}
