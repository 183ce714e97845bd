// Saving a designed project keeps what the review showed: one project, its
// template and the rules of every folder in one store save, the static
// folders made below the root, the root stored exactly as chosen. A root
// that lies inside another project's root or holds one is named and waits
// on another folder. The saved project can receive files: its root is made,
// and one outside the approved folders waits on the person's "Allow" (or
// another folder chosen) and is approved; a save that fails leaves nothing
// on disk.

#include "BuilderFixture.h"

#include "ui/builder/ProjectBuilderSave.h"

#include "core/AppPaths.h"
#include "files/ApprovedPath.h"
#include "files/ApprovedRoots.h"
#include "ui/design/NameDisplay.h"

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
    void planValues_data()
    {
        QTest::addColumn<QString>("name");         // the draft's "name"; null: none
        QTest::addColumn<QString>("root");         // the draft's "root_path"
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("projectName");
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<QString>("rootPath");     // "~" is the home folder here
        QTest::addColumn<int>("storedKind");
        QTest::newRow("long name") << "  A name far longer than twenty-five  " << "~/Work/Studio" << "hybrid"
                                   << "A name far longer than tw" << "A name far longer than twenty-five   template"
                                   << "~/Work/Studio" << int(TemplateKind::hybrid);
        QTest::newRow("no name, no root") << QString() << "" << "per-placeholder" << "Untitled Project" << "Untitled Project template"
                                          << "HOME/Projects/Untitled_Project" << int(TemplateKind::static_);
        QTest::newRow("name of spaces") << "   " << "" << "per_placeholder" << "" << "template" << "HOME/Projects/Untitled"
                                        << int(TemplateKind::perPlaceholder);
        QTest::newRow("punctuation only") << "!?" << "" << "Hybrid" << "!?" << "!? template" << "HOME/Projects/Untitled"
                                          << int(TemplateKind::static_);
        QTest::newRow("root kept as written") << "Studio" << " ~/Work//Studio/ " << "static" << "Studio" << "Studio template"
                                              << " ~/Work//Studio/ " << int(TemplateKind::static_);
    }
    void planValues()
    {
        QFETCH(QString, name);
        QFETCH(QString, root);
        QFETCH(QString, kind);
        QFETCH(QString, projectName);
        QFETCH(QString, templateName);
        QFETCH(QString, rootPath);
        QFETCH(int, storedKind);
        BuilderFixture f;
        json document = studioDraft(root);
        if (name.isNull())
            document.erase("name");
        else
            document["name"] = name.toStdString();
        document["template_kind"] = kind.toStdString();
        auto plan = ProjectBuilderSave::plan(draftOf(document), f.h);
        QVERIFY2(plan, qPrintable(plan ? QString() : plan.error()));
        QCOMPARE(plan->projectName, projectName);
        QCOMPARE(plan->templateName, templateName);
        QCOMPARE(plan->rootPath, QString(rootPath).replace(QStringLiteral("HOME"), f.h));
        QCOMPARE(int(plan->kind), storedKind);
        QCOMPARE(plan->projectNotes, QStringLiteral("A small studio."));
        if (name.isNull())
            QCOMPARE(plan->color, QStringLiteral("#f472b6"));
        // The structure is the draft itself, pretty printed with sorted keys.
        QCOMPARE(*JSONValue::decode(plan->structureJson.toUtf8()), jsonValue(document));
        QVERIFY(plan->structureJson.contains(QStringLiteral("\n  \"folders\": [")));
    }

    void nothingToSave()
    {
        BuilderFixture f;
        auto plan = ProjectBuilderSave::plan(ProjectBuilderDraft{}, f.h);
        QVERIFY(!plan);
        QCOMPARE(plan.error(), QStringLiteral("Nothing to save \u2014 back up a step."));
    }

    // The save pressed on the review: what is stored (the project, its
    // template and the rules the review shows on each folder, in one store
    // save), what is made on disk (the root, the folders missing on its way
    // and the static folders, all below it), a root that clashes with
    // another project named with nothing made, and that a failed save leaves
    // the disk as it was.
    void save_data()
    {
        QTest::addColumn<QString>("root");         // the draft's "root_path"
        QTest::addColumn<QString>("existing");     // the root of a project stored before; empty: none
        QTest::addColumn<QString>("refuse");       // a table whose inserts fail
        QTest::addColumn<QStringList>("folders");  // the plan's folder paths
        QTest::addColumn<QString>("toAllow");      // the root the save waits on the person to allow; empty: none
        QTest::addColumn<QString>("storedRoot");   // empty: nothing may be stored
        QTest::addColumn<QString>("said");         // the clash or the error line when nothing is stored
        const QStringList studio{"Clients", "Clients/{client}", "Clients/{client}/Invoices", "Archive"};
        const QString generic = QStringLiteral("Something didn't work. Try again.");
        const auto inside = [](const QString &name) {
            return QStringLiteral("You can't pick this \u2014 it's already inside \u201C") + NameDisplay::text(name) + QStringLiteral("\u201D.");
        };
        QTest::newRow("root with ~, exactly as chosen") << "~/Work/Studio" << "" << "" << studio << "" << "~/Work/Studio" << "";
        QTest::newRow("default root, ~/Projects not approved")
            << "" << "" << "" << studio << "~/Projects/Studio" << "HOME/Projects/Studio" << "";
        QTest::newRow("root outside the approved folders")
            << "~/Elsewhere/Studio" << "" << "" << studio << "~/Elsewhere/Studio" << "~/Elsewhere/Studio" << "";
        QTest::newRow("root that does not exist yet, deep")
            << "~/Work/a/b/c/Studio" << "" << "" << studio << "" << "~/Work/a/b/c/Studio" << "";
        QTest::newRow("sibling sharing a prefix") << "~/Work/Studio2" << "HOME/Work/Studio" << "" << studio << "" << "~/Work/Studio2" << "";
        QTest::newRow("static folders only, deep, slashes doubled")
            << "~/Work/Studio" << "" << "" << QStringList{"/Papers//2024/Q1/", "Papers"} << "" << "~/Work/Studio" << "";
        QTest::newRow("inside another project") << "~/Work/Studio" << "HOME/Work" << "" << studio << "" << "" << inside("Earlier");
        QTest::newRow("same root as another") << "~/Work/Studio" << "HOME/Work/Studio" << "" << studio << "" << "" << inside("Earlier");
        QTest::newRow("holding another project")
            << "~/Work" << "HOME/Work/Studio/Clients" << "" << studio << "" << ""
            << QStringLiteral("You can't pick this \u2014 it contains your project \u201C") + NameDisplay::text("Earlier") + QStringLiteral("\u201D.");
        QTest::newRow("another written with ~") << "HOME/Work/Studio/Inner" << "~/Work/Studio" << "" << studio << "" << "" << inside("Earlier");
        QTest::newRow("template refused by the store") << "~/Work/Studio" << "" << "Template" << studio << "" << "" << generic;
        QTest::newRow("a rule refused by the store") << "~/Work/Studio" << "" << "FileRule" << studio << "" << "" << generic;
        QTest::newRow("allowed, then refused by the store")
            << "~/Elsewhere/Deep/Studio" << "" << "Template" << studio << "~/Elsewhere/Deep/Studio" << "" << generic;
        // Names the service gave static folders that no folder can have:
        // nothing is made, and the line says which and what to do.
        QTest::newRow("a line break in a folder's name")
            << "~/Work/Studio" << "" << "" << QStringList{"Clients", "Clients/Report\nfinal"} << "" << ""
            << QStringLiteral("The folder \u201C") + NameDisplay::text("Clients/Report\nfinal") + QStringLiteral("\u201D can\u2019t be made");
        QTest::newRow("climbing out") << "~/Work/Studio" << "" << "" << QStringList{"Archive", "../../Escape"} << "" << ""
                                      << QStringLiteral("The folder \u201C") + NameDisplay::text("../../Escape") + QStringLiteral("\u201D can\u2019t be made");
        QTest::newRow("a name too long") << "~/Work/Studio" << "" << "" << QStringList{"Archive/" + QString(300, u'a')} << "" << ""
                                         << QStringLiteral("The folder \u201C");
        // Inside a template, a name is checked when an instance is made.
        QTest::newRow("template folders with names no folder can have")
            << "~/Work/Studio" << "" << ""
            << QStringList{"Clients", QStringLiteral("Clients/{client}/Report \u202Efdp.exe"), "Clients/{client}/Re\nport"} << ""
            << "~/Work/Studio" << "";
    }
    void save()
    {
        QFETCH(QString, root);
        QFETCH(QString, existing);
        QFETCH(QString, refuse);
        QFETCH(QStringList, folders);
        QFETCH(QString, toAllow);
        QFETCH(QString, storedRoot);
        QFETCH(QString, said);
        BuilderFixture f;
        root.replace(QStringLiteral("HOME"), f.h);
        storedRoot.replace(QStringLiteral("HOME"), f.h);
        if (!existing.isEmpty()) {
            DataStore store(f.container);
            QVERIFY(QCoro::waitFor(store.createProject(QStringLiteral("Earlier"), QString(), existing.replace(QStringLiteral("HOME"), f.h),
                                                       QString())));
        }
        if (!refuse.isEmpty())
            f.refuseInserts(refuse.toLatin1().constData());
        const size_t projectsBefore = f.all<Project>().size();
        const QStringList onDisk = foldersBelow(f.h);
        const json document = studioDraft(root, folders);
        f.controller->setDraft(draftOf(document));
        f.controller->showStep(4);
        QSignalSpy finished(f.controller.get(), &ProjectBuilderController::passFinished);

        f.controller->save();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
        QCOMPARE(f.controller->rootToAllow(), toAllow);
        if (!toAllow.isEmpty()) {
            // Nothing happens before the person's word.
            QCOMPARE(foldersBelow(f.h), onDisk);
            QCOMPARE(f.all<Project>().size(), projectsBefore);
            QVERIFY(!f.controller->hasError());
            QCOMPARE(f.holder.mode, QStringLiteral("projectBuilderStep4"));
            f.controller->allowRoot();
            QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 15000);
            QVERIFY(f.controller->rootToAllow().isEmpty());
        }
        if (storedRoot.isEmpty()) {
            // A clash is named where the other folder can be chosen; any
            // other failure is the error line.
            const bool clash = said.startsWith(QStringLiteral("You can't pick this"));
            QCOMPARE(f.controller->rootClash(), clash ? said : QString());
            if (clash)
                QVERIFY(!f.controller->hasError());
            else
                QVERIFY2(f.controller->lastError().startsWith(said), qPrintable(f.controller->lastError()));
            // A folder allowed for this save went with the save.
            QVERIFY(f.approvals.isEmpty());
            if (!toAllow.isEmpty())
                QVERIFY(!ApprovedPath::contains(AppPaths::expandTilde(toAllow), ApprovedRoots::expandedPaths()));
            QCOMPARE(f.holder.mode, QStringLiteral("projectBuilderStep4"));
            QCOMPARE(f.all<Project>().size(), projectsBefore);
            QVERIFY(f.all<Template>().empty());
            QVERIFY(f.all<FileRule>().empty());
            QCOMPARE(foldersBelow(f.h), onDisk);
            // The draft stays for another try.
            QCOMPARE(f.controller->draft().draft, std::optional(jsonValue(document)));
            return;
        }
        QVERIFY2(!f.controller->hasError(), qPrintable(f.controller->lastError()));
        QCOMPARE(f.controller->rootClash(), QString());
        QCOMPARE(f.holder.mode, QStringLiteral("emptyChat"));
        QVERIFY(!f.controller->draft().draft);
        QCOMPARE(f.all<Project>().size(), projectsBefore + 1);
        // The root is a folder now, and lies where files may go: approved
        // already, or approved as the person allowed it. Below it are the
        // static folders of the design, and nothing of its templates.
        const QString made = AppPaths::expandTilde(storedRoot.trimmed());
        QVERIFY(QFileInfo(made).isDir());
        QVERIFY(ApprovedPath::contains(made, ApprovedRoots::expandedPaths()));
        QCOMPARE(f.approvals, toAllow.isEmpty() ? QStringList() : QStringList{made});
        QStringList staticFolders;
        QStringList targets;
        for (const QString &folder : folders) {
            const QString target = folder.split(u'/', Qt::SkipEmptyParts).join(u'/');
            targets << target;
            if (!target.contains(u'{'))
                for (qsizetype depth = 1; depth <= target.count(u'/') + 1; ++depth)
                    staticFolders << made + u'/' + target.section(u'/', 0, int(depth) - 1);
        }
        for (const QString &folder : foldersBelow(f.h))
            QVERIFY2(onDisk.contains(folder) || made == folder || made.startsWith(folder + '/') || staticFolders.contains(folder),
                     qPrintable(folder));
        for (const QString &folder : std::as_const(staticFolders))
            QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
        auto context = ModelContext::create(*f.container);
        FetchDescriptor named;
        named.predicate = Predicate::equal(QStringLiteral("name"), Value(QStringLiteral("Studio")));
        const auto projects = (*context)->fetch<Project>(named);
        QVERIFY(projects && projects->size() == 1);
        const Project &project = projects->front();
        QCOMPARE(project.rootPath(), storedRoot);
        // Each folder the review listed keeps its note and its file types.
        QStringList stored;
        for (const FileRule &rule : project.rules())
            stored << rule.targetFolder() + u' ' + rawValue(rule.type()) + u' ' +
                          (rule.type() == RuleType::extension ? rule.extensions().value_or(QStringList()).join(u',')
                                                              : rule.notes().value_or(QString()));
        stored.sort();
        QStringList expected;
        for (qsizetype i = 0; i < folders.size(); ++i) {
            if (targets.indexOf(targets[i]) != i)
                continue; // a folder listed twice keeps its first listing
            expected << targets[i] + QStringLiteral(" extension .pdf") << targets[i] + QStringLiteral(" folderNote Files of ") + folders[i];
        }
        expected.sort();
        QCOMPARE(stored, expected);
        const std::vector<Template> templates = project.templates();
        QCOMPARE(templates.size(), 1u);
        const Template &saved = templates.front();
        QCOMPARE(saved.name(), QStringLiteral("Studio template"));
        QCOMPARE(saved.templateKindRaw(), QStringLiteral("hybrid"));
        QCOMPARE(saved.instantiationSummary(), QStringLiteral("Say make me a new client."));
        // The designed structure, every name as the service wrote it.
        QCOMPARE(*JSONValue::decode(saved.structureJson().toUtf8()), jsonValue(document));
    }

    // The rules of one folder as the store keeps them: the values of the
    // draft's rules of one kind together, file types as ".ext" in lower
    // case, every naming scheme its own rule, kinds the review does not show
    // left out.
    void rulesOfAFolder()
    {
        BuilderFixture f;
        json document = studioDraft(QStringLiteral("~/Work/Studio"), {"Papers"});
        document["folders"][0]["rules"] = json::array({
            {{"rule_type", "extension"}, {"extensions", {"PDF", ".docx", 7}}},
            {{"rule_type", "extension"}, {"extensions", {"pdf", "txt"}}},
            {{"rule_type", "keyword"}, {"keyword", "invoice"}},
            {{"rule_type", "keyword"}, {"keyword", " receipt "}},
            {{"rule_type", "source"}, {"source_domains", {"bank.example"}}},
            {{"rule_type", "namingScheme"}, {"scheme", "<date>_<client>"}},
            {{"rule_type", "namingScheme"}, {"scheme", "<client>-<n>"}},
            {{"rule_type", "pattern"}, {"pattern", "*.tmp"}},
            {{"rule_type", "sizeThreshold"}, {"threshold", "10 MB"}},
        });
        auto plan = ProjectBuilderSave::plan(draftOf(document), f.h);
        QVERIFY(plan);
        QStringList rules;
        for (const NewProjectRule &rule : plan->rules) {
            QVERIFY(rule.targetFolder == u"Papers");
            const RuleFields &v = rule.fields;
            rules << rawValue(rule.type) + u' ' +
                         (v.extensions ? v.extensions->join(u',')
                          : v.keyword  ? *v.keyword
                          : v.sourceDomains ? v.sourceDomains->join(u',')
                          : v.namingExamples ? v.namingExamples->join(u',')
                                             : v.notes.value_or(QString()));
        }
        QCOMPARE(rules, (QStringList{"folderNote Files of Papers", "extension .pdf,.docx,.txt", "keyword invoice, receipt",
                                     "source bank.example", "namingScheme <date>_<client>", "namingScheme <client>-<n>"}));
        QCOMPARE(plan->folders, QStringList{"Papers"});
    }

    // A static folder that is there already is used as it is, and is kept
    // when a later step fails; the folders the save made go again.
    void aFailedSaveKeepsWhatWasThere()
    {
        BuilderFixture f;
        mkdirs(f.H("Work/Studio/Archive"));
        touch(f.H("Work/Studio/Archive/kept.txt"));
        const QStringList onDisk = foldersBelow(f.h);
        f.refuseInserts("FileRule");
        f.controller->setDraft(draftOf(studioDraft(QStringLiteral("~/Work/Studio"), {"Archive", "Archive/2024", "Clients"})));
        f.controller->showStep(4);
        QSignalSpy finished(f.controller.get(), &ProjectBuilderController::passFinished);
        f.controller->save();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
        QVERIFY(f.controller->hasError());
        QCOMPARE(foldersBelow(f.h), onDisk);
        QVERIFY(QFileInfo(f.H("Work/Studio/Archive/kept.txt")).isFile());
        QVERIFY(f.all<Project>().empty());
    }

    // The save waiting on its root, another folder chosen in the chooser:
    // that folder is approved and becomes the project's. Cancelled, the save
    // still waits and nothing is stored.
    void anotherRootChosen_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("chosen") << false;
        QTest::newRow("cancelled") << true;
    }
    void anotherRootChosen()
    {
        QFETCH(bool, cancelled);
        BuilderFixture f;
        const QString picked = f.H("Elsewhere/Picked");
        mkdirs(picked);
        if (!cancelled)
            f.chosenFolder = picked;
        f.controller->setDraft(draftOf(studioDraft(QString())));
        f.controller->showStep(4);
        QSignalSpy finished(f.controller.get(), &ProjectBuilderController::passFinished);
        f.controller->save();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
        QCOMPARE(f.controller->rootToAllow(), QStringLiteral("~/Projects/Studio"));
        f.controller->chooseRoot();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 15000);
        QVERIFY(!QFileInfo::exists(f.H("Projects")));
        if (cancelled) {
            QCOMPARE(f.controller->rootToAllow(), QStringLiteral("~/Projects/Studio"));
            QVERIFY(f.all<Project>().empty());
            QVERIFY(f.approvals.isEmpty());
            return;
        }
        QCOMPARE(f.approvals, QStringList{picked});
        QCOMPARE(f.holder.mode, QStringLiteral("emptyChat"));
        const auto projects = f.all<Project>();
        QCOMPARE(projects.size(), 1u);
        QCOMPARE(projects.front().rootPath(), QStringLiteral("~/Elsewhere/Picked"));
    }

    // A root the approval refuses (a system folder) is neither made nor
    // stored: the refusal is the error line, and the save can be tried again.
    void refusedRootLeavesNothing()
    {
        BuilderFixture f;
        const QStringList onDisk = foldersBelow(f.h);
        f.controller->setDraft(draftOf(studioDraft(QStringLiteral("/var/tmp/quimo-studio-never"))));
        f.controller->showStep(4);
        QSignalSpy finished(f.controller.get(), &ProjectBuilderController::passFinished);
        f.controller->save();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
        QCOMPARE(f.controller->rootToAllow(), QStringLiteral("/var/tmp/quimo-studio-never"));
        f.controller->allowRoot();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 15000);
        QVERIFY(f.controller->hasError());
        QVERIFY(!QFileInfo::exists(QStringLiteral("/var/tmp/quimo-studio-never")));
        QVERIFY(f.all<Project>().empty());
        QCOMPARE(foldersBelow(f.h), onDisk);
        QCOMPARE(f.holder.mode, QStringLiteral("projectBuilderStep4"));
    }
};

QTEST_GUILESS_MAIN(TestBuilderSave)
#include "tst_buildersave.moc"
