/*
 * Converts between a folder's stored rules and the flat values its rule form edits. load goes from
 * snapshots to form values, taking the first rule of a kind. writes and subfolderRules go the
 * other way, and both build a Parts first so that trimming and megabyte conversion agree between
 * them. Their results differ in shape: writes has an entry even for a kind without data, while
 * subfolderRules lists only the rules it has something to put in. No state is kept between calls.
 */
#include "RuleForm.h"

#include "model/GraphemeText.h"
#include "model/RuleType.h"

#include <algorithm>
#include <limits>

namespace quimo::rulesui::RuleForm {

namespace {

constexpr qint64 kBytesPerMegabyte = 1'048'576;

const RuleSnapshot *firstOf(const std::vector<RuleSnapshot> &rules, RuleType type)
{
    for (const RuleSnapshot &rule : rules)
        if (rule.type == type)
            return &rule;
    return nullptr;
}

// Answers exactly count entries, padding with empty strings or cutting. With a count of 3, a
// stored {"a"} becomes {"a", "", ""}, and a stored list of five loses its last two. Absent input
// gives all empty slots, the same shape a fresh form starts with.
QStringList slotsOf(const std::optional<QStringList> &stored, int count)
{
    QStringList out(count);
    if (stored)
        for (int i = 0; i < count && i < stored->size(); ++i)
            out[i] = stored->at(i);
    return out;
}

QStringList trimmedEach(const QStringList &list)
{
    QStringList out;
    out.reserve(list.size());
    for (const QString &entry : list)
        out << trimmed(entry);
    return out;
}

// Tests for emptiness only, so callers pass lists that are already trimmed; an entry made of
// blanks would otherwise count as filled.
bool anyFilled(const QStringList &list)
{
    return std::any_of(list.begin(), list.end(), [](const QString &entry) { return !entry.isEmpty(); });
}

std::optional<QString> noteOf(const RuleFormValues &form)
{
    const QString note = trimmed(form.folderNotes);
    return note.isEmpty() ? std::nullopt : std::optional<QString>(note);
}

// The form's parts, trimmed once for both the form's own save and the copies
// applied to subfolders.
struct Parts {
    std::optional<QString> note;
    // Empty slots stay in these lists, so an entry keeps its index and a naming example stays
    // paired with the description of the same slot.
    QStringList patterns;
    QStringList namingExamples;
    QStringList namingDescriptions;
    // Absent for an empty text as well as for one that is no valid number; from here on the two
    // cases look the same.
    std::optional<qint64> minBytes;
    std::optional<qint64> maxBytes;

