/*
 * Answers a request to read one file with a JSON string, which holds text, an image attachment or
 * an error. executeReadFile first passes the request through its gates: settings, arguments,
 * approved folders, the do-not-read list, type, size and the sort restriction. It then takes text
 * from the first source that has it: the content index, the extractor, or the bytes of a
 * plain-text file. relevantExcerpt cuts a long text down to the parts near the question's words.
 * The smaller checks on type, size and extraction quality are also used when evidence for a sort
 * is gathered.
 */
#include "ToolExecutor.h"

#include "ContentSearchSource.h"
#include "ToolJson.h"

#include "core/ReadUpTo.h"
#include "core/FileOps.h"
#include "files/CanonicalPath.h"
#include "files/FileAccessPolicy.h"
#include "model/GraphemeText.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo::ToolExecutor {

namespace {

// These types are attached rather than read as text, and they have a lower size limit than the
// others.
const QStringList kImageTypes = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")};
// The readable types that are plain text: read as they are when neither the
// index nor the extractor has their text.
const QStringList kPlainTextTypes = {
    QStringLiteral("txt"),  QStringLiteral("md"),  QStringLiteral("markdown"), QStringLiteral("csv"),
    QStringLiteral("json"), QStringLiteral("py"),  QStringLiteral("js"),       QStringLiteral("ts"),
    QStringLiteral("tsx"),  QStringLiteral("jsx"), QStringLiteral("java"),     QStringLiteral("c"),
    QStringLiteral("cc"),   QStringLiteral("cpp"), QStringLiteral("h"),        QStringLiteral("hpp"),
    QStringLiteral("swift"), QStringLiteral("go"), QStringLiteral("rs"),       QStringLiteral("rb"),
    QStringLiteral("php"),  QStringLiteral("html"), QStringLiteral("htm"),     QStringLiteral("css"),
    QStringLiteral("xml"),  QStringLiteral("yaml"), QStringLiteral("yml"),     QStringLiteral("sql"),
    QStringLiteral("log")};
// The types added here have no plain-text fallback: without text from the index or the extractor,
// a PDF, RTF or PPTX ends in an error.
const QStringList kReadableTypes = kPlainTextTypes + QStringList{QStringLiteral("pdf"), QStringLiteral("rtf"),
                                                                 QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                                                 QStringLiteral("png"), QStringLiteral("pptx")};

// Words too common to point at a place in the text. Shorter words need no entry, because
// relevantExcerpt drops anything under three letters.
const QStringList kStopwords = {
    "the",  "and",      "for",   "are",    "was",       "were",    "this",  "that", "with", "what", "when",
    "where", "which",   "who",   "how",    "why",       "does",    "did",   "from", "have", "has",  "had",
    "about", "tell",    "show",  "find",   "give",      "read",    "file",  "document", "doc", "pdf",
    "summarize", "summary", "list", "all", "any",       "you",     "your",  "its",  "their", "can", "will",
    "say",  "says",     "said",  "inside", "into",      "out",     "get",   "much", "many"};

// Both limits are in bytes: 20 MiB for images and 48 MiB for other files.
constexpr qint64 kImageLimit = 20971520;
constexpr qint64 kOtherLimit = 50331648;
// Counted in user-perceived characters, not bytes or UTF-16 units.
constexpr qsizetype kWholeText = 48000;


// Tells whether the index saw the file as it is now. The times are compared for exact equality, so
// both sides have to be converted to seconds in the same way.
struct Identity {
    qint64 size = 0;
    double mtime = 0;
};

Identity identityOf(const struct stat &st)
{
    return Identity{st.st_size, FileOps::secondsSinceEpoch(st.st_mtim)};
}

// The whole file as text, read through the descriptor the gate's held folder
// opened; nothing when it holds NUL bytes (not plain text).
std::optional<QString> readPlainText(int fd, const struct stat &st)
{
    if (st.st_size > kOtherLimit)
        return std::nullopt;
    // No further than the size checked and one byte more: a file that grew
    // while it was read has changed, and is not read as it was.
    const QByteArray bytes = readUpTo(fd, qint64(st.st_size) + 1);
    // With a checked size of 100, up to 101 bytes are asked for, and getting all 101 shows that
    // the file grew.
    if (bytes.size() > st.st_size || bytes.contains('\0'))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        // Not UTF-8: most older plain texts are Latin-1 or close to it.
        text = QString::fromLatin1(bytes);
    }
    return text;
}

} // namespace

