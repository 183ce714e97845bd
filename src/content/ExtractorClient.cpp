#include "ExtractorClient.h"

#include "ExtractorMessages.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

extern char **environ;

namespace quimo {

namespace {

// The child exits with this after it said it ran out of memory.
constexpr int kMemoryExitCode = 3;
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

} // namespace

ExtractorClient::ExtractorClient(Limits limits) : m_limits(limits) {}

ExtractorClient::~ExtractorClient()
{
    std::lock_guard lock(m_mutex);
    endChild(true);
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
    // not reused) before the request ends.
    if (const pid_t pid = m_busyPid.load(); pid > 0)
        ::kill(pid, SIGKILL);
}

void ExtractorClient::stop()
{
    std::lock_guard lock(m_mutex);
    endChild(true);
}

bool ExtractorClient::startChild()
{
    const QByteArray program = QFile::encodeName(programPath());
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    // Everything the child needs is made before fork: after it, in a
    // process with other threads, only async-signal-safe calls are allowed.
    const QByteArray cpu = QByteArray::number(m_limits.cpuSeconds);
    std::vector<QByteArray> arguments{program, "--cpu-seconds", cpu};
    if (!m_limits.recognition)
        arguments.emplace_back("--no-recognition");
    if (m_limits.testInputs)
        arguments.emplace_back("--test-inputs");
    std::vector<char *> argv;
    for (QByteArray &a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Recognition runs on exactly one thread: OpenMP reads its limit when the
    // library loads, so it must be in the environment the child starts with.
    std::vector<QByteArray> environment;
    for (char **e = environ; e && *e; ++e) {
        const QByteArrayView entry(*e);
        if (!entry.startsWith("OMP_THREAD_LIMIT=") && !entry.startsWith("OMP_NUM_THREADS="))
            environment.emplace_back(*e);
    }
    environment.emplace_back("OMP_THREAD_LIMIT=1");
    environment.emplace_back("OMP_NUM_THREADS=1");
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

    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        return false;
    }
    if (pid == 0) {
        // The child ends with the application, whatever it is doing.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(kNoProgramExitCode);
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
    m_pid = pid;
    m_socket = pair[0];
    m_served = 0;
    m_startedBy = pid_t(::syscall(SYS_gettid));
    return true;
}

void ExtractorClient::endChild(bool kill)
{
    m_busyPid = 0;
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
    if (ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == kNoProgramExitCode)
        return Failure::unavailable;
    return Failure::crashed;
}

ExtractorClient::Answer ExtractorClient::request(ExtractorProtocol::Request request, const QByteArray &arguments, int fd)
{
    std::lock_guard lock(m_mutex);
    // A child started by another thread is ended and started again from
    // this one: it is sent SIGKILL when its starting thread ends (a pool
    // thread that went idle), possibly while it reads for this request.
    if (m_pid > 0 && (m_served >= m_limits.filesPerChild || m_startedBy != pid_t(::syscall(SYS_gettid))))
        endChild(true);
    // A child that ended while idle (its parent thread went away, which ends
    // it too) is replaced rather than blamed on this request.
    if (m_pid > 0) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = 0;
            endChild(false);
        }
    }
    if (m_pid <= 0 && !startChild()) {
        Log::error(QStringLiteral("Content"), QStringLiteral("the document reader could not be started"));
        return Answer::failed(Failure::unavailable);
    }
    ++m_served;
    struct Busy {
        std::atomic<pid_t> &pid;
        ~Busy() { pid = 0; }
    } busy{m_busyPid};
    m_busyPid = m_pid.load();
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += m_limits.wallClock.count() / 1000;
    deadline.tv_nsec += (m_limits.wallClock.count() % 1000) * 1'000'000;
    if (deadline.tv_nsec >= 1'000'000'000) {
        ++deadline.tv_sec;
        deadline.tv_nsec -= 1'000'000'000;
    }
    auto failed = [&](bool timedOut) {
        const Failure failure = collect(timedOut);
        if (failure == Failure::unavailable)
            Log::error(QStringLiteral("Content"),
                       QStringLiteral("the document reader could not be started (%1)").arg(programPath()));
        return Answer::failed(failure);
    };
    if (!ExtractorProtocol::writeFrame(m_socket, quint32(request), arguments, fd))
        return failed(false);
    unsigned char header[8];
    if (!readWithin(m_socket, reinterpret_cast<char *>(header), sizeof header, deadline))
        return failed(remainingMs(deadline) <= 0);
    quint32 code = 0;
    quint32 size = 0;
    for (int i = 0; i < 4; ++i) {
        code |= quint32(header[i]) << (8 * i);
        size |= quint32(header[4 + i]) << (8 * i);
    }
    if (size > ExtractorProtocol::kMaxPayload) {
        collect(true);
        return Answer::failed(Failure::crashed);
    }
    Answer answer;
    answer.reply = ExtractorProtocol::Reply(code);
    answer.payload.resize(qsizetype(size));
    if (!readWithin(m_socket, answer.payload.data(), size, deadline))
        return failed(remainingMs(deadline) <= 0);
    if (answer.reply == ExtractorProtocol::Reply::memoryLimit) {
        collect(false);
        return Answer::failed(Failure::memoryLimit);
    }
    return answer;
}

} // namespace quimo
