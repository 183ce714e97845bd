/*
 * Keeps one atomic counter for the process that moves on when a setting deciding content access is
 * written. A caller takes current() first and later asks isCurrent() with that number;
 * followSettings() ties a defaults object to the counter.
 */
#include "ContentAccessEpoch.h"

#include "AccessSettings.h"

#include "core/UserDefaults.h"

#include <QObject>

#include <atomic>
#include <mutex>
#include <set>

namespace quimo::ContentAccessEpoch {
namespace {

std::atomic<quint64> epoch{0};

} // namespace

quint64 current()
{
    return epoch.load();
}

quint64 advance()
{
    return ++epoch;
}

bool isCurrent(quint64 value)
{
    return value == epoch.load();
}

void followSettings(UserDefaults &defaults)
{
    // Never destroyed: the standard defaults outlive every function-local
    // static, and their `destroyed` signal still reaches these at exit.
    static auto *mutex = new std::mutex;
    static auto *followed = new std::set<UserDefaults *>;
    {
        std::lock_guard lock(*mutex);
        // A second call for the same object stops here, so one write does not advance the epoch
        // twice.
        if (!followed->insert(&defaults).second)
            return;
    }
    // Without this, a new object at a destroyed one's address would be taken for followed.
    QObject::connect(&defaults, &QObject::destroyed, [target = &defaults] {
        std::lock_guard lock(*mutex);
        followed->erase(target);
    });
    QObject::connect(&defaults, &UserDefaults::changed, &defaults, [](const QString &key) {
        using namespace AccessSettings;
        static const QStringList keys = {kContentAccess, kDoNotReadPaths, kApprovedFolders,
                                         kInboxPaths, kBroadAccess, kExclusions};
        if (keys.contains(key))
            advance();
    }, Qt::DirectConnection);
}

} // namespace quimo::ContentAccessEpoch
