/*
 * Adds entries to the menus of file managers by writing small script or action files into the
 * user's data folder, and reports how each one stands. rendered() puts the helper command's path
 * into the shipped text, and classify() compares a file on disk with that text to tell our own
 * copies from the user's files. Installing writes a temporary file beside the final name and
 * renames it into place, keeping a user's file as a backup. The model at the end detects the
 * managers, holds one status for each and installs on request.
 */
#include "FileManagerIntegration.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo {

namespace FileManagerIntegration {

namespace {

using FileOps::Descriptor;

// 1 MiB. A file above this is not read for comparison, and classify() counts it as the user's own.
constexpr qint64 kMaxFileSize = 1 << 20;
const QString kCommand = QStringLiteral("quimo-send-to");

QByteArray shipped(const Target &t)
{
    QFile file(t.resource);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Declared ahead because classify() compares against it; the body follows render().
QByteArray rendered(const Target &t, const QString &sendTo);

// The command lines of the shipped files: "exec <command> ..." in the script,
// "Exec=<command> ..." in the desktop-entry style files.
const QRegularExpression &commandLine()
{
    // The second capture is the command with its quotes, if it has any, and stops before the
    // arguments. The multiline option lets ^ match at the start of each line, so an indented
    // "exec" or a "TryExec=" line does not match.
    static const QRegularExpression re(QStringLiteral(R"(^(Exec=|exec )("[^"\n]*"|'[^'\n]*'|[^\s"']+))"),
                                       QRegularExpression::MultilineOption);
    return re;
}

// The text with whatever command path it runs put back to the bare command, so
// that our own file is known again wherever its command pointed.
QByteArray withBareCommand(const QByteArray &contents)
{
    // Copies the text piece by piece, with `from` marking the end of the last command replaced.
    // "exec '/opt/q/quimo-send-to' x" comes out as "exec quimo-send-to x", quotes included in what
    // is dropped.
    QString text = QString::fromUtf8(contents);
    QString out;
    qsizetype from = 0;
    auto it = commandLine().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        QString command = m.captured(2);
        if (command.size() >= 2 && (command.front() == QLatin1Char('"') || command.front() == QLatin1Char('\'')))
            command = command.mid(1, command.size() - 2);
        // A line that runs another command stays as it is, so a file edited that way differs from
        // the shipped text and counts as the user's.
        if (command != kCommand && !command.endsWith(QLatin1Char('/') + kCommand))
            continue;
        out += text.mid(from, m.capturedStart(2) - from) + kCommand;
        from = m.capturedEnd(2);
    }
    out += text.mid(from);
    return out.toUtf8();
}

// Only plain absolute paths are written into the files; anything that would
// need escaping beyond quotes keeps the bare command, found through PATH.
bool writablePath(const QString &path)
{
    // Quotes, "$", "%", backslashes and letters outside ASCII all fail the pattern. The path must
    // also end in the command's own name, since withBareCommand() recognises a written path by
    // that ending; without it an installed file could not be known as ours later.
    static const QRegularExpression plain(QStringLiteral(R"(^/[A-Za-z0-9/._+@ -]*$)"));
    return plain.match(path).hasMatch() && path.endsWith(QLatin1Char('/') + kCommand);
}

// Reads a file of the open folder `dir`. A failure to open, stat or read comes back as an error,
// but something that is not a regular file, or is too large, gives empty bytes without one;
// `regular` tells that case from a file that is really empty.
std::expected<QByteArray, FileOpError> readAt(int dir, const QByteArray &name, bool *regular = nullptr)
{
    // O_NOFOLLOW makes a symbolic link fail to open rather than lead elsewhere, and O_NONBLOCK
    // keeps the open from waiting for a writer when the name belongs to a named pipe.
    Descriptor fd(::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        return std::unexpected(FileOpError::fromErrno(errno, QStringLiteral("open %1").arg(QString::fromUtf8(name))));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return std::unexpected(FileOpError::fromErrno(errno, QStringLiteral("stat")));
    if (regular)
        *regular = S_ISREG(st.st_mode) && st.st_size <= kMaxFileSize;
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxFileSize)
        return QByteArray();
    QByteArray data;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(FileOpError::fromErrno(errno, QStringLiteral("read")));
        if (n == 0)
            break;
        data.append(buffer, n);
        // The size was checked before reading, so this bounds a file that grows meanwhile; the
        // result then exceeds the limit by at most one buffer.
        if (data.size() > kMaxFileSize)
            break;
    }
    return data;
}

