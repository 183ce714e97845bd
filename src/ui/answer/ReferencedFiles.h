#pragma once

#include "HoveredRow.h"

#include "core/Async.h"
#include "service/QuimoResponse.h"
#include "service/ReferencedFileItem.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quimo {

// "a/b/c/d" keeps its last three pieces ("b/c/d"); shorter paths are unchanged.
QString shortenLocation(const QString &path);

// The referenced-files list under a hotkey answer: which rows show, the
// expand row, and each row's undo state. Opening, revealing, undoing and
// finding a file's current place are the owner's; finding the place can walk
// folders, so it runs on a worker for every item when the list is set, and a
// row learns its place when the answer comes back.
class ReferencedFilesModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the banner over a hotkey answer")
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // "" (none), "expand" (show more here) or "app" (continue in the app).
    Q_PROPERTY(QString expandKind READ expandKind NOTIFY changed)
    Q_PROPERTY(QString expandLabel READ expandLabel NOTIFY changed)
    // The file of the row under the pointer, which Space previews: "" when no
    // row is, or its file has no known place, or its move was put back.
    Q_PROPERTY(QString hoveredPath READ hoveredPath NOTIFY hoveredPathChanged)
public:
    struct Actions {
        std::function<void(const ReferencedFileItem &)> open;
        std::function<void(const ReferencedFileItem &)> reveal;
        // Absent: no row offers undo. True when the move was put back.
        std::function<QCoro::Task<bool>(ReferencedFileItem)> undo;
        // Absent: no item has a place. Runs on a worker thread.
        std::function<std::optional<QString>(const ReferencedFileItem &)> resolve;
        std::function<void()> viewRestInApp;
    };

    explicit ReferencedFilesModel(QObject *parent = nullptr);

    // `answer` names the answer the items belong to (0: none). The banner is
    // drawn again for the same answer (a change of input, a status): its rows
    // keep what was undone, is being undone, and where each file is; the
    // builder gives the items new ids at each drawing, so a row is matched by
    // what it names. Another answer's list starts fresh.
    void setItems(QList<ReferencedFileItem> items, Actions actions, int collapsedCap = 4, int expandedCap = 10,
                  quintptr answer = 0);
    QList<ReferencedFileItem> visibleItems() const;
    // Where the item is now, once its lookup answered.
    std::optional<QString> resolvedPath(const QUuid &id) const;
    bool isUndone(const QUuid &id) const { return m_undone.contains(id); }
    bool isUndoPending(const QUuid &id) const { return m_pending.contains(id); }

    QVariantList rows() const;
    QString expandKind() const;
    QString expandLabel() const;
    QString hoveredPath() const;

    // The pointer entered (or left) a row.
    Q_INVOKABLE void rowHovered(const QString &id, bool inside);

    Q_INVOKABLE void open(const QString &id);
    Q_INVOKABLE void reveal(const QString &id);
    Q_INVOKABLE void undo(const QString &id);
    Q_INVOKABLE void expand();

signals:
    void changed();
    void hoveredPathChanged();

private:
    const ReferencedFileItem *find(const QString &id) const;
    // The item's identity within its answer's list, the same at every drawing.
    QHash<QUuid, QString> rowKeys() const;
    std::optional<QUuid> idOfKey(const QString &key) const;
    QCoro::Task<void> runUndo(ReferencedFileItem item);
    void resolveAll();
    void noteHoveredPath();

    QList<ReferencedFileItem> m_items;
    Actions m_actions;
    int m_collapsedCap = 4;
    int m_expandedCap = 10;
    bool m_expanded = false;
    QSet<QUuid> m_undone;
    QSet<QUuid> m_pending;
    QHash<QUuid, std::optional<QString>> m_resolved;
    quint64 m_generation = 0;
    quintptr m_answer = 0;
    // Changes only when a new answer's list replaces the old one.
    quint64 m_listGeneration = 0;
    // Keyed by `rowKeys`, so that a row drawn again for the same file keeps it.
    HoveredRow m_hovered;
};

} // namespace quimo
