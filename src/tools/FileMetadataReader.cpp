/*
 * Gathers facts about one file through a descriptor opened by the path gate, and returns them as
 * attribute lines, a JSON object or a short summary. The JSON object and the summary share one
 * builder that does not read file contents; the JSON object then adds image sizes and PDF facts.
 * The summary and the source domain start from a plain path and pass the gate themselves, while
 * the other readers are handed a path already checked. The history hint stands apart: it walks the
 * approved folders under a time limit and tells where earlier downloads from the same domain are
 * kept. Facts that cannot be read are left out or printed as "(null)".
 */
#include "FileMetadataReader.h"

#include "ToolJson.h"

#include "content/ContentExtractor.h"
#include "core/AppPaths.h"
#include "core/Log.h"
#include "core/UserDefaults.h"
#include "files/ApprovedRoots.h"
#include "files/CanonicalPath.h"
#include "files/CheckedPath.h"
#include "files/CheckedWalk.h"
#include "model/GraphemeText.h"
#include "platform/FileMetadata.h"
#include "platform/LocalSearch.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>

namespace quimo::FileMetadataReader {

namespace {

constexpr qsizetype kExcerptChars = 700;

// The file the gate let through, open where the gate found it: every fact
// below is read through this descriptor, so a folder on the way swapped for
// a link after the gate looked leads no read elsewhere.
struct Opened {
    // Owns the descriptor; the helpers below borrow its number, so this object must outlive every
    // read they make.
    FileOps::Descriptor fd;
    struct stat st {};
};

// Tries the path as a file first, then as a folder. The file opening fills in the status itself,
// whereas a folder needs its own fstat, and a failure there counts as not opened.
std::optional<Opened> openChecked(const CheckedPath &checked)
{
    Opened opened;
    if (auto file = checked.openFile(&opened.st)) {
        opened.fd = std::move(*file);
        return opened;
    }
    if (auto folder = checked.openFolder(); folder && ::fstat(folder->get(), &opened.st) == 0) {
        opened.fd = std::move(*folder);
        return opened;
    }
    return std::nullopt;
}

// The deny test alone lets through a path whose canonical form lies
// anywhere: a spelling that ran through a link above its last component (a
// folder on the way swapped for one as the gate looked) holds nothing, and
// what it led to is not read.
bool heldAsWritten(const std::optional<CheckedPath> &checked)
{
    return checked && checked->heldFolder() >= 0;
}

std::optional<QDateTime> birthTime(int fd)
{
    struct statx sx {};
    // The empty path with AT_EMPTY_PATH asks about the descriptor itself, so no name is looked up
    // again. The mask has to be tested because not every file system records a birth time, and an
    // unset field must not be taken for a date.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(sx.stx_btime.tv_sec) * 1000 + sx.stx_btime.tv_nsec / 1000000);
}

// The offset is fixed text, so the conversion to UTC must come first for the printed time to agree
// with it.
QString dateAttributeText(const QDateTime &dt)
{
    return dt.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

// The date follows the locale's short format, but the time always has a twelve-hour pattern:
// 15:04:05 becomes "3:04:05 PM" in an English locale.
QString localDateDisplay(const QDateTime &dt)
{
    const QLocale locale;
    return locale.toString(dt.toLocalTime().date(), QLocale::ShortFormat) + QStringLiteral(" at ")
           + locale.toString(dt.toLocalTime().time(), QStringLiteral("h:mm:ss AP"));
}

QString sizeDisplay(qint64 bytes)
{
    // Counts in powers of 1000 without decimals, so 2300000 bytes reads "2 MB" in an English
    // locale.
    return QLocale().formattedDataSize(bytes, 0, QLocale::DataSizeSIFormat);
}

// The attribute holds one comma-separated string. Splitting drops empty pieces and trimming then
// exposes blank ones, so "work, ,home" gives two tags.
QStringList tags(int fd)
{
    const auto raw = FileMetadata::attribute(fd, "user.xdg.tags");
    if (!raw)
        return {};
    QStringList out;
    for (const QString &t : QString::fromUtf8(*raw).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = t.trimmed();
        if (!trimmed.isEmpty())
            out << trimmed;
    }
    return out;
}

// Addresses that cannot be reduced to a shareable form are dropped and the rest keep their order,
// so the first item here may not be the first one stored on the file.
QStringList shareableWhereFroms(const Opened &opened, const QString &path)
{
    QStringList out;
    for (const QString &address : FileMetadata::whereFroms(opened.fd.get(), path)) {
        if (auto shared = shareableAddress(address))
            out << *shared;
    }
    return out;
}

// What a PDF tells about itself; nothing for other types and for files too
// large to open.
std::optional<ContentExtractor::PdfLook> pdfLookOf(const Opened &opened, const QString &path)
{
    // The name's suffix alone decides, in any case: "Report.PDF" is looked at, while a PDF named
    // "report.bin" is not. Folders are excluded even when named like a PDF.
    if (!S_ISREG(opened.st.st_mode) || QFileInfo(path).suffix().toLower() != QLatin1String("pdf"))
        return std::nullopt;
    return ContentExtractor::pdfLook(opened.fd.get(), ContentExtractor::kMaxFileBytes);
}

// The beginning of a document's text as one line: white space runs become
// one space; at most kExcerptChars characters.
std::optional<QString> textExcerpt(const ContentExtractor::PdfPages &pages)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QString text = pages.text;
    text.replace(space, QStringLiteral(" "));
    text = GraphemeText::trimmed(text);
    if (text.isEmpty())
        return std::nullopt;
    // The length test and the cut both go through GraphemeText, so they count in the same units.
    return GraphemeText::length(text) > kExcerptChars ? GraphemeText::prefix(text, kExcerptChars) : text;
}

json textList(const QStringList &items)
{
    json list = json::array();
    for (const QString &item : items)
        list.push_back(item.toStdString());
    return list;
}

QString quoteValue(const QString &text)
{
    QString escaped = text;
    // Backslashes are doubled before quotes are escaped; in the other order the backslash added
    // for a quote would be doubled too. The text a"b comes out as "a\"b".
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

QStringList baseAttributes()
{
    return {QStringLiteral("kMDItemContentType"),    QStringLiteral("kMDItemKind"),
            QStringLiteral("kMDItemWhereFroms"),     QStringLiteral("kMDItemFSSize"),
            QStringLiteral("kMDItemUserTags"),       QStringLiteral("kMDItemNumberOfPages"),
            QStringLiteral("kMDItemPixelWidth"),     QStringLiteral("kMDItemPixelHeight"),
            QStringLiteral("kMDItemDurationSeconds")};
}

// attributeOf has no branch for these names, so attributeText prints "(null)" for them. For a PDF,
// metadataObject supplies such facts under other keys when content hints are wanted.
QStringList contentAttributes()
{
    return {QStringLiteral("kMDItemTitle"), QStringLiteral("kMDItemAuthors"), QStringLiteral("kMDItemSubject"),
            QStringLiteral("kMDItemKeywords"), QStringLiteral("kMDItemTextContent")};
}

// Builds a new address from scheme, host, port and path instead of removing parts from the old
// one. User name, password, query and fragment, which may carry private data, are therefore never
// copied. Text that fails strict parsing or has no scheme gives nothing.
std::optional<QString> shareableAddress(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    QUrl kept;
    kept.setScheme(url.scheme());
    kept.setHost(url.host());
    // QUrl reports -1 when the address names no port.
    if (url.port() >= 0)
        kept.setPort(url.port());
    kept.setPath(url.path());
    return kept.toString(QUrl::FullyEncoded);
}

namespace {

// Answers one attribute from the open descriptor, its status or the path's spelling. An empty
// Value means unknown, unreadable or not applicable; callers print it as "(null)" or leave the key
// out.
Value attributeOf(const Opened &opened, const QString &expandedPath, const QString &name)
{
    const struct stat &st = opened.st;
    const bool regular = S_ISREG(st.st_mode);
    if (name == QLatin1String("kMDItemFSName") || name == QLatin1String("kMDItemDisplayName"))
        return QFileInfo(expandedPath).fileName();
    if (name == QLatin1String("kMDItemPath"))
        return expandedPath;
    if (name == QLatin1String("kMDItemFSSize"))
        return qint64(st.st_size);
    if (name == QLatin1String("kMDItemContentType") || name == QLatin1String("kMDItemKind")) {
        if (S_ISDIR(st.st_mode))
            return name == QLatin1String("kMDItemKind") ? QStringLiteral("Folder") : QStringLiteral("inode/directory");
        // Matching by extension judges the name only, so the type can be told without reading the
        // contents and without opening the path a second time.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(expandedPath, QMimeDatabase::MatchExtension);
        if (!type.isValid())
            return {};
        return name == QLatin1String("kMDItemKind") ? type.comment() : type.name();
    }
    if (name == QLatin1String("kMDItemWhereFroms")) {
        const QStringList froms = shareableWhereFroms(opened, expandedPath);
        return froms.isEmpty() ? Value{} : Value{froms};
    }
    if (name == QLatin1String("kMDItemUserTags")) {
        const QStringList t = tags(opened.fd.get());
        return t.isEmpty() ? Value{} : Value{t};
    }
    if ((name == QLatin1String("kMDItemPixelWidth") || name == QLatin1String("kMDItemPixelHeight")) && regular) {
        QFile file;
        // The descriptor still belongs to the caller, so QFile must not close it. The seek is
        // needed because an earlier read, such as the one for the other dimension, may have moved
        // the shared position.
        if (!file.open(opened.fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || !file.seek(0))
            return {};
        QImageReader reader(&file);
        // The contents decide the format, since a file opened from a descriptor has no name to
        // judge by.
        reader.setDecideFormatFromContent(true);
        const QSize size = reader.size();
        if (!size.isValid())
            return {};
        return qint64(name == QLatin1String("kMDItemPixelWidth") ? size.width() : size.height());
    }
    if (name == QLatin1String("kMDItemNumberOfPages") && regular) {
        const auto look = pdfLookOf(opened, expandedPath);
        return look ? Value{qint64(look->facts.pageCount)} : Value{};
    }
    // Both names give the modification time, cut to whole seconds.
    if (name == QLatin1String("kMDItemContentModificationDate") || name == QLatin1String("kMDItemFSContentChangeDate"))
        return dateAttributeText(QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec));
    if (name == QLatin1String("kMDItemFSCreationDate") || name == QLatin1String("kMDItemContentCreationDate")) {
        const auto birth = birthTime(opened.fd.get());
        return birth ? Value{dateAttributeText(*birth)} : Value{};
    }
    // Durations, and what only a content reader knows (title, authors, text),
    // are not answered here: the metadata object reads those itself, and only
    // when the file's contents may be read.
    return {};
}

} // namespace

// Writes one line per requested name, in the order asked. Nothing is returned only when the file
// could not be opened; an attribute without a value still gets its line.
std::optional<QString> attributeText(const CheckedPath &checked, const QStringList &names)
{
    const auto opened = openChecked(checked);
    if (!opened)
        return std::nullopt;
    QStringList lines;
    for (const QString &name : names) {
        const Value value = attributeOf(*opened, checked.spelling(), name);
        QString text;
        if (const auto *s = std::get_if<QString>(&value))
            text = quoteValue(*s);
        else if (const auto *n = std::get_if<qint64>(&value))
            text = QString::number(*n);
        else if (const auto *list = std::get_if<QStringList>(&value)) {
            QStringList items;
            for (const QString &item : *list)
                items << QStringLiteral("    ") + quoteValue(item);
            text = QStringLiteral("(\n") + items.join(QStringLiteral(",\n")) + QStringLiteral("\n)");
        } else
            text = QStringLiteral("(null)");
        // Names are padded to 22 columns but never cut, so a longer one such as
        // kMDItemContentModificationDate, with 30 letters, just pushes its equals sign to the
        // right.
        lines << name.leftJustified(22) + QStringLiteral(" = ") + text;
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

namespace {

// What is known of a file without reading its contents: its names, size,
// dates, type, origin and tags (nothing but its names when it could not be
// opened where the gate found it). The arrival's summary is made of these alone.
json outwardObject(const QString &normalised, const Opened *opened, bool includeHistoryHint)
{
    const QFileInfo info(normalised);
    json object = json::object();
    object["name"] = info.fileName().toStdString();
    object["path"] = ToolJson::displayPath(normalised).toStdString();
    object["parent_path"] = ToolJson::displayPath(info.path()).toStdString();
    const QString suffix = info.suffix();
    // Only the last suffix is used, in lower case with its dot: "Archive.tar.GZ" gives ".gz".
    // Without a suffix the key is present but empty.
    object["extension"] = suffix.isEmpty() ? std::string() : (QLatin1Char('.') + suffix.toLower()).toStdString();

    if (!opened)
        return object;
    const struct stat &st = opened->st;
    object["size_bytes"] = qint64(st.st_size);
    object["size_display"] = sizeDisplay(st.st_size).toStdString();
    // The time zone is given only together with a creation time, so a reader of the object cannot
    // count on finding it.
    if (const auto birth = birthTime(opened->fd.get())) {
        object["created_at_local"] = localDateDisplay(*birth).toStdString();
        object["time_zone"] = QString::fromUtf8(QTimeZone::systemTimeZoneId()).toStdString();
    }
    object["modified_at_local"] = localDateDisplay(QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec)).toStdString();
    // Treats an empty string like a missing value, so no key with blank text is written.
    auto text = [&](const char *attr) -> std::optional<QString> {
        const Value v = attributeOf(*opened, normalised, QString::fromLatin1(attr));
        if (const auto *s = std::get_if<QString>(&v); s && !s->isEmpty())
            return *s;
        return std::nullopt;
    };
    if (auto v = text("kMDItemContentType"))
        object["spotlight_content_type"] = v->toStdString();
    if (auto v = text("kMDItemKind"))
        object["spotlight_kind"] = v->toStdString();
    const QStringList froms = shareableWhereFroms(*opened, normalised);
    if (!froms.isEmpty()) {
        object["where_froms"] = textList(froms);
        // Taken from the reduced list, so the source address and its domain show no more than the
        // list of origins does.
        object["source_url"] = froms.first().toStdString();
        if (auto domain = FileMetadata::domainOfAddress(froms.first())) {
            object["source_domain"] = domain->toStdString();
            // Asking for the hint can start a walk through the approved folders that lasts up to
            // about half a second, which is why the caller must choose it.
            if (includeHistoryHint) {
                if (auto hint = historyHint(*domain))
                    object["history_hint"] = hint->toStdString();
            }
        }
    }
    const QStringList t = tags(opened->fd.get());
    if (!t.isEmpty())
        object["finder_tags"] = textList(t);
    return object;
}

} // namespace

// Begins with the facts that need no contents, then adds numbers and, if asked, what a PDF says
// about itself. A file that could not be opened yields its names only.
json metadataObject(const CheckedPath &checked, bool includeContentHints, bool includeHistoryHint)
{
    const QString normalised = QDir::cleanPath(checked.spelling());
    const auto opened = openChecked(checked);
    json object = outwardObject(normalised, opened ? &*opened : nullptr, includeHistoryHint);
    if (!opened)
        return object;
    // A PDF is looked at once for its page count and, with content hints, for
    // what it says about itself.
    const auto look = pdfLookOf(*opened, normalised);
    const ContentExtractor::PdfFacts *facts = look ? &look->facts : nullptr;
    const std::pair<const char *, const char *> numbers[] = {{"page_count", "kMDItemNumberOfPages"},
                                                             {"pixel_width", "kMDItemPixelWidth"},
                                                             {"pixel_height", "kMDItemPixelHeight"},
                                                             {"duration_seconds", "kMDItemDurationSeconds"}};
    for (const auto &[key, attr] : numbers) {
        // Answered from the look already taken; going through attributeOf would open and read the
        // PDF a second time.
        if (QLatin1String(attr) == QLatin1String("kMDItemNumberOfPages")) {
            if (facts)
                object[key] = qint64(facts->pageCount);
            continue;
        }
        const Value v = attributeOf(*opened, normalised, QString::fromLatin1(attr));
        if (const auto *n = std::get_if<qint64>(&v))
            object[key] = *n;
    }
    // The page count is already in the object by now, as it does not depend on the hints flag.
    // Everything below comes from a PDF, so other types end here even with hints on.
    if (!includeContentHints || !facts)
        return object;
    if (!facts->title.isEmpty())
        object["spotlight_title"] = facts->title.toStdString();
    if (!facts->authors.isEmpty())
        object["spotlight_authors"] = textList(facts->authors);
    if (!facts->subject.isEmpty())
        object["spotlight_subject"] = facts->subject.toStdString();
    if (!facts->keywords.isEmpty())
        object["spotlight_keywords"] = textList(facts->keywords);
    if (const auto excerpt = textExcerpt(look->pages))
        object["spotlight_text_excerpt"] = excerpt->toStdString();
    return object;
}

PromptSummary promptSummary(const QString &path, bool includeHistoryHint)
{
    // Nothing of the file's contents is in the summary, so the file is not
    // opened for it: a PDF costs the arrival no document reader.
    const QString normalised = QDir::cleanPath(path);
    const auto checked = CheckedPath::permitted(normalised);
    // When the gate holds nothing or the opening fails, the object has names only. None of the
    // lines below uses those, so the summary text is left unset.
    const auto opened = heldAsWritten(checked) ? openChecked(*checked) : std::nullopt;
    const json object = outwardObject(normalised, opened ? &*opened : nullptr, includeHistoryHint);
    // A missing key and a value that is not a string both read as empty text, which the lines
    // below take as a reason to leave themselves out.
    auto textOf = [&](const char *key) -> QString {
        const auto it = object.find(key);
        return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    QStringList lines;
    if (object.contains("created_at_local"))
        lines << QStringLiteral("Created: ") + textOf("created_at_local");
    if (const QString v = textOf("spotlight_content_type"); !v.isEmpty())
        lines << QStringLiteral("Type: ") + v;
    if (const QString v = textOf("source_url"); !v.isEmpty())
        lines << QStringLiteral("Source: ") + v;
    if (const QString v = textOf("size_display"); !v.isEmpty())
        lines << QStringLiteral("Size: ") + v;
    if (const QString v = textOf("history_hint"); !v.isEmpty())
        lines << v;
    PromptSummary summary;
    // The text begins with a line break so that it can follow other text directly.
    if (!lines.isEmpty())
        summary.summary = QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    if (const QString d = textOf("source_domain"); !d.isEmpty())
        summary.sourceDomain = d;
    return summary;
}

std::optional<QString> sourceDomain(const QString &path)
{
    // A leading tilde is expanded here, unlike in promptSummary, which uses the path as it is
    // given.
    const QString normalised = QDir::cleanPath(AppPaths::expandTilde(path));
    const auto checked = CheckedPath::permitted(normalised);
    const auto opened = heldAsWritten(checked) ? openChecked(*checked) : std::nullopt;
    if (!opened)
        return std::nullopt;
    // Works on the addresses as stored, without reducing them first, so the domain comes from the
    // first one even where the shareable list would have dropped it.
    const QStringList addresses = FileMetadata::whereFroms(opened->fd.get(), normalised);
    if (addresses.isEmpty())
        return std::nullopt;
    return FileMetadata::domainOfAddress(addresses.first());
}

// Finds files whose recorded origin mentions the domain, counts them by folder and names the
// leading folder if it holds at least half. It gives nothing when switched off, out of time, short
// of matches or without a clear leader. It blocks for the length of the walk.
std::optional<QString> historyHint(const QString &domainIn)
{
    const QVariant enabled = UserDefaults::standard().value(QStringLiteral("enrichmentEnabled"));
    // Only a stored boolean false switches the hint off; a missing setting or one of another type
    // leaves it on.
    if (enabled.typeId() == QMetaType::Bool && !enabled.toBool())
        return std::nullopt;
    const QString domain = domainIn.trimmed();
    if (domain.isEmpty() || domain.contains(QLatin1Char('"')))
        return std::nullopt;

    QElapsedTimer started;
    started.start();
    // The earlier downloads are looked for inside the approved folders only,
    // by a bounded walk that reads each file's origin attribute.
    LocalSearch::Limits limits;
    limits.maxItems = 200000;
    limits.maxDepth = 12;
    // Set once before the loop, so the 500 ms are shared by all roots and are not granted anew to
    // each.
    limits.deadline = LocalSearch::deadlineAfter(nullptr, std::chrono::milliseconds(500));
    LocalSearch::Progress progress;
    QStringList matches;
    const QStringList roots = ApprovedRoots::expandedPaths();
    for (const QString &root : roots) {
        // From what the gate holds of the root, each entry's attributes read
        // through the folder the walk holds: a folder swapped for a link
        // meanwhile leads no read elsewhere.
        const auto checked = CheckedPath::allowed(root, roots);
        // A root the gate refuses is passed over and the others are still searched.
        if (!checked)
            continue;
        walkChecked(*checked, limits, progress, [&](const LocalSearch::Entry &entry) {
            if (!entry.isRegularFile())
                return LocalSearch::Visit::Continue;
            const auto origin = FileMetadata::attribute(entry.folder, entry.nativeName, FileMetadata::kOriginUrlAttribute);
            const auto referrer = FileMetadata::attribute(entry.folder, entry.nativeName, FileMetadata::kReferrerUrlAttribute);
            // A plain substring test on the whole address, so subdomains match, and so does a
            // longer host or a path that contains the text. A file whose two attributes both match
            // is still added once.
            const bool hit = (origin && QString::fromUtf8(*origin).contains(domain, Qt::CaseInsensitive))
                             || (referrer && QString::fromUtf8(*referrer).contains(domain, Qt::CaseInsensitive));
            // Named below the root as written (a home reached through a
            // link keeps its own spelling), as the line shows it.
            if (hit)
                matches << QDir::cleanPath(root + entry.path.mid(checked->path().size()));
            return LocalSearch::Visit::Continue;
        });
        if (progress.ended())
            break;
    }
    // A count broken off by the clock could name the wrong folder, so it is dropped even if
    // matches were found. Only the deadline is tested here; a walk that ended for another reason
    // goes on with what it has.
    if (progress.deadlinePassed) {
        Log::info(QStringLiteral("buildHistoryHint"),
                  QStringLiteral("timeout at 500ms, skipping"));
        return std::nullopt;
    }
    if (matches.isEmpty()) {
        Log::info(QStringLiteral("buildHistoryHint"), QStringLiteral("no matches"));
        return std::nullopt;
    }
    // At most the first 200 matches, in walk order, are counted, and the figures in the hint refer
    // to these: with 350 matches it says "of 200".
    const qsizetype tallied = std::min<qsizetype>(matches.size(), 200);
    std::map<QString, int> tally;
    QStringList order;
    for (qsizetype i = 0; i < tallied; ++i) {
        const QString folder = QFileInfo(matches[i]).path();
        // The map creates a missing count as 0, so the old value is 0 just once per folder and the
        // list holds each folder once, in the order met.
        if (tally[folder]++ == 0)
            order << folder;
    }
    if (matches.size() < 3) {
        Log::info(QStringLiteral("buildHistoryHint"),
                  QStringLiteral("below threshold (%1 matches), skipping").arg(tallied));
        return std::nullopt;
    }
    QString top;
    int best = 0;
    for (const QString &folder : order) {
        // Strictly greater, so of two folders with equal counts the one met first stays on top.
        if (tally[folder] > best) {
            best = tally[folder];
            top = folder;
        }
    }
    // At least three files are tallied by this point, so the divisor is never zero.
    const double share = double(best) / double(tallied);
    // Exactly half is enough: 2 of 4 gives 0.5 and passes, 2 of 5 gives 0.4 and does not.
    if (share < 0.5) {
        Log::info(QStringLiteral("buildHistoryHint"),
                  QStringLiteral("no dominant folder (%1%), skipping").arg(share * 100, 0, 'f', 0));
        return std::nullopt;
    }
    const QString home = AppPaths::home();
    const QString shown = top.startsWith(home) ? QStringLiteral("~") + top.mid(home.size()) : top;
    // The counts only: a download's website and where its files live are
    // the user's browsing, never log content.
    Log::info(QStringLiteral("buildHistoryHint"), QStringLiteral("%1 of %2 files share one folder (%3ms)")
                                                      .arg(best)
                                                      .arg(tallied)
                                                      .arg(started.elapsed()));
    // The domain and folder go in with a single call, so a percent sign followed by a digit in
    // either one is not mistaken for a place to fill.
    return QStringLiteral("HISTORY: %1 of %2 files from %3 live in %4.").arg(best).arg(tallied).arg(domain, shown);
}

} // namespace quimo::FileMetadataReader
