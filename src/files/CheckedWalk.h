#pragma once

#include "platform/LocalSearch.h"

namespace quimo {

class CheckedPath;

// LocalSearch::walk below a folder the access gate let through, started from
// the folder the gate holds of it (CheckedPath::openFolder) rather than from
// its path opened again, so a folder on the way swapped for a link after the
// gate looked leads the walk nowhere. Entries are named below the canonical
// path. A folder that cannot be opened where the gate found it yields
// nothing, as a root that cannot be opened does for LocalSearch::walk.
bool walkChecked(const CheckedPath &root, const LocalSearch::Limits &limits, LocalSearch::Progress &progress,
                 const LocalSearch::Visitor &visit);

} // namespace quimo
