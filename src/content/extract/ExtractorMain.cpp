// quimo-extract: reads the documents the application hands it, one at a
// time, and answers with their text. It starts with the limits its parent
// set, loads what it needs while it still may, then raises its filter and
// serves requests on descriptor 3 until the parent closes it.

#include "ExtractorSandbox.h"

#include "content/ExtractorMessages.h"
#include "content/ExtractorProtocol.h"
#include "content/ImageText.h"
#include "content/readers/FormatReaders.h"
#include "core/ReadUpTo.h"

#include <QBuffer>
#include <QImageReader>
#include <QSize>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

using namespace quimo;
namespace Protocol = quimo::ExtractorProtocol;
namespace Messages = quimo::ExtractorMessages;

namespace {

constexpr int kSocket = 3;
constexpr int kMemoryExitCode = 3;
constexpr int kUnconfinedExitCode = 4;

struct Settings {
    int cpuSeconds = 60;
    bool recognition = true;
    bool testInputs = false;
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

// The processor time the next document may use, counted from now to the
// microsecond across all the child's threads: past it the kernel's SIGPROF
// ends the child (a resource limit counts whole seconds of the child's
// whole life, and would give a document up to a second more). The parent's
// hard limit on the child's lifetime stays behind it.
void armCpuLimit(int seconds)
{
    itimerval allowance{};
    allowance.it_value.tv_sec = seconds;
    ::setitimer(ITIMER_PROF, &allowance, nullptr);
}

// Inputs that only a test child acts on: a reader that crashes, loops,
// allocates without end, or tries to leave its filter.
std::optional<QByteArray> testInput(int fd, const ContentExtractor::Identity &identity, const Settings &settings)
{
    if (!settings.testInputs)
        return std::nullopt;
    const QByteArray head = readUpTo(fd, 64);
    if (!head.startsWith("QUIMO-TEST-"))
        return std::nullopt;
    if (head.startsWith("QUIMO-TEST-CRASH"))
        std::abort();
    if (head.startsWith("QUIMO-TEST-LOOP")) {
        std::atomic<quint64> spin{0};
        for (;;)
            spin.fetch_add(1, std::memory_order_relaxed);
    }
    if (head.startsWith("QUIMO-TEST-ALLOCATE")) {
        // Address space is what the limit bounds: taking it is enough.
        std::vector<std::unique_ptr<char[]>> held;
        for (;;)
            held.emplace_back(new char[64 * 1024 * 1024]);
    }
    if (head.startsWith("QUIMO-TEST-ESCAPE")) {
        // Tries a path and the network; answers what became of each.
        const int file = ::open("/etc/hostname", O_RDONLY | O_CLOEXEC);
        const int fileError = errno;
        const int net = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int netError = errno;
        const pid_t child = ::fork();
        const int forkError = errno;
        if (child == 0)
            ::_exit(0);
        const QString report = QStringLiteral("open %1 %2 socket %3 %4 fork %5 %6")
                                   .arg(file >= 0 ? "opened" : "refused").arg(fileError)
                                   .arg(net >= 0 ? "made" : "refused").arg(netError)
                                   .arg(child >= 0 ? "started" : "refused").arg(forkError);
        ContentExtractor::Result result;
        result.docText = report;
        result.extractor = QStringLiteral("test");
        result.sizeBytes = identity.sizeBytes;
        result.mtime = identity.mtime;
        result.sha256 = QString(64, QLatin1Char('0'));
        return Messages::pack(result);
    }
    return std::nullopt;
}

// Answers one request; false when the socket is gone.
bool serve(quint32 code, quint32 id, const QByteArray &arguments, int fd, const Settings &settings)
{
    auto answer = [id](Protocol::Reply reply, const QByteArray &payload = {}) {
        return Protocol::writeFrame(kSocket, quint32(reply), id, payload);
    };
    if (Protocol::Request(code) == Protocol::Request::version)
        return answer(Protocol::Reply::done, Messages::pack(settings.readerVersion));
    if (fd < 0)
        return answer(Protocol::Reply::nothing);
    armCpuLimit(settings.cpuSeconds);
    switch (Protocol::Request(code)) {
    case Protocol::Request::extract: {
        QString ext;
        bool recognise = false;
        ContentExtractor::Identity identity;
        if (!Messages::unpack(arguments, ext, recognise, identity.sizeBytes, identity.mtime))
            return answer(Protocol::Reply::nothing);
        if (auto test = testInput(fd, identity, settings))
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
        break;
    }
    return answer(Protocol::Reply::nothing);
}

} // namespace

// `quimo-extract --outside-reader PROGRAM ARGS...`: confines itself as the
// extractor is confined, then becomes PROGRAM (catdoc), which reads the
// document on its standard input and writes text on its standard output.
int runOutsideReader(char **argv)
{
    if (!ExtractorSandbox::enterForOutsideReader(argv[0])) {
        std::fputs("quimo-extract: the outside reader cannot be confined on this system; not starting it\n", stderr);
        return kUnconfinedExitCode;
    }
    ::execv(argv[0], argv);
    return 127;
}

int main(int argc, char **argv)
{
    if (argc >= 3 && QByteArrayView(argv[1]) == "--outside-reader")
        return runOutsideReader(argv + 2);
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView arg(argv[i]);
        if (arg == "--cpu-seconds" && i + 1 < argc)
            settings.cpuSeconds = std::max(1, QByteArray(argv[++i]).toInt());
        else if (arg == "--no-recognition")
            settings.recognition = false;
        else if (arg == "--test-inputs")
            settings.testInputs = true;
    }
    struct stat socketStat {};
    if (::fstat(kSocket, &socketStat) != 0 || !S_ISSOCK(socketStat.st_mode)) {
        std::fputs("quimo-extract: run by Quimo only, with its socket on descriptor 3\n", stderr);
        return 2;
    }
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
    settings.readerVersion = FormatReaders::readerVersion(settings.recognition);
    // What the libraries say about documents (the recognition engine's
    // progress, a PDF's complaints) is not the application's to log: the
    // parent says in its own words what became of each file.
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (!ExtractorSandbox::enter()) {
        std::fputs("quimo-extract: the system filter could not be set up; not reading any document\n", stderr);
        return 2;
    }
    if (quiet >= 0) {
        ::dup2(quiet, STDERR_FILENO);
        ::close(quiet);
    }
    // Only now does the parent count on it: a child that ends before this
    // could not start, whatever document comes next.
    if (!Protocol::writeFrame(kSocket, quint32(Protocol::Reply::ready), 0, {}))
        return 0;
    for (;;) {
        Protocol::Header header;
        int fd = -1;
        if (!Protocol::readHeader(kSocket, &header, &fd))
            return 0;
        QByteArray arguments(qsizetype(header.size), Qt::Uninitialized);
        if (!Protocol::readExactly(kSocket, arguments.data(), header.size, &fd)) {
            if (fd >= 0)
                ::close(fd);
            return 0;
        }
        bool sent = false;
        try {
            sent = serve(header.code, header.id, arguments, fd, settings);
        } catch (const std::bad_alloc &) {
            // Said once, then the child ends: its heap is not to be trusted any more.
            Protocol::writeFrame(kSocket, quint32(Protocol::Reply::memoryLimit), header.id, {});
            ::_exit(kMemoryExitCode);
        }
        if (fd >= 0)
            ::close(fd);
        if (!sent)
            return 0;
    }
}
