#include "CheckedPath.h"

#include "CanonicalPath.h"

#include "core/FileName.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo {
namespace {

QString heldParentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString heldLastComponent(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// `st` is still the approved folder the gate kept (one kept without an
// identity is taken as it is).
bool isKeptFolder(const CheckedPath::Folder &approved, const struct stat &st)
{
    return approved.inode == 0 || (FileOps::identityDevice(st.st_dev) == approved.device && quint64(st.st_ino) == approved.inode);
}

// `st` is still the entry the gate saw; an entry absent then may be anything now.
bool isHeldEntry(const CheckedPath::Held &held, const struct stat &st)
{
    return !held.entryExisted || (quint64(st.st_dev) == held.entryDevice && quint64(st.st_ino) == held.entryInode);
}

std::unexpected<FileOpError> tookItsName(const QString &what)
{
    return std::unexpected(FileOpError::fromErrno(ESTALE, what + QStringLiteral(": another item took its name")));
}

std::unexpected<FileOpError> folderReplaced()
{
    return std::unexpected(FileOpError::fromErrno(ESTALE, QStringLiteral("open folder: the approved folder was replaced")));
}

// The folder `path` (canonical) opened with no link followed on the way. Below
// an approved folder the walk starts at that folder, which must still be the
// one the gate kept: another folder put under its name leads nowhere.
std::expected<FileOps::Descriptor, FileOpError> openHeldFolder(const QString &path, const std::optional<CheckedPath::Folder> &approved)
{
    if (!approved || !CanonicalPath::isWithin(path, approved->anchor))
        return FileOps::openDirectoryNoLinks(AT_FDCWD, path);
    auto root = FileOps::openDirectoryNoLinks(AT_FDCWD, approved->anchor);
    if (!root)
        return root;
    struct stat st {};
    if (::fstat(root->get(), &st) != 0)
        return std::unexpected(FileOpError::fromErrno(errno, QStringLiteral("open folder")));
    if (!isKeptFolder(*approved, st))
        return folderReplaced();
    if (path == approved->anchor)
        return root;
    const qsizetype skip = approved->anchor == QLatin1String("/") ? 1 : approved->anchor.size() + 1;
    return FileOps::openDirectoryNoLinks(root->get(), path.mid(skip));
}

std::shared_ptr<const CheckedPath::Held> holdEntry(const QString &folderPath, const QString &name,
                                                  const std::optional<CheckedPath::Folder> &approved)
{
    auto held = std::make_shared<CheckedPath::Held>();
    auto folder = openHeldFolder(folderPath, approved);
    if (!folder) {
        held->error = folder.error().code;
        return held;
    }
    held->folder = std::move(*folder);
    held->name = FileName::encode(name);
    struct stat entry {};
    if (::fstatat(held->folder.get(), held->name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
        held->entryExisted = true;
        held->entryDevice = quint64(entry.st_dev);
        held->entryInode = quint64(entry.st_ino);
    }
    return held;
}

// Why nothing is held: the folder's open error, ELOOP where nothing was
// tried (a spelling that crosses a link above its last component).
int notHeldCode(const std::shared_ptr<const CheckedPath::Held> &held)
{
    return held && held->error ? held->error : ELOOP;
}

std::unexpected<FileOpError> notHeld(const std::shared_ptr<const CheckedPath::Held> &held)
{
    return std::unexpected(FileOpError::fromErrno(notHeldCode(held), QStringLiteral("open folder")));
}

} // namespace

void CheckedPath::hold(const QString &writtenFolder, const std::function<bool(const QString &)> &folderPermitted)
{
    if (m_canonical == QLatin1String("/") || !m_canonical.startsWith(QLatin1Char('/')))
        return;
    m_target = holdEntry(heldParentOf(m_canonical), heldLastComponent(m_canonical), m_folder);
    const QString name = heldLastComponent(m_spelling);
    if (m_spelling == m_canonical || (writtenFolder == heldParentOf(m_canonical) && name == heldLastComponent(m_canonical))) {
        m_named = m_target;
        return;
    }
    // The spelling crosses a link. Only its last component may be one (the
    // link itself is what it names, in its own folder, which must pass the
    // gate too); a link further up would let the act reach a folder other
    // than the one written, so nothing is held for it and every act fails.
    if (!folderPermitted(writtenFolder))
        return;
    auto named = holdEntry(writtenFolder, name, m_folder);
    struct stat st {};
    if (named->folder.valid() && ::fstatat(named->folder.get(), named->name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
        m_named = std::move(named);
}


const QByteArray &CheckedPath::heldName() const
{
    static const QByteArray none;
    return m_named ? m_named->name : none;
}

int CheckedPath::heldError() const
{
    return heldFolder() >= 0 ? 0 : notHeldCode(m_named);
}

bool CheckedPath::heldRefused() const
{
    const int e = heldError();
    return e == ELOOP || e == ENOTDIR || e == EXDEV || e == ESTALE;
}

QString CheckedPath::heldFolderPath() const
{
    if (heldFolder() < 0)
        return {};
    char buffer[4097];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(m_named->folder.get());
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer - 1);
    return n > 0 ? FileName::decode(QByteArrayView(buffer, n)) : QString();
}

std::expected<void, FileOpError> CheckedPath::sameEntry() const
{
    if (heldFolder() < 0)
        return notHeld(m_named);
    struct stat now {};
    if (::fstatat(m_named->folder.get(), m_named->name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(FileOpError::fromErrno(errno, QStringLiteral("read file")));
    if (!isHeldEntry(*m_named, now))
        return tookItsName(QStringLiteral("read file"));
    return {};
}

std::expected<FileOps::Descriptor, FileOpError> CheckedPath::openFile(struct stat *status) const
{
    if (!m_target || !m_target->folder.valid())
        return notHeld(m_target);
    struct stat own {};
    struct stat &st = status ? *status : own;
    auto file = FileOps::openRegularFile(m_target->folder.get(), m_target->name, &st);
    if (!file)
        return file;
    if (!isHeldEntry(*m_target, st))
        return tookItsName(QStringLiteral("open file"));
    return file;
}

std::expected<FileOps::Descriptor, FileOpError> CheckedPath::openFolder() const
{
    if (!m_target || !m_target->folder.valid())
        return notHeld(m_target);
    FileOps::Descriptor dir(
        ::openat(m_target->folder.get(), m_target->name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!dir.valid() || ::fstat(dir.get(), &st) != 0)
        return std::unexpected(FileOpError::fromErrno(errno, QStringLiteral("open folder")));
    if (!isHeldEntry(*m_target, st))
        return tookItsName(QStringLiteral("open folder"));
    // The approved folder itself is held in a folder no approval covers: it
    // must still be the folder the gate kept, not one put under its name.
    if (m_folder && m_canonical == m_folder->anchor && !isKeptFolder(*m_folder, st))
        return folderReplaced();
    return dir;
}

} // namespace quimo
