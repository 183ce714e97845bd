// quimo-send-to: hands the files chosen in a file manager to Quimo.
//
// To sort them (quimo-send-to FILE...): the paths go into a small JSON file
// in Quimo's private runtime folder, then the session-bus doorbell tells
// Quimo to look for it. Quimo asks the user before anything moves, so this
// program only delivers the list. To ask about them (quimo-send-to --ask --
// FILE...): the paths go to Quimo's AskQuimo method, which opens a chat with
// them attached, or refuses them as it refuses a hand-off. It shares no code
// with the application on purpose: the file, the doorbell and the method are
// the whole contract between the two. Quimo is known on the bus by the lock
// it holds while it runs: another program that owns its bus name is sent
// nothing.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxPaths = 100;
constexpr qsizetype kMaxFileBytes = 262144;
const char kHandoffName[] = "quimo-finder-sort.json";
const QString kServiceName = QStringLiteral("app.quimo.Quimo");
const QString kDoorbellPath = QStringLiteral("/app/quimo/Quimo");
const QString kDoorbellInterface = QStringLiteral("app.quimo");
const QString kDoorbellMember = QStringLiteral("finderSortRequest");
const QString kServicesPath = QStringLiteral("/app/quimo/Services");
const QString kServicesInterface = QStringLiteral("app.quimo.Services");
const QString kAskMethod = QStringLiteral("AskQuimo");
const QString kRefusedError = QStringLiteral("app.quimo.Services.Error.Refused");
// How long a Quimo just started may take to answer.
constexpr int kAskTimeoutMs = 25000;
// Waiting for a Quimo we started: this many looks, this far apart, then a
// pause once it is there so that it listens before the doorbell rings.
constexpr int kLaunchPolls = 20;
constexpr unsigned long kLaunchPollMs = 250;
constexpr unsigned long kSettleAfterLaunchMs = 700;

enum Exit { Delivered = 0, Failed = 1, Refused = 2 };

void say(const QString &message)
{
    std::fprintf(stderr, "quimo-send-to: %s\n", qPrintable(message));
}

void writeFailed(const QString &reason)
{
    std::fprintf(stderr, "[QuimoFinderSync] handshake write FAILED: %s\n", qPrintable(reason));
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A relative argument is taken against the working folder as the kernel sees
// it. "." and empty components go; ".." stays, because resolving it by text
// could name another file than the one chosen (Quimo refuses such a path).
QString absolutePath(const QByteArray &argument)
{
    const QString path = QFile::decodeName(argument);
    if (path.startsWith(QLatin1Char('/')))
        return path;
    QStringList parts = QDir::currentPath().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part != QLatin1String("."))
            parts.append(part);
    }
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

// Creates the missing levels of a folder private to this user.
bool makePrivateLevels(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0)
        return true; // judged when it is opened
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash > 0 && !makePrivateLevels(path.left(slash)))
        return false;
    return ::mkdir(native.constData(), 0700) == 0 || errno == EEXIST;
}

// The folder Quimo reads the hand-off from: "quimo" in the session's runtime
// folder, or where the session has none, "Quimo/Runtime" in the data folder.
struct Folder {
    QString path;
    QString parent; // created when missing only for the data-folder form
};

// Quimo's data folder: "Quimo" in XDG_DATA_HOME, else in ~/.local/share.
std::optional<QString> dataFolder()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (!data.startsWith(QLatin1Char('/'))) {
        const QString home = qEnvironmentVariable("HOME");
        if (!home.startsWith(QLatin1Char('/')))
            return std::nullopt;
        data = QDir::cleanPath(home) + QStringLiteral("/.local/share");
    }
    return QDir::cleanPath(data) + QStringLiteral("/Quimo");
}

std::optional<Folder> handoffFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(QLatin1Char('/')))
        return Folder{QDir::cleanPath(runtime) + QStringLiteral("/quimo"), QString()};
    const std::optional<QString> quimo = dataFolder();
    if (!quimo)
        return std::nullopt;
    return Folder{*quimo + QStringLiteral("/Runtime"), *quimo};
}

