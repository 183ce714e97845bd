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

// The same order kept in UTF-16: the composed text, with every unpaired
// surrogate read as U+FFFD as the scalar values above read it. Plain ASCII,
// which composition leaves alone, is taken as it is.
inline QString sortKey(const QString &text)
{
    if (QtPrivate::isAscii(QStringView(text)))
        return text;
    QString composed = text.normalized(QString::NormalizationForm_C);
    for (qsizetype i = 0; i < composed.size(); ++i) {
        const QChar c = composed.at(i);
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < composed.size() && composed.at(i + 1).isLowSurrogate())
            ++i;
        else
            composed[i] = QChar::ReplacementCharacter;
    }
    return composed;
}

// Two keys of sortKey() by scalar value: UTF-16 units compare as their
// scalars do, except that a surrogate pair (a scalar past U+FFFF) comes
// after U+E000–U+FFFF.
inline bool keyLess(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y)
            continue;
        const auto fixed = [](char16_t u) -> char16_t {
            if (u >= 0xE000)
                return char16_t(u - 0x800);
            if (u >= 0xD800)
                return char16_t(u + 0x2000);
            return u;
        };
        return fixed(x) < fixed(y);
    }
    return a.size() < b.size();
}

inline bool less(const QString &a, const QString &b)
{
    return keyLess(sortKey(a), sortKey(b));
}

// Stable: names of equal keys (one composed, one not) keep their order.
inline void sort(QStringList &list)
{
    std::vector<std::pair<QString, qsizetype>> keyed;
    keyed.reserve(size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
        keyed.emplace_back(sortKey(list.at(i)), i);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &x, const auto &y) { return keyLess(x.first, y.first); });
    QStringList sorted;
    sorted.reserve(list.size());
    for (const auto &[key, index] : keyed)
        sorted << list.at(index);
    list = std::move(sorted);
}

} // namespace quimo::StringOrder