// Tells whether text taken from a PDF is too little or too garbled to stand for the document. Text
// from another extractor is not judged.
bool isSuspiciouslyThinExtraction(const ContentSearchSource::StoredText &stored, qint64 fileSizeBytes)
{
    if (stored.extractor != QLatin1String("pdfkit"))
        return false;
    const QString trimmed = GraphemeText::trimmed(stored.text);
    const qsizetype c = GraphemeText::length(trimmed);
    // This test has to come before the one for short text: 60 characters from a 300,000-byte file
    // are thin, while the same 60 from a 50,000-byte file are accepted.
    if (fileSizeBytes >= 200001 && c < 500)
        return true;
    if (c < 80)
        return false;
    qsizetype good = 0;
    // Going by code points keeps a letter outside the basic plane whole instead of testing its two
    // surrogates.
    for (const uint scalar : trimmed.toUcs4()) {
        if (scalar == ' ' || QChar::isLetterOrNumber(scalar) || QChar::category(scalar) == QChar::Mark_NonSpacing
            || QChar::category(scalar) == QChar::Mark_SpacingCombining || QChar::category(scalar) == QChar::Mark_Enclosing)
            ++good;
    }
    // Of 100 characters, 49 good ones make the text thin and 50 do not. Line breaks and
    // punctuation are not counted as good.
    return double(good) / double(c) < 0.5;
}

bool isReadableType(const QString &extension)
{
    return kReadableTypes.contains(extension.toLower());
}


bool isHiddenFromContentRead(const QString &path, const ToolExecutionContext &context)
{
    // The list is asked about the canonical path, so another spelling of the same file is covered
    // too. A path that cannot be made canonical counts as hidden.
    const auto canonical = CanonicalPath::canonicalize(path);
    return !canonical || context.snapshot.isListedDoNotRead(*canonical);
}

bool isHiddenFromContentRead(const CheckedPath &path, const ToolExecutionContext &context)
{
    return context.snapshot.isListedDoNotRead(path);
}

bool isWithinReadSizeLimit(const QString &expandedPath)
{
    struct stat st {};
    // stat follows symbolic links, so the size is that of the target, while the extension comes
    // from the path as given. A path that cannot be examined is refused.
    if (::stat(QFile::encodeName(expandedPath).constData(), &st) != 0)
        return false;
    return isWithinReadSizeLimit(st, QFileInfo(expandedPath).suffix());
}

bool isWithinReadSizeLimit(const struct stat &st, const QString &extension)
{
    const bool image = kImageTypes.contains(extension.toLower());
    // Both ends are inclusive: an empty file is refused, and one of exactly the limit is accepted.
    return st.st_size >= 1 && st.st_size <= (image ? kImageLimit : kOtherLimit);
}

