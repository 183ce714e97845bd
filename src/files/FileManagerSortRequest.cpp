#include "FileManagerSortRequest.h"

#include "CanonicalPath.h"
#include "CheckedPath.h"
#include "FileAccessPolicy.h"

#include "core/FileName.h"
#include "core/FileOps.h"
#include "core/AppPaths.h"
#include "core/Json.h"

#include <QFile>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo {
namespace {

// Opens every component below "/" relative to the one before, never through a
// symbolic link. Directories for all but (when `lastPlain`) the last one.
bool openNoFollow(const QStringList &components, bool lastPlain, FileOps::Descriptor &out)
{
    FileOps::Descriptor current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current.valid())
        return false;
    for (qsizetype i = 0; i < components.size(); ++i) {
        const bool last = i == components.size() - 1;
        int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
        if (!(last && lastPlain))
            flags |= O_DIRECTORY;
        const int next = ::openat(current.get(), QFile::encodeName(components[i]).constData(), flags);
        if (next < 0)
            return false;
        current.reset(next);
    }
    out.reset(::dup(current.get()));
    return out.valid();
}

QStringList componentsOf(const QString &path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Why a path breaks the character rule (the one rule for names, FileName's),
// by its first forbidden character.
std::optional<QString> characterRefusal(const QString &path)
{
    const auto c = FileName::forbiddenCharacter(path);
    if (!c)
        return std::nullopt;
    switch (*c) {
    case FileName::ForbiddenCharacter::lineBreak:
        return QStringLiteral("A file's name holds a line break.");
    case FileName::ForbiddenCharacter::directionControl:
        return QStringLiteral("A file's name holds a direction control character.");
    case FileName::ForbiddenCharacter::control:
        break;
    }
    return QStringLiteral("A file's name holds a control character.");
}

} // namespace

QString FileManagerSortRequest::handoffPath()
{
    const auto dir = AppPaths::runtimeDir();
    return dir ? *dir + QLatin1Char('/') + kFileName : QString();
}

bool FileManagerSortRequest::wellFormedPathText(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')) || path.toUtf8().size() > kMaxPathBytes)
        return false;
    if (!CanonicalPath::fromOutside(path))
        return false;
    return !CanonicalPath::hasDotDotComponent(path);
}

bool FileManagerSortRequest::validPathText(const QString &path)
{
    return wellFormedPathText(path) && !characterRefusal(path);
}

std::optional<QString> FileManagerSortRequest::unusableNameReason() const
{
    for (const QString &path : paths) {
        if (const auto reason = characterRefusal(path))
            return reason;
    }
    return std::nullopt;
}

std::optional<FileManagerSortRequest> FileManagerSortRequest::consume(const QString &handoffFile)
{
    const qsizetype slash = handoffFile.lastIndexOf(QLatin1Char('/'));
    if (!handoffFile.startsWith(QLatin1Char('/')) || slash < 0 || slash == handoffFile.size() - 1)
        return std::nullopt;
    const QString name = handoffFile.mid(slash + 1);
    FileOps::Descriptor dir;
    if (!openNoFollow(componentsOf(handoffFile.left(slash)), false, dir))
        return std::nullopt;

    // Only a regular file (or a link, deleted unread) is ever claimed: a
    // folder or another special entry renamed to a claim name could not be
    // removed again and would stay behind under it.
    struct stat entry {};
    if (::fstatat(dir.get(), QFile::encodeName(name).constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0
        || !(S_ISREG(entry.st_mode) || S_ISLNK(entry.st_mode)))
        return std::nullopt;

    // Claim: exactly one reader wins the rename.
    const QByteArray claimed =
        QFile::encodeName(kClaimPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (::renameat(dir.get(), QFile::encodeName(name).constData(), dir.get(), claimed.constData()) != 0)
        return std::nullopt;

    // From here the claimed file goes whatever happens.
    struct Cleanup {
        int dirFd;
        const QByteArray &name;
        ~Cleanup() { ::unlinkat(dirFd, name.constData(), 0); }
    } cleanup{dir.get(), claimed};

    FileOps::Descriptor file(::openat(dir.get(), claimed.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file.valid())
        return std::nullopt;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() || st.st_size < 1 ||
        st.st_size > kMaxFileBytes)
        return std::nullopt;

    std::vector<char> buffer(kReadBuffer, 0);
    size_t total = 0;
    while (total < buffer.size()) {
        const ssize_t n = ::read(file.get(), buffer.data() + total, buffer.size() - total);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        total += size_t(n);
    }
    if (total >= size_t(kReadBuffer))
        return std::nullopt; // grew past the limit after it was examined

    const json parsed = json::parse(buffer.begin(), buffer.begin() + qsizetype(total), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array() || parsed.empty() || parsed.size() > size_t(kMaxPaths))
        return std::nullopt;
    FileManagerSortRequest request{QUuid::createUuid(), {}};
    for (const json &item : parsed) {
        if (!item.is_string())
            return std::nullopt;
        const QString path = fromStd(item.get<std::string>());
        if (!wellFormedPathText(path))
            return std::nullopt;
        if (!request.paths.contains(path))
            request.paths.append(path);
    }
    return request;
}

std::expected<QString, QString> FileManagerSortRequest::validatedPath(const QString &path, const QStringList &forbiddenRoots)
{
    if (!wellFormedPathText(path))
        return std::unexpected(kNotOneFile);
    if (const auto reason = characterRefusal(path))
        return std::unexpected(*reason);
    const auto canonical = CanonicalPath::canonicalize(path);
    if (!canonical || !QFile::exists(*canonical))
        return std::unexpected(QStringLiteral("A file is no longer there."));
    if (CanonicalPath::isInside(*canonical, forbiddenRoots, CanonicalPath::Match::Equivalent))
        return std::unexpected(QStringLiteral("A file is inside a protected folder."));
    // The drop door takes files in only through the access gate, which never
    // lets a system folder through (the temporary folder beside a home that
    // lies inside it passes the list above): the sheet says so while it is
    // open, rather than closing on a file that then stays behind.
    if (!CheckedPath::permitted(path))
        return std::unexpected(QStringLiteral("A file is in a folder Quimo doesn’t take files from."));
    // A file manager names files under the home as it is reached ($HOME):
    // a home that is a link (/home -> /data/home) is the home, as the gate
    // takes it; every link below it still refuses the file.
    const QStringList components = componentsOf(FileAccessPolicy::withResolvedHome(path));
    FileOps::Descriptor file;
    const QString notRegular = QStringLiteral("A file is a folder, a link or another kind of entry, not a regular file.");
    if (components.isEmpty() || !openNoFollow(components, true, file))
        return std::unexpected(notRegular);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::unexpected(notRegular);
    return *canonical;
}

QString FileManagerSortRequest::namedReason(const QString &reason, const QString &shownName)
{
    const QString quoted = QStringLiteral("\u201C%1\u201D").arg(shownName);
    const QString name = QStringLiteral("A file's name ");
    if (reason.startsWith(name))
        return QStringLiteral("The name of ") + quoted + u' ' + reason.mid(name.size());
    for (const QString subject : {QStringLiteral("A file "), QStringLiteral("A path ")})
        if (reason.startsWith(subject))
            return quoted + u' ' + reason.mid(subject.size());
    return quoted + QStringLiteral(": ") + reason;
}

QStringList FileManagerSortRequest::refusals(const QStringList &forbiddenRoots) const
{
    QStringList out;
    bool refused = false;
    for (const QString &path : paths) {
        const auto valid = validatedPath(path, forbiddenRoots);
        out << (valid ? QString() : valid.error());
        refused = refused || !valid;
    }
    return refused ? out : QStringList();
}

std::expected<QStringList, QString> FileManagerSortRequest::validatedPaths(const QStringList &forbiddenRoots) const
{
    QStringList out;
    for (const QString &path : paths) {
        const auto valid = validatedPath(path, forbiddenRoots);
        if (!valid)
            return std::unexpected(valid.error());
        out.append(*valid);
    }
    return out;
}

} // namespace quimo
