#include "ArrivalOperation.h"

#include "core/FileOps.h"

namespace quimo {

ArrivalOperation::ArrivalOperation(bool hotkey, Progress progress) : m_hotkey(hotkey), m_progress(std::move(progress)) {}

void ArrivalOperation::capture(const QStringList &paths, const QSet<QString> &stablePaths)
{
    QList<File> captured;
    for (const QString &path : paths) {
        File file{path, 0, 0, stablePaths.contains(path), false};
        if (const auto id = FileOps::captureIdentity(path)) {
            file.device = id->device;
            file.inode = id->inode;
        }
        captured.append(file);
    }
    std::lock_guard lock(m_lock);
    m_files.append(captured);
}

QList<ArrivalOperation::File> ArrivalOperation::files() const
{
    std::lock_guard lock(m_lock);
    return m_files;
}

std::optional<QList<ArrivalOperation::File>> ArrivalOperation::resolved() const
{
    QList<File> files;
    {
        std::lock_guard lock(m_lock);
        if (!m_missing.isEmpty())
            return std::nullopt;
        files = m_files;
    }
    QList<File> out;
    QSet<QPair<quint64, quint64>> seen;
    for (const File &file : files) {
        const auto id = FileOps::captureIdentity(file.path);
        if (!id || id->device != file.device || id->inode != file.inode)
            return std::nullopt;
        if (seen.contains({file.device, file.inode}))
            continue;
        seen.insert({file.device, file.inode});
        out.append(file);
    }
    return out;
}

void ArrivalOperation::withdraw(const QString &path)
{
    std::lock_guard lock(m_lock);
    m_missing.insert(path);
}

void ArrivalOperation::report(const QString &status, const QString &tool)
{
    if (m_progress)
        m_progress(m_id, status, tool);
}

void ArrivalOperation::moved(const QString &source, const QString &destination, quint64 device, quint64 inode)
{
    const auto arrived = FileOps::captureIdentity(destination);
    if (!arrived || arrived->device != device || arrived->inode != inode)
        return;
    std::lock_guard lock(m_lock);
    for (File &file : m_files) {
        if (file.path == source || (file.device == device && file.inode == inode)) {
            file.path = destination;
            file.committed = true;
        }
    }
}

} // namespace quimo
