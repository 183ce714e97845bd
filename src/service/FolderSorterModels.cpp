/*
 * Translates the folder sorter's data to and from JSON, each coded type having its own fromJson
 * and toJson. Decoding reads members through a Reader inside wire::decoding, which hands a thrown
 * wire::Failure back as the WireError of the result. Enumerations pass through constant tables
 * that serve both directions, so a text is written exactly as it is read. Types without amounts
 * encode to plain json, while BreakdownEntry and Quote return a result that may hold an error,
 * because a double is not always expressible in JSON. Errors name the member at fault, and an
 * enclosing type puts its own position in front.
 */
#include "FolderSorterModels.h"

#include "WireCoding.h"

#include <utility>

namespace quimo {

using wire::put;
using wire::Reader;

namespace {

// Searches the table from the top and gives a null string when no row matches. An enumerator added
// without a row therefore raises no error here, so the enum and its table have to change together.
template <typename E, std::size_t N>
QString rawOf(const std::pair<E, const char *> (&table)[N], E value)
{
    for (const auto &[e, raw] : table)
        if (e == value)
            return QString::fromLatin1(raw);
    return {};
}

// The comparison is exact and case-sensitive: "sort_only" finds its row, "Sort_Only" finds none.
// Finding none is not an error at this level; enumAt turns it into one.
template <typename E, std::size_t N>
std::optional<E> caseOf(const std::pair<E, const char *> (&table)[N], const QString &raw)
{
    for (const auto &[e, text] : table)
        if (raw == QLatin1String(text))
            return e;
    return std::nullopt;
}

using P = RuleProfile;
// These tables are the only place where the raw texts are spelled, and rawOf and caseOf both read
// them. Changing a text changes what is written and also makes JSON that holds the former text
// fail to decode.
const std::pair<P::Operation, const char *> kOperation[] = {
    {P::Operation::sortOnly, "sort_only"},
    {P::Operation::renameOnly, "rename_only"},
    {P::Operation::sortAndRename, "sort_and_rename"},
};
const std::pair<P::SortingDestination, const char *> kSortingDestination[] = {
    {P::SortingDestination::useExisting, "use_existing"},
    {P::SortingDestination::createNew, "create_new"},
    {P::SortingDestination::mix, "mix"},
    {P::SortingDestination::custom, "custom"},
};
const std::pair<P::FolderStrategy, const char *> kFolderStrategy[] = {
    {P::FolderStrategy::byProject, "by_project"},
    {P::FolderStrategy::byDate, "by_date"},
    {P::FolderStrategy::byClient, "by_client"},
    {P::FolderStrategy::custom, "custom"},
};
const std::pair<P::RenamingStrategy, const char *> kRenamingStrategy[] = {
    {P::RenamingStrategy::dontRename, "dont_rename"},
    {P::RenamingStrategy::cleanMessy, "clean_messy"},
    {P::RenamingStrategy::contentDescriptive, "content_descriptive"},
    {P::RenamingStrategy::standardize, "standardize"},
    {P::RenamingStrategy::addDates, "add_dates"},
    {P::RenamingStrategy::custom, "custom"},
};
const std::pair<P::Aggressiveness, const char *> kAggressiveness[] = {
    {P::Aggressiveness::conservative, "conservative"},
    {P::Aggressiveness::balanced, "balanced"},
    {P::Aggressiveness::bold, "bold"},
};
// The last text joins its words with a plus sign instead of an underscore, and matching is exact,
// so the sign is part of the value.
const std::pair<P::ProfileSource, const char *> kProfileSource[] = {
    {P::ProfileSource::extracted, "extracted"},
    {P::ProfileSource::deterministic, "deterministic"},
    {P::ProfileSource::radiosAndExtracted, "radios+extracted"},
};

// Reads the member as text, then looks it up in the table for E. An "operation" of "sort" fails
// with typeMismatch, quoting "sort" and giving the path of the key. The dereference at the end
// relies on wire::fail not returning, since the optional is empty in that case.
template <typename E> E enumAt(const Reader &r, const char *key)
{
    const QString raw = r.string(key);
    const auto value = fromRawValue<E>(raw);
    if (!value)
        wire::fail(WireError::Kind::typeMismatch,
                   QStringLiteral("\"%1\" is not one of the accepted values").arg(raw), r.pathOf(key));
    return *value;
}

// Encodes a double for a member and, when numberToJson refuses it, throws with the key as the
// path. Throwing keeps the callers to one line per amount, but it means that amount may only be
// called inside wire::decoding.
json amount(double value, const char *key)
{
    auto encoded = wire::numberToJson(value);
    if (!encoded) {
        WireError error = encoded.error();
        error.codingPath = QString::fromLatin1(key);
        throw wire::Failure{error};
    }
    return *encoded;
}

} // namespace

// The overloads differ only in the enum type, which picks the matching table at compile time.
QString rawValue(RuleProfile::Operation value) { return rawOf(kOperation, value); }
QString rawValue(RuleProfile::SortingDestination value) { return rawOf(kSortingDestination, value); }
QString rawValue(RuleProfile::FolderStrategy value) { return rawOf(kFolderStrategy, value); }
QString rawValue(RuleProfile::RenamingStrategy value) { return rawOf(kRenamingStrategy, value); }
QString rawValue(RuleProfile::Aggressiveness value) { return rawOf(kAggressiveness, value); }
QString rawValue(RuleProfile::ProfileSource value) { return rawOf(kProfileSource, value); }

// The general template is declared in the header without a body, so an enumeration that lacks a
// specialization fails when the program is linked, not while it runs. enumAt uses these before
// their definitions and depends on the declarations in the header.
template <> std::optional<RuleProfile::Operation> fromRawValue(const QString &raw) { return caseOf(kOperation, raw); }
template <> std::optional<RuleProfile::SortingDestination> fromRawValue(const QString &raw)
{
    return caseOf(kSortingDestination, raw);
}
template <> std::optional<RuleProfile::FolderStrategy> fromRawValue(const QString &raw)
{
    return caseOf(kFolderStrategy, raw);
}
template <> std::optional<RuleProfile::RenamingStrategy> fromRawValue(const QString &raw)
{
    return caseOf(kRenamingStrategy, raw);
}
template <> std::optional<RuleProfile::Aggressiveness> fromRawValue(const QString &raw)
{
    return caseOf(kAggressiveness, raw);
}
template <> std::optional<RuleProfile::ProfileSource> fromRawValue(const QString &raw)
{
    return caseOf(kProfileSource, raw);
}

// Members are read in the order written, and the first failure leaves the lambda, so JSON with
// several bad members reports just the earliest of them. The partly filled profile is dropped and
// the caller gets only the error.
std::expected<RuleProfile, WireError> RuleProfile::fromJson(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        RuleProfile profile;
        profile.destinationRoot = r.string("destination_root");
        profile.operation = enumAt<Operation>(r, "operation");
        profile.sortingDestination = enumAt<SortingDestination>(r, "sorting_destination");
        profile.folderStrategy = enumAt<FolderStrategy>(r, "folder_strategy");
        profile.renamingStrategy = enumAt<RenamingStrategy>(r, "renaming_strategy");
        profile.aggressiveness = enumAt<Aggressiveness>(r, "aggressiveness");
        profile.customInstructions = r.string("custom_instructions");
        profile.userMusts = r.stringList("user_musts");
        profile.source = enumAt<ProfileSource>(r, "source");
        return profile;
    });
}

