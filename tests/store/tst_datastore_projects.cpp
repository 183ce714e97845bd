// Projects for sorting, project snapshots, nesting, and the project, rule and
// folder-note writes of the data store.

#include "DataStoreFixture.h"

#include "core/AppPaths.h"
#include "model/Template.h"
#include "store/ProjectNesting.h"
#include "support/LogCapture.h"

#include <QDir>

#include <sqlite3.h>

using namespace quimo;
using namespace quimo::test;

namespace {
// Keeps the order of the result, so one QCOMPARE against a list checks which projects came back
// and how they were sorted.
QStringList names(const std::vector<ProjectSnapshot> &snapshots)
{
    QStringList out;
    for (const auto &s : snapshots)
        out << s.name;
    return out;
}
// Same idea for rules: the target folders in snapshot order. A rule without a folder shows up as
// an empty string, so it is still counted.
QStringList targets(const std::vector<RuleSnapshot> &rules)
{
    QStringList out;
    for (const auto &r : rules)
        out << r.targetFolder;
    return out;
}
// Runs SQL on the store's file through a separate SQLite connection, past the object store.
// QCOMPARE returns only from this helper when it fails: the failure is recorded, but the calling
// test runs on.
void execRaw(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // The result is kept and compared after the close, because a failing QCOMPARE returns at once
    // and would leave the connection open.
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QCOMPARE(rc, SQLITE_OK);
}
} // namespace

