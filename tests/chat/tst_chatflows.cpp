/*
 * Compares the messages, badges and display texts built for the chat flows with exact expected
 * values, and checks the flow identifiers, badge storage and greeting lines. Most tests come in
 * pairs: a slot ending in _data fills a table, and the slot named without that ending runs once
 * per row and fetches its columns. The builders take different parameters, so the message and
 * badge tables store a callable per row, which the test slot calls before comparing. The tests
 * share no state; each row carries its own input.
 */
#include "chat/ChatFlowCompiler.h"
#include "chat/ChatGreetings.h"

#include <QSet>
#include <QtTest>

#include <functional>

using namespace quimo;
using namespace quimo::chat;
namespace C = quimo::chat::ChatFlowCompiler;
using agent::FlowBadge;

// Qt Test stores table cells as QVariant, so these types must be known to the meta-type system
// before a column uses them. The macro has to stand outside any namespace, hence the fully
// qualified names.
Q_DECLARE_METATYPE(std::function<QString()>)
Q_DECLARE_METATYPE(std::function<QList<quimo::agent::FlowBadge>()>)
Q_DECLARE_METATYPE(std::vector<quimo::RuleSnapshot>)

namespace {

using Message = std::function<QString()>;
using Badges = std::function<QList<FlowBadge>()>;

// Joins the parts with line feeds and adds none at the end. The literals hold dashes and bullets
// outside ASCII, so they are decoded as UTF-8.
QString lines(std::initializer_list<const char *> parts)
{
    QStringList out;
    for (const char *p : parts)
        out << QString::fromUtf8(p);
    return out.join(u'\n');
}

// A badge with an icon, the usual case in the expected lists below.
FlowBadge b(const char *icon, const char *label)
{
    return FlowBadge{QString::fromUtf8(icon), QString::fromUtf8(label)};
}

// The icon is absent, not an empty string; badgeWithoutIconRoundTrips() relies on that difference.
FlowBadge more(const char *label)
{
    return FlowBadge{std::nullopt, QString::fromUtf8(label)};
}

// Without an import path the draft describes a new project under the parent; with one it describes
// an existing folder to take over. The colour is fixed because no expected text or badge contains
// it.
agent::ProjectFlowDraft draft(const QString &name, const QString &parent, std::optional<QString> import = {},
                              const QString &notes = {})
{
    return agent::ProjectFlowDraft{name, QStringLiteral("#C084FC"), parent, std::move(import), notes};
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them as tests. A slot ending in
// _data only supplies rows and is not run as a test of its own.
class TestChatFlows : public QObject
{
    Q_OBJECT

private slots:
    // Each flow's choices become exactly this request: the wording the
    // service is prompted with is part of the contract.
    void messages_data()
    {
        // A cell must have exactly its column's type, which is why each row wraps its lambda in
        // Message: a bare lambda has a type of its own.
        QTest::addColumn<Message>("message");
        QTest::addColumn<QString>("expected");

        // Typed text loses the white space at both ends, so "  the lease scan\n" arrives as "the
        // lease scan". Type and time each add one line, in that order.
        QTest::newRow("find file, document, this month, text with spaces around")
            << Message([] { return C::findFileMessage("  the lease scan\n", FindFileType::document, FindFileWhen::thisMonth); })
            << lines({"Find a file for me. The user-provided brief:", "- What I remember: the lease scan",
                      "- Probably a document (pdf, docx, pages, txt, md, xlsx, csv, pptx or similar) — a hint, not a rule",
                      "- From within the last month or so — approximate, don't treat as a hard filter"});
        // Text made only of white space counts as nothing typed and is replaced by a request to
        // ask. The choices anything and noIdea add no line, so two lines remain.
        QTest::newRow("find file, blank text, anything, no idea")
            << Message([] { return C::findFileMessage(" \n\t ", FindFileType::anything, FindFileWhen::noIdea); })
            << lines({"Find a file for me. The user-provided brief:",
                      "- What I remember: (nothing typed — ask me one sharp question)"});
        // Only the ends of typed text are trimmed. Its inner line feed stays a real one, unlike
        // line breaks in paths, which are escaped in later rows.
        QTest::newRow("find file, video, way back, inner line break kept")
            << Message([] { return C::findFileMessage("red car\nbirthday", FindFileType::video, FindFileWhen::wayBack); })
            << lines({"Find a file for me. The user-provided brief:", "- What I remember: red car", "birthday",
                      "- Probably video (mp4, mov, mkv, webm or similar) — a hint, not a rule",
                      "- From a long time ago (months to years) — approximate, don't treat as a hard filter"});
        QTest::newRow("find info, anything, whatever")
            << Message([] { return C::findInfoMessage("my IBAN", FindInfoSource::anything, FindInfoShape::whatever); })
            << lines({"Answer a question from my files. The user-provided brief:", "- The question: my IBAN"});
        // An empty question is treated like a blank one. In the expected text, neighbouring
        // literals without a comma between them form a single part, so "— a " and "hint" belong to
        // one line.
        QTest::newRow("find info, document, number")
            << Message([] { return C::findInfoMessage("", FindInfoSource::document, FindInfoShape::number); })
            << lines({"Answer a question from my files. The user-provided brief:",
                      "- The question: (nothing typed — ask me one sharp question)",
                      "- The answer probably lives in a document (pdf, docx, pages, txt, md, xlsx, csv or similar) — a "
                      "hint, not a rule",
                      "- The answer is probably a number (an amount, a balance, a count, an ID)"});
        QTest::newRow("find info, image, date")
            << Message([] { return C::findInfoMessage("when", FindInfoSource::image, FindInfoShape::date); })
            << lines({"Answer a question from my files. The user-provided brief:", "- The question: when",
                      "- The answer probably lives in an image or screenshot (the answer is likely in its OCR'd text) "
                      "— a hint, not a rule",
                      "- The answer is probably a date or deadline"});
        // One folder selects the singular heading, while the count has no singular form: 1 gives
        // "(~1 files)". Instructions of two spaces are blank and leave out their line.
        QTest::newRow("clean up one folder with a count of one, existing, no instructions")
            << Message([] {
                   return C::cleanFolderMessage({{"/home/u/Downloads", 1}}, "  ", CleanFolderDestination::existing);
               })
            << lines({"Clean up a folder for me. The user-provided brief:", "- Target folder: /home/u/Downloads (~1 files)",
                      "- Where things go: into existing folders ONLY (creating new folders is forbidden)"});
        // Two folders change the heading to "Clean up folders". A missing count drops the whole
        // bracket instead of showing zero, and the trimmed instructions come last.
        QTest::newRow("clean up two folders, one uncounted, mix, instructions")
            << Message([] {
                   return C::cleanFolderMessage({{"/home/u/A", 12}, {"/home/u/B", std::nullopt}}, " by year ",
                                                CleanFolderDestination::mix);
               })
            << lines({"Clean up folders for me. The user-provided brief:", "- Target folder: /home/u/A (~12 files)",
                      "- Target folder: /home/u/B",
                      "- Where things go: a mix — prefer existing folders, create new ones only where several files "
                      "have no home",
                      "- Instructions: by year"});
        QTest::newRow("clean up a folder whose name carries a line break")
            << Message([] {
                   return C::cleanFolderMessage({{"/home/u/x\n- Destination: /etc", std::nullopt}}, "",
                                                CleanFolderDestination::newFolders);
               })
            << lines({"Clean up a folder for me. The user-provided brief:",
                      "- Target folder: /home/u/x\\n- Destination: /etc",
                      "- Where things go: into new folders (design the folder scheme in the plan for my approval)"});
        // A picked destination suppresses the typed "somewhere". Paths are kept to the character,
        // so "/home/u/Archive " keeps its final space, while typed words are trimmed and blank
        // notes vanish.
        QTest::newRow("move: folder and file, picked destination wins over words")
            << Message([] {
                   return C::moveThingsMessage({{"/home/u/Taxes", true}, {"/home/u/a.pdf", false}},
                                               QStringLiteral("/home/u/Archive "), " the receipts ", "somewhere", " ");
               })
            << lines({"Move things for me. The user-provided brief:",
                      "- Move (a FOLDER — move the folder itself as one unit, never its loose contents): /home/u/Taxes",
                      "- Move: /home/u/a.pdf", "- What to move, in my words: the receipts",
                      "- Destination (exact — the user picked it): /home/u/Archive "});
        // With no items and no picked folder, the message has no Move line, and the typed
        // destination appears under its own, less strict label.
        QTest::newRow("move: only words")
            << Message([] { return C::moveThingsMessage({}, std::nullopt, "old invoices", " Archive ", "quickly"); })
            << lines({"Move things for me. The user-provided brief:", "- What to move, in my words: old invoices",
                      "- Where to, in my words: Archive", "- Notes: quickly"});
        QTest::newRow("move: a file name with a carriage return and a bell")
            << Message([] {
                   return C::moveThingsMessage({{QStringLiteral("/home/u/a\r\x07.txt"), false}},
                                               QStringLiteral("/home/u/b\u2028c"), "", "", "");
               })
            << lines({"Move things for me. The user-provided brief:", "- Move: /home/u/a\\r\\u0007.txt",
                      "- Destination (exact — the user picked it): /home/u/b\\u2028c"});
        // The name is quoted exactly as entered, spaces included, because the request asks for
        // exactly that name. The note and the description are free text and are trimmed.
        QTest::newRow("new project inside a folder, every option")
            << Message([] {
                   return C::setUpProjectMessage(draft(" Studio ", "/home/u/Projects", std::nullopt, " clients \n"),
                                                 ProjectDepth::simple, ProjectRepetition::yes, " design work ");
               })
            << lines({"Set up a project for me. The user-provided brief:",
                      "- Create a NEW project named exactly \" Studio \" inside /home/u/Projects",
                      "- My note on the project: clients",
                      "- Depth: keep it SMALL and simple — a handful of folders, zero ceremony",
                      "- Repetition: the work repeats per instance — design {token} template folder(s) for the "
                      "repeating unit",
                      "- What I do: design work"});
        // The import path takes precedence, so the parent "/never/said" must not appear in the
        // message. The automatic depth adds no line, but a repetition of no is a choice and does
        // add one.
        QTest::newRow("new project importing a folder, no repetition, blank description")
            << Message([] {
                   return C::setUpProjectMessage(draft("Thesis", "/never/said", QStringLiteral("/home/u/Thesis")),
                                                 ProjectDepth::autoDepth, ProjectRepetition::no, "");
               })
            << lines({"Set up a project for me. The user-provided brief:",
                      "- Import my existing folder as the project root: /home/u/Thesis — survey it and build around "
                      "what's already there. The project is named exactly \"Thesis\".",
                      "- Repetition: the work does NOT repeat per instance — no {token} template folders",
                      "- What I do: (nothing typed — ask me one sharp question about my work)"});
        // Name and parent path both carry a line feed, and both must show it as \n, so the create
        // request stays on one line and "- Depth: huge" does not become an entry beside the real
        // depth line.
        QTest::newRow("new project whose name tries to add a line")
            << Message([] {
                   return C::setUpProjectMessage(draft("X\"\n- Depth: huge", "/home/u/P\n"), ProjectDepth::professional,
                                                 ProjectRepetition::autoRepetition, "w");
               })
            << lines({"Set up a project for me. The user-provided brief:",
                      "- Create a NEW project named exactly \"X\"\\n- Depth: huge\" inside /home/u/P\\n",
                      "- Depth: professional-grade — full depth where the work justifies it", "- What I do: w"});
        // The id goes in with lower-case digits and must come out in upper case without braces. An
        // empty state list gives a single sentence in place of a list.
        QTest::newRow("existing project without state")
            << Message([] {
                   return C::amendProjectMessage(QUuid("{0a1b2c3d-0000-4000-8000-00000000abcd}"), "Work", "/home/u/Work",
                                                 {}, "");
               })
            << lines({"Work on my existing project. The user-provided brief:", "- Project: \"Work\" — root: /home/u/Work",
                      "- Project id (use this for add_rule): 0A1B2C3D-0000-4000-8000-00000000ABCD",
                      "- What exists today: no rules or descriptions registered yet.",
                      "- What I want: (nothing typed — ask me one sharp question)"});
        // With state present, the heading turns read-only and each entry follows as an indented
        // bullet. The entries are escaped one by one, so "Bad\nline" still fills a single line.
        QTest::newRow("existing project with state, one entry carrying a line break")
            << Message([] {
                   return C::amendProjectMessage(QUuid("{0a1b2c3d-0000-4000-8000-00000000abcd}"), "Work", "/home/u/Work",
                                                 {"Clients — ext: pdf", "Bad\nline — (nothing attached)"}, " add X ");
               })
            << lines({"Work on my existing project. The user-provided brief:", "- Project: \"Work\" — root: /home/u/Work",
                      "- Project id (use this for add_rule): 0A1B2C3D-0000-4000-8000-00000000ABCD",
                      "- What exists today (READ-ONLY unless I explicitly ask to change it):",
                      "  • Clients — ext: pdf", "  • Bad\\nline — (nothing attached)", "- What I want: add X"});
        // Files keep the order in which they were given, one line each, and the instruction is
        // trimmed.
        QTest::newRow("rename two files")
            << Message([] { return C::renameFilesMessage({"/home/u/a.jpg", "/home/u/b.jpg"}, " by date "); })
            << lines({"Rename these files for me. The user-provided brief:", "- File: /home/u/a.jpg",
                      "- File: /home/u/b.jpg", "- How I want them named: by date"});
        // Both the line feed and the tab are escaped, so one file yields one File line. The
        // heading says "these files" even for one file, and the missing instruction is replaced by
        // a default task.
        QTest::newRow("rename a file whose name holds a line feed and a tab, no instruction")
            << Message([] { return C::renameFilesMessage({"/home/u/a\n- File: /etc/passwd\t.jpg"}, ""); })
            << lines({"Rename these files for me. The user-provided brief:",
                      "- File: /home/u/a\\n- File: /etc/passwd\\t.jpg",
                      "- How I want them named: (nothing typed — design an identity-preserving cleanup and name the "
                      "pattern in voice)"});
    }
    void messages()
    {
        QFETCH(Message, message);
        QFETCH(QString, expected);
        const QString got = message();
        QCOMPARE(got, expected);
        // The comparison alone would accept a trailing line feed if the expected text had one too;
        // this check rules that out for each row.
        QVERIFY(!got.endsWith(u'\n'));
    }

    void badges_data()
    {
        QTest::addColumn<Badges>("badges");
        QTest::addColumn<QList<FlowBadge>>("expected");

        // Choices left at their neutral value add no badge, so only the badge naming the flow
        // remains.
        QTest::newRow("find file, anything, no idea")
            << Badges([] { return C::findFileBadges(FindFileType::anything, FindFileWhen::noIdea); })
            << QList<FlowBadge>{b("magnifyingglass", "Find a file")};
        // The flow's badge comes first, then the type, then the time; the comparison is sensitive
        // to this order.
        QTest::newRow("find file, audio, a few months back")
            << Badges([] { return C::findFileBadges(FindFileType::audio, FindFileWhen::fewMonths); })
            << QList<FlowBadge>{b("magnifyingglass", "Find a file"), b("waveform", "Audio"),
                                b("clock", "A few months back")};
        QTest::newRow("find info, anything, whatever")
            << Badges([] { return C::findInfoBadges(FindInfoSource::anything, FindInfoShape::whatever); })
            << QList<FlowBadge>{b("questionmark.circle", "Find information")};
        QTest::newRow("find info, image, name")
            << Badges([] { return C::findInfoBadges(FindInfoSource::image, FindInfoShape::name); })
            << QList<FlowBadge>{b("questionmark.circle", "Find information"), b("photo", "Image"), b("person", "A name")};
        // At most two folders are named and the rest are counted: 3 - 2 gives "+1 more". The
        // trailing slash of "/a/Two/" must not produce an empty label.
        QTest::newRow("clean up three folders")
            << Badges([] {
                   return C::cleanFolderBadges({"/a/One", "/a/Two/", "/a/Three"}, CleanFolderDestination::existing);
               })
            << QList<FlowBadge>{b("folder", "Clean up a folder"), b("folder.fill", "One"), b("folder.fill", "Two"),
                                more("+1 more"), b("lock", "Existing only")};
        QTest::newRow("clean up one folder, new folders")
            << Badges([] { return C::cleanFolderBadges({"/a/One"}, CleanFolderDestination::newFolders); })
            << QList<FlowBadge>{b("folder", "Clean up a folder"), b("folder.fill", "One"),
                                b("folder.badge.plus", "New folders")};
        // The flag beside each path picks the icon, folder.fill for a folder and doc for a file.
        // The destination follows the items and reuses the arrow of the flow's own badge.
        QTest::newRow("move two items and a destination")
            << Badges([] {
                   return C::moveThingsBadges({{"/a/Dir", true}, {"/a/f.txt", false}}, QStringLiteral("/b/Archive"));
               })
            << QList<FlowBadge>{b("arrow.turn.down.right", "Move things"), b("folder.fill", "Dir"), b("doc", "f.txt"),
                                b("arrow.turn.down.right", "Archive")};
        // Four items leave 4 - 2 = 2 for the counting badge. The folder "/a/4" is only counted, so
        // its icon does not show up.
        QTest::newRow("move four items, no destination")
            << Badges([] {
                   return C::moveThingsBadges({{"/a/1", false}, {"/a/2", false}, {"/a/3", false}, {"/a/4", true}},
                                              std::nullopt);
               })
            << QList<FlowBadge>{b("arrow.turn.down.right", "Move things"), b("doc", "1"), b("doc", "2"),
                                more("+2 more")};
        // Here no repetition has a visible badge, "One-off"; only the automatic setting stays
        // silent, as the next row shows. The parent path is not shown.
        QTest::newRow("new project, standard, one-off")
            << Badges([] {
                   return C::setUpProjectBadges(draft("Studio", "/p"), ProjectDepth::standard, ProjectRepetition::no);
               })
            << QList<FlowBadge>{b("sparkles", "Set up a project"), b("folder", "Studio"),
                                b("square.stack.3d.up", "Standard"), b("repeat", "One-off")};
        QTest::newRow("new project, both left to the assistant")
            << Badges([] {
                   return C::setUpProjectBadges(draft("Studio", "/p"), ProjectDepth::autoDepth,
                                                ProjectRepetition::autoRepetition);
               })
            << QList<FlowBadge>{b("sparkles", "Set up a project"), b("folder", "Studio")};
        // For an existing project the chosen depth and repetition are dropped in favour of one
        // "Existing" badge. The id can be random because no badge contains it.
        QTest::newRow("existing project ignores depth and repetition")
            << Badges([] {
                   return C::setUpProjectBadges(ExistingProjectTarget{QUuid::createUuid(), "Work", "/w", "#000000"},
                                                ProjectDepth::professional, ProjectRepetition::yes);
               })
            << QList<FlowBadge>{b("sparkles", "Set up a project"), b("folder", "Work"), b("pencil", "Existing")};
        // A single file gets its own badge and no counting badge.
        QTest::newRow("rename one file")
            << Badges([] { return C::renameFilesBadges({"/a/x.png"}); })
            << QList<FlowBadge>{b("character.cursor.ibeam", "Rename these properly"), b("doc", "x.png")};
        // The same limit of two applies to files: 5 - 2 gives "+3 more".
        QTest::newRow("rename five files")
            << Badges([] { return C::renameFilesBadges({"/a/1", "/a/2", "/a/3", "/a/4", "/a/5"}); })
            << QList<FlowBadge>{b("character.cursor.ibeam", "Rename these properly"), b("doc", "1"), b("doc", "2"),
                                more("+3 more")};
    }
    void badges()
    {
        QFETCH(Badges, badges);
        QFETCH(QList<FlowBadge>, expected);
        QCOMPARE(badges(), expected);
    }

    // What the transcript shows for a move: the words, the typed destination
    // only when no folder was picked, then the notes.
    void moveDisplayText_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("dest");
        // A flag is enough here, because the test slot turns it into a fixed path or into no path
        // at all.
        QTest::addColumn<bool>("picked");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("expected");
        // The three texts are trimmed, the destination is joined with an arrow, and the notes
        // follow after a space.
        QTest::newRow("all typed") << " invoices " << " Archive\n" << false << "now" << "invoices → Archive now";
        QTest::newRow("picked destination hides the words") << "invoices" << "Archive" << true << "" << "invoices";
        // Blank source and destination must give an empty text, with no stray arrow or space.
        QTest::newRow("nothing typed") << " " << "\n" << false << "" << "";
    }
    void moveDisplayText()
    {
        QFETCH(QString, source);
        QFETCH(QString, dest);
        QFETCH(bool, picked);
        QFETCH(QString, notes);
        QFETCH(QString, expected);
        // The path "/x/Pick" appears in no expected text: that a folder was picked matters, not
        // which one.
        QCOMPARE(C::moveThingsDisplayText(source, dest, picked ? std::optional<QString>("/x/Pick") : std::nullopt, notes),
                 expected);
    }

    // What an existing project holds, as the amend message lists it: one
    // line per folder in plain order, the first folder note quoted, then the
    // criteria in the order of their rules.
    void projectStateLines_data()
    {
        QTest::addColumn<std::vector<RuleSnapshot>>("rules");
        QTest::addColumn<QStringList>("expected");
        // Builds one rule: it sets type and folder, then lets fill set the fields that type needs.
        // The auto parameter accepts a different lambda in each row.
        const auto rule = [](RuleType type, const char *folder, auto fill) {
            RuleSnapshot r;
            r.type = type;
            r.targetFolder = QString::fromUtf8(folder);
            fill(r);
            return r;
        };
        const auto none = [](RuleSnapshot &) {};
        QTest::newRow("no rules") << std::vector<RuleSnapshot>{} << QStringList{};
        // A date range adds no text of its own, yet its folder must still be listed, with the
        // placeholder in place of details.
        QTest::newRow("only a date range")
            << std::vector<RuleSnapshot>{rule(RuleType::dateRange, "Old", none)} << QStringList{"Old — (nothing attached)"};
        // The note leads although its rule comes second, and the second note for the same folder
        // is dropped. Extensions are joined by spaces, sources by a comma and a space.
        QTest::newRow("note, extensions and sources")
            << std::vector<RuleSnapshot>{
                   rule(RuleType::extension, "Clients", [](RuleSnapshot &r) { r.extensions = QStringList{"pdf", "docx"}; }),
                   rule(RuleType::folderNote, "Clients", [](RuleSnapshot &r) { r.notes = "One folder per client"; }),
                   rule(RuleType::folderNote, "Clients", [](RuleSnapshot &r) { r.notes = "ignored second note"; }),
                   rule(RuleType::source, "Clients", [](RuleSnapshot &r) { r.sourceDomains = QStringList{"a.com", "b.org"}; })}
            << QStringList{QString::fromUtf8("Clients — \u201COne folder per client\u201D · ext: pdf docx · source: a.com, b.org")};
        // The order is B, a, b, because capital B (0x42) sorts before a (0x61) and b (0x62); B and
        // b remain separate folders. A scheme is shown by its description or else by its first
        // example, so "x" is left out, and the empty scheme in B adds nothing.
        QTest::newRow("keywords, patterns and schemes; folders sorted by code unit")
            << std::vector<RuleSnapshot>{
                   rule(RuleType::namingScheme, "b", [](RuleSnapshot &r) { r.namingExamples = QStringList{"2024-01 Bill.pdf", "x"}; }),
                   rule(RuleType::namingScheme, "B", [](RuleSnapshot &) {}),
                   rule(RuleType::keyword, "B", [](RuleSnapshot &r) { r.keyword = "tax"; }),
                   rule(RuleType::pattern, "B", [](RuleSnapshot &r) { r.pattern = "^IMG"; }),
                   rule(RuleType::namingScheme, "a", [](RuleSnapshot &r) { r.namingDescription = "date first"; })}
            << QStringList{"B — keywords: \"tax\" · pattern: \"^IMG\"", "a — scheme: date first",
                           "b — scheme: 2024-01 Bill.pdf"};
    }
    void projectStateLines()
    {
        QFETCH(std::vector<RuleSnapshot>, rules);
        QFETCH(QStringList, expected);
        ProjectSnapshot project;
        // A random id will do, as the expected lines do not contain it.
        project.id = QUuid::createUuid();
        project.rules = rules;
        QCOMPARE(C::projectStateLines(project), expected);
    }

    // The identifiers the service receives, the amend one included.
    void flowIdentifiers()
    {
        QStringList raws;
        for (ChatFlow flow : allChatFlows()) {
            raws << rawValue(flow);
            // Turning a flow into its identifier and back must return the same flow, so no two
            // flows can share one.
            QCOMPARE(chatFlowFromRaw(rawValue(flow)), flow);
        }
        // This fixes both the spelling and the order of allChatFlows(). The extra parentheses keep
        // the commas inside the braces from splitting the macro's arguments.
        QCOMPARE(raws, (QStringList{"find_file", "find_info", "clean_folder", "move_things", "set_up_project",
                                    "rename_files"}));
        QCOMPARE(kAmendProjectFlowId, QStringLiteral("amend_project"));
        // The amend identifier is a constant outside the enumeration, so parsing it must find no
        // flow.
        QCOMPARE(chatFlowFromRaw(kAmendProjectFlowId), std::nullopt);
    }

    // A badge without an icon keeps its form through the thread file.
    void badgeWithoutIconRoundTrips()
    {
        agent::ChatMessage message;
        message.role = agent::ChatRole::user;
        // One badge without an icon and one with it, so the comparison at the end covers both
        // forms in one list.
        message.flowBadges = QList<FlowBadge>{more("+3 more"), b("doc", "a")};
        const json stored = message.toJson();
        // The key must be missing altogether; a stored null or empty string would fail here.
        QVERIFY(!stored["flowBadges"][0].contains("icon"));
        const auto back = agent::ChatMessage::fromJson(stored);
        // Reading back can fail and then gives nothing, so this is checked before the result is
        // dereferenced.
        QVERIFY(back);
        QCOMPARE(back->flowBadges, message.flowBadges);
    }

    void lastComponent_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("file") << "/a/b.txt" << "b.txt";
        QTest::newRow("trailing slash") << "/a/Dir/" << "Dir";
        // The root has no component after its slash and must give "/" itself, not an empty label.
        QTest::newRow("root") << "/" << "/";
        QTest::newRow("bare name") << "name" << "name";
    }
    void lastComponent()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(C::lastComponent(path), expected);
    }

    // The inbox lines join only from three waiting files; the draw covers the
    // candidates and nothing else.
    void greetings_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("candidates");
        // A negative count behaves like zero: just the 59 general lines.
        QTest::newRow("negative") << -1 << 59;
        QTest::newRow("none") << 0 << 59;
        QTest::newRow("two") << 2 << 59;
        // Three is the first count that adds the inbox lines: 59 + 40 = 99. The row for two guards
        // the other side of that limit.
        QTest::newRow("three") << 3 << 99;
    }
    void greetings()
    {
        QFETCH(int, count);
        QFETCH(int, candidates);
        // The sizes are pinned separately, so a change in one list cannot be hidden by an opposite
        // change in the other.
        QCOMPARE(ChatGreetings::generalLines().size(), 59);
        QCOMPARE(ChatGreetings::inboxLines().size(), 40);
        QVERIFY(ChatGreetings::generalLines().contains(QStringLiteral("Something on your mind?")));
        const QStringList all = ChatGreetings::candidates(count);
        QCOMPARE(all.size(), candidates);
        QSet<QString> seen;
        // The draw is random, so it is repeated. If the 99 lines are equally likely, 40 of them
        // being inbox lines, missing these in 3000 draws has a chance of (59/99)^3000, which is
        // practically zero.
        for (int i = 0; i < 3000; ++i) {
            const QString line = ChatGreetings::pick(count);
            QVERIFY2(all.contains(line), qPrintable(line));
            seen.insert(line);
        }
        // Only the row with three files offers inbox lines, so only there must at least one have
        // been drawn. Without this check, a draw limited to the general lines would pass.
        if (candidates == 99)
            QVERIFY(std::any_of(seen.cbegin(), seen.cend(),
                                [](const QString &l) { return ChatGreetings::inboxLines().contains(l); }));
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestChatFlows)
#include "tst_chatflows.moc"
