/*
 * Ties folder rule kinds to their stored and wire texts, caps how many of a kind one folder holds,
 * and folds the descriptions of naming examples into one text and back. Packing picks the plainest
 * form that keeps each text's position, and unpacking tells the forms apart by a leading bracket
 * and a trial parse.
 */
#include "RuleType.h"

#include "GraphemeText.h"
#include "core/Json.h"

namespace quimo {

// The texts stand in the enum's declaration order, so the entry at int(value) is that value's
// text. A new kind needs its text at the matching position.
const QStringList &RawEnumTraits<RuleType>::rawValues()
{
    static const QStringList raws{QStringLiteral("extension"),     QStringLiteral("keyword"),      QStringLiteral("pattern"),
                                  QStringLiteral("source"),        QStringLiteral("namingScheme"), QStringLiteral("dateRange"),
                                  QStringLiteral("sizeThreshold"), QStringLiteral("chronological"), QStringLiteral("folderNote")};
    return raws;
}

namespace RuleTypes {

// Wire and stored spellings differ: "naming_scheme" is accepted here, while the stored
// "namingScheme" gives nullopt.
std::optional<RuleType> fromWireName(QStringView text)
{
    if (text == u"extension")
        return RuleType::extension;
    if (text == u"keyword")
        return RuleType::keyword;
    if (text == u"pattern")
        return RuleType::pattern;
    if (text == u"source")
        return RuleType::source;
    if (text == u"naming_scheme")
        return RuleType::namingScheme;
    if (text == u"folder_note")
        return RuleType::folderNote;
    return std::nullopt;
}

int limitPerFolder(RuleType type)
{
    switch (type) {
    case RuleType::pattern:
        return 3;
    case RuleType::namingScheme:
        return 10;
    default:
        return 1;
    }
}

QString packNamingDescriptions(const QStringList &descriptions)
{
    QStringList trimmed;
    for (const auto &d : descriptions)
        trimmed << GraphemeText::trimmedBlanks(d);
    // An empty list also counts as all empty and returns here, so the first() calls below have an
    // entry to read.
    const bool allEmpty = std::all_of(trimmed.begin(), trimmed.end(), [](const QString &s) { return s.isEmpty(); });
    if (allEmpty)
        return QString();
    // Position decides the form: {"a", ""} packs to the bare text a, but {"", "b"} needs the
    // array, or b would come back as the first description.
    const bool onlyFirst = !trimmed.first().isEmpty()
        && std::all_of(trimmed.begin() + 1, trimmed.end(), [](const QString &s) { return s.isEmpty(); });
    if (onlyFirst)
        return trimmed.first();
    try {
        json array = json::array();
        for (const auto &s : trimmed)
            array.push_back(toStd(s));
        return fromStd(array.dump());
    } catch (const json::exception &) {
        return trimmed.first();
    }
}

QStringList unpackNamingDescriptions(const std::optional<QString> &packed, int length)
{
    QStringList list;
    if (packed && !packed->isEmpty()) {
        bool decoded = false;
        if (packed->startsWith(QLatin1Char('['))) {
            try {
                const json parsed = json::parse(toStd(*packed));
                // The list is filled only after each element proved to be a string, so [1, "a"]
                // adds nothing and is kept whole as one description.
                if (parsed.is_array() && std::all_of(parsed.begin(), parsed.end(), [](const json &e) { return e.is_string(); })) {
                    for (const auto &e : parsed)
                        list << fromStd(e.get<std::string>());
                    decoded = true;
                }
            } catch (const json::exception &) {
            }
        }
        if (!decoded)
            list = QStringList{*packed};
    }
    while (list.size() < length)
        list << QString();
    // The max turns a negative length into an empty list.
    if (list.size() > length)
        list.resize(std::max(0, length));
    return list;
}

} // namespace RuleTypes
} // namespace quimo
