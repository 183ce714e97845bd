/*
 * Reads a chat message with word tables and two regular expressions, keeping no state between
 * calls. The tokens helper cuts text into lowercase words, and the intent, the months and the file
 * noun are looked up from those. Month numbers found by monthsInQuery can go straight into
 * monthSubTargets and dateMappingLine, which turn them into labels and file-name patterns. A
 * destination is captured from the raw text instead, judged by isPlausible and then trimmed by
 * clean.
 */
#include "QueryDecomposer.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace quimo {

QString rawValue(ChatIntent intent)
{
    switch (intent) {
    case ChatIntent::find:
        return QStringLiteral("find");
    case ChatIntent::move:
        return QStringLiteral("move");
    case ChatIntent::list:
        return QStringLiteral("list");
    case ChatIntent::other:
        break;
    }
    return QStringLiteral("other");
}

// The match is exact, so "Find" gives nullopt, while "other" gives ChatIntent::other. A new
// enumerator has to be added to this list as well as to rawValue, or its text will not convert
// back.
std::optional<ChatIntent> chatIntentFromRaw(const QString &raw)
{
    for (ChatIntent i : {ChatIntent::find, ChatIntent::move, ChatIntent::list, ChatIntent::other})
        if (rawValue(i) == raw)
            return i;
    return std::nullopt;
}

