/*
 * Converts vocabulary entries between their stored JSON form, memory and the reduced form used for
 * prompts. Stored bytes pass through decodeList, which builds each entry with fromJson; encodeList
 * goes the other way through toJson. Decoding is all or nothing: one malformed entry makes the
 * whole list unreadable, and loadFrom then gives an empty list. promptForm cleans entries on the
 * way out and leaves the stored ones unchanged.
 */
#include "VocabularyEntry.h"

#include "core/UserDefaults.h"

#include <QHash>
#include <QSet>

namespace quimo {

std::optional<VocabularyEntry::PromptForm> VocabularyEntry::normalizedForPrompt() const
{
    const QString trimmedTarget = target.trimmed();
    if (trimmedTarget.isEmpty())
        return std::nullopt;
    PromptForm form{trimmedTarget, {}};
    QSet<QString> seen;
    for (const QString &variant : variants) {
        const QString trimmed = variant.trimmed();
        if (trimmed.isEmpty())
            continue;
        // Variants that differ only in case or outer spaces count as one, and the first spelling
        // wins: "Foo", " foo " and "bar" become "Foo" and "bar".
        const QString key = trimmed.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        form.variants.append(trimmed);
    }
    // A target without a usable variant gives no prompt form, so promptForm skips the entry.
    if (form.variants.isEmpty())
        return std::nullopt;
    return form;
}

json VocabularyEntry::toJson() const
{
    json list = json::array();
    for (const QString &v : variants)
        list.push_back(v.toStdString());
    return {{"id", id.toString(QUuid::WithoutBraces).toUpper().toStdString()},
            {"target", target.toStdString()},
            {"variants", list}};
}

std::optional<VocabularyEntry> VocabularyEntry::fromJson(const json &object)
{
    if (!object.is_object())
        return std::nullopt;
    const auto id = object.find("id");
    const auto target = object.find("target");
    const auto variants = object.find("variants");
    if (id == object.end() || !id->is_string() || target == object.end() || !target->is_string()
        || variants == object.end() || !variants->is_array())
        return std::nullopt;
    const QString idText = fromStd(id->get<std::string>());
    const QUuid uuid = QUuid::fromString(idText);
    // An unparsable id comes back from fromString as null. The length test admits only the
    // 36-character form without braces that toJson writes, as fromString also accepts braces.
    if (uuid.isNull() || idText.size() != 36)
        return std::nullopt;
    VocabularyEntry entry;
    entry.id = uuid;
    entry.target = fromStd(target->get<std::string>());
    for (const json &v : *variants) {
        // A single variant that is not a string rejects the entry instead of being dropped.
        if (!v.is_string())
            return std::nullopt;
        entry.variants.append(fromStd(v.get<std::string>()));
    }
    return entry;
}

std::optional<QByteArray> VocabularyEntry::encodeList(const std::vector<VocabularyEntry> &list)
{
    json array = json::array();
    for (const VocabularyEntry &entry : list)
        array.push_back(entry.toJson());
    // dump reports failure by throwing; here that becomes nullopt.
    try {
        return QByteArray::fromStdString(array.dump());
    } catch (const json::exception &) {
        return std::nullopt;
    }
}

std::optional<std::vector<VocabularyEntry>> VocabularyEntry::decodeList(const QByteArray &bytes)
{
    // With the last argument false, malformed input yields a discarded value instead of an
    // exception.
    const json array = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (array.is_discarded() || !array.is_array())
        return std::nullopt;
    std::vector<VocabularyEntry> list;
    for (const json &item : array) {
        auto entry = fromJson(item);
        if (!entry)
            return std::nullopt;
        list.push_back(std::move(*entry));
    }
    return list;
}

std::vector<VocabularyEntry> VocabularyEntry::loadFromDefaults()
{
    return loadFrom(UserDefaults::standard());
}

std::vector<VocabularyEntry> VocabularyEntry::loadFrom(const UserDefaults &defaults)
{
    const QVariant stored = defaults.value(kDefaultsKey);
    // Only a byte array is decoded. A missing key or a value of another type gives an empty list,
    // which callers cannot tell from a stored empty one.
    if (stored.metaType().id() != QMetaType::QByteArray)
        return {};
    return decodeList(stored.toByteArray()).value_or(std::vector<VocabularyEntry>{});
}

// The result may be shorter than the list, and is an empty array when no entry qualifies. Ids are
// left out.
json VocabularyEntry::promptForm(const std::vector<VocabularyEntry> &list)
{
    json array = json::array();
    for (const VocabularyEntry &entry : list) {
        if (const auto form = entry.normalizedForPrompt()) {
            json variants = json::array();
            for (const QString &v : form->variants)
                variants.push_back(v.toStdString());
            array.push_back({{"target", form->target.toStdString()}, {"variants", variants}});
        }
    }
    return array;
}

size_t qHash(const VocabularyEntry &entry, size_t seed)
{
    seed = qHashMulti(seed, entry.id, entry.target, entry.variants.size());
    // Each variant's hash seeds the next, so the order of the variants counts.
    for (const QString &v : entry.variants)
        seed = qHash(v, seed);
    return seed;
}

} // namespace quimo