// Only the owner's execute bit is asked for, and only where the entry needs it. A script with the
// right text but without that bit makes classify() answer outdated, so that installing replaces
// it.
bool modeFits(int dir, const QByteArray &name, bool executable)
{
    struct stat st {};
    if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return !executable || (st.st_mode & S_IXUSR);
}

bool onPath(const QStringList &path, const QString &program)
{
    for (const QString &dir : path) {
        const QFileInfo info(QDir(dir).filePath(program));
        if (info.isFile() && info.isExecutable())
            return true;
    }
    return false;
}

// `bareRuns`: a copy that runs the bare command (the shipped file as it is,
// copied by hand as the README shows) runs a `quimo-send-to` found on the
// search path, so it is as good as one naming this build's.
Status classify(const Target &t, int dir, const QByteArray &name, const QString &sendTo, bool bareRuns = false)
{
    // The tests run from the closest match to the loosest, and their order matters: the shipped
    // text also passes the withBareCommand() test, so it has to be caught before that one.
    bool regular = false;
    const auto contents = readAt(dir, name, &regular);
    // Only a missing name means not installed. A link or an unreadable file also fails to open,
    // but something is there, so it is treated as the user's and not thrown away.
    if (!contents)
        return contents.error().code == ENOENT ? Status::notInstalled : Status::userFile;
    if (!regular)
        return Status::userFile;
    if (*contents == rendered(t, sendTo) || (bareRuns && *contents == shipped(t)))
        return modeFits(dir, name, t.executable) ? Status::installed : Status::outdated;
    // The entry is ours but runs the bare command, and the caller did not report one on the search
    // path.
    if (*contents == shipped(t))
        return Status::commandMissing;
    // Ours apart from the command path, for example after the application has moved.
    if (withBareCommand(*contents) == shipped(t))
        return Status::outdated;
    return Status::userFile;
}

// Our entry as some system data folder holds it (whatever command path it
// names), or an empty path.
QString systemWideEntry(const Target &t, const QStringList &systemDataDirs)
{
    // The folders are tried in the order given and the first match wins. A file of the same name
    // with other contents is passed over, so it does not hide a match in a later folder.
    for (const QString &base : systemDataDirs) {
        const QString path = QDir(base).filePath(t.folder + QLatin1Char('/') + t.fileName);
        QFile file(path);
        if (file.size() > kMaxFileSize || !file.open(QIODevice::ReadOnly))
            continue;
        if (withBareCommand(file.readAll()) == shipped(t))
            return path;
    }
    return {};
}