namespace QueryDecomposer {

namespace {

const QSet<QString> kMoveVerbs = {"move", "put", "rename", "drop", "place", "sort", "stash", "send", "shove", "save"};
const QSet<QString> kFindVerbs = {"find", "show", "get", "where", "locate", "search", "look", "grab", "pull", "fetch"};
const QSet<QString> kListVerbs = {"list", "show", "what's", "whats"};
const QSet<QString> kFileClassNouns = {
    "statement", "statements", "report", "reports", "invoice", "invoices", "receipt", "receipts", "bill",
    "bills",     "form",       "forms",  "contract", "contracts", "letter",  "letters",  "memo",     "memos",
    "doc",       "docs",       "document", "documents", "file",   "files",   "pdf",      "pdfs",     "photo",
    "photos",    "image",      "images"};
const QSet<QString> kNeverDestination = {"somewhere", "anywhere", "trash",  "wherever",
                                         "place",     "folder",   "directory", "spot"};
const QHash<QString, int> kFullMonths = {{"january", 1}, {"february", 2}, {"march", 3},     {"april", 4},
                                         {"may", 5},     {"june", 6},     {"july", 7},      {"august", 8},
                                         {"september", 9}, {"october", 10}, {"november", 11}, {"december", 12}};
const QHash<QString, int> kAbbrevMonths = {{"jan", 1}, {"feb", 2}, {"mar", 3},  {"apr", 4},   {"jun", 6},
                                           {"jul", 7}, {"aug", 8}, {"sep", 9},  {"sept", 9},  {"oct", 10},
                                           {"nov", 11}, {"dec", 12}};
const QStringList kMonthLabels = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
// Indexed by month minus one; the empty entry for May keeps June and the later months in place.
const QStringList kMonthAbbrev = {"jan", "feb", "mar", "apr", "", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

QStringList tokens(const QString &text, bool digits)
{
    QStringList out;
    QString current;
    for (const QChar c : text.toLower() + QLatin1Char(' ')) {
        // Without digits "march2024" gives "march"; with digits it stays one word.
        if (c.isLetter() || (digits && c.isDigit())) {
            current += c;
        } else if (!current.isEmpty()) {
            out << current;
            current.clear();
        }
    }
    return out;
}

std::optional<QString> fileClassNoun(const QString &text)
{
    for (const QString &t : tokens(text, false)) {
        // The first listed noun wins and loses its plural s: "photos of receipts" gives "photo".
        if (kFileClassNouns.contains(t))
            return t.endsWith(QLatin1Char('s')) && t.size() >= 3 ? t.chopped(1) : t;
    }
    return std::nullopt;
}

QString twoDigits(int month)
{
    return QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
}

bool isPlausible(const QString &candidate)
{
    // The whole candidate is compared, so "Trash" is refused but "Trash 2024" is not.
    if (kNeverDestination.contains(candidate.toLower()))
        return false;
    // A move or find verb standing as a whole word rules the candidate out: "sort later" fails,
    // "sorted" passes.
    for (const QString &t : tokens(candidate, false))
        if (kMoveVerbs.contains(t) || kFindVerbs.contains(t))
            return false;
    return candidate.size() >= 2 && candidate.size() <= 80;
}

QString clean(QString text)
{
    while (text.endsWith(QLatin1Char('/')) || text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char(',')))
        text.chop(1);
    if (text.toLower().endsWith(QLatin1String(" folder")))
        text.chop(7);
    return text.trimmed();
}

} // namespace

ChatIntent detectIntent(const QString &text)
{
    // Numbers count among the five words, and a verb in sixth place is not seen.
    const QStringList words = tokens(text, true).mid(0, 5);
    if (words.isEmpty())
        return ChatIntent::other;
    // The order of the three loops sets the precedence: "find and move it" is a move although
    // "find" comes first, and "show", which stands in two tables, gives find.
    for (const QString &w : words)
        if (kMoveVerbs.contains(w))
            return ChatIntent::move;
    for (const QString &w : words)
        if (kFindVerbs.contains(w))
            return ChatIntent::find;
    for (const QString &w : words)
        if (kListVerbs.contains(w))
            return ChatIntent::list;
    return ChatIntent::other;
}

QList<int> monthsInQuery(const QString &text)
{
    QList<int> out;
    for (const QString &t : tokens(text, false)) {
        const int month = kFullMonths.value(t, kAbbrevMonths.value(t, 0));
        // Zero means the word is no month. Months keep the order of first mention, without
        // repeats: "March, Jan and January" gives 3, 1.
        if (month && !out.contains(month))
            out << month;
    }
    return out;
}

QList<SubTarget> monthSubTargets(const QList<int> &months, const QString &query)
{
    const auto kind = fileClassNoun(query);
    QList<SubTarget> out;
    for (int m : months) {
        if (m < 1 || m > 12)
            continue;
        SubTarget t;
        const QString label = kMonthLabels[m - 1];
        t.label = kind ? label + QLatin1Char(' ') + *kind : label;
        const QString mm = twoDigits(m);
        // Month 3 with the query "march invoices" gets the label "March invoice" and the patterns
        // "-03-", "_03_", "/03/", "march" and "mar". May has no shorter form and stops at four
        // patterns.
        t.hintPatterns = {"-" + mm + "-", "_" + mm + "_", "/" + mm + "/", label.toLower()};
        if (!kMonthAbbrev[m - 1].isEmpty())
            t.hintPatterns << kMonthAbbrev[m - 1];
        out << t;
    }
    return out;
}

std::optional<QString> dateMappingLine(const QList<int> &months)
{
    if (months.isEmpty())
        return std::nullopt;
    QStringList pieces;
    // Months 1 and 2 give "-01-=January | -02-=February"; numbers outside 1 to 12 are left out.
    for (int m : months)
        if (m >= 1 && m <= 12)
            pieces << "-" + twoDigits(m) + "-=" + kMonthLabels[m - 1];
    return pieces.join(QStringLiteral(" | "));
}

std::optional<QString> detectExplicitDestination(const QString &text)
{
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral(
            "(?i)\\b(?:move|put|drop|place|send|save|stash)\\s+(?:it|this|that|them|these|those)?\\s*(?:to|in|into|"
            "inside)\\s+(?:my\\s+)?([A-Za-z0-9][A-Za-z0-9 _\\-/]+?)(?:\\s+folder)?(?:[.,!?]|\\s*$)")),
        QRegularExpression(
            QStringLiteral("(?i)\\b(?:to|in|into|inside)\\s+my\\s+([A-Za-z0-9][A-Za-z0-9 _\\-/]+?)\\s+folder\\b"))};
    // The first pattern wants a verb, an optional pronoun and then a preposition. "move the scan
    // to my Taxes folder" misses it because of "the scan", and the second pattern, which needs no
    // verb, gives "Taxes". An implausible capture does not end the search: the next pattern is
    // still tried.
    for (const QRegularExpression &re : patterns) {
        if (!re.isValid())
            continue;
        const auto m = re.match(text);
        if (!m.hasMatch() || m.capturedStart(1) < 0)
            continue;
        const QString candidate = m.captured(1).trimmed();
        if (isPlausible(candidate))
            return clean(candidate);
    }
    return std::nullopt;
}

} // namespace QueryDecomposer
} // namespace quimo
