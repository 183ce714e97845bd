/*
 * Presents the Finder sort request held by the engine as sheet properties, and sends confirm or
 * cancel back through the same door. The request is read afresh at each call, and the engine's
 * handoff changes are passed on as this object's own changed signal.
 */
#include "FinderSortConfirmation.h"

#include "arrival/NotificationEngine.h"
#include "ui/design/PathText.h"

namespace quimo {

FinderSortConfirmation::FinderSortConfirmation(NotificationEngine &engine, QObject *parent)
    : QObject(parent), m_door(engine)
{
    connect(&engine, &NotificationEngine::changed, this, [this](NotificationEngine::Concern concern) {
        // Other concerns are left out, so unrelated engine changes do not make the sheet read
        // everything again.
        if (concern == NotificationEngine::Concern::handoff)
            emit changed();
    });
}

bool FinderSortConfirmation::presented() const
{
    return m_door.handoffRequest().pendingFinderSortRequest().has_value();
}

QStringList FinderSortConfirmation::paths() const
{
    const auto &request = m_door.handoffRequest().pendingFinderSortRequest();
    // Without a request the list is empty, so entries has no rows and the count reads "0 files".
    return request ? request->paths : QStringList();
}

QString FinderSortConfirmation::fileName(const QString &path)
{
    return PathText::lastComponent(path);
}

QVariantList FinderSortConfirmation::entries() const
{
    QVariantList out;
    for (const QString &path : paths())
        out.append(QVariantMap{{QStringLiteral("name"), fileName(path)}, {QStringLiteral("path"), path}});
    return out;
}

QString FinderSortConfirmation::countText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

QString FinderSortConfirmation::countText() const
{
    return countText(paths().size());
}

QString FinderSortConfirmation::error() const
{
    // A missing error and an empty one look alike here; hasError tells them apart.
    return m_door.handoffRequest().finderRequestError().value_or(QString());
}

bool FinderSortConfirmation::hasError() const
{
    return m_door.handoffRequest().finderRequestError().has_value();
}

void FinderSortConfirmation::confirm()
{
    m_door.confirmFinderSortRequest();
}

void FinderSortConfirmation::cancel()
{
    // A sheet may close after its request is already gone, and then no cancel is sent.
    if (m_door.handoffRequest().pendingFinderSortRequest())
        m_door.cancelFinderSortRequest();
}

} // namespace quimo
