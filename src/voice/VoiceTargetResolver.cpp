/*
 * resolve() reduces the instruction to its meaningful words, splits each folder line into path
 * components and scores the folder by how many words find a matching component. The best score
 * must cover all the words and belong to a single line, otherwise there is no answer. Both sides
 * are lower-cased before they are compared, and the returned folder keeps its original spelling
 * without the project marker.
 */
#include "VoiceTargetResolver.h"

#include <QSet>
#include <QTextBoundaryFinder>

#include <vector>

namespace quimo::VoiceTargetResolver {

namespace {

const QSet<QString> &stopwords()
{
    static const QSet<QString> words = {
        QStringLiteral("the"),  QStringLiteral("a"),         QStringLiteral("an"),     QStringLiteral("my"),
        QStringLiteral("put"),  QStringLiteral("into"),      QStringLiteral("in"),     QStringLiteral("to"),
        QStringLiteral("inside"), QStringLiteral("folder"),  QStringLiteral("directory"), QStringLiteral("it"),
        QStringLiteral("there"), QStringLiteral("on"),       QStringLiteral("for"),    QStringLiteral("this"),
        QStringLiteral("that"), QStringLiteral("move"),      QStringLiteral("send"),   QStringLiteral("go"),
        QStringLiteral("goes")};
    return words;
}

// The two leading spaces belong to the marker, so removing it leaves no trailing blanks on the
// path.
const QString kProjectMarker = QStringLiteral("  (project)");

// The user-perceived characters of a text, each in canonical (NFC) form so
// that a precomposed letter equals its decomposed spelling.
std::vector<QString> graphemes(const QString &text)
{
    std::vector<QString> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        if (next > start)
            out.push_back(text.mid(start, next - start).normalized(QString::NormalizationForm_C));
        start = next;
    }
    return out;
}

qsizetype length(const QString &text)
{
    return qsizetype(graphemes(text).size());
}

bool matches(const QString &w, const QString &c)
{
    if (w == c)
        return true;
    const qsizetype lw = length(w);
    const qsizetype lc = length(c);
    // The minimum lengths keep tiny words from matching inside long names; a two-letter word has
    // to be equal.
    if (lw >= 3 && c.contains(w))
        return true;
    if (lc >= 3 && w.contains(c))
        return true;
    // The distance is never less than the difference in length, so the cheap length test first
    // spares the full computation. "invoces" matches "invoices" at distance 1.
    return std::abs(lw - lc) <= 2 && lw >= 4 && lc >= 4 && levenshtein(w, c) < 3;
}

bool isWordChar(char32_t code)
{
    // Marks count as word characters, otherwise a decomposed accent would split its word in two.
    return QChar::isLetterOrNumber(code) || QChar::isMark(code);
}

} // namespace

// "Put it in my Tax-2024 folder" gives "tax" and "2024": punctuation separates words, and stop
// words go after the split. Repeated words are kept.
QStringList tokenize(const QString &text)
{
    const QString lower = text.toLower();
    QStringList words;
    QString current;
    for (qsizetype i = 0; i < lower.size(); ++i) {
        char32_t code = lower.at(i).unicode();
        qsizetype width = 1;
        if (lower.at(i).isHighSurrogate() && i + 1 < lower.size()) {
            code = QChar::surrogateToUcs4(lower.at(i), lower.at(i + 1));
            width = 2;
        }
        if (isWordChar(code)) {
            current.append(lower.mid(i, width));
        } else if (!current.isEmpty()) {
            words.append(std::exchange(current, QString()));
        }
        i += width - 1;
    }
    if (!current.isEmpty())
        words.append(current);
    QStringList kept;
    for (const QString &w : std::as_const(words))
        if (!stopwords().contains(w))
            kept.append(w);
    return kept;
}

// "~/Work/Tax 2024  (project)" gives "work" and "tax 2024"; spaces inside a component stay.
QStringList componentize(const QString &folderLine)
{
    QString line = folderLine;
    line.remove(kProjectMarker);
    QStringList out;
    for (const QString &piece : line.split(QLatin1Char('/'))) {
        const QString lower = piece.toLower();
        if (lower.isEmpty() || lower == QLatin1String("~"))
            continue;
        out.append(lower);
    }
    return out;
}

int levenshtein(const QString &a, const QString &b)
{
    const auto x = graphemes(a);
    const auto y = graphemes(b);
    if (x.empty())
        return int(y.size());
    if (y.empty())
        return int(x.size());
    // Two rows are enough: previous holds the distances for one grapheme of x fewer, starting with
    // the cost of building each prefix of y from nothing.
    std::vector<int> previous(y.size() + 1), current(y.size() + 1);
    for (size_t j = 0; j <= y.size(); ++j)
        previous[j] = int(j);
    for (size_t i = 1; i <= x.size(); ++i) {
        current[0] = int(i);
        for (size_t j = 1; j <= y.size(); ++j) {
            const int substitution = previous[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    // The swap at the end of each round leaves the finished row in previous.
    return previous[y.size()];
}

int countMatches(const QStringList &words, const QStringList &components)
{
    int count = 0;
    for (const QString &w : words) {
        for (const QString &c : components) {
            if (matches(w, c)) {
                ++count;
                // A word counts once however many components it matches, so a score equal to the
                // number of words means that every word matched.
                break;
            }
        }
    }
    return count;
}

std::optional<QString> resolve(const QString &transcript, const QStringList &folders)
{
    const QStringList words = tokenize(transcript);
    if (words.isEmpty())
        return std::nullopt;
    int best = 0;
    QStringList bestFolders;
    for (const QString &folder : folders) {
        const int score = countMatches(words, componentize(folder));
        if (score > best) {
            best = score;
            bestFolders = {folder};
        } else if (score == best && best >= 1) {
            bestFolders.append(folder);
        }
    }
    // For "tax 2024", "~/Tax/2024" scores 2 and wins over "~/Tax/Archive" with 1. Adding
    // "~/Old/Tax/2024" makes a tie, and so does listing the same line twice; neither gives an
    // answer.
    if (best != words.size() || bestFolders.size() != 1)
        return std::nullopt;
    QString line = bestFolders.first();
    line.remove(kProjectMarker);
    // Both values are filled in by one call, so a "%2" inside a folder name is not taken for a
    // placeholder.
    return QStringLiteral("VOICE TARGET: %1 (matched \"%2\")").arg(line, transcript);
}

} // namespace quimo::VoiceTargetResolver