// Opens the hand-off folder, making it when missing. The folder must be a
// real folder (never a link), owned by this user, writable by nobody else;
// it is judged on the open descriptor, which every later step uses.
int openHandoffFolder(QString &reason)
{
    const auto folder = handoffFolder();
    if (!folder) {
        reason = QStringLiteral("neither XDG_RUNTIME_DIR nor HOME is set");
        return -1;
    }
    if (!folder->parent.isEmpty() && !makePrivateLevels(folder->parent)) {
        reason = QStringLiteral("cannot create %1: %2").arg(folder->parent, errnoText(errno));
        return -1;
    }
    const QByteArray native = QFile::encodeName(folder->path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        reason = QStringLiteral("cannot create %1: %2").arg(folder->path, errnoText(errno));
        return -1;
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        reason = errno == ELOOP || errno == ENOTDIR
            ? QStringLiteral("%1 is not a folder (a link or a file)").arg(folder->path)
            : QStringLiteral("cannot open %1: %2").arg(folder->path, errnoText(errno));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        reason = QStringLiteral("cannot inspect %1: %2").arg(folder->path, errnoText(errno));
        ::close(fd);
        return -1;
    }
    if (st.st_uid != ::geteuid()) {
        reason = QStringLiteral("%1 belongs to another user").arg(folder->path);
        ::close(fd);
        return -1;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        reason = QStringLiteral("%1 is writable by others").arg(folder->path);
        ::close(fd);
        return -1;
    }
    // Quimo keeps this folder at 0700 and tightens it the same way.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        reason = QStringLiteral("cannot make %1 private: %2").arg(folder->path, errnoText(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

// Replaces the hand-off file in one step: a reader sees the old list, the new
// list or none, never part of one.
bool writeHandoff(const QByteArray &json, QString &reason)
{
    const int dir = openHandoffFolder(reason);
    if (dir < 0)
        return false;
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = QByteArrayLiteral(".quimo-finder-sort.") + QByteArray::number(QRandomGenerator::system()->generate64(), 36)
            + QByteArrayLiteral(".tmp");
        fd = ::openat(dir, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        reason = QStringLiteral("cannot create a temporary file: %1").arg(errnoText(errno));
        ::close(dir);
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, json) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::renameat(dir, temp.constData(), dir, kHandoffName) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlinkat(dir, temp.constData(), 0);
        reason = QStringLiteral("cannot write %1: %2").arg(QString::fromLatin1(kHandoffName), errnoText(error));
    }
    ::close(dir);
    return ok;
}

bool quimoIsRunning(QDBusConnection &bus)
{
    return bus.interface()->isServiceRegistered(kServiceName).value();
}

// The process that the running Quimo wrote into the lock it holds in the
// data folder ("instance.lock"); none when that lock is not held, is a link
// or is not this user's file.
std::optional<qint64> lockHolder()
{
    const std::optional<QString> folder = dataFolder();
    if (!folder)
        return std::nullopt;
    const QByteArray path = QFile::encodeName(*folder + QStringLiteral("/instance.lock"));
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    char text[32] = {};
    // Held: no lock can be had beside the holder's. One had here goes with
    // the descriptor.
    const bool held = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
        && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    const ssize_t n = held ? ::pread(fd, text, sizeof text - 1, 0) : 0;
    ::close(fd);
    bool ok = false;
    const qint64 pid = n > 0 ? QByteArray(text, int(n)).trimmed().toLongLong(&ok) : 0;
    return ok && pid > 0 ? std::optional(pid) : std::nullopt;
}

// Who owns Quimo's bus name: nobody, Quimo (the lock's holder; its own
// connection name, which messages are addressed to, so that they reach the
// process checked), or another program, which is sent nothing.
struct Owner {
    enum Kind { Nobody, Quimo, Other } kind = Nobody;
    QString connection;
};

