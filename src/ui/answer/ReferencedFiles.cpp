/*
 * Keeps the list of files named by an answer and turns it into row maps for QML, with lookup and
 * undo state held beside the items under their ids and hover under a content key. Setting a list
 * starts a lookup per item; a result still wanted lands in m_resolved and emits changed, which
 * also rechecks the hovered path. An undo marks its row pending, awaits the owner's action, then
 * finds the row again by its key, since a redraw may have given it a new id. Two counters turn
 * late results away: one moves at every list set, the other when the answer changes.
 */
#include "ReferencedFiles.h"

#include "AnswerFiles.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace quimo {

// Empty pieces are skipped, so "/a/b/c/d" counts four and becomes "b/c/d" without its leading
// slash, while "/a/b/c" counts three and comes back as given, slash included.
QString shortenLocation(const QString &path)
{
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() >= 4)
        return pieces.mid(pieces.size() - 3).join(QLatin1Char('/'));
    return path;
}

ReferencedFilesModel::ReferencedFilesModel(QObject *parent) : QObject(parent)
{
    // A place found, a move put back or a new list can change what Space previews.
    connect(this, &ReferencedFilesModel::changed, this, &ReferencedFilesModel::noteHoveredPath);
}

void ReferencedFilesModel::setItems(QList<ReferencedFileItem> items, Actions actions, int collapsedCap, int expandedCap,
                                    quintptr answer)
{
    // Two lists both set with answer 0 count as different answers, so nothing is carried between
    // them.
    const bool sameAnswer = answer != 0 && answer == m_answer;
    // Must be read while m_items still holds the old list: the ids in the three sets below mean
    // something only through these keys.
    const QHash<QUuid, QString> oldKeys = rowKeys();
    const QSet<QUuid> undone = std::exchange(m_undone, {});
    const QSet<QUuid> pending = std::exchange(m_pending, {});
    const QHash<QUuid, std::optional<QString>> resolved = std::exchange(m_resolved, {});
    m_items = std::move(items);
    m_actions = std::move(actions);
    m_collapsedCap = collapsedCap;
    m_expandedCap = expandedCap;
    m_answer = answer;
    if (sameAnswer) {
        // State travels from old id to key to new id. A row whose key is missing from the new list
        // loses its state here.
        for (auto it = oldKeys.cbegin(); it != oldKeys.cend(); ++it) {
            const std::optional<QUuid> now = idOfKey(it.value());
            if (!now)
                continue;
            if (undone.contains(it.key()))
                m_undone.insert(*now);
            if (pending.contains(it.key()))
                m_pending.insert(*now);
            // Carries over the last known place, so the row keeps its path until the lookup
            // started below answers again.
            if (const auto place = resolved.constFind(it.key()); place != resolved.cend())
                m_resolved.insert(*now, *place);
        }
    } else {
        // A redraw for the same answer leaves the list expanded. For another answer it collapses,
        // and the raised counter makes an undo still running for the old list end without touching
        // this one.
        m_expanded = false;
        ++m_listGeneration;
    }
    // Has to follow the replacement of m_items, because the test passed in looks keys up among the
    // new rows.
    m_hovered.redrawn([this](const QString &key) { return idOfKey(key).has_value(); });
    resolveAll();
    emit changed();
}

QHash<QUuid, QString> ReferencedFilesModel::rowKeys() const
{
    QHash<QUuid, QString> keys;
    QHash<QString, int> seen;
    for (const ReferencedFileItem &item : m_items) {
        QStringList parts{QString::number(int(item.kind)), item.displayName, item.oldDisplayName.value_or(QString())};
        if (item.moved)
            parts << item.moved->from << item.moved->to
                  << (item.moved->historyEntryId ? item.moved->historyEntryId->toString() : QString());
        if (item.renamed)
            parts << item.renamed->from << item.renamed->path.value_or(QString());
        // The null character keeps neighbouring fields apart: "ab" with "c" and "a" with "bc" give
        // different keys. Two identical rows end in 0 and 1, so a redraw must list such rows in
        // the same order for each to keep its own state.
        QString key = parts.join(QChar(0));
        // Two rows alike in every field are told apart by their order.
        key += QChar(0) + QString::number(seen[key]++);
        keys.insert(item.id, key);
    }
    return keys;
}

