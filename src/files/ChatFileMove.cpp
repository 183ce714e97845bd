#include "ChatFileMove.h"

#include "ApprovedPath.h"
#include "ApprovedRoots.h"
#include "CanonicalPath.h"
#include "FileAccessPolicy.h"
#include "VaultManager.h"

#include "core/AppPaths.h"
#include "core/FileOps.h"

#include <QFileInfo>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

namespace quimo {
namespace {

using Failure = ChatFileMoveError::Failure;

std::unexpected<ChatFileMoveError> refuse(Failure f)
{
    return std::unexpected(ChatFileMoveError::of(f));
}

QString parentOf(const QString &path)
{
    return QFileInfo(path).path();
}

QString lastComponent(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool exists(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The folder holding `path`, opened from the approved folder it lies in with
// no link followed on the way (so a folder swapped for a link cannot lead
// outside). A link on the way is invalidPath.
std::expected<FileOps::Descriptor, ChatFileMoveError> openParentBeneath(const QString &path, const QStringList &roots)
{
    const QString parent = parentOf(path);
    for (const QString &root : roots) {
        const auto canonicalRoot = CanonicalPath::canonicalize(root);
        if (!canonicalRoot || !CanonicalPath::isWithin(parent, *canonicalRoot))
            continue;
        const QString relative = parent == *canonicalRoot ? QString()
                                 : canonicalRoot == QLatin1String("/") ? parent.mid(1)
                                                                       : parent.mid(canonicalRoot->size() + 1);
        auto rootFd = FileOps::openDirectoryNoLinks(AT_FDCWD, *canonicalRoot);
        auto opened = rootFd ? FileOps::openDirectoryNoLinks(rootFd->get(), relative) : std::move(rootFd);
        if (opened)
            return std::move(*opened);
        if (opened.error().code == ELOOP || opened.error().code == ENOTDIR || opened.error().code == EXDEV)
            return refuse(Failure::invalidPath);
        return std::unexpected(ChatFileMoveError::of(opened.error()));
    }
    return refuse(Failure::invalidPath);
}


// The vault and the data folder, resolved once for all the paths of one move.
QStringList canonicalForbiddenPlaces()
{
    QStringList places;
    for (const QString &place : ChatFileMove::forbiddenPlaces())
        if (const auto canonical = CanonicalPath::canonicalize(place))
            places.append(*canonical);
    return places;
}

bool insideAny(const QString &canonical, const QStringList &places)
{
    return std::any_of(places.begin(), places.end(),
                       [&](const QString &place) { return CanonicalPath::isWithin(canonical, place); });
}

// Where `written` (a spelling with the home resolved) must resolve to. An
// inbox or approved folder that is a link ("~/Downloads" leading to a drive)
// is the folder it lands in, judged there as the gate judges it (as the inbox
// watchers find it): its spelling stands for that folder, also where the
// inbox is kept as the folder it leads to and only the approval names the
// link. The deepest such folder holding the spelling decides; without one the
// spelling must resolve to itself.
QString expectedLanding(const QString &written, const QStringList &roots)
{
    QString deepest;
    QString landing = written;
    for (const QString &inbox : ApprovedRoots::named()) {
        const auto inboxSpelling = ApprovedPath::spelling(inbox);
        if (!inboxSpelling)
            continue;
        const QString inboxWritten = FileAccessPolicy::withResolvedHome(*inboxSpelling);
        if (inboxWritten.size() <= deepest.size() || !CanonicalPath::isWithin(written, inboxWritten))
            continue;
        const auto landed = CheckedPath::allowedWhereItResolves(*inboxSpelling, roots);
        if (!landed)
            continue;
        deepest = inboxWritten;
        const QString rest = inboxWritten == QLatin1String("/") ? written : written.mid(inboxWritten.size());
        landing = rest.isEmpty() ? landed->path()
                  : landed->path() == QLatin1String("/") ? rest
                                                         : landed->path() + rest;
    }
    return landing;
}

std::expected<CheckedPath, ChatFileMoveError> checkedAgainst(const QString &path, const QStringList &roots,
                                                             const QStringList &forbidden)
{
    // Absolute once "~" is expanded, and without "..".
    const auto spelling = ApprovedPath::spelling(path);
    if (!spelling)
        return refuse(Failure::invalidPath);
    // Judged where it resolves, which must be where it is spelled.
    const auto checked = CheckedPath::allowedWhereItResolves(*spelling, roots);
    if (!checked || insideAny(checked->path(), forbidden))
        return refuse(Failure::invalidPath);
    // A home, or an inbox, reached through a link is that folder: only
    // links below it count.
    if (checked->path() != expectedLanding(FileAccessPolicy::withResolvedHome(*spelling), roots))
        return refuse(Failure::invalidPath); // a symbolic link on the way
    return *checked;
}

std::expected<QString, ChatFileMoveError> validatedAgainst(const QString &path, const QStringList &roots,
                                                           const QStringList &forbidden)
{
    const auto checked = checkedAgainst(path, roots, forbidden);
    if (!checked)
        return std::unexpected(checked.error());
    return checked->path();
}

} // namespace

QString ChatFileMoveError::localizedDescription() const
{
    if (failure) {
        switch (*failure) {
        case Failure::invalidPath:
            return QStringLiteral("Move refused: the path is outside the approved folders or crosses a symbolic link.");
        case Failure::sourceChanged:
            return QStringLiteral("Move refused: the source changed while preparing its backup.");
        case Failure::destinationUnavailable:
            return QStringLiteral("Move refused: the destination is unavailable or on another volume.");
        case Failure::unsupportedFile:
            return QStringLiteral("Move refused: select individual regular files for this operation.");
        }
    }
    if (underlying.isRefusal())
        return QStringLiteral("You don’t have permission to move this item.");
    return underlying.message.isEmpty() ? QStringLiteral("The move failed (error %1).").arg(underlying.code)
                                        : underlying.message;
}

QStringList ChatFileMove::forbiddenPlaces()
{
    return {VaultManager::vaultDirectory(), AppPaths::dataDir()};
}

std::expected<QString, ChatFileMoveError> ChatFileMove::validatedPath(const QString &path, const QStringList &roots)
{
    return validatedAgainst(path, roots, canonicalForbiddenPlaces());
}

std::expected<ChatFileMove, ChatFileMoveError>
ChatFileMove::prepare(const QString &source, const QString &destination, const QStringList &roots,
                      const std::optional<QString> &expectedDestinationDirectory,
                      const std::vector<ChatFileMoveData> &earlier)
{
    const QStringList forbidden = canonicalForbiddenPlaces();
    // The source is read (weighed, backed up, known again) through what the
    // gate held, never by its path again.
    const auto held = checkedAgainst(source, roots, forbidden);
    if (!held)
        return std::unexpected(held.error());
    const QString &src = held->path();
    const auto dst = validatedAgainst(destination, roots, forbidden);
    if (!dst)
        return std::unexpected(dst.error());
    const auto heldIdentity = [&held] {
        if (held->heldFolder() < 0)
            return std::expected<FileIdentity, FileOpError>(
                std::unexpect, FileOpError::fromErrno(held->heldError(), QStringLiteral("read source")));
        return FileOps::captureIdentityAt(held->heldFolder(), held->heldName());
    };

    const auto first = heldIdentity();
    if (!first)
        return std::unexpected(ChatFileMoveError::of(first.error()));
    if (!first->isRegularFile() && !first->isDirectory())
        return refuse(Failure::unsupportedFile);
    if (first->inode == 0)
        return refuse(Failure::sourceChanged);

    if (first->isDirectory()) {
        if (!FileAccessPolicy::permitsDirectoryTransfer(src))
            return refuse(Failure::invalidPath);
        // Neither an approved folder (inboxes and the stash among them) nor a
        // folder holding one ever moves.
        for (const QString &root : roots) {
            const auto canonicalRoot = CanonicalPath::canonicalize(root);
            if (canonicalRoot && CanonicalPath::isWithin(*canonicalRoot, src))
                return refuse(Failure::invalidPath);
        }
        for (const QString &inner : forbiddenPlaces() + QStringList{*dst}) {
            if (CanonicalPath::isInside(inner, {src}))
                return refuse(Failure::invalidPath);
        }
    }

    std::optional<DirectoryIdentity> expectedIdentity;
    if (expectedDestinationDirectory) {
        const auto exp = validatedAgainst(*expectedDestinationDirectory, roots, forbidden);
        if (!exp)
            return std::unexpected(exp.error());
        const auto folder = FileOps::captureIdentity(*exp);
        if (!folder)
            return std::unexpected(ChatFileMoveError::of(folder.error()));
        if (!folder->isDirectory() || parentOf(*dst) != *exp || folder->inode == 0)
            return refuse(Failure::destinationUnavailable);
        expectedIdentity = DirectoryIdentity{*exp, folder->filesystemId, folder->inode};
    }

    QString target = *dst;
    if (!expectedDestinationDirectory) {
        const auto there = FileOps::captureIdentity(*dst);
        if (there && there->isDirectory())
            target = (*dst == QLatin1String("/") ? QString() : *dst) + QLatin1Char('/') + lastComponent(src);
    }

    const QString parent = parentOf(target);
    struct stat parentStat {};
    if (::lstat(QFile::encodeName(parent).constData(), &parentStat) != 0 || !S_ISDIR(parentStat.st_mode))
        return refuse(Failure::destinationUnavailable);
    const auto parentId = FileOps::captureIdentity(parent);
    if (!parentId)
        return std::unexpected(ChatFileMoveError::of(parentId.error()));
    if (parentId->device != first->device)
        return refuse(Failure::destinationUnavailable); // moves never leave the source's volume
    if (target == src)
        return refuse(Failure::destinationUnavailable);

    QString candidate = target;
    for (int counter = 1; exists(candidate); ++counter) {
        if (counter >= kNameAttempts)
            return refuse(Failure::destinationUnavailable);
        candidate = numberedCandidate(target, counter);
    }
    const auto checkedCandidate = validatedAgainst(candidate, roots, forbidden);
    if (!checkedCandidate)
        return std::unexpected(checkedCandidate.error());
    // Both ends passed the access rules just above.
    if (auto allowed = FileAccessPolicy::validateFolderTransfer(src, candidate); !allowed)
        return std::unexpected(ChatFileMoveError::of(allowed.error()));

    // Only a file: a folder's own size and time say nothing of its contents.
    const auto backedUp = std::find_if(earlier.begin(), earlier.end(), [&](const ChatFileMoveData &m) {
        return first->isRegularFile() && m.inode != 0 && m.device == first->filesystemId && m.inode == first->inode && m.sourceSize == first->size &&
               m.modifiedAt == Instant{first->modificationTimeNs};
    });
    qint64 measuredSize = 0;
    VaultManager::Backup backup;
    if (backedUp != earlier.end()) {
        measuredSize = backedUp->fileSize;
        backup = {backedUp->vaultFilename, backedUp->isLargeFile};
    } else {
        bool walkStarted = true;
        const auto measured = VaultManager::measure(*held, &walkStarted);
        if (!measured) {
            if (!walkStarted)
                return refuse(Failure::unsupportedFile);
            return std::unexpected(ChatFileMoveError::of(measured.error()));
        }
        measuredSize = *measured;
        if (*measured <= VaultManager::kSizeLimit) {
            const auto made = VaultManager::backupFile(*held);
            if (!made)
                return std::unexpected(ChatFileMoveError::of(made.error()));
            backup = *made;
        } else {
            backup = {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), true};
        }
    }

    // The backup must show the item as it was first read.
    const auto again = heldIdentity();
    if (!again)
        return std::unexpected(ChatFileMoveError::of(again.error()));
    if (again->inode != first->inode || again->modificationTimeNs != first->modificationTimeNs ||
        again->size != first->size || again->birthTimeNs != first->birthTimeNs || again->changeTimeNs != first->changeTimeNs)
        return refuse(Failure::sourceChanged);

    ChatFileMove move;
    move.id = QUuid::createUuid();
    move.source = src;
    move.destination = candidate;
    move.fileSize = measuredSize;
    move.vaultFilename = backup.vaultFilename;
    move.isLargeFile = backup.isLargeFile;
    move.device = first->filesystemId;
    move.inode = first->inode;
    move.modifiedAt = Instant{first->modificationTimeNs};
    move.sourceSize = first->size;
    move.birthTimeNs = first->birthTimeNs;
    move.changeTimeNs = first->changeTimeNs;
    move.expectedDirectoryIdentity = expectedIdentity;
    return move;
}

ChatFileMove::Result ChatFileMove::perform(const QStringList &roots) const
{
    // Both paths were made canonical by prepare. What may have changed since
    // is asked again: the access rules and what lies on disk. A link put on
    // the way meanwhile is met by the descriptor walk below, which follows none,
    // so the paths are not resolved again here.
    const QStringList forbidden = canonicalForbiddenPlaces();
    for (const QString &path : {source, destination}) {
        if (!path.startsWith(QLatin1Char('/')) || path != CanonicalPath::standardize(path) ||
            !FileAccessPolicy::allows(path, roots) || insideAny(path, forbidden))
            return refuse(Failure::invalidPath);
    }
    if (auto allowed = FileAccessPolicy::validateFolderTransfer(source, destination); !allowed)
        return std::unexpected(ChatFileMoveError::of(allowed.error()));

    // From here on nothing resolves a path again: both folders are opened from
    // their approved folder without following any link, checked on the open
    // descriptors, and the rename goes between those descriptors.
    const auto from = openParentBeneath(source, roots);
    if (!from)
        return std::unexpected(from.error());
    const auto to = openParentBeneath(destination, roots);
    if (!to)
        return std::unexpected(to.error());
    const QByteArray name = QFile::encodeName(lastComponent(source));
    const QByteArray toName = QFile::encodeName(lastComponent(destination));

    if (expectedDirectoryIdentity) {
        const auto folder = FileOps::captureIdentityAt(to->get(), ".");
        if (!folder)
            return std::unexpected(ChatFileMoveError::of(folder.error()));
        if (parentOf(destination) != expectedDirectoryIdentity->path || !folder->isDirectory() ||
            folder->filesystemId != expectedDirectoryIdentity->device || folder->inode != expectedDirectoryIdentity->inode)
            return refuse(Failure::destinationUnavailable);
    }

    const auto now = FileOps::captureIdentityAt(from->get(), name);
    if (!now)
        return std::unexpected(ChatFileMoveError::of(now.error()));
    const std::optional<Instant> modified = Instant{now->modificationTimeNs};
    if (now->filesystemId != device || now->inode != inode || modified != modifiedAt || now->size != sourceSize ||
        (birthTimeNs && now->birthTimeNs != birthTimeNs) || (changeTimeNs && now->changeTimeNs != *changeTimeNs))
        return refuse(Failure::sourceChanged);

    // Never copies: across mounts (a bind mount of the same file system too)
    // the rename fails with EXDEV and nothing changes.
    if (auto moved = FileOps::renameNoReplaceAt(from->get(), name, to->get(), toName); !moved)
        return std::unexpected(ChatFileMoveError::of(moved.error()));
    return {};
}

} // namespace quimo