Owner nameOwner(QDBusConnection &bus)
{
    const QDBusReply<QString> connection = bus.interface()->serviceOwner(kServiceName);
    if (!connection.isValid())
        return {};
    const QDBusReply<uint> pid = bus.interface()->servicePid(connection.value());
    if (pid.isValid() && pid.value() > 0 && lockHolder() == qint64(pid.value()))
        return {Owner::Quimo, connection.value()};
    return {Owner::Other, QString()};
}

bool heldByAnotherProgram(const Owner &owner)
{
    if (owner.kind != Owner::Other)
        return false;
    say(QStringLiteral("another program holds Quimo's bus name (%1), so nothing was sent to it; quit that program and "
                       "try again")
            .arg(kServiceName));
    return true;
}

// The quimo installed beside this program, else the first on PATH.
QString quimoBinary()
{
    const QFileInfo beside(QCoreApplication::applicationDirPath() + QStringLiteral("/quimo"));
    if (beside.isFile() && beside.isExecutable())
        return beside.filePath();
    return QStandardPaths::findExecutable(QStringLiteral("quimo"));
}

// What follows a failure to reach Quimo: the hand-off file is written by
// then, and Quimo reads it as it starts; files to ask about do not wait.
QString whenFilesWait(bool filesWait)
{
    return filesWait ? QStringLiteral("; Quimo will find the files when it next starts") : QString();
}

// Starts Quimo in the background; answers its process id, none when none
// was started. The file manager's start-up and activation tokens are kept
// from it, so the desktop does not hand its window the focus.
std::optional<qint64> startQuimo(bool filesWait)
{
    const QString later = whenFilesWait(filesWait);
    const QString binary = quimoBinary();
    if (binary.isEmpty()) {
        say(QStringLiteral("Quimo is not running and no quimo program was found") + later);
        return std::nullopt;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
    env.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
    QProcess quimo;
    quimo.setProgram(binary);
    quimo.setArguments({});
    quimo.setProcessEnvironment(env);
    quimo.setWorkingDirectory(QDir::homePath());
    quimo.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!quimo.startDetached(&pid)) {
        say(QStringLiteral("Quimo is not running and %1 could not be started").arg(binary) + later);
        return std::nullopt;
    }
    return pid;
}

// Whether the detached process has ended: gone, or a zombie its new parent
// has not yet reaped (which still answers a signal).
bool hasEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

// A Quimo that was not running is started, then given time to appear and to
// start listening; when it is slow to appear the doorbell still rings (it
// reads the file when it starts all the same). Answers false when there is
// no Quimo to ring for: none runs, none could be started, or the one started
// ended before it appeared (no display to show on, say).
bool launchIfNeeded(QDBusConnection &bus, bool filesWait = true)
{
    if (quimoIsRunning(bus))
        return true;
    const std::optional<qint64> started = startQuimo(filesWait);
    if (!started)
        return false;
    for (int poll = 0; poll < kLaunchPolls; ++poll) {
        if (quimoIsRunning(bus)) {
            QThread::msleep(kSettleAfterLaunchMs);
            return true;
        }
        if (hasEnded(*started) && !quimoIsRunning(bus)) {
            say(QStringLiteral("Quimo is not running and the quimo program started ended before it appeared")
                + whenFilesWait(filesWait));
            return false;
        }
        QThread::msleep(kLaunchPollMs);
    }
    return true;
}

// To Quimo's connection alone; with no owner of the name to all listeners
// (a Quimo that has not yet taken it reads the file as it starts all the same).
bool ringDoorbell(QDBusConnection &bus, const QString &connection)
{
    const QDBusMessage signal = connection.isEmpty()
        ? QDBusMessage::createSignal(kDoorbellPath, kDoorbellInterface, kDoorbellMember)
        : QDBusMessage::createTargetedSignal(connection, kDoorbellPath, kDoorbellInterface, kDoorbellMember);
    if (!bus.send(signal))
        return false;
    // A call after the signal returns only once the signal is on the bus.
    return bus.interface()->isServiceRegistered(kServiceName).isValid();
}