// The user's data folder itself may lie behind links of their own making (a
// home folder elsewhere); only what lies below it is opened without following any.
std::expected<Descriptor, FileOpError> openDataHome(const QString &dataHome)
{
    Descriptor fd(::open(QFile::encodeName(dataHome).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return std::unexpected(FileOpError::fromErrno(errno, QStringLiteral("open %1").arg(dataHome)));
    return fd;
}

// Opens `relative` below the folder `base`, one component at a time and never
// through a symbolic link, creating the missing ones when asked to.
std::expected<Descriptor, FileOpError> openFolders(int base, const QString &relative, bool create)
{
    // Works on a duplicate, so the caller's descriptor stays open while `current` moves down. For
    // "nautilus/scripts" it opens "nautilus" below the base, then "scripts" below that.
    Descriptor current(::fcntl(base, F_DUPFD_CLOEXEC, 0));
    if (!current.valid())
        return std::unexpected(FileOpError::fromErrno(errno, QStringLiteral("dup")));
    for (const QString &component : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QByteArray name = component.toUtf8();
        // A folder that exists already is fine here; whether the name really is a folder, and not
        // a link or a file, is settled by the open below.
        if (create && ::mkdirat(current.get(), name.constData(), 0755) != 0 && errno != EEXIST)
            return std::unexpected(FileOpError::fromErrno(errno, QStringLiteral("create folder %1").arg(component)));
        Descriptor next(::openat(current.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid())
            return std::unexpected(FileOpError::fromErrno(errno, QStringLiteral("open folder %1").arg(component)));
        current = std::move(next);
    }
    return current;
}

// Writes the whole contents under a fresh hidden name in the target folder and returns that name.
// Being in the same folder, it can be renamed into place without copying. On success the file
// belongs to the caller, who must rename or remove it.
std::expected<QByteArray, FileOpError> writeTemporary(int dir, const QByteArray &base, const QByteArray &contents,
                                                      bool executable)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray name = '.' + base + ".quimo-" + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        // O_EXCL refuses a name already in use, and the loop then draws another, up to 16 times.
        // The file stays private to the user until its contents are complete.
        Descriptor fd(::openat(dir, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.valid()) {
            if (errno == EEXIST)
                continue;
            return std::unexpected(FileOpError::fromErrno(errno, QStringLiteral("create temporary file")));
        }
        qsizetype written = 0;
        while (written < contents.size()) {
            // write() may take fewer bytes than asked for, so the loop goes on from where it
            // stopped.
            const ssize_t n = ::write(fd.get(), contents.constData() + written, size_t(contents.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                // Saved first, because unlinkat() may set errno itself.
                const int code = errno;
                ::unlinkat(dir, name.constData(), 0);
                return std::unexpected(FileOpError::fromErrno(code, QStringLiteral("write")));
            }
            written += n;
        }
        // fchmod() sets the exact mode whatever the umask is. The sync comes before the caller's
        // rename, so that the final name should not come to stand for data that has not reached
        // the disk.
        if (::fchmod(fd.get(), executable ? 0755 : 0644) != 0 || ::fsync(fd.get()) != 0) {
            const int code = errno;
            ::unlinkat(dir, name.constData(), 0);
            return std::unexpected(FileOpError::fromErrno(code, QStringLiteral("finish temporary file")));
        }
        return name;
    }
    return std::unexpected(FileOpError::fromErrno(EEXIST, QStringLiteral("create temporary file")));
}

// Swaps two existing names in one atomic step. It fails if either is missing or the file system
// cannot exchange names, and leaves both as they were.
int exchangeAt(int dir, const QByteArray &a, const QByteArray &b)
{
    return ::renameat2(dir, a.constData(), dir, b.constData(), RENAME_EXCHANGE);
}

} // namespace

// target() uses the manager's numeric value as an index, so the entries must stay in the order of
// the FileManager enum. Each holds the manager, shown name, resource, folder below the data
// folder, file name, whether it needs the execute bit, and the restart hint.
const QList<Target> &targets()
{
    static const QList<Target> all{
        {FileManager::nautilus, QStringLiteral("Files (Nautilus)"),
         QStringLiteral(":/Quimo/Integration/nautilus/Sort with Quimo"), QStringLiteral("nautilus/scripts"),
         QStringLiteral("Sort with Quimo"), true,
         QStringLiteral("Quit Files with “nautilus -q” and open it again; the item is under Scripts.")},
        {FileManager::nemo, QStringLiteral("Nemo"), QStringLiteral(":/Quimo/Integration/nemo/quimo-sort.nemo_action"),
         QStringLiteral("nemo/actions"), QStringLiteral("quimo-sort.nemo_action"), false,
         QStringLiteral("Nemo reads new actions by itself; if the item is missing, run “nemo -q” and open Nemo again.")},
        {FileManager::dolphin, QStringLiteral("Dolphin"), QStringLiteral(":/Quimo/Integration/dolphin/quimo-sort.desktop"),
         QStringLiteral("kio/servicemenus"), QStringLiteral("quimo-sort.desktop"), true,
         QStringLiteral("Close every Dolphin window and open Dolphin again.")},
    };
    return all;
}

const Target &target(FileManager manager)
{
    return targets().at(int(manager));
}

// The second entry of a manager that keeps its actions in separate files, or an empty optional.
// The references stay valid because the values are static.
const std::optional<Target> &askEntry(FileManager manager)
{
    // Dolphin's one file holds both of its actions.
    static const std::optional<Target> nautilus = Target{
        FileManager::nautilus, target(FileManager::nautilus).displayName,
        QStringLiteral(":/Quimo/Integration/nautilus/Ask Quimo about these files"), QStringLiteral("nautilus/scripts"),
        QStringLiteral("Ask Quimo about these files"), true, target(FileManager::nautilus).restartHint};
    static const std::optional<Target> nemo = Target{
        FileManager::nemo, target(FileManager::nemo).displayName, QStringLiteral(":/Quimo/Integration/nemo/quimo-ask.nemo_action"),
        QStringLiteral("nemo/actions"), QStringLiteral("quimo-ask.nemo_action"), false, target(FileManager::nemo).restartHint};
    static const std::optional<Target> none;
    return manager == FileManager::nautilus ? nautilus : manager == FileManager::nemo ? nemo : none;
}

// A manager counts as present when its program is on PATH or the desktop session is one that goes
// with it. With XDG_CURRENT_DESKTOP set to "ubuntu:GNOME", the lowercased parts select Nautilus
// even if the program is not found. Several can be reported, in the fixed order of the tests
// below.
QList<FileManager> detect(const QProcessEnvironment &environment)
{
    const QStringList path = environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const QStringList desktops =
        environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).toLower().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    auto onDesktop = [&desktops](std::initializer_list<const char *> names) {
        for (const char *name : names)
            if (desktops.contains(QLatin1String(name)))
                return true;
        return false;
    };
    QList<FileManager> found;
    if (onPath(path, QStringLiteral("nautilus")) || onDesktop({"gnome", "unity", "ubuntu"}))
        found.append(FileManager::nautilus);
    if (onPath(path, QStringLiteral("nemo")) || onDesktop({"x-cinnamon", "cinnamon"}))
        found.append(FileManager::nemo);
    if (onPath(path, QStringLiteral("dolphin")) || onDesktop({"kde"}))
        found.append(FileManager::dolphin);
    return found;
}

QString locateSendTo(const QString &applicationDir)
{
    const QDir dir(applicationDir);
    // First beside the application, then in a folder two levels up. From "/b/src/app" the second
    // candidate is cleaned to "/b/file-manager/quimo-send-to"; the result is empty if neither is
    // an executable file.
    for (const QString &candidate : {dir.filePath(kCommand), dir.filePath(QStringLiteral("../../file-manager/") + kCommand)}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return QDir::cleanPath(info.absoluteFilePath());
    }
    return {};
}

QByteArray render(FileManager manager, const QString &sendTo)
{
    return rendered(target(manager), sendTo);
}

namespace {

// Gives the shipped text unchanged when there is no path or it cannot be written plainly, so the
// entry then relies on PATH to find the command.
QByteArray rendered(const Target &t, const QString &sendTo)
{
    const QByteArray text = shipped(t);
    if (sendTo.isEmpty() || !writablePath(sendTo))
        return text;
    const bool script = t.manager == FileManager::nautilus;
    // The shell script gets single quotes every time. The desktop-entry style files get double
    // quotes, and only for a path with a space. writablePath() lets no quote character through, so
    // the path cannot end the quoting early.
    const QString quoted = script ? QLatin1Char('\'') + sendTo + QLatin1Char('\'')
        : sendTo.contains(QLatin1Char(' ')) ? QLatin1Char('"') + sendTo + QLatin1Char('"')
                                            : sendTo;
    QString out = QString::fromUtf8(text);
    auto it = commandLine().globalMatch(out);
    QList<std::pair<qsizetype, qsizetype>> spans;
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(2) == kCommand)
            spans.append({m.capturedStart(2), m.capturedLength(2)});
    }
    // From the last match to the first: a replacement changes the length of the text behind it,
    // and the positions still to be used lie in front.
    for (auto span = spans.crbegin(); span != spans.crend(); ++span)
        out.replace(span->first, span->second, quoted);
    return out.toUtf8();
}

} // namespace

