#include "ApprovedRoots.h"

#include "AccessSettings.h"
#include "FileAccessPolicy.h"

#include "core/UserDefaults.h"
#include "store/InboxList.h"

namespace quimo::ApprovedRoots {

QStringList expandedPaths()
{
    const UserDefaults &defaults = UserDefaults::standard();
    QStringList listed = AccessSettings::pathList(defaults, AccessSettings::kApprovedFolders);
    // The default inbox stands in for an empty or unreadable list: it counts
    // only where the user approved it, since roots() keeps anchored folders.
    for (const QString &p : inboxes() + QStringList{AccessSettings::kStashRoot}) {
        if (!listed.contains(p))
            listed.append(p);
    }
    // roots() expands and resolves each one as it finds its anchor.
    return FileAccessPolicy::roots(listed);
}

QStringList inboxes()
{
    QStringList stored = InboxList::stored(UserDefaults::standard()).value_or(QStringList());
    stored.removeAll(QString());
    if (stored.isEmpty())
        stored = {InboxList::kDefault};
    return stored;
}

QStringList named()
{
    QStringList out = AccessSettings::pathList(UserDefaults::standard(), AccessSettings::kApprovedFolders);
    for (const QString &inbox : inboxes())
        if (!out.contains(inbox))
            out.append(inbox);
    return out;
}

} // namespace quimo::ApprovedRoots
