#include "DragCopyFooterModel.h"
#include "FileCopyDrag.h"
#include "DesktopDrag.h"
#include "DragInNextTurn.h"

#include "arrival/DetectedFile.h"
#include "core/Log.h"
#include "core/UserDefaults.h"
#include "ui/design/NameDisplay.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quimo {

DragCopyFooterModel::DragCopyFooterModel(QObject *parent) : KeyedListModel(parent)
{
    m_lastEnabled = enabled();
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        if (key != DragCopyCoordinator::kEnabledKey)
            return;
        const bool now = enabled();
        if (now == m_lastEnabled)
            return;
        m_lastEnabled = now;
        // The coordinator starts or cancels every preparation; the footer
        // shows or hides with the setting.
        if (m_coordinator)
            m_coordinator->refreshPreference();
        emit enabledChanged();
        emit contentChanged();
    });
}

void DragCopyFooterModel::setCoordinator(QObject *coordinator)
{
    auto *typed = qobject_cast<DragCopyCoordinator *>(coordinator);
    if (typed == m_coordinator)
        return;
    if (m_coordinator)
        disconnect(m_coordinator, nullptr, this, nullptr);
    m_coordinator = typed;
    if (m_coordinator) {
        connect(m_coordinator, &DragCopyCoordinator::itemsChanged, this, &DragCopyFooterModel::rebuild);
        m_coordinator->refreshPreference(); // the footer is shown
    }
    rebuild();
    emit coordinatorChanged();
}

bool DragCopyFooterModel::enabled() const
{
    return DragCopyCoordinator::enabled();
}

void DragCopyFooterModel::setEnabled(bool on)
{
    UserDefaults::standard().setValue(DragCopyCoordinator::kEnabledKey, on);
}

bool DragCopyFooterModel::shown() const
{
    return enabled() && m_coordinator && !m_coordinator->items().isEmpty();
}

QString DragCopyFooterModel::sizeLimitText() const
{
    if (m_overLimit.size() == 1)
        return DragCopyFailure::kTooLarge;
    return QStringLiteral("Drag a copy unavailable \u00b7 %1 files exceed 1 GB").arg(m_overLimit.size());
}

QString DragCopyFooterModel::sizeLimitNames() const
{
    QStringList names;
    for (const auto &item : m_overLimit)
        names << NameDisplay::text(item->url.fileName());
    return names.join(QStringLiteral(", "));
}

int DragCopyFooterModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DragCopyFooterModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const DragCopyCoordinator::Item &item = *m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return item.id.toString(QUuid::WithoutBraces);
    case FilenameRole:
        return item.url.fileName();
    case ExtensionRole:
        return item.fileExtension; // a folder's is empty, whatever its name says
    case StatusRole:
        return item.status;
    case ReadyRole:
        return item.snapshot != nullptr;
    case StagedUrlRole:
        return item.snapshot ? QUrl::fromLocalFile(item.snapshot->url()) : QUrl();
    case TooltipRole:
        return item.snapshot ? kReadyTooltip : item.status;
    default:
        return {};
    }
}

QHash<int, QByteArray> DragCopyFooterModel::roleNames() const
{
    return {{IdRole, "itemId"},   {FilenameRole, "filename"},   {ExtensionRole, "fileExtension"}, {StatusRole, "status"},
            {ReadyRole, "ready"}, {StagedUrlRole, "stagedUrl"}, {TooltipRole, "tooltip"}};
}

std::shared_ptr<DragCopySnapshot> DragCopyFooterModel::snapshotAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    return m_rows.at(row)->snapshot;
}

QMimeData *DragCopyFooterModel::dragPayload(int row) const
{
    const auto snapshot = snapshotAt(row);
    if (!snapshot)
        return nullptr;
    return FileCopyDrag::payload(snapshot->url());
}

void DragCopyFooterModel::startDrag(int row)
{
    auto snapshot = snapshotAt(row);
    if (!snapshot || m_dragging)
        return;
    // The drag holds the copy for as long as it runs, even when the row goes.
    snapshot->exported();
    m_dragging = true;
    emit draggingChanged();
    emit copyDragChanged(true);
    // The group's files may change during the drag and the rows be made
    // again, deleting the one whose handler asked for it.
    QString path = snapshot->url();
    runDragInNextTurn(this, [this, snapshot = std::move(snapshot), path = std::move(path)]() mutable {
        run(std::move(snapshot), std::move(path));
    });
}

void DragCopyFooterModel::run(std::shared_ptr<DragCopySnapshot> snapshot, QString path)
{
    // Without the file's name: the log says what the banner did, not what it held.
    Log::info(QStringLiteral("Banner"), QStringLiteral("copy drag begins"));
    // The copy stays held until the program it was dropped on has read it,
    // which may be after the drag returns.
    runCopyDrag(runDrag, FileCopyDrag::payload(path), snapshot);
    Log::info(QStringLiteral("Banner"), QStringLiteral("copy drag ended"));
    snapshot->exported();
    m_dragging = false;
    emit draggingChanged();
    emit copyDragChanged(false);
}

void DragCopyFooterModel::copyToClipboard(int row)
{
    const auto snapshot = snapshotAt(row);
    if (!snapshot)
        return;
    snapshot->exported();
    QGuiApplication::clipboard()->setMimeData(FileCopyDrag::payload(snapshot->url()));
}

void DragCopyFooterModel::rebuild()
{
    decltype(m_rows) rows;
    decltype(m_overLimit) overLimit;
    if (m_coordinator) {
        for (const auto &item : m_coordinator->items())
            (item->exceedsSizeLimit ? overLimit : rows).append(item);
    }
    m_overLimit = std::move(overLimit);
    // A file that stays keeps its row, its status told as a change of data.
    follow(
        m_rows, std::move(rows), [](const DragCopyCoordinator::ItemPtr &item) { return item.get(); },
        [](DragCopyCoordinator::ItemPtr &, DragCopyCoordinator::ItemPtr &&) { return true; }, [](const auto &) {},
        [](const auto &) {});
    emit contentChanged();
}

} // namespace quimo
