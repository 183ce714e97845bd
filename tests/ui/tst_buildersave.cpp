// Saving a designed project: folders through the access gate, then the
// project, its template and its folder rules in one store write, all or
// nothing.

#include "BuilderFixture.h"

#include "ui/builder/ProjectBuilderSave.h"

#include <QFileInfo>
#include <QTest>

using namespace quimo;
using namespace quimo::builderui;
using namespace quimo::test;

namespace {

ProjectBuilderDraft draftOf(const json &document)
{
    ProjectBuilderDraft draft;
    draft.takeDraft(jsonValue(document));
    return draft;
}

} // namespace

class TestBuilderSave : public QObject
{
    Q_OBJECT

private slots:
    // The record values the save derives from the draft.
    void planValues()
    {
        BuilderFixture f;
        json document = studioDraft("~/Work/Studio");
        document["name"] = "  A name far longer than twenty-five  ";
        auto plan = ProjectBuilderSave::plan(draftOf(document), saveContextOf(f));
        QVERIFY2(plan, qPrintable(plan ? QString() : plan.error()));
        QCOMPARE(plan->projectName, QStringLiteral("A name far longer than tw"));
        QCOMPARE(plan->templateName, QStringLiteral("A name far longer than twenty-five   template"));
        QCOMPARE(plan->rootPath, f.H("Work/Studio"));
        // The review's cheaper reading names the same folder.
        QCOMPARE(ProjectBuilderSave::target(draftOf(document), saveContextOf(f)), plan->rootPath);
        QCOMPARE(plan->kind, TemplateKind::hybrid);
        QCOMPARE(plan->projectNotes, QStringLiteral("A small studio."));
        // The root and the folders outside every placeholder, parents first.
        QCOMPARE(plan->folders, (QStringList{f.H("Work/Studio"), f.H("Work/Studio/Archive"), f.H("Work/Studio/Clients")}));
        // Each folder's description becomes its note, and its rules are kept,
        // template folders included.
        int notes = 0, extensions = 0;
        for (const NewFolderRule &rule : plan->rules) {
            notes += rule.type == RuleType::folderNote;
            extensions += rule.type == RuleType::extension;
        }
        QCOMPARE(notes, 4);
        QCOMPARE(extensions, 4);
        // The structure is the draft itself, pretty printed with sorted keys.
        QCOMPARE(*JSONValue::decode(plan->structureJson.toUtf8()), jsonValue(document));
        QVERIFY(plan->structureJson.contains(QStringLiteral("\"description\"")));
    }

    void emptyNameAndRoot()
    {
        BuilderFixture f;
        approve({"~/Work", "~/Projects"});
        json document = studioDraft("");
        document.erase("name");
        document["template_kind"] = "per-placeholder";
        auto plan = ProjectBuilderSave::plan(draftOf(document), {f.h, {f.H("Work"), f.H("Projects")}});
        QVERIFY2(plan, qPrintable(plan ? QString() : plan.error()));
        QCOMPARE(plan->projectName, QStringLiteral("Untitled Project"));
        QCOMPARE(plan->templateName, QStringLiteral("Untitled Project template"));
        QCOMPARE(plan->rootPath, f.H("Projects/Untitled_Project"));
        QCOMPARE(ProjectBuilderSave::target(draftOf(document), {f.h, {f.H("Work"), f.H("Projects")}}), plan->rootPath);
        QCOMPARE(plan->color, QStringLiteral("#f472b6"));
        QCOMPARE(plan->kind, TemplateKind::static_);
    }