// Cannot report an error, as it holds only texts, enumerations and a list of texts. The keys must
// stay the same as those in fromJson for a profile to survive a round trip.
json RuleProfile::toJson() const
{
    json object = json::object();
    put(object, "destination_root", destinationRoot);
    put(object, "operation", rawValue(operation));
    put(object, "sorting_destination", rawValue(sortingDestination));
    put(object, "folder_strategy", rawValue(folderStrategy));
    put(object, "renaming_strategy", rawValue(renamingStrategy));
    put(object, "aggressiveness", rawValue(aggressiveness));
    put(object, "custom_instructions", customInstructions);
    object["user_musts"] = wire::stringsToJson(userMusts);
    put(object, "source", rawValue(source));
    return object;
}

std::expected<QueuedMove, WireError> QueuedMove::fromJson(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        // The values fill the struct by position and are all QString, so reordering the members of
        // QueuedMove would swap them with no compile error. Braces also fix the evaluation order
        // from left to right, so "file_path" is read first.
        return QueuedMove{r.string("file_path"), r.string("destination_path"), r.string("reason")};
    });
}

json QueuedMove::toJson() const
{
    json object = json::object();
    put(object, "file_path", filePath);
    put(object, "destination_path", destinationPath);
    put(object, "reason", reason);
    return object;
}

