#pragma once

#include "store/FileAccessExclusion.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

namespace quimo {

// The places kept out of Quimo's reach, edited in the list of whoever shows
// them: every addition and removal is written back at once through `write`,
// so closing the sheet needs no saving and offers no undo. Each place is
// listed once, by its identity (volume and path within it, or its path).
class AccessExclusions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screen that owns the list")
    // {id, path (with "~" for the home folder), name (last component)}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool previewMode READ previewMode WRITE setPreviewMode NOTIFY changed)

public:
    using List = std::vector<FileAccessExclusion>;
    AccessExclusions(std::function<List()> read, std::function<void(const List &)> write, QObject *parent = nullptr);

    QVariantList rows() const;
    bool previewMode() const { return m_preview; }
    void setPreviewMode(bool preview);

    // The chooser for folders; in preview a fixed sample instead, no disk read.
    Q_INVOKABLE void add();
    // Chosen folders in order: each made absolute and added unless its place
    // is listed already. Relative or empty paths are ignored.
    Q_INVOKABLE void addPaths(const QStringList &paths);
    Q_INVOKABLE void remove(const QString &id);
    // The list has changed outside (another screen, the stored settings).
    Q_INVOKABLE void reread() { emit changed(); }

    static QString identity(const FileAccessExclusion &exclusion);

signals:
    void changed();

private:
    void append(FileAccessExclusion exclusion);

    std::function<List()> m_read;
    std::function<void(const List &)> m_write;
    bool m_preview = false;
};

} // namespace quimo
