/*
 * Turns each queue push into the sections and rows the tray draws, and hands the tray's controls
 * on to the engine's callbacks. A push or an expansion first stores its state, then refreshShown
 * has shownSections compute the wanted list from it and merges that by key into m_shown, which
 * data and sections read. The state must therefore be set before refreshShown runs, and changed is
 * emitted after it. The control methods leave the rows alone: their effect shows once setQueue
 * brings new ones.
 */
#include "QueueTrayModel.h"

#include <QHash>
#include <QVariantMap>

#include <algorithm>

namespace quimo {

namespace {
// Text that is no valid UUID gives a null id, which reorder and addToCurrent test for.
QUuid idOf(const QString &text) { return QUuid::fromString(text); }
// The same brace-less form as the drag source's activeId, so the two compare equal as strings.
QString textOf(const QUuid &id) { return id.toString(QUuid::WithoutBraces); }
QString pathOf(const ArrivalQueueRow &row)
{
    // A row whose URL is missing or not a local file yields "", which hoveredPath passes on as no
    // file.
    return row.sourceURL && row.sourceURL->isLocalFile() ? row.sourceURL->toLocalFile() : QString();
}
} // namespace

bool QueueTrayModel::setQueue(const QList<ArrivalQueueRow> &rows, const std::optional<QSet<QUuid>> &picking)
{
    if (rows == m_rows && picking == m_picking)
        return false;
    // Taken while m_rows still holds the old queue, because hoveredPath looks the row up there.
    // The comparison at the end then also catches a hovered row that stayed but whose file moved.
    const QString hovered = hoveredPath();
    m_rows = rows;
    m_picking = picking;
    // The one place the tray collapses again, since setExpanded ignores false. It has to come
    // before refreshShown, which takes the row limit from it.
    if (m_rows.isEmpty())
        m_expanded = false;
    // Without the reset, the same id coming back in a later push would count as hovered with no
    // pointer on it.
    if (m_hovered && !row(*m_hovered))
        m_hovered.reset(); // the row went while under the pointer
    refreshShown();
    emit changed();
    if (hoveredPath() != hovered)
        emit hoveredPathChanged();
    return true;
}

QString QueueTrayModel::hoveredPath() const
{
    const auto hovered = m_hovered ? row(*m_hovered) : std::nullopt;
    return hovered ? pathOf(*hovered) : QString();
}

void QueueTrayModel::rowHovered(const QString &id, bool inside)
{
    const QUuid rowId = idOf(id);
    const QString before = hoveredPath();
    // Entering row B may be reported before leaving row A. B then replaces A, and A's late leave
    // is ignored because it no longer matches.
    if (inside)
        m_hovered = rowId;
    else if (m_hovered == rowId)
        m_hovered.reset();
    if (hoveredPath() != before)
        emit hoveredPathChanged();
}

// Returns a copy, so what a caller holds outlives the next push.
std::optional<ArrivalQueueRow> QueueTrayModel::row(const QUuid &id) const
{
    for (const ArrivalQueueRow &r : m_rows) {
        if (r.id == id)
            return r;
    }
    return std::nullopt;
}

// A group that is down to one waiting file is that file alone: it arrives
// on the banner as one, and is shown as one here.
static QHash<QUuid, int> groupSizes(const QList<ArrivalQueueRow> &rows)
{
    QHash<QUuid, int> sizes;
    for (const ArrivalQueueRow &row : rows)
        if (row.groupID)
            ++sizes[*row.groupID];
    return sizes;
}

// Joins only neighbours: rows of group g, g, none, g become three sections of 2, 1 and 1 rows, the
// last still marked as g because the group counts 3 in the whole queue. A section takes the id of
// its first row.
QList<QueueTrayModel::Section> QueueTrayModel::sectionsOf(const QList<ArrivalQueueRow> &rows)
{
    const QHash<QUuid, int> sizes = groupSizes(rows);
    QList<Section> sections;
    for (const ArrivalQueueRow &row : rows) {
        const std::optional<QUuid> group = row.groupID && sizes.value(*row.groupID) > 1 ? row.groupID : std::nullopt;
        if (group && !sections.isEmpty() && sections.last().groupID == group) {
            sections.last().items << row;
            continue;
        }
        sections << Section{row.id, group, {row}};
    }
    return sections;
}

// The limit counts rows, not sections: with limit 5, sections of 3, 4 and 1 rows come out as 3 and
// 2, and the third is left out.
QList<QueueTrayModel::Section> QueueTrayModel::visibleSections(const QList<Section> &sections, int limit)
{
    QList<Section> visible;
    qsizetype budget = limit;
    for (const Section &section : sections) {
        if (budget < 1)
            break;
        Section cut = section;
        if (cut.items.size() > budget)
            cut.items = cut.items.mid(0, budget);
        budget -= cut.items.size();
        visible << cut;
    }
    return visible;
}

// Counts groups, not runs, so a group split by another row counts once. Four rows, three of them
// in one group, read "4 waiting · 1 group".
QString QueueTrayModel::headerText(const QList<ArrivalQueueRow> &rows)
{
    const QHash<QUuid, int> sizes = groupSizes(rows);
    const qsizetype groups = std::count_if(sizes.cbegin(), sizes.cend(), [](int size) { return size > 1; });
    QString text = QStringLiteral("%1 waiting").arg(rows.size());
    if (groups > 0)
        text += QStringLiteral(" \u00B7 %1 group%2").arg(groups).arg(groups == 1 ? "" : "s");
    return text;
}

void QueueTrayModel::setExpanded(bool expanded)
{
    if (!expanded || m_expanded)
        return;
    m_expanded = true;
    refreshShown();
    emit changed();
}

// With 14 rows waiting this says 9 more while collapsed (limit 5) and 2 more once expanded (limit
// 12).
QString QueueTrayModel::overflowText() const
{
    if (m_expanded)
        return QStringLiteral("+ %1 more in the inbox").arg(hiddenCount());
    return QStringLiteral("+ %1 more").arg(hiddenCount());
}

QList<QueueTrayModel::Shown> QueueTrayModel::shownSections() const
{
    QList<Shown> shown;
    QHash<QUuid, int> runsOfGroup;
    const QUuid first = m_rows.isEmpty() ? QUuid() : m_rows.first().id;
    for (const Section &section : visibleSections(sectionsOf(m_rows), limit())) {
        const bool grouped = section.groupID.has_value();
        QList<QVariantMap> rows;
        for (const ArrivalQueueRow &row : section.items) {
            // Downloading wins over next; a grouped row leaves "next" to its header.
            QString caption;
            if (row.isDownloading)
                caption = QStringLiteral("downloading\u2026");
            else if (!grouped && row.id == first)
                caption = QStringLiteral("next");
            // setRows compares these maps whole, so a change in one value is enough to update the
            // row.
            rows << QVariantMap{{QStringLiteral("id"), textOf(row.id)},
                                {QStringLiteral("filename"), row.filename},
                                {QStringLiteral("fileExtension"), row.fileExtension},
                                {QStringLiteral("caption"), caption},
                                {QStringLiteral("downloading"), row.isDownloading},
                                {QStringLiteral("picked"), m_picking && m_picking->contains(row.id)},
                                {QStringLiteral("path"), pathOf(row)}};
        }
        // The run number keeps two runs of one group apart, as "g:<id>#0" and "g:<id>#1"; without
        // it they would share a key.
        const QString key = grouped ? QStringLiteral("g:%1#%2").arg(textOf(*section.groupID)).arg(runsOfGroup[*section.groupID]++)
                                    : QStringLiteral("r:") + textOf(section.id);
        const QVariantMap head{{QStringLiteral("id"), textOf(section.id)},
                               {QStringLiteral("groupId"), grouped ? textOf(*section.groupID) : QString()},
                               {QStringLiteral("isNext"), section.id == first},
                               {QStringLiteral("size"), int(rows.size())}};
        shown << Shown{key, head, std::move(rows)};
    }
    return shown;
}

void QueueTrayModel::refreshShown()
{
    // A kept section reports a change only when its head differs, as its nested model handles its
    // own rows. The fresh rows go to that model before being moved from. A dropped model is
    // deleted later, from the event loop, since delegates may still be using it.
    follow(
        m_shown, shownSections(), [](const Shown &section) { return section.key; },
        [](Shown &kept, Shown &&fresh) {
            kept.model->setRows(fresh.rows);
            kept.rows = std::move(fresh.rows);
            if (kept.head == fresh.head)
                return false;
            kept.head = std::move(fresh.head);
            return true;
        },
        [this](Shown &section) {
            // Parented to the tray, so models still shown are freed with it.
            section.model = new QueueTraySectionRows(this);
            section.model->setRows(section.rows);
        },
        [](const Shown &section) { section.model->deleteLater(); });
}

QVariant QueueTrayModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const Shown &section = m_shown.at(index.row());
    if (role == HeadRole)
        return section.head;
    if (role == SectionRowsRole)
        return QVariant::fromValue<QObject *>(section.model);
    return {};
}

