/*
 * Carries out the project tree's folder changes on disk and words their failures. Names and
 * relative paths are first checked as text; then a change either works through descriptors opened
 * from the root down or hands absolute paths to the access gate or the folder maker. Errors come
 * back as a Failure, which failureSentence later turns into the user's sentence, mostly by its
 * errno. Nothing is kept between calls, but changes that put an item in the project announce its
 * path to SelfWrites first and withdraw it on failure.
 */
#include "FolderOperations.h"

#include "core/FileName.h"
#include "core/AppPaths.h"
#include "core/FileOps.h"
#include "core/SelfWrites.h"
#include "files/CanonicalPath.h"
#include "files/FileAccessPolicy.h"
#include "files/FolderMaker.h"
#include "tools/ProjectFolderScanner.h"
#include "ui/design/NameDisplay.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace quimo::treeui::FolderOperations {

namespace {

// A refusal by the gate carries EACCES whatever its own code was, so that failureSentence picks
// the permission wording for it; other errors keep their message and code.
Failure describe(const FileAccessError &error)
{
    if (error.isRefusal())
        return Failure(QStringLiteral("Quimo may not change this folder (access settings)"), EACCES);
    return Failure(error.message, error.code);
}

Failure describe(const FileOpError &error)
{
    return Failure(error.message, error.code);
}

// Marks a line as already written for the user; failureSentence returns such a message unchanged,
// before it looks at the code.
Failure said(const QString &sentence)
{
    return Failure(sentence, 0, true);
}

QString absolute(const QString &root, const QString &relativePath)
{
    return relativePath.isEmpty() ? root : root + u'/' + relativePath;
}

// The folder `relativePath` below the open root, opened without links.
std::expected<FileOps::Descriptor, Failure> openBelow(const QString &root, const QString &relativePath)
{
    auto top = FileOps::openDirectoryNoLinks(AT_FDCWD, root);
    if (!top)
        return std::unexpected(describe(top.error()));
    if (relativePath.isEmpty())
        return std::move(*top);
    // Starting from the descriptor of the root, not from a joined path, ties this lookup to the
    // folder just opened, even if the root's path is renamed or replaced in between.
    auto below = FileOps::openDirectoryNoLinks(top->get(), relativePath);
    if (!below)
        return std::unexpected(describe(below.error()));
    return std::move(*below);
}

// A source of "/" has an empty last component and is turned away here. A name with a slash would
// point into another folder, and a NUL would end the name early in a system call.
bool plainName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

// Renames `name` in the folder `fromParent` to `newName` in `toParent`, both
// below the root and opened without links, after the gate said yes to the
// two absolute paths. The item itself must be a real folder.
Result renameBetween(const QString &root, const QString &fromParent, const QString &name, const QString &toParent,
                     const QString &newName)
{
    const QString source = absolute(root, joined(fromParent, name));
    const QString destination = absolute(root, joined(toParent, newName));
    // The gate judges the absolute paths as text, while the work below uses descriptors and bare
    // names. Both must describe the same two places, which is why they are built from the same
    // four arguments.
    if (auto allowed = FileAccessPolicy::validateTransfer(source, destination); !allowed)
        return std::unexpected(describe(allowed.error()));
    auto from = openBelow(root, fromParent);
    if (!from)
        return std::unexpected(from.error());
    auto to = openBelow(root, toParent);
    if (!to)
        return std::unexpected(to.error());
    const QByteArray native = QFile::encodeName(name);
    struct stat st {};
    // Without AT_SYMLINK_NOFOLLOW a link to a folder would report the folder's own mode and pass
    // the S_ISDIR test below; with it the link is seen as a link and refused.
    if (::fstatat(from->get(), native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(describe(FileOpError::fromErrno(errno, QStringLiteral("read folder"))));
    if (!S_ISDIR(st.st_mode))
        return std::unexpected(QStringLiteral("%1 is not a folder").arg(source));
    // Announced before the rename, since the new item can be noticed as soon as the call succeeds.
    // On failure nothing will appear there, so the announcement is taken back.
    SelfWrites::expect(destination);
    if (auto moved = FileOps::renameNoReplaceAt(from->get(), native, to->get(), QFile::encodeName(newName)); !moved) {
        SelfWrites::forget(destination);
        return std::unexpected(describe(moved.error()));
    }
    return {};
}

} // namespace

// "a/b" passes; "/a", "a/" and "a//b" each split into an empty part and fail. The empty path is
// answered first because splitting it also yields one empty part, which would refuse the root.
bool isRelativePath(const QString &path)
{
    if (path.isEmpty())
        return true;
    if (path.contains(QChar(0)))
        return false;
    for (const QStringView part : QStringView(path).split(u'/'))
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    return true;
}

// "a/b/c" gives "a/b"; "a" has no slash and gives the empty path, which stands for the root.
QString parentOf(const QString &relativePath)
{
    const qsizetype slash = relativePath.lastIndexOf(u'/');
    return slash < 0 ? QString() : relativePath.left(slash);
}

// Without a slash lastIndexOf gives -1, so the copy starts at 0 and returns the whole name; "a/b"
// gives "b".
QString lastComponent(const QString &relativePath)
{
    return relativePath.mid(relativePath.lastIndexOf(u'/') + 1);
}

// The slash is left out below the root because "/name" would begin with an empty part and fail
// isRelativePath.
QString joined(const QString &parent, const QString &name)
{
    return parent.isEmpty() ? name : parent + u'/' + name;
}

std::expected<QString, QString> checkedRoot(const QString &rootPath, const QString &home, const QStringList &approvedRoots)
{
    return ProjectFolderScanner::checkedRoot(rootPath, home, approvedRoots);
}

// The text check comes first so that ".." does not reach openBelow. The answer describes this
// moment alone, as no descriptor is handed back for a later change.
bool isRealFolder(const QString &root, const QString &relativePath)
{
    return isRelativePath(relativePath) && openBelow(root, relativePath).has_value();
}

std::optional<QString> nameRefusal(const QString &name)
{
    if (const auto why = FileName::refusal(name))
        return QStringLiteral("\u201C%1\u201D can\u2019t be a folder name. %2").arg(NameDisplay::text(name), *why);
    return std::nullopt;
}

// Callers run this before their other checks, so a name that is not text gets its own explanation
// and not a general error. The folder's own path is judged first; the target is named only when
// the source is plain text.
std::optional<QString> changeRefusal(Change change, const QString &relativePath, const QString &intoPath)
{
    const bool sourceRaw = FileName::hasRawBytes(relativePath);
    if (!sourceRaw && !FileName::hasRawBytes(intoPath))
        return std::nullopt;
    const QString name = NameDisplay::text(lastComponent(sourceRaw ? relativePath : intoPath));
    // The callers here pass rename, move or trash, and the last arm takes whatever is neither of
    // the first two. A further kind of change would need its own wording.
    const QString what = change == Change::rename ? QStringLiteral("Quimo can\u2019t rename this folder")
                         : change == Change::move ? QStringLiteral("Quimo can\u2019t move this folder")
                                                  : QStringLiteral("Quimo can\u2019t move this folder to the Trash");
    return what + QStringLiteral(": the name %1 holds bytes that are not text (shown as \\x\u2026), which Quimo can\u2019t "
                                 "change folders by. Do it in your file manager instead.")
                      .arg(name);
}

// The checks run from the most specific to the most general: a finished sentence, the missing
// root, the errno, and last a plain line for the kind of change.
QString failureSentence(Change change, const QString &name, const Failure &failure)
{
    if (failure.said)
        return failure.message;
    const QString shown = QStringLiteral("\u201C%1\u201D").arg(NameDisplay::text(name));
    // checkedRoot reports errors as text without an errno, so a missing root can be told apart
    // only by comparing its message.
    if (failure.message == QString::fromUtf8(ProjectFolderScanner::kRootMissing))
        return QStringLiteral("This project\u2019s folder isn\u2019t there. Choose where it is with Choose Folder\u2026 above.");
    switch (failure.code) {
    case EEXIST:
    case ENOTEMPTY:
        return change == Change::create
                   ? QStringLiteral("Quimo couldn\u2019t make %1: something else already has that name there.").arg(shown)
                   : QStringLiteral("There\u2019s already an item named %1 there, so nothing was changed. Pick another name or place.").arg(shown);
    case ENOSPC:
    case EDQUOT:
        return change == Change::create
                   ? QStringLiteral("There isn\u2019t enough space on the disk to make %1.").arg(shown)
                   : QStringLiteral("There isn\u2019t enough space on the disk, so nothing was changed.");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("Quimo isn\u2019t allowed to change this folder, so nothing was changed.");
    // For a new folder the missing thing is the place it should go in; for the other changes it is
    // the item itself.
    case ENOENT:
        return change == Change::create
                   ? QStringLiteral("The folder to make %1 in isn\u2019t there any more.").arg(shown)
                   : QStringLiteral("%1 isn\u2019t there any more, so nothing was changed.").arg(shown);
    // Code 0, from checks that failed before a system call, ends up here together with the errnos
    // not listed, and gets the general sentence below.
    default:
        break;
    }
    switch (change) {
    case Change::create:
        return QStringLiteral("Quimo couldn\u2019t make %1.").arg(shown);
    case Change::rename:
        return QStringLiteral("Quimo couldn\u2019t rename the folder to %1, so nothing was changed.").arg(shown);
    case Change::move:
    case Change::moveIn:
        return QStringLiteral("Quimo couldn\u2019t move %1, so nothing was changed.").arg(shown);
    case Change::trash:
        return QStringLiteral("Quimo couldn\u2019t move %1 to the Trash, so nothing was changed.").arg(shown);
    }
    // Each value of the enum returns above, so this is reached only by a value outside it. Leaving
    // out a default there lets the compiler point to a newly added value.
    return {};
}

Result create(const QString &root, const QString &parent, const QString &name)
{
    const QString trimmed = name.trimmed();
    // A blank name succeeds without making anything. A caller that has to tell the two apart
    // checks for it beforehand, as the panel does.
    if (trimmed.isEmpty())
        return {};
    // Each level gets the file-name rule, so "a/b" is judged as "a" and "b". Empty parts are
    // skipped here, and "a//b" is then refused by isRelativePath on the joined path.
    for (const QString &part : trimmed.split(u'/', Qt::SkipEmptyParts))
        if (auto refused = nameRefusal(part))
            return std::unexpected(said(*refused));
    const QString relative = joined(parent, trimmed);
    if (!isRelativePath(parent) || !isRelativePath(relative))
        return std::unexpected(QStringLiteral("\"%1\" is not a folder name").arg(trimmed));
    const QString path = absolute(root, relative);
    SelfWrites::expect(path);
    // The maker walks down from the root through descriptors, making each
    // missing level, and refuses a link anywhere on the way.
    auto made = FolderMaker::make(path, {root}, true);
    if (!made) {
        SelfWrites::forget(path);
        return std::unexpected(describe(made.error()));
    }
    return {};
}

// The same parent is passed as source and destination, so only the last component changes. The
// root has no name below itself to change, hence the refusal of an empty path.
Result rename(const QString &root, const QString &relativePath, const QString &newName)
{
    if (auto refused = changeRefusal(Change::rename, relativePath))
        return std::unexpected(said(*refused));
    if (auto refused = nameRefusal(newName))
        return std::unexpected(said(*refused));
    if (relativePath.isEmpty() || !isRelativePath(relativePath))
        return std::unexpected(QStringLiteral("\"%1\" is not a folder name").arg(newName));
    const QString parent = parentOf(relativePath);
    return renameBetween(root, parent, lastComponent(relativePath), parent, newName);
}

// A toParent equal to the present parent makes this a plain rename. Refusals are worded as a
// rename, which is how the panel offers it.
Result relocate(const QString &root, const QString &from, const QString &toParent, const QString &newName)
{
    if (auto refused = changeRefusal(Change::rename, from, toParent))
        return std::unexpected(said(*refused));
    if (auto refused = nameRefusal(newName))
        return std::unexpected(said(*refused));
    if (from.isEmpty() || !isRelativePath(from) || !isRelativePath(toParent))
        return std::unexpected(QStringLiteral("\"%1\" is not a folder name").arg(newName));
    // The added slash keeps siblings apart: "a/b" may go into "a/bc", but not into "a/b" or
    // "a/b/c".
    if (toParent == from || toParent.startsWith(from + u'/'))
        return std::unexpected(QStringLiteral("A folder cannot move into itself"));
    return renameBetween(root, parentOf(from), lastComponent(from), toParent, newName);
}

Result move(const QString &root, const QString &from, const QString &to)
{
    if (auto refused = changeRefusal(Change::move, from, to))
        return std::unexpected(said(*refused));
    if (from.isEmpty() || !isRelativePath(from) || !isRelativePath(to))
        return std::unexpected(QStringLiteral("\"%1\" is not a folder of this project").arg(from));
    if (to == from || to.startsWith(from + u'/'))
        return std::unexpected(QStringLiteral("A folder cannot move into itself"));
    return renameBetween(root, parentOf(from), lastComponent(from), to, lastComponent(from));
}

// Unlike the other moves, the source is an absolute path from outside, so it is normalised and
// tested for ".." here, and the gate does the moving by path. The item may be a file, as nothing
// here asks for a folder.
Result moveIn(const QString &root, const QString &outside, const QString &to)
{
    if (!isRelativePath(to))
        return std::unexpected(QStringLiteral("\"%1\" is not a folder of this project").arg(to));
    const auto source = CanonicalPath::fromOutside(outside);
    if (!source || !source->startsWith(u'/') || CanonicalPath::hasDotDotComponent(*source))
        return std::unexpected(QStringLiteral("%1 is not a local file").arg(outside));
    const QString name = lastComponent(*source);
    if (!plainName(name))
        return std::unexpected(QStringLiteral("%1 is not a local file").arg(outside));
    // Proves, before anything moves, that the target exists and is reached without a link; its
    // error becomes this call's error.
    auto target = openBelow(root, to);
    if (!target)
        return std::unexpected(target.error());
    const QString destination = absolute(root, joined(to, name));
    SelfWrites::expect(destination);
    if (auto moved = FileAccessPolicy::moveItem(*source, destination); !moved) {
        SelfWrites::forget(destination);
        return std::unexpected(describe(moved.error()));
    }
    return {};
}

// The place in the Trash is written by the gate through trashedPath, which may be left null. No
// path is announced to SelfWrites because nothing new appears inside the project.
Result trash(const QString &root, const QString &relativePath, QString *trashedPath)
{
    if (auto refused = changeRefusal(Change::trash, relativePath))
        return std::unexpected(said(*refused));
    if (relativePath.isEmpty() || !isRelativePath(relativePath))
        return std::unexpected(QStringLiteral("\"%1\" is not a folder of this project").arg(relativePath));
    // The folder must still be a real folder below the root: a link put in
    // its place (or above it) since the tree was read is not followed.
    if (!isRealFolder(root, relativePath))
        return std::unexpected(QStringLiteral("%1 is no longer a folder of this project").arg(relativePath));
    if (auto trashed = FileAccessPolicy::trashItem(absolute(root, relativePath), trashedPath); !trashed)
        return std::unexpected(describe(trashed.error()));
    return {};
}

} // namespace quimo::treeui::FolderOperations
