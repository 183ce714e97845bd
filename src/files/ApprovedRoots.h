#pragma once

#include <QStringList>

namespace quimo {

// The folders Quimo works in, as absolute paths, read afresh from the user
// defaults at every call: the approved folders, then the inbox folders
// ("~/Downloads" when none is stored), then "~/Stash", each once, "~"
// expanded, and passed through FileAccessPolicy::roots: the anchors of those
// (or of the broad roots in the whole-computer mode) that are still anchored
// and permitted, in order.
namespace ApprovedRoots {

QStringList expandedPaths();

// The inboxes as the person named them ("~/Downloads" when none is stored),
// read afresh from the user defaults.
QStringList inboxes();

// The approved folders, then the inboxes, as the person named them, each
// once: the spellings a folder reached through a link may be named by.
QStringList named();

} // namespace ApprovedRoots
} // namespace quimo
