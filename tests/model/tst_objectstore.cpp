/*
 * Tests a typed object store backed by SQLite, from plain reads and writes to deletes, conflicts,
 * scans and live queries. Before each test a container opens on a store file of its own, and the
 * tests make contexts from it: one context changes records and saves, and a second one, which has
 * none of those objects, reads back what reached the store. Where an edge case cannot be produced
 * through the model types, a test edits the file with raw SQL and then looks through a new
 * context. Most checks come in pairs, before and after a save, because a context with pending
 * changes must give the same answers as the stored rows.
 */
#include "RawStore.h"
#include "model/FileRule.h"
#include "model/HistoryEntry.h"
#include "model/LiveQuery.h"
#include "model/MemoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/ObjectStoreNotifier.h"
#include "model/Observation.h"
#include "model/Project.h"
#include "model/QuimoMigrationPlan.h"
#include "model/Schemas.h"
#include "model/Template.h"
#include "model/VaultRecord.h"
#include "support/TempHome.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <limits>
#include <thread>

using namespace quimo;
using quimo::test::execRaw;
using quimo::test::fileHash;

namespace {

// The name is also the last part of the root path, so a project named "Beta" has the path
// "/home/me/Beta" and the key path test can expect "Beta" as its root folder. Both flags are
// false, which the isActive predicate further down relies on.
Project makeProject(const QString &name)
{
    const Instant now = Instant::now();
    return Project(QUuid::createUuid(), name, QStringLiteral("#34D399"), QStringLiteral("/home/me/") + name, QString(), false, false, now, now);
}

// The project goes in through Init, so the rule is linked from construction and inserting the rule
// alone is enough to insert the project too.
FileRule makeRule(const Project &project, RuleType type, const QString &folder)
{
    FileRule::Init init;
    init.id = QUuid::createUuid();
    init.type = type;
    init.targetFolder = folder;
    init.project = project;
    return FileRule(init);
}

// The default timestamp is evaluated at each call, so entries made one after another carry their
// own times. Tests that need known or equal times pass one in. No project name, rule type or
// backup is set, and the negation and scan tests count on those being absent.
HistoryEntry makeHistory(const QString &filename, Instant timestamp = Instant::now())
{
    HistoryEntry::Init init;
    init.id = QUuid::createUuid();
    init.filename = filename;
    init.fileExtension = QStringLiteral("PDF");
    init.fileSize = 42;
    init.sourcePath = QStringLiteral("~/Downloads");
    init.destinationPath = QStringLiteral("~/Documents");
    init.timestamp = timestamp;
    init.action = HistoryAction::move;
    return HistoryEntry(init);
}

// The record starts without a history entry; tests link it from either side. Its second date lies
// seven days after the first.
VaultRecord makeVault()
{
    const Instant now = Instant::now();
    return VaultRecord(QUuid::createUuid(), QStringLiteral("/home/me/Downloads/a.pdf"), QStringLiteral("ABC.pdf"), 42, false, now,
                       now.addDays(7), std::nullopt);
}

// A failed fetch gives an empty list rather than an error, so a comparison with expected names
// fails when the fetch does. An expected empty list would not tell the two apart.
QStringList projectNames(ModelContext &ctx, const FetchDescriptor &descriptor)
{
    QStringList names;
    auto projects = ctx.fetch<Project>(descriptor);
    if (projects)
        for (auto &p : *projects)
            names << p.name();
    return names;
}

// One field of one record type and a value to store in it.
struct StoredCase {
    QString entity;
    QString field;
    // The alternative held here matters as well as its content, since the round trip test compares
    // the variant index too.
    Value value;
};

// A record of `entity` whose required fields are set.
PersistentRecord validRecord(const QString &entity)
{
    // Any name other than the two tested here falls through to a history entry, so a new entity in
    // the data table needs a branch of its own.
    if (entity == QLatin1String("MemoryEntry"))
        return MemoryEntry(QUuid::createUuid(), MemoryCategory::preference, QStringLiteral("c"), QStringLiteral("s"), 1.0f, Instant::now(),
                           Instant::now(), 0);
    // The project is a temporary, yet the rule stays linked to it, and inserting the returned
    // record stores both.
    if (entity == QLatin1String("FileRule"))
        return makeRule(makeProject(QStringLiteral("P")), RuleType::extension, QStringLiteral("Invoices"));
    return makeHistory(QStringLiteral("a.pdf"));
}

} // namespace

// Lets a StoredCase travel through the QTest data table as a QVariant. The macro specializes a
// template in the global namespace, so it has to stand outside the anonymous namespace and after
// the full definition of the type.
Q_DECLARE_METATYPE(StoredCase)

class TestObjectStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Replaced before each test and released after it. Contexts are locals of the test functions,
    // so they are gone by the time cleanup runs.
    std::shared_ptr<ModelContainer> m_container;
    // Counts the stores opened by this test object, so that no two tests share a file inside the
    // one temporary directory.
    int m_storeNumber = 0;

    std::shared_ptr<ModelContainer> openStore()
    {
        // The number is raised before use: the first test gets store1.store, the next
        // store2.store. Data-driven tests take a new file for each row, because init runs for each
        // row.
        const QString path = m_dir.filePath(QStringLiteral("store%1.store").arg(++m_storeNumber));
        auto c = ModelContainer::open(SchemaV8::schema(), &QuimoMigrationPlan::plan(), {path, true});
        // The reason is printed here because the caller receives just a null pointer, which says
        // nothing about what went wrong.
        if (!c)
            qWarning() << c.error().description();
        return c ? *c : nullptr;
    }

    // Each call gives a separate context on the same container. Two of them hold different objects
    // for the same row, which is what lets a test tell stored state from state in memory.
    std::unique_ptr<ModelContext> newContext()
    {
        auto c = m_container->makeContext();
        return c ? std::move(*c) : nullptr;
    }

