/*
 * Tests the text that tells the model about the user's projects, folders and settings: the project
 * summary, the hooks that show rules around shell commands, and the context put together for a
 * sort. Most cases start from fixture(), and the functions ending in _data feed the test of the
 * same name row by row. Each run of a test gets a new temporary home with the file services
 * installed. Much of the expected text is compared character by character, so rewording it in the
 * agent means rewording it here. In the hook test one state object passes through successive
 * calls, so their order is part of the test.
 */
#include "../files/FilesFixture.h"

#include "agent/ProjectSummary.h"
#include "agent/RuleHooks.h"
#include "agent/SortContextBuilder.h"
#include "agent/SortRunState.h"
#include "files/AccessSettings.h"
#include "files/FileAccessPolicy.h"
#include "files/StoreFileServices.h"
#include "store/FileAccessExclusion.h"

using namespace quimo;
using namespace quimo::agent;
using namespace quimo::test;

namespace {

// Leaves the other fields at their defaults. A rule with nothing more filled in also serves as the
// empty case, which gives no line in ruleLines().
RuleSnapshot rule(RuleType type, const QString &folder)
{
    RuleSnapshot r;
    r.type = type;
    r.targetFolder = folder;
    return r;
}

// Finance with rules on Statements and Taxes/2024, a sibling "Taxes 2" that
// sorts between Taxes and Taxes/2024, and a project with root rules only.
std::vector<ProjectSnapshot> fixture()
{
    ProjectSnapshot finance;
    finance.id = QUuid::fromString(QStringLiteral("{6F1C2E0A-1111-4222-8333-944455556666}"));
    finance.name = "Finance";
    // The padding is deliberate: the summary must show these notes trimmed, as "Bank and tax
    // papers".
    finance.projectNotes = "  Bank and tax papers\t";
    finance.rootPath = "~/Documents/Finance";
    RuleSnapshot ext = rule(RuleType::extension, "Statements");
    ext.extensions = QStringList{"pdf"};
    // A second rule on the same folder, so the summary has to join both on one line, separated by
    // a semicolon.
    RuleSnapshot scheme = rule(RuleType::namingScheme, "Statements");
    scheme.namingExamples = QStringList{"BOA_yyyy-mm-dd"};
    scheme.namingDescription = "bank prefix, then the date";
    RuleSnapshot keyword = rule(RuleType::keyword, "Taxes/2024");
    keyword.keyword = " tax ";
    RuleSnapshot size = rule(RuleType::sizeThreshold, "Taxes 2");
    size.minSizeBytes = 500;
    // Has no date format here, and the summary shows Receipts as a bare folder line.
    // rulesForModel() makes its own rule with a format.
    RuleSnapshot chrono = rule(RuleType::chronological, "Receipts");
    // Deliberately not in folder order, since the summary sorts. A space sorts before a slash, so
    // "Taxes 2" comes before "Taxes/2024", and the indented 2024 line is printed after it. Taxes
    // has no rule of its own and gets its line as the parent of 2024.
    finance.rules = {ext, scheme, keyword, size, chrono};

    ProjectSnapshot bare;
    bare.name = "Loose";
    bare.rootPath = "~/Loose";
    // An empty folder means the project root. Such a rule adds no folder line, so the sorting
    // summary prints the note about missing routing rules for this project.
    RuleSnapshot rootNote = rule(RuleType::folderNote, "");
    rootNote.notes = "everything";
    bare.rules = {rootNote};
    return {finance, bare};
}

} // namespace

// Test data columns pass values through Qt's meta-type system, which has to know the type before
// ruleLines_data() uses it. The macro must stand outside any namespace, hence the full name.
Q_DECLARE_METATYPE(quimo::RuleSnapshot)

class TestAgentContext : public QObject
{
    Q_OBJECT
private:
    // Held by pointer so that init() can make a new home and cleanup() can remove it while the
    // test object lives on.
    std::unique_ptr<TempHome> m_home;

private slots:
    // Qt Test calls this before each test function, and once per row for those with data, so files
    // and folders made by one case do not reach the next.
    void init()
    {
        m_home = std::make_unique<TempHome>();
        mkdirs(m_home->home() + "/Documents/Finance");
        StoreFileServices::install();
    }
    void cleanup()
    {
        // The services are taken out before the home they work on is deleted. Qt Test calls
        // cleanup() after a failed test as well.
        DataStoreFileServices::install(nullptr);
        m_home.reset();
    }

