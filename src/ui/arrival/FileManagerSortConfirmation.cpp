#include "FileManagerSortConfirmation.h"

#include "arrival/NotificationEngine.h"
#include "core/AppPaths.h"
#include "ui/design/PathText.h"

namespace quimo {

FileManagerSortConfirmation::FileManagerSortConfirmation(NotificationEngine &engine, QObject *parent)
    : QObject(parent), m_door(engine)
{
    connect(&engine, &NotificationEngine::changed, this, [this](NotificationEngine::Concern concern) {
        if (concern == NotificationEngine::Concern::handoff)
            emit changed();
    });
}

bool FileManagerSortConfirmation::presented() const
{
    return m_door.handoffRequest().pendingFileManagerSortRequest().has_value();
}

QStringList FileManagerSortConfirmation::paths() const
{
    const auto &request = m_door.handoffRequest().pendingFileManagerSortRequest();
    return request ? request->paths : QStringList();
}

QString FileManagerSortConfirmation::fileName(const QString &path)
{
    return PathText::lastComponent(path);
}

QString FileManagerSortConfirmation::shownPath(const QString &path)
{
    return AppPaths::abbreviateWithTilde(path);
}

QVariantList FileManagerSortConfirmation::entries() const
{
    QVariantList out;
    for (const QString &path : paths())
        out.append(QVariantMap{{QStringLiteral("name"), fileName(path)}, {QStringLiteral("path"), shownPath(path)}});
    return out;
}

QString FileManagerSortConfirmation::countText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

QString FileManagerSortConfirmation::countText() const
{
    return countText(paths().size());
}

QString FileManagerSortConfirmation::error() const
{
    return m_door.handoffRequest().fileManagerRequestError().value_or(QString());
}

bool FileManagerSortConfirmation::hasError() const
{
    return m_door.handoffRequest().fileManagerRequestError().has_value();
}

bool FileManagerSortConfirmation::asking() const
{
    return m_door.handoffRequest().purpose() == FileManagerHandoff::Purpose::ask;
}

void FileManagerSortConfirmation::confirm()
{
    m_door.confirmFileManagerSortRequest();
}

void FileManagerSortConfirmation::cancel()
{
    if (m_door.handoffRequest().pendingFileManagerSortRequest())
        m_door.cancelFileManagerSortRequest();
}

} // namespace quimo