private slots:
    void init()
    {
        m_container = openStore();
        // Qt Test does not run the test function when init fails, so the tests can use the
        // container without checking it.
        QVERIFY(m_container);
    }

    void cleanup() { m_container.reset(); }

    void identityMapAndEquality()
    {
        auto ctx = newContext();
        Project p = makeProject(QStringLiteral("Alpha"));
        Project twin(QUuid::createUuid(), p.name(), p.color(), p.rootPath(), p.projectNotes(), false, false, p.createdAt(), p.updatedAt());
        QVERIFY(!(p == twin)); // equal fields, different records
        ctx->insert(p);
        // Insertion alone gives no usable identifier; the primary key comes from the row that the
        // save writes.
        QVERIFY(!p.persistentModelID().isValid());
        QVERIFY(ctx->save());
        QVERIFY(p.persistentModelID().isValid());
        QVERIFY(p.persistentModelID().primaryKey != 0);

        auto first = ctx->fetch<Project>();
        auto second = ctx->fetch<Project>();
        QVERIFY(first && second);
        QCOMPARE(first->size(), size_t(1));
        // Both fetches and the original variable must stand for one record. Equality follows
        // identity, not field values, as the twin above shows.
        QVERIFY(first->front() == second->front());
        QVERIFY(first->front() == p);
        // Equal records must hash alike, or a QHash or QSet keyed by records would miss one that
        // was fetched again.
        QCOMPARE(qHash(first->front()), qHash(p));

        // The persistent identifier names the record in another context.
        auto other = newContext();
        auto found = other->record<Project>(p.persistentModelID());
        // Two layers are checked: the outer one says whether the lookup worked, the inner one
        // whether a row was found. A missing row is therefore a success with an empty inner value.
        QVERIFY(found && *found);
        QCOMPARE((*found)->id(), p.id());
    }

    void keyPathsAndObservation()
    {
        auto ctx = newContext();
        Project p = makeProject(QStringLiteral("Beta"));
        ctx->insert(p);
        QVERIFY(ctx->save());

        int nameEvents = 0;
        // An observer registered this way is called twice for each write, once per phase, so the
        // counts below go 2, 2, 4.
        auto token = Observation::observe(p, QStringLiteral("name"), [&](ObservationPhase) { ++nameEvents; });
        p.setName(p.name()); // the same value still notifies, before and after
        QCOMPARE(nameEvents, 2);
        p.setColor(QStringLiteral("#000000")); // another field does not
        QCOMPARE(nameEvents, 2);
        // Writing by key path has to take the same route as the typed setter, notifications
        // included, which brings the count from 2 to 4.
        QVERIFY(p.setValue(QStringLiteral("name"), QStringLiteral("Gamma")));
        QCOMPARE(nameEvents, 4);
        QCOMPARE(p.name(), QStringLiteral("Gamma"));
        QCOMPARE(std::get<QString>(*p.value(QStringLiteral("name"))), p.name());

        // rootFolder is an observed read of rootPath.
        int changes = 0;
        QString shown;
        // Whatever the first function reads becomes what is tracked. It calls rootFolder, which
        // reads rootPath, so a change of notes leaves the counter at 0 and a change of rootPath
        // raises it to 1. Unlike observe, tracking reports one call for the change, not two.
        auto tracking = Observation::withTracking([&] { shown = p.rootFolder(); }, [&] { ++changes; });
        QCOMPARE(shown, QStringLiteral("Beta"));
        p.setProjectNotes(QStringLiteral("n"));
        QCOMPARE(changes, 0);
        p.setRootPath(QStringLiteral("/srv/Elsewhere"));
        QCOMPARE(changes, 1);

        // Wrong types and unknown key paths are errors, not crashes.
        QCOMPARE(p.setValue(QStringLiteral("name"), qint64(3)).error().code, ObjectStoreError::Code::typeMismatch);
        QCOMPARE(p.value(QStringLiteral("nope")).error().code, ObjectStoreError::Code::invalidKeyPath);
        // An empty value counts as a wrong type for this field: the name is required and cannot be
        // cleared through its key path.
        QCOMPARE(p.setValue(QStringLiteral("name"), Value()).error().code, ObjectStoreError::Code::typeMismatch);
    }

    void relationshipsStayConsistent()
    {
        auto ctx = newContext();
        Project p = makeProject(QStringLiteral("Rel"));
        FileRule r1 = makeRule(p, RuleType::extension, QStringLiteral("Invoices"));
        // Before insertion the list already holds the rule.
        QCOMPARE(p.rules().size(), size_t(1));
        ctx->insert(r1); // brings its project along
        QVERIFY(p.modelContext() == ctx.get());

        // This rule has no project, so that the link can be made from the list side instead of the
        // rule side.
        FileRule::Init loose;
        loose.id = QUuid::createUuid();
        loose.type = RuleType::keyword;
        FileRule r3(loose);
        ctx->insert(r3);
        p.addToRules(r3);
        // Adding to the list must also set the inverse reference; the next check shows that the
        // rule was appended once and not twice.
        QVERIFY(r3.project() && *r3.project() == p);
        QCOMPARE(p.rules().size(), size_t(2));
        QVERIFY(ctx->save());

        // The first context would answer from its own objects, so a new one is needed to show that
        // both links were written to the store.
        auto other = newContext();
        auto projects = other->fetch<Project>();
        QVERIFY(projects);
        QCOMPARE(projects->front().rules().size(), size_t(2));

        // Moving a rule to another project updates both lists.
        Project q = makeProject(QStringLiteral("Other"));
        ctx->insert(q);
        // One setter call has to change two lists: p goes from two rules to one and q from none to
        // one, before any save.
        r1.setProject(q);
        QCOMPARE(p.rules().size(), size_t(1));
        QCOMPARE(q.rules().size(), size_t(1));

        // One-to-one: a vault record belongs to one history row.
        HistoryEntry h1 = makeHistory(QStringLiteral("a.pdf"));
        HistoryEntry h2 = makeHistory(QStringLiteral("b.pdf"));
        VaultRecord v = makeVault();
        ctx->insert(h1);
        ctx->insert(h2);
        ctx->insert(v);
        v.setHistoryEntry(h1);
        QVERIFY(h1.vaultRecord() && *h1.vaultRecord() == v);
        // Saving here puts the link to h1 in the store first, so the reassignment below has to
        // replace a stored link and not merely a pending one.
        QVERIFY(ctx->save());
        // Giving the record to h2 must also take it away from h1. Setting it from the history side
        // checks the opposite direction to the call above.
        h2.setVaultRecord(v);
        QVERIFY(!h1.vaultRecord());
        QVERIFY(v.historyEntry() && *v.historyEntry() == h2);
        QVERIFY(ctx->save());
        auto check = newContext();
        auto vaults = check->fetch<VaultRecord>();
        QVERIFY(vaults && vaults->size() == 1);
        QCOMPARE(vaults->front().historyEntry()->filename(), QStringLiteral("b.pdf"));
    }

    // Reading (or counting) every project's rules at once gives what each
    // project's own list gives, in the same order, saved or with changes not
    // yet saved.
    void rulesReadAtOnceMatchEachProjectsOwn_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("saved") << "saved";
        QTest::newRow("saved, read in a fresh context") << "fresh";
        QTest::newRow("a rule moved, one deleted, a project new") << "unsaved";
        // This row mixes objects of two contexts in a single call, so the rules cannot all be read
        // through the first project's context.
        QTest::newRow("projects of two contexts") << "two contexts";
    }
    void rulesReadAtOnceMatchEachProjectsOwn()
    {
        QFETCH(QString, state);
        auto ctx = newContext();
        std::vector<Project> projects;
        std::vector<FileRule> rules;
        // The positions are used as fixed indexes below: projects 0 to 3 are A, B, Empty and C;
        // rules 0 to 2 belong to A, 3 to 5 to B and 6 to 8 to C. A change to this list or to the
        // inner count shifts the later expectations.
        for (const QString name : {"A", "B", "Empty", "C"}) {
            projects.push_back(makeProject(name));
            ctx->insert(projects.back());
            if (name == QLatin1String("Empty"))
                continue;
            for (int i = 0; i < 3; ++i) {
                rules.push_back(makeRule(projects.back(), RuleType::keyword, name + QString::number(i)));
                ctx->insert(rules.back());
            }
        }
        QVERIFY(ctx->save());
        auto other = newContext();
        if (state == QLatin1String("unsaved")) {
            // These edits stay unsaved. Rule 1 moves from A to C, rule 4 leaves B, and a new
            // project with one rule takes index 4, so the combined read has to merge stored rows
            // with pending moves, deletions and inserts.
            rules[1].setProject(projects[3]);
            ctx->remove(rules[4]);
            Project fresh = makeProject(QStringLiteral("Fresh"));
            ctx->insert(fresh);
            FileRule added = makeRule(fresh, RuleType::keyword, QStringLiteral("new"));
            ctx->insert(added);
            projects.push_back(fresh);
            QVERIFY(ctx->hasChanges());
        } else if (state == QLatin1String("fresh")) {
            FetchDescriptor byName;
            byName.sortBy.push_back(SortDescriptor::forward(QStringLiteral("name")));
            auto fetched = other->fetch<Project>(byName); // A, B, C, Empty
            QVERIFY(fetched && fetched->size() == 4);
            // Sorting by name puts Empty last, so the last two are swapped to restore the order A,
            // B, Empty, C that the index checks below expect.
            projects = {(*fetched)[0], (*fetched)[1], (*fetched)[3], (*fetched)[2]};
        } else if (state == QLatin1String("two contexts")) {
            auto elsewhere = other->fetch<Project>();
            QVERIFY(elsewhere && !elsewhere->empty());
            // The fetch has no sort order, so this may be any of the four projects. That does not
            // matter, because the loop below compares each entry with that same project's own
            // list.
            projects.push_back(elsewhere->front());
        }
        const auto idsOf = [](const std::vector<FileRule> &list) {
            QStringList ids;
            for (const FileRule &r : list)
                ids << r.id().toString();
            return ids;
        };
        // Results run parallel to the input: entry i belongs to projects[i], and a project without
        // rules still has an entry, an empty one.
        const auto atOnce = Project::rulesOfEach(projects);
        const auto counted = Project::ruleCountsOfEach(projects);
        QCOMPARE(atOnce.size(), projects.size());
        QCOMPARE(counted.size(), projects.size());
        for (size_t i = 0; i < projects.size(); ++i) {
            QCOMPARE(idsOf(atOnce[i]), idsOf(projects[i].rules()));
            QCOMPARE(counted[i], qint64(atOnce[i].size()));
        }
        if (state == QLatin1String("unsaved")) {
            // A loses its middle rule and keeps 0 and 2; B loses 4 and keeps 3 and 5. In C the
            // moved rule 1 comes after 6, 7 and 8, so a moved rule joins the end of its new list.
            QCOMPARE(idsOf(atOnce[0]), idsOf({rules[0], rules[2]}));
            QCOMPARE(idsOf(atOnce[1]), idsOf({rules[3], rules[5]}));
            QCOMPARE(idsOf(atOnce[3]), idsOf({rules[6], rules[7], rules[8], rules[1]}));
            QCOMPARE(atOnce[4].size(), size_t(1));
        } else {
            QCOMPARE(atOnce[3].size(), size_t(3));
            // Rule 8 was the last one inserted for C, so finding it at position 2 shows that the
            // order of insertion survives the save.
            QCOMPARE(atOnce[3][2].id(), rules[8].id());
        }
        QVERIFY(atOnce[2].empty());
    }

    void deleteRules()
    {
        auto ctx = newContext();
        Project p = makeProject(QStringLiteral("Doomed"));
        // The first of these inserts also brings the project into the context, which is why the
        // project has no insert of its own.
        for (int i = 0; i < 3; ++i)
            ctx->insert(makeRule(p, RuleType::pattern, QStringLiteral("F%1").arg(i)));
        Template t(QUuid::createUuid(), QStringLiteral("T"), QString(), TemplateKind::hybrid, QStringLiteral("{\"folders\":[]}"),
                   Instant::now(), Instant::now(), p);
        ctx->insert(t);
        Project keep = makeProject(QStringLiteral("Keep"));
        FileRule kept = makeRule(keep, RuleType::folderNote, QString());
        ctx->insert(kept);
        QVERIFY(ctx->save());
        QCOMPARE(p.templates().size(), size_t(1));

        // Cascade: the project takes its rules and templates with it.
        const QUuid doomedId = p.id();
        ctx->remove(p);
        // Four rules were stored, three of Doomed and one of Keep. The cascade removes three at
        // once, so the count is 1 while the rows are still in the file.
        QCOMPARE(*ctx->fetchCount<FileRule>(), qint64(1)); // seen before the save
        QVERIFY(ctx->save());
        auto other = newContext();
        QCOMPARE(*other->fetchCount<FileRule>(), qint64(1));
        QCOMPARE(*other->fetchCount<Template>(), qint64(0));
        FetchDescriptor byProject;
        // The path goes through the relationship to a field of the project. With the project gone,
        // the template must not be found by its old id either.
        byProject.predicate = Predicate::equal(QStringLiteral("project.id"), doomedId);
        QCOMPARE(other->fetch<Template>(byProject)->size(), size_t(0));

        // Nullify: deleting a rule leaves its project, whose list loses it.
        int listEvents = 0;
        auto token = Observation::observe(keep, QStringLiteral("rules"), [&](ObservationPhase) { ++listEvents; });
        ctx->remove(kept);
        // Just the fact of a notification is required, not a number, so the test does not fix how
        // many events the removal sends.
        QVERIFY(listEvents > 0);
        QCOMPARE(keep.rules().size(), size_t(0));
        QVERIFY(ctx->save());
        QCOMPARE(*newContext()->fetchCount<Project>(), qint64(1));

        // History and vault: neither side deletes the other.
        HistoryEntry h = makeHistory(QStringLiteral("x.pdf"));
        VaultRecord v = makeVault();
        ctx->insert(h);
        ctx->insert(v);
        h.setVaultRecord(v);
        QVERIFY(ctx->save());
        // The entry's answer depends on its history with a backup: false while the record exists,
        // true once it has been deleted, and false again below when the entry is marked as undone.
        QVERIFY(!h.vaultExpired());
        ctx->remove(v);
        QVERIFY(!h.vaultRecord());
        QVERIFY(h.vaultExpired());
        QVERIFY(ctx->save());
        auto fresh = newContext();
        auto rows = fresh->fetch<HistoryEntry>();
        QCOMPARE(rows->size(), size_t(1));
        QVERIFY(!rows->front().vaultRecord());
        rows->front().setIsUndone(true);
        QVERIFY(!rows->front().vaultExpired());

        // Now the deletion goes the other way: the history entry is removed and the vault record
        // must stay, with its reference cleared. The first vault record is already deleted, so the
        // final counts are one vault record and no history entries.
        VaultRecord v2 = makeVault();
        fresh->insert(v2);
        rows->front().setVaultRecord(v2);
        QVERIFY(fresh->save());
        fresh->remove(rows->front());
        QVERIFY(!v2.historyEntry());
        QVERIFY(fresh->save());
        QCOMPARE(*newContext()->fetchCount<VaultRecord>(), qint64(1));
        QCOMPARE(*newContext()->fetchCount<HistoryEntry>(), qint64(0));

        // A row kept after the context that read it is gone still knows its
        // backup, though it can no longer fetch it.
        HistoryEntry backed = makeHistory(QStringLiteral("kept.pdf"));
        VaultRecord copy = makeVault();
        fresh->insert(backed);
        fresh->insert(copy);
        backed.setVaultRecord(copy);
        QVERIFY(fresh->save());
        // Declared outside the block so that the entry outlives the context that fetched it. At
        // the closing brace the reader is destroyed and the entry is left with no context.
        std::optional<HistoryEntry> keptRow;
        {
            auto reader = newContext();
            keptRow = reader->fetch<HistoryEntry>()->front();
        }
        QVERIFY(!keptRow->modelContext());
        // Without a context the backup record cannot be looked up, but that must not be taken for
        // a backup that has been deleted.
        QVERIFY(!keptRow->vaultExpired());
    }

    void twoContextsEditDifferentFields()
    {
        auto setup = newContext();
        Project p = makeProject(QStringLiteral("Shared"));
        setup->insert(p);
        QVERIFY(setup->save());

        // Both contexts read the project before either one saves, so each holds the original name
        // and colour when it makes its change.
        auto a = newContext();
        auto b = newContext();
        auto pa = a->fetch<Project>()->front();
        auto pb = b->fetch<Project>()->front();
        pa.setName(QStringLiteral("Renamed"));
        pb.setColor(QStringLiteral("#112233"));
        QVERIFY(a->save());
        // This save must write the colour alone. If it wrote the whole row, the name "Shared" that
        // b still holds would overwrite "Renamed".
        QVERIFY(b->save());

        auto check = newContext()->fetch<Project>();
        QCOMPARE(check->front().name(), QStringLiteral("Renamed"));
        QCOMPARE(check->front().color(), QStringLiteral("#112233"));

        // A context that did not change a field takes the stored value on its
        // next fetch, and tells the field's observers.
        int events = 0;
        auto token = Observation::observe(pb, QStringLiteral("name"), [&](ObservationPhase) { ++events; });
        // The fetch refreshes the object b already holds instead of making a second one. The
        // observer sees two events, one for each phase, just as with a local write.
        auto again = b->fetch<Project>();
        QVERIFY(again->front() == pb);
        QCOMPARE(pb.name(), QStringLiteral("Renamed"));
        QCOMPARE(events, 2);
    }

    void contextsOnSeveralThreads()
    {
        // Must stay a multiple of 20, or the last inserts of each worker would be left unsaved and
        // the total would fall short.
        constexpr int perThread = 200;
        // Each thread makes its own context inside the worker, so the container is what they share
        // and no context crosses threads. A QVERIFY that fails here leaves just the lambda; the
        // total checked at the end would then show the loss.
        auto worker = [this] {
            auto ctx = m_container->makeContext();
            QVERIFY(ctx);
            for (int i = 0; i < perThread; ++i) {
                (*ctx)->insert(makeHistory(QStringLiteral("f%1").arg(i)));
                // Saves fall at i = 19, 39 and so on up to 199, ten per thread, so the two threads
                // have many chances to write at the same time.
                if (i % 20 == 19)
                    QVERIFY((*ctx)->save());
            }
        };
        std::thread t1(worker), t2(worker);
        t1.join();
        t2.join();
        QCOMPARE(*newContext()->fetchCount<HistoryEntry>(), qint64(2 * perThread));
    }

    void oneDidSavePerCommit()
    {
        // The notifier is one instance for the whole process, so the spy belongs to this test
        // alone and is connected before the first save.
        QSignalSpy spy(&ObjectStoreNotifier::instance(), &ObjectStoreNotifier::didSave);
        auto ctx = newContext();
        Project p = makeProject(QStringLiteral("Saver"));
        ctx->insert(makeRule(p, RuleType::source, QString()));
        ctx->insert(makeHistory(QStringLiteral("a")));
        ctx->insert(makeHistory(QStringLiteral("b")));
        QVERIFY(ctx->save());
        // The count is read right after the save with no event loop in between, so the signal has
        // to be sent before save returns.
        QCOMPARE(spy.count(), 1);
        // Each entity is named once, even with two history entries, and the order is that of the
        // model, project before rule before history. The project is listed because the rule
        // brought it in.
        QCOMPARE(spy.at(0).at(0).toStringList(), (QStringList{QStringLiteral("Project"), QStringLiteral("FileRule"), QStringLiteral("HistoryEntry")}));
        const auto ids = spy.at(0).at(1).value<QList<PersistentIdentifier>>();
        // Identifiers are listed per record, not per entity: one project, one rule and two history
        // entries make four.
        QCOMPARE(ids.size(), 4);
        QVERIFY(ids.contains(p.persistentModelID()));

        QVERIFY(ctx->save()); // nothing to commit: no notification
        QCOMPARE(spy.count(), 1);

        p.setName(QStringLiteral("x"));
        ctx->remove(ctx->fetch<HistoryEntry>()->front());
        QVERIFY(ctx->save());
        QCOMPARE(spy.count(), 2);
        // A deletion is reported like a change. FileRule is missing this time because no rule was
        // touched since the last commit.
        QCOMPARE(spy.at(1).at(0).toStringList(), (QStringList{QStringLiteral("Project"), QStringLiteral("HistoryEntry")}));
    }

    void rollbackRestores()
    {
        auto ctx = newContext();
        Project p = makeProject(QStringLiteral("Before"));
        ctx->insert(p);
        QVERIFY(ctx->save());
        p.setName(QStringLiteral("After"));
        Project extra = makeProject(QStringLiteral("Extra"));
        ctx->insert(extra);
        ctx->remove(p);
        // The one project found is Extra: the pending insert counts and the pending deletion of p
        // is already left out.
        QCOMPARE(ctx->fetch<Project>()->size(), size_t(1));
        // One call has to undo three kinds of change: the new name of p, its deletion, and the
        // insert of Extra.
        ctx->rollback();
        QVERIFY(!ctx->hasChanges());
        QCOMPARE(p.name(), QStringLiteral("Before"));
        QVERIFY(!p.isDeleted());
        // An insert that was rolled back leaves the object without a context, while the caller's
        // variable stays usable.
        QVERIFY(extra.modelContext() == nullptr);
        auto all = ctx->fetch<Project>();
        QCOMPARE(all->size(), size_t(1));
        QVERIFY(all->front() == p);
    }

    // Every kind of field, read by a context that has never seen the record,
    // gives back what was saved: the same kind of value, equal to it, and a
    // present empty text stays present.
    void storedValuesReadBackAsWritten_data()
    {
        QTest::addColumn<StoredCase>("stored");
        const QString history = QStringLiteral("HistoryEntry");
        // Builds one row of the table. The name is what a failing row prints, and the value's
        // alternative must fit the field or the setValue in the test fails first.
        auto row = [](const char *name, const QString &entity, const char *field, Value value) {
            QTest::newRow(name) << StoredCase{entity, QLatin1String(field), std::move(value)};
        };
        row("identifier", history, "projectId", QUuid::createUuid());
        row("text beyond the BMP", history, "filename", QStringLiteral("Rechnung \U0001F4C4 \u00FC.pdf"));
        // The next two rows differ in presence alone: one stores an empty text, the other nothing.
        // The store has to keep them apart.
        row("empty text", history, "projectName", QStringLiteral(""));
        row("absent text", history, "projectName", Value());
        row("enumeration", history, "confidence", QStringLiteral("medium"));
        // The largest 64-bit integer would lose its last digits if it passed through a double
        // anywhere on the way.
        row("largest integer", history, "fileSize", std::numeric_limits<qint64>::max());
        row("negative integer", history, "identityFileSize", qint64(-1));
        // This is 1234.567890123 seconds before the epoch, so both the sign and all nine decimals
        // have to survive.
        row("date before 1970", history, "timestamp", Instant::fromNanoseconds(-1'234'567'890'123));
        row("flag", history, "isUndone", true);
        // The length is given because the data begins with a zero byte, at which a plain C string
        // would end: three control bytes and eight letters make 11.
        row("blob", history, "identityBookmarkData", QByteArray("\0\1\2bookmark", 11));
        row("empty blob", history, "identityBookmarkData", QByteArray(""));
        row("absent blob", history, "identityBookmarkData", Value());
        // This is the float nearest to 0.1 widened to double, which is not the same number as the
        // double 0.1. It can come back equal from a float field, where the double 0.1 would be
        // rounded.
        row("float", QStringLiteral("MemoryEntry"), "confidence", double(0.1f));
        // The absent text in the middle must keep its place, so that the list comes back with
        // three elements.
        row("list", QStringLiteral("FileRule"), "extensions", QStringList{QStringLiteral("pdf"), QString(), QStringLiteral("\u00FC")});
        row("empty list", QStringLiteral("FileRule"), "extensions", QStringList());
    }

    void storedValuesReadBackAsWritten()
    {
        QFETCH(StoredCase, stored);
        auto ctx = newContext();
        PersistentRecord record = validRecord(stored.entity);
        QVERIFY(record.setValue(stored.field, stored.value));
        ctx->insert(record);
        QVERIFY(ctx->save());

        auto fresh = newContext();
        FetchDescriptor all;
        // The untyped fetch has no record class to take the entity from, so the descriptor has to
        // name it.
        all.entityName = stored.entity;
        auto rows = fresh->fetch(all);
        QVERIFY(rows);
        QCOMPARE(rows->size(), size_t(1));
        const auto read = rows->front().value(stored.field);
        QVERIFY(read);
        // Compares the kind before the content, so that a flag read back as an integer fails here
        // even if the two would count as equal.
        QCOMPARE(read->index(), stored.value.index());
        QVERIFY(valuesEqual(*read, stored.value));
        // Qt treats a null QString and an empty one as equal, so presence needs a check of its
        // own.
        if (const auto *text = std::get_if<QString>(&stored.value))
            QCOMPARE(std::get<QString>(*read).isNull(), text->isNull());
    }

    // A fetched record whose first use is a write keeps its stored values for
    // rollback, and one that nobody has read yet takes a change saved
    // elsewhere on the next fetch.
    void aRecordsFirstUseMayBeAWrite()
    {
        auto setup = newContext();
        setup->insert(makeHistory(QStringLiteral("kept.pdf")));
        QVERIFY(setup->save());

        auto ctx = newContext();
        HistoryEntry entry = ctx->fetch<HistoryEntry>()->front();
        // No field has been read yet, so the write itself has to fetch the stored values first;
        // otherwise the rollback would have nothing to return to.
        QVERIFY(entry.setValue(QStringLiteral("filename"), QStringLiteral("renamed.pdf")));
        QVERIFY(ctx->hasChanges());
        ctx->rollback();
        QCOMPARE(entry.filename(), QStringLiteral("kept.pdf"));
        QCOMPARE(entry.destinationPath(), QStringLiteral("~/Documents"));

        auto reader = newContext();
        // No field of this entry is read before the other context saves. The next fetch must
        // therefore bring the new name without any earlier value to compare with.
        HistoryEntry unread = reader->fetch<HistoryEntry>()->front();
        auto writer = newContext();
        // The fetched list is a temporary, but the change stays pending in the writer and goes out
        // with its save.
        QVERIFY(writer->fetch<HistoryEntry>()->front().setValue(QStringLiteral("filename"), QStringLiteral("moved.pdf")));
        QVERIFY(writer->save());
        auto again = reader->fetch<HistoryEntry>();
        QVERIFY(again->front() == unread);
        QCOMPARE(unread.filename(), QStringLiteral("moved.pdf"));
        QCOMPARE(unread.destinationPath(), QStringLiteral("~/Documents"));
    }

    void fetchPredicatesAndSorts()
    {
        auto ctx = newContext();
        for (const auto *name : {"file10", "File2", "file1", "alpha"})
            ctx->insert(makeProject(QString::fromLatin1(name)));
        QVERIFY(ctx->save());

        FetchDescriptor plain;
        plain.sortBy = {SortDescriptor::forward(QStringLiteral("name"))};
        QStringList names = projectNames(*ctx, plain);
        // The plain order compares characters by code, so capital F comes before small a, and
        // "file1" comes before "file10" because it is a prefix of it.
        QCOMPARE(names, (QStringList{QStringLiteral("File2"), QStringLiteral("alpha"), QStringLiteral("file1"), QStringLiteral("file10")}));

        FetchDescriptor localized;
        localized.sortBy = {{QStringLiteral("name"), true, SortDescriptor::Comparison::localizedStandard}};
        names = projectNames(*ctx, localized);
        // The localized order ignores case and reads digit runs as numbers, so the files come as
        // 1, 2, 10.
        QCOMPARE(names, (QStringList{QStringLiteral("alpha"), QStringLiteral("file1"), QStringLiteral("File2"), QStringLiteral("file10")}));

        // Unsaved changes take part: a pending insert matches, a pending
        // rename drops out, and the limit counts after both.
        ctx->insert(makeProject(QStringLiteral("file0")));
        auto f1 = ctx->fetch<Project>(FetchDescriptor{{}, Predicate::equal(QStringLiteral("name"), QStringLiteral("file1")), {}, {}, 0});
        f1->front().setName(QStringLiteral("zzz"));
        FetchDescriptor prefix;
        // The two bounds together select names that start with "file", since "filf" is the first
        // text of that length after all of them. "File2" stays out because its capital letter
        // sorts lower.
        prefix.predicate = Predicate::greaterOrEqual(QStringLiteral("name"), QStringLiteral("file")) && Predicate::less(QStringLiteral("name"), QStringLiteral("filf"));
        prefix.sortBy = {SortDescriptor::forward(QStringLiteral("name"))};
        prefix.fetchLimit = 2;
        names = projectNames(*ctx, prefix);
        // Cutting the stored rows to two first would take file1 and file10, then lose file1 to the
        // rename and miss file0. Both expected names appear when the limit is applied last.
        QCOMPARE(names, (QStringList{QStringLiteral("file0"), QStringLiteral("file10")}));

        // Negation treats an absent value as not matching, in SQL and in memory alike.
        HistoryEntry marked = makeHistory(QStringLiteral("m"));
        marked.setRuleType(JournalMarker::chatTransaction);
        ctx->insert(marked);
        ctx->insert(makeHistory(QStringLiteral("plain")));
        FetchDescriptor notChat;
        // In SQL the comparison of a NULL with a text is NULL, and so is its negation, which would
        // drop the unmarked row. The entry without a rule type must match here, so the count is 1
        // both times.
        notChat.predicate = !Predicate::equal(QStringLiteral("ruleType"), JournalMarker::chatTransaction);
        QCOMPARE(ctx->fetch<HistoryEntry>(notChat)->size(), size_t(1)); // in memory
        QVERIFY(ctx->save());
        QCOMPARE(ctx->fetch<HistoryEntry>(notChat)->size(), size_t(1)); // in SQL

        FetchDescriptor bad;
        // The path leads through a list, which a comparison with a single value cannot follow, so
        // it is refused as an invalid key path.
        bad.predicate = Predicate::equal(QStringLiteral("rules.id"), QUuid());
        QCOMPARE(ctx->fetch<Project>(bad).error().code, ObjectStoreError::Code::invalidKeyPath);
    }

    // A scan hands over only the fields asked for, in the order and cut the
    // descriptor gives, checked as a fetch checks them; it stops when told
    // and refuses what it cannot read as saved.
    void scanReadsOnlyTheFieldsAsked()
    {
        auto ctx = newContext();
        const Instant t0 = Instant::fromSeconds(1'700'000'000);
        for (int i = 0; i < 5; ++i) {
            // The offsets are 0, 1, 2, 0, 1 seconds for f0 to f4. Newest first gives f2, then f1
            // and f4 together, then f0 and f3; the limit of 4 cuts off f3.
            HistoryEntry entry = makeHistory(QStringLiteral("f%1").arg(i), t0.addSeconds(i % 3));
            entry.setProjectName(i == 1 ? std::optional<QString>(QStringLiteral("Acme")) : std::nullopt);
            ctx->insert(entry);
        }
        QVERIFY(ctx->save());
        auto fresh = newContext();
        FetchDescriptor newest;
        newest.entityName = HistoryEntry::entityName();
        newest.sortBy = {SortDescriptor::reverse(QStringLiteral("timestamp"))};
        newest.fetchLimit = 4;
        QStringList names;
        std::vector<qint64> keys;
        // The values arrive in the order in which the fields are listed here, so values[1] is the
        // project name. An absent field is passed as an empty value and must be tested before
        // std::get.
        const auto scanned = fresh->scan(newest, {QStringLiteral("filename"), QStringLiteral("projectName"), QStringLiteral("timestamp")},
                                         [&](qint64 key, std::vector<Value> &values) {
                                             keys.push_back(key);
                                             names << std::get<QString>(values[0]) + u'/'
                                                     + (isNull(values[1]) ? QStringLiteral("-") : std::get<QString>(values[1]));
                                             return true;
                                         });
        QVERIFY(scanned);
        // Equal times keep the order they were saved in.
        QCOMPARE(names, (QStringList{"f2/-", "f1/Acme", "f4/-", "f0/-"}));
        // f1 and f4 share a time, and the one with the lower key comes first even though the sort
        // is reversed.
        QVERIFY(keys[1] < keys[2]);
        int seen = 0;
        // The callback returns true for the first row and false for the second, so it runs twice.
        // Stopping early still counts as a successful scan.
        QVERIFY(fresh->scan(newest, {QStringLiteral("filename")}, [&](qint64, std::vector<Value> &) { return ++seen < 2; }));
        QCOMPARE(seen, 2);

        QCOMPARE(fresh->scan(newest, {QStringLiteral("nothing")}, [](qint64, std::vector<Value> &) { return true; }).error().code,
                 ObjectStoreError::Code::invalidKeyPath);
        FetchDescriptor byName = newest;
        byName.sortBy = {{QStringLiteral("filename"), true, SortDescriptor::Comparison::localizedStandard}};
        // A localized order is refused, although a fetch accepts it.
        QVERIFY(!fresh->scan(byName, {QStringLiteral("filename")}, [](qint64, std::vector<Value> &) { return true; }));
        // With an insert pending the scan must fail, since it reads saved rows and could not
        // include this one.
        fresh->insert(makeHistory(QStringLiteral("unsaved")));
        QVERIFY(!fresh->scan(newest, {QStringLiteral("filename")}, [](qint64, std::vector<Value> &) { return true; }));

        // A row whose asked field cannot be decoded is left out of the scan.
        execRaw(m_container->path(), QStringLiteral("UPDATE HistoryEntry SET fileSize = 'big' WHERE filename = 'f1'"));
        auto broken = newContext();
        QStringList readable;
        QVERIFY(broken->scan(newest, {QStringLiteral("filename"), QStringLiteral("fileSize")}, [&](qint64, std::vector<Value> &values) {
            readable << std::get<QString>(values[0]);
            return true;
        }));
        // The broken f1 still uses up one of the four places: f3 does not move up to replace it,
        // and three names remain.
        QCOMPARE(readable, (QStringList{"f2", "f4", "f0"}));
    }

    void unknownEnumTextLeavesTheRowOut()
    {
        auto ctx = newContext();
        ctx->insert(makeHistory(QStringLiteral("bad")));
        ctx->insert(makeHistory(QStringLiteral("good")));
        ctx->insert(makeProject(QStringLiteral("fine")));
        QVERIFY(ctx->save());
        // Raw SQL is needed because the value has to get past the model's own enumeration.
        execRaw(m_container->path(), QStringLiteral("UPDATE HistoryEntry SET confidence = 'certain' WHERE filename = 'bad'"));

        auto fresh = newContext();
        auto rows = fresh->fetch<HistoryEntry>();
        QVERIFY(rows);
        QCOMPARE(rows->size(), size_t(1));
        QCOMPARE(rows->front().filename(), QStringLiteral("good"));
        // The fetch returns one entry and the count says two, so a count can be higher than the
        // number of records a fetch delivers.
        QCOMPARE(*fresh->fetchCount<HistoryEntry>(), qint64(2)); // the store still holds it
        QVERIFY(fresh->fetch<Project>()); // other records still read
    }

    void uniqueIdKeepsOneRecord()
    {
        auto ctx = newContext();
        Project p = makeProject(QStringLiteral("One"));
        ctx->insert(p);
        QVERIFY(ctx->save());
        auto other = newContext();
        // The twin shares just the id with the stored project. The clash appears at the save, when
        // the store enforces uniqueness, and not at the insert.
        Project twin(p.id(), QStringLiteral("Twin"), QString(), QString(), QString(), false, false, Instant::now(), Instant::now());
        other->insert(twin);
        auto saved = other->save();
        QVERIFY(!saved);
        QCOMPARE(saved.error().code, ObjectStoreError::Code::constraint);
        QCOMPARE(*newContext()->fetchCount<Project>(), qint64(1));
        QVERIFY(other->hasChanges()); // nothing lost: the insert is still pending
        other->rollback();
        QVERIFY(!other->hasChanges());
    }

    void aDeletedRecordsKeyNamesNoOtherRecord()
    {
        auto ctx = newContext();
        Project stale = makeProject(QStringLiteral("Stale"));
        ctx->insert(stale);
        QVERIFY(ctx->save());
        // Taken as a copy now, while the row exists, so that the old key can be looked up after
        // the deletion.
        const PersistentIdentifier staleId = stale.persistentModelID();

        auto other = newContext();
        auto there = other->record<Project>(staleId);
        QVERIFY(there && *there);
        other->remove(**there);
        QVERIFY(other->save());

        Project fresh = makeProject(QStringLiteral("Fresh"));
        ctx->insert(fresh);
        QVERIFY(ctx->save());
        // SQLite would give a plain integer key out again once the row with the highest one is
        // gone. AUTOINCREMENT keys prevent that, so an old identifier cannot come to mean a
        // different project.
        QVERIFY(fresh.persistentModelID().primaryKey != staleId.primaryKey);
        auto gone = newContext()->record<Project>(staleId);
        QVERIFY(gone && !*gone);

        // The stale object's edit finds its row gone and reaches no other row.
        stale.setName(QStringLiteral("edited"));
        // The update matches no row, and the save has to report that instead of passing as a
        // success that changed nothing.
        auto saved = ctx->save();
        QVERIFY(!saved);
        QCOMPARE(saved.error().code, ObjectStoreError::Code::recordGone);
        QCOMPARE(projectNames(*newContext(), {}), QStringList{QStringLiteral("Fresh")});
    }

    void registeringAtAHeldKeyDetachesTheHolder()
    {
        auto ctx = newContext();
        Project holder = makeProject(QStringLiteral("Holder"));
        ctx->insert(holder);
        QVERIFY(ctx->save());
        const qint64 key = holder.persistentModelID().primaryKey;
        auto other = newContext();
        other->remove(**other->record<Project>(holder.persistentModelID()));
        QVERIFY(other->save());
        // The key is given out once more (as a store without AUTOINCREMENT keys did).
        execRaw(m_container->path(), QStringLiteral("UPDATE sqlite_sequence SET seq = %1 WHERE name = 'Project'").arg(key - 1));

        // The pending edit makes the save below try to update the deleted row while the newcomer
        // is inserted under the same key.
        holder.setName(QStringLiteral("stale edit"));
        Project newcomer = makeProject(QStringLiteral("Newcomer"));
        ctx->insert(newcomer);
        auto saved = ctx->save();
        QVERIFY(!saved); // the holder's edit names a row that is gone
        QCOMPARE(saved.error().code, ObjectStoreError::Code::recordGone);
        QVERIFY(holder.modelContext() == nullptr);
        QVERIFY(holder.isDeleted());
        // The second save succeeds because the holder and its edit have left the context, while
        // the newcomer's insert was still pending after the failure.
        QVERIFY(ctx->save());
        QCOMPARE(newcomer.persistentModelID().primaryKey, key);
        QCOMPARE(projectNames(*newContext(), {}), QStringList{QStringLiteral("Newcomer")});
        auto found = ctx->record<Project>(newcomer.persistentModelID());
        // The key must now lead to the newcomer, not to the old object that was registered under
        // it.
        QVERIFY(found && *found && **found == newcomer);

        ctx.reset(); // the detached holder no longer refers to the context
        holder.setName(QStringLiteral("after the context"));
        QCOMPARE(holder.name(), QStringLiteral("after the context"));
    }

    void liveQueryOutlivesItsContext()
    {
        auto ctx = newContext();
        ctx->insert(makeHistory(QStringLiteral("before")));
        QVERIFY(ctx->save());
        FetchDescriptor all;
        all.entityName = QStringLiteral("HistoryEntry");
        LiveQuery query(*ctx, all);
        // The query has its rows as soon as it is constructed, with no turn of the event loop.
        QCOMPARE(query.count(), 1);

        ctx.reset();
        auto writer = newContext();
        writer->insert(makeHistory(QStringLiteral("after")));
        QVERIFY(writer->save());
        // Connecting after the save is early enough, because the query refetches later from the
        // event loop and not during the save.
        QSignalSpy refetched(&query, &LiveQuery::refetched);
        QVERIFY(refetched.wait(1000));
        // With its context gone the query drops the rows it had and sets an error, so a view does
        // not go on showing old rows.
        QCOMPARE(query.count(), 0);
        QVERIFY(query.lastError());

        // It no longer listens, and asking it directly reads nothing freed.
        const int fetches = query.fetchCount();
        writer->insert(makeHistory(QStringLiteral("later")));
        QVERIFY(writer->save());
        // Gives a refetch that was queued by mistake the chance to run, so that the unchanged
        // count below means something.
        QCoreApplication::processEvents();
        QCOMPARE(query.fetchCount(), fetches);
        query.refetchNow();
        QCOMPARE(query.count(), 0);
        QVERIFY(query.lastError());
    }

    void anObserverMayFetchWhileAFetchRuns()
    {
        auto ctx = newContext();
        for (const auto *name : {"a", "b", "c"})
            ctx->insert(makeProject(QString::fromLatin1(name)));
        QVERIFY(ctx->save());
        FetchDescriptor inactive;
        inactive.predicate = Predicate::equal(QStringLiteral("isActive"), false);
        inactive.sortBy = {SortDescriptor::forward(QStringLiteral("name"))};
        auto first = ctx->fetch<Project>(inactive);
        QVERIFY(first && first->size() == 3);

        // Another context renames "a"; the next fetch here brings the new
        // name to the object, whose observer fetches the same rows at once.
        auto other = newContext();
        auto there = other->fetch<Project>(FetchDescriptor{{}, Predicate::equal(QStringLiteral("name"), QStringLiteral("a")), {}, {}, 0});
        QVERIFY(there && there->size() == 1);
        there->front().setName(QStringLiteral("a2"));
        QVERIFY(other->save());

        QStringList seenByObserver;
        // The observer fetches in the didSet phase, when the new name is in place. It runs in the
        // middle of the outer fetch, so a query on the same rows starts while the first is still
        // being worked through.
        auto token = Observation::observe(first->front(), QStringLiteral("name"), [&](ObservationPhase phase) {
            if (phase == ObservationPhase::didSet)
                seenByObserver = projectNames(*ctx, inactive);
        });
        const QStringList expected{QStringLiteral("a2"), QStringLiteral("b"), QStringLiteral("c")};
        auto outer = ctx->fetch<Project>(inactive);
        // The message is taken from the error just when there is one, since a successful result
        // has none to read.
        QVERIFY2(outer, outer ? "" : qPrintable(outer.error().message));
        QStringList outerNames;
        for (const auto &p : *outer)
            outerNames << p.name();
        QCOMPARE(outerNames, expected);
        // Both lists must be complete and in order: the inner fetch may not use up or reset the
        // rows the outer one is still reading.
        QCOMPARE(seenByObserver, expected);
    }

    // Texts order by code point whether SQL or memory answers (a context
    // with unsaved changes sorts and compares in memory).
    void textsOrderByCodePointEverywhere()
    {
        const QString fullwidthA(QChar(0xFF21));           // U+FF21
        // In UTF-16 this character starts with the unit 0xD83D, which is lower than 0xFF21.
        // Comparing QString units would put it before the fullwidth letter; by code point, 0x1F600
        // comes after it.
        const QString emoji = QString::fromUcs4(U"\U0001F600"); // U+1F600, surrogates in UTF-16
        const QString plain = QStringLiteral("z");
        auto ctx = newContext();
        for (const QString &name : {emoji, plain, fullwidthA})
            ctx->insert(makeProject(name));
        QVERIFY(ctx->save());
        FetchDescriptor sorted;
        sorted.sortBy = {SortDescriptor::forward(QStringLiteral("name"))};
        FetchDescriptor belowBmpEnd;
        // The bound tells the two orders apart as well: by code point the emoji lies above U+FFFF
        // and is left out, by UTF-16 unit it would be let in.
        belowBmpEnd.predicate = Predicate::less(QStringLiteral("name"), QString(QChar(0xFFFF)));
        belowBmpEnd.sortBy = sorted.sortBy;
        const QStringList order{plain, fullwidthA, emoji};
        const QStringList below{plain, fullwidthA};
        QCOMPARE(projectNames(*ctx, sorted), order);      // in SQL
        QCOMPARE(projectNames(*ctx, belowBmpEnd), below);
        // A pending record of another type is enough to switch the whole context to answering in
        // memory, while the projects themselves stay the same.
        ctx->insert(makeHistory(QStringLiteral("pending")));
        QVERIFY(ctx->hasChanges());
        QCOMPARE(projectNames(*ctx, sorted), order);      // in memory
        QCOMPARE(projectNames(*ctx, belowBmpEnd), below);
    }

    void liveQueryRefetchesOncePerTurn()
    {
        ModelContext &main = m_container->mainContext();
        FetchDescriptor all;
        all.entityName = QStringLiteral("HistoryEntry");
        all.sortBy = {SortDescriptor::reverse(QStringLiteral("timestamp"))};
        LiveQuery query(main, all);
        QCOMPARE(query.count(), 0);
        // Taken after construction, because the query has already fetched once by then.
        const int fetchesBefore = query.fetchCount();
        QVERIFY(query.roleNames().values().contains("filename"));

        // Four saves happen before the event loop runs again, three of them for the watched
        // entity. They must lead to a single refetch.
        auto writer = newContext();
        for (int i = 0; i < 3; ++i) {
            writer->insert(makeHistory(QStringLiteral("h%1").arg(i)));
            QVERIFY(writer->save());
        }
        auto other = newContext();
        other->insert(makeProject(QStringLiteral("unrelated")));
        QVERIFY(other->save());

        QSignalSpy refetched(&query, &LiveQuery::refetched);
        QVERIFY(refetched.wait(1000));
        // Lets any further queued refetch run before the count is checked, so that a second one
        // would be caught.
        QCoreApplication::processEvents();
        QCOMPARE(query.fetchCount(), fetchesBefore + 1);
        QCOMPARE(query.count(), 3);
        // Each field's role is Qt::UserRole plus the field's index. Row 0 holds the newest entry,
        // and h2 was created last.
        QCOMPARE(query.data(query.index(0), int(Qt::UserRole) + int(HistoryEntry::kFilename)).toString(), QStringLiteral("h2"));
    }
};

// Supplies main with an application object, whose event loop the live query tests need. The moc
// file is included after it because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(TestObjectStore)
#include "tst_objectstore.moc"