std::optional<QUuid> ReferencedFilesModel::idOfKey(const QString &key) const
{
    // The key map is rebuilt and scanned at each call, which suits a short list; the count at the
    // end of a key keeps two rows from sharing one.
    const QHash<QUuid, QString> keys = rowKeys();
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        if (it.value() == key)
            return it.key();
    return std::nullopt;
}

QString ReferencedFilesModel::hoveredPath() const
{
    const std::optional<QUuid> id = m_hovered.key() ? idOfKey(*m_hovered.key()) : std::nullopt;
    if (!id || m_undone.contains(*id))
        return QString();
    // A lookup that has not answered and one that found nothing both end as an empty string.
    return m_resolved.value(*id).value_or(QString());
}

void ReferencedFilesModel::rowHovered(const QString &id, bool inside)
{
    // A row of a list drawn before this one is no longer known: its leaving
    // says nothing about the rows drawn now.
    const QString key = rowKeys().value(QUuid(id));
    // A real key is never empty, as it holds at least the kind number and separators, so empty
    // means the id is not in the current list.
    if (key.isEmpty())
        return;
    m_hovered.moved(key, inside);
    noteHoveredPath();
}

void ReferencedFilesModel::noteHoveredPath()
{
    if (m_hovered.report(hoveredPath()))
        emit hoveredPathChanged();
}

namespace {

// Parameters are taken by value because the coroutine outlives the loop that starts it, and
// references into m_items would dangle after the next setItems. The model is held by QPointer
// since it may be destroyed while the lookup runs; the place is then dropped.
QCoro::Task<void> resolveOne(QPointer<ReferencedFilesModel> self, ReferencedFileItem item,
                             std::function<std::optional<QString>(const ReferencedFileItem &)> resolve,
                             std::function<void(ReferencedFilesModel *, std::optional<QString>)> deliver)
{
    auto task = AnswerFileAccess::run([item, resolve] { return resolve(item); });
    std::optional<QString> place = co_await task;
    if (self)
        deliver(self, std::move(place));
}

} // namespace

void ReferencedFilesModel::resolveAll()
{
    // Raised before the check for a resolve action, so that a list without lookups also turns away
    // answers still on their way for the previous one.
    const quint64 generation = ++m_generation;
    if (!m_actions.resolve)
        return;
    for (const ReferencedFileItem &item : std::as_const(m_items)) {
        const QUuid id = item.id;
        resolveOne(this, item, m_actions.resolve, [generation, id](ReferencedFilesModel *self, std::optional<QString> place) {
            if (self->m_generation != generation)
                return; // the list was replaced meanwhile
            // Stored even when no place was found. Rows fill in one at a time, with a changed
            // signal per answer.
            self->m_resolved.insert(id, std::move(place));
            emit self->changed();
        });
    }
}

std::optional<QString> ReferencedFilesModel::resolvedPath(const QUuid &id) const
{
    return m_resolved.value(id);
}

QList<ReferencedFileItem> ReferencedFilesModel::visibleItems() const
{
    const int count = int(m_items.size());
    if (m_collapsedCap >= count)
        return m_items;
    // With caps of 4 and 10, 7 items show 4, or all 7 once expanded. 12 items show 4 in either
    // state, because expanding here could not reach the end of the list.
    const int limit = m_expanded && m_expandedCap >= count ? std::min(m_expandedCap, count) : m_collapsedCap;
    return m_items.mid(0, limit);
}

QString ReferencedFilesModel::expandKind() const
{
    const int count = int(m_items.size());
    // These comparisons must stay in step with visibleItems. With caps of 4 and 10, 4 items need
    // no extra row, 7 offer "expand" until expanded, and 12 give "app" whatever m_expanded says.
    if (m_collapsedCap >= count)
        return QString();
    if (m_expandedCap < count)
        return QStringLiteral("app");
    return m_expanded ? QString() : QStringLiteral("expand");
}

QString ReferencedFilesModel::expandLabel() const
{
    const QString kind = expandKind();
    if (kind == QLatin1String("app"))
        return QStringLiteral("View the rest in app");
    // Seven items with a cap of 4 read "Show 3 more".
    if (kind == QLatin1String("expand"))
        return QStringLiteral("Show %1 more").arg(m_items.size() - m_collapsedCap);
    return QString();
}