std::expected<QueuedFolder, WireError> QueuedFolder::fromJson(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        // Filled by position as well: path first, then why.
        return QueuedFolder{r.string("path"), r.string("why")};
    });
}

json QueuedFolder::toJson() const
{
    json object = json::object();
    put(object, "path", path);
    put(object, "why", why);
    return object;
}

std::expected<UnsureFile, WireError> UnsureFile::fromJson(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        // Filled by position as well: filePath first, then reason.
        return UnsureFile{r.string("file_path"), r.string("reason")};
    });
}

json UnsureFile::toJson() const
{
    json object = json::object();
    put(object, "file_path", filePath);
    put(object, "reason", reason);
    return object;
}

std::expected<Plan, WireError> Plan::fromJson(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        Plan plan;
        plan.moves = r.list<QueuedMove>("moves");
        plan.folders = r.list<QueuedFolder>("folders");
        plan.unsure = r.list<UnsureFile>("unsure");
        // A plan without a hash is valid and decodes with planHash empty, which differs from a
        // hash that is present but is an empty text.
        plan.planHash = r.optString("plan_hash");
        return plan;
    });
}

json Plan::toJson() const
{
    json object = json::object();
    object["moves"] = wire::listToJson(moves);
    object["folders"] = wire::listToJson(folders);
    object["unsure"] = wire::listToJson(unsure);
    // The optional itself is passed on, so put deals with an absent hash and no check is needed
    // here.
    put(object, "plan_hash", planHash);
    return object;
}

std::expected<Quote::Phase2Buckets, WireError> Quote::Phase2Buckets::fromJson(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        // Four integers of one type filled by position, so the order high, mid, low, none must
        // match the declaration in the struct.
        return Phase2Buckets{r.integer("high"), r.integer("mid"), r.integer("low"), r.integer("none")};
    });
}

json Quote::Phase2Buckets::toJson() const
{
    // qint64 is long long, while std::int64_t is plain long on 64-bit Linux. The casts here and
    // below hand the JSON library the fixed-width type it stores.
    json object = json::object();
    object["high"] = std::int64_t(high);
    object["mid"] = std::int64_t(mid);
    object["low"] = std::int64_t(low);
    object["none"] = std::int64_t(none);
    return object;
}

std::expected<Quote::BreakdownEntry, WireError> Quote::BreakdownEntry::fromJson(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        BreakdownEntry entry;
        entry.stage = r.string("stage");
        entry.units = r.integer("units");
        entry.unitLabel = r.string("unit_label");
        entry.unitCostUsd = r.number("unit_cost_usd");
        entry.subtotalUsd = r.number("subtotal_usd");
        entry.description = r.string("description");
        return entry;
    });
}