// Tests of the store build their own StoreFixture, so no records pass from one slot to the next.
// They usually seed records through the fixture, call a DataStore made by makeStore(), wait with
// await(), and check what the fixture reads back. Slots ending in _data fill the rows for the slot
// of the same name.
class TestDataStoreProjects : public QObject
{
    Q_OBJECT

private slots:
    // Names as a file browser lists them: digits by value, case ignored, equal
    // names oldest first; inactive projects and templates come along.
    void sortingOrder_data()
    {
        QTest::addColumn<QStringList>("stored"); // in order of creation
        QTest::addColumn<QStringList>("expected");
        // By characters "a10" would come before "a2", since "1" is less than "2"; by value 2 comes
        // before 10.
        QTest::newRow("digits by value") << QStringList{"b", "a10", "a2"} << QStringList{"a2", "a10", "b"};
        QTest::newRow("case ignored") << QStringList{"beta", "Alpha", "alpha 2"} << QStringList{"Alpha", "alpha 2", "beta"};
        // Combines both rules: the lower-case "project 9" has to land between 1 and 10, which
        // needs case ignored and the digits read as a number.
        QTest::newRow("numbers inside names") << QStringList{"Project 10", "project 9", "Project 1"}
                                              << QStringList{"Project 1", "project 9", "Project 10"};
        // By code point "É" comes after "Z", which would put "Élan" last. Sorted as an E it
        // follows "Eagle", because "l" comes after "a".
        QTest::newRow("accents sort with their letter") << QStringList{"Zeta", "Élan", "Eagle"} << QStringList{"Eagle", "Élan", "Zeta"};
    }
    void sortingOrder()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, expected);
        StoreFixture f;
        // Creation times rise with the row's order. No row expects its names back in that order,
        // so returning projects by age would fail each of them.
        for (int i = 0; i < stored.size(); ++i)
            f.addProject(stored[i], QStringLiteral("/data/p%1").arg(i), at(i));
        auto store = f.makeStore();
        auto result = await(store->fetchProjectsForSorting());
        QVERIFY(result);
        QCOMPARE(names(*result), expected);
    }

    void sortingKeepsEqualNamesOldestFirstAndInactiveProjects()
    {
        StoreFixture f;
        // The newer project is inserted first, so insertion order gives the wrong answer; only the
        // creation times, 50 against 10, put "older" in front.
        Project newer = f.addProject(QStringLiteral("Same"), QStringLiteral("/data/newer"), at(50));
        Project older = f.addProject(QStringLiteral("Same"), QStringLiteral("/data/older"), at(10));
        newer.setIsActive(false);
        older.setIsTemplate(true);
        // The store reads what has been saved, so the two flags set above have to be written
        // before the fetch.
        f.save();
        auto result = await(f.makeStore()->fetchProjectsForSorting());
        QVERIFY(result);
        // Checked before the at() calls below, which throw on a short result instead of reporting
        // a plain test failure.
        QCOMPARE(result->size(), size_t(2));
        QCOMPARE(result->at(0).rootPath, QStringLiteral("/data/older"));
        QCOMPARE(result->at(1).rootPath, QStringLiteral("/data/newer"));
    }

    // What reaches the hosted service: refused roots drop the whole project,
    // refused rule folders drop only those rules, in order.
    void accessFilter()
    {
        StoreFixture f;
        const QString home = f.home->home();
        // The root itself is refused, so the project must vanish even though it has a rule.
        Project refused = f.addProject(QStringLiteral("Secret"), QStringLiteral("/private/secret"));
        f.addRule(refused, RuleType::extension, QString()); // its allowed-looking rules do not rescue it
        // Stored with a tilde and a trailing slash on purpose: access is asked for the expanded
        // path, while the snapshot must return the text as stored.
        Project taxes = f.addProject(QStringLiteral("Taxes"), QStringLiteral("~/Projects/Taxes/"));
        f.addRule(taxes, RuleType::extension, QStringLiteral("2023"));
        f.addRule(taxes, RuleType::keyword, QStringLiteral("Excluded"));
        // An empty target folder means the project's own root, so the path asked about is
        // home/Projects/Taxes.
        f.addRule(taxes, RuleType::pattern, QString());
        // From home/Projects/Taxes the two ".." steps lead up to home, so this rule points at
        // home/.ssh, outside the project.
        f.addRule(taxes, RuleType::source, QStringLiteral("../../.ssh"));
        f.addProject(QStringLiteral("Empty"), QStringLiteral("/data/empty"));
        // One refused project root, one refused subfolder, and one folder that can only be
        // recognised once the ".." steps are resolved.
        f.services->refused = {QStringLiteral("/private/secret"), home + QStringLiteral("/Projects/Taxes/Excluded"),
                               home + QStringLiteral("/.ssh")};

        auto result = await(f.makeStore()->fetchProjectsForSorting());
        QVERIFY(result);
        // "Secret" is gone, and "Empty" sorts before "Taxes" although it was added later. The
        // indexes used below rely on this order.
        QCOMPARE(names(*result), (QStringList{"Empty", "Taxes"}));
        const ProjectSnapshot &snapshot = result->at(1);
        QCOMPARE(snapshot.rootPath, QStringLiteral("~/Projects/Taxes/"));
        QCOMPARE(snapshot.rootFolder, QStringLiteral("Taxes"));
        // Of the four rules "Excluded" and "../../.ssh" are dropped; "2023" and the empty folder
        // stay in their stored order.
        QCOMPARE(targets(snapshot.rules), (QStringList{"2023", ""}));
        // Having no rules is no reason to drop a project: it comes back with an empty list.
        QVERIFY(result->at(0).rules.empty());
        // Rules were tested under the expanded home; a folder written with ".."
        // is tested where it leads.
        const QStringList asked = f.services->asked();
        // The stored root ends in a slash, yet the path asked about has a single separator before
        // "2023".
        QVERIFY(asked.contains(home + QStringLiteral("/Projects/Taxes/2023")));
        QVERIFY(asked.contains(home + QStringLiteral("/Projects/Taxes")));
        QVERIFY(asked.contains(home + QStringLiteral("/.ssh")));
    }

    void nothingReachesTheServiceWithoutAnAccessGate()
    {
        StoreFixture f;
        f.addProject(QStringLiteral("A"), QStringLiteral("/data/a"));
        // Removes the gate only after a project has been added, so the empty list below comes from
        // the missing gate and not from an empty store.
        DataStoreFileServices::install(nullptr);
        auto result = await(f.makeStore()->fetchProjectsForSorting());
        QVERIFY(result);
        // Without a gate the fetch still succeeds; callers get an empty list and no error.
        QVERIFY(result->empty());
    }

    void safeSnapshotsSkipDeletedRecords()
    {
        StoreFixture f;
        Project a = f.addProject(QStringLiteral("A"), QStringLiteral("/refused/a"));
        Project b = f.addProject(QStringLiteral("B"), QStringLiteral("/data/b"));
        Project c = f.addProject(QStringLiteral("C"), QStringLiteral("/data/c"));
        f.addRule(c, RuleType::keyword, QStringLiteral("x"));
        // A's root lies below this folder, yet A is expected in the result: a refusal does not
        // drop projects from safeSnapshots.
        f.services->refused = {QStringLiteral("/refused")};
        // The record is removed while the handle b is still held, the situation in which reading
        // its fields has to be avoided.
        f.writer->remove(b);
        // Built but never inserted, so it belongs to no context. It has to be skipped just like
        // the removed record.
        Project detached(QUuid::createUuid(), QStringLiteral("D"), QString(), QStringLiteral("/d"), QString(), false, false, at(0), at(0));
        // The input order C, B, A, D becomes C, A: the survivors keep the order they were given in
        // and are not sorted by name.
        const auto snapshots = ProjectSnapshot::safeSnapshots({c, b, a, detached});
        QCOMPARE(names(snapshots), (QStringList{"C", "A"}));
        QCOMPARE(targets(snapshots.at(0).rules), QStringList{"x"});
    }

    void nesting_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("expected"); // -1 no conflict, 1 inside, 0 contains
        // Choosing the very folder of a project counts as being inside it, not as containing it.
        QTest::newRow("same folder") << "/home/u/Work" << "/home/u/Work" << 1;
        QTest::newRow("tilde form") << "/home/u/Work" << "~/Work" << 1;
        QTest::newRow("stored in tilde form") << "~/Work" << "/home/u/Work/Clients" << 1;
        QTest::newRow("trailing slash") << "/home/u/Work" << "/home/u/Work/" << 1;
        // The path only turns out to be inside Work once its segments are resolved:
        // Other/../Work/./Clients is Work/Clients.
        QTest::newRow("dot segments") << "/home/u/Work" << "/home/u/Other/../Work/./Clients" << 1;
        QTest::newRow("subfolder") << "/home/u/Work" << "/home/u/Work/Clients" << 1;
        // The tilde alone is the home folder, which is the parent of Work, so the conflict runs
        // the other way.
        QTest::newRow("home contains it") << "/home/u/Work" << "~" << 0;
        // "/home/u/Work" is a text prefix of "/home/u/Work2" but not a parent folder. The
        // comparison has to stop at a separator; the next row checks the reverse direction.
        QTest::newRow("sibling with a longer name") << "/home/u/Work" << "/home/u/Work2" << -1;
        QTest::newRow("root with a longer name") << "/home/u/Work2" << "/home/u/Work" << -1;
        // Folder names are compared with their case, unlike the project names in sortingOrder.
        QTest::newRow("other letter case") << "/home/u/Work" << "/home/u/work" << -1;
        // In an SQL LIKE pattern "_" stands for one arbitrary character, so "a_b" would match
        // "axb"; the next row does the same for "%", which stands for any run of characters.
        QTest::newRow("underscore is no wildcard") << "/home/u/a_b" << "/home/u/axb/c" << -1;
        QTest::newRow("percent is no wildcard") << "/home/u/50%" << "/home/u/50 files/c" << -1;
        QTest::newRow("names with wildcards match themselves") << "/home/u/50%_off" << "/home/u/50%_off/x" << 1;
        // "/" already ends in a separator. Adding another one to build a prefix would give "//",
        // which no normal path starts with.
        QTest::newRow("the file-system root contains all") << "/" << "/home/u/Work" << 1;
        QTest::newRow("choosing the file-system root") << "/home/u/Work" << "/" << 0;
    }
    void nesting()
    {
        QFETCH(QString, root);
        QFETCH(QString, chosen);
        QFETCH(int, expected);
        TempHome th;
        const QString home = th.home();
        // The rows are written before the temporary home exists, so they use "/home/u" as its
        // placeholder. Paths without it, such as "~/Work" or "/", pass through unchanged.
        auto fix = [&](QString p) { return p.replace(QStringLiteral("/home/u"), home); };
        // The second root must not disturb the result. Only choosing "/" clashes with both roots,
        // and then "Work" is reported because it is listed first.
        const auto conflict = ProjectNesting::conflict(fix(chosen), {{QStringLiteral("Work"), fix(root)},
                                                                     {QStringLiteral("Other"), QStringLiteral("/elsewhere")}});
        if (expected < 0) {
            QVERIFY(!conflict);
            return;
        }
        QVERIFY(conflict);
        QCOMPARE(conflict->conflictingProject, QStringLiteral("Work"));
        // The column holds 1 for inside and 0 for contains; the value -1 has already returned
        // above.
        QCOMPARE(conflict->pathIsInside, expected == 1);
    }

    void nestingMessagesAndExclusion()
    {
        // The extra parentheses are needed: the preprocessor does not group by braces, so the
        // comma between the two initialisers would split the macro's argument.
        QCOMPARE((ProjectNesting::Conflict{QStringLiteral("Work"), true}.message()),
                 QStringLiteral("You can't pick this — it's already inside “Work”."));
        QCOMPARE((ProjectNesting::Conflict{QStringLiteral("Work"), false}.message()),
                 QStringLiteral("You can't pick this — it contains your project “Work”."));
        // The roots overlap on purpose: "/x/y" lies inside A and is also B's own folder, so the
        // order of the list and the exclusion decide which one is named.
        const std::vector<ProjectNesting::Root> roots{{QStringLiteral("A"), QStringLiteral("/x")}, {QStringLiteral("B"), QStringLiteral("/x/y")}};
        QCOMPARE(ProjectNesting::conflict(QStringLiteral("/x/y"), roots)->conflictingProject, QStringLiteral("A")); // first wins
        // With A left out the search goes on to B, where the chosen folder is equal to the root
        // and therefore still a conflict.
        QCOMPARE(ProjectNesting::conflict(QStringLiteral("/x/y"), roots, QStringLiteral("A"))->conflictingProject, QStringLiteral("B"));
        QCOMPARE(ProjectNesting::conflict(QStringLiteral("/x/y/z"), roots, QStringLiteral("a"))->conflictingProject, QStringLiteral("A")); // exclusion is case-sensitive
    }

    void createProjectRefusesNestedRoots()
    {
        StoreFixture f;
        f.addProject(QStringLiteral("Work"), QStringLiteral("~/Work"));
        auto store = f.makeStore();
        // The stored root has a tilde and the chosen one is absolute, so the clash is found only
        // if both are brought to the same form.
        auto refused = await(store->createProject(QStringLiteral("Inner"), QStringLiteral("red"), f.home->home() + QStringLiteral("/Work/Clients"), QString()));
        QVERIFY(!refused);
        QCOMPARE(refused.error().code, DataStoreError::Code::nestedProject);
        QCOMPARE(refused.error().conflictName, QStringLiteral("Work"));
        QCOMPARE(refused.error().message, QStringLiteral("You can't pick this — it's already inside “Work”."));
        // Runs the opposite direction through the second way of creating a project: the home
        // folder contains "~/Work".
        auto withTemplate = await(store->createProjectWithTemplate(QStringLiteral("Outer"), QStringLiteral("red"), QStringLiteral("~"), QString(),
                                                                   QStringLiteral("T"), QString(), TemplateKind::static_, QStringLiteral("{}")));
        QVERIFY(!withTemplate);
        QCOMPARE(withTemplate.error().message, QStringLiteral("You can't pick this — it contains your project “Work”."));
        // Both refusals must leave the store as it was, with neither a project nor a template of
        // its own left over.
        QCOMPARE(f.count<Project>(), 1);
        QCOMPARE(f.count<Template>(), 0);
    }

    void createProjectStoresCleanedValues()
    {
        StoreFixture f;
        // The clock value uses all its digits down to the nanosecond. At about 1.7e18 it is beyond
        // 2^53, so a detour through a double would round it.
        auto store = f.makeStore(Instant{1'700'000'000'123'456'789});
        // Shows that trimming comes before cutting: cutting to 25 first would keep three spaces
        // and 22 letters, while trimming first leaves 30 letters, of which 25 are kept.
        const QString longName = QStringLiteral("   ") + QString(30, QLatin1Char('n')) + QStringLiteral("  \n");
        auto id = await(store->createProject(longName, QStringLiteral("#ff0000"), QStringLiteral("~/Docs"), QString(120, QLatin1Char('x'))));
        QVERIFY(id);
        auto record = f.reader->record<Project>(*id);
        // Two separate questions: whether the read succeeded, and whether a record with this id
        // was found.
        QVERIFY(record && *record);
        const Project p = **record;
        QCOMPARE(p.name(), QString(25, QLatin1Char('n')));
        QCOMPARE(p.projectNotes().size(), 100);
        // The root is stored as it was given; the tilde is not expanded on writing.
        QCOMPARE(p.rootPath(), QStringLiteral("~/Docs"));
        QVERIFY(!p.isActive());
        QVERIFY(!p.isTemplate());
        QCOMPARE(p.createdAt().nanoseconds, 1'700'000'000'123'456'789); // exact to the nanosecond

        // The structure text is not checked on writing, so "not json" is stored unchanged;
        // declaredFolderPaths in lookups() deals with unreadable text when reading. The 250
        // letters of the summary are cut to 200.
        auto pair = await(store->createProjectWithTemplate(QStringLiteral("P"), QStringLiteral("c"), QStringLiteral("/data/p"), QString(),
                                                           QStringLiteral("  Tmpl  "), QString(250, QLatin1Char('s')), TemplateKind::hybrid,
                                                           QStringLiteral("not json")));
        QVERIFY(pair);
        auto t = f.reader->record<Template>(pair->templateId);
        QVERIFY(t && *t);
        QCOMPARE((*t)->name(), QStringLiteral("Tmpl"));
        QCOMPARE((*t)->instantiationSummary().size(), 200);
        QCOMPARE((*t)->templateKindRaw(), QStringLiteral("hybrid"));
        QCOMPARE((*t)->structureJson(), QStringLiteral("not json"));
        // The template must be linked to the project created in the same call, not merely stored
        // beside it.
        QCOMPARE((*t)->project()->persistentModelID(), pair->projectId);
    }

    void updateAndDeleteProject()
    {
        StoreFixture f;
        Project p = f.addProject(QStringLiteral("Old"), QStringLiteral("/data/old"), at(0));
        f.addRule(p, RuleType::keyword, QStringLiteral("a"));
        Template t(QUuid::createUuid(), QStringLiteral("T"), QString(), TemplateKind::static_, QStringLiteral("{}"), at(0), at(0), p);
        f.writer->insert(t);
        f.save();
        // The store's clock differs from the creation time 0, so a new updatedAt can be told from
        // the old one.
        auto store = f.makeStore(at(100));

        // A null option means "leave this field alone". Even with nothing to change the call
        // stamps updatedAt.
        QVERIFY(await(store->updateProject(p.id(), std::nullopt, std::nullopt, std::nullopt)));
        f.reader->fetch<Project>();
        // Fetches again on each call, so the checks see the stored state after the latest update.
        // Using front() is fine because there is just one project.
        auto read = [&] { return f.all<Project>().front(); };
        QCOMPARE(read().name(), QStringLiteral("Old"));
        QCOMPARE(read().updatedAt(), at(100));
        // Updates clean the name in the same way as creation: the spaces go first, then 30 letters
        // are cut to 25.
        QVERIFY(await(store->updateProject(p.id(), QStringLiteral("  ") + QString(30, QLatin1Char('z')) + QStringLiteral(" "),
                                           QStringLiteral("green"), QStringLiteral("notes"))));
        QCOMPARE(read().name(), QString(25, QLatin1Char('z')));
        QCOMPARE(read().color(), QStringLiteral("green"));
        QCOMPARE(read().rootPath(), QStringLiteral("/data/old"));

        // An unknown id is not an error for update or delete: both succeed and change nothing.
        QVERIFY(await(store->updateProject(QUuid::createUuid(), QStringLiteral("x"), std::nullopt, std::nullopt)));
        QVERIFY(await(store->deleteProject(QUuid::createUuid())));
        QCOMPARE(f.count<Project>(), 1);
        // Deleting the project takes its rule and its template along, so all three counts drop to
        // zero.
        QVERIFY(await(store->deleteProject(p.id())));
        QCOMPARE(f.count<Project>(), 0);
        QCOMPARE(f.count<FileRule>(), 0);
        QCOMPARE(f.count<Template>(), 0);
    }

    void reassignProjectFolder()
    {
        StoreFixture f;
        Project work = f.addProject(QStringLiteral("Work"), QStringLiteral("/data/work"));
        f.addProject(QStringLiteral("Home"), QStringLiteral("/data/home"));
        auto store = f.makeStore();
        // The new folder is the project's own one, written with a slash. Without skipping its own
        // root the project would clash with itself.
        QVERIFY(await(store->reassignProjectFolder(work.id(), QStringLiteral("/data/work/"))));
        auto refused = await(store->reassignProjectFolder(work.id(), QStringLiteral("/data/home/sub")));
        QVERIFY(!refused);
        QCOMPARE(refused.error().conflictName, QStringLiteral("Home"));
        QVERIFY(await(store->reassignProjectFolder(work.id(), QStringLiteral("/data/moved"))));
        // "/data/home" belongs to another project, yet the call succeeds: for an unknown id
        // nothing is moved and no clash is reported.
        QVERIFY(await(store->reassignProjectFolder(QUuid::createUuid(), QStringLiteral("/data/home"))));
        // Two projects are stored, so front() needs the predicate to be sure of getting "Work".
        FetchDescriptor byName;
        byName.predicate = Predicate::equal(QStringLiteral("name"), Value(QStringLiteral("Work")));
        QCOMPARE(f.all<Project>(byName).front().rootPath(), QStringLiteral("/data/moved"));
    }

    // A project moving its folder skips only its own root: another project
    // with the same name still clashes.
    void reassignProjectFolderClashesWithNamesake()
    {
        StoreFixture f;
        Project first = f.addProject(QStringLiteral("Clients"), QStringLiteral("/data/a"));
        f.addProject(QStringLiteral("Clients"), QStringLiteral("/data/b"));
        auto store = f.makeStore();
        // Leaving out roots by the name "Clients" would skip both projects and let this folder
        // through, so the project's own root has to be told apart by something other than its
        // name.
        auto refused = await(store->reassignProjectFolder(first.id(), QStringLiteral("/data/b/inner")));
        QVERIFY(!refused);
        QCOMPARE(refused.error().conflictName, QStringLiteral("Clients"));
        // A folder below the project's present root is allowed, because that root is the one being
        // replaced.
        QVERIFY(await(store->reassignProjectFolder(first.id(), QStringLiteral("/data/a/deeper"))));
    }

    void ruleLimits_data()
    {
        QTest::addColumn<RuleType>("type");
        QTest::addColumn<int>("limit");
        // The limit counts rules of one type in one folder of one project.
        QTest::newRow("keyword") << RuleType::keyword << 1;
        QTest::newRow("extension") << RuleType::extension << 1;
        QTest::newRow("folderNote") << RuleType::folderNote << 1;
        QTest::newRow("dateRange") << RuleType::dateRange << 1;
        QTest::newRow("pattern") << RuleType::pattern << 3;
        QTest::newRow("namingScheme") << RuleType::namingScheme << 10;
    }
    void ruleLimits()
    {
        QFETCH(RuleType, type);
        QFETCH(int, limit);
        StoreFixture f;
        Project p = f.addProject(QStringLiteral("P"), QStringLiteral("/data/p"));
        auto store = f.makeStore();
        // Fills the folder up to the limit: for "pattern" three additions pass and the fourth,
        // below, is refused.
        for (int i = 0; i < limit; ++i)
            QVERIFY(await(store->addRule(type, QStringLiteral("Clients"), p.id())));
        auto refused = await(store->addRule(type, QStringLiteral("Clients"), p.id()));
        QVERIFY(!refused);
        QCOMPARE(refused.error().code, DataStoreError::Code::ruleLimitReached);
        // The error carries the type and the limit as values, so a caller can build its message
        // without parsing text.
        QCOMPARE(refused.error().ruleType, std::optional<RuleType>(type));
        QCOMPARE(refused.error().limit, limit);
        // Another folder of the project, and another kind, are separate.
        QVERIFY(await(store->addRule(type, QStringLiteral("Clients/Acme"), p.id())));
        // The other kind has to differ from the row's own type, so the keyword row uses "source";
        // a second keyword would hit its limit of 1.
        QVERIFY(await(store->addRule(type == RuleType::keyword ? RuleType::source : RuleType::keyword, QStringLiteral("Clients"), p.id())));
        // The allowed rules plus the two separate ones. The refused rule is not among them.
        QCOMPARE(f.count<FileRule>(), limit + 2);
    }

    void addRuleStoresCleanedFields()
    {
        StoreFixture f;
        Project p = f.addProject(QStringLiteral("P"), QStringLiteral("/data/p"));
        auto store = f.makeStore();
        RuleFields fields;
        // Mixed case on purpose: extensions are stored in lower case.
        fields.extensions = QStringList{"PDF", "Docx"};
        // Only the first three examples are kept, in their order.
        fields.namingExamples = QStringList{"1", "2", "3", "4", "5"};
        fields.startDate = Instant{42};
        fields.minSizeBytes = 7;
        auto id = await(store->addRule(RuleType::namingScheme, QStringLiteral("Bills"), p.id(), fields));
        QVERIFY(id);
        auto rule = f.reader->record<FileRule>(*id);
        QVERIFY(rule && *rule);
        QCOMPARE((*rule)->extensions(), std::optional<QStringList>(QStringList{"pdf", "docx"}));
        QCOMPARE((*rule)->namingExamples(), std::optional<QStringList>(QStringList{"1", "2", "3"}));
        QCOMPARE((*rule)->startDate(), std::optional<Instant>(Instant{42}));
        QCOMPARE((*rule)->minSizeBytes(), std::optional<qint64>(7));
        // A field that was not given stays unset and does not become an empty string.
        QVERIFY(!(*rule)->keyword());
        QCOMPARE((*rule)->project()->id(), p.id());

        // Unlike updating or deleting, adding a rule to an unknown project is an error, since
        // there is nothing to attach the rule to.
        auto missing = await(store->addRule(RuleType::keyword, QString(), QUuid::createUuid()));
        QVERIFY(!missing);
        QCOMPARE(missing.error().code, DataStoreError::Code::projectNotFound);

        auto counted = await(store->projectRootAndSchemeCount(p.id(), QStringLiteral("Bills")));
        QVERIFY(counted && *counted);
        // Only naming schemes in exactly this folder are counted. The next check asks for "bills"
        // and gets 0, so the case of the folder matters.
        QCOMPARE(**counted, (ProjectRootAndSchemeCount{QStringLiteral("/data/p"), 1}));
        QCOMPARE(**await(store->projectRootAndSchemeCount(p.id(), QStringLiteral("bills"))), (ProjectRootAndSchemeCount{QStringLiteral("/data/p"), 0}));
        // An unknown project gives a successful but empty answer; the dereference reaches the
        // inner optional.
        QVERIFY(!*await(store->projectRootAndSchemeCount(QUuid::createUuid(), QString())));
    }

    void folderNotes()
    {
        StoreFixture f;
        Project p = f.addProject(QStringLiteral("P"), QStringLiteral("/data/p"));
        auto store = f.makeStore();
        // The first call creates the note and the second replaces its text, so "Tax" must end up
        // with one rule that says "second".
        QVERIFY(await(store->upsertFolderNote(p.id(), QStringLiteral("Tax"), QStringLiteral("first"))));
        QVERIFY(await(store->upsertFolderNote(p.id(), QStringLiteral("Tax"), QStringLiteral("second"))));
        // An empty text still creates a note. Together with the one for "Tax" that gives the two
        // rules counted below.
        QVERIFY(await(store->upsertFolderNote(p.id(), QStringLiteral("Other"), QString())));
        const auto rules = f.all<FileRule>(FetchDescriptor{{}, Predicate::equal(QStringLiteral("targetFolder"), Value(QStringLiteral("Tax"))), {}, {}, 0});
        QCOMPARE(rules.size(), size_t(1));
        QCOMPARE(rules.front().type(), RuleType::folderNote);
        QCOMPARE(rules.front().notes(), std::optional<QString>(QStringLiteral("second")));
        QCOMPARE(f.count<FileRule>(), 2);
        auto missing = await(store->upsertFolderNote(QUuid::createUuid(), QStringLiteral("Tax"), QStringLiteral("x")));
        QCOMPARE(missing.error().code, DataStoreError::Code::projectNotFound);
    }

    // Folder paths are matched as texts: names with "%" and "_" are taken
    // literally, and a sibling with a longer name is left alone.
    void cascadeRename_data()
    {
        QTest::addColumn<QString>("oldPath");
        QTest::addColumn<QString>("newPath");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        // The folder itself and what lies below it move. "Clients2" shares only its first letters,
        // and in "Other/Clients" the name is not at the start of the path.
        QTest::newRow("folder and below") << "Clients" << "Customers" << QStringList{"Clients", "Clients/Acme", "Clients2", "Other/Clients"}
                                          << QStringList{"Customers", "Customers/Acme", "Clients2", "Other/Clients"};
        // As a LIKE pattern "50%_off" would also match "50X_off", with "%" taking the X.
        // "50%_offer" starts with the old text but is a different folder.
        QTest::newRow("wildcard characters") << "50%_off" << "Sale" << QStringList{"50%_off/a", "50X_off/a", "5%_off", "50%_offer"}
                                             << QStringList{"Sale/a", "50X_off/a", "5%_off", "50%_offer"};
        // The new path contains the old one, so a rule rewritten twice would become "Z/Z/A". Each
        // path must be changed once.
        QTest::newRow("moved deeper") << "A" << "Z/A" << QStringList{"A", "A/B/C", "AB"} << QStringList{"Z/A", "Z/A/B/C", "AB"};
    }
    void cascadeRename()
    {
        QFETCH(QString, oldPath);
        QFETCH(QString, newPath);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        StoreFixture f;
        Project p = f.addProject(QStringLiteral("P"), QStringLiteral("/data/p"));
        Project other = f.addProject(QStringLiteral("Q"), QStringLiteral("/data/q"));
        // The ids keep the order of the "before" column, so each rule can be compared with the
        // entry of the same index in "after".
        std::vector<QUuid> ids;
        for (const QString &folder : before)
            ids.push_back(f.addRule(p, RuleType::keyword, folder).id());
        // Another project has a rule on the same folder path, which the rename must leave alone.
        f.addRule(other, RuleType::keyword, oldPath);
        LogCapture log;
        auto store = f.makeStore();
        QVERIFY(await(store->cascadeRenameFolder(p.id(), oldPath, newPath)));
        int changed = 0;
        for (size_t i = 0; i < ids.size(); ++i) {
            FetchDescriptor byId;
            byId.predicate = Predicate::equal(QStringLiteral("id"), Value(ids[i]));
            QCOMPARE(f.all<FileRule>(byId).front().targetFolder(), after[qsizetype(i)]);
            // Adds one for each rule whose path should differ, which is the number the log line
            // must give: 2, 1 and 2 for the three rows.
            changed += before[qsizetype(i)] != after[qsizetype(i)];
        }
        QCOMPARE(f.count<FileRule>(Predicate::equal(QStringLiteral("targetFolder"), Value(oldPath))), 1); // the other project's
        // The two-string arg() fills %1 and %2 in one pass, and the number then takes %3. The "%_"
        // in a path is no place marker, so it survives.
        QVERIFY(log.contains(QStringLiteral("[Quimo] DataStore.cascadeRenameFolder: %1 → %2 (%3 rules updated)").arg(oldPath, newPath).arg(changed)));
    }

    void cascadeRenameOfUnknownProjectLogsNothing()
    {
        StoreFixture f;
        auto store = f.makeStore();
        LogCapture log;
        // An unknown project is no error, but no rename took place, so not even a line with "0
        // rules" may appear.
        QVERIFY(await(store->cascadeRenameFolder(QUuid::createUuid(), QStringLiteral("a"), QStringLiteral("b"))));
        QVERIFY(!log.contains(QStringLiteral("cascadeRenameFolder")));
    }

    void rulesReassignedAndDeleted()
    {
        StoreFixture f;
        Project p = f.addProject(QStringLiteral("P"), QStringLiteral("/data/p"));
        FileRule rule = f.addRule(p, RuleType::keyword, QStringLiteral("Gone"));
        auto store = f.makeStore();
        QVERIFY(await(store->reassignRule(rule.id(), QStringLiteral("Here/Now"))));
        QCOMPARE(f.all<FileRule>().front().targetFolder(), QStringLiteral("Here/Now"));
        // As with projects, unknown ids are accepted silently for both reassigning and deleting.
        QVERIFY(await(store->reassignRule(QUuid::createUuid(), QStringLiteral("x"))));
        QVERIFY(await(store->deleteRule(QUuid::createUuid())));
        QVERIFY(await(store->deleteRule(rule.id())));
        QCOMPARE(f.count<FileRule>(), 0);
        // Deleting works in one direction only: the project stays when its rule goes.
        QCOMPARE(f.count<Project>(), 1);
    }

    void lookups()
    {
        StoreFixture f;
        // Read as a LIKE pattern, "Tax_%" would match "TaxAB" as well. The lookup has to compare
        // the text exactly, so other case and a mere prefix find nothing.
        Project p = f.addProject(QStringLiteral("Tax_%"), QStringLiteral("/data/p"));
        f.addProject(QStringLiteral("TaxAB"), QStringLiteral("/data/q"));
        auto store = f.makeStore();
        QCOMPARE(*await(store->projectId(QStringLiteral("Tax_%"))), std::optional<QUuid>(p.id()));
        QCOMPARE(*await(store->projectId(QStringLiteral("tax_%"))), std::optional<QUuid>());
        QCOMPARE(*await(store->projectId(QStringLiteral("Tax"))), std::optional<QUuid>());

        // Only inserts; the single save after the four calls makes the templates visible to the
        // store.
        const auto addTemplate = [&](const QString &json, const Project &owner) {
            Template t(QUuid::createUuid(), QStringLiteral("T"), QString(), TemplateKind::static_, json, at(0), at(0), owner);
            f.writer->insert(t);
        };
        // Text that does not parse adds no paths, and it must not make the whole call fail for the
        // project's other templates.
        addTemplate(QStringLiteral("{broken"), p);
        // Entries with no path, or with a path that is not a string, are skipped one by one; "A/B"
        // and "C" from the same list still count.
        addTemplate(QStringLiteral(R"({"folders":[{"path":"A/B"},{"path":"C","role":"x"},{"name":"no path"},{"path":7}]})"), p);
        // An entry that is not an object is treated more strictly: the whole template is ignored,
        // so "Mixed" is missing from the result.
        addTemplate(QStringLiteral(R"({"folders":[{"path":"Mixed"}, "not an object"]})"), p);
        // The top level has to be an object with "folders"; a bare list adds nothing.
        addTemplate(QStringLiteral(R"([{"path":"top level list"}])"), p);
        f.save();
        auto paths = await(store->declaredFolderPaths(p.id()));
        QVERIFY(paths);
        QCOMPARE(*paths, (QSet<QString>{QStringLiteral("A/B"), QStringLiteral("C")}));
        QVERIFY(await(store->declaredFolderPaths(QUuid::createUuid()))->isEmpty());

        auto clash = await(store->nestingConflict(QStringLiteral("/data/p/x"), std::nullopt));
        QVERIFY(clash && *clash);
        QCOMPARE((*clash)->conflictingProject, QStringLiteral("Tax_%"));
        // With its only clashing project left out by name the folder is free, since "/data/q" does
        // not contain it.
        QVERIFY(!*await(store->nestingConflict(QStringLiteral("/data/p/x"), QStringLiteral("Tax_%"))));
    }

    // Bulk and cascade writes switch the instance's autosave on once and say
    // so once; the other writes do not.
    void autosaveIsLoggedOncePerInstance()
    {
        StoreFixture f;
        Project p = f.addProject(QStringLiteral("P"), QStringLiteral("/data/p"));
        const QString line = QStringLiteral("[Quimo] DataStore: enabled autosave on background context");
        // Starts capturing before the store is made, so a line logged during its construction
        // would be counted too.
        LogCapture log;
        auto store = f.makeStore();
        QVERIFY(await(store->updateProject(p.id(), QStringLiteral("Q"), std::nullopt, std::nullopt)));
        QVERIFY(await(store->createProject(QStringLiteral("R"), QString(), QStringLiteral("/data/r"), QString())));
        QCOMPARE(log.count(line), 0);
        QVERIFY(await(store->upsertFolderNote(p.id(), QString(), QStringLiteral("n"))));
        QCOMPARE(log.count(line), 1);
        QVERIFY(await(store->addRule(RuleType::keyword, QString(), p.id())));
        // The rule does not exist, but the call still goes through the same instance, whose
        // autosave is already on, so the count stays at 1.
        QVERIFY(await(store->reassignRule(QUuid::createUuid(), QString())));
        QCOMPARE(log.count(line), 1);
        // The switch belongs to the instance and not to the container: a second store logs its own
        // line, which makes two.
        auto another = f.makeStore();
        QVERIFY(await(another->cascadeRenameFolder(p.id(), QStringLiteral("a"), QStringLiteral("b"))));
        QCOMPARE(log.count(line), 2);
    }

    // Two instances on one container: what one saved, the other reads; they
    // run side by side.
    void instancesShareTheStore()
    {
        StoreFixture f;
        auto first = f.makeStore();
        auto second = f.makeStore();
        auto created = await(first->createProject(QStringLiteral("Shared"), QString(), QStringLiteral("/data/shared"), QString()));
        QVERIFY(created);
        auto id = await(second->projectId(QStringLiteral("Shared")));
        QVERIFY(id && *id);
        // Both calls are started before either is awaited, so they can overlap. Different folders
        // keep them within the limit of one keyword rule per folder.
        auto a = first->addRule(RuleType::keyword, QStringLiteral("a"), **id);
        auto b = second->addRule(RuleType::keyword, QStringLiteral("b"), **id);
        QVERIFY(await(std::move(a)));
        QVERIFY(await(std::move(b)));
        QCOMPARE(f.count<FileRule>(), 2);
    }

    // A store refusing the save: the store's own error comes back unchanged,
    // and reads go on working.
    void saveErrorsPassThrough()
    {
        StoreFixture f;
        f.addProject(QStringLiteral("Kept"), QStringLiteral("/data/kept"));
        // A second container on the same file, opened so that writes are refused. The fixture's
        // own container stays writable and is used for the final count.
        auto readOnly = ModelContainer::open(SchemaV8::schema(), &QuimoMigrationPlan::plan(), ModelConfiguration{f.container->path(), false});
        QVERIFY(readOnly);
        DataStore store(*readOnly);
        auto refused = await(store.createProject(QStringLiteral("New"), QString(), QStringLiteral("/data/new"), QString()));
        QVERIFY(!refused);
        QCOMPARE(refused.error().code, DataStoreError::Code::objectStore);
        // The outer code only says that the object store failed; the cause travels along untouched
        // in storeError.
        QCOMPARE(refused.error().storeError->code, ObjectStoreError::Code::readOnly);
        auto found = await(store.projectId(QStringLiteral("Kept")));
        QVERIFY(found && *found);
        QCOMPARE(f.count<Project>(), 1);
    }

    // A save the store refuses is taken back: the next operation of the same
    // instance neither fails the same way nor writes the refused change.
    void aFailedSaveLeavesNothingBehind()
    {
        StoreFixture f;
        // The triggers refuse just the name "Refused", so other saves on the same file succeed.
        // Inserting and renaming need one each, because an SQLite trigger fires for a single kind
        // of statement.
        execRaw(f.container->path(), "CREATE TRIGGER refuse_insert BEFORE INSERT ON Project WHEN NEW.name = 'Refused' "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                                     "CREATE TRIGGER refuse_update BEFORE UPDATE ON Project WHEN NEW.name = 'Refused' "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
        auto store = f.makeStore();
        QVERIFY(!await(store->createProject(QStringLiteral("Refused"), QString(), QStringLiteral("/data/refused"), QString())));
        // If the refused project were still pending in the instance, this save would try to insert
        // it again and fail on the trigger.
        auto next = await(store->createProject(QStringLiteral("Next"), QString(), QStringLiteral("/data/next"), QString()));
        QVERIFY2(next, next ? "" : qPrintable(next.error().storeError->message));
        auto id = await(store->projectId(QStringLiteral("Next")));
        QVERIFY(id && *id);

        // The same check for a change to an existing record. Its old name must still be found
        // afterwards, under the same id.
        QVERIFY(!await(store->updateProject(**id, QStringLiteral("Refused"), std::nullopt, std::nullopt)));
        auto same = await(store->projectId(QStringLiteral("Next")));
        QVERIFY(same && *same == *id);
        // Forces another save in the same instance: a rename left pending would be sent again here
        // and refused.
        QVERIFY(await(store->createProject(QStringLiteral("Other"), QString(), QStringLiteral("/data/other"), QString())));
        QStringList stored;
        for (const Project &p : f.all<Project>())
            stored << p.name();
        // The fetch asks for no order, so the names are sorted before they are compared.
        stored.sort();
        QCOMPARE(stored, (QStringList{QStringLiteral("Next"), QStringLiteral("Other")}));
    }

    void unopenableStoreReportsTheStoreError()
    {
        StoreFixture f;
        // A store without a container can still be constructed; the failure comes with the first
        // operation, as an ordinary error result that has storeError set.
        DataStore broken(nullptr);
        auto result = await(broken.fetchProjectsForSorting());
        QVERIFY(!result);
        QCOMPARE(result.error().code, DataStoreError::Code::objectStore);
        QVERIFY(result.error().storeError);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDataStoreProjects)
#include "tst_datastore_projects.moc"
