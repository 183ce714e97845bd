// quimo-extract: reads the documents the application hands it, one at a
// time, and answers with their text. It starts with the limits its parent
// set, loads what it needs while it still may, then raises its filter and
// serves requests on descriptor 3 until the parent closes it. It never reads
// a document itself: each is read by a process forked for it alone (the
// loading paid once, before), which answers on a socket of that document's
// own and ends; so what one document makes of its reader reaches no other.
// The formats that are text (notes, sources, web pages, office documents,
// RTF) are read the same way by the readers of a small program beside it
// (quimo-extract-text), which maps only what reading those needs and so
// forks a reader for each file at little cost.

#include "ExtractorSandbox.h"
#include "ReaderPool.h"

#include "content/DocumentReaders.h"
#include "content/ExtractorMessages.h"
#include "content/ExtractorProtocol.h"
#include "content/ImageText.h"
#include "content/readers/FormatReaders.h"
#include "core/ReadUpTo.h"

#include <QBuffer>
#include <QImageReader>
#include <QSize>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

using namespace quimo;
namespace Protocol = quimo::ExtractorProtocol;
namespace Messages = quimo::ExtractorMessages;

namespace {

struct Settings : ExtractorReaders::StartArguments {
    QString readerVersion; // known before the filter goes up
};

// Loads the plugins of the image formats read now: after the filter, no
// plugin file can be opened. Only those: a plugin of another format (SVG,
// which needs a graphical application) is never loaded, so no bytes can
// reach it.
void loadImagePlugins()
{
    // Asked about nothing, some plugins say so on the error stream; that is not news.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    for (const QByteArray &format : FormatReaders::imageFormats()) {
        QBuffer empty;
        empty.open(QIODevice::ReadOnly);
        QImageReader reader(&empty, format);
        reader.setAutoDetectImageFormat(false); // or every plugin would be asked
        (void)reader.canRead();
    }
    qInstallMessageHandler(previous);
}

// Answers one request on `socket`; false when the socket is gone.
bool serve(int socket, quint32 code, quint32 id, const QByteArray &arguments, int fd, const Settings &settings)
{
    auto answer = [socket, id](Protocol::Reply reply, const QByteArray &payload = {}) {
        return Protocol::writeFrame(socket, quint32(reply), id, payload);
    };
    if (Protocol::Request(code) == Protocol::Request::version)
        return answer(Protocol::Reply::done, Messages::pack(settings.readerVersion));
    if (fd < 0)
        return answer(Protocol::Reply::nothing);
    ExtractorReaders::armCpuLimit(settings.cpuSeconds);
    switch (Protocol::Request(code)) {
    case Protocol::Request::extract: {
        QString ext;
        bool recognise = false;
        ContentExtractor::Identity identity;
        if (!Messages::unpack(arguments, ext, recognise, identity.sizeBytes, identity.mtime))
            return answer(Protocol::Reply::nothing);
        if (auto test = ExtractorReaders::testInput(fd, identity, settings.testInputs))
            return answer(Protocol::Reply::done, *test);
        FormatReaders::Extraction read =
            FormatReaders::extract(fd, ext, identity, {.recognizeText = recognise && settings.recognition});
        if (read.result)
            read.result->readerVersion = settings.readerVersion;
        if (read.legacyDocument && read.result)
            return answer(Protocol::Reply::legacyDocument, Messages::pack(*read.result));
        if (!read.result)
            return answer(Protocol::Reply::nothing);
        return answer(Protocol::Reply::done, Messages::pack(*read.result));
    }
    case Protocol::Request::pdfLook: {
        int pages = 0;
        qint64 ms = 0;
        if (!Messages::unpack(arguments, pages, ms))
            return answer(Protocol::Reply::nothing);
        const auto look =
            FormatReaders::pdfLook(readUpTo(fd, ContentExtractor::kMaxFileBytes), pages, std::chrono::milliseconds(ms));
        return look ? answer(Protocol::Reply::done, Messages::pack(look->first, look->second))
                    : answer(Protocol::Reply::nothing);
    }
    case Protocol::Request::pdfImages: {
        QSize box;
        int pages = 0;
        if (!Messages::unpack(arguments, box, pages))
            return answer(Protocol::Reply::nothing);
        const QList<QImage> images =
            FormatReaders::pdfLeadingPageImages(readUpTo(fd, ContentExtractor::kMaxFileBytes), box, pages);
        return answer(Protocol::Reply::done, Messages::pack(images));
    }
    case Protocol::Request::version:
    case Protocol::Request::release:
        break;
    }
    return answer(Protocol::Reply::nothing);
}

// Starts quimo-extract-text, the program beside this one, with the same
// limits; its socket and process, or -1 when it cannot be started (the text
// formats are then read by this program's readers).
std::pair<int, pid_t> startTextReaders(const Settings &settings)
{
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {-1, 0};
    self[n] = '\0';
    QByteArray program(self);
    program.truncate(program.lastIndexOf('/') + 1);
    program += "quimo-extract-text";
    return ExtractorReaders::startTextReaders(program.constData(), settings.toList());
}

