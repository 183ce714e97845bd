#pragma once

#include "RawEnum.h"

#include <optional>

namespace quimo {

// The kind of a folder rule. The raw texts equal the case names and are part of
// the store's format.
enum class RuleType { extension, keyword, pattern, source, namingScheme, dateRange, sizeThreshold, chronological, folderNote };

template <>
struct RawEnumTraits<RuleType> {
    static constexpr const char *typeName = "RuleType";
    static const QStringList &rawValues();
};

inline size_t qHash(RuleType v, size_t seed = 0) { return rawValueHash(v, seed); }

namespace RuleTypes {

// The names under which the hosted service names a kind when it adds a rule
// ("rule_type"): "extension", "keyword", "pattern", "source", "naming_scheme",
// "folder_note"; exact match. dateRange, sizeThreshold and chronological have
// none.
std::optional<RuleType> fromWireName(QStringView text);

// How many rules of one kind one folder may hold when added through the data
// store: 3 for pattern, 10 for namingScheme, 1 for every other kind.
int limitPerFolder(RuleType type);

// The descriptions of a namingScheme rule's examples, packed into its one
// `namingDescription` text: each trimmed of blanks; all empty gives the empty
// text; only the first filled gives that text alone; otherwise the whole list
// as a JSON array of strings.
QString packNamingDescriptions(const QStringList &descriptions);

// The reverse, brought to `length` entries (filled with empty texts or cut):
// absent or empty text gives none; a text that begins with "[" and decodes as a
// JSON array of strings is that list; any other text is the one description of
// the first example.
QStringList unpackNamingDescriptions(const std::optional<QString> &packed, int length);

} // namespace RuleTypes
} // namespace quimo
