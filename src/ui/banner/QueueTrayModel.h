#pragma once

#include "arrival/ArrivalQueueTray.h"
#include "ui/design/KeyedListModel.h"

#include <QObject>
#include <QSet>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quimo {

// The rows of one section of the tray, one waiting file each (its `row`:
// {id, filename, fileExtension, caption, picked, downloading, path}), kept in
// place as the queue changes: a file that stays keeps its drawn row.
class QueueTraySectionRows : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the tray")
public:
    enum Role { RowRole = Qt::UserRole + 1 };
    using KeyedListModel::KeyedListModel;

    void setRows(QList<QVariantMap> rows);
    const QList<QVariantMap> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return {{RowRole, "row"}}; }

private:
    QList<QVariantMap> m_rows;
};

// The waiting-files tray under the banner: the rows in queue order cut into
// sections (a run of rows of one group, or a single row), the header and
// footer texts, and the twelve queue actions. The tray never edits the queue;
// every control hands its action to the engine, which pushes new rows back.
// As a list it holds the sections shown, each a `head` ({id, groupId ("" for
// a single row), isNext, size}) and its `sectionRows`; a push changes them in
// place, so a burst that only adds files behind the shown ones makes no row.
class QueueTrayModel : public KeyedListModel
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

    enum Role { HeadRole = Qt::UserRole + 1, SectionRowsRole };

    explicit QueueTrayModel(QObject *parent = nullptr) : KeyedListModel(parent) {}

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_shown.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return {{HeadRole, "head"}, {SectionRowsRole, "sectionRows"}}; }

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
    // A section as shown: `key` names it from one push to the next (a group's
    // run by its group and place among that group's runs, a single row by
    // its file), so that it keeps its delegate while it stays.
    struct Shown {
        QString key;
        QVariantMap head;
        QList<QVariantMap> rows;
        QueueTraySectionRows *model = nullptr;
    };
    QList<Shown> shownSections() const;
    void refreshShown();

    QList<Shown> m_shown;
    QList<ArrivalQueueRow> m_rows;
    std::optional<QSet<QUuid>> m_picking;
    ArrivalQueueActions m_actions;
    bool m_expanded = false;
    std::optional<QUuid> m_hovered;
};

} // namespace quimo
