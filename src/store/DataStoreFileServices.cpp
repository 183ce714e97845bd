/*
 * Holds one process-wide implementation behind a mutex and answers path queries through it, with a
 * refusal or the unchanged path when none is installed.
 */
#include "DataStoreFileServices.h"

#include <mutex>

namespace quimo {

namespace {
std::mutex g_lock;
std::shared_ptr<const DataStoreFileServices> g_services;
} // namespace

DataStoreFileServices::~DataStoreFileServices() = default;

void DataStoreFileServices::install(std::shared_ptr<const DataStoreFileServices> services)
{
    std::lock_guard lock(g_lock);
    g_services = std::move(services);
}

std::shared_ptr<const DataStoreFileServices> DataStoreFileServices::installed()
{
    std::lock_guard lock(g_lock);
    // The returned copy keeps the implementation alive, so callers can use it outside the lock.
    return g_services;
}

bool DataStoreFileServices::permitsPath(const QString &path)
{
    const auto services = installed();
    return services && services->permits(path);
}

QString DataStoreFileServices::canonical(const QString &path)
{
    const auto services = installed();
    return services ? services->canonicalPath(path) : path;
}

} // namespace quimo