QVariantList QueueTrayModel::sections() const
{
    QVariantList result;
    for (const Shown &section : m_shown) {
        QVariantMap map = section.head;
        // Works on a copy of the head, so the list's own head keeps its size.
        map.remove(QStringLiteral("size"));
        map.insert(QStringLiteral("rows"), QVariantList(section.rows.cbegin(), section.rows.cend()));
        result << map;
    }
    return result;
}

// Matches rows by id; an identical map reports no change, which leaves that row alone.
void QueueTraySectionRows::setRows(QList<QVariantMap> rows)
{
    follow(
        m_rows, std::move(rows), [](const QVariantMap &row) { return row.value(QStringLiteral("id")).toString(); },
        [](QVariantMap &kept, QVariantMap &&fresh) {
            if (kept == fresh)
                return false;
            kept = std::move(fresh);
            return true;
        },
        [](const QVariantMap &) {}, [](const QVariantMap &) {});
}

QVariant QueueTraySectionRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || role != RowRole)
        return {};
    return m_rows.at(index.row());
}

void QueueTrayModel::sortFirst(const QString &id)
{
    if (m_actions.sortFirst)
        m_actions.sortFirst(idOf(id));
}

void QueueTrayModel::beginPicking(const QString &id)
{
    if (m_actions.beginPicking)
        m_actions.beginPicking(idOf(id));
}

