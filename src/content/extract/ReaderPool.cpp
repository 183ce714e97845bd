#include "ReaderPool.h"

#include "ExtractorSandbox.h"

#include "content/ExtractorMessages.h"
#include "content/ExtractorProtocol.h"
#include "core/ReadUpTo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <new>
#include <optional>

namespace quimo::ExtractorReaders {

namespace Protocol = quimo::ExtractorProtocol;
namespace Messages = quimo::ExtractorMessages;

StartArguments StartArguments::parse(int argc, char **argv)
{
    StartArguments parsed;
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView arg(argv[i]);
        if (arg == "--cpu-seconds" && i + 1 < argc)
            parsed.cpuSeconds = std::max(1, QByteArray(argv[++i]).toInt());
        else if (arg == "--no-recognition")
            parsed.recognition = false;
        else if (arg == "--test-inputs")
            parsed.testInputs = true;
        else if (arg == "--test-no-empty-root")
            parsed.emptyRoot = false;
    }
    return parsed;
}

std::vector<QByteArray> StartArguments::toList() const
{
    std::vector<QByteArray> list{"--cpu-seconds", QByteArray::number(cpuSeconds)};
    if (!recognition)
        list.emplace_back("--no-recognition");
    if (testInputs)
        list.emplace_back("--test-inputs");
    if (!emptyRoot)
        list.emplace_back("--test-no-empty-root");
    return list;
}

void armCpuLimit(int seconds)
{
    // A timer on the process's processor clock as the scheduler counts it.
    // The interval timer ITIMER_PROF counts whole clock ticks instead, each
    // charged to whatever runs as it falls: on a busy machine a reader was
    // ended after a tenth or more less than its allowance. Asked of the
    // kernel directly: the C library would name the clock by its own
    // encoding, which the filter does not let through.
    static const std::optional<int> timer = []() -> std::optional<int> {
        sigevent event{};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGPROF;
        int made = -1;
        if (::syscall(SYS_timer_create, long(CLOCK_PROCESS_CPUTIME_ID), &event, &made) != 0)
            return std::nullopt;
        return made;
    }();
    if (timer) {
        itimerspec allowance{};
        allowance.it_value.tv_sec = seconds;
        if (::syscall(SYS_timer_settime, long(*timer), 0L, &allowance, nullptr) == 0)
            return;
    }
    // Counted coarsely, but counted.
    itimerval allowance{};
    allowance.it_value.tv_sec = seconds;
    ::setitimer(ITIMER_PROF, &allowance, nullptr);
}

