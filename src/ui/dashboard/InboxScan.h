#pragma once

#include <QString>
#include <QStringList>

#include <limits>

#include <vector>

// What still lies in the inbox folders: each folder's own entries, one level
// deep, newest first, at most 20. Blocking; the inbox card runs it on a worker.
namespace quimo::InboxScan {

struct InboxFile {
    QString path;      // the entry as listed in its inbox folder
    QString name;      // its last component
    QString ext;       // lower-cased extension, empty when the name has none
    qint64 modifiedNs = 0; // content modification time; the distant past when unreadable
    qint64 size = 0;
    unsigned mode = 0; // st_mode as read on the held folder; 0 when unreadable
    bool operator==(const InboxFile &) const = default;
};

inline constexpr int kShown = 20;
// A modification time that sorts after every readable one.
inline constexpr qint64 kDistantPast = std::numeric_limits<qint64>::min();

// Each folder (a leading "~" is the home folder) is opened without following
// a link in its last component and listed through that descriptor. Hidden
// entries, partial downloads, folders (application bundles too), links,
// pipes, sockets, devices and names that are not valid text are passed over; a folder that cannot be opened
// contributes nothing. Equal times keep the order of the folders and of
// their listing.
std::vector<InboxFile> performScan(const QStringList &paths, int keep = kShown);

} // namespace quimo::InboxScan
