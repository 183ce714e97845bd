#pragma once

#include "arrival/DragCopyCoordinator.h"
#include "ui/design/KeyedListModel.h"

#include <QMimeData>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>

#include <functional>
#include <memory>

namespace quimo {

// The drag-copy footer as the views see it: one row per file on the banner
// that is not over the size limit (name, status, whether its copy is ready),
// the size-limit line for the others, and the drag and clipboard actions that
// hand out the staged copy, never the arriving file. Passive over the
// coordinator; it starts nothing but the coordinator's refreshPreference.
class DragCopyFooterModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *coordinator READ coordinator WRITE setCoordinator NOTIFY coordinatorChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY contentChanged)
    Q_PROPERTY(int rowCount READ rowCountProperty NOTIFY contentChanged)
    Q_PROPERTY(bool scrolls READ scrolls NOTIFY contentChanged)
    Q_PROPERTY(int overLimitCount READ overLimitCount NOTIFY contentChanged)
    Q_PROPERTY(QString sizeLimitText READ sizeLimitText NOTIFY contentChanged)
    Q_PROPERTY(QString sizeLimitNames READ sizeLimitNames NOTIFY contentChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, FilenameRole, ExtensionRole, StatusRole, ReadyRole, StagedUrlRole, TooltipRole };
    Q_ENUM(Role)

    static constexpr int kScrollRows = 4;
    static constexpr qreal kScrollHeight = 174;
    static inline const QString kReadyTooltip = QStringLiteral("Drag a copy into another app. Quimo keeps organizing the original.");

    explicit DragCopyFooterModel(QObject *parent = nullptr);

    QObject *coordinator() const { return m_coordinator; }
    void setCoordinator(QObject *coordinator);
    bool enabled() const;
    void setEnabled(bool on);
    bool shown() const;
    int rowCountProperty() const { return int(m_rows.size()); }
    bool scrolls() const { return m_rows.size() >= kScrollRows; }
    int overLimitCount() const { return int(m_overLimit.size()); }
    QString sizeLimitText() const;
    QString sizeLimitNames() const;
    bool dragging() const { return m_dragging; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // What a drag of the row carries: the staged copy's URL as text/uri-list;
    // null while the row has no copy. The caller owns the result.
    Q_INVOKABLE QMimeData *dragPayload(int row) const;
    // Drags the row's staged copy (copy only); announces the drag through
    // `copyDragChanged` before it begins and after it ends. The drag is on at
    // once and runs from the next turn, holding the copy itself, so the rows
    // may be made again while it runs.
    Q_INVOKABLE void startDrag(int row);
    // Puts the staged copy's URL on the clipboard; nothing without a copy.
    Q_INVOKABLE void copyToClipboard(int row);

    // Runs the drag; replaced in tests.
    std::function<void(QMimeData *)> runDrag;

signals:
    void coordinatorChanged();
    void enabledChanged();
    void contentChanged();
    void draggingChanged();
    // True when a drag of a copy begins, false when it ends, whatever its outcome.
    void copyDragChanged(bool active);

private:
    void rebuild();
    void run(std::shared_ptr<DragCopySnapshot> snapshot, QString path);
    std::shared_ptr<DragCopySnapshot> snapshotAt(int row) const;

    QPointer<DragCopyCoordinator> m_coordinator;
    QList<DragCopyCoordinator::ItemPtr> m_rows;
    QList<DragCopyCoordinator::ItemPtr> m_overLimit;
    bool m_dragging = false;
    bool m_lastEnabled = true;
};

} // namespace quimo
