#pragma once

#include <QHashFunctions>

#include <functional>

namespace quimo {

// Whether a file to be sorted arrived on its own or was handed in by the user.
enum class SortRequestOrigin {
    backgroundArrival, // found in an inbox by the watcher
    userRequest,       // dropped, confirmed from the file manager, sent from a screen, retried
};

inline size_t qHash(SortRequestOrigin origin, size_t seed = 0) noexcept
{
    return ::qHash(int(origin), seed);
}

} // namespace quimo
