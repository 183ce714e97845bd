/*
 * Edits a list it does not keep: each change reads the whole list through m_read, alters that
 * copy, hands it back through m_write and then emits changed, so that rows is read again. Chosen
 * folders go from add through addPaths to append, where an entry already listed is dropped. The
 * string made by identity serves both as a row's id and as what remove looks for.
 */
#include "AccessExclusions.h"

#include "files/CanonicalPath.h"

#include "core/AppPaths.h"
#include "store/SettingsManager.h"

#include "FilePicker.h"

#include <QPointer>
#include <QVariantMap>

#include <algorithm>

namespace quimo {

AccessExclusions::AccessExclusions(std::function<List()> read, std::function<void(const List &)> write, QObject *parent)
    : QObject(parent), m_read(std::move(read)), m_write(std::move(write))
{
}

QString AccessExclusions::identity(const FileAccessExclusion &exclusion)
{
    // With volumeID "V1" and relativePath "Work/Old" the identity is "V1:Work/Old", whatever path
    // says; without a relativePath the volumeID plays no part.
    if (!exclusion.relativePath)
        return exclusion.path;
    return exclusion.volumeID.value_or(QString()) + QLatin1Char(':') + *exclusion.relativePath;
}

QVariantList AccessExclusions::rows() const
{
    QVariantList out;
    for (const FileAccessExclusion &exclusion : m_read()) {
        // Empty parts are skipped, so "/data/Private/" gives "Private"; "/" has no part left, and
        // its row shows the path itself as the name.
        const QString name = exclusion.path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
        out.append(QVariantMap{{QStringLiteral("id"), identity(exclusion)},
                               {QStringLiteral("path"), AppPaths::abbreviateWithTilde(exclusion.path)},
                               {QStringLiteral("name"), name.isEmpty() ? exclusion.path : name}});
    }
    return out;
}

void AccessExclusions::setPreviewMode(bool preview)
{
    if (preview == m_preview)
        return;
    m_preview = preview;
    emit changed();
}

void AccessExclusions::add()
{
    if (m_preview) {
        append(FileAccessExclusion{QStringLiteral("~/Documents/Private"), std::nullopt, std::nullopt});
        return;
    }
    // The pointer is a parameter, not a capture: it lives in the coroutine's frame after this
    // temporary lambda is gone. The QPointer turns null if the object is destroyed while the
    // chooser is open.
    [](QPointer<AccessExclusions> self) -> QCoro::Task<void> {
        FilePicker::Request request;
        request.acceptLabel = QStringLiteral("Exclude");
        request.mode = FilePicker::Mode::Folder;
        const FilePicker::Result chosen = co_await FilePicker::choose(std::move(request));
        if (self && chosen)
            self->addPaths(*chosen);
    }(this);
}

void AccessExclusions::addPaths(const QStringList &paths)
{
    for (const QString &path : paths) {
        const QString absolute = SettingsManager::expandedAndStandardized(path);
        if (absolute.isEmpty() || !absolute.startsWith(QLatin1Char('/')))
            continue;
        // A link excludes the folder it resolves to, as a link approves it:
        // the link's own name would keep only that one way in closed.
        append(FileAccessExclusion{CanonicalPath::canonicalize(absolute).value_or(absolute), std::nullopt, std::nullopt});
    }
}

void AccessExclusions::append(FileAccessExclusion exclusion)
{
    // Read afresh for each place: two chosen folders naming one place add one row.
    List list = m_read();
    const QString id = identity(exclusion);
    if (std::ranges::any_of(list, [&](const FileAccessExclusion &e) { return identity(e) == id; }))
        return;
    list.push_back(std::move(exclusion));
    m_write(list);
    // Emitted after the write, so that a slot calling rows reads the new list.
    emit changed();
}

void AccessExclusions::remove(const QString &id)
{
    List list = m_read();
    const auto gone = std::ranges::remove_if(list, [&](const FileAccessExclusion &e) { return identity(e) == id; });
    if (gone.empty())
        return;
    list.erase(gone.begin(), gone.end());
    m_write(list);
    emit changed();
}

} // namespace quimo