// Asks Quimo about the files: a chat opens with them attached, or Quimo
// refuses them (and says so in its window too).
Exit ask(QDBusConnection &bus, const QString &connection, const QStringList &paths)
{
    QDBusMessage call = QDBusMessage::createMethodCall(connection, kServicesPath, kServicesInterface, kAskMethod);
    call << paths;
    QDBusMessage reply = bus.call(call, QDBus::Block, kAskTimeoutMs);
    // A Quimo still starting owns its name before it offers the method.
    for (int poll = 0; poll < kLaunchPolls && reply.type() == QDBusMessage::ErrorMessage
                       && (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")
                           || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"));
         ++poll) {
        QThread::msleep(kLaunchPollMs);
        reply = bus.call(call, QDBus::Block, kAskTimeoutMs);
    }
    if (reply.type() == QDBusMessage::ReplyMessage)
        return Delivered;
    if (reply.errorName() == kRefusedError) {
        say(reply.errorMessage());
        return Refused;
    }
    say(QStringLiteral("could not ask Quimo: %1").arg(reply.errorMessage()));
    return Failed;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);

    // Every argument is a path, whatever it looks like: a file may be called
    // "--help". Only "--ask --" in front asks about the files instead; the
    // "--" keeps a file of that name from ever being taken for it.
    int first = 1;
    const bool asking = argc >= 3 && qstrcmp(argv[1], "--ask") == 0 && qstrcmp(argv[2], "--") == 0;
    if (asking)
        first = 3;
    QJsonArray paths;
    for (int i = first; i < argc; ++i)
        paths.append(absolutePath(QByteArray(argv[i])));
    if (paths.isEmpty()) {
        say(QStringLiteral("no files given; usage: quimo-send-to FILE... (to sort them) or quimo-send-to --ask -- FILE... "
                           "(to ask Quimo about them)"));
        return Refused;
    }
    if (paths.size() > kMaxPaths) {
        say(QStringLiteral("%1 files given; Quimo takes at most %2 at a time").arg(paths.size()).arg(kMaxPaths));
        return Refused;
    }
    const QByteArray json = QJsonDocument(paths).toJson(QJsonDocument::Compact);
    if (json.size() > kMaxFileBytes) {
        say(QStringLiteral("the list of files is %1 bytes long; at most %2 can be handed over")
                .arg(json.size())
                .arg(kMaxFileBytes));
        return Refused;
    }

    if (asking) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            say(QStringLiteral("no session bus to reach Quimo on"));
            return Failed;
        }
        if (!launchIfNeeded(bus, false))
            return Failed;
        const Owner owner = nameOwner(bus);
        if (heldByAnotherProgram(owner))
            return Failed;
        if (owner.kind == Owner::Nobody) {
            say(QStringLiteral("could not ask Quimo: it did not appear on the session bus"));
            return Failed;
        }
        QStringList list;
        for (const QJsonValue &path : std::as_const(paths))
            list << path.toString();
        return ask(bus, owner.connection, list);
    }

    // Nothing is written while another program holds the name: the list is
    // for the Quimo that answers the doorbell.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && heldByAnotherProgram(nameOwner(bus)))
        return Failed;
    QString reason;
    if (!writeHandoff(json, reason)) {
        writeFailed(reason);
        return Failed;
    }
    if (!bus.isConnected()) {
        say(QStringLiteral("no session bus; Quimo will find the files when it next starts"));
        return Failed;
    }
    if (!launchIfNeeded(bus))
        return Failed;
    const Owner owner = nameOwner(bus);
    if (heldByAnotherProgram(owner))
        return Failed;
    if (!ringDoorbell(bus, owner.connection)) {
        say(QStringLiteral("could not signal Quimo: %1").arg(bus.lastError().message()));
        return Failed;
    }
    return Delivered;
}
