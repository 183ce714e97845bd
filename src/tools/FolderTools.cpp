/*
 * Carries out the folder tools: listing one level of a folder, reporting a file's metadata and
 * creating folders. Arguments arrive as JSON; listing, metadata and the chat's folder creation
 * have the path approved first and then work on what the gate held, while the other folder
 * creation leaves the path to makeFolder. A chat's listing is cut into pages by
 * FolderListingPage::render, whose cursor the next call hands back, and other callers get one text
 * with at most 50 names a section. FolderListingPage::parse turns either text back into lists of
 * names.
 */
#include "ToolExecutor.h"

#include "FileMetadataReader.h"
#include "SortPlan.h"
#include "StringOrder.h"
#include "ToolJson.h"

#include "core/AppPaths.h"
#include "core/FileName.h"
#include "files/CanonicalPath.h"
#include "files/FileAccessPolicy.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo {

namespace {


struct Listing {
    QStringList folders; // each ending in "/"
    QStringList files;
};

// One level of the folder the gate held, through the descriptor it opens:
// hidden names and what the access policy refuses are left out; links are
// followed to tell folders.
std::optional<Listing> listOneLevel(const CheckedPath &checked, QString *failure)
{
    // The spelling is the path as given and path() its resolved form; links are tested under the
    // first and other entries under the second.
    const QString &folder = checked.spelling();
    auto opened = checked.openFolder();
    if (!opened) {
        *failure = QString::fromLocal8Bit(std::strerror(opened.error().code));
        return std::nullopt;
    }
    // The directory stream takes over the descriptor, so it is released from its owner here and
    // closedir closes it later. If fdopendir fails, nothing has taken it and it is closed by hand,
    // after the error text is made, as close may change errno. Until closedir the number stays
    // usable for fstatat.
    const int dirFd = opened->release();
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        *failure = QString::fromLocal8Bit(std::strerror(errno));
        ::close(dirFd);
        return std::nullopt;
    }
    Listing listing;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    // Entries that are not links are tested in the folder's canonical form,
    // as the gate resolved it; a link is tested (and looked up) where it leads.
    const QString canonicalPrefix = checked.path() + QLatin1Char('/');
    const FileAccessPolicy::Snapshot policy = FileAccessPolicy::snapshot();
    while (const dirent *entry = ::readdir(dir)) {
        // This also leaves out the "." and ".." that readdir reports.
        if (entry->d_name[0] == '.')
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        // The entry type spares a stat call for ordinary entries. Some file systems report
        // DT_UNKNOWN, which might be a link, so it takes the same careful route as one.
        const bool plain = entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN;
        if (plain ? !policy.permitsCanonical(canonicalPrefix + name) : !FileAccessPolicy::permits(prefix + name))
            continue;
        struct stat st {};
        // Turns the directory entry's type into mode bits, so that S_ISDIR below works for both
        // routes.
        if (plain)
            st.st_mode = DTTOIF(entry->d_type);
        else if (::fstatat(dirFd, entry->d_name, &st, 0) != 0)
            continue; // dangling link, or gone meanwhile
        if (S_ISDIR(st.st_mode))
            listing.folders << name + QLatin1Char('/');
        else
            listing.files << name;
    }
    ::closedir(dir);
    StringOrder::sort(listing.folders);
    StringOrder::sort(listing.files);
    return listing;
}

QString handBuiltError(const QString &message)
{
    return ToolJson::literalError(message);
}

} // namespace

