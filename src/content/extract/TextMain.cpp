// quimo-extract-text: the readers of the formats that are text (notes,
// sources, web pages, office documents and presentations, RTF), started by
// quimo-extract beside it and confined as it is. It maps only what reading
// those takes, Qt Core and zlib (no PDF, picture or recognition library, no
// graphics), so a reader forked from it for one file costs little to make
// and to end, and every note, as every other document, is read by a process
// of its own.
// Its readers' sockets go to quimo-extract on descriptor 3, which hands
// them to the application; quimo-extract first says the readers' version,
// which its answers name.

#include "ExtractorSandbox.h"
#include "ReaderPool.h"

#include "content/ExtractorMessages.h"
#include "content/ExtractorProtocol.h"
#include "content/readers/FormatReaders.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

using namespace quimo;
namespace Protocol = quimo::ExtractorProtocol;
namespace Messages = quimo::ExtractorMessages;
using ExtractorReaders::kSocket;

namespace {

struct Settings : ExtractorReaders::StartArguments {
    QString readerVersion; // quimo-extract's, said first
};

// A text document's reading; anything else it is not asked, and gives nothing.
bool serve(int socket, quint32 code, quint32 id, const QByteArray &arguments, int fd, const Settings &settings)
{
    auto answer = [socket, id](Protocol::Reply reply, const QByteArray &payload = {}) {
        return Protocol::writeFrame(socket, quint32(reply), id, payload);
    };
    QString ext;
    bool recognise = false;
    ContentExtractor::Identity identity;
    if (fd < 0 || Protocol::Request(code) != Protocol::Request::extract ||
        !Messages::unpack(arguments, ext, recognise, identity.sizeBytes, identity.mtime))
        return answer(Protocol::Reply::nothing);
    ExtractorReaders::armCpuLimit(settings.cpuSeconds);
    if (auto test = ExtractorReaders::testInput(fd, identity, settings.testInputs))
        return answer(Protocol::Reply::done, *test);
    FormatReaders::Extraction read = FormatReaders::extractText(fd, ext, identity);
    if (!read.result)
        return answer(Protocol::Reply::nothing);
    read.result->readerVersion = settings.readerVersion;
    // A Word 97 document: the parent runs its own reader on it.
    return answer(read.legacyDocument ? Protocol::Reply::legacyDocument : Protocol::Reply::done, Messages::pack(*read.result));
}

// The note each reader reads before its document: an ordinary one, of
// the length notes have.
QByteArray ordinaryNote()
{
    QByteArray note = "# A note\n\n";
    while (note.size() < 2000)
        note += "Words of an ordinary note, read once by each reader before its document comes: *some* of them "
                "marked up, [a link](https://example.org) and a list.\n- one\n- two\n";
    return note;
}

// A reader's reading of that note, its result dropped.
void readWarmUpNote()
{
    struct stat st {};
    if (::fstat(ExtractorReaders::kWarmUpNote, &st) != 0)
        return;
    const ContentExtractor::Identity identity{qint64(st.st_size), 0};
    const FormatReaders::Extraction read = FormatReaders::extractText(ExtractorReaders::kWarmUpNote, QStringLiteral("md"), identity);
    if (read.result)
        (void)Messages::pack(*read.result);
}

// More kept ahead than of the others: notes come many at a time.
constexpr int kReadersAhead = 8;

} // namespace

int main(int argc, char **argv)
{
    Settings settings{ExtractorReaders::StartArguments::parse(argc, argv), {}};
    struct stat socketStat {};
    if (::fstat(kSocket, &socketStat) != 0 || !S_ISSOCK(socketStat.st_mode)) {
        std::fputs("quimo-extract-text: run by quimo-extract only, with its socket on descriptor 3\n", stderr);
        return 2;
    }
    const int root = settings.emptyRoot ? ExtractorSandbox::makeEmptyRoot() : -1;
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int warmUpNote = ExtractorReaders::sealedCopy(ordinaryNote());
    if (!ExtractorSandbox::prepareDocument() || !ExtractorSandbox::enter(root)) {
        std::fputs("quimo-extract-text: the system filter could not be set up; not reading any document\n", stderr);
        return 2;
    }
    if (quiet >= 0) {
        ::dup2(quiet, STDERR_FILENO);
        ::close(quiet);
    }
    Protocol::Header header;
    int fd = -1;
    if (!Protocol::readHeader(kSocket, &header, &fd) || Protocol::Request(header.code) != Protocol::Request::version)
        return 0;
    QByteArray version(qsizetype(header.size), Qt::Uninitialized);
    if (!Protocol::readExactly(kSocket, version.data(), header.size, &fd) ||
        !Messages::unpack(version, settings.readerVersion))
        return 0;
    if (fd >= 0)
        ::close(fd);
    ::malloc_trim(0);
    ExtractorReaders::Pool readers(
        [&settings](int socket, quint32 code, quint32 id, const QByteArray &arguments, int fd) {
            return serve(socket, code, id, arguments, fd, settings);
        },
        kReadersAhead, true);
    if (warmUpNote >= 0)
        readers.setWarmUp(warmUpNote, readWarmUpNote);
    for (;;) {
        if (!readers.fill() || !readers.wait())
            return 0;
    }
}