    void summaryForSorting()
    {
        const QString expected = QStringLiteral(
            "## Your configured projects\n"
            "\n"
            "These folders are cached routing targets. Route files directly to the most specific subfolder whose "
            "rules match — you do not need to `list_folder` into projects first; the tree below is authoritative.\n"
            "\n"
            "### Finance — _Bank and tax papers_\n"
            "Root: ~/Documents/Finance\n"
            "- `Receipts/`\n"
            "- `Statements/` — ext: pdf; rename files here to match: \"BOA_yyyy-mm-dd\" (bank prefix, then the date)\n"
            "- `Taxes/`\n"
            "- `Taxes 2/` — size: 500B to *\n"
            "  - `2024/` — keywords: tax\n"
            "\n"
            "### Loose\n"
            "Root: ~/Loose\n"
            "_(no routing rules configured yet)_\n"
            "\n"
            "Folder rules use two DISTINCT concepts — don't conflate them:\n");
        const QString summary = ProjectSummary::build(fixture(), false);
        // The start and the closing words are compared, and the long explanation between them is
        // left open. If the summary is shorter than expected, left() returns all of it and the
        // comparison still fails.
        QCOMPARE(summary.left(expected.size()), expected);
        QVERIFY(summary.endsWith(QStringLiteral(
            "subsequent renames flow through without interception.\n\n\n")));
    }

    void summaryForChat()
    {
        // The chat form keeps the headings and the folder tree but leaves out the rule texts and
        // the note about missing rules. It is short enough to be compared whole.
        const QString expected = QStringLiteral(
            "## Your configured projects\n"
            "\n"
            "These are the user's project folders. When the user asks about a topic that matches a project name, "
            "`list_folder` that project's root FIRST. Don't `find_files_or_folders` first.\n"
            "\n"
            "### Finance — _Bank and tax papers_\n"
            "Root: ~/Documents/Finance\n"
            "- `Receipts/`\n"
            "- `Statements/`\n"
            "- `Taxes/`\n"
            "- `Taxes 2/`\n"
            "  - `2024/`\n"
            "\n"
            "### Loose\n"
            "Root: ~/Loose\n"
            "\n\n");
        QCOMPARE(ProjectSummary::build(fixture(), true), expected);
        // Without projects the result is empty, not a heading with nothing under it.
        QCOMPARE(ProjectSummary::build({}, true), QString());
    }

    // An excluded project root written with "~" is judged where it really is:
    // its rules reach the model through neither the summary nor the hooks.
    void excludedTildeRootIsHidden()
    {
        // The exclusion is an absolute path while the project stores its root with "~", so the two
        // match only if the root is expanded first.
        const std::vector<FileAccessPolicy::Exclusion> excluded = {{m_home->home() + "/Documents/Finance", std::nullopt, std::nullopt}};
        UserDefaults::standard().setValue(AccessSettings::kExclusions, *FileAccessExclusion::encodeList(excluded));
        const auto projects = fixture();
        QVERIFY(!ProjectSummary::build(projects, false).contains("Finance"));
        // The rules come back as an empty string, not as a heading without rules.
        QCOMPARE(RuleHooks::formatRulesForModel(projects.front()), QString());
        QVERIFY(!projects.front().permittedForModel());
    }

    void rulesForModel()
    {
        ProjectSnapshot finance = fixture().front();
        // Without notes the heading is just the project's name.
        finance.projectNotes.clear();
        RuleSnapshot chrono = rule(RuleType::chronological, "Receipts");
        // For a chronological rule this field holds the date format, which appears in the brackets
        // after the folder.
        chrono.namingDescription = "YYYY-MM";
        // The list copies the first two rules before the assignment replaces the vector they come
        // from. The three rules cover two folders, and the expected text lists the folders in the
        // order of the rules, Statements before Receipts, where the summary would sort them.
        finance.rules = {finance.rules[0], finance.rules[1], chrono};
        QCOMPARE(RuleHooks::formatRulesForModel(finance),
                 QStringLiteral("PROJECT \"Finance\"\n"
                                "2 routing rules:\n"
                                "\n"
                                "→ Statements/\n"
                                "    ext: pdf\n"
                                "    rename files here to match: \"BOA_yyyy-mm-dd\" (bank prefix, then the date)\n"
                                "→ Receipts/ [CHRONOLOGICAL: date format YYYY-MM]\n"
                                "    Auto-create date subfolders. Date priority: filename date > metadata date > today.\n"
                                "\n"
                                "Re-issue your mv targeting the correct subfolder within ~/Documents/Finance/."));
    }