    // Roots and folder paths from the service are used only when they stay
    // inside the home folder and the approved folders.
    void hostilePaths_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("problem");
        QTest::newRow("root climbs out") << "~/Work/../../../etc/x" << "A" << "climbs out";
        QTest::newRow("root outside home") << "/etc/quimo" << "A" << "not inside your home folder";
        QTest::newRow("root is relative") << "Work/x" << "A" << "not a full path";
        QTest::newRow("root is home") << "~" << "A" << "not inside your home folder";
        QTest::newRow("root not approved") << "~/Elsewhere/x" << "A" << "not in a folder you let Quimo use";
        QTest::newRow("folder climbs out") << "~/Work/S" << "A/../../../x" << "outside its project";
        QTest::newRow("absolute folder") << "~/Work/S" << "/etc/cron.d" << "outside its project";
        QTest::newRow("home folder") << "~/Work/S" << "~/x" << "outside its project";
    }
    void hostilePaths()
    {
        QFETCH(QString, root);
        QFETCH(QString, folder);
        QFETCH(QString, problem);
        BuilderFixture f;
        const auto draft = draftOf(studioDraft(root, {"Fine", folder}));
        auto plan = ProjectBuilderSave::plan(draft, saveContextOf(f));
        QVERIFY(!plan);
        QVERIFY2(plan.error().contains(problem), qPrintable(plan.error()));
        // The review shows the very line the save refuses with.
        const auto target = ProjectBuilderSave::target(draft, saveContextOf(f));
        QVERIFY(!target);
        QCOMPARE(target.error(), plan.error());
    }

    void rootThroughALinkIsJudgedWhereItLeads()
    {
        BuilderFixture f;
        mkdirs(f.H("Outside"));
        QVERIFY(QFile::link(f.H("Outside"), f.H("Work/link")));
        auto plan = ProjectBuilderSave::plan(draftOf(studioDraft("~/Work/link/S")), saveContextOf(f));
        QVERIFY(!plan);
        QVERIFY(plan.error().contains(QStringLiteral("not in a folder you let Quimo use")));
    }

    void save_data()
    {
        QTest::addColumn<QStringList>("before");   // folders there already, with a file in each
        QTest::addColumn<QString>("refuse");       // table whose inserts fail
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        const QStringList all{"Work/Studio", "Work/Studio/Clients", "Work/Studio/Archive"};
        QTest::newRow("all made") << QStringList{} << QString() << true << all << QStringList{"Work/Studio/Clients/{client}"};
        QTest::newRow("rules refused: nothing left") << QStringList{} << "FileRule" << false << QStringList{}
                                                     << all;
        QTest::newRow("template refused: nothing left") << QStringList{} << "Template" << false << QStringList{} << all;
        QTest::newRow("root there already") << QStringList{"Work/Studio"} << QString() << true << all << QStringList{};
        QTest::newRow("refused, existing root kept") << QStringList{"Work/Studio"} << "FileRule" << false
                                                     << QStringList{"Work/Studio"} << QStringList{"Work/Studio/Clients", "Work/Studio/Archive"};
    }
    void save()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, refuse);
        QFETCH(bool, stored);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        BuilderFixture f;
        for (const QString &folder : before)
            touch(f.H(folder + "/kept.txt"));
        if (!refuse.isEmpty())
            f.refuseInserts(refuse.toLatin1().constData());
        auto plan = ProjectBuilderSave::plan(draftOf(studioDraft("~/Work/Studio")), saveContextOf(f));
        QVERIFY(plan);
        auto result = QCoro::waitFor(ProjectBuilderSave::run(*plan, {f.H("Work")}, f.container));
        QCOMPARE(bool(result), stored);
        for (const QString &folder : present)
            QVERIFY2(QFileInfo(f.H(folder)).isDir(), qPrintable(folder));
        for (const QString &folder : absent)
            QVERIFY2(!QFileInfo::exists(f.H(folder)), qPrintable(folder));
        for (const QString &folder : before)
            QVERIFY(QFileInfo::exists(f.H(folder + "/kept.txt")));
        QCOMPARE(f.all<Project>().size(), stored ? 1u : 0u);
        QCOMPARE(f.all<Template>().size(), stored ? 1u : 0u);
        QCOMPARE(f.all<FileRule>().size(), stored ? plan->rules.size() : 0u);
        if (stored) {
            auto context = ModelContext::create(*f.container);
            const auto projects = (*context)->fetch<Project>();
            const Project &project = projects->front();
            QCOMPARE(project.rootPath(), f.H("Work/Studio"));
            QCOMPARE(project.rules().size(), plan->rules.size());
            QCOMPARE(f.all<Template>().front().structureJson(), plan->structureJson);
        }
    }

    // Taking folders back stops at anything put in them meanwhile.
    void takeBackKeepsWhatIsNotEmpty()
    {
        BuilderFixture f;
        const QStringList made{mkdirs(f.H("Work/A")), mkdirs(f.H("Work/A/B")), mkdirs(f.H("Work/A/C"))};
        touch(f.H("Work/A/C/new.txt"));
        const QStringList kept = ProjectBuilderSave::removeEmptyFolders(made);
        QCOMPARE(kept, (QStringList{f.H("Work/A/C"), f.H("Work/A")}));
        QVERIFY(!QFileInfo::exists(f.H("Work/A/B")));
        QVERIFY(QFileInfo::exists(f.H("Work/A/C/new.txt")));
    }

    // A project already holding the chosen root refuses the save; the
    // folders it made are taken back and nothing else is stored.
    void nestedRootStoresNothing()
    {
        BuilderFixture f;
        {
            DataStore store(f.container);
            QVERIFY(QCoro::waitFor(store.createProject(QStringLiteral("Outer"), QString(), f.H("Work"), QString())));
        }
        auto plan = ProjectBuilderSave::plan(draftOf(studioDraft("~/Work/Studio")), saveContextOf(f));
        QVERIFY(plan);
        auto result = QCoro::waitFor(ProjectBuilderSave::run(*plan, {f.H("Work")}, f.container));
        QVERIFY(!result);
        QCOMPARE(result.error(), QStringLiteral("Something didn't work. Try again."));
        QVERIFY(!QFileInfo::exists(f.H("Work/Studio")));
        QCOMPARE(f.all<Project>().size(), 1u);
        QCOMPARE(f.all<Template>().size(), 0u);
    }
};

QTEST_GUILESS_MAIN(TestBuilderSave)
#include "tst_buildersave.moc"