void QueueTrayModel::togglePick(const QString &id)
{
    // A toggle arriving after picking has ended is dropped here.
    if (m_picking && m_actions.togglePick)
        m_actions.togglePick(idOf(id));
}

void QueueTrayModel::commitPicking()
{
    if (m_actions.commitPicking)
        m_actions.commitPicking();
}

void QueueTrayModel::cancelPicking()
{
    if (m_actions.cancelPicking)
        m_actions.cancelPicking();
}

void QueueTrayModel::groupAll()
{
    if (m_actions.groupAll)
        m_actions.groupAll();
}

void QueueTrayModel::ungroup(const QString &groupId)
{
    if (m_actions.ungroup)
        m_actions.ungroup(idOf(groupId));
}

void QueueTrayModel::remove(const QString &id)
{
    if (m_actions.remove)
        m_actions.remove(idOf(id));
}

void QueueTrayModel::clear()
{
    if (m_actions.clear)
        m_actions.clear();
}

bool QueueTrayModel::reorder(const QString &draggedId, const QString &targetId)
{
    // Refused while files are being picked; otherwise the answer is the engine's own.
    if (m_picking || !m_actions.reorder)
        return false;
    const QUuid dragged = idOf(draggedId);
    const QUuid target = idOf(targetId);
    if (dragged.isNull() || target.isNull())
        return false;
    return m_actions.reorder(dragged, target);
}

bool QueueTrayModel::addToCurrent(const QString &draggedId)
{
    const QUuid dragged = idOf(draggedId);
    if (dragged.isNull() || !m_actions.addToCurrent)
        return false;
    return m_actions.addToCurrent(dragged);
}

// The drag source calls this with true before its drag is scheduled and with false after it ends.
void QueueTrayModel::dragChanged(bool active)
{
    if (m_actions.dragChanged)
        m_actions.dragChanged(active);
}

} // namespace quimo
