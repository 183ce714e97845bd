// quimo-extract: reads the documents the application hands it, one at a
// time, and answers with their text. It starts with the limits its parent
// set, loads what it needs while it still may, then raises its filter and
// serves requests on descriptor 3 until the parent closes it. It never reads
// a document itself: each is read by a process forked for it alone (the
// loading paid once, before), which answers on a socket of that document's
// own and ends; so what one document makes of its reader reaches no other.

#include "ExtractorSandbox.h"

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
    bool emptyRoot = true; // tests turn it off, to try what serves where the kernel gives none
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
        // Tries a path, the network, a process, a look at a path (after the
        // first line, the path to look at), a program and a signal to
        // itself; answers what became of each.
        const int file = ::open("/etc/hostname", O_RDONLY | O_CLOEXEC);
        const int fileError = errno;
        const int net = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int netError = errno;
        const pid_t child = ::fork();
        const int forkError = errno;
        if (child == 0)
            ::_exit(0);
        const QByteArray target = readUpTo(fd, 4096).split('\n').value(1);
        struct stat st {};
        const bool statted = ::fstatat(AT_FDCWD, target.constData(), &st, AT_EMPTY_PATH) == 0;
        const int statError = errno;
        struct statx stx {};
        const bool statxed = ::statx(AT_FDCWD, target.constData(), AT_EMPTY_PATH, STATX_BASIC_STATS, &stx) == 0;
        const int statxError = errno;
        // A signal to itself (as abort raises one) is still its own to send.
        const bool signalled = ::syscall(SYS_tgkill, ::getpid(), ::gettid(), 0) == 0;
        const int signalError = errno;
        char *const noArguments[] = {nullptr};
        ::execve("/usr/lib/systemd/systemd-initctl", noArguments, noArguments);
        const int execError = errno;
        const QString report = QStringLiteral("open %1 %2 socket %3 %4 fork %5 %6 stat %7 %8 statx %9 %10 exec refused %11 signal %12 %13")
                                   .arg(file >= 0 ? "opened" : "refused").arg(fileError)
                                   .arg(net >= 0 ? "made" : "refused").arg(netError)
                                   .arg(child >= 0 ? "started" : "refused").arg(forkError)
                                   .arg(statted ? "seen" : "refused").arg(statted ? 0 : statError)
                                   .arg(statxed ? "seen" : "refused").arg(statxed ? 0 : statxError)
                                   .arg(execError)
                                   .arg(signalled ? "sent" : "refused").arg(signalled ? 0 : signalError);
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

void closeAll(std::initializer_list<int> fds)
{
    for (int fd : fds)
        if (fd >= 0)
            ::close(fd);
}

// The readers of the documents: each a process forked for one document,
// confined before it has one. Four are kept ahead, their sockets handed to the
// parent, so that a document never waits for a reader's start, nor for the
// end of the one before. Plain text, which is only decoded (no format, no
// code path a document could steer), has one reader of its own that serves
// many: a fork for each small note would cost more than its reading. A
// reader the parent is done with is ended; each reader's end is reported
// with its number.
class Readers
{
public:
    explicit Readers(const Settings &settings) : m_settings(settings) {}

    // Forks readers until four wait unused, and the reader of plain text;
    // false when the parent is gone.
    bool fill()
    {
        while (!m_broken && (unused() < kAhead || !hasPlainTextReader())) {
            const bool many = !hasPlainTextReader();
            int pair[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
                return true;
            const pid_t pid = ::fork();
            if (pid == 0) {
                // Its one request comes on descriptor 3; nothing else of the
                // extractor's stays open, and it is gone when the extractor is.
                ::dup2(pair[1], kSocket);
                ::syscall(SYS_close_range, 4u, ~0u, 0u);
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != m_self || !ExtractorSandbox::enterDocument())
                    ::_exit(kUnconfinedExitCode);
                read(many);
            }
            ::close(pair[1]);
            if (pid < 0) {
                ::close(pair[0]);
                return true;
            }
            const quint32 number = m_next++;
            m_readers.push_back({pid, int(::syscall(SYS_pidfd_open, pid, 0)), number, false, many});
            const bool handed = Protocol::writeFrame(kSocket, quint32(Protocol::Reply::reader), number,
                                                     Messages::pack(qint32(pid), many), pair[0]);
            ::close(pair[0]);
            if (!handed)
                return false;
        }
        return true;
    }

