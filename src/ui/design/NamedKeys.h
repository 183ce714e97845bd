#pragma once

#include <QString>

#include <cstddef>

namespace quimo {

// A screen's choice stored as text (a sort order, a view mode): its raw
// value, the title its menu shows and its symbol, one row per case in menu
// order. A stored text matches only exactly; anything else is the fallback.
template <typename Key>
struct NamedKey {
    Key key;
    const char *raw;
    const char *title; // UTF-8
    const char *icon;
};

template <typename Key, std::size_t N>
Key keyFromRaw(const NamedKey<Key> (&table)[N], const QString &raw, Key fallback)
{
    for (const NamedKey<Key> &k : table)
        if (raw == QLatin1String(k.raw))
            return k.key;
    return fallback;
}

template <typename Key, std::size_t N>
const NamedKey<Key> &namedKey(const NamedKey<Key> (&table)[N], Key key)
{
    for (const NamedKey<Key> &k : table)
        if (k.key == key)
            return k;
    return table[0];
}

} // namespace quimo