namespace {
QString realNameBehind(const QString &label, const std::optional<QString> &place)
{
    if (!place || place->isEmpty())
        return {};
    // A label "Lease" over a place ending in "scan-004.pdf" gives "scan-004.pdf"; when the two
    // match exactly there is nothing to add.
    const QString name = QFileInfo(*place).fileName();
    return name == label ? QString() : name;
}
} // namespace

QVariantList ReferencedFilesModel::rows() const
{
    QVariantList out;
    for (const ReferencedFileItem &item : visibleItems()) {
        const bool undone = m_undone.contains(item.id);
        const bool pending = m_pending.contains(item.id);
        QString kind;
        switch (item.kind) {
        case ReferencedFileKind::found: kind = QStringLiteral("found"); break;
        case ReferencedFileKind::moved: kind = QStringLiteral("moved"); break;
        case ReferencedFileKind::renamed: kind = QStringLiteral("renamed"); break;
        }
        const auto place = m_resolved.value(item.id);
        // Pending is tested before undone for the status text, and either one withdraws the undo
        // offer. The maps are snapshots, so a later change of state reaches the view through a
        // fresh read after changed.
        out.append(QVariantMap{
            {QStringLiteral("id"), item.id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("kind"), kind},
            {QStringLiteral("name"), item.displayName},
            {QStringLiteral("oldName"), item.oldDisplayName.value_or(QString())},
            {QStringLiteral("pathText"), item.pathText},
            {QStringLiteral("undone"), undone},
            {QStringLiteral("pending"), pending},
            {QStringLiteral("canUndo"), bool(m_actions.undo) && item.undoable() && !undone && !pending},
            {QStringLiteral("status"), pending ? QStringLiteral("undoing…") : undone ? QStringLiteral("undone") : kind},
            {QStringLiteral("resolvedPath"), place.value_or(QString())},
            // The name of the file an open reaches, when the service's label says otherwise.
            {QStringLiteral("realName"), realNameBehind(item.displayName, place)},
        });
    }
    return out;
}

// Searches the whole list, hidden rows included. The pointer goes into m_items and is good only
// until the list is replaced.
const ReferencedFileItem *ReferencedFilesModel::find(const QString &id) const
{
    const QUuid uuid(id);
    for (const ReferencedFileItem &item : m_items) {
        if (item.id == uuid)
            return &item;
    }
    return nullptr;
}

void ReferencedFilesModel::open(const QString &id)
{
    if (const auto *item = find(id); item && m_actions.open)
        m_actions.open(*item);
}

void ReferencedFilesModel::reveal(const QString &id)
{
    if (const auto *item = find(id); item && m_actions.reveal)
        m_actions.reveal(*item);
}

void ReferencedFilesModel::expand()
{
    // The owner takes over here, and m_expanded stays as it was.
    if (expandKind() == QLatin1String("app")) {
        if (m_actions.viewRestInApp)
            m_actions.viewRestInApp();
        return;
    }
    if (m_expanded)
        return;
    m_expanded = true;
    emit changed();
}

void ReferencedFilesModel::undo(const QString &id)
{
    const auto *item = find(id);
    // One undo at a time for the whole list.
    if (!item || !m_actions.undo || !item->undoable() || !m_pending.isEmpty() || m_undone.contains(item->id))
        return;
    // Set before the action starts, so a second call made while it runs is turned away by the
    // check above.
    m_pending.insert(item->id);
    emit changed();
    runUndo(*item);
}

QCoro::Task<void> ReferencedFilesModel::runUndo(ReferencedFileItem item)
{
    QPointer<ReferencedFilesModel> self(this);
    // The generation and the key are taken before the await, while the item's id still matches a
    // row. Afterwards the members may describe another list.
    const quint64 generation = m_listGeneration;
    const QString key = rowKeys().value(item.id);
    auto task = m_actions.undo(item);
    const bool undone = co_await task;
    // The pointer is tested first, as a destroyed model has no counter to read. A new answer's
    // list began with no pending rows, so this result has nothing to update there.
    if (!self || self->m_listGeneration != generation)
        co_return;
    // The list may have been drawn again meanwhile, its row under a new id.
    const std::optional<QUuid> id = self->idOfKey(key);
    // No pending mark is left behind in this case, since setItems carries marks over only for rows
    // it could match.
    if (!id)
        co_return;
    // A failed undo just clears the pending mark, after which the row can offer undo again.
    if (undone)
        self->m_undone.insert(*id);
    self->m_pending.remove(*id);
    emit self->changed();
}

} // namespace quimo