namespace FolderListingPage {

// Merges folders and files into one order, cuts a page from it and only then splits the page into
// two sections. With folder "b", files "a" and "c", and a limit of 2, the first page shows "b/"
// and "a" with a cursor after "b", and the next shows "c". The headings count the whole folder on
// each page, not the lines shown.
QString render(const QStringList &folders, const QStringList &files, const std::optional<QString> &after, qint64 limit)
{
    // At least 1, so a page with entries left always moves the cursor forward; a limit of 0 or
    // below is raised to 1, and 500 is lowered to 200.
    limit = std::clamp<qint64>(limit, 1, 200);
    struct Entry {
        std::vector<uint> key;
        QString name;
        bool folder;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(folders.size() + files.size()));
    for (const QString &f : folders) {
        // The key is made without the slash because the cursor carries the bare name and must
        // compare equal to it.
        const QString name = f.endsWith(QLatin1Char('/')) ? f.chopped(1) : f;
        entries.push_back({StringOrder::key(name), name, true});
    }
    for (const QString &f : files)
        entries.push_back({StringOrder::key(f), f, false});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.key < b.key; });
    // Holds pointers into entries, which must therefore not grow or be sorted again from here on.
    std::vector<const Entry *> kept;
    // The position is found by comparing keys and not by looking the name up, so paging continues
    // even if that entry has been deleted since. The strict comparison keeps the last entry shown
    // from appearing again.
    const auto afterKey = after ? StringOrder::key(*after) : std::vector<uint>{};
    for (const Entry &e : entries)
        if (!after || e.key > afterKey)
            kept.push_back(&e);
    const size_t pageSize = std::min(kept.size(), size_t(limit));
    QStringList folderLines, fileLines;
    for (size_t i = 0; i < pageSize; ++i) {
        if (kept[i]->folder)
            folderLines << QStringLiteral("  ") + FileName::oneLine(kept[i]->name) + QLatin1Char('/');
        else
            fileLines << QStringLiteral("  ") + FileName::oneLine(kept[i]->name);
    }
    QString text = QStringLiteral("Subfolders (%1):\n").arg(folders.size()) + folderLines.join(QLatin1Char('\n'))
                   + QLatin1Char('\n') + QStringLiteral("Files (%1):\n").arg(files.size())
                   + fileLines.join(QLatin1Char('\n'));
    if (kept.size() <= pageSize || pageSize == 0) {
        text += QStringLiteral("\nEnd of inventory.");
    } else {
        // Uses the raw name, not the escaped one printed in the listing, since the next call
        // builds its key from it. If the name cannot be written as JSON, an empty object stands in
        // the text instead.
        const QString cursor = ToolJson::write(json{{"after", kept[pageSize - 1]->name.toStdString()}});
        text += QStringLiteral("\nMore entries remain. Call list_folder on this same path with ")
                + (cursor == ToolJson::kSerializationFailed ? QStringLiteral("{}") : cursor)
                + QStringLiteral(" to continue the inventory.");
    }
    return text;
}

// Reads the text of a listing line by line. A heading sets the section, and lines indented by two
// spaces are its entries; other lines, such as "(empty)" or "End of inventory.", are passed over.
// The path is returned in the display form it was printed in.
Parsed parse(const QString &text)
{
    Parsed parsed;
    enum class Section { none, folders, files } section = Section::none;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Folder: "))) {
            parsed.path = line.mid(8);
        } else if (line.startsWith(QLatin1String("Subfolders ("))) {
            section = Section::folders;
        } else if (line.startsWith(QLatin1String("Files ("))) {
            section = Section::files;
        } else if (line.startsWith(QLatin1String("  "))) {
            qsizetype b = 0, e = line.size();
            while (b < e && (line[b] == QLatin1Char(' ') || line[b] == QLatin1Char('\t')))
                ++b;
            while (e > b && (line[e - 1] == QLatin1Char(' ') || line[e - 1] == QLatin1Char('\t')))
                --e;
            QString entry = line.mid(b, e - b);
            // This is the "  ... (23 more)" line of a shortened section. It cannot be mistaken for
            // a listed name, because names starting with a dot are left out of listings.
            if (entry.startsWith(QLatin1String("...")))
                continue;
            if (section == Section::files) {
                parsed.files << entry;
            } else if (section == Section::folders) {
                // Folder names lose the slash the listing adds, so both lists hold bare names.
                if (entry.endsWith(QLatin1Char('/')))
                    entry.chop(1);
                parsed.folders << entry;
            }
        }
    }
    return parsed;
}

} // namespace FolderListingPage

