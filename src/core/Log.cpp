/*
 * Formats log lines and sends each one to standard error, the systemd journal and the registered
 * sinks. The level-specific calls build the text; write() escapes it, then holds one mutex for the
 * whole delivery, so lines from several threads reach their outputs whole and in the same order.
 * Quiet mode stops standard error and the journal while sinks keep receiving. Sinks run under that
 * mutex, so a sink must not log or add or remove sinks itself: it would wait for a lock its own
 * thread holds.
 */
#include "Log.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quimo::Log {
namespace {

// The values are syslog priorities, sent as they are in the journal's PRIORITY field.
enum class Level { Info = 6, Warning = 4, Error = 3 };

struct State {
    std::mutex mutex;
    std::map<int, Sink> sinks;
    int nextId = 1;
    int journalSocket = -2; // -2: not tried yet, -1: no journal
};

State &state()
{
    static State s;
    return s;
}

// Atomic so that setQuiet need not take the mutex, which makes it usable from a sink.
std::atomic<bool> quietFlag{false};

// The journal's native protocol: one datagram of KEY=value lines. Messages are
// single lines, so the simple form suffices.
void sendToJournal(State &s, const QByteArray &line, Level level, const char *category)
{
    if (s.journalSocket == -2) {
        // Set before the attempt, so a failed socket or connect is not tried again for later
        // lines.
        s.journalSocket = -1;
        int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::snprintf(addr.sun_path, sizeof addr.sun_path, "/run/systemd/journal/socket");
            if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0)
                s.journalSocket = fd;
            else
                ::close(fd);
        }
    }
    if (s.journalSocket < 0)
        return;
    QByteArray datagram = "SYSLOG_IDENTIFIER=quimo\nPRIORITY=" + QByteArray::number(int(level))
        + "\nMESSAGE=" + line + "\n";
    if (category)
        datagram += QByteArray("QUIMO_SUBSYSTEM=app.quimo.Quimo\nQUIMO_CATEGORY=") + category + "\n";
    ::send(s.journalSocket, datagram.constData(), size_t(datagram.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool needsEscape(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) // C0, DEL, C1
        || c == 0x2028 || c == 0x2029            // line and paragraph separators
        || c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2066 && c <= 0x2069);         // direction marks, embeddings, isolates
}

} // namespace

QString escapeControls(const QString &text)
{
    // Text with nothing to escape is returned as it is, without building a new string.
    const auto plain = std::find_if(text.begin(), text.end(), [](QChar c) { return needsEscape(c.unicode()); });
    if (plain == text.end())
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!needsEscape(u))
            out.append(c);
        else if (u == u'\n')
            out.append(QLatin1String("\\n"));
        else if (u == u'\r')
            out.append(QLatin1String("\\r"));
        else if (u == u'\t')
            out.append(QLatin1String("\\t"));
        else if (u < 0x100)
            out.append(QStringLiteral("\\x%1").arg(unsigned(u), 2, 16, QLatin1Char('0')));
        else
            out.append(QStringLiteral("\\u%1").arg(unsigned(u), 4, 16, QLatin1Char('0')));
    }
    return out;
}

namespace {

void write(const QString &line, Level level, const char *category = nullptr)
{
    // Whatever a line quotes (a name, a path, a version, a service's message)
    // may hold a line break or a terminal control: written raw it would split
    // one event into several lines or forge a line of its own.
    const QString single = escapeControls(line);
    const QByteArray utf8 = single.toUtf8();

    State &s = state();
    std::lock_guard lock(s.mutex);
    if (!quietFlag.load(std::memory_order_relaxed)) {
        std::fprintf(stderr, "%s\n", utf8.constData());
        std::fflush(stderr);
        sendToJournal(s, utf8, level, category);
    }
    for (auto &[id, sink] : s.sinks)
        sink(single);
}

QString componentLine(const QString &component, const QString &message)
{
    if (component.isEmpty())
        return QStringLiteral("[Quimo] %1").arg(message);
    // One arg call takes both values: chained calls would let a %1 or %2 inside component be
    // replaced by the message.
    return QStringLiteral("[Quimo] %1: %2").arg(component, message);
}

} // namespace

void info(const QString &component, const QString &message)
{
    write(componentLine(component, message), Level::Info);
}

void warning(const QString &component, const QString &message)
{
    write(componentLine(component, message), Level::Warning);
}

void error(const QString &component, const QString &message)
{
    write(componentLine(component, message), Level::Error);
}

void timing(const QString &sortId, const QString &phase)
{
    write(QStringLiteral("[QuimoTiming] sort=") + sortId + QStringLiteral(" phase=") + phase, Level::Info);
}

void timingFields(const QString &fields)
{
    write(QStringLiteral("[QuimoTiming] ") + fields, Level::Info);
}

void index(const QString &message)
{
    write(QStringLiteral("[Quimo] index: %1").arg(message), Level::Info, "index");
}

// Ids start at 1 and are not reused after removal, so a stale id cannot remove someone else's
// sink.
int addSink(Sink sink)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    const int id = s.nextId++;
    s.sinks.emplace(id, std::move(sink));
    return id;
}

// Waits for a line being delivered, so once this returns the sink is no longer called; an unknown
// id is ignored.
void removeSink(int id)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.sinks.erase(id);
}

void setQuiet(bool quiet)
{
    quietFlag.store(quiet, std::memory_order_relaxed);
}

} // namespace quimo::Log