QString mimeType(const QString &extension)
{
    const QString e = extension.toLower();
    if (e == QLatin1String("jpg") || e == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (e == QLatin1String("png"))
        return QStringLiteral("image/png");
    return QStringLiteral("application/octet-stream");
}

namespace {

// Walks a text by user-perceived characters without a table of them: a
// position table of a 48 MiB text costs hundreds of megabytes to answer with
// a few thousand characters.
class GraphemeWalk
{
public:
    // Positions are UTF-16 units. The single finder is moved by each method, so a method sets the
    // position before it relies on it, and one walk must not be shared between threads.
    explicit GraphemeWalk(const QString &text)
        : m_size(text.size())
        , m_finder(QTextBoundaryFinder::Grapheme, text)
    {
    }
    // The start of the character holding the unit `unit`.
    qsizetype startOf(qsizetype unit)
    {
        m_finder.setPosition(unit);
        if (m_finder.isAtBoundary() || unit >= m_size)
            return unit;
        // For an "e" at unit 4 with a combining accent at unit 5, asking about 5 gives 4.
        const qsizetype previous = m_finder.toPreviousBoundary();
        return previous < 0 ? 0 : previous;
    }
    // The unit `count` characters after (or, negative, before) the boundary
    // `unit`, stopping at either end.
    qsizetype step(qsizetype unit, qsizetype count)
    {
        m_finder.setPosition(unit);
        // The finder reports -1 when no boundary is left, and the walk then rests on the end of
        // the text. Just one of the two loops runs, depending on the sign of count.
        for (; count > 0 && unit < m_size; --count)
            unit = m_finder.toNextBoundary() < 0 ? m_size : m_finder.position();
        for (; count < 0 && unit > 0; ++count)
            unit = m_finder.toPreviousBoundary() < 0 ? 0 : m_finder.position();
        return unit;
    }
    // How many characters lie between two boundaries, counting at most `cap`.
    qsizetype count(qsizetype from, qsizetype to, qsizetype cap)
    {
        m_finder.setPosition(from);
        qsizetype n = 0;
        // The cap keeps the question "is it longer than this?" cheap, since the walk stops there
        // instead of going through the whole text.
        while (from < to && n < cap) {
            from = m_finder.toNextBoundary() < 0 ? m_size : m_finder.position();
            ++n;
        }
        return n;
    }

private:
    qsizetype m_size;
    QTextBoundaryFinder m_finder;
};

} // namespace

// Returns the text and whether anything was left out. A long text is reduced to its beginning, up
// to three places that match the question, and its end; when no word matches, the middle takes
// their place.
std::pair<QString, bool> relevantExcerpt(const QString &text, const QString &question)
{
    // Positions are boundaries (units where a user-perceived character
    // starts); the limits count characters.
    GraphemeWalk walk(text);
    // A character takes at least one unit, so a text of 48,000 units or fewer fits without being
    // walked. For a longer one, counting to 48,001 is enough to decide.
    const qsizetype n = text.size() <= kWholeText ? 0 : walk.count(0, text.size(), kWholeText + 1);
    if (text.size() <= kWholeText || n <= kWholeText)
        return {text, false};

    QStringList terms;
    QString current;
    const QString loweredQuestion = question.toLower();
    // The added space flushes the last word. "What is the total of invoice 2023?" leaves "total",
    // "invoice" and "2023".
    for (const QChar c : loweredQuestion + QLatin1Char(' ')) {
        if (c.isLetterOrNumber()) {
            current += c;
            continue;
        }
        if (current.size() >= 3 && !kStopwords.contains(current))
            terms << current;
        current.clear();
    }

    // Three windows of 4,000 characters, with 3,000 at the start and 2,000 at the end, come to at
    // most 17,000, well inside the budget below.
    std::vector<std::pair<qsizetype, qsizetype>> windows;
    windows.push_back({0, walk.step(0, 3000)});
    int found = 0;
    for (const QString &term : terms) {
        if (found >= 3)
            break;
        // Searching the original text without regard to case keeps the position valid; a
        // lowercased copy could differ in length. This finds the first occurrence, even inside a
        // longer word.
        const qsizetype unit = text.indexOf(term, 0, Qt::CaseInsensitive);
        if (unit < 0)
            continue;
        // A match can begin inside a user-perceived character, and step expects a boundary.
        const qsizetype at = walk.startOf(unit);
        const qsizetype start = walk.step(at, -1500);
        const qsizetype end = walk.step(at, 2500);
        if (start < end) {
            windows.push_back({start, end});
            ++found;
        }
    }
    if (found == 0) {
        // In a text of 100,000 characters the half is at 50,000, and the window runs from 48,000
        // to 52,000. The cap cannot cut the count short, as there are no more characters than
        // units.
        const qsizetype half = walk.step(0, walk.count(0, text.size(), text.size()) / 2);
        windows.push_back({walk.step(half, -2000), walk.step(half, 2000)});
    }
    windows.push_back({walk.step(text.size(), -2000), text.size()});
    // The merge below compares each window with the last merged one alone, so the windows must be
    // in order of their starts.
    std::stable_sort(windows.begin(), windows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::pair<qsizetype, qsizetype>> merged;
    for (const auto &w : windows) {
        if (!merged.empty() && w.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, w.second);
        else
            merged.push_back(w);
    }
    qsizetype budget = kWholeText;
    QStringList pieces;
    for (const auto &[start, end] : merged) {
        if (budget < 1)
            break;
        // One character past the budget is enough to show that the window has to be cut.
        const qsizetype length = walk.count(start, end, budget + 1);
        const qsizetype stop = length > budget ? walk.step(start, budget) : end;
        pieces << text.mid(start, stop - start);
        budget -= std::min(length, budget);
    }
    return {pieces.join(QStringLiteral("\n…\n")), true};
}

QString executeReadFile(const json &input, const ToolExecutionContext &context)
{
    // Both settings are checked before the arguments are looked at, so a refused call touches no
    // file.
    if (context.snapshot.withheldForUnaskedSort)
        return jsonError(QStringLiteral("File contents are not read for a file sorted without an instruction. "
                                        "Sort it by its name, metadata and the folders."));
    if (!context.snapshot.contentAccessEnabled)
        return jsonError(QStringLiteral("Content access is off. I can use metadata, but I can't read file contents "
                                        "unless you turn it on in Settings."));
    const auto path = ToolJson::string(input, "path");
    if (!path || path->isEmpty())
        return jsonError(QStringLiteral("read_file: missing 'path'."));
    // A question of nothing but spaces counts as missing, and the same goes for the reason.
    const QString question = GraphemeText::trimmed(ToolJson::string(input, "question").value_or(QString()));
    if (question.isEmpty())
        return jsonError(QStringLiteral("read_file: missing 'question'."));
    const QString reason = GraphemeText::trimmed(ToolJson::string(input, "reason").value_or(QString()));
    if (reason.isEmpty())
        return jsonError(QStringLiteral("read_file: missing 'reason'."));
    const QString display = ToolJson::displayPath(*path);
    const auto checked = approvedArgument(*path);
    if (!checked)
        return jsonError(QStringLiteral("Access denied. '") + display + QStringLiteral("' is outside approved folders."));
    // The list is asked about the path the gate resolved, not about the text of the argument.
    if (isHiddenFromContentRead(*checked, context))
        return jsonError(QStringLiteral("Content reading for '") + display
                         + QStringLiteral("' is blocked by your Do-Not-Read list (Settings → Content Access). I can "
                                          "still use this file's metadata (name, size, type, source URL) — just not "
                                          "its contents. Remove the path from that list if you want me to read it."));
    const QString &expanded = checked->spelling();
    // Everything below reads the file the gate held, through its folder:
    // the path is not looked up again.
    struct stat st {};
    // The size check, the comparison with the index and the plain read all use the st filled here,
    // so they speak of the file that was opened.
    auto opened = checked->openFile(&st);
    if (!opened)
        return jsonError(QStringLiteral("read_file: path does not point to a readable file."));
    const QString extension = QFileInfo(expanded).suffix().toLower();
    if (!isReadableType(extension))
        return jsonError(QStringLiteral("read_file: unsupported file type. Use metadata only for this file."));
    if (!isWithinReadSizeLimit(st, extension))
        return jsonError(QStringLiteral("read_file: file is too large for content reading."));
    // The set is searched by the gate's path, so its entries have to be in that same form.
    if (context.isSort() && !context.allowedContentReadPaths.contains(checked->path()))
        return jsonError(QStringLiteral("Sort can read only the active incoming file, not destination peer files."));

    const QString expandedDisplay = ToolJson::displayPath(expanded);
    // Images leave here with their path and the question; no pixels are read in this function, and
    // the text steps below do not see them.
    if (kImageTypes.contains(extension)) {
        json answer = {
            {"status", "attached"},
            {"message", "The requested image is attached to the next model turn. Inspect it directly, then continue "
                        "the task."},
            {"attachment",
             {{"kind", "image"},
              {"path", expanded.toStdString()},
              {"display_path", expandedDisplay.toStdString()},
              {"mime_type", mimeType(extension).toStdString()},
              {"question", question.toStdString()},
              {"reason", reason.toStdString()}}}};
        return ToolJson::write(answer);
    }

    const QString &canonical = checked->path();
    // Without a source neither the index nor the extractor is asked, and plain-text files alone
    // can still be read.
    const auto source = contentSearchSource();
    std::optional<QString> text;
    QString note;
    if (source) {
        if (const auto stored = source->documentText(canonical)) {
            const Identity identity = identityOf(st);
            // Index text counts when size and time both match the opened file; otherwise the file
            // is extracted again.
            if (identity.size == stored->sizeBytes && identity.mtime == stored->mtime
                && !isSuspiciouslyThinExtraction(*stored, stored->sizeBytes)) {
                text = stored->text;
                note = QStringLiteral("Text extracted on-device from the local content index.");
            }
        }
    }
    const QString onDemand = QStringLiteral("Text extracted on-device (on demand). The file's raw bytes never left "
                                            "this computer — zero-data-retention posture.");
    if (!text && source) {
        if (const auto extracted = source->extract(*checked)) {
            // Document text is preferred to text recognized in images. An empty result leaves text
            // unset, so a plain-text file still gets its own read.
            const auto t = extracted->docText ? extracted->docText : extracted->imageText;
            if (t && !t->isEmpty()) {
                text = t;
                note = onDemand;
            }
        }
    }
    if (!text && kPlainTextTypes.contains(extension)) {
        if (auto plain = readPlainText(opened->get(), st); plain && !plain->isEmpty()) {
            text = plain;
            note = onDemand;
        }
    }
    if (!text)
        return jsonError(QStringLiteral("read_file: this file can't be read on-device (unsupported or unextractable "
                                        "format). Use metadata, or ask the user for the detail."));
    const auto [excerpt, truncated] = relevantExcerpt(*text, question);
    json answer = {{"status", "read"},
                   {"path", expanded.toStdString()},
                   {"display_path", expandedDisplay.toStdString()},
                   {"content", excerpt.toStdString()},
                   {"note", note.toStdString()}};
    if (truncated) {
        answer["truncated"] = true;
        // The number given is the length of the whole document, not of the excerpt, so the reader
        // can judge how much is left out.
        answer["truncation_note"] =
            (QStringLiteral("EXCERPT of a %1-character document: beginning, question-relevant sections, and end — "
                            "omitted regions are marked with …. If the answer may sit in an omitted region, re-read "
                            "with a narrower question; do not fall back to searching for individual entries.")
                 .arg(GraphemeText::length(*text)))
                .toStdString();
    }
    return ToolJson::write(answer);
}

} // namespace quimo::ToolExecutor
