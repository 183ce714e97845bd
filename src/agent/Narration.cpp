#include "Narration.h"
#include "PathNames.h"

#include "model/GraphemeText.h"

#include "core/AppPaths.h"
#include "files/ApprovedRoots.h"
#include "service/ModelService.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace quimo::agent::ToolNarration {
namespace {

const QStringList kList = {"Checking", "Reading", "Sizing up", "Checking the shelves in"};
const QStringList kRead = {"Reading the file", "Checking what it says", "Looking inside"};
const QStringList kSearchFor = {"Digging through your files for", "Combing the contents for", "Searching inside for", "Hunting down"};
const QStringList kSearch = {"Searching your files", "Combing the contents", "Digging through what's indexed"};
const QStringList kMetadata = {"Checking where it came from", "Reading the label", "Checking the file's fingerprints",
                               "Inspecting the paperwork"};
const QStringList kFindFor = {"Chasing", "Pulling the thread on", "Digging for", "Trying"};
const QStringList kFind = {"Widening the hunt", "Trying another angle", "Checking the usual mess"};
const QStringList kMoveTo = {"Routing to", "Filing into", "Tucking into", "Putting it with"};
const QStringList kMove = {"Putting it away", "Filing it properly"};
const QStringList kMake = {"Making", "Creating", "Carving out", "Opening a drawer for"};
const QStringList kNewFolder = {"Making a new folder"};
const QStringList kRename = {"Fixing the name", "Matching the naming scheme", "Cleaning up the filename", "Renaming it properly"};
const QStringList kBatch = {"Filing the batch", "Moving the pile", "Putting the stack away", "Routing the batch"};
const QStringList kShelf = {"Checking the shelf", "Reading the folder"};
const QStringList kErrand = {"Handling the errand", "Working through it"};

QString pick(const QStringList &list, const Draw &draw)
{
    if (list.isEmpty())
        return QString();
    const int i = draw ? draw(int(list.size())) : int(QRandomGenerator::global()->bounded(int(list.size())));
    return list.at(qBound(0, i, int(list.size()) - 1));
}

QString argument(const json &input, const char *key)
{
    if (!input.is_object())
        return QString();
    const auto it = input.find(key);
    return it != input.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}


// A leading "~" is the home folder; one anywhere else is part of a name.
QString withHome(const QString &path)
{
    return AppPaths::expandTilde(path);
}

QStringList mvOperands(const QString &command, const CommandReader *reader)
{
    const QStringList words = tokenizeShellSegment(command, reader);
    if (words.isEmpty() || words.first() != QLatin1String("mv"))
        return {};
    QStringList operands;
    for (qsizetype i = 1; i < words.size(); ++i)
        if (!words.at(i).startsWith(QLatin1Char('-')))
            operands << words.at(i);
    return operands.size() >= 2 ? operands : QStringList();
}

std::optional<QString> mvDestination(const QString &command, const CommandReader *reader)
{
    const QStringList operands = mvOperands(command, reader);
    if (operands.isEmpty())
        return std::nullopt;
    const QString last = operands.last();
    if (!last.startsWith(QStringLiteral("~/")) && !last.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return last;
}

// Whether an mv keeps the file in its folder, and the new name when it does.
std::optional<std::optional<QString>> renameOf(const QString &command, const CommandReader *reader)
{
    const QStringList operands = mvOperands(command, reader);
    const auto destination = mvDestination(command, reader);
    if (operands.size() < 2 || !destination)
        return std::nullopt;
    const QString source = withHome(operands.first());
    const QString target = withHome(*destination);
    const QString sourceFolder = source.left(source.lastIndexOf(QLatin1Char('/')));
    QString targetFolder;
    if (lastComponent(target).contains(QLatin1Char('.')))
        targetFolder = target.left(target.lastIndexOf(QLatin1Char('/')));
    else
        targetFolder = target.endsWith(QLatin1Char('/')) ? target.chopped(1) : target;
    if (sourceFolder != targetFolder)
        return std::nullopt;
    return renameName(target);
}

} // namespace

QString clean(const QString &name)
{
    QString out = name;
    out.remove(QLatin1Char('~'));
    out.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    auto trimmable = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('/') || c == QLatin1Char('\'') || c == QLatin1Char('"');
    };
    qsizetype b = 0, e = out.size();
    while (b < e && trimmable(out.at(b)))
        ++b;
    while (e > b && trimmable(out.at(e - 1)))
        --e;
    return out.mid(b, e - b);
}