// A reader's reading of the page drawn at the start, before its document
// comes (Pool::setWarmUp), its result dropped.
void readWarmUpPage()
{
    struct stat st {};
    if (::fstat(ExtractorReaders::kWarmUpNote, &st) != 0)
        return;
    const ContentExtractor::Identity identity{qint64(st.st_size), 0};
    const FormatReaders::Extraction read =
        FormatReaders::extract(ExtractorReaders::kWarmUpNote, QStringLiteral("pdf"), identity, {.recognizeText = false});
    if (read.result)
        (void)Messages::pack(*read.result);
}

// Readers kept forked ahead.
constexpr int kReadersAhead = 4;

} // namespace

// `quimo-extract --outside-reader PROGRAM ARGS...`: confines itself as the
// extractor is confined, then becomes PROGRAM (catdoc), which reads the
// document on its standard input and writes text on its standard output.
int runOutsideReader(char **argv)
{
    if (!ExtractorSandbox::enterForOutsideReader(argv[0])) {
        std::fputs("quimo-extract: the outside reader cannot be confined on this system; not starting it\n", stderr);
        return ExtractorReaders::kUnconfinedExitCode;
    }
    ExtractorSandbox::startOutsideReader(argv);
    return 127;
}

int main(int argc, char **argv)
{
    if (argc >= 3 && QByteArrayView(argv[1]) == "--outside-reader")
        return runOutsideReader(argv + 2);
    Settings settings{ExtractorReaders::StartArguments::parse(argc, argv), {}};
    struct stat socketStat {};
    if (::fstat(ExtractorReaders::kSocket, &socketStat) != 0 || !S_ISSOCK(socketStat.st_mode)) {
        std::fputs("quimo-extract: run by Quimo only, with its socket on descriptor 3\n", stderr);
        return 2;
    }
    // The reader of the text formats starts at once, loading beside this one.
    auto [textFormats, textPid] = startTextReaders(settings);
    // Made while this process has one thread; it becomes the root once
    // everything that is loaded from a path is loaded.
    const int root = settings.emptyRoot ? ExtractorSandbox::makeEmptyRoot() : -1;
    // Everything that is loaded from a path is loaded now.
    loadImagePlugins();
    // A page with a standard font drawn once sets up the PDF library and its
    // font configuration, which read their files by path.
    static const char warmUp[] = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                                 "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                                 "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 20 20]/Resources<</Font<</F1 4 0 R>>>>"
                                 "/Contents 5 0 R>>endobj\n"
                                 "4 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj\n"
                                 "5 0 obj<</Length 29>>stream\nBT /F1 12 Tf 2 5 Td (a) Tj ET\nendstream endobj\n"
                                 "trailer<</Root 1 0 R>>\n%%EOF\n";
    (void)FormatReaders::pdfLeadingPageImages(QByteArray(warmUp), QSize(20, 20), 1);
    // The library's settings (its tables of glyph names, its data found by
    // path) live while a document of it is open, and are made again for
    // the next one once none is: one held open here has them made once,
    // before the readers are forked, rather than by each reader.
    static const std::optional<DocumentReaders::PdfDocument> heldOpen = DocumentReaders::PdfDocument::open(QByteArray(warmUp));
    settings.readerVersion = FormatReaders::readerVersion(settings.recognition);
    // Its answers name the same readers.
    if (textFormats >= 0 && !Protocol::writeFrame(textFormats, quint32(Protocol::Request::version), 0,
                                                Messages::pack(settings.readerVersion)))
        ::close(std::exchange(textFormats, -1));
    // What the libraries say about documents (the recognition engine's
    // progress, a PDF's complaints) is not the application's to log: the
    // parent says in its own words what became of each file.
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int warmUpPage = ExtractorReaders::sealedCopy(QByteArrayView(warmUp, sizeof warmUp - 1));
    if (!ExtractorSandbox::prepareDocument() || !ExtractorSandbox::enter(root)) {
        std::fputs("quimo-extract: the system filter could not be set up; not reading any document\n", stderr);
        return 2;
    }
    if (quiet >= 0) {
        ::dup2(quiet, STDERR_FILENO);
        ::close(quiet);
    }
    // Only now does the parent count on it: a child that ends before this
    // could not start, whatever document comes next.
    if (!Protocol::writeFrame(ExtractorReaders::kSocket, quint32(Protocol::Reply::ready), 0, {}))
        return 0;
    // The heap's free chunks are merged and its free pages given back
    // before the first reader is forked: else each reader, at its first
    // large allocation, would merge them again in its own copy, writing
    // (and so copying) page after page of the heap it shares.
    ::malloc_trim(0);
    ExtractorReaders::Pool readers(
        [&settings](int socket, quint32 code, quint32 id, const QByteArray &arguments, int fd) {
            return serve(socket, code, id, arguments, fd, settings);
        },
        kReadersAhead, false);
    if (warmUpPage >= 0)
        readers.setWarmUp(warmUpPage, readWarmUpPage);
    if (textFormats >= 0)
        readers.addTextReaders(textFormats, textPid);
    for (;;) {
        if (!readers.fill() || !readers.wait())
            return 0;
    }
}