Places placesOf(const QProcessEnvironment &environment, const QString &dataHome)
{
    QString dirs = environment.value(QStringLiteral("XDG_DATA_DIRS"));
    // The default that the XDG base directory specification gives for an unset or empty variable.
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    return {dataHome, dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts),
            environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts)};
}

Status status(FileManager manager, const QString &dataHome, const QString &sendTo)
{
    // With no system folders and no search path this never answers systemWide, and a file with the
    // bare command gets no credit for one found on PATH.
    return status(manager, Places{dataHome, {}, {}}, sendTo);
}

Status status(FileManager manager, const Places &places, const QString &sendTo)
{
    const Target &t = target(manager);
    auto home = openDataHome(places.dataHome);
    // Nothing is created here, so asking for the status leaves the disk alone. A failure to open
    // the data folder is carried over into `folder` and judged with the others below.
    auto folder = home ? openFolders(home->get(), t.folder, false) : std::move(home);
    Status own = Status::notInstalled;
    if (folder)
        own = classify(t, folder->get(), t.fileName.toUtf8(), sendTo, onPath(places.path, kCommand));
    else if (folder.error().code != ENOENT)
        own = Status::userFile;
    // The system folders count only when the user has nothing of that name, so the user's own copy
    // decides the status whenever there is one.
    if (own == Status::notInstalled && !systemWideEntry(t, places.systemDataDirs).isEmpty())
        return Status::systemWide;
    return own;
}