    // The three run_command hooks over one run's state: each project's rules
    // and each folder's scheme reach the model once.
    void moveInterception()
    {
        const QString h = m_home->home();
        const std::vector<ProjectSnapshot> projects = fixture();
        const QString financeKey = RuleHooks::projectKey(projects.front());
        // Remembers what the model has been shown. The first and third hooks share the set of
        // projects, so either one silences the other, while the naming hook keeps its own set of
        // folders.
        RuleHookState state;

        // Not an mv, too few operands, a relative destination: hooks 1 and 2 pass.
        for (const QString &command : {QStringLiteral("ls ~/Documents/Finance"), QStringLiteral("mv ~/a.pdf"),
                                       QStringLiteral("mv ~/a.pdf Documents/Finance")}) {
            QCOMPARE(RuleHooks::interceptMvToProjectRoot(command, projects, state), std::nullopt);
            QCOMPARE(RuleHooks::interceptMvToNamingFolder(command, projects, state), std::nullopt);
        }
        // A command that passes must leave no mark, or the first real move into the project would
        // run without its rules having been shown.
        QVERIFY(state.rulesShownForProjects.isEmpty());

        // Into the root (written with "~" in the project, expanded before the
        // comparison): stopped once with the rules, then it runs.
        const QString intoRoot = "mv ~/Inbox/a.pdf " + h + "/Documents/Finance/";
        QCOMPARE(RuleHooks::interceptMvToProjectRoot(intoRoot, projects, state),
                 std::optional<QString>(RuleHooks::formatRulesForModel(projects.front())));
        // The same command again is let through, because the first call recorded the project.
        // Without that record the model could never complete the move.
        QCOMPARE(RuleHooks::interceptMvToProjectRoot(intoRoot, projects, state), std::nullopt);
        // Hook 3 does not repeat what hook 1 showed.
        QCOMPARE(RuleHooks::rulesContextForCommand(intoRoot, projects, state), std::nullopt);

        // Below a folder with a scheme: the file name is dropped, the folder
        // with the rule names the key, and it fires once.
        const QString intoScheme = "mv \"~/Inbox/eStmt 1.pdf\" ~/Documents/Finance/Statements/2025/report.pdf";
        // This fires although the state already lists Finance as shown, because the general rules
        // do not stand in for the naming step.
        const auto text = RuleHooks::interceptMvToNamingFolder(intoScheme, projects, state);
        QVERIFY(text);
        QVERIFY(state.namingRulesShownForFolders.contains(financeKey + ":Statements"));
        // The command aims at Statements/2025, but the text names Statements, where the scheme is
        // set. The suggested commands use the source's own name, not report.pdf, and keep its .pdf
        // extension. They are quoted because the name contains a space.
        QCOMPARE(*text, QStringLiteral(
            "This folder has a naming scheme. Rename the file to match it BEFORE moving — but ONLY IF THE SCHEME "
            "CLEARLY APPLIES to this file's type and contents. If it doesn't clearly apply, re-issue the mv with the "
            "original filename unchanged.\n"
            "\n"
            "Target naming scheme:\n"
            "- `BOA_yyyy-mm-dd` — bank prefix, then the date\n"
            "\n"
            "Your file: eStmt 1.pdf\n"
            "Destination folder: ~/Documents/Finance/Statements/\n"
            "\n"
            "Decide:\n"
            "• Scheme clearly applies → rename to match, then re-issue:\n"
            "  mv \"~/Inbox/eStmt 1.pdf\" \"~/Documents/Finance/Statements/<your_renamed_file>.pdf\"\n"
            "• Scheme doesn't clearly apply → keep the original name, re-issue:\n"
            "  mv \"~/Inbox/eStmt 1.pdf\" \"~/Documents/Finance/Statements/eStmt 1.pdf\""));
        QCOMPARE(RuleHooks::interceptMvToNamingFolder(intoScheme, projects, state), std::nullopt);

        // Hook 3 finds project roots anywhere in the text, by substring.
        RuleHookState fresh;
        // An ls is enough here: unlike the other two hooks, this one does not need a move, and it
        // works on a path below the root.
        const auto context = RuleHooks::rulesContextForCommand("ls ~/Documents/Finance/Taxes", projects, fresh);
        QCOMPARE(context, std::optional<QString>("[ROUTING RULES for \"Finance\":\n" +
                                                 RuleHooks::formatRulesForModel(projects.front()) + "]"));
        QVERIFY(fresh.rulesShownForProjects.contains(financeKey));
        // The reverse of the earlier check: once the third hook has shown the rules, the first
        // does not stop the move.
        QCOMPARE(RuleHooks::interceptMvToProjectRoot(intoRoot, projects, fresh), std::nullopt);
    }

