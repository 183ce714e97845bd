/*
 * Converts the onboarding choices to one JSON object and back, and keeps the bytes under a single
 * defaults key. save() goes through encode() and load() through decode(), so both must agree on
 * key names and types. The progress fields lie flat beside the basic ones, and the presence of
 * "step" tells whether they apply. Decoding is all or nothing: one missing or mistyped required
 * value gives no checkpoint.
 */
#include "OnboardingAccessCheckpoint.h"

#include "core/Json.h"
#include "core/UserDefaults.h"

namespace quimo {

std::optional<QByteArray> OnboardingAccessCheckpoint::encode() const
{
    // The ordered variant writes keys in the order they are added here, not sorted by name.
    ordered_json object;
    object["name"] = name.toStdString();
    object["about"] = about.toStdString();
    object["contentAccess"] = contentAccess;
    object["paths"] = ordered_json::array();
    for (const QString &p : paths)
        object["paths"].push_back(p.toStdString());
    object["exclusions"] = ordered_json::array();
    for (const FileAccessPolicy::Exclusion &e : exclusions) {
        ordered_json item;
        item["path"] = e.path.toStdString();
        if (e.volumeID)
            item["volumeID"] = e.volumeID->toStdString();
        if (e.relativePath)
            item["relativePath"] = e.relativePath->toStdString();
        object["exclusions"].push_back(std::move(item));
    }
    if (progress) {
        const auto strings = [](const QStringList &list) {
            ordered_json array = ordered_json::array();
            for (const QString &p : list)
                array.push_back(p.toStdString());
            return array;
        };
        object["step"] = progress->step.toStdString();
        object["history"] = strings(progress->history);
        // An unset optional is left out instead of written as null, because decode() takes absence
        // as unset but refuses a null as a wrong type.
        if (progress->broadAccess)
            object["broadAccess"] = *progress->broadAccess;
        // An empty draft is written as an empty array, so it stays distinct from no draft after a
        // round trip.
        if (progress->inboxDraft)
            object["inboxDraft"] = strings(*progress->inboxDraft);
        object["inboxes"] = strings(progress->inboxes);
        object["inboxOfferShown"] = progress->inboxOfferShown;
        object["stashLifeDays"] = progress->stashLifeDays;
        object["resumeSettings"] = progress->resumeSettings;
    }
    try {
        return QByteArray::fromStdString(object.dump());
    } catch (const json::exception &) {
        return std::nullopt; // text that is not valid UTF-8
    }
}

std::optional<OnboardingAccessCheckpoint> OnboardingAccessCheckpoint::decode(const QByteArray &data)
{
    // Exceptions are switched off for this call, so malformed text gives a discarded value, which
    // the next test turns into an empty result.
    const json object = json::parse(data.constBegin(), data.constEnd(), nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    // Presence has to be checked before any lookup below: operator[] on a const json object must
    // not be given a key that is absent.
    for (const char *key : {"name", "about", "contentAccess", "paths", "exclusions"}) {
        if (!object.contains(key))
            return std::nullopt;
    }
    if (!object["name"].is_string() || !object["about"].is_string() || !object["contentAccess"].is_boolean() ||
        !object["paths"].is_array() || !object["exclusions"].is_array())
        return std::nullopt;
    OnboardingAccessCheckpoint c;
    c.name = fromStd(object["name"].get<std::string>());
    c.about = fromStd(object["about"].get<std::string>());
    c.contentAccess = object["contentAccess"].get<bool>();
    for (const json &p : object["paths"]) {
        if (!p.is_string())
            return std::nullopt;
        c.paths.append(fromStd(p.get<std::string>()));
    }
    for (const json &e : object["exclusions"]) {
        auto exclusion = FileAccessPolicy::Exclusion::fromJson(e);
        if (!exclusion)
            return std::nullopt;
        c.exclusions.push_back(std::move(*exclusion));
    }
    // Without "step" the other progress keys are ignored: an object that has "history" but no
    // "step" decodes to a checkpoint with no progress.
    if (!object.contains("step"))
        return c;
    // A stored file like any other: every part of the progress is checked,
    // and a checkpoint with one wrong part is not used at all.
    const auto strings = [&](const char *key) -> std::optional<QStringList> {
        // An absent key, a value that is not an array, or one element that is not a string gives
        // nothing: ["a", 1] is refused as a whole, while [] gives an empty list.
        if (!object.contains(key) || !object[key].is_array())
            return std::nullopt;
        QStringList out;
        for (const json &p : object[key]) {
            if (!p.is_string())
                return std::nullopt;
            out.append(fromStd(p.get<std::string>()));
        }
        return out;
    };
    Progress progress;
    const auto history = strings("history");
    const auto inboxes = strings("inboxes");
    // The order within this condition matters, since each contains() guards the lookup after it.
    // For the day count, 30 is accepted, but 30.0 and "30" are refused.
    if (!object["step"].is_string() || !history || !inboxes || !object.contains("inboxOfferShown")
        || !object["inboxOfferShown"].is_boolean() || !object.contains("stashLifeDays")
        || !object["stashLifeDays"].is_number_integer() || !object.contains("resumeSettings")
        || !object["resumeSettings"].is_boolean())
        return std::nullopt;
    progress.step = fromStd(object["step"].get<std::string>());
    progress.history = *history;
    progress.inboxes = *inboxes;
    progress.inboxOfferShown = object["inboxOfferShown"].get<bool>();
    progress.stashLifeDays = object["stashLifeDays"].get<int>();
    progress.resumeSettings = object["resumeSettings"].get<bool>();
    if (object.contains("broadAccess")) {
        if (!object["broadAccess"].is_boolean())
            return std::nullopt;
        progress.broadAccess = object["broadAccess"].get<bool>();
    }
    // An absent draft stays unset, but a draft that is present and malformed voids the whole
    // checkpoint. strings() returns nothing in both cases, so presence is tested first.
    if (object.contains("inboxDraft")) {
        progress.inboxDraft = strings("inboxDraft");
        if (!progress.inboxDraft)
            return std::nullopt;
    }
    c.progress = std::move(progress);
    return c;
}

void OnboardingAccessCheckpoint::save(UserDefaults &defaults) const
{
    if (const auto data = encode())
        defaults.setValue(kDefaultsKey, *data);
}

std::optional<OnboardingAccessCheckpoint> OnboardingAccessCheckpoint::load(const UserDefaults &defaults, bool completed)
{
    if (completed)
        return std::nullopt;
    const QVariant stored = defaults.value(kDefaultsKey);
    // toByteArray() would also convert a stored string, so the type is checked first. This covers
    // a key with no value too, whose variant is invalid.
    if (stored.metaType().id() != QMetaType::QByteArray)
        return std::nullopt;
    return decode(stored.toByteArray());
}

} // namespace quimo
