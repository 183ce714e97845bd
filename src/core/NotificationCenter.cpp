/*
 * Creates the one center on first use and returns it.
 */
#include "NotificationCenter.h"

namespace quimo {

NotificationCenter &NotificationCenter::instance()
{
    static NotificationCenter center;
    return center;
}

} // namespace quimo
