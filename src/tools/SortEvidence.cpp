/*
 * Gathers short excerpts of the files in a sort and returns them as one JSON string. For each
 * path, prepare passes the access gates in quotable, takes text from the index or else from the
 * file, and then checks that neither the file nor the access to it changed meanwhile. Files share
 * one character budget in list order, so earlier paths are served first. readAhead passes the same
 * gates and does the slow PDF read early, and prepareAsync runs prepare on a worker.
 */
#include "SortEvidence.h"

#include "ContentSearchSource.h"
#include "SortPlan.h"
#include "ToolExecutor.h"
#include "ToolJson.h"

#include "content/ContentExtractor.h"
#include "core/Async.h"
#include "core/FileOps.h"
#include "core/ReadUpTo.h"
#include "files/CanonicalPath.h"
#include "files/CheckedPath.h"
#include "files/FileAccessPolicy.h"
#include "model/GraphemeText.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo::SortEvidence {

namespace {

// Counted in characters, as is the limit per file: four files of 6,000 use it up.
constexpr qsizetype kBudget = 24000;
constexpr qsizetype kPerFile = 6000;
constexpr qsizetype kPlainBytes = 65536;
constexpr qint64 kPdfBytes = 2'000'000;

// Narrower than the types read_file accepts: a JSON or source file gives evidence here when the
// index has its text.
const QStringList kDirect = {"txt", "md", "markdown", "csv"};

// Here truncated means that the reading stopped before the end of the file; the cut to the
// character limit comes later, in prepare.
struct Read {
    QString text;
    bool truncated = false;
};

// The first bytes of a plain-text file through one descriptor; a character
// cut by the byte limit is dropped, so the text stays whole characters.
std::optional<Read> readDirect(const CheckedPath &checked)
{
    struct stat st {};
    const auto opened = checked.openFile(&st);
    if (!opened)
        return std::nullopt;
    const QByteArray bytes = readUpTo(opened->get(), kPlainBytes);
    // A file of 100,000 bytes yields 65,536 here and is marked as cut, which also tells the
    // decoder that the last character may be incomplete.
    const bool cut = bytes.size() < st.st_size;
    const QString text = ToolJson::decodeUtf8(bytes, cut);
    // Bytes that give no text could not be decoded, so the file is passed over.
    if (text.isEmpty() && !bytes.isEmpty())
        return std::nullopt;
    return Read{text, cut};
}

// The first pages of a PDF through one descriptor, within the page and time
// limits; a PDF too large to open quickly, or whose text is too thin to be a
// text layer, gives nothing.
std::optional<Read> readPdf(const CheckedPath &checked)
{
    const auto opened = checked.openFile();
    const auto look = opened ? ContentExtractor::pdfLook(opened->get(), kPdfBytes) : std::nullopt;
    if (!look)
        return std::nullopt;
    const ContentExtractor::PdfPages &pages = look->pages;
    // The same tests the index's PDF text must pass.
    const ContentSearchSource::StoredText asRead{pages.text, look->sizeBytes, 0, QStringLiteral("pdfkit")};
    // The test uses the extractor name, the text and the size, so the zero time has no effect. The
    // name must be "pdfkit", or the test would pass any text.
    if (ToolExecutor::isSuspiciouslyThinExtraction(asRead, look->sizeBytes))
        return std::nullopt;
    return Read{pages.text, pages.pagesRead < pages.pageCount};
}

bool accessOk(const QString &path, const FileContentSnapshot &snapshot, const ToolExecutionContext &context)
{
    // The approved folders are loaded anew on each call, so the second check in prepare can notice
    // access withdrawn during the read.
    return FileAccessPolicy::allows(path, ToolExecutor::loadApprovedExpandedPaths()) && !snapshot.isDoNotRead(path)
           && !ToolExecutor::isHiddenFromContentRead(path, context);
}

// A member whose contents the sort may quote, as the gate holds it, once
// every gate passed; nothing otherwise. Its contents are read through what
// the gate holds, never by its path again.
std::optional<CheckedPath> quotable(const QString &path, const FileContentSnapshot &snapshot, const ToolExecutionContext &context)
{
    if (!accessOk(path, snapshot, context))
        return std::nullopt;
    const QString extension = QFileInfo(path).suffix().toLower();
    // Type and size are tested by path first, before the file is taken through the gate.
    if (!ToolExecutor::isReadableType(extension) || !ToolExecutor::isWithinReadSizeLimit(path))
        return std::nullopt;
    auto checked = CheckedPath::allowed(path, ToolExecutor::loadApprovedExpandedPaths());
    if (!checked || !context.allowedContentReadPaths.contains(checked->path()))
        return std::nullopt;
    return checked;
}

// The index's text of the file, when it holds the file as it is now.
std::optional<Read> indexed(ContentSearchSource *source, const QString &canonical)
{
    if (!source)
        return std::nullopt;
    const auto stored = source->documentText(canonical);
    if (!stored)
        return std::nullopt;
    struct stat st {};
    // Size and time must both equal the stored values; after an edit the caller falls back to
    // reading the file.
    const bool current = ::stat(QFile::encodeName(canonical).constData(), &st) == 0 && st.st_size == stored->sizeBytes
                         && FileOps::secondsSinceEpoch(st.st_mtim) == stored->mtime;
    if (!current || ToolExecutor::isSuspiciouslyThinExtraction(*stored, st.st_size))
        return std::nullopt;
    return Read{stored->text, false};
}

} // namespace

