#pragma once

#include "content/ContentExtractor.h"

#include <QByteArray>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <sys/types.h>

// What both extractor programs share: the readers of single documents,
// each a process forked for one document and confined before it has one,
// and the inputs only a test child acts on.
namespace quimo::ExtractorReaders {

// The socket to the parent, in the extractor and in each reader.
constexpr int kSocket = 3;
constexpr int kMemoryExitCode = 3;
constexpr int kUnconfinedExitCode = 4;
// Where a reader finds the note it reads before its document (see Pool).
constexpr int kWarmUpNote = 4;

// The processor time the next document may use, counted from now to the
// microsecond across all the reader's threads: past it the kernel's SIGPROF
// ends the reader (a resource limit counts whole seconds of a process's
// whole life, and would give a document up to a second more). The parent's
// hard limit on each request's wall clock stays behind it.
void armCpuLimit(int seconds);

// What both extractor programs are started with, from the application or
// (the text readers) from quimo-extract: `--cpu-seconds N`, the processor
// time each document may use; `--no-recognition`; `--test-inputs`, the
// inputs below acted on; `--test-no-empty-root`, for tests of what guards a
// reader where the kernel gives it no empty root.
struct StartArguments {
    int cpuSeconds = 60;
    bool recognition = true;
    bool testInputs = false;
    bool emptyRoot = true;

    static StartArguments parse(int argc, char **argv);
    // The same again, for the program started beside this one.
    std::vector<QByteArray> toList() const;
};

// Inputs that only a test child acts on (`enabled`): a reader that crashes,
// loops, allocates without end, or tries to leave its filter (whose report
// is the answer).
std::optional<QByteArray> testInput(int fd, const ContentExtractor::Identity &identity, bool enabled);

// A sealed copy of `bytes` in memory, which no one can change: for the
// note each reader reads before its document (Pool::setWarmUp); -1 when
// it cannot be made.
int sealedCopy(QByteArrayView bytes);

// Answers one request on `socket` (a document's on `fd`, -1 for none);
// false when the socket is gone.
using Serve = std::function<bool(int socket, quint32 code, quint32 id, const QByteArray &arguments, int fd)>;

// The readers of one extractor: `ahead` are kept forked and unused, their
// sockets handed to the parent on kSocket, so that a document never waits
// for a reader's start, nor for the end of the one before. Each reader
// answers one request and ends; one the parent is done with is ended, and
// each reader's end is reported with its number. `textFormats` tells the
// parent that these readers read the text formats alone.
//
// An extractor may have a second, smaller one beside it (`addTextReaders`):
// a program of its own that maps only what reading the text formats needs,
// so that its readers are cheap to fork. Its readers are handed on to the
// parent as readers of text formats under numbers of this pool, the
// parent's releases passed back, and their ends reported.
class Pool
{
public:
    Pool(Serve serve, int ahead, bool textFormats);

    // Each reader, once confined and before it waits for its document,
    // runs `warmUp` on the note held at `note` here (sealed: no reader can
    // change it for those after it), which it finds on kWarmUpNote. The
    // pages a reading writes (its heap, stack and the libraries' data,
    // shared with this process until written) and the code it runs are
    // then its own before its document comes, while it waits, rather than
    // fault in one by one while the parent waits for its answer.
    void setWarmUp(int note, std::function<void()> warmUp)
    {
        m_warmUpNote = note;
        m_warmUp = std::move(warmUp);
    }

    void addTextReaders(int socket, pid_t pid)
    {
        m_text = socket;
        m_textPid = pid;
    }

    // Forks readers until `ahead` wait unused; false when the parent is gone.
    bool fill();
    // Waits for the parent's next word, a reader's end or the text
    // extractor's news; false when the parent is gone.
    bool wait();

private:
    struct Reader {
        pid_t pid = 0;
        quint32 number = 0;
        bool released = false;
        bool quiet = false; // released after it answered: its end goes unreported
        quint32 forwarded = 0; // a reader of the text extractor: its number there
    };

    int unused() const;
    [[noreturn]] void read();
    bool take();
    bool ended(size_t index, int status);
    bool fromTextReaders();
    bool textReadersGone();

    Serve m_serve;
    const int m_ahead;
    const bool m_textFormats;
    const pid_t m_self;
    int m_text = -1;
    pid_t m_textPid = 0;
    int m_warmUpNote = -1;
    std::function<void()> m_warmUp;
    std::vector<Reader> m_readers;
    quint32 m_next = 1;
    int m_endedUnused = 0;
    bool m_broken = false;
};

// Starts the text extractor, `program` with `arguments`, as a child
// of this process that ends with it, its socket on descriptor 3; the
// other end of that socket and its process, or -1 when it could not be
// started.
std::pair<int, pid_t> startTextReaders(const char *program, const std::vector<QByteArray> &arguments);

} // namespace quimo::ExtractorReaders