    explicit Parts(const RuleFormValues &form)
        : note(noteOf(form)),
          patterns(trimmedEach(form.patternExamples)),
          namingExamples(trimmedEach(form.namingExamples)),
          namingDescriptions(trimmedEach(form.namingDescriptions)),
          minBytes(bytesOfMegabytes(form.minSizeMB)),
          maxBytes(bytesOfMegabytes(form.maxSizeMB))
    {
    }
    bool hasPatterns() const { return anyFilled(patterns); }
    bool hasNaming() const { return anyFilled(namingExamples) || anyFilled(namingDescriptions); }
    // Needs the switch and at least one limit. A limit of "0" counts, because the test is for
    // presence and not for a value above zero.
    bool hasSize(const RuleFormValues &form) const { return form.hasSizeThreshold && (minBytes || maxBytes); }
};

} // namespace

QString trimmed(const QString &text)
{
    return GraphemeText::trimmedBlanks(text);
}

// For example "5" and "+5" both give 5,242,880, while "", "-" and "5 MB" give nothing.
std::optional<qint64> bytesOfMegabytes(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const qsizetype digitsFrom = (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-')) ? 1 : 0;
    if (digitsFrom == text.size())
        return std::nullopt;
    // Lets only ASCII digits through, so spaces, separators and the digits of other scripts are
    // refused before the conversion gets to interpret them.
    for (qsizetype i = digitsFrom; i < text.size(); ++i)
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qint64 megabytes = text.toLongLong(&ok, 10);
    // The text is known to be an optional sign and digits by now, so a failure here means the
    // number itself exceeds 64 bits.
    if (!ok)
        return std::nullopt;
    qint64 bytes = 0;
    // The largest count that passes is 8,796,093,022,207; one more would reach 2 to the power of
    // 63 bytes.
    if (__builtin_mul_overflow(megabytes, kBytesPerMegabyte, &bytes))
        return std::nullopt;
    return bytes;
}

// 1,572,864 bytes show as "1", and anything from 0 to 1,048,575 shows as "0".
QString megabytesOfBytes(qint64 bytes)
{
    return QString::number(bytes / kBytesPerMegabyte);
}

// Searches from the last slot down, so gaps are included: text in index 3 alone gives 4, and the
// empty slots before it show too. The size checks allow either list to be shorter than the slot
// count.
int visibleNamingSlots(const QStringList &examples, const QStringList &descriptions)
{
    for (int i = RuleFormValues::kNamingSlots - 1; i >= 0; --i)
        if ((i < examples.size() && !examples.at(i).isEmpty()) || (i < descriptions.size() && !descriptions.at(i).isEmpty()))
            return i + 1;
    return 1;
}

// Starts from default values, so a field whose rule is missing keeps its default. Only the two
// dates are taken from previous.
Loaded load(const std::vector<RuleSnapshot> &folderRules, const RuleFormValues &previous)
{
    Loaded loaded;
    RuleFormValues &form = loaded.values;
    if (const RuleSnapshot *rule = firstOf(folderRules, RuleType::extension))
        form.extensions = rule->extensions.value_or(QStringList());
    // The keywords are stored as one string joined by commas. Trimming removes the space that the
    // saving side puts after each comma, so "tax, invoice" comes back as "tax" and "invoice".
    if (const RuleSnapshot *rule = firstOf(folderRules, RuleType::keyword); rule && rule->keyword)
        for (const QString &piece : rule->keyword->split(QLatin1Char(','), Qt::SkipEmptyParts))
            form.keywords << trimmed(piece);
    if (const RuleSnapshot *rule = firstOf(folderRules, RuleType::pattern))
        form.patternExamples = slotsOf(rule->namingExamples, RuleFormValues::kPatternSlots);
    const RuleSnapshot *naming = firstOf(folderRules, RuleType::namingScheme);
    // Runs without a naming rule too, so the list has its full slot count either way.
    form.namingExamples = slotsOf(naming ? naming->namingExamples : std::nullopt, RuleFormValues::kNamingSlots);
    form.namingDescriptions = RuleTypes::unpackNamingDescriptions(naming ? naming->namingDescription : std::nullopt,
                                                                  RuleFormValues::kNamingSlots);
    // Must come after both naming lists are filled, since it reads them.
    loaded.namingSlotsVisible = visibleNamingSlots(form.namingExamples, form.namingDescriptions);
    if (const RuleSnapshot *rule = firstOf(folderRules, RuleType::source))
        form.sourceDomains = rule->sourceDomains.value_or(QStringList());
    if (const RuleSnapshot *rule = firstOf(folderRules, RuleType::dateRange)) {
        form.hasDateRange = true;
        form.startDate = rule->startDate.value_or(Instant::now());
        form.endDate = rule->endDate.value_or(Instant::now());
    } else {
        // Default dates come from the clock and take part in the form's equality, so without this
        // copy two loads of the same rules could compare as different.
        form.startDate = previous.startDate;
        form.endDate = previous.endDate;
    }
    if (const RuleSnapshot *rule = firstOf(folderRules, RuleType::sizeThreshold)) {
        form.hasSizeThreshold = true;
        // Either limit may be missing on its own. It then shows as empty text, which
        // bytesOfMegabytes turns back into an absent limit.
        form.minSizeMB = rule->minSizeBytes ? megabytesOfBytes(*rule->minSizeBytes) : QString();
        form.maxSizeMB = rule->maxSizeBytes ? megabytesOfBytes(*rule->maxSizeBytes) : QString();
    }
    // The note rule's note; else the first note any rule of the folder carries.
    const RuleSnapshot *note = firstOf(folderRules, RuleType::folderNote);
    if (note && note->notes) {
        form.folderNotes = *note->notes;
    } else {
        // Also reached when a note rule exists but carries no note. The break makes the earliest
        // rule win; without it the last one would.
        for (const RuleSnapshot &rule : folderRules)
            if (rule.notes) {
                form.folderNotes = *rule.notes;
                break;
            }
    }
    if (const RuleSnapshot *rule = firstOf(folderRules, RuleType::chronological)) {
        form.isChronoEnabled = true;
        form.chronoDateFormat = rule->namingDescription.value_or(RuleFormValues::kDefaultChronoFormat);
    }
    return loaded;
}

std::vector<FolderRuleWrite> writes(const RuleFormValues &form)
{
    const Parts parts(form);
    std::vector<FolderRuleWrite> out;
    // A kind without data is still listed, with no fields, so the result has nine entries whatever
    // the form holds. The order of the add calls below is the order of the result.
    const auto add = [&](RuleType type, bool hasData, RuleFields fields) {
        if (hasData)
            out.push_back({type, std::move(fields)});
        else
            out.push_back({type, std::nullopt});
    };
    RuleFields note;
    note.notes = parts.note;
    add(RuleType::folderNote, bool(parts.note), note);

    RuleFields extension;
    extension.extensions = form.extensions;
    add(RuleType::extension, !form.extensions.isEmpty(), extension);

    RuleFields keyword;
    // The comma is what load splits on, so the two must change together, and a keyword comes back
    // whole only if it has no comma in it.
    keyword.keyword = form.keywords.join(QStringLiteral(", "));
    add(RuleType::keyword, !form.keywords.isEmpty(), keyword);

    RuleFields pattern;
    pattern.namingExamples = parts.patterns;
    add(RuleType::pattern, parts.hasPatterns(), pattern);

    RuleFields naming;
    naming.namingExamples = parts.namingExamples;
    naming.namingDescription = RuleTypes::packNamingDescriptions(parts.namingDescriptions);
    add(RuleType::namingScheme, parts.hasNaming(), naming);

    RuleFields source;
    source.sourceDomains = form.sourceDomains;
    add(RuleType::source, !form.sourceDomains.isEmpty(), source);

    RuleFields dates;
    dates.startDate = form.startDate;
    dates.endDate = form.endDate;
    // The switch alone decides, as the form's dates hold a value even while the range is off.
    add(RuleType::dateRange, form.hasDateRange, dates);

    RuleFields size;
    size.minSizeBytes = parts.minBytes;
    size.maxSizeBytes = parts.maxBytes;
    add(RuleType::sizeThreshold, parts.hasSize(form), size);

    RuleFields chrono;
    chrono.namingDescription = form.chronoDateFormat;
    add(RuleType::chronological, form.isChronoEnabled, chrono);
    return out;
}

std::vector<RuleSnapshot> subfolderRules(const RuleFormValues &form)
{
    const Parts parts(form);
    // Has to name the same conditions as the branches below, leaving out the note. If a new kind
    // were added only below, a form with that kind and a note would also produce an empty
    // extension rule.
    const bool hasContent = !form.extensions.isEmpty() || !form.keywords.isEmpty() || parts.hasPatterns() || parts.hasNaming()
                            || !form.sourceDomains.isEmpty() || form.hasDateRange || parts.hasSize(form) || form.isChronoEnabled;
    std::vector<RuleSnapshot> out;
    // The reference points into out and may dangle once another rule is appended, so each rule is
    // completed before the next call.
    const auto make = [&](RuleType type) -> RuleSnapshot & {
        RuleSnapshot &rule = out.emplace_back();
        rule.type = type;
        // No separate folderNote rule is made here; load finds the note again through its search
        // over all rules.
        rule.notes = parts.note;
        return rule;
    };
    // A form with only the note "scans" yields one extension rule with an empty list and that
    // note. With no note and no content the branch is skipped and the result stays empty.
    if (!form.extensions.isEmpty() || (parts.note && !hasContent))
        make(RuleType::extension).extensions = form.extensions;
    if (!form.keywords.isEmpty())
        make(RuleType::keyword).keyword = form.keywords.join(QStringLiteral(", "));
    if (parts.hasPatterns())
        make(RuleType::pattern).namingExamples = parts.patterns;
    if (parts.hasNaming()) {
        RuleSnapshot &rule = make(RuleType::namingScheme);
        rule.namingExamples = parts.namingExamples;
        rule.namingDescription = RuleTypes::packNamingDescriptions(parts.namingDescriptions);
    }
    if (!form.sourceDomains.isEmpty())
        make(RuleType::source).sourceDomains = form.sourceDomains;
    if (form.hasDateRange) {
        RuleSnapshot &rule = make(RuleType::dateRange);
        rule.startDate = form.startDate;
        rule.endDate = form.endDate;
    }
    if (parts.hasSize(form)) {
        RuleSnapshot &rule = make(RuleType::sizeThreshold);
        rule.minSizeBytes = parts.minBytes;
        rule.maxSizeBytes = parts.maxBytes;
    }
    if (form.isChronoEnabled)
        make(RuleType::chronological).namingDescription = form.chronoDateFormat;
    return out;
}

} // namespace quimo::rulesui::RuleForm
