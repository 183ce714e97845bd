/*
 * Turns project and rule snapshots into Markdown for the model. build takes the projects whose
 * root the access policy permits, groups each one's rules by target folder, adds the folders above
 * them and prints one bullet per folder in sorted order. In the sort variant the bullets also
 * carry their rules, rendered by formatRuleLine. Naming schemes pass through schemeSlots, which
 * pairs and filters the stored texts, then schemeTexts, which words them. No state is kept between
 * calls except constant text.
 */
#include "ProjectSummary.h"

#include "core/AppPaths.h"
#include "files/FileAccessPolicy.h"
#include "model/RuleType.h"

#include <QDir>

#include <map>
#include <set>

namespace quimo::agent::ProjectSummary {
namespace {

const QString kHeading = QStringLiteral("## Your configured projects");
const QString kSortIntro = QStringLiteral(
    "These folders are cached routing targets. Route files directly to the most specific subfolder whose rules "
    "match — you do not need to `list_folder` into projects first; the tree below is authoritative.");
const QString kChatIntro = QStringLiteral(
    "These are the user's project folders. When the user asks about a topic that matches a project name, "
    "`list_folder` that project's root FIRST. Don't `find_files_or_folders` first.");
const QString kNoRules = QStringLiteral("_(no routing rules configured yet)_");

const QStringList &closingBlock()
{
    static const QStringList lines = {
        QStringLiteral("Folder rules use two DISTINCT concepts — don't conflate them:"),
        QString(),
        QStringLiteral("- `match incoming files named like:` — DESCRIPTIVE. What files LOOK LIKE when they arrive from "
                       "their source. Use ONLY for routing new incoming files into this folder."),
        QStringLiteral("- `rename files here to match:` — PRESCRIPTIVE. The LITERAL target naming scheme for files "
                       "stored here. Compare filenames CHARACTER-BY-CHARACTER against this scheme. Different prefix, "
                       "different separators, or different structure = does not match = needs renaming."),
        QString(),
        QStringLiteral("Worked example (apply this logic literally):"),
        QStringLiteral("- Target scheme: `BOA_yyyy-mm-dd`"),
        QStringLiteral("- Current filename: `eStmt_2025-09-24.pdf`"),
        QStringLiteral("- Do they match? NO. The prefix `eStmt_` is literally different from the target prefix `BOA_`. "
                       "The file needs renaming to `BOA_2025-09-24.pdf`. Both filenames contain dates, but that is "
                       "not enough — the literal prefix must match too."),
        QString(),
        QStringLiteral("When the user asks to \"rename\", \"reorganize\", \"apply naming scheme\", or similar: iterate "
                       "through the folder's files, compare each one LITERALLY to the target scheme, and issue an `mv` "
                       "for every file that doesn't literally match. Do NOT shortcut by saying \"already follows the "
                       "pattern\" unless the current filename literally starts with the same prefix as the target."),
        QString(),
        QStringLiteral("Interception: the first `mv` into a folder with a naming scheme blocks and returns the target "
                       "scheme — re-issue with a correctly renamed file. After that first mv per folder per "
                       "conversation, subsequent renames flow through without interception."),
        QString(),
    };
    return lines;
}

// An open end is written "*", so a range with only a start reads "2025-01-01T00:00:00Z to *".
// Times are converted to UTC first, so the text does not depend on the machine's time zone.
QString instantText(const std::optional<Instant> &instant)
{
    if (!instant)
        return QStringLiteral("*");
    return instant->toDateTime().toUTC().toString(Qt::ISODate);
}

// Bytes are written unscaled: 1048576 gives "1048576B", and a missing bound gives "*".
QString sizeText(const std::optional<qint64> &bytes)
{
    return bytes ? QString::number(*bytes) + QLatin1Char('B') : QStringLiteral("*");
}

// Lexically resolved, so a folder written with ".." is tested where it
// really points.
QString ruleFolder(const QString &root, const QString &targetFolder)
{
    // An empty target folder means the project root itself. With root "/a/P", the target "../Q"
    // comes out as "/a/Q", and that is the path the policy judges.
    return QDir::cleanPath(targetFolder.isEmpty() ? root : root + QLatin1Char('/') + targetFolder);
}

} // namespace

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    // Stopping at begin keeps the range valid for a text of blanks only, which comes out empty.
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString tildeHome(const QString &path)
{
    const QString home = AppPaths::home();
    // An empty search text matches at every position, so without this return the replacement would
    // scatter "~" through the path.
    if (home.isEmpty())
        return path;
    QString out = path;
    return out.replace(home, QStringLiteral("~"));
}

QStringList decodeNamingDescriptions(const std::optional<QString> &stored)
{
    // The 3 is the slot count that schemeSlots loops over; the two must change together.
    return RuleTypes::unpackNamingDescriptions(stored, 3);
}

// Examples and descriptions are paired by position, so a gap in one list does not shift the other.
// Examples "A", "" with descriptions "", "x", "" give ("A", "") and ("", "x"); the third slot is
// dropped because both its texts are empty.
std::vector<std::pair<QString, QString>> schemeSlots(const RuleSnapshot &rule)
{
    const QStringList examples = rule.namingExamples.value_or(QStringList());
    const QStringList descriptions = decodeNamingDescriptions(rule.namingDescription);
    std::vector<std::pair<QString, QString>> filled;
    for (int slot = 0; slot < 3; ++slot) {
        const QString example = slot < examples.size() ? trimBlanks(examples.at(slot)) : QString();
        // value() yields an empty string past the end of the list, so a short list needs no bounds
        // test here.
        const QString description = trimBlanks(descriptions.value(slot));
        if (!example.isEmpty() || !description.isEmpty())
            filled.emplace_back(example, description);
    }
    return filled;
}

QStringList schemeTexts(const RuleSnapshot &rule)
{
    QStringList texts;
    for (const auto &[example, description] : schemeSlots(rule)) {
        // The last branch can rely on a description being there, since schemeSlots has already
        // dropped the slots where both texts are empty.
        if (!example.isEmpty() && !description.isEmpty())
            texts << QLatin1Char('"') + example + QStringLiteral("\" (") + description + QLatin1Char(')');
        else if (!example.isEmpty())
            texts << QLatin1Char('"') + example + QLatin1Char('"');
        else
            texts << QLatin1Char('(') + description + QLatin1Char(')');
    }
    return texts;
}

std::optional<QString> formatRuleLine(const RuleSnapshot &rule)
{
    const QString indent = QStringLiteral("    ");
    // There is no default label, so a compiler can warn when a new rule type has no case here. The
    // return after the switch covers a value that no case names.
    switch (rule.type) {
    case RuleType::extension:
        if (!rule.extensions || rule.extensions->isEmpty())
            return std::nullopt;
        return indent + QStringLiteral("ext: ") + rule.extensions->join(QStringLiteral(", "));
    case RuleType::keyword: {
        const QString keyword = trimBlanks(rule.keyword.value_or(QString()));
        if (keyword.isEmpty())
            return std::nullopt;
        return indent + QStringLiteral("keywords: ") + keyword;
    }
    case RuleType::pattern: {
        // Example names win over the pattern text: the pattern is shown only when no example is
        // left after the empty ones are skipped.
        QStringList quoted;
        for (const QString &example : rule.namingExamples.value_or(QStringList()))
            if (!example.isEmpty())
                quoted << QLatin1Char('"') + example + QLatin1Char('"');
        if (!quoted.isEmpty())
            return indent + QStringLiteral("match incoming files named like: ") + quoted.join(QStringLiteral(", "));
        const QString pattern = trimBlanks(rule.pattern.value_or(QString()));
        if (pattern.isEmpty())
            return std::nullopt;
        return indent + QStringLiteral("match incoming files with pattern: ") + pattern;
    }
    case RuleType::source:
        if (!rule.sourceDomains || rule.sourceDomains->isEmpty())
            return std::nullopt;
        return indent + QStringLiteral("source: ") + rule.sourceDomains->join(QStringLiteral(", "));
    case RuleType::namingScheme: {
        const QStringList texts = schemeTexts(rule);
        if (texts.isEmpty())
            return std::nullopt;
        return indent + QStringLiteral("rename files here to match: ") + texts.join(QStringLiteral("; "));
    }
    case RuleType::dateRange:
        // One bound is enough for a line; instantText fills in the other. The size case below
        // works the same way with sizeText.
        if (!rule.startDate && !rule.endDate)
            return std::nullopt;
        return indent + QStringLiteral("date range: ") + instantText(rule.startDate) + QStringLiteral(" to ") +
               instantText(rule.endDate);
    case RuleType::sizeThreshold:
        if (!rule.minSizeBytes && !rule.maxSizeBytes)
            return std::nullopt;
        return indent + QStringLiteral("size: ") + sizeText(rule.minSizeBytes) + QStringLiteral(" to ") +
               sizeText(rule.maxSizeBytes);
    case RuleType::chronological:
        return std::nullopt;
    case RuleType::folderNote:
        if (!rule.notes || rule.notes->isEmpty())
            return std::nullopt;
        return indent + QStringLiteral("note: ") + *rule.notes;
    }
    return std::nullopt;
}

QString build(const std::vector<ProjectSnapshot> &projects, bool forChat)
{
    // Only an empty list gives an empty text. When the policy refuses every root, the heading and
    // the intro are still written.
    if (projects.empty())
        return QString();
    QStringList lines = {kHeading, QString(), forChat ? kChatIntro : kSortIntro, QString()};
    // One reading of the access settings judges every root and folder.
    const FileAccessPolicy::Snapshot policy = FileAccessPolicy::snapshot();
    for (const ProjectSnapshot &project : projects) {
        // The policy judges the root as it is on disk, while the line shown to the model is made
        // from the stored rootPath with the home folder shortened.
        const QString root = project.rootOnDisk();
        if (!policy.permits(root))
            continue;
        const QString notes = trimBlanks(project.projectNotes);
        lines << QStringLiteral("### ") + project.name +
                     (notes.isEmpty() ? QString() : QStringLiteral(" — _") + notes + QLatin1Char('_'));
        lines << QStringLiteral("Root: ") + tildeHome(project.rootPath);

        // The groups point into project.rules, which stays unchanged for the whole loop. A rule
        // whose folder is refused is left out here, so it adds neither a bullet nor text.
        std::map<QString, std::vector<const RuleSnapshot *>> groups;
        for (const RuleSnapshot &rule : project.rules)
            if (policy.permits(ruleFolder(root, rule.targetFolder)))
                groups[rule.targetFolder].push_back(&rule);
        std::set<QString> folders;
        for (const auto &[key, rules] : groups) {
            // Rules on the project root have an empty key and get no bullet.
            if (key.isEmpty())
                continue;
            folders.insert(key);
            const QStringList pieces = key.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            // Adds the folders above each target, since they may have no rules of their own:
            // "Tax/2024/Q1" also puts in "Tax" and "Tax/2024". The set removes repeats and sorts a
            // parent ahead of its children.
            for (qsizetype n = 1; n < pieces.size(); ++n)
                folders.insert(pieces.first(n).join(QLatin1Char('/')));
        }
        if (folders.empty()) {
            if (!forChat)
                lines << kNoRules;
        }
        for (const QString &folder : folders) {
            const QStringList pieces = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            // The indent is two spaces per level below the first, so "Tax/2024/Q1" gets four. A
            // key made only of slashes has no pieces; max then keeps the depth at zero, and the
            // key itself serves as the name.
            const QString indent = QStringLiteral("  ").repeated(std::max<qsizetype>(pieces.size() - 1, 0));
            const QString name = pieces.isEmpty() ? folder : pieces.last();
            QString line = indent + QStringLiteral("- `") + name + QStringLiteral("/`");
            if (!forChat) {
                QStringList texts;
                // A folder added only as a parent has no group, hence the lookup with find. The
                // four-space indent from formatRuleLine is trimmed off because the rules are
                // joined onto the bullet's own line.
                if (const auto group = groups.find(folder); group != groups.end())
                    for (const RuleSnapshot *rule : group->second)
                        if (const auto text = formatRuleLine(*rule))
                            texts << trimBlanks(*text);
                if (!texts.isEmpty())
                    line += QStringLiteral(" — ") + texts.join(QStringLiteral("; "));
            }
            lines << line;
        }
        lines << QString();
    }
    if (!forChat)
        lines << closingBlock();
    // The last element is an empty string in both variants, so the text ends with three line
    // breaks and whatever is appended starts apart from it.
    return lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n");
}

} // namespace quimo::agent::ProjectSummary
