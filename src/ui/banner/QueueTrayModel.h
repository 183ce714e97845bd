#pragma once

#include "arrival/ArrivalQueueTray.h"

#include <QObject>
#include <QSet>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quimo {

// The waiting-files tray under the banner: the rows in queue order cut into
// sections (a run of rows of one group, or a single row), the header and
// footer texts, and the twelve queue actions. The tray never edits the queue;
// every control hands its action to the engine, which pushes new rows back.
class QueueTrayModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the banner window")
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString headerText READ headerText NOTIFY changed)
    Q_PROPERTY(bool picking READ picking NOTIFY changed)
    Q_PROPERTY(int pickCount READ pickCount NOTIFY changed)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY changed)
    Q_PROPERTY(int hiddenCount READ hiddenCount NOTIFY changed)
    Q_PROPERTY(QString overflowText READ overflowText NOTIFY changed)
    // Each section: {id, groupId ("" for a single row), isNext, rows: [{id,
    // filename, fileExtension, caption, picked, downloading, path}]}; `path`
    // is the waiting file's own place on disk, "" when it has none.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    // The file of the row under the pointer, which Space previews; "" when
    // no row with a file is hovered.
    Q_PROPERTY(QString hoveredPath READ hoveredPath NOTIFY hoveredPathChanged)
public:
    struct Section {
        QUuid id;
        std::optional<QUuid> groupID;
        QList<ArrivalQueueRow> items;
    };

    explicit QueueTrayModel(QObject *parent = nullptr) : QObject(parent) {}

    // Answers whether anything changed; an equal push notifies nobody.
    bool setQueue(const QList<ArrivalQueueRow> &rows, const std::optional<QSet<QUuid>> &picking);
    void setActions(ArrivalQueueActions actions) { m_actions = std::move(actions); }
    const QList<ArrivalQueueRow> &rows() const { return m_rows; }
    const ArrivalQueueActions &actions() const { return m_actions; }
    std::optional<ArrivalQueueRow> row(const QUuid &id) const;

    static QList<Section> sectionsOf(const QList<ArrivalQueueRow> &rows);
    // Sections within the row limit (5, or 12 expanded); a cut group stays a group.
    static QList<Section> visibleSections(const QList<Section> &sections, int limit);
    static QString headerText(const QList<ArrivalQueueRow> &rows);

    bool shown() const { return !m_rows.isEmpty(); }
    int count() const { return int(m_rows.size()); }
    QString headerText() const { return headerText(m_rows); }
    bool picking() const { return m_picking.has_value(); }
    int pickCount() const { return m_picking ? int(m_picking->size()) : 0; }
    bool expanded() const { return m_expanded; }
    // Expanding only ever opens the list; the next tray starts collapsed.
    void setExpanded(bool expanded);
    int limit() const { return m_expanded ? 12 : 5; }
    int hiddenCount() const { return std::max(0, count() - limit()); }
    QString overflowText() const;
    QVariantList sections() const;
    QString hoveredPath() const;

    // The pointer entered (or left) a row.
    Q_INVOKABLE void rowHovered(const QString &id, bool inside);

    Q_INVOKABLE void sortFirst(const QString &id);
    Q_INVOKABLE void beginPicking(const QString &id);
    Q_INVOKABLE void togglePick(const QString &id);
    Q_INVOKABLE void commitPicking();
    Q_INVOKABLE void cancelPicking();
    Q_INVOKABLE void groupAll();
    Q_INVOKABLE void ungroup(const QString &groupId);
    Q_INVOKABLE void remove(const QString &id);
    Q_INVOKABLE void clear();
    // A queue row dropped on another row, or on the banner card.
    Q_INVOKABLE bool reorder(const QString &draggedId, const QString &targetId);
    Q_INVOKABLE bool addToCurrent(const QString &draggedId);
    Q_INVOKABLE void dragChanged(bool active);

signals:
    void changed();
    void hoveredPathChanged();

private:
    QList<ArrivalQueueRow> m_rows;
    std::optional<QSet<QUuid>> m_picking;
    ArrivalQueueActions m_actions;
    bool m_expanded = false;
    std::optional<QUuid> m_hovered;
};

} // namespace quimo
