#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace quimo {

// What a settings folder row shows of its folder, read from the disk. The
// number of subfolders is not among it: the rows show the context
// estimator's count, the one figure Quimo keeps of a folder's subfolders.
struct FolderLook {
    enum class State { Present, Missing, Unreadable };
    State state = State::Present;
    bool removable = false;              // on a drive that can be taken away
    bool operator==(const FolderLook &) const = default;

    // Reads one stored path ("~" expanded); never descends.
    static FolderLook of(const QString &storedPath);
    // "· 1 subfolder", "· 12 subfolders", "· … subfolders" (not counted yet).
    static QString countText(std::optional<int> subfolders);
};

// Reads the look of a set of folders on a worker (a drive that hangs must not
// hang the window) and keeps the newest reading: one begun earlier that
// answers later is dropped.
class FolderLookReader : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~FolderLookReader() override;

    void read(const QStringList &paths);
    // The last reading shown; a path not in it has not been read yet.
    const QHash<QString, FolderLook> &looks() const { return m_looks; }
    // Done when the newest reading has been shown.
    QCoro::Task<void> settled();

signals:
    void updated();

private:
    QCoro::Task<void> run(quint64 generation, QStringList paths);

    QHash<QString, FolderLook> m_looks;
    quint64 m_generation = 0;
    quint64 m_shown = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quimo
