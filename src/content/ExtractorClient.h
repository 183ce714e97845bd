#pragma once

#include "ExtractorProtocol.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <functional>
#include <map>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <utility>

#include <sys/types.h>
#include <time.h>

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
    // Tests turn it off, to try what guards the child where the kernel gives
    // it no empty root of its own.
    bool emptyRoot = true;
};

// The application's side of `quimo-extract`: one child program, started on
// first use and kept for the next files, to which documents are handed as
// descriptors. The child never reads a document itself: it forks a reader
// for each, which answers on a socket of that document's own and ends, and
// then says how it ended. So a document that takes its reader over decides
// no other document's answer. The child and its readers run under an
// address-space and a CPU-time limit, without a network and unable to open
// any file by its path; the parent ends the child when a request outlasts
// its wall-clock limit. A child that ended, ran past the time limit or
// served `filesPerChild` requests is replaced by a new one on the next
// request; the one that follows a child at the end of its files starts
// while that child serves the last of them, so that the next request finds
// it ready. Calls from several threads take turns, and share the one child:
// it is started from a thread that lasts as long as the application, so it
// ends with the application and never with the thread that asked. Up to
// kDocumentsAtOnce documents are read at once, each by its own reader: a
// caller waits for its reader's answer on that reader's own socket, not
// for the others', so no reader's start or wake-up holds up the next
// document.
//
// Nothing a reader answers is taken on trust: an answer must carry its
// request's id and fit its bounds, and the caller's own check of it. A
// wrong answer is the document's doing only when a fresh reader then reads
// a known document rightly; otherwise the reader itself is at fault
// (another version, say), and it is treated as one that could not start:
// no file is blamed, and reading waits. A document whose child was ended
// under it for another document's sake (that one outlasted its time, or
// its reader proved wrong) is read again, by the next child.
class ExtractorClient
{
public:
    using Limits = ExtractorLimits;

    enum class Failure {
        none,
        unavailable, // the child could not be started, or answers wrongly whatever it reads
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

    // The caller's check of an answer (`done` or another reply of a reading
    // that ran to its end): whether it answers what was asked.
    using Fits = std::function<bool(const Answer &)>;

    // Sends one request with `fd` (which stays the caller's) and waits for
    // its answer, which may be at most `maxPayload` bytes. `textFormat`: the
    // document is of a format that is text (ContentExtractor::isTextFormat),
    // and goes to a reader of those (forked from a smaller program, so
    // cheaper to make) where one is at hand. An answer `fits` refuses is
    // not returned: the failure is `wrongAnswer` when a fresh reader then
    // reads a known document rightly (the document was at fault), else
    // `unavailable`, and the reader is held back as after a failed start.
    Answer request(ExtractorProtocol::Request request, const QByteArray &arguments, int fd,
                   quint32 maxPayload = ExtractorProtocol::kMaxPayload, bool textFormat = false, const Fits &fits = {});

    // Documents read at once, at most: fewer than the readers each child
    // keeps ready, so that a caller waiting for a reader always has one coming.
    static constexpr int kDocumentsAtOnce = 3;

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
    // Ends the child once the documents under way are answered; the next
    // request starts a new one.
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
    // Waits for the child to say it is ready, and sees that it still runs;
    // a child that does resets the pause after failed starts.
    bool becomesReady();
    // Forks a child (on the launcher thread); false when it could not.
    bool forkChild(pid_t &child, int &socket);
    bool awaitReady();
    // Forks the successor when there is none; it is awaited only once it serves.
    void startSpare();
    void endSpare();
    void noteFailedStart(const char *what = "could not be started");
    void endChild(bool kill);
    Failure collect(bool killed);
    // One request, with m_mutex held. `lock`: a document's reader is waited
    // for with the lock released (else it stays held throughout, as for
    // the known note); `lost` is set when the child was ended meanwhile for
    // another request's sake, and the answer is then nothing.
    Answer requestLocked(ExtractorProtocol::Request request, const QByteArray &arguments, int fd, quint32 maxPayload,
                         bool checkWrongAnswers, bool textFormat = false, std::unique_lock<std::mutex> *lock = nullptr,
                         bool *lost = nullptr, const Fits &fits = {});
    // A document through a reader of its own; `id` is the request's.
    Answer readDocument(ExtractorProtocol::Request request, quint32 id, const QByteArray &arguments, int fd,
                        quint32 maxPayload, const timespec &deadline, bool checkWrongAnswers, bool textFormat,
                        std::unique_lock<std::mutex> *lock, bool *lost, const Fits &fits);
    // Reads the child's next frame within `deadline`: readers it hands
    // over are kept, and the ends of readers the parent no longer holds
    // are passed over. The frame read is the end of reader `reader`, or
    // another kind than these (`header`, `payload`); false when there is
    // none, or the child can start no more readers (`m_readersGone`).
    // `once`: after one frame, whatever it was.
    bool nextFrame(quint32 reader, ExtractorProtocol::Header &header, QByteArray &payload, quint32 maxPayload,
                   const timespec &deadline, bool once = false);
    // Takes in what the child said meanwhile; false when it said what it was not asked.
    bool takeReports();
    void dropReaders();
    // After a wrong answer: whether a fresh reader reads a known document rightly.
    bool readsRightly();
    Answer wrongAnswer(bool checked);
    // The child said what it cannot have meant: it is ended, and held back
    // as after a failed start (`note`; a check of the reader notes it itself).
    Answer readerFault(bool note);

    Limits m_limits;
    mutable std::mutex m_mutex;
    std::atomic<pid_t> m_pid{0};
    std::atomic<pid_t> m_busyPid{0}; // the child while a request is under way
    int m_busy = 0;                  // requests under way on it
    std::atomic<quint64> m_cancels{0};
    // Each child gets the next number: a request finds by it whether its
    // child was ended while it waited for its reader.
    quint64 m_childNumber = 0;
    // Documents under way (from the wait for a slot to the answer), and
    // the readers waited for: by number, the end the child reported of
    // each, once it did (to whichever request read it from the child).
    int m_documents = 0;
    std::condition_variable m_documentDone; // a document's request ended
    struct Waited {
        bool ended = false;
        QByteArray report;
    };
    std::map<quint32, Waited> m_waited;
    int m_socket = -1;
    std::atomic<pid_t> m_sparePid{0}; // started, not yet serving
    int m_spareSocket = -1;
    int m_served = 0;
    quint32 m_lastId = 0;
    int m_failedStarts = 0;
    bool m_answeredWrongly = false; // the last child was ended for it
    bool m_answerTaken = false;     // a document's answer passed its caller's check and went to it
    // Readers the child handed over, unused, oldest first: their numbers and
    // sockets; those of the text formats apart.
    std::deque<std::pair<quint32, int>> m_readers;
    std::deque<std::pair<quint32, int>> m_textReaders;
    bool m_textReadersCome = false; // the child has handed some, and has not said they are gone
    bool m_readersGone = false;
    std::atomic<qint64> m_startBlockedUntilMs{0}; // monotonic clock
};

} // namespace quimo