std::expected<json, WireError> Quote::BreakdownEntry::toJson() const
{
    // The wrapper serves encoding too: amount reports failure by throwing, and wire::decoding
    // turns that into the returned error.
    return wire::decoding([&] {
        json object = json::object();
        put(object, "stage", stage);
        object["units"] = std::int64_t(units);
        put(object, "unit_label", unitLabel);
        object["unit_cost_usd"] = amount(unitCostUsd, "unit_cost_usd");
        object["subtotal_usd"] = amount(subtotalUsd, "subtotal_usd");
        put(object, "description", description);
        return object;
    });
}

// Counts and amounts are independent members taken as they arrive. The totals are neither
// recomputed from the breakdown nor compared with it.
std::expected<Quote, WireError> Quote::fromJson(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        Quote quote;
        quote.version = r.integer("version");
        quote.totalFiles = r.integer("total_files");
        quote.phase1Count = r.integer("phase1_count");
        quote.phase2Count = r.integer("phase2_count");
        quote.phase2Buckets = r.value<Phase2Buckets>("phase2_buckets");
        quote.noCandidatesCount = r.integer("no_candidates_count");
        quote.visionCount = r.integer("vision_count");
        quote.phase1Usd = r.number("phase1_usd");
        quote.phase2Usd = r.number("phase2_usd");
        quote.visionUsd = r.number("vision_usd");
        quote.snippetUsd = r.number("snippet_usd");
        quote.rawTotalUsd = r.number("raw_total_usd");
        quote.totalUsd = r.number("total_usd");
        quote.estimateLowUsd = r.number("estimate_low_usd");
        quote.estimateHighUsd = r.number("estimate_high_usd");
        quote.safetyPadUsd = r.number("safety_pad_usd");
        quote.breakdown = r.list<BreakdownEntry>("breakdown");
        return quote;
    });
}

std::expected<json, WireError> Quote::toJson() const
{
    return wire::decoding([&] {
        json object = json::object();
        object["version"] = std::int64_t(version);
        object["total_files"] = std::int64_t(totalFiles);
        object["phase1_count"] = std::int64_t(phase1Count);
        object["phase2_count"] = std::int64_t(phase2Count);
        // The buckets hold only integers, so their toJson returns plain json and there is no
        // result to check.
        object["phase2_buckets"] = phase2Buckets.toJson();
        object["no_candidates_count"] = std::int64_t(noCandidatesCount);
        object["vision_count"] = std::int64_t(visionCount);
        // The key appears twice because amount needs it for the error path; both spellings have to
        // agree, or an error would name the wrong member.
        object["phase1_usd"] = amount(phase1Usd, "phase1_usd");
        object["phase2_usd"] = amount(phase2Usd, "phase2_usd");
        object["vision_usd"] = amount(visionUsd, "vision_usd");
        object["snippet_usd"] = amount(snippetUsd, "snippet_usd");
        object["raw_total_usd"] = amount(rawTotalUsd, "raw_total_usd");
        object["total_usd"] = amount(totalUsd, "total_usd");
        object["estimate_low_usd"] = amount(estimateLowUsd, "estimate_low_usd");
        object["estimate_high_usd"] = amount(estimateHighUsd, "estimate_high_usd");
        object["safety_pad_usd"] = amount(safetyPadUsd, "safety_pad_usd");
        json breakdownArray = json::array();
        qsizetype index = 0;
        for (const BreakdownEntry &entry : breakdown) {
            // An entry returns its error instead of throwing it, so the error has to be unwrapped,
            // given its position and thrown again for the outer wrapper.
            auto encoded = entry.toJson();
            if (!encoded) {
                WireError error = encoded.error();
                // For a NaN unit cost in the third entry, the entry reports "unit_cost_usd" and
                // index is 2, so "breakdown[2]" is joined in front of it.
                error.codingPath = wire::joinPath(QStringLiteral("breakdown[%1]").arg(index), error.codingPath);
                throw wire::Failure{error};
            }
            breakdownArray.push_back(std::move(*encoded));
            ++index;
        }
        object["breakdown"] = std::move(breakdownArray);
        return object;
    });
}

} // namespace quimo