std::optional<QString> narratedStatus(const json &input)
{
    QString status = argument(input, "status");
    if (status.isEmpty())
        return std::nullopt;
    static const QRegularExpression lineBreak(QStringLiteral("[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    status = status.left(status.indexOf(lineBreak) < 0 ? status.size() : status.indexOf(lineBreak));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    status.replace(blanks, QStringLiteral(" "));
    auto trimBlanks = [](QString s) {
        while (!s.isEmpty() && (s.front() == QLatin1Char(' ') || s.front() == QLatin1Char('\t')))
            s.remove(0, 1);
        while (!s.isEmpty() && (s.back() == QLatin1Char(' ') || s.back() == QLatin1Char('\t')))
            s.chop(1);
        return s;
    };
    status = trimBlanks(status);
    if (status.isEmpty())
        return std::nullopt;
    status = trimBlanks(ModelService::applyBannedPhraseFilter(status));
    if (status.isEmpty())
        return std::nullopt;
    if (GraphemeText::length(status) <= 72)
        return status;
    QString cut = GraphemeText::prefix(status, 72);
    const qsizetype space = cut.lastIndexOf(QLatin1Char(' '));
    if (space >= 0)
        cut = cut.left(space);
    return cut + QStringLiteral("…");
}

QStringList tokenizeShellSegment(const QString &command, const CommandReader *reader)
{
    if (!reader)
        return {};
    const QString home = AppPaths::home();
    const QStringList roots = ApprovedRoots::expandedPaths();
    const QString expanded = reader->expandCommandPaths(command, home, roots.isEmpty() ? home : roots.first());
    if (reader->forbiddenCommandScalar(expanded))
        return {};
    return reader->tokenizeForArgv(expanded).value_or(QStringList());
}

std::optional<QString> mkdirFolderName(const QString &command, const CommandReader *reader)
{
    const QStringList words = tokenizeShellSegment(command, reader);
    if (words.isEmpty() || words.first() != QLatin1String("mkdir"))
        return std::nullopt;
    QStringList operands;
    for (qsizetype i = 1; i < words.size(); ++i)
        if (words.at(i) != QLatin1String("-p") && !words.at(i).startsWith(QStringLiteral("--")))
            operands << words.at(i);
    if (operands.isEmpty())
        return std::nullopt;
    return nonEmpty(clean(lastComponent(withHome(operands.last()))));
}

std::optional<QString> renameName(const QString &path)
{
    return nonEmpty(clean(lastComponent(path)));
}

std::optional<QString> destFolderName(const QString &command, const CommandReader *reader)
{
    const auto destination = mvDestination(command, reader);
    if (!destination)
        return std::nullopt;
    QString target = withHome(*destination);
    while (target.size() > 1 && target.endsWith(QLatin1Char('/')))
        target.chop(1);
    QString folder = lastComponent(target);
    if (folder.contains(QLatin1Char('.')))
        folder = lastComponent(target.left(target.lastIndexOf(QLatin1Char('/'))));
    return nonEmpty(clean(folder));
}

std::optional<QString> globPhrase(const QString &pattern)
{
    const QStringList parts = pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString text = parts.isEmpty() ? pattern : parts.last();
    text.replace(QStringLiteral("\\ "), QStringLiteral(" "));
    for (const QChar c : QStringLiteral("*?[]{}"))
        text.replace(c, QLatin1Char(' '));
    if (const qsizetype dot = text.lastIndexOf(QLatin1Char('.')); dot >= 0)
        text = text.left(dot);
    static const QRegularExpression separators(QStringLiteral("[_\\-.,()\\[\\]{}\\s]+"));
    static const QSet<QString> stop = {"a", "an", "the", "file", "files", "folder", "folders", "pdf", "png", "jpg",
                                       "jpeg", "heic", "gif", "webp", "csv", "xlsx", "xls", "doc", "docx", "pages",
                                       "zip", "mov", "mp4"};
    QStringList kept;
    for (const QString &word : text.split(separators, Qt::SkipEmptyParts)) {
        const QString w = clean(word);
        if (w.size() >= 2 && !stop.contains(w.toLower()))
            kept << w;
    }
    if (kept.isEmpty())
        return std::nullopt;
    return kept.mid(0, 4).join(QLatin1Char(' '));
}

std::optional<QString> globNoun(const QString &pattern)
{
    if (const auto phrase = globPhrase(pattern))
        return phrase;
    const QString p = pattern.toLower();
    const std::vector<std::pair<QStringList, QString>> categories = {
        {{".pdf"}, "PDFs"},
        {{".jpg", ".jpeg", ".png", ".heic", ".gif", ".webp"}, "images"},
        {{".mp4", ".mov", ".mkv", ".m4v"}, "videos"},
        {{".zip", ".rar", ".7z", ".tar"}, "archives"},
        {{".mp3", ".wav", ".m4a", ".flac"}, "audio"},
        {{".csv", ".xlsx", ".xls"}, "spreadsheets"},
        {{"img_", "photo"}, "photos"},
        {{"screenshot", "screen shot", "screen_"}, "screenshots"},
        {{"invoice"}, "invoices"},
        {{"receipt"}, "receipts"},
        {{"statement"}, "statements"},
    };
    for (const auto &[needles, noun] : categories)
        for (const QString &needle : needles)
            if (p.contains(needle))
                return noun;
    return std::nullopt;
}

std::optional<Narration> describeToolCall(const QString &name, const json &input, const CommandReader *reader,
                                          const Draw &draw)
{
    auto said = [&](const QStringList &list, const QString &what, const QString &bucket) {
        return Narration{pick(list, draw) + (what.isEmpty() ? QString() : QLatin1Char(' ') + what) + QStringLiteral("..."), bucket};
    };
    if (name == QLatin1String("list_folder")) {
        const QString folder = clean(lastComponent(argument(input, "path")));
        if (folder.isEmpty())
            return Narration{QStringLiteral("Checking the shelf..."), QStringLiteral("list-folder:root")};
        return said(kList, folder, QStringLiteral("list-folder:") + folder);
    }
    if (name == QLatin1String("run_command")) {
        QString command = argument(input, "command");
        if (command.isEmpty())
            command = argument(input, "cmd");
        if (command.contains(QStringLiteral("mkdir"))) {
            if (const auto folder = mkdirFolderName(command, reader))
                return said(kMake, *folder, QStringLiteral("mkdir:") + *folder);
            return said(kNewFolder, {}, QStringLiteral("mkdir"));
        }
        if (command.contains(QStringLiteral("mdls")))
            return said(kMetadata, {}, QStringLiteral("mdls"));
        if (command.contains(QStringLiteral("mv "))) {
            if (const auto rename = renameOf(command, reader)) {
                if (*rename)
                    return Narration{QStringLiteral("Renaming to ") + **rename + QStringLiteral("..."),
                                     QStringLiteral("rename:") + **rename};
                return said(kRename, {}, QStringLiteral("rename"));
            }
            if (command.contains(QStringLiteral(" && ")))
                return said(kBatch, {}, QStringLiteral("mv-batch"));
            if (const auto folder = destFolderName(command, reader))
                return said(kMoveTo, *folder, QStringLiteral("mv:") + *folder);
            return said(kMove, {}, QStringLiteral("mv-fallback"));
        }
        if (command.contains(QStringLiteral("ls ")) || command.startsWith(QStringLiteral("ls")))
            return said(kShelf, {}, QStringLiteral("ls"));
        return said(kErrand, {}, QStringLiteral("bash-run"));
    }
    if (name == QLatin1String("read_file"))
        return said(kRead, {}, QStringLiteral("read"));
    if (name == QLatin1String("search_content")) {
        QString term;
        const auto keywords = input.is_object() ? input.find("keywords") : input.end();
        if (input.is_object() && keywords != input.end()) {
            if (keywords->is_array()) {
                for (const json &k : *keywords)
                    if (k.is_string()) {
                        term = fromStd(k.get<std::string>());
                        break;
                    }
            } else if (keywords->is_string()) {
                term = fromStd(keywords->get<std::string>());
            }
        }
        term = clean(term);
        if (!term.isEmpty())
            return said(kSearchFor, term, QStringLiteral("search:") + term);
        return said(kSearch, {}, QStringLiteral("search"));
    }
    if (name == QLatin1String("get_metadata"))
        return said(kMetadata, {}, QStringLiteral("metadata"));
    if (name == QLatin1String("find_files_or_folders") || name == QLatin1String("find_files")) {
        if (const auto noun = globNoun(argument(input, "pattern")))
            return said(kFindFor, *noun, QStringLiteral("glob:") + *noun);
        return said(kFind, {}, QStringLiteral("glob-fallback"));
    }
    if (name == QLatin1String("move_file")) {
        if (const auto folder = destFolderName(QStringLiteral("mv x ") + argument(input, "destination"), reader))
            return said(kMoveTo, *folder, QStringLiteral("mv:") + *folder);
        return said(kMove, {}, QStringLiteral("mv-fallback"));
    }
    if (name == QLatin1String("make_folder")) {
        const QString folder = clean(argument(input, "name"));
        if (!folder.isEmpty())
            return said(kMake, folder, QStringLiteral("mkdir:") + folder);
        return said(kNewFolder, {}, QStringLiteral("mkdir"));
    }
    return std::nullopt;
}

std::optional<Narration> narrate(const QString &name, const json &input, const CommandReader *reader, const Draw &draw)
{
    if (const auto status = narratedStatus(input))
        return Narration{*status, QStringLiteral("narrated:") + *status};
    return describeToolCall(name, input, reader, draw);
}

} // namespace quimo::agent::ToolNarration
