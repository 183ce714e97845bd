#include "ExtractorClient.h"

#include "ExtractorMessages.h"

#include "core/FileOps.h"
#include "core/Log.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <pthread.h>
#include <signal.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <algorithm>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

extern char **environ;

namespace quimo {

namespace {

// The child exits with this after it said it ran out of memory.
constexpr int kMemoryExitCode = 3;
// A reader ends with this when it could not confine itself.
constexpr int kUnconfinedExitCode = 4;
constexpr int kNoProgramExitCode = 127;

qint64 remainingMs(const timespec &deadline)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (qint64(deadline.tv_sec) - now.tv_sec) * 1000 + (qint64(deadline.tv_nsec) - now.tv_nsec) / 1'000'000;
}

// Waits until `socket` can be read or `deadline` passes.
bool waitReadable(int socket, const timespec &deadline)
{
    for (;;) {
        const qint64 left = remainingMs(deadline);
        if (left <= 0)
            return false;
        pollfd p{socket, POLLIN, 0};
        const int n = ::poll(&p, 1, int(std::min<qint64>(left, 60'000)));
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return true; // the read that follows reports the error
    }
}

// Reads exactly `size` bytes within the deadline.
bool readWithin(int socket, char *data, size_t size, const timespec &deadline)
{
    size_t got = 0;
    while (got < size) {
        if (!waitReadable(socket, deadline))
            return false;
        const ssize_t n = ::recv(socket, data + got, size - got, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

qint64 monotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

timespec deadlineAfter(std::chrono::milliseconds span)
{
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += span.count() / 1000;
    deadline.tv_nsec += (span.count() % 1000) * 1'000'000;
    if (deadline.tv_nsec >= 1'000'000'000) {
        ++deadline.tv_sec;
        deadline.tv_nsec -= 1'000'000'000;
    }
    return deadline;
}

// What the child says unasked: the readers it hands over, their ends, and
// that no more readers of the text formats come.
bool isReport(quint32 code)
{
    return code == quint32(ExtractorProtocol::Reply::ended) || code == quint32(ExtractorProtocol::Reply::reader) ||
           code == quint32(ExtractorProtocol::Reply::textReadersGone);
}

// How long a child has to raise its filter and say it is ready.
constexpr std::chrono::milliseconds kStartLimit{30'000};

// One thread that lasts as long as the process and forks every child. The
// kernel sends a child its parent-death signal when the *thread* that forked
// it ends; forked from a pool thread, a child would die when that thread
// went idle, possibly in the middle of another caller's document.
class Launcher
{
public:
    static Launcher &instance()
    {
        static Launcher *launcher = new Launcher; // never ends: its children are tied to it
        return *launcher;
    }

    // Runs `work` on the launcher thread and waits for it.
    void run(const std::function<void()> &work)
    {
        std::unique_lock lock(m_mutex);
        const quint64 ticket = ++m_queued;
        m_jobs.push_back(&work);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_done >= ticket; });
    }

private:
    Launcher()
    {
        std::thread([this] {
            // Made before main() may block the signals it handles itself
            // (SIGTERM, ...): this thread takes none of them. Its children
            // unblock all before they start.
            sigset_t all;
            sigfillset(&all);
            ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
            std::unique_lock lock(m_mutex);
            for (;;) {
                m_changed.wait(lock, [this] { return !m_jobs.empty(); });
                const std::function<void()> *work = m_jobs.front();
                m_jobs.pop_front();
                (*work)();
                ++m_done;
                m_changed.notify_all();
            }
        }).detach();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<const std::function<void()> *> m_jobs;
    quint64 m_queued = 0;
    quint64 m_done = 0;
};

} // namespace

// The launcher thread takes the scheduling of the thread that makes it, and
// could not leave an idle priority: it is made as the program starts, on
// its main thread, before any worker asks.
[[maybe_unused]] const bool launcherMade = (Launcher::instance(), true);

ExtractorClient::ExtractorClient(Limits limits) : m_limits(std::move(limits)) {}

ExtractorClient::~ExtractorClient()
{
    std::lock_guard lock(m_mutex);
    endChild(true);
    endSpare();
}

ExtractorClient &ExtractorClient::shared()
{
    static ExtractorClient *client = [] {
        Limits limits;
        limits.wallClock = std::chrono::seconds(30);
        limits.cpuSeconds = 30;
        return new ExtractorClient(limits);
    }();
    return *client;
}

QString ExtractorClient::programPath()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    // Installed: in the private folder of the same prefix (/usr/libexec/quimo
    // for /usr/bin/quimo), found from the program's own folder so an unpacked
    // or relocated installation uses its own helper.
    const QString installed =
        QDir::cleanPath(programDir + QStringLiteral("/" QUIMO_EXTRACT_FROM_BINDIR "/" QUIMO_EXTRACT_FILE));
    if (!programDir.isEmpty() && QFile::exists(installed))
        return installed;
    // A program run from the build tree (and only such a program) uses the
    // one built there, so an installed program never runs from a build folder.
    const QString buildDir = QStringLiteral(QUIMO_BUILD_DIR);
    if (!programDir.isEmpty() && programDir.startsWith(buildDir + QLatin1Char('/')))
        return QStringLiteral(QUIMO_EXTRACT_BUILD_PATH);
    return installed;
}

QString ExtractorClient::reason(Failure failure)
{
    switch (failure) {
    case Failure::none:
        return {};
    case Failure::unavailable:
        return QStringLiteral("the document reader could not be started");
    case Failure::crashed:
        return QStringLiteral("the document reader crashed");
    case Failure::timeLimit:
        return QStringLiteral("reading took longer than its time limit");
    case Failure::cpuLimit:
        return QStringLiteral("reading used more than its processor time");
    case Failure::memoryLimit:
        return QStringLiteral("reading needed more than its memory limit");
    case Failure::wrongAnswer:
        return QStringLiteral("the document reader gave an answer that does not fit the file");
    }
    return {};
}

QString ExtractorClient::readerVersion()
{
    const Answer answer = request(ExtractorProtocol::Request::version, {}, -1);
    QString version;
    if (answer.failure != Failure::none || answer.reply != ExtractorProtocol::Reply::done ||
        !ExtractorMessages::unpack(answer.payload, version))
        return {};
    return version;
}

pid_t ExtractorClient::childPid() const
{
    return m_pid;
}

void ExtractorClient::cancel()
{
    // Only the child of a request under way: its pid is not reaped (and so
    // not reused) before the request ends. The documents under way end
    // with it, none read again.
    ++m_cancels;
    if (const pid_t pid = m_busyPid.load(); pid > 0)
        ::kill(pid, SIGKILL);
}

void ExtractorClient::stop()
{
    // After the documents under way, as any request waits for those before it.
    std::unique_lock lock(m_mutex);
    m_documentDone.wait(lock, [this] { return m_waited.empty(); });
    endChild(true);
    endSpare();
}

void ExtractorClient::warmUp()
{
    std::lock_guard lock(m_mutex);
    if (m_pid <= 0 && startBlockedFor().count() == 0)
        startSpare();
}

std::chrono::milliseconds ExtractorClient::startBlockedFor() const
{
    return std::chrono::milliseconds(std::max<qint64>(0, m_startBlockedUntilMs - monotonicMs()));
}

void ExtractorClient::noteFailedStart(const char *what)
{
    ++m_failedStarts;
    const qint64 first = std::max<qint64>(1, m_limits.startRetry.count());
    const qint64 delay = std::min<qint64>(first << std::min(m_failedStarts - 1, 20), kMaxStartRetry.count());
    m_startBlockedUntilMs = monotonicMs() + delay;
    Log::error(QStringLiteral("Content"), QStringLiteral("the document reader %1 (%2); trying again in %3s")
                                              .arg(QLatin1String(what))
                                              .arg(m_limits.program.isEmpty() ? programPath() : m_limits.program)
                                              .arg(double(delay) / 1000.0, 0, 'f', 1));
}

bool ExtractorClient::startChild()
{
    // The spare has been loading meanwhile. One that does not say it is
    // ready is a start that failed, like any other: the next waits its pause.
    bool forked = m_sparePid > 0;
    if (forked) {
        m_pid = m_sparePid.exchange(0);
        m_socket = std::exchange(m_spareSocket, -1);
    } else {
        Launcher::instance().run([&] {
            pid_t pid = 0;
            int socket = -1;
            forked = forkChild(pid, socket);
            m_pid = pid;
            m_socket = socket;
        });
    }
    m_served = 0;
    if (forked && becomesReady())
        return true;
    endChild(true);
    noteFailedStart();
    return false;
}

bool ExtractorClient::becomesReady()
{
    // A cancel while the child starts ends it too.
    m_busyPid = m_pid.load();
    bool ready = awaitReady();
    m_busyPid = 0;
    // A successor says it is ready as soon as it loaded, and may end while
    // it waits for its turn: one that has ended did not start either. No
    // document has reached it, so none is blamed for it. (Reaped here, so
    // its number is not for the kill that follows.)
    int status = 0;
    if (ready && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = 0;
        ready = false;
    }
    // A child that answered wrongly said it was ready too: its pause grows
    // until one of its readers has answered what its caller kept.
    if (ready && !m_answeredWrongly) {
        m_failedStarts = 0;
        m_startBlockedUntilMs = 0;
    }
    return ready;
}

void ExtractorClient::startSpare()
{
    if (m_sparePid > 0)
        return;
    Launcher::instance().run([&] {
        pid_t pid = 0;
        int socket = -1;
        if (forkChild(pid, socket)) {
            m_sparePid = pid;
            m_spareSocket = socket;
        }
    });
}

void ExtractorClient::endSpare()
{
    if (m_spareSocket >= 0)
        ::close(m_spareSocket);
    m_spareSocket = -1;
    if (const pid_t pid = m_sparePid.exchange(0); pid > 0) {
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

bool ExtractorClient::awaitReady()
{
    unsigned char bytes[ExtractorProtocol::kHeaderBytes];
    if (!readWithin(m_socket, reinterpret_cast<char *>(bytes), sizeof bytes, deadlineAfter(kStartLimit)))
        return false;
    const ExtractorProtocol::Header header = ExtractorProtocol::decodeHeader(bytes);
    return header.code == quint32(ExtractorProtocol::Reply::ready) && header.id == 0 && header.size == 0;
}

bool ExtractorClient::forkChild(pid_t &child, int &socket)
{
    const QByteArray program = QFile::encodeName(m_limits.program.isEmpty() ? programPath() : m_limits.program);
    // The child's standard input and output: it has nothing to read there,
    // and nothing it writes may reach the application's log.
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0)
        return false;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        ::close(devNull);
        return false;
    }
    // Everything the child needs is made before fork: after it, in a
    // process with other threads, only async-signal-safe calls are allowed.
    const QByteArray cpu = QByteArray::number(m_limits.cpuSeconds);
    std::vector<QByteArray> arguments{program, "--cpu-seconds", cpu};
    if (!m_limits.recognition)
        arguments.emplace_back("--no-recognition");
    if (m_limits.testInputs)
        arguments.emplace_back("--test-inputs");
    if (!m_limits.emptyRoot)
        arguments.emplace_back("--test-no-empty-root");
    std::vector<char *> argv;
    for (QByteArray &a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Recognition runs on exactly one thread: OpenMP reads its limit when the
    // library loads, so it must be in the environment the child starts with.
    // And every library's calls are bound once, as the child starts: bound
    // lazily, each reader forked from it would look up again, and write in
    // its own copy of the tables, what its document's code calls first.
    std::vector<QByteArray> environment;
    for (char **e = environ; e && *e; ++e) {
        const QByteArrayView entry(*e);
        if (!entry.startsWith("OMP_THREAD_LIMIT=") && !entry.startsWith("OMP_NUM_THREADS=") &&
            !entry.startsWith("LD_BIND_NOW="))
            environment.emplace_back(*e);
    }
    environment.emplace_back("OMP_THREAD_LIMIT=1");
    environment.emplace_back("OMP_NUM_THREADS=1");
    environment.emplace_back("LD_BIND_NOW=1");
    std::vector<char *> envp;
    for (QByteArray &e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const rlimit memory{rlim_t(m_limits.memoryBytes), rlim_t(m_limits.memoryBytes)};
    // The child gives each request its own processor-time allowance; this
    // limit bounds its whole life.
    const rlim_t lifetimeCpu = rlim_t(m_limits.cpuSeconds) * rlim_t(std::max(1, m_limits.filesPerChild) + 1);
    const rlimit cpuLimit{lifetimeCpu, lifetimeCpu};
    const rlimit noCore{0, 0};
    const pid_t parent = ::getpid();
    const bool idle = m_limits.idlePriority;

    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        ::close(devNull);
        return false;
    }
    if (pid == 0) {
        // The child ends with the application, whatever it is doing.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(kNoProgramExitCode);
        if (::dup2(devNull, STDIN_FILENO) < 0 || ::dup2(devNull, STDOUT_FILENO) < 0)
            ::_exit(kNoProgramExitCode);
        if (idle) {
            sched_param none{};
            ::sched_setscheduler(0, SCHED_IDLE, &none);
        }
        if (pair[1] == 3) {
            ::fcntl(3, F_SETFD, 0);
        } else if (::dup2(pair[1], 3) < 0) {
            ::_exit(kNoProgramExitCode);
        }
        // No other descriptor of the application reaches the child.
        ::syscall(SYS_close_range, 4u, ~0u, 0u);
        ::setrlimit(RLIMIT_AS, &memory);
        ::setrlimit(RLIMIT_CPU, &cpuLimit);
        ::setrlimit(RLIMIT_CORE, &noCore);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(kNoProgramExitCode);
    }
    ::close(pair[1]);
    ::close(devNull);
    child = pid;
    socket = pair[0];
    return true;
}


void ExtractorClient::endChild(bool kill)
{
    m_busyPid = 0;
    dropReaders();
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
    if (m_pid > 0) {
        if (kill)
            ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    m_pid = 0;
}

ExtractorClient::Failure ExtractorClient::collect(bool killed)
{
    dropReaders();
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
    if (m_pid <= 0)
        return Failure::crashed;
    m_busyPid = 0;
    if (killed)
        ::kill(m_pid, SIGKILL);
    int status = 0;
    pid_t ended;
    while ((ended = ::waitpid(m_pid, &status, 0)) < 0 && errno == EINTR) {
    }
    m_pid = 0;
    if (killed)
        return Failure::timeLimit;
    // SIGPROF: the document's own allowance; SIGXCPU: the child's lifetime limit.
    if (ended > 0 && WIFSIGNALED(status) && (WTERMSIG(status) == SIGPROF || WTERMSIG(status) == SIGXCPU))
        return Failure::cpuLimit;
    if (ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == kMemoryExitCode)
        return Failure::memoryLimit;
    return Failure::crashed;
}

ExtractorClient::Answer ExtractorClient::wrongAnswer(bool checked)
{
    // One wrong answer may be its document's doing; a fresh reader that
    // reads a known document wrongly too says the reader is at fault.
    const bool rightly = checked && readsRightly();
    m_answerTaken = false; // the known note's answer is the check's own
    if (rightly)
        return Answer::failed(Failure::wrongAnswer);
    return readerFault(true);
}

ExtractorClient::Answer ExtractorClient::readerFault(bool note)
{
    endChild(true);
    m_answeredWrongly = true;
    m_answerTaken = false;
    if (note)
        noteFailedStart("answers what does not fit what it reads");
    return Answer::failed(Failure::unavailable);
}

namespace {

// What every reader must read the same way: a known note.
constexpr char kKnownNote[] = "A note the document reader reads to show that it reads rightly.\n";

} // namespace

bool ExtractorClient::readsRightly()
{
    const QByteArray note(kKnownNote);
    const int fd = ::memfd_create("quimo-known-note", MFD_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::write(fd, note.constData(), size_t(note.size())) != note.size() || ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    const ContentExtractor::Identity id{qint64(st.st_size), FileOps::secondsSinceEpoch(st.st_mtim)};
    const Answer answer = requestLocked(ExtractorProtocol::Request::extract,
                                        ExtractorMessages::pack(QStringLiteral("txt"), false, id.sizeBytes, id.mtime), fd,
                                        ExtractorProtocol::kMaxPayload, false);
    ::close(fd);
    ContentExtractor::Result result;
    return answer.failure == Failure::none && answer.reply == ExtractorProtocol::Reply::done &&
           ExtractorMessages::unpack(answer.payload, result) && result.kind == IndexedDocument::Kind::document &&
           result.docText == QString::fromLatin1(note) && result.sizeBytes == id.sizeBytes && result.mtime == id.mtime &&
           result.extractor == QLatin1String("text") &&
           result.sha256 == QLatin1String(QCryptographicHash::hash(note, QCryptographicHash::Sha256).toHex());
}

ExtractorClient::Answer ExtractorClient::request(ExtractorProtocol::Request request, const QByteArray &arguments, int fd,
                                                 quint32 maxPayload, bool textFormat, const Fits &fits)
{
    std::unique_lock lock(m_mutex);
    if (fd < 0)
        return requestLocked(request, arguments, fd, maxPayload, true, textFormat);
    m_documentDone.wait(lock, [this] { return m_documents < kDocumentsAtOnce; });
    ++m_documents;
    const auto done = qScopeGuard([this] {
        --m_documents;
        m_documentDone.notify_all();
    });
    // A document whose child was ended under it is read again by the next
    // one, unless that was a cancel; twice lost, the reader is not working.
    const quint64 cancels = m_cancels;
    for (int attempt = 0;; ++attempt) {
        bool lost = false;
        Answer answer = requestLocked(request, arguments, fd, maxPayload, true, textFormat, &lock, &lost, fits);
        if (!lost)
            return answer;
        if (m_cancels != cancels)
            return Answer::failed(Failure::crashed);
        if (attempt == 1)
            return Answer::failed(Failure::unavailable);
    }
}

ExtractorClient::Answer ExtractorClient::requestLocked(ExtractorProtocol::Request request, const QByteArray &arguments,
                                                       int fd, quint32 maxPayload, bool checkWrongAnswers, bool textFormat,
                                                       std::unique_lock<std::mutex> *lock, bool *lost, const Fits &fits)
{
    // The last answer was kept by its caller: the readers work again.
    if (std::exchange(m_answerTaken, false) && m_answeredWrongly) {
        m_answeredWrongly = false;
        m_failedStarts = 0;
    }
    // A child at the end of its files makes way once no document is under
    // way on it; meanwhile it serves a few more.
    if (m_pid > 0 && m_served >= m_limits.filesPerChild && m_waited.empty())
        endChild(true);
    // A child that ended while idle is replaced rather than blamed on this request.
    if (m_pid > 0) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = 0;
            endChild(false);
        }
    }
    // The ends of earlier readers, reported meanwhile; a child that says
    // anything else unasked is not to be believed further.
    if (m_pid > 0 && !takeReports())
        endChild(true);
    // While a child could not start, requests do not try again before
    // their pause is over: the reader's own failure is no document's.
    if (m_pid <= 0 && (startBlockedFor().count() > 0 || !startChild()))
        return Answer::failed(Failure::unavailable);
    ++m_served;
    // Its successor starts loading while this child serves its last files,
    // so that the change costs the files after it no wait.
    if (m_served >= spareFrom(m_limits.filesPerChild))
        startSpare();
    // Ends under the lock, as every request does.
    struct Busy {
        ExtractorClient &client;
        ~Busy()
        {
            if (--client.m_busy == 0)
                client.m_busyPid = 0;
        }
    } busy{*this};
    ++m_busy;
    m_busyPid = m_pid.load();
    const timespec deadline = deadlineAfter(m_limits.wallClock);
    if (++m_lastId == 0)
        ++m_lastId;
    const quint32 id = m_lastId;
    if (fd >= 0)
        return readDocument(request, id, arguments, fd, maxPayload, deadline, checkWrongAnswers, textFormat, lock, lost,
                            fits);
    // No document: the child answers itself.
    auto failed = [&](bool timedOut) { return Answer::failed(collect(timedOut)); };
    if (!ExtractorProtocol::writeFrame(m_socket, quint32(request), id, arguments))
        return failed(false);
    ExtractorProtocol::Header header;
    Answer answer;
    if (!nextFrame(0, header, answer.payload, maxPayload, deadline))
        return remainingMs(deadline) <= 0 ? failed(true) : failed(false);
    // The child reads no document: what it says wrongly is the reader's fault.
    if (header.id != id || header.code == quint32(ExtractorProtocol::Reply::ended))
        return readerFault(checkWrongAnswers);
    answer.reply = ExtractorProtocol::Reply(header.code);
    return answer;
}

bool ExtractorClient::nextFrame(quint32 reader, ExtractorProtocol::Header &header, QByteArray &payload,
                                quint32 maxPayload, const timespec &deadline, bool once)
{
    for (;;) {
        // The child writes each frame whole: once one begins, the rest is there.
        if (!waitReadable(m_socket, deadline))
            return false;
        int fd = -1;
        if (!ExtractorProtocol::readHeader(m_socket, &header, &fd))
            return false;
        const auto code = ExtractorProtocol::Reply(header.code);
        if (header.size > std::min(isReport(header.code) ? 64u : maxPayload, ExtractorProtocol::kMaxPayload)) {
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        payload.resize(qsizetype(header.size));
        if (!readWithin(m_socket, payload.data(), header.size, deadline)) {
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        if (code == ExtractorProtocol::Reply::reader) {
            qint32 pid = 0;
            bool many = false;
            if (fd < 0 || header.id == 0 || !ExtractorMessages::unpack(payload, pid, many)) {
                if (fd >= 0)
                    ::close(fd);
                return false;
            }
            (many ? m_textReaders : m_readers).emplace_back(header.id, fd);
            m_textReadersCome = m_textReadersCome || many;
            if (once)
                return true;
            continue;
        }
        if (fd >= 0)
            ::close(fd);
        if (code == ExtractorProtocol::Reply::textReadersGone) {
            m_textReadersCome = false;
            if (once)
                return true;
            continue;
        }
        if (code == ExtractorProtocol::Reply::ended && header.id == 0) {
            m_readersGone = true;
            return false;
        }
        if (code != ExtractorProtocol::Reply::ended || header.id == reader)
            return true;
        // The end of a reader another request waits on: kept for it.
        if (const auto waited = m_waited.find(header.id); waited != m_waited.end()) {
            waited->second = {true, payload};
            if (once)
                return true;
            continue;
        }
        // A reader that ended unused: its socket goes.
        for (auto *readers : {&m_readers, &m_textReaders}) {
            const auto held = std::find_if(readers->begin(), readers->end(), [&](const auto &r) { return r.first == header.id; });
            if (held != readers->end()) {
                ::close(held->second);
                readers->erase(held);
            }
        }
        if (once)
            return true;
    }
}

bool ExtractorClient::takeReports()
{
    for (;;) {
        pollfd p{m_socket, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return true;
        ExtractorProtocol::Header header;
        QByteArray payload;
        // Only readers and their ends come unasked.
        if (!nextFrame(0, header, payload, 0, deadlineAfter(std::chrono::seconds(2)), true) || !isReport(header.code))
            return false;
    }
}

void ExtractorClient::dropReaders()
{
    // The child is ended: the requests under way on it learn so by its number.
    ++m_childNumber;
    m_waited.clear();
    for (auto *readers : {&m_readers, &m_textReaders}) {
        for (const auto &[number, socket] : *readers)
            ::close(socket);
        readers->clear();
    }
    m_readersGone = false;
    m_textReadersCome = false;
}

ExtractorClient::Answer ExtractorClient::readDocument(ExtractorProtocol::Request request, quint32 id,
                                                      const QByteArray &arguments, int fd, quint32 maxPayload,
                                                      const timespec &deadline, bool checkWrongAnswers, bool textFormat,
                                                      std::unique_lock<std::mutex> *lock, bool *lost, const Fits &fits)
{
    auto failed = [&](bool timedOut) { return Answer::failed(collect(timedOut)); };
    auto noReader = [&] {
        // The child gives no reader: its failure, not the document's.
        endChild(true);
        noteFailedStart("could not start a reader of its own for a document");
        return Answer::failed(Failure::unavailable);
    };
    ExtractorProtocol::Header header;
    QByteArray report;
    // A text format goes to a reader of text formats, and waits for one
    // while they come (the next is a moment away, where one of the others
    // would have to be made again at more cost); any other document, or a
    // text one before they come, to one of the others.
    auto light = [&] { return textFormat && !m_textReaders.empty(); };
    while (!light() && ((textFormat && m_textReadersCome) || m_readers.empty())) {
        if (!nextFrame(0, header, report, 0, deadline, true))
            return m_readersGone || remainingMs(deadline) <= 0 ? noReader() : failed(false);
        if (!isReport(header.code))
            return readerFault(checkWrongAnswers);
    }
    std::deque<std::pair<quint32, int>> &from = light() ? m_textReaders : m_readers;
    const auto [number, socket] = from.front();
    from.pop_front();
    struct Closing {
        int fd;
        ~Closing()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } held{socket};

    // The reader's answer, on its own socket: it ends there without one
    // when the reader fails. Meanwhile the others' readers are handed out
    // and their answers taken: the lock is released, and the reader's end,
    // should the child report it meanwhile, kept for this request.
    const quint64 child = m_childNumber;
    m_waited[number] = {};
    if (lock)
        lock->unlock();
    Answer answer;
    bool answered = false;
    bool wrong = false;
    unsigned char bytes[ExtractorProtocol::kHeaderBytes];
    if (ExtractorProtocol::writeFrame(socket, quint32(request), id, arguments, fd) &&
        readWithin(socket, reinterpret_cast<char *>(bytes), sizeof bytes, deadline)) {
        const ExtractorProtocol::Header answerHeader = ExtractorProtocol::decodeHeader(bytes);
        if (answerHeader.id != id || answerHeader.size > std::min(maxPayload, ExtractorProtocol::kMaxPayload)) {
            wrong = true;
        } else {
            answer.reply = ExtractorProtocol::Reply(answerHeader.code);
            answer.payload.resize(qsizetype(answerHeader.size));
            answered = readWithin(socket, answer.payload.data(), answerHeader.size, deadline);
        }
    }
    // The caller's check, too, before any other request may count the
    // answer as kept.
    const bool fitting = !answered || answer.reply == ExtractorProtocol::Reply::memoryLimit || !fits || fits(answer);
    if (lock)
        lock->lock();
    if (child != m_childNumber) {
        // Ended meanwhile, with its readers, for another document's sake:
        // whatever this reader said is not taken.
        if (lost)
            *lost = true;
        return {};
    }
    Waited waited = m_waited[number];
    m_waited.erase(number);
    if (remainingMs(deadline) <= 0)
        return failed(true);
    // Nothing more is taken from this reader: the child ends it, and says
    // how it ended only where that is the answer.
    if (!ExtractorProtocol::writeFrame(m_socket, quint32(ExtractorProtocol::Request::release), number,
                                       answered || wrong ? ExtractorMessages::pack(true) : QByteArray()))
        return failed(false);
    if (answered && answer.reply == ExtractorProtocol::Reply::memoryLimit)
        return Answer::failed(Failure::memoryLimit);
    if (answered && !fitting)
        wrong = true;
    m_answerTaken = answered && !wrong && answer.reply == ExtractorProtocol::Reply::done;
    if (answered && !wrong)
        return answer;
    if (wrong)
        return checkWrongAnswers ? wrongAnswer(true) : Answer::failed(Failure::wrongAnswer);

    // No answer: the child says how its reader ended (it may have said so already).
    qint32 reader = 0;
    qint32 status = 0;
    if (waited.ended) {
        header.code = quint32(ExtractorProtocol::Reply::ended);
        report = waited.report;
    } else if (!nextFrame(number, header, report, 0, deadline)) {
        return m_readersGone ? noReader() : remainingMs(deadline) <= 0 ? failed(true) : failed(false);
    }
    if (header.code != quint32(ExtractorProtocol::Reply::ended) || !ExtractorMessages::unpack(report, reader, status))
        return readerFault(checkWrongAnswers);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kUnconfinedExitCode)
        return noReader();
    if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGPROF || WTERMSIG(status) == SIGXCPU))
        return Answer::failed(Failure::cpuLimit);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kMemoryExitCode)
        return Answer::failed(Failure::memoryLimit);
    return Answer::failed(Failure::crashed);
}

} // namespace quimo