    void commandWords_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QString>("destination"); // empty: none
        // The last operand is the destination and those before it are the sources. Quotes hold a
        // name with spaces together and are not part of it.
        QTest::newRow("quoted names") << "mv 'a b.pdf' \"c d.pdf\" /x/" << QStringList{"a b.pdf", "c d.pdf"} << "/x/";
        QTest::newRow("options skipped") << "mv -n -- ~/a /b" << QStringList{"~/a"} << "/b";
        // The sources are still reported when the destination is relative, and only the
        // destination is missing.
        QTest::newRow("relative destination") << "mv /a b" << QStringList{"/a"} << "";
        QTest::newRow("not a move") << "cp /a /b" << QStringList{} << "";
        // A quote that is never closed makes the whole command unreadable, so neither a source nor
        // a destination comes out.
        QTest::newRow("open quote") << "mv '/a /b" << QStringList{} << "";
        // Read as the command tool runs it: a backslash escapes a following
        // space; the tool refuses any other backslash, so such a command is
        // no move for the hooks either.
        QTest::newRow("escaped space") << "mv /a/my\\ file.pdf /b/" << QStringList{"/a/my file.pdf"} << "/b/";
        QTest::newRow("other backslash") << "mv /a/x.pdf /Work/Fin\\ance/" << QStringList{} << "";
        QTest::newRow("backslash in double quotes") << "mv \"/a/x\\\"y.pdf\" /b/" << QStringList{} << "";
    }
    void commandWords()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, sources);
        QFETCH(QString, destination);
        QCOMPARE(RuleHooks::mvSources(command), sources);
        // A missing destination becomes an empty string here, to match the empty column.
        QCOMPARE(RuleHooks::mvDestination(command).value_or(QString()), destination);
    }

    void ruleLines_data()
    {
        QTest::addColumn<RuleSnapshot>("rule");
        QTest::addColumn<QString>("line"); // empty: no line
        RuleSnapshot pattern = rule(RuleType::pattern, "A");
        pattern.pattern = "inv*";
        // The blank example is skipped. Since one usable example remains, the line shows
        // INV-001.pdf and not the pattern inv*.
        pattern.namingExamples = QStringList{"", "INV-001.pdf"};
        RuleSnapshot patternOnly = rule(RuleType::pattern, "A");
        patternOnly.pattern = "  inv* ";
        RuleSnapshot emptyKeyword = rule(RuleType::keyword, "A");
        emptyKeyword.keyword = " \t";
        RuleSnapshot four = rule(RuleType::namingScheme, "A");
        // Examples and descriptions are paired by position, in three slots. The blank second
        // example leaves "(second)" alone, the third example has no description and stands without
        // brackets, and D_x falls outside the slots.
        four.namingExamples = QStringList{"A_x", " ", "C_x", "D_x"};
        four.namingDescription = R"(["first", "second"])";
        RuleSnapshot dates = rule(RuleType::dateRange, "A");
        // Given in UTC, so the printed time does not depend on the machine's time zone. The end is
        // left unset and prints as an asterisk.
        dates.startDate = Instant::fromDateTime(QDateTime(QDate(2025, 1, 31), QTime(0, 0), Qt::UTC));
        RuleSnapshot sources = rule(RuleType::source, "A");
        sources.sourceDomains = QStringList{"bank.example", "mail.example"};
        RuleSnapshot note = rule(RuleType::folderNote, "A");
        // Unlike keywords and patterns, a note keeps its outer spaces, which is why the expected
        // line has two spaces after the colon.
        note.notes = " kept as stored ";
        QTest::newRow("pattern shows examples only") << pattern << "    match incoming files named like: \"INV-001.pdf\"";
        QTest::newRow("pattern without examples") << patternOnly << "    match incoming files with pattern: inv*";
        QTest::newRow("blank keyword") << emptyKeyword << "";
        QTest::newRow("scheme: three slots at most") << four << "    rename files here to match: \"A_x\" (first); (second); \"C_x\"";
        QTest::newRow("date range, open end") << dates << "    date range: 2025-01-31T00:00:00Z to *";
        QTest::newRow("sources") << sources << "    source: bank.example, mail.example";
        QTest::newRow("note as stored") << note << "    note:  kept as stored ";
        QTest::newRow("chronological") << rule(RuleType::chronological, "A") << "";
        QTest::newRow("empty extension") << rule(RuleType::extension, "A") << "";
    }
    void ruleLines()
    {
        QFETCH(RuleSnapshot, rule);
        QFETCH(QString, line);
        // The absence of a line is compared as an empty string, as the empty column says.
        QCOMPARE(ProjectSummary::formatRuleLine(rule).value_or(QString()), line);
    }

    void namingDescriptions_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("descriptions");
        // The result has three entries in each row, padded with empty strings, so a description
        // can be matched to its slot by index.
        QTest::newRow("empty") << "" << QStringList{"", "", ""};
        QTest::newRow("plain text") << "bank prefix" << QStringList{"bank prefix", "", ""};
        QTest::newRow("array, cut") << R"(["a","b","c","d"])" << QStringList{"a", "b", "c"};
        // Text that begins like an array but does not parse is kept whole as the first
        // description, so nothing the user wrote is lost.
        QTest::newRow("broken array") << "[not json" << QStringList{"[not json", "", ""};
    }
    void namingDescriptions()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, descriptions);
        QCOMPARE(ProjectSummary::decodeNamingDescriptions(stored), descriptions);
    }

    void topLevelTree()
    {
        // Indented, unsorted and partly marked on purpose. Of these lines Finance/2024 lies two
        // levels below ~/Documents and has to be left out, and ~/Empty, passed below, has no line
        // here and gets no section.
        const QString tree = "~/Documents/Work\n  ~/Documents/Finance  (project)\n~/Documents/Finance/2024\n"
                             "~/Downloads/Invoices\n~/Documents/b\n~/Documents/B\n~/Documents/a\n";
        // The names are sorted by character code, capitals before small letters: B, Finance, Work,
        // a, b. The project mark stays behind the name but plays no part in the path.
        QCOMPARE(SortContextBuilder::topLevelTree(tree, {"~/Documents", "~/Downloads", "~/Empty"}),
                 QStringLiteral("~/Documents/\n  - B/\n  - Finance/ (project)\n  - Work/\n  - a/\n  - b/\n\n"
                                "~/Downloads/\n  - Invoices/"));
        // With no approved folders the tree is not used, and the model is told to look for itself.
        QCOMPARE(SortContextBuilder::topLevelTree(tree, {}),
                 QStringLiteral("(no top-level folders visible — call `list_folder` on your approved root to discover)"));
        // A line that ends in a folder named quimo is taken as that root, without its padding. In
        // the second case the line carries the project mark and does not count, so the default
        // ~/quimo is returned.
        QCOMPARE(SortContextBuilder::quimoRoot("~/A\n  ~/Work/quimo  \n"), QStringLiteral("~/Work/quimo"));
        QCOMPARE(SortContextBuilder::quimoRoot("~/A/quimo  (project)\n"), QStringLiteral("~/quimo"));
    }

    void contextFromSettings()
    {
        UserDefaults &d = UserDefaults::standard();
        // Padding is removed from the name, and the text of blanks on the following line must
        // count as not set.
        d.setValue("userName", "  Ada \t");
        d.setValue("aboutText", "   ");
        d.setValue("renameOnArrivalEnabled", false);
        approve({"~/Documents"});
        SortContextBuilder::Inputs in;
        in.annotatedTree = "~/Documents/Finance  (project)";
        // Passed on exactly as given, with its blank first line, because it holds real text. The
        // later value of blanks alone is dropped.
        in.memoryContext = "  \nlikes tidy folders";
        in.projects = fixture();
        in.contentAccessEnabled = true;
        in.forChat = true;
        in.today = QDate(2025, 3, 4);
        // Date and locale are fixed, so the expected "Tuesday, March 4, 2025" does not depend on
        // the day or on the machine's language.
        in.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        const SortContext c = SortContextBuilder::build(in, d);
        QCOMPARE(c.userName, std::optional<QString>("Ada"));
        QCOMPARE(c.aboutText, std::nullopt);
        QCOMPARE(c.date, QStringLiteral("Tuesday, March 4, 2025"));
        QCOMPARE(c.quimoRoot, QStringLiteral("~/quimo"));
        QCOMPARE(c.inboxList, QStringLiteral("- ~/Documents/"));
        QCOMPARE(c.topLevelTree, QStringLiteral("~/Documents/\n  - Finance/ (project)"));
        QCOMPARE(c.memoryContext, in.memoryContext);
        QCOMPARE(c.projectSummary, std::optional<QString>(ProjectSummary::build(in.projects, true)));
        QCOMPARE(c.fileContentAccessEnabled, std::optional<bool>(true));
        // Renaming is mentioned when it is off. When the setting is turned on further down, the
        // field is absent and not true.
        QCOMPARE(c.renamingEnabled, std::optional<bool>(false));
        QCOMPARE(c.sortPlanVersion, std::nullopt);

        d.setValue("renameOnArrivalEnabled", true);
        // Settings that cannot be parsed must not stop the build: the list of inbox folders falls
        // back to a general phrase.
        d.setValue("approvedFolders", QByteArray("{broken"));
        in.projects.clear();
        in.memoryContext = " \t";
        const SortContext other = SortContextBuilder::build(in, d);
        QCOMPARE(other.renamingEnabled, std::nullopt);
        QCOMPARE(other.inboxList, QStringLiteral("the user's inbox folders"));
        QCOMPARE(other.projectSummary, std::nullopt);
        QCOMPARE(other.memoryContext, std::nullopt);
    }

    // With renaming on arrival off, the run's moves keep the files' names
    // unless what the person said for them asks for a name.
    void renamesNeedANamingRule_data()
    {
        QTest::addColumn<std::optional<bool>>("renaming");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("needed");
        // An empty optional means that renaming is on, in the form the context builder gives it,
        // and then no rule is needed whatever was said.
        QTest::newRow("on, nothing said") << std::optional<bool>() << QString() << false << false;
        QTest::newRow("off, nothing said") << std::optional<bool>(false) << QString() << false << true;
        QTest::newRow("off, a place said") << std::optional<bool>(false) << "put it in taxes" << false << true;
        QTest::newRow("off, a rename asked") << std::optional<bool>(false) << "Rename it to lease 2026" << false << false;
        QTest::newRow("off, a name asked") << std::optional<bool>(false) << "name it after the client" << false << false;
        QTest::newRow("off, called") << std::optional<bool>(false) << "call it lease.pdf" << false << false;
        // The group form has a different opening sentence, so this row shows that the instruction
        // is found there as well.
        QTest::newRow("off, a group asks") << std::optional<bool>(false) << "rename them by date" << true << false;
        QTest::newRow("off, the word only in the file's lines") << std::optional<bool>(false) << "taxes" << false << true;
    }
    void renamesNeedANamingRule()
    {
        QFETCH(std::optional<bool>, renaming);
        QFETCH(QString, said);
        QFETCH(bool, group);
        QFETCH(bool, needed);
        SortRunState run;
        run.context.renamingEnabled = renaming;
        // The file is called "rename me.pdf" in all rows. The rows that still need a rule show
        // that the word counts in the person's instruction and not in a file name.
        QString message = QStringLiteral("New file just downloaded: \"rename me.pdf\"\nCurrent location: ~/Downloads/rename me.pdf");
        if (!said.isEmpty())
            message = (group ? QStringLiteral("The user said ONE instruction for all 2 files: \"%1\"\nApply the instruction to every file below.\n\n")
                             : QStringLiteral("The user said: \"%1\"\nFollow the user's instruction for this file.\n\n"))
                          .arg(said) + message;
        run.request.message = message;
        // Just the quoted words must come back, without the sentence around them. For example,
        // "put it in taxes" is returned alone, and then contains no request for a name.
        QCOMPARE(run.instruction(), said.isEmpty() ? std::nullopt : std::optional<QString>(said));
        QCOMPARE(run.renamesNeedNamingRule(), needed);
    }
};

// Starts the tests with a core application and no display. The include below is needed because a
// class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestAgentContext)
#include "tst_agentcontext.moc"