std::expected<Installed, FileOpError> install(FileManager manager, const Places &places, const QString &sendTo)
{
    const Target &t = target(manager);
    // Uses the wider check, with system folders and search path, so an entry that already works is
    // left untouched and its path returned without a backup. The other states go on to the
    // overload that writes.
    const Status now = status(manager, places, sendTo);
    if (now == Status::systemWide)
        return Installed{systemWideEntry(t, places.systemDataDirs), {}};
    if (now == Status::installed)
        return Installed{QDir(places.dataHome).filePath(t.folder + QLatin1Char('/') + t.fileName), {}};
    return install(manager, places.dataHome, sendTo);
}

namespace {

std::expected<Installed, FileOpError> installEntry(const Target &t, const QString &dataHome, const QString &sendTo);

} // namespace

std::expected<Installed, FileOpError> install(FileManager manager, const QString &dataHome, const QString &sendTo)
{
    auto installed = installEntry(target(manager), dataHome, sendTo);
    // The ask entry beside the sort entry, where it is a file of its own; the
    // row follows the sort entry, and a failure here is only told.
    if (installed && askEntry(manager))
        if (auto asked = installEntry(*askEntry(manager), dataHome, sendTo); !asked)
            Log::info(QStringLiteral("FileManagerIntegration"),
                      QStringLiteral("could not add %1: %2").arg(askEntry(manager)->fileName, asked.error().message));
    return installed;
}

