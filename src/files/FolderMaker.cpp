#include "FolderMaker.h"

#include "CanonicalPath.h"
#include "FileAccessPolicy.h"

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
    const QString target = rest.isEmpty() ? root : root + QLatin1Char('/') + rest;
    // The policy judges the folder where it will really be: below the
    // canonical root, through no link (none will be followed).
    if (!FileAccessPolicy::allows(target, roots))
        return failure(EACCES);

    auto opened = FileOps::openDirectoryNoLinks(AT_FDCWD, root);
    if (!opened)
        return std::unexpected(opened.error());
    FileOps::Descriptor current = std::move(*opened);
    const QList<QByteArray> parts = QFile::encodeName(rest).split('/');
    if (rest.isEmpty())
        return withParents ? std::expected<Made, FileOpError>(Made{target, false}) : failure(EEXIST);
    constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QByteArray &part = parts[i];
        if (part.isEmpty() || part == ".")
            continue;
        FileOps::Descriptor next(::openat(current.get(), part.constData(), kFolderFlags));
        if (!next.valid() && errno == ENOENT && withParents) {
            if (::mkdirat(current.get(), part.constData(), 0777) != 0 && errno != EEXIST)
                return failure(errno);
            next.reset(::openat(current.get(), part.constData(), kFolderFlags));
        }
        if (!next.valid())
            return failure(errno);
        current = std::move(next);
    }
    const QByteArray &last = parts.last();
    if (::mkdirat(current.get(), last.constData(), 0777) == 0)
        return Made{target, true};
    const int code = errno;
    if (code == EEXIST && withParents && isFolderEntry(current.get(), last))
        return Made{target, false};
    return failure(code);
}

} // namespace quimo::FolderMaker