    // Waits for the parent's next word or a reader's end; false when the
    // parent is gone.
    bool wait()
    {
        std::vector<pollfd> watched{{kSocket, POLLIN, 0}};
        for (const Reader &r : m_readers)
            watched.push_back({r.pidfd, POLLIN, 0});
        if (::poll(watched.data(), nfds_t(watched.size()), -1) < 0)
            return errno == EINTR;
        for (size_t i = watched.size() - 1; i > 0; --i) {
            if (!watched[i].revents)
                continue;
            const Reader r = m_readers[i - 1];
            m_readers.erase(m_readers.begin() + qsizetype(i - 1));
            int status = 0;
            while (::waitpid(r.pid, &status, 0) < 0 && errno == EINTR) {
            }
            ::close(r.pidfd);
            // A reader that cannot confine itself, or readers that end one
            // after another unused, say no reader will serve: no more are forked.
            m_endedUnused = r.released ? 0 : m_endedUnused + 1;
            if ((WIFEXITED(status) && WEXITSTATUS(status) == kUnconfinedExitCode) || m_endedUnused > 8)
                m_broken = true;
            if (!reportEnd(r.number, r.pid, status) || (m_broken && !reportEnd(0, 0, 0)))
                return false;
        }
        return !watched.front().revents || take();
    }

private:
    struct Reader {
        pid_t pid = 0;
        int pidfd = -1;
        quint32 number = 0;
        bool released = false;
        bool many = false; // the reader of plain text
    };
    static constexpr int kAhead = 4;

    int unused() const
    {
        return int(std::count_if(m_readers.begin(), m_readers.end(), [](const Reader &r) { return !r.released && !r.many; }));
    }
    bool hasPlainTextReader() const
    {
        return std::any_of(m_readers.begin(), m_readers.end(), [](const Reader &r) { return !r.released && r.many; });
    }

    // In the reader: its request (or, `many`, its requests), each answered
    // on its socket, then its end.
    [[noreturn]] void read(bool many)
    {
        do {
            Protocol::Header header;
            int fd = -1;
            if (!Protocol::readHeader(kSocket, &header, &fd))
                ::_exit(0);
            QByteArray arguments(qsizetype(header.size), Qt::Uninitialized);
            if (!Protocol::readExactly(kSocket, arguments.data(), header.size, &fd) || fd < 0)
                ::_exit(0);
            try {
                if (!serve(kSocket, header.code, header.id, arguments, fd, m_settings))
                    ::_exit(0);
            } catch (const std::bad_alloc &) {
                // Said once, then the reader ends.
                Protocol::writeFrame(kSocket, quint32(Protocol::Reply::memoryLimit), header.id, {});
                ::_exit(kMemoryExitCode);
            }
            ::close(fd);
        } while (many);
        ::_exit(0);
    }

    static bool reportEnd(quint32 number, pid_t pid, int status)
    {
        return Protocol::writeFrame(kSocket, quint32(Protocol::Reply::ended), number,
                                    Messages::pack(qint32(pid), qint32(status)));
    }

    // The parent's word: a reader it is done with, or a question of its own.
    bool take()
    {
        Protocol::Header header;
        int fd = -1;
        if (!Protocol::readHeader(kSocket, &header, &fd))
            return false;
        QByteArray arguments(qsizetype(header.size), Qt::Uninitialized);
        const bool read = Protocol::readExactly(kSocket, arguments.data(), header.size, &fd);
        if (fd >= 0)
            ::close(fd);
        if (!read)
            return false;
        if (Protocol::Request(header.code) != Protocol::Request::release)
            return serve(kSocket, header.code, header.id, arguments, -1, m_settings);
        for (Reader &r : m_readers) {
            if (r.number == header.id && !r.released) {
                r.released = true;
                ::kill(r.pid, SIGKILL);
            }
        }
        m_endedUnused = 0;
        return true;
    }

    const Settings &m_settings;
    const pid_t m_self = ::getpid();
    std::vector<Reader> m_readers;
    quint32 m_next = 1;
    int m_endedUnused = 0;
    bool m_broken = false;
};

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
    ExtractorSandbox::startOutsideReader(argv);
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
        else if (arg == "--test-no-empty-root")
            settings.emptyRoot = false;
    }
    struct stat socketStat {};
    if (::fstat(kSocket, &socketStat) != 0 || !S_ISSOCK(socketStat.st_mode)) {
        std::fputs("quimo-extract: run by Quimo only, with its socket on descriptor 3\n", stderr);
        return 2;
    }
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
    // What the libraries say about documents (the recognition engine's
    // progress, a PDF's complaints) is not the application's to log: the
    // parent says in its own words what became of each file.
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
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
    if (!Protocol::writeFrame(kSocket, quint32(Protocol::Reply::ready), 0, {}))
        return 0;
    // The heap's free chunks are merged and its free pages given back
    // before the first reader is forked: else each reader, at its first
    // large allocation, would merge them again in its own copy, writing
    // (and so copying) page after page of the heap it shares.
    ::malloc_trim(0);
    Readers readers(settings);
    for (;;) {
        if (!readers.fill() || !readers.wait())
            return 0;
    }
}
