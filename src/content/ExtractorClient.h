#pragma once

#include "ExtractorProtocol.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include <sys/types.h>

namespace quimo {

// The bounds of one extractor child.
struct ExtractorLimits {
    std::chrono::milliseconds wallClock{60'000}; // per request, enforced here
    int cpuSeconds = 60;                           // per request, enforced by the kernel
    qint64 memoryBytes = 3LL * 1024 * 1024 * 1024; // address space of the child
    int filesPerChild = 500;
    // Recognise text in images: the child loads the recognition engine
    // before its filter goes up (its data files are opened by path).
    bool recognition = true;
    // Lets the child act on test inputs that crash, loop or allocate
    // (tests only; the child refuses them otherwise).
    bool testInputs = false;
    // Runs the child at idle priority (the indexer's: it reads only in time
    // the machine does not otherwise use).
    bool idlePriority = false;
    // The pause after a child that could not start, doubled after each
    // further one (up to kMaxStartRetry): meanwhile requests answer
    // `unavailable` without trying.
    std::chrono::milliseconds startRetry{1000};
    // The program; empty for programPath() (tests name a stand-in).
    QString program;
};

// The application's side of `quimo-extract`: one child program, started on
// first use and kept for the next files, that reads documents handed to it
// as descriptors. The child runs under an address-space and a CPU-time limit,
// without a network and unable to open any file by its path; the parent ends
// it when a request outlasts its wall-clock limit. A child that crashed, ran
// past a limit or served `filesPerChild` requests is replaced by a new one on
// the next request; the one that follows a child at the end of its files
// starts while that child serves the last of them, so that the next request
// finds it ready. Calls from several threads take turns, and share the one
// child: it is started from a thread that lasts as long as the application,
// so it ends with the application and never with the thread that asked.
//
// Nothing the child answers is taken on trust: an answer must carry its
// request's id and fit its bounds, or the child is ended at once.
class ExtractorClient
{
public:
    using Limits = ExtractorLimits;

    enum class Failure {
        none,
        unavailable, // the child could not be started
        crashed,
        timeLimit,
        cpuLimit,
        memoryLimit,
        wrongAnswer, // the child answered what was not asked, or beyond its bounds
    };

    struct Answer {
        Failure failure = Failure::none;
        ExtractorProtocol::Reply reply = ExtractorProtocol::Reply::nothing;
        QByteArray payload;

        static Answer failed(Failure failure)
        {
            Answer answer;
            answer.failure = failure;
            return answer;
        }
    };

    explicit ExtractorClient(Limits limits = {});
    ~ExtractorClient();
    ExtractorClient(const ExtractorClient &) = delete;
    ExtractorClient &operator=(const ExtractorClient &) = delete;

    const Limits &limits() const { return m_limits; }

    // The client of the file tools and the previews (shorter limits than the indexer's).
    static ExtractorClient &shared();

    // The program: beside an installed `quimo`, or in the build tree for a
    // program that runs from there.
    static QString programPath();

    // Sends one request with `fd` (which stays the caller's) and waits for
    // its answer, which may be at most `maxPayload` bytes.
    Answer request(ExtractorProtocol::Request request, const QByteArray &arguments, int fd,
                   quint32 maxPayload = ExtractorProtocol::kMaxPayload);

    // Ends the child that gave an answer its caller found wrong: the next
    // request is served by a new one. Answers `wrongAnswer`.
    Answer refuse();

    // How long until a child may be started again after one that could not
    // start; zero when a request may start one now.
    std::chrono::milliseconds startBlockedFor() const;
    static constexpr std::chrono::milliseconds kMaxStartRetry{300'000};

    // The child's readers' version (FormatReaders::readerVersion); empty
    // when the child cannot be asked.
    QString readerVersion();

    // The text stored for a failure ("the reader crashed", ...).
    static QString reason(Failure failure);

    // Ends the request under way, from any thread: its child is killed and
    // the request answers `crashed` (callers that cancelled know better).
    void cancel();

    // The running child's process id, or 0; readable while a request is under way (tests).
    pid_t childPid() const;
    // Ends the child now; the next request starts a new one.
    void stop();
    // Starts a child in the background when none runs (and none is held
    // back after a failed start), so that the first request finds it ready
    // or nearly so; its loading goes on while the caller prepares.
    void warmUp();

    // A child that has served this many of its `filesPerChild` requests has
    // its successor started.
    static constexpr int spareFrom(int filesPerChild) { return std::max(1, filesPerChild - filesPerChild / 2); }

private:
    // Makes the spare, or else a new child, the one that serves.
    bool startChild();
    // Waits for the child to say it is ready, which resets the pause after failed starts.
    bool becomesReady();
    // Forks a child (on the launcher thread); false when it could not.
    bool forkChild(pid_t &child, int &socket);
    bool awaitReady();
    // Forks the successor when there is none; it is awaited only once it serves.
    void startSpare();
    void endSpare();
    void noteFailedStart();
    void endChild(bool kill);
    Failure collect(bool killed);

    Limits m_limits;
    mutable std::mutex m_mutex;
    std::atomic<pid_t> m_pid{0};
    std::atomic<pid_t> m_busyPid{0}; // the child while a request is under way
    int m_socket = -1;
    std::atomic<pid_t> m_sparePid{0}; // started, not yet serving
    int m_spareSocket = -1;
    int m_served = 0;
    quint32 m_lastId = 0;
    int m_failedStarts = 0;
    std::atomic<qint64> m_startBlockedUntilMs{0}; // monotonic clock
};

} // namespace quimo