namespace {

// Puts one entry in place without losing a file the user has under that name. The new text is
// complete in a temporary file first; a free name is taken by a plain rename, and a taken one by a
// swap, after which the temporary name holds the old file. `backupPath` is filled only when that
// file was the user's.
std::expected<Installed, FileOpError> installEntry(const Target &t, const QString &dataHome, const QString &sendTo)
{
    const QByteArray name = t.fileName.toUtf8();
    const QString finalPath = QDir(dataHome).filePath(t.folder + QLatin1Char('/') + t.fileName);
    // mkpath() reports only true or false, so a general "permission denied" code stands in for the
    // cause.
    if (!QDir().mkpath(dataHome))
        return std::unexpected(FileOpError::fromErrno(EACCES, QStringLiteral("create %1").arg(dataHome)));
    auto home = openDataHome(dataHome);
    if (!home)
        return std::unexpected(home.error());
    auto folder = openFolders(home->get(), t.folder, true);
    if (!folder)
        return std::unexpected(folder.error());
    // A plain number still owned by `folder`, which must live until the last call that uses it.
    const int dir = folder->get();
    // Without `bareRuns`, a copy with the bare command does not pass once a path can be written,
    // and is replaced by one that names this build's command.
    if (classify(t, dir, name, sendTo) == Status::installed)
        return Installed{finalPath, {}};

    const auto temporary = writeTemporary(dir, name, rendered(t, sendTo), t.executable);
    if (!temporary)
        return std::unexpected(temporary.error());
    // Fails with EEXIST rather than overwrite, so a file that appears after the check above is not
    // lost.
    auto placed = FileOps::renameNoReplaceAt(dir, *temporary, dir, name);
    if (placed)
        return Installed{finalPath, {}};
    if (placed.error().code != EEXIST) {
        ::unlinkat(dir, temporary->constData(), 0);
        return std::unexpected(placed.error());
    }

    // Something holds the name: swap it out in one step, so the name never
    // goes missing, then decide by what actually came out.
    if (exchangeAt(dir, *temporary, name) != 0) {
        const int code = errno;
        ::unlinkat(dir, temporary->constData(), 0);
        return std::unexpected(FileOpError::fromErrno(code, QStringLiteral("replace %1").arg(t.fileName)));
    }
    // Judged again under the temporary name, because the file may have changed since the first
    // check. Only what is recognised as the user's goes on to the backup below.
    if (classify(t, dir, *temporary, sendTo) != Status::userFile) {
        ::unlinkat(dir, temporary->constData(), 0); // an older copy of our own file
        ::fsync(dir);
        return Installed{finalPath, {}};
    }
    // Tries "name.bak", then "name.bak.2" up to "name.bak.99". The rename refuses a name in use,
    // so earlier backups survive.
    for (int n = 1; n < 100; ++n) {
        const QByteArray backup = name + ".bak" + (n > 1 ? '.' + QByteArray::number(n) : QByteArray());
        auto kept = FileOps::renameNoReplaceAt(dir, *temporary, dir, backup);
        if (kept) {
            Log::info(QStringLiteral("FileManagerIntegration"),
                      QStringLiteral("kept the existing %1 as %2").arg(t.fileName, QString::fromUtf8(backup)));
            return Installed{finalPath, QDir(dataHome).filePath(t.folder + QLatin1Char('/') + QString::fromUtf8(backup))};
        }
        if (kept.error().code != EEXIST) {
            // Put the user's file back where it was and drop ours.
            if (exchangeAt(dir, *temporary, name) == 0)
                ::unlinkat(dir, temporary->constData(), 0);
            return std::unexpected(kept.error());
        }
    }
    // All 99 backup names are taken, so the swap is undone. The temporary file is removed only if
    // that worked; otherwise its name still holds the user's file, which must stay.
    if (exchangeAt(dir, *temporary, name) == 0)
        ::unlinkat(dir, temporary->constData(), 0);
    return std::unexpected(FileOpError::fromErrno(EEXIST, QStringLiteral("keep the existing %1").arg(t.fileName)));
}

} // namespace

} // namespace FileManagerIntegration

namespace {

// managers() hands these words to the views, so changing one means changing whatever compares
// against it.
QString statusName(FileManagerIntegration::Status status)
{
    using S = FileManagerIntegration::Status;
    switch (status) {
    case S::installed: return QStringLiteral("installed");
    case S::outdated: return QStringLiteral("outdated");
    case S::commandMissing: return QStringLiteral("commandMissing");
    case S::userFile: return QStringLiteral("userFile");
    case S::systemWide: return QStringLiteral("systemWide");
    case S::notInstalled: break;
    }
    return QStringLiteral("notInstalled");
}

} // namespace

