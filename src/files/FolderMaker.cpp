#include "FolderMaker.h"

#include "CanonicalPath.h"
#include "FileAccessPolicy.h"

#include "core/FileName.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo::FolderMaker {

namespace {

std::unexpected<FileOpError> failure(int code)
{
    return std::unexpected(FileOpError::fromErrno(code, QStringLiteral("create folder")));
}

// The root that holds `path` (the longest), as its canonical text, and the
// part of `path` below it.
std::optional<std::pair<QString, QString>> placeBelow(const QString &path, const QStringList &roots)
{
    std::optional<std::pair<QString, QString>> best;
    qsizetype bestLength = -1;
    for (const QString &root : roots) {
        const auto canonical = CanonicalPath::canonicalize(root);
        if (!canonical)
            continue;
        for (const QString &spelling : {*canonical, CanonicalPath::standardize(root)}) {
            if (spelling.isEmpty() || !CanonicalPath::isWithin(path, spelling) || spelling.size() <= bestLength)
                continue;
            QString rest = path.mid(spelling.size());
            while (rest.startsWith(QLatin1Char('/')))
                rest.remove(0, 1);
            best = std::pair{*canonical, rest};
            bestLength = spelling.size();
        }
    }
    return best;
}

bool isFolderEntry(int dir, const QByteArray &name)
{
    struct stat st {};
    return ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::expected<Made, FileOpError> make(const QString &path, const QStringList &roots, bool withParents)
{
    const QString standard = CanonicalPath::standardize(path);
    if (standard.isEmpty() || !standard.startsWith(QLatin1Char('/')) || CanonicalPath::hasDotDotComponent(path))
        return failure(EINVAL);
    const auto place = placeBelow(standard, roots);
    if (!place)
        return failure(EACCES);
    const auto &[root, rest] = *place;
    // The folder is judged where it will really be: below the canonical
    // root, through no link (none will be followed).
    const QString target = rest.isEmpty() ? root : root + QLatin1Char('/') + rest;
    return makeThrough(target, [&roots](const QString &level) { return CheckedPath::allowed(level, roots); },
                       withParents);
}

std::expected<Made, FileOpError> makeThrough(const QString &path, const Gate &gate, bool withParents)
{
    auto held = gate(path);
    if (!held)
        return failure(EACCES);
    if (!withParents) {
        if (held->heldFolder() < 0)
            return failure(held->heldError());
        if (::mkdirat(held->heldFolder(), held->heldName().constData(), 0777) != 0)
            return failure(errno);
        return Made{path, true};
    }
    // Up to the nearest folder that exists, each judged by the gate; the
    // names of the missing ones below it are kept for the walk down.
    QList<QByteArray> missing;
    QString level = path;
    FileOps::Descriptor current;
    for (;;) {
        auto opened = held->openFolder();
        if (opened) {
            current = std::move(*opened);
            break;
        }
        // Something other than a folder already takes the folder's own name.
        if (opened.error().code == ENOTDIR && missing.isEmpty() && held->sameEntry())
            return failure(EEXIST);
        const qsizetype slash = level.lastIndexOf(QLatin1Char('/'));
        if (opened.error().code != ENOENT || slash < 0 || level == QLatin1String("/"))
            return failure(opened.error().code);
        missing.prepend(FileName::encode(level.mid(slash + 1)));
        level = slash == 0 ? QStringLiteral("/") : level.left(slash);
        held = gate(level);
        if (!held)
            return failure(EACCES);
    }
    // The folder it starts from is the one its text names: a link on the way
    // (resolved by the gate's judgement) is not walked through.
    if (held->path() != FileAccessPolicy::withResolvedHome(held->spelling()))
        return failure(ELOOP);
    if (missing.isEmpty())
        return Made{path, false};
    constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    for (qsizetype i = 0; i < missing.size(); ++i) {
        const QByteArray &name = missing[i];
        const bool last = i + 1 == missing.size();
        if (::mkdirat(current.get(), name.constData(), 0777) != 0) {
            const int code = errno;
            if (code != EEXIST)
                return failure(code);
            if (last)
                return isFolderEntry(current.get(), name) ? std::expected<Made, FileOpError>(Made{path, false})
                                                         : failure(EEXIST);
        } else if (last) {
            return Made{path, true};
        }
        FileOps::Descriptor next(::openat(current.get(), name.constData(), kFolderFlags));
        if (!next.valid())
            return failure(errno);
        current = std::move(next);
    }
    return failure(EINVAL);
}

} // namespace quimo::FolderMaker