std::optional<QByteArray> testInput(int fd, const ContentExtractor::Identity &identity, bool enabled)
{
    if (!enabled)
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

int sealedCopy(QByteArrayView bytes)
{
    const int fd = ::memfd_create("quimo-warm-up", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    if (::write(fd, bytes.data(), size_t(bytes.size())) != ssize_t(bytes.size()) ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

namespace {

// Where the ends of readers are told: one byte for each SIGCHLD, written by
// its handler, read by the pool's wait. Cheaper than a process descriptor
// for each reader, which the kernel makes as a file.
int childEnded[2] = {-1, -1};

void noteChildEnded(int)
{
    const int saved = errno;
    const char byte = 0;
    (void)!::write(childEnded[1], &byte, 1);
    errno = saved;
}

bool reportEnd(quint32 number, pid_t pid, int status)
{
    return Protocol::writeFrame(kSocket, quint32(Protocol::Reply::ended), number,
                                Messages::pack(qint32(pid), qint32(status)));
}

// Reads one whole frame from `socket`, with the descriptor beside it.
bool readFrame(int socket, Protocol::Header &header, QByteArray &payload, int &fd)
{
    fd = -1;
    if (!Protocol::readHeader(socket, &header, &fd))
        return false;
    payload = QByteArray(qsizetype(header.size), Qt::Uninitialized);
    if (Protocol::readExactly(socket, payload.data(), header.size, &fd))
        return true;
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    return false;
}

} // namespace

Pool::Pool(Serve serve, int ahead, bool textFormats)
    : m_serve(std::move(serve)), m_ahead(ahead), m_textFormats(textFormats), m_self(::getpid())
{
    if (childEnded[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, childEnded) == 0) {
        struct sigaction action {};
        action.sa_handler = noteChildEnded;
        action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
        ::sigaction(SIGCHLD, &action, nullptr);
    }
}

int Pool::unused() const
{
    return int(std::count_if(m_readers.begin(), m_readers.end(),
                             [](const Reader &r) { return !r.released && r.forwarded == 0; }));
}

bool Pool::fill()
{
    while (!m_broken && unused() < m_ahead) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return true;
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Its one request comes on descriptor 3; nothing else of the
            // extractor's stays open, and it is gone when the extractor is.
            ::dup2(pair[1], kSocket);
            const bool warm = m_warmUpNote >= 0 && m_warmUp && ::dup2(m_warmUpNote, kWarmUpNote) == kWarmUpNote;
            ::syscall(SYS_close_range, warm ? unsigned(kWarmUpNote) + 1 : unsigned(kWarmUpNote), ~0u, 0u);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != m_self || !ExtractorSandbox::enterDocument())
                ::_exit(kUnconfinedExitCode);
            if (warm) {
                m_warmUp();
                ::close(kWarmUpNote);
            }
            read();
        }
        ::close(pair[1]);
        if (pid < 0) {
            ::close(pair[0]);
            return true;
        }
        const quint32 number = m_next++;
        m_readers.push_back({pid, number, false, false, 0});
        const bool handed = Protocol::writeFrame(kSocket, quint32(Protocol::Reply::reader), number,
                                                 Messages::pack(qint32(pid), m_textFormats), pair[0]);
        ::close(pair[0]);
        if (!handed)
            return false;
    }
    return true;
}

bool Pool::wait()
{
    pollfd watched[] = {{kSocket, POLLIN, 0}, {m_text, POLLIN, 0}, {childEnded[0], POLLIN, 0}};
    if (::poll(watched, 3, -1) < 0)
        return errno == EINTR;
    if (watched[2].revents) {
        char bytes[256];
        while (::read(childEnded[0], bytes, sizeof bytes) > 0) {
        }
        int status = 0;
        for (pid_t pid; (pid = ::waitpid(-1, &status, WNOHANG)) > 0;) {
            if (pid == m_textPid) {
                m_textPid = 0; // its socket says the rest
                continue;
            }
            const auto r = std::find_if(m_readers.begin(), m_readers.end(),
                                        [&](const Reader &r) { return r.forwarded == 0 && r.pid == pid; });
            if (r != m_readers.end() && !ended(size_t(r - m_readers.begin()), status))
                return false;
        }
    }
    if (watched[1].revents && !fromTextReaders())
        return false;
    return !watched[0].revents || take();
}

bool Pool::ended(size_t index, int status)
{
    const Reader r = m_readers[index];
    m_readers.erase(m_readers.begin() + qsizetype(index));
    // A reader that cannot confine itself, or readers that fail one after
    // another unused, say no reader will serve: no more are forked. One
    // that ends of itself has answered (or found its parent gone), most
    // often before the parent's word that it is done with it comes.
    const bool served = r.released || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
    m_endedUnused = served ? 0 : m_endedUnused + 1;
    if ((WIFEXITED(status) && WEXITSTATUS(status) == kUnconfinedExitCode) || m_endedUnused > 8)
        m_broken = true;
    // The end of one that answered is no news to the parent.
    return (r.quiet || reportEnd(r.number, r.pid, status)) && (!m_broken || reportEnd(0, 0, 0));
}

// The text extractor's news: a reader of its own, handed on under a
// number of this pool, or the end of one.
bool Pool::fromTextReaders()
{
    Protocol::Header header;
    QByteArray payload;
    int fd = -1;
    if (!readFrame(m_text, header, payload, fd))
        return textReadersGone();
    const auto code = Protocol::Reply(header.code);
    qint32 pid = 0;
    if (code == Protocol::Reply::reader) {
        bool textFormats = false;
        if (fd < 0 || header.id == 0 || !Messages::unpack(payload, pid, textFormats)) {
            if (fd >= 0)
                ::close(fd);
            return textReadersGone();
        }
        const quint32 number = m_next++;
        m_readers.push_back({pid, number, false, false, header.id});
        const bool handed = Protocol::writeFrame(kSocket, quint32(Protocol::Reply::reader), number,
                                                 Messages::pack(pid, true), fd);
        ::close(fd);
        return handed;
    }
    if (fd >= 0)
        ::close(fd);
    qint32 status = 0;
    if (code != Protocol::Reply::ended || header.id == 0 || !Messages::unpack(payload, pid, status))
        return textReadersGone();
    const auto r = std::find_if(m_readers.begin(), m_readers.end(),
                                [&](const Reader &r) { return r.forwarded == header.id; });
    if (r == m_readers.end())
        return true;
    const quint32 number = r->number;
    m_readers.erase(r);
    return reportEnd(number, pid, status);
}

// The text extractor ended, or said what it cannot mean: it is ended, its
// readers (which end with it) reported ended, and the text formats go to
// the readers of this pool.
bool Pool::textReadersGone()
{
    ::close(m_text);
    m_text = -1;
    if (m_textPid > 0) {
        ::kill(m_textPid, SIGKILL);
        while (::waitpid(m_textPid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_textPid = 0;
    }
    bool ok = true;
    for (auto r = m_readers.begin(); r != m_readers.end();) {
        if (r->forwarded == 0) {
            ++r;
            continue;
        }
        ok = reportEnd(r->number, r->pid, SIGKILL) && ok;
        r = m_readers.erase(r);
    }
    return ok && Protocol::writeFrame(kSocket, quint32(Protocol::Reply::textReadersGone), 0, {});
}

// In the reader: its one request, answered on its socket, then its end.
void Pool::read()
{
    Protocol::Header header;
    QByteArray arguments;
    int fd = -1;
    if (!readFrame(kSocket, header, arguments, fd) || fd < 0)
        ::_exit(0);
    try {
        m_serve(kSocket, header.code, header.id, arguments, fd);
    } catch (const std::bad_alloc &) {
        // Said once, then the reader ends.
        Protocol::writeFrame(kSocket, quint32(Protocol::Reply::memoryLimit), header.id, {});
        ::_exit(kMemoryExitCode);
    }
    ::_exit(0);
}

// The parent's word: a reader it is done with, or a question of its own.
bool Pool::take()
{
    Protocol::Header header;
    QByteArray arguments;
    int fd = -1;
    if (!readFrame(kSocket, header, arguments, fd))
        return false;
    if (fd >= 0)
        ::close(fd);
    if (Protocol::Request(header.code) != Protocol::Request::release)
        return m_serve(kSocket, header.code, header.id, arguments, -1);
    // Quiet: it answered, and its end need not be reported.
    bool quiet = false;
    if (!arguments.isEmpty() && !Messages::unpack(arguments, quiet))
        return false;
    bool passedOn = true;
    for (auto r = m_readers.begin(); r != m_readers.end(); ++r) {
        if (r->number != header.id || r->released)
            continue;
        r->released = true;
        r->quiet = quiet;
        if (r->forwarded == 0) {
            ::kill(r->pid, SIGKILL);
        } else {
            passedOn = Protocol::writeFrame(m_text, quint32(Protocol::Request::release), r->forwarded, arguments);
            // The text extractor reports nothing more of it.
            if (quiet)
                m_readers.erase(r);
        }
        break;
    }
    m_endedUnused = 0;
    return passedOn || textReadersGone();
}

std::pair<int, pid_t> startTextReaders(const char *program, const std::vector<QByteArray> &arguments)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return {-1, 0};
    std::vector<char *> argv{const_cast<char *>(program)};
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    const pid_t self = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pair[1], kSocket);
        ::syscall(SYS_close_range, 4u, ~0u, 0u);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() == self)
            ::execv(program, argv.data());
        ::_exit(127);
    }
    ::close(pair[1]);
    if (pid < 0) {
        ::close(pair[0]);
        return {-1, 0};
    }
    return {pair[0], pid};
}

} // namespace quimo::ExtractorReaders