// Environment, data folder and command path are read once here and reused by each refresh(); a
// later change of PATH or a moved command is not noticed until a new model is made.
FileManagerIntegrationModel::FileManagerIntegrationModel(QObject *parent)
    : QObject(parent)
    , m_environment(QProcessEnvironment::systemEnvironment())
    , m_dataHome(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
    , m_sendTo(FileManagerIntegration::locateSendTo(QCoreApplication::applicationDirPath()))
{
    // Coming back to the application (say from a terminal where the file
    // manager was restarted) is when the answer may have changed.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refresh();
        });
    refresh();
}

QVariantList FileManagerIntegrationModel::managers() const
{
    QVariantList list;
    // m_found and m_status run in parallel, one status for each manager at the same index;
    // refresh() fills both together.
    for (qsizetype i = 0; i < m_found.size(); ++i) {
        const auto &t = FileManagerIntegration::target(m_found.at(i));
        list.append(QVariantMap{{QStringLiteral("name"), t.displayName},
                                {QStringLiteral("status"), statusName(m_status.at(i))},
                                {QStringLiteral("restartHint"), t.restartHint}});
    }
    return list;
}

bool FileManagerIntegrationModel::allInstalled() const
{
    // The first test is needed because all_of() is true for an empty list, which would report
    // success with no file manager present. An outdated entry or one without its command does not
    // count as installed.
    return !m_found.isEmpty()
        && std::all_of(m_status.cbegin(), m_status.cend(),
                       [](auto s) {
                           return s == FileManagerIntegration::Status::installed
                               || s == FileManagerIntegration::Status::systemWide;
                       });
}

void FileManagerIntegrationModel::refresh()
{
    m_found = FileManagerIntegration::detect(m_environment);
    m_status.clear();
    for (FileManager manager : m_found)
        m_status.append(FileManagerIntegration::status(manager, FileManagerIntegration::placesOf(m_environment, m_dataHome),
                                                       m_sendTo));
    emit changed();
}

// Handles each detected manager by itself: a failure is logged and makes the result false, but the
// rest still get their turn. With none detected it returns true and leaves an empty message.
bool FileManagerIntegrationModel::install()
{
    QStringList lines;
    bool ok = true;
    for (FileManager manager : FileManagerIntegration::detect(m_environment)) {
        const auto &t = FileManagerIntegration::target(manager);
        const auto places = FileManagerIntegration::placesOf(m_environment, m_dataHome);
        // Caught here although install() would also succeed, since its plain success would lead to
        // the "installed" line with a restart hint though nothing was written.
        if (FileManagerIntegration::status(manager, places, m_sendTo) == FileManagerIntegration::Status::systemWide) {
            lines.append(QStringLiteral("%1: already installed for everyone on this computer.").arg(t.displayName));
            continue;
        }
        const auto done = FileManagerIntegration::install(manager, places, m_sendTo);
        if (!done) {
            ok = false;
            Log::warning(QStringLiteral("FileManagerIntegration"),
                         QStringLiteral("install for %1 failed: %2").arg(t.displayName, done.error().message));
            lines.append(QStringLiteral("%1: could not install (%2).").arg(t.displayName, done.error().message));
            continue;
        }
        QString line = QStringLiteral("%1: installed. %2").arg(t.displayName, t.restartHint);
        if (!done->backupPath.isEmpty())
            line += QStringLiteral(" Your own file of that name was kept as “%1”.").arg(QFileInfo(done->backupPath).fileName());
        lines.append(line);
    }
    // Set before refresh(), which emits changed(), so whoever reacts to the signal finds the new
    // message together with the new statuses.
    m_message = lines.join(QLatin1Char('\n'));
    refresh();
    return ok;
}

} // namespace quimo