namespace OpenChatPolicy {

// Accepts one plain name. A slash or ".." would lead out of the parent, "." would mean the parent
// itself, and a zero character would cut the name short in the system calls.
bool validChild(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// Reads a tool's answer and gives the folder's path and whether it was created just now. Parsing
// runs without exceptions, so text that is not JSON gives nothing, as does an answer whose
// created_now is missing or not a boolean. {"status":"success","path":"/a/b","created_now":true}
// gives "/a/b" and true.
std::optional<std::pair<QString, bool>> confirmedFolder(const QString &result)
{
    const json value = json::parse(result.toStdString(), nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    const auto status = value.find("status");
    const auto path = value.find("path");
    const auto created = value.find("created_now");
    if (status == value.end() || !status->is_string() || status->get<std::string>() != "success")
        return std::nullopt;
    if (path == value.end() || !path->is_string() || created == value.end() || !created->is_boolean())
        return std::nullopt;
    return std::make_pair(QString::fromStdString(path->get<std::string>()), created->get<bool>());
}

QString partialVoice(qint64 moves, qint64 folders)
{
    return QStringLiteral("Completed %1 file move(s) and created %2 folder(s) before stopping. The remaining work is "
                          "unfinished.")
        .arg(moves)
        .arg(folders);
}

} // namespace OpenChatPolicy

namespace ToolExecutor {

QString listFolderStatusFraming(std::optional<ToolPipeline>, qsizetype fileCount, qsizetype folderCount)
{
    return QStringLiteral("RESULT: %1 visible file(s), %2 subfolder(s). Use the listing and any truncation indicators "
                          "as evidence.")
        .arg(fileCount)
        .arg(folderCount);
}

QString executeListFolder(const json &input, std::optional<ToolPipeline> pipeline)
{
    const auto path = ToolJson::string(input, "path");
    if (!path || path->isEmpty())
        return QStringLiteral("{\"error\": \"no path provided\"}");
    const auto checked = approvedArgument(*path);
    if (!checked)
        return handBuiltError(QStringLiteral("Access denied. '") + *path
                              + QStringLiteral("' is outside approved folders."));
    // Opened once just to give a folder that is not there its own message. listOneLevel opens it
    // again, and its failure text covers a folder that disappears in between.
    if (!checked->openFolder())
        return handBuiltError(QStringLiteral("Folder does not exist at '") + *path + QStringLiteral("'."));
    QString failure;
    const auto listing = listOneLevel(*checked, &failure);
    if (!listing)
        return handBuiltError(QStringLiteral("Failed to list folder: ") + failure);

    // One entry a line: a name's own line break is written escaped.
    QString text = QStringLiteral("Folder: ") + FileName::oneLine(ToolJson::displayPath(*path)) + QLatin1Char('\n');
    // An absent pipeline compares unequal to chat and so takes the shortened form further down.
    // Without "after" the page starts at the first entry.
    if (pipeline == ToolPipeline::chat) {
        const auto after = ToolJson::string(input, "after");
        const qint64 limit = ToolJson::integer(input, "limit").value_or(200);
        return text + FolderListingPage::render(listing->folders, listing->files, after, limit);
    }
    const qsizetype n = listing->folders.size();
    const qsizetype m = listing->files.size();
    // Shows at most 50 entries: 73 items give 50 lines and "  ... (23 more)". The headings outside
    // it still carry the full counts.
    const auto section = [](const QStringList &items) {
        QStringList lines;
        for (qsizetype i = 0; i < std::min<qsizetype>(items.size(), 50); ++i)
            lines << QStringLiteral("  ") + FileName::oneLine(items[i]);
        QString out = lines.join(QLatin1Char('\n'));
        if (items.size() > 50)
            out += QStringLiteral("\n  ... (%1 more)").arg(items.size() - 50);
        return out;
    };
    if (n > 0)
        text += QStringLiteral("Subfolders (%1):\n").arg(n) + section(listing->folders) + QLatin1Char('\n');
    if (m > 0)
        text += QStringLiteral("Files (%1):\n").arg(m) + section(listing->files);
    if (n == 0 && m == 0)
        text += QStringLiteral("(empty)");
    if (pipeline == ToolPipeline::sort)
        text += QStringLiteral("\n\n") + listFolderStatusFraming(pipeline, m, n);
    return text;
}

QString executeGetMetadata(const json &input, const ToolExecutionContext &context)
{
    const auto path = ToolJson::string(input, "path");
    if (!path || path->isEmpty())
        return jsonError(QStringLiteral("get_metadata: missing 'path'."));
    const auto checked = approvedArgument(*path);
    if (!checked)
        return jsonError(QStringLiteral("Access denied. '") + ToolJson::displayPath(*path)
                         + QStringLiteral("' is outside approved folders."));
    // Content hints need content access to be switched on and the file not to be hidden from
    // reading. A sort also needs the file on its list of readable paths, which is looked up by the
    // resolved path. When a condition fails, the metadata is still returned, only without hints.
    bool hints = context.snapshot.contentAccessEnabled && !isHiddenFromContentRead(*checked, context);
    if (hints && context.isSort())
        hints = context.allowedContentReadPaths.contains(checked->path());
    const json object = FileMetadataReader::metadataObject(*checked, hints, true);
    const QString text = ToolJson::write(object);
    if (!object.is_object() || text == ToolJson::kSerializationFailed)
        return QStringLiteral("{\"error\":\"metadata unavailable\"}");
    return text;
}

// Joins parent and name with a single slash: "~/Docs" and "/2024/May" give "~/Docs/2024/May".
// Unlike the chat's version, this one takes nested names, and "." stands for the parent itself.
QString executeMakeFolder(const json &input)
{
    const auto parent = ToolJson::string(input, "parent");
    if (!parent || parent->isEmpty())
        return ToolJson::literalError(QStringLiteral(
            "make_folder: missing 'parent' (the directory inside which to create the new folder). Provide an "
            "absolute path with or without ~."));
    const auto name = ToolJson::string(input, "name");
    if (!name || name->isEmpty())
        return ToolJson::literalError(QStringLiteral(
            "make_folder: missing 'name' (the new folder's name). Provide a single folder name without slashes (or "
            "use a relative subpath if creating nested folders)."));
    QString target = *parent;
    if (*name != QLatin1String(".")) {
        if (!target.endsWith(QLatin1Char('/')))
            target += QLatin1Char('/');
        target += name->startsWith(QLatin1Char('/')) ? name->mid(1) : *name;
    }
    // Text other than this success mark is makeFolder's own message and goes back unchanged. The
    // tilde is expanded only for the path in the answer; makeFolder gets the target as written.
    const QString result = makeFolder(target, true, false);
    if (result == QLatin1String("(no output)"))
        return SortPlan::folderSuccess(AppPaths::expandTilde(target), std::nullopt);
    return result;
}

// Creates one child in an approved parent. A folder already there counts as success with
// created_now false, a new one with true, and a name used by something else is refused.
QString executeOpenChatMakeFolder(const json &input)
{
    const auto parent = ToolJson::string(input, "parent");
    const auto name = ToolJson::string(input, "name");
    const QString corrective = QStringLiteral("Use an existing approved parent and one child folder name.");
    if (!parent || !name)
        return jsonError(corrective);
    // The name is judged first, so the parent is not looked up for a bad one. Either failure gives
    // the same corrective message.
    const auto checkedParent = OpenChatPolicy::validChild(*name) ? approvedArgument(*parent) : std::nullopt;
    if (!checkedParent)
        return jsonError(corrective);
    const QString &parentPath = checkedParent->spelling();
    // What is there already is looked at in the parent the gate held.
    const auto parentFolder = checkedParent->openFolder();
    if (!parentFolder)
        return jsonError(QStringLiteral("The parent folder is unavailable."));
    const QString target = (parentPath.endsWith(QLatin1Char('/')) ? parentPath : parentPath + QLatin1Char('/')) + *name;
    // The parent's approval does not settle the child, which may be denied by itself, so the
    // joined path is tested too.
    if (!FileAccessPolicy::allows(target, loadApprovedExpandedPaths()))
        return jsonError(QStringLiteral("Folder creation is unavailable at this path."));
    const QByteArray child = FileName::encode(*name);
    struct stat st {};
    // The first look does not follow links, so a dangling link still counts as a name in use. The
    // second follows them: a link to a folder is accepted as an existing folder, while a dangling
    // one fails here and is refused like a file.
    if (::fstatat(parentFolder->get(), child.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        struct stat followed {};
        const bool isDir = ::fstatat(parentFolder->get(), child.constData(), &followed, 0) == 0 && S_ISDIR(followed.st_mode);
        if (!isDir)
            return jsonError(QStringLiteral("A file already uses that name; choose another folder name."));
        return SortPlan::folderSuccess(target, false);
    }
    const QString result = makeFolder(target, false, true);
    if (result == mkdirSuccessSentinel())
        return SortPlan::folderSuccess(target, true);
    return result;
}

} // namespace ToolExecutor
} // namespace quimo
