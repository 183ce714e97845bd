/*
 * Turns the choices made in a guided flow into a plain-text brief and, separately, into a short
 * list of badges for the same choices. One table supplies each flow's raw id, title and icon, and
 * every badge list opens with the flow's own badge taken from it. The message builders collect an
 * opening sentence and "- " items in a QStringList and join them at the end. Open choices such as
 * "anything", "no idea" or "you judge" add neither a line nor a badge. projectStateLines stands
 * apart from the choices: it condenses a project's stored rules into one line per folder.
 */
#include "ChatFlowCompiler.h"

#include <map>
#include <utility>
#include <vector>

namespace quimo::chat {

namespace {

// Holds the strings as plain char pointers so that the table can be constexpr; a QString is made
// only when a lookup asks for one.
struct FlowRow {
    ChatFlow flow;
    const char *raw;
    const char *title;
    const char *icon;
};

// Row order is the order allChatFlows returns, and the first row doubles as the fallback in rowOf,
// so moving it changes both. Raw ids must stay unique, because chatFlowFromRaw returns the first
// match, and plain ASCII, because it compares them as Latin-1.
constexpr FlowRow kFlows[] = {
    {ChatFlow::findFile, "find_file", "Find a file", "magnifyingglass"},
    {ChatFlow::findInfo, "find_info", "Find information", "questionmark.circle"},
    {ChatFlow::cleanFolder, "clean_folder", "Clean up a folder", "folder"},
    {ChatFlow::moveThings, "move_things", "Move things", "arrow.turn.down.right"},
    {ChatFlow::setUpProject, "set_up_project", "Set up a project", "sparkles"},
    {ChatFlow::renameFiles, "rename_files", "Rename these properly", "character.cursor.ibeam"},
};

// Searches the table from the top. The reference points into a table that lives as long as the
// program, so callers may keep it.
const FlowRow &rowOf(ChatFlow flow)
{
    for (const FlowRow &row : kFlows)
        if (row.flow == flow)
            return row;
    // Reached only by a flow that has no row. It then silently takes on the id, title and icon of
    // the find_file row, so a new ChatFlow case needs its own row above.
    return kFlows[0];
}

QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

// Built from the table and not from the enum, so a flow is listed only if it has a row.
QList<ChatFlow> allChatFlows()
{
    QList<ChatFlow> out;
    for (const FlowRow &row : kFlows)
        out << row.flow;
    return out;
}

QString rawValue(ChatFlow flow)
{
    return u8(rowOf(flow).raw);
}

// The match is exact and case-sensitive: "find_file" gives findFile, while "Find_File" gives
// nullopt. "amend_project" also gives nullopt, since that identifier has no row, so callers must
// handle it apart.
std::optional<ChatFlow> chatFlowFromRaw(const QString &raw)
{
    for (const FlowRow &row : kFlows)
        if (raw == QLatin1StringView(row.raw))
            return row.flow;
    return std::nullopt;
}

QString title(ChatFlow flow)
{
    return u8(rowOf(flow).title);
}

QString icon(ChatFlow flow)
{
    return u8(rowOf(flow).icon);
}

// The case that shares its wording with the closing return just breaks out of the switch, so a
// value outside the enum also reads "Anything". There is no default branch, which lets a compiler
// that checks enum switches point out a case added later. The other label overloads have the same
// form.
QString label(FindFileType v)
{
    switch (v) {
    case FindFileType::document: return QStringLiteral("Document");
    case FindFileType::image: return QStringLiteral("Image");
    case FindFileType::audio: return QStringLiteral("Audio");
    case FindFileType::video: return QStringLiteral("Video");
    case FindFileType::anything: break;
    }
    return QStringLiteral("Anything");
}

// These words are for display and for the clock badge. findFileMessage has its own wording for the
// same cases, for example "roughly today" for "Today", so a change here does not reach the brief.
QString label(FindFileWhen v)
{
    switch (v) {
    case FindFileWhen::noIdea: break;
    case FindFileWhen::today: return QStringLiteral("Today");
    case FindFileWhen::thisWeek: return QStringLiteral("This week");
    case FindFileWhen::thisMonth: return QStringLiteral("This month");
    case FindFileWhen::fewMonths: return QStringLiteral("A few months back");
    case FindFileWhen::wayBack: return QStringLiteral("Way back");
    }
    return QStringLiteral("No idea");
}

QString label(FindInfoSource v)
{
    switch (v) {
    case FindInfoSource::anything: break;
    case FindInfoSource::document: return QStringLiteral("Document");
    case FindInfoSource::image: return QStringLiteral("Image");
    }
    return QStringLiteral("Anything");
}

QString label(FindInfoShape v)
{
    switch (v) {
    case FindInfoShape::number: return QStringLiteral("A number");
    case FindInfoShape::date: return QStringLiteral("A date");
    case FindInfoShape::name: return QStringLiteral("A name");
    case FindInfoShape::whatever: break;
    }
    return QStringLiteral("Whatever");
}

QString label(CleanFolderDestination v)
{
    switch (v) {
    case CleanFolderDestination::existing: return QStringLiteral("Into existing folders");
    case CleanFolderDestination::newFolders: return QStringLiteral("Make new folders");
    case CleanFolderDestination::mix: break;
    }
    return QStringLiteral("Mix — whatever fits");
}

QString label(ProjectDepth v)
{
    switch (v) {
    case ProjectDepth::simple: return QStringLiteral("Simple");
    case ProjectDepth::standard: return QStringLiteral("Standard");
    case ProjectDepth::professional: return QStringLiteral("Professional");
    case ProjectDepth::autoDepth: break;
    }
    return QStringLiteral("You judge");
}

// setUpProjectBadges does not use these texts; it writes the shorter "Repeats" and "One-off"
// itself.
QString label(ProjectRepetition v)
{
    switch (v) {
    case ProjectRepetition::no: return QStringLiteral("One body of work");
    case ProjectRepetition::yes: return QStringLiteral("Repeats — clients, projects…");
    case ProjectRepetition::autoRepetition: break;
    }
    return QStringLiteral("You judge");
}

// The header only declares the general template, so an option type without a specialisation fails
// to link instead of giving an empty list. Each list is written by hand: a new enum case does not
// appear until it is added here as well.
template<>
QList<FindFileType> allOptions<FindFileType>()
{
    using T = FindFileType;
    return {T::document, T::image, T::audio, T::video, T::anything};
}
// The open-ended case comes first here and for FindInfoSource but last in the other lists, so a
// caller cannot take a fixed position as the default choice.
template<>
QList<FindFileWhen> allOptions<FindFileWhen>()
{
    using T = FindFileWhen;
    return {T::noIdea, T::today, T::thisWeek, T::thisMonth, T::fewMonths, T::wayBack};
}
template<>
QList<FindInfoSource> allOptions<FindInfoSource>()
{
    return {FindInfoSource::anything, FindInfoSource::document, FindInfoSource::image};
}
template<>
QList<FindInfoShape> allOptions<FindInfoShape>()
{
    using T = FindInfoShape;
    return {T::number, T::date, T::name, T::whatever};
}
template<>
QList<CleanFolderDestination> allOptions<CleanFolderDestination>()
{
    using T = CleanFolderDestination;
    return {T::existing, T::newFolders, T::mix};
}
template<>
QList<ProjectDepth> allOptions<ProjectDepth>()
{
    using T = ProjectDepth;
    return {T::simple, T::standard, T::professional, T::autoDepth};
}
template<>
QList<ProjectRepetition> allOptions<ProjectRepetition>()
{
    using T = ProjectRepetition;
    return {T::no, T::yes, T::autoRepetition};
}

namespace ChatFlowCompiler {

namespace {

using agent::FlowBadge;

// Replaces blank text in the find-file, find-information and amend briefs, so that their main item
// never ends in nothing and the reader is told to ask.
const QString kNothingTyped = QStringLiteral("(nothing typed — ask me one sharp question)");

// The user's words, trimmed of white space and line breaks at both ends;
// inner line breaks stay.
QString said(const QString &text)
{
    return text.trimmed();
}

// Text made only of white space counts as empty. "  tax form \n" comes back as "tax form", and "
// \n" comes back as the fallback.
QString orFallback(const QString &text, const QString &fallback)
{
    const QString t = said(text);
    return t.isEmpty() ? fallback : t;
}

// The name is put on one line before the quotes go round it, so both quotes end up on the same
// line of the brief.
QString quoted(const QString &name)
{
    return u'"' + oneLine(name) + u'"';
}

FlowBadge badge(const char *icon, const QString &label)
{
    return FlowBadge{QString::fromUtf8(icon), label};
}

FlowBadge flowBadge(ChatFlow flow)
{
    return FlowBadge{icon(flow), title(flow)};
}

// Up to two picked things, then "+N more" for the rest.
template<typename Item, typename MakeBadge>
void appendPicked(QList<FlowBadge> &badges, const QList<Item> &items, MakeBadge make)
{
    // The size is tested as well as the limit of two, so an empty list adds nothing and a single
    // item adds one badge.
    for (qsizetype i = 0; i < items.size() && i < 2; ++i)
        badges << make(items.at(i));
    // Two items are already fully shown, so the counter starts at three: three items end in "+1
    // more" and five in "+3 more". It is the one badge here without an icon.
    if (items.size() >= 3)
        badges << FlowBadge{std::nullopt, u'+' + QString::number(items.size() - 2) + QStringLiteral(" more")};
}

QString join(const QStringList &lines)
{
    return lines.join(u'\n');
}

} // namespace

// "/home/docs/" gives "docs", "notes.txt" without a slash comes back whole, and an empty path
// stays empty.
QString lastComponent(const QString &path)
{
    QString p = path;
    // Stops at one character so that the root survives: "/" and "//" both end up as "/" instead of
    // an empty string.
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(u'/');
    // The size test keeps the root: without it, "/" would be cut after its only slash and leave an
    // empty badge label.
    if (slash < 0 || p.size() == 1)
        return p;
    return p.mid(slash + 1);
}

// The memory line is always there, with a fallback when blank; type and time lines come only with
// a definite choice. Type and time are worded as hints, so that a wrong guess by the user does not
// rule out the right file.
QString findFileMessage(const QString &memory, FindFileType type, FindFileWhen when)
{
    QStringList lines{QStringLiteral("Find a file for me. The user-provided brief:"),
                      QStringLiteral("- What I remember: ") + orFallback(memory, kNothingTyped)};
    QString typePhrase;
    switch (type) {
    case FindFileType::document:
        typePhrase = QStringLiteral("a document (pdf, docx, pages, txt, md, xlsx, csv, pptx or similar)");
        break;
    case FindFileType::image: typePhrase = QStringLiteral("an image (png, jpg, heic, gif, webp, tiff or similar)"); break;
    case FindFileType::audio: typePhrase = QStringLiteral("audio (wav, mp3, m4a, aiff, flac or similar)"); break;
    case FindFileType::video: typePhrase = QStringLiteral("video (mp4, mov, mkv, webm or similar)"); break;
    case FindFileType::anything: break;
    }
    // An empty phrase means the user chose "anything", and the brief then says nothing about type.
    // The time phrase below uses the same signal for "no idea".
    if (!typePhrase.isEmpty())
        lines << QStringLiteral("- Probably ") + typePhrase + QStringLiteral(" — a hint, not a rule");
    QString timePhrase;
    switch (when) {
    case FindFileWhen::noIdea: break;
    case FindFileWhen::today: timePhrase = QStringLiteral("roughly today"); break;
    case FindFileWhen::thisWeek: timePhrase = QStringLiteral("within the last week or so"); break;
    case FindFileWhen::thisMonth: timePhrase = QStringLiteral("within the last month or so"); break;
    case FindFileWhen::fewMonths: timePhrase = QStringLiteral("a few months back"); break;
    case FindFileWhen::wayBack: timePhrase = QStringLiteral("a long time ago (months to years)"); break;
    }
    if (!timePhrase.isEmpty())
        lines << QStringLiteral("- From ") + timePhrase
                     + QStringLiteral(" — approximate, don't treat as a hard filter");
    return join(lines);
}

// Yields one to three badges: the flow, then the type, then the time. An image from this week
// gives "Find a file", "Image", "This week".
QList<FlowBadge> findFileBadges(FindFileType type, FindFileWhen when)
{
    QList<FlowBadge> out{flowBadge(ChatFlow::findFile)};
    switch (type) {
    case FindFileType::document: out << badge("doc.text", label(type)); break;
    case FindFileType::image: out << badge("photo", label(type)); break;
    case FindFileType::audio: out << badge("waveform", label(type)); break;
    case FindFileType::video: out << badge("film", label(type)); break;
    case FindFileType::anything: break;
    }
    if (when != FindFileWhen::noIdea)
        out << badge("clock", label(when));
    return out;
}

// Source and shape are independent, so zero, one or two lines follow the question. With source
// "anything" and shape "date", the brief has the opening, the question and the date line.
QString findInfoMessage(const QString &question, FindInfoSource source, FindInfoShape shape)
{
    QStringList lines{QStringLiteral("Answer a question from my files. The user-provided brief:"),
                      QStringLiteral("- The question: ") + orFallback(question, kNothingTyped)};
    if (source == FindInfoSource::document)
        lines << QStringLiteral("- The answer probably lives in a document (pdf, docx, pages, txt, md, xlsx, csv or "
                                "similar) — a hint, not a rule");
    else if (source == FindInfoSource::image)
        lines << QStringLiteral("- The answer probably lives in an image or screenshot (the answer is likely in its "
                                "OCR'd text) — a hint, not a rule");
    switch (shape) {
    case FindInfoShape::number:
        lines << QStringLiteral("- The answer is probably a number (an amount, a balance, a count, an ID)");
        break;
    case FindInfoShape::date: lines << QStringLiteral("- The answer is probably a date or deadline"); break;
    case FindInfoShape::name:
        lines << QStringLiteral("- The answer is probably a name (a person, place, account, or thing)");
        break;
    case FindInfoShape::whatever: break;
    }
    return join(lines);
}

// The badge texts are written out here and happen to equal those of label(), so rewording an
// option means changing both places.
QList<FlowBadge> findInfoBadges(FindInfoSource source, FindInfoShape shape)
{
    QList<FlowBadge> out{flowBadge(ChatFlow::findInfo)};
    if (source == FindInfoSource::document)
        out << badge("doc.text", QStringLiteral("Document"));
    else if (source == FindInfoSource::image)
        out << badge("photo", QStringLiteral("Image"));
    switch (shape) {
    case FindInfoShape::number: out << badge("number", QStringLiteral("A number")); break;
    case FindInfoShape::date: out << badge("calendar", QStringLiteral("A date")); break;
    case FindInfoShape::name: out << badge("person", QStringLiteral("A name")); break;
    case FindInfoShape::whatever: break;
    }
    return out;
}

// Gives each folder its own line in the order passed in. The destination line is always present,
// because "mix" is a real instruction here and not the lack of a choice.
QString cleanFolderMessage(const QList<CleanFolderEntry> &folders, const QString &instructions,
                           CleanFolderDestination destination)
{
    // Only a count of exactly one gives the singular; an empty list reads "folders" and simply has
    // no target lines after it.
    QStringList lines{QStringLiteral("Clean up ") + (folders.size() == 1 ? QStringLiteral("a folder")
                                                                          : QStringLiteral("folders"))
                      + QStringLiteral(" for me. The user-provided brief:")};
    for (const CleanFolderEntry &folder : folders) {
        QString line = QStringLiteral("- Target folder: ") + oneLine(folder.path);
        // Tests whether a count is known, not whether it is above zero: a known 0 prints "(~0
        // files)", an unknown count prints nothing.
        if (folder.fileCount)
            line += QStringLiteral(" (~") + QString::number(*folder.fileCount) + QStringLiteral(" files)");
        lines << line;
    }
    QString where;
    switch (destination) {
    case CleanFolderDestination::existing:
        where = QStringLiteral("into existing folders ONLY (creating new folders is forbidden)");
        break;
    case CleanFolderDestination::newFolders:
        where = QStringLiteral("into new folders (design the folder scheme in the plan for my approval)");
        break;
    case CleanFolderDestination::mix:
        where = QStringLiteral("a mix — prefer existing folders, create new ones only where several files have no home");
        break;
    }
    lines << QStringLiteral("- Where things go: ") + where;
    // Blank instructions drop the line altogether, with no fallback text, unlike the main question
    // in the find flows.
    if (const QString t = said(instructions); !t.isEmpty())
        lines << QStringLiteral("- Instructions: ") + t;
    return join(lines);
}

// Takes bare paths, as counts are not shown. Four folders give the flow badge, two folder names,
// "+2 more" and the destination, in that order.
QList<FlowBadge> cleanFolderBadges(const QStringList &folderPaths, CleanFolderDestination destination)
{
    QList<FlowBadge> out{flowBadge(ChatFlow::cleanFolder)};
    appendPicked(out, folderPaths, [](const QString &path) { return badge("folder.fill", lastComponent(path)); });
    switch (destination) {
    case CleanFolderDestination::existing: out << badge("lock", QStringLiteral("Existing only")); break;
    case CleanFolderDestination::newFolders: out << badge("folder.badge.plus", QStringLiteral("New folders")); break;
    case CleanFolderDestination::mix: out << badge("arrow.triangle.branch", QStringLiteral("Mix")); break;
    }
    return out;
}

QString moveThingsMessage(const QList<MoveThingsItem> &items, const std::optional<QString> &destination,
                          const QString &sourceWords, const QString &destWords, const QString &notes)
{
    QStringList lines{QStringLiteral("Move things for me. The user-provided brief:")};
    // A folder gets longer wording so that the request asks for the folder itself to be moved and
    // not emptied. The flag comes from the item; the path is not checked.
    for (const MoveThingsItem &item : items)
        lines << (item.isFolder ? QStringLiteral("- Move (a FOLDER — move the folder itself as one unit, never its "
                                                 "loose contents): ")
                                : QStringLiteral("- Move: "))
                         + oneLine(item.path);
    if (const QString t = said(sourceWords); !t.isEmpty())
        lines << QStringLiteral("- What to move, in my words: ") + t;
    // A picked destination wins over typed words, which are then left out, so the brief never
    // names two targets. With neither, there is no destination line.
    if (destination)
        lines << QStringLiteral("- Destination (exact — the user picked it): ") + oneLine(*destination);
    else if (const QString t = said(destWords); !t.isEmpty())
        lines << QStringLiteral("- Where to, in my words: ") + t;
    if (const QString t = said(notes); !t.isEmpty())
        lines << QStringLiteral("- Notes: ") + t;
    return join(lines);
}

// The destination badge comes after the item badges and their counter, so it stays visible however
// many items were picked.
QList<FlowBadge> moveThingsBadges(const QList<MoveThingsItem> &items, const std::optional<QString> &destination)
{
    QList<FlowBadge> out{flowBadge(ChatFlow::moveThings)};
    appendPicked(out, items, [](const MoveThingsItem &item) {
        return badge(item.isFolder ? "folder.fill" : "doc", lastComponent(item.path));
    });
    if (destination)
        out << badge("arrow.turn.down.right", lastComponent(*destination));
    return out;
}

// Joins the typed parts with single spaces: "old invoices" and "Archive" give "old invoices →
// Archive". If nothing was typed the result is empty, and picked items do not appear in it.
QString moveThingsDisplayText(const QString &sourceWords, const QString &destWords,
                              const std::optional<QString> &destination, const QString &notes)
{
    QStringList parts;
    if (const QString t = said(sourceWords); !t.isEmpty())
        parts << t;
    // Follows the same precedence as moveThingsMessage: once a destination is picked, the typed
    // one is neither sent nor shown.
    if (!destination)
        if (const QString t = said(destWords); !t.isEmpty())
            parts << QStringLiteral("→ ") + t;
    if (const QString t = said(notes); !t.isEmpty())
        parts << t;
    return parts.join(u' ');
}

// Depth and repetition add lines only when the user decided them. The description line always
// closes the brief, with a request to ask about the work when it is blank.
QString setUpProjectMessage(const agent::ProjectFlowDraft &draft, ProjectDepth depth, ProjectRepetition repetition,
                            const QString &description)
{
    QStringList lines{QStringLiteral("Set up a project for me. The user-provided brief:")};
    // An import path decides the whole first item: the folder itself becomes the root and
    // parentLocation is not used. Without one, the project is created inside parentLocation. The
    // name is given as exact in both cases.
    if (draft.importPath)
        lines << QStringLiteral("- Import my existing folder as the project root: ") + oneLine(*draft.importPath)
                     + QStringLiteral(" — survey it and build around what's already there. The project is named "
                                      "exactly ")
                     + quoted(draft.name) + u'.';
    else
        lines << QStringLiteral("- Create a NEW project named exactly ") + quoted(draft.name)
                     + QStringLiteral(" inside ") + oneLine(draft.parentLocation);
    if (const QString note = said(draft.notes); !note.isEmpty())
        lines << QStringLiteral("- My note on the project: ") + note;
    switch (depth) {
    case ProjectDepth::simple:
        lines << QStringLiteral("- Depth: keep it SMALL and simple — a handful of folders, zero ceremony");
        break;
    case ProjectDepth::standard:
        lines << QStringLiteral("- Depth: balanced — real structure without drowning me in folders");
        break;
    case ProjectDepth::professional:
        lines << QStringLiteral("- Depth: professional-grade — full depth where the work justifies it");
        break;
    case ProjectDepth::autoDepth: break;
    }
    // The braces in {token} are literal text meant for the reader of the brief; nothing is
    // substituted here.
    switch (repetition) {
    case ProjectRepetition::yes:
        lines << QStringLiteral("- Repetition: the work repeats per instance — design {token} template folder(s) for "
                                "the repeating unit");
        break;
    case ProjectRepetition::no:
        lines << QStringLiteral("- Repetition: the work does NOT repeat per instance — no {token} template folders");
        break;
    case ProjectRepetition::autoRepetition: break;
    }
    lines << QStringLiteral("- What I do: ")
                 + orFallback(description, QStringLiteral("(nothing typed — ask me one sharp question about my work)"));
    return join(lines);
}

// The id is written without braces and in upper case, because the brief hands it over as the value
// for add_rule. The entries of existingState become indented bullets, each put on one line here,
// so the caller need not escape them.
QString amendProjectMessage(const QUuid &id, const QString &name, const QString &rootPath,
                            const QStringList &existingState, const QString &description)
{
    QStringList lines{QStringLiteral("Work on my existing project. The user-provided brief:"),
                      QStringLiteral("- Project: ") + quoted(name) + QStringLiteral(" — root: ") + oneLine(rootPath),
                      QStringLiteral("- Project id (use this for add_rule): ")
                          + id.toString(QUuid::WithoutBraces).toUpper()};
    // An empty state is said in words, so that the reader does not mistake a missing list for one
    // that was left out.
    if (existingState.isEmpty()) {
        lines << QStringLiteral("- What exists today: no rules or descriptions registered yet.");
    } else {
        lines << QStringLiteral("- What exists today (READ-ONLY unless I explicitly ask to change it):");
        for (const QString &entry : existingState)
            lines << QStringLiteral("  • ") + oneLine(entry);
    }
    lines << QStringLiteral("- What I want: ") + orFallback(description, kNothingTyped);
    return join(lines);
}

QList<FlowBadge> setUpProjectBadges(const ProjectFlowTarget &target, ProjectDepth depth, ProjectRepetition repetition)
{
    QList<FlowBadge> out{flowBadge(ChatFlow::setUpProject)};
    // An existing project returns early, so depth and repetition are ignored for it;
    // amendProjectMessage takes neither of them.
    if (const auto *existing = std::get_if<ExistingProjectTarget>(&target)) {
        out << badge("folder", existing->name) << badge("pencil", QStringLiteral("Existing"));
        return out;
    }
    // The variant has just two alternatives and the other one has returned above, so this get
    // finds a draft.
    out << badge("folder", std::get<agent::ProjectFlowDraft>(target).name);
    if (depth != ProjectDepth::autoDepth)
        out << badge("square.stack.3d.up", label(depth));
    if (repetition == ProjectRepetition::yes)
        out << badge("repeat", QStringLiteral("Repeats"));
    else if (repetition == ProjectRepetition::no)
        out << badge("repeat", QStringLiteral("One-off"));
    return out;
}

// Lists the files in the order given. A blank instruction still leaves a usable request, as the
// fallback asks for a cleanup that keeps each file's identity.
QString renameFilesMessage(const QStringList &paths, const QString &instruction)
{
    QStringList lines{QStringLiteral("Rename these files for me. The user-provided brief:")};
    for (const QString &path : paths)
        lines << QStringLiteral("- File: ") + oneLine(path);
    lines << QStringLiteral("- How I want them named: ")
                 + orFallback(instruction, QStringLiteral("(nothing typed — design an identity-preserving cleanup and "
                                                          "name the pattern in voice)"));
    return join(lines);
}

// A folder with the note "Paid only", an extension rule for pdf and docx and the keyword "invoice"
// becomes: Invoices — “Paid only” · ext: pdf docx · keywords: "invoice". Names and notes are not
// escaped here; amendProjectMessage does that for each entry.
QStringList projectStateLines(const ProjectSnapshot &project)
{
    // Folders in plain code-unit order; each folder's rules in the order the
    // project hands them out.
    std::map<QString, std::vector<const RuleSnapshot *>> byFolder;
    // The map stores pointers into project.rules, which are valid only while the caller's snapshot
    // lives; they do not leave this function.
    for (const RuleSnapshot &rule : project.rules)
        byFolder[rule.targetFolder].push_back(&rule);
    // Works for optional strings and optional lists alike, and tests for a value first so that an
    // unset field is never dereferenced.
    const auto nonEmpty = [](const auto &value) { return value && !value->isEmpty(); };
    QStringList out;
    for (const auto &[folder, rules] : byFolder) {
        QStringList parts;
        for (const RuleSnapshot *rule : rules)
            if (rule->type == RuleType::folderNote) {
                if (nonEmpty(rule->notes))
                    parts << QStringLiteral("“") + *rule->notes + QStringLiteral("”");
                // Leaves the loop at the first folder note even if it is blank, so a folder shows
                // at most one note. This pass runs before the criteria so that the note leads the
                // line.
                break;
            }
        for (const RuleSnapshot *rule : rules) {
            switch (rule->type) {
            case RuleType::extension:
                if (nonEmpty(rule->extensions))
                    parts << QStringLiteral("ext: ") + rule->extensions->join(u' ');
                break;
            case RuleType::keyword:
                if (nonEmpty(rule->keyword))
                    parts << QStringLiteral("keywords: \"") + *rule->keyword + u'"';
                break;
            case RuleType::pattern:
                if (nonEmpty(rule->pattern))
                    parts << QStringLiteral("pattern: \"") + *rule->pattern + u'"';
                break;
            case RuleType::source:
                if (nonEmpty(rule->sourceDomains))
                    parts << QStringLiteral("source: ") + rule->sourceDomains->join(QStringLiteral(", "));
                break;
            case RuleType::namingScheme: {
                // The first example is preferred to the description. If neither is set, the text
                // is empty and no part is added.
                const QString scheme = nonEmpty(rule->namingExamples) ? rule->namingExamples->first()
                                                                       : rule->namingDescription.value_or(QString());
                if (!scheme.isEmpty())
                    parts << QStringLiteral("scheme: ") + scheme;
                break;
            }
            // These types add no part in this pass: the note was handled above, and the rest are
            // not summarised. A folder with only a date-range rule therefore reads "(nothing
            // attached)".
            case RuleType::dateRange:
            case RuleType::sizeThreshold:
            case RuleType::chronological:
            case RuleType::folderNote:
                break;
            }
        }
        out << folder + QStringLiteral(" — ")
                   + (parts.isEmpty() ? QStringLiteral("(nothing attached)") : parts.join(QStringLiteral(" · ")));
    }
    return out;
}

// Only the last path component is shown, so files of the same name in different folders get
// identical badges.
QList<FlowBadge> renameFilesBadges(const QStringList &paths)
{
    QList<FlowBadge> out{flowBadge(ChatFlow::renameFiles)};
    appendPicked(out, paths, [](const QString &path) { return badge("doc", lastComponent(path)); });
    return out;
}

} // namespace ChatFlowCompiler
} // namespace quimo::chat
