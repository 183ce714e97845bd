#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace quimo::StringOrder {

// Plain string order of names: by Unicode scalar value after canonical
// composition, case-sensitive ("B" before "a").
inline std::vector<uint> key(const QString &text)
{
    const QList<uint> ucs4 = text.normalized(QString::NormalizationForm_C).toUcs4();
    return {ucs4.begin(), ucs4.end()};
}

inline bool less(const QString &a, const QString &b)
{
    return key(a) < key(b);
}

inline void sort(QStringList &list)
{
    std::vector<std::pair<std::vector<uint>, QString>> keyed;
    keyed.reserve(list.size());
    for (const QString &s : list)
        keyed.emplace_back(key(s), s);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    for (qsizetype i = 0; i < list.size(); ++i)
        list[i] = keyed[size_t(i)].second;
}

} // namespace quimo::StringOrder
