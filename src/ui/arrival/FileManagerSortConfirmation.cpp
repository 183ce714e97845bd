/*
 * Presents the file-manager sort request held by the engine as properties for a sheet, and sends
 * the user's answer back through the same door. Nothing is cached: the getters read the request,
 * the refusal reasons and the error at the time of the call. They share one notify signal, passed
 * on from the engine's handoff changes. Reasons belong to files by index, which ties the row
 * texts, the refused count and the error line together.
 */
#include "FileManagerSortConfirmation.h"

#include "arrival/NotificationEngine.h"
#include "core/AppPaths.h"
#include "ui/design/NameDisplay.h"
#include "ui/design/PathText.h"

namespace quimo {

// The engine is held by reference and must outlive this object.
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

QString FileManagerSortConfirmation::refusal(qsizetype index) const
{
    const QStringList &reasons = m_door.handoffRequest().refusals();
    const QStringList all = paths();
    // The reasons may be fewer than the paths: a file past their end, or with an empty reason,
    // counts as not refused. The index is tested against the upper end only, so callers pass zero
    // or more.
    if (index >= reasons.size() || index >= all.size() || reasons[index].isEmpty())
        return {};
    return FileManagerSortRequest::namedReason(reasons[index], NameDisplay::text(fileName(all[index])));
}

QVariantList FileManagerSortConfirmation::entries() const
{
    QVariantList out;
    const QStringList all = paths();
    for (qsizetype i = 0; i < all.size(); ++i)
        out.append(QVariantMap{{QStringLiteral("name"), fileName(all[i])},
                               {QStringLiteral("path"), shownPath(all[i])},
                               {QStringLiteral("refusal"), refusal(i)}});
    return out;
}

int FileManagerSortConfirmation::refusedCount() const
{
    int count = 0;
    // The test adds 1 or 0, so reasons of "", "locked" and "" count as one.
    for (const QString &reason : m_door.handoffRequest().refusals())
        count += !reason.isEmpty();
    return count;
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
    const QString text = m_door.handoffRequest().fileManagerRequestError().value_or(QString());
    const int refused = refusedCount();
    // With no file refused on its own account, the engine's text passes through unchanged, or as
    // an empty string when there is none.
    if (refused == 0)
        return text;
    // Each refused file's reason is drawn under it on the list, so this line
    // says only what became of the request and no reason reads twice. The
    // general line stays beside a file the list names no reason for.
    QStringList named;
    // Holds the same wording the rows show, because the filter below drops a line only when it
    // matches exactly.
    for (qsizetype i = 0; i < paths().size(); ++i)
        named << refusal(i);
    QStringList lines;
    // With one of three files refused, the engine's other lines stay and the closing line follows
    // them. With all three refused, its text is left out and the closing line stands alone.
    if (refused < paths().size())
        for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!named.contains(line))
                lines << line;
    const QString done = asking() ? QStringLiteral("attached") : QStringLiteral("sorted");
    lines << (refused == 1 ? QStringLiteral("The file marked above can\u2019t be %1.").arg(done)
                           : QStringLiteral("The %1 files marked above can\u2019t be %2.").arg(refused).arg(done));
    return lines.join(QLatin1Char('\n'));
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
