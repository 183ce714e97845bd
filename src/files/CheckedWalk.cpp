/*
 * Opens the root through what the gate holds and hands that descriptor on to LocalSearch::walk,
 * with the path used for naming.
 */
#include "CheckedWalk.h"

#include "CheckedPath.h"

namespace quimo {

bool walkChecked(const CheckedPath &root, const LocalSearch::Limits &limits, LocalSearch::Progress &progress,
                 const LocalSearch::Visitor &visit)
{
    auto folder = root.openFolder();
    if (!folder) {
        if (limits.stopOnError) {
            progress.error = folder.error().code;
            progress.errorPath = root.path();
            return false;
        }
        // An unopenable root counts as empty here, so only an ended progress gives false.
        return !progress.ended();
    }
    return LocalSearch::walk(folder->release(), root.path(), limits, progress, visit);
}

} // namespace quimo
