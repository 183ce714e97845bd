#pragma once

#include "ObjectStoreError.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace quimo {

// Enumerations persisted as their raw texts. Each enumeration specialises
// RawEnumTraits with its raw texts in declaration order. Conversion from text
// compares the whole text exactly, letter case included; any other text gives
// no value. Decoding a stored text that names no case is a data-corruption
// error. A value hashes as its raw text.
template <typename E>
struct RawEnumTraits;

template <typename E>
QString rawValue(E value)
{
    return RawEnumTraits<E>::rawValues().at(qsizetype(value));
}

template <typename E>
std::optional<E> fromRawValue(QStringView text)
{
    const QStringList &raws = RawEnumTraits<E>::rawValues();
    for (qsizetype i = 0; i < raws.size(); ++i)
        if (raws[i] == text)
            return E(i);
    return std::nullopt;
}

template <typename E>
std::expected<E, ObjectStoreError> decodeRawValue(QStringView text)
{
    if (auto v = fromRawValue<E>(text))
        return *v;
    return std::unexpected(ObjectStoreError::make(ObjectStoreError::Code::dataCorrupted,
                                                  QStringLiteral("\"%1\" names no case of %2").arg(text.toString(), QLatin1String(RawEnumTraits<E>::typeName))));
}

template <typename E>
size_t rawValueHash(E value, size_t seed = 0)
{
    return qHash(rawValue(value), seed);
}

} // namespace quimo
