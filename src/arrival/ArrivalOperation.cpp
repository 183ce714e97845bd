/*
 * Keeps a list of files as path plus device and inode: capture() and seed() fill it, moved()
 * rewrites entries as moves are reported, and resolved() checks the list against the disk before
 * handing it out. The list, the missing paths and the unresolved flag share one mutex, and the
 * blocking file reads are done outside it. One failed check makes resolved() answer none rather
 * than a shorter list.
 */
#include "ArrivalOperation.h"

#include "core/FileOps.h"
#include "files/ChatFileMove.h"
#include "tools/ToolExecutor.h"

namespace quimo {

namespace {
QString keyOf(quint64 device, quint64 inode)
{
    // Device 5 with inode 12 gives "5:12"; the colon keeps it apart from device 51 with inode 2.
    return QStringLiteral("%1:%2").arg(device).arg(inode);
}
} // namespace

ArrivalOperation::ArrivalOperation(bool hotkey, Progress progress) : m_hotkey(hotkey), m_progress(std::move(progress)) {}

std::optional<ArrivalOperation::File> ArrivalOperation::File::read(const QString &path)
{
    // Only a file inside the approved or inbox folders counts; its canonical
    // path is the one recorded.
    const auto canonical = ChatFileMove::validatedPath(path, ToolExecutor::loadApprovedExpandedPaths());
    if (!canonical)
        return std::nullopt;
    const auto id = FileOps::captureIdentity(*canonical);
    if (!id)
        return std::nullopt;
    return File{*canonical, id->filesystemId, id->inode, false, false, id->mode};
}

QString ArrivalOperation::File::key() const
{
    return keyOf(device, inode);
}

void ArrivalOperation::capture(const QStringList &paths, const QSet<QString> &stablePaths)
{
    QList<File> captured;
    QStringList unreadable;
    for (const QString &path : paths) {
        auto file = File::read(path);
        if (!file) {
            unreadable << path;
            continue;
        }
        // Looked up by the path as given, not the canonical one now in the record, so both
        // arguments must spell it alike.
        file->stable = stablePaths.contains(path);
        captured.append(*file);
    }
    std::lock_guard lock(m_lock);
    for (const QString &path : unreadable)
        m_missing.insert(path);
    m_files.append(captured);
}

void ArrivalOperation::seed(const QList<File> &files)
{
    std::lock_guard lock(m_lock);
    m_files.append(files);
}

QList<ArrivalOperation::File> ArrivalOperation::files() const
{
    std::lock_guard lock(m_lock);
    return m_files;
}

bool ArrivalOperation::isUnresolved() const
{
    std::lock_guard lock(m_lock);
    return m_unresolved;
}

std::optional<QList<ArrivalOperation::File>> ArrivalOperation::resolved() const
{
    QList<File> files;
    {
        std::lock_guard lock(m_lock);
        if (m_unresolved || !m_missing.isEmpty())
            return std::nullopt;
        files = m_files;
    }
    QList<File> out;
    QSet<QString> seen;
    for (const File &file : files) {
        const auto now = File::read(file.path);
        // A different file put at the same path has another key and fails here, although the path
        // still reads.
        if (!now || now->key() != file.key())
            return std::nullopt;
        // The first record of an identity wins: A, B, A comes out as A, B.
        if (seen.contains(file.key()))
            continue;
        seen.insert(file.key());
        out.append(file);
        out.last().mode = now->mode;
    }
    return out;
}

void ArrivalOperation::withdraw(const QString &path)
{
    // A file that left before this operation moved it is no longer the
    // operation's; one it moved stays, since it must still be accounted for.
    std::lock_guard lock(m_lock);
    m_files.removeIf([&](const File &file) { return file.path == path && !file.committed; });
    m_missing.remove(path);
}

void ArrivalOperation::report(const QString &status, const QString &tool)
{
    // Called without m_lock held, so the callback may read files() without a deadlock.
    if (m_progress)
        m_progress(m_id, status, tool);
}

void ArrivalOperation::moved(const QString &source, const QString &destination, quint64 device, quint64 inode)
{
    const auto arrived = File::read(destination);
    std::lock_guard lock(m_lock);
    if (!arrived || arrived->device != device || arrived->inode != inode) {
        // The move cannot be confirmed: from now on the operation cannot
        // say where its files are.
        m_unresolved = true;
        return;
    }
    const File moved{arrived->path, device, inode, true, true, arrived->mode};
    bool matched = false;
    for (File &file : m_files) {
        // Either match is enough: a move to another filesystem gives a new key, so only the old
        // path finds the record. The loop runs on, so duplicate records are all updated.
        if (file.path == source || file.key() == moved.key()) {
            file = moved;
            matched = true;
        }
    }
    // A file not recorded before joins as committed, so withdraw() will not drop it.
    if (!matched)
        m_files.append(moved);
}

} // namespace quimo