QString prepare(const QStringList &paths, const FileContentSnapshot &snapshot)
{
    // The listed paths themselves form the set that may be read in this sort.
    const ToolExecutionContext context = ToolExecutionContext::make(ToolPipeline::sort, snapshot, paths);
    const auto source = contentSearchSource();
    qsizetype budget = kBudget;
    json entries = json::array();
    for (const QString &path : paths) {
        if (budget <= 0)
            break;
        const auto checked = quotable(path, snapshot, context);
        if (!checked)
            continue;
        const QString &canonical = checked->path();
        // Taken before the text and compared again after it, so that an excerpt is not paired with
        // a file replaced in between.
        const auto before = SortPlan::Identity::capture(canonical);
        if (!before)
            continue;
        std::optional<Read> read = indexed(source.get(), canonical);
        // The type comes from the resolved file, so a link is read by its target's extension.
        const QString canonicalExtension = QFileInfo(canonical).suffix().toLower();
        if (!read && kDirect.contains(canonicalExtension))
            read = readDirect(*checked);
        else if (!read && canonicalExtension == QLatin1String("pdf"))
            read = readPdf(*checked);
        if (!read || read->text.isEmpty())
            continue;
        const auto after = SortPlan::Identity::capture(canonical);
        if (!after || !(*after == *before) || !accessOk(path, snapshot, context))
            continue;
        // After files of 6,000, 6,000, 6,000 and 5,000 characters, 1,000 are left for the fifth.
        const qsizetype take = std::min(budget, kPerFile);
        const qsizetype length = GraphemeText::length(read->text);
        const bool truncated = read->truncated || length > take;
        const QString excerpt = length > take ? GraphemeText::prefix(read->text, take) : read->text;
        budget -= std::min(length, take);
        // The entry carries the path as the caller gave it, not the canonical one, so it can be
        // matched to the plan's member.
        entries.push_back({{"path", path.toStdString()},
                           {"content", excerpt.toStdString()},
                           {"truncated", truncated},
                           {"note", truncated ? "Beginning excerpt only. Use read_file if an omitted section is needed."
                                              : "Complete locally extracted text."}});
    }
    if (entries.empty())
        return {};
    return ToolJson::write(json{{"active_files", entries}});
}

void readAhead(const QString &path, const FileContentSnapshot &snapshot)
{
    if (!snapshot.contentAccessEnabled)
        return;
    const ToolExecutionContext context = ToolExecutionContext::make(ToolPipeline::sort, snapshot, {path});
    const auto checked = quotable(path, snapshot, context);
    if (!checked || QFileInfo(checked->path()).suffix().toLower() != QLatin1String("pdf"))
        return;
    // Current index text makes the PDF read needless, since prepare asks the index first.
    if (const auto source = contentSearchSource(); indexed(source.get(), checked->path()))
        return;
    // The result is dropped here; readPdf later makes the same call with the same byte limit.
    if (const auto opened = checked->openFile())
        (void)ContentExtractor::pdfLook(opened->get(), kPdfBytes);
}

QCoro::Task<QString> prepareAsync(QStringList paths, FileContentSnapshot snapshot)
{
    // The arguments are taken by value and moved into the worker's function, so they outlive the
    // caller's own copies while the task is suspended.
    auto task = runOnWorker([paths = std::move(paths), snapshot = std::move(snapshot)]() { return prepare(paths, snapshot); });
    co_return co_await task;
}

} // namespace quimo::SortEvidence
