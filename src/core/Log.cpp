#include "Log.h"

#include <QByteArray>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quimo::Log {
namespace {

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

std::atomic<bool> quietFlag{false};

// The journal's native protocol: one datagram of KEY=value lines. Messages are
// single lines, so the simple form suffices.
void sendToJournal(State &s, const QByteArray &line, Level level, const char *category)
{
    if (s.journalSocket == -2) {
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

void write(const QString &line, Level level, const char *category = nullptr)
{
    // Embedded newlines would split one event into several lines.
    QString single = line;
    single.replace(QLatin1Char('\n'), QLatin1Char(' '));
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

int addSink(Sink sink)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    const int id = s.nextId++;
    s.sinks.emplace(id, std::move(sink));
    return id;
}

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
