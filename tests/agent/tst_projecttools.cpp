/*
 * Sends create_project and add_rule calls to ProjectTools over a real store file and real folders
 * in a temporary home, then checks the answered JSON text, the disk and the stored rows. The tools
 * reach the store through a shared slot, while the checks read the same container directly, so an
 * answer can be held against what was really saved. The home has to exist before the store is
 * opened inside it, and the store has to be let go before the home is removed.
 */
#include "../files/FilesFixture.h"

#include "agent/ProjectTools.h"
#include "files/StoreFileServices.h"
#include "model/ContainerFactory.h"
#include "model/ModelContext.h"
#include "model/Project.h"
#include "model/Template.h"
#include "store/DataStore.h"

#include <QCoro/QCoroTask>

using namespace quimo;
using namespace quimo::agent;
using namespace quimo::test;

#include "ProjectToolCases.h"

class TestProjectTools : public QObject
{
    Q_OBJECT
private:
    // Declared first and so destroyed last of these members: the store file lies inside this home.
    std::unique_ptr<TempHome> m_home;
    std::shared_ptr<ModelContainer> m_container;
    // The tools find the container through this slot, so a test can empty the slot while
    // m_container stays open.
    std::shared_ptr<ProjectToolContainer> m_slot;
    QString h;

    QString run(const QString &name, const json &input, TurnProjectDraft *draft = nullptr)
    {
        // The temporary ProjectTools lives until the whole expression ends, so it outlasts the
        // wait. A new one is made for each call: what carries over between calls is the slot's
        // store and the draft, not the object.
        return QCoro::waitFor(ProjectTools(m_slot).execute(name, input, draft));
    }
    QString create(const QString &name = "Taxes")
    {
        // The first path has spaces around it and a trailing slash, yet the folder is expected on
        // disk as plain 2024. The second holds a {client} placeholder and is stored as a declared
        // path without being made on disk.
        return run("create_project",
                   json{{"complexity", 3},
                        {"complexity_reason", "Tax papers by year"},
                        {"name", toStd(name)},
                        {"parent_path", "~/Work"},
                        {"folders", json::array({json{{"path", " 2024/ "}, {"note", "this year"}},
                                                 json{{"path", "Clients/{client}"}, {"note", "one per client"}}})}});
    }
    std::optional<QUuid> projectNamed(const QString &name)
    {
        DataStore store(m_container);
        const auto id = QCoro::waitFor(store.projectId(name));
        // Two layers: the outer one says whether the store could answer, the inner one whether the
        // name was found. Both failures come back as nullopt.
        return id ? *id : std::nullopt;
    }
    // Upper case without braces is the spelling the exact answers use for an id.
    static QString idText(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

private slots:
    // Qt Test calls init and cleanup around each row of a table as well, so each row may create
    // Taxes or Existing anew.
    void init()
    {
        m_home = std::make_unique<TempHome>();
        h = m_home->home();
        mkdirs(H("Work"));
        // Exists but is not approved: the links and the adopted folder of later tests point here.
        mkdirs(H("Elsewhere"));
        touch(H("Work/file.txt"));
        approve({"~/Work"});
        StoreFileServices::install();
        m_container = ContainerFactory::makeContainer(m_home->path() + "/test.store");
        QVERIFY(m_container);
        m_slot = std::make_shared<ProjectToolContainer>(m_container);
    }
    void cleanup()
    {
        // The services are set through a static call and not held by a member, so resetting the
        // members would not take them out.
        DataStoreFileServices::install(nullptr);
        m_slot.reset();
        // The container goes before the home, since its store file lies there.
        m_container.reset();
        m_home.reset();
    }
    QString H(const QString &rel) const { return h + '/' + rel; }

    // Each input and its exact answer; "<ID>" stands for the new project's id.
    void createProjectAnswers_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("answer");
        for (const CreateCase &c : createProjectCases())
            QTest::newRow(c.name) << c.input << c.answer;
    }
    void createProjectAnswers()
    {
        QFETCH(QString, input);
        QFETCH(QString, answer);
        // One project is already stored when the case runs, so a case can also clash with it.
        QVERIFY(create("Existing").contains("\"created\""));
        const json parsedInput = json::parse(input.toStdString());
        const QString got = run("create_project", parsedInput);
        QVERIFY2(json::accept(got.toStdString()), qPrintable(got));
        if (answer.contains("<ID>")) {
            // Looked up by the trimmed name, so a case that pads its name with spaces still finds
            // its project.
            const QString name = fromStd(parsedInput["name"].get<std::string>()).trimmed();
            const auto id = projectNamed(name);
            QVERIFY(id);
            // The id is known only after the call, so it is filled in just before the exact
            // comparison.
            answer.replace("<ID>", idText(*id));
        } else {
            // An answer without an id has to leave no project named A behind.
            QCOMPARE(projectNamed("A"), std::nullopt);
        }
        QCOMPARE(got, answer);
    }

    void createdProjectOnDiskAndInTheStore()
    {
        QVERIFY(create().contains("\"created\""));
        QVERIFY(QFileInfo(H("Work/Taxes/2024")).isDir());
        QVERIFY(!QFileInfo::exists(H("Work/Taxes/Clients"))); // template folders are not made
        DataStore store(m_container);
        const auto declared = QCoro::waitFor(store.declaredFolderPaths(*projectNamed("Taxes")));
        QVERIFY(declared && declared->contains("Clients/{client}"));
        // A folder's note is stored under the one name every template uses.
        auto context = ModelContext::create(*m_container);
        const auto templates = (*context)->fetch<Template>();
        QVERIFY(templates && templates->size() == 1);
        const json structure = json::parse(templates->front().structureJson().toStdString());
        // The input key is note, but the stored key is description, and the check after this one
        // makes sure that note was not kept beside it.
        QCOMPARE(QString::fromStdString(structure["folders"][0].value("description", "")), QString("this year"));
        QVERIFY(!structure["folders"][0].contains("note"));
        // Fixed names pin fixed colours, a name beyond ASCII and the empty name included, so a
        // change in how names map to colours shows here.
        QCOMPARE(ProjectTools::projectColor("abc"), QString("#F97316"));
        QCOMPARE(ProjectTools::projectColor(QString::fromUtf8("\xc3\xa9")), QString("#34D399"));
        QCOMPARE(ProjectTools::projectColor(""), QString("#F87171"));
    }

    // Links inside the approved folder never carry a project's folders out
    // of it, and a project reached through a link is the project itself.
    void linksNeverCarryAProjectOut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("refusal");
        // Work/escape points to Elsewhere, so a project of that name would put its 2024 folder
        // there.
        QTest::newRow("the project's name is a link") << "escape" << "~/Work" << "2024"
                                                      << "Could not create the project folders";
        // Here the project folder is a real one, but out inside it is a link: out/new would be
        // made as Elsewhere/new.
        QTest::newRow("a folder below a link in an existing folder") << "Existing" << "~/Work" << "out/new"
                                                                     << "Could not create the project folders";
        // Alias points to Work/Taxes, so Second would really lie at Work/Taxes/Second, inside
        // another project.
        QTest::newRow("a second project through a link") << "Second" << "~/Work/Alias" << "2024"
                                                         << "would nest with the existing project 'Taxes'";
    }
    void linksNeverCarryAProjectOut()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QString, folder);
        QFETCH(QString, refusal);
        // Taxes comes first because the Alias link below points to its folder.
        QVERIFY(create().contains("\"created\""));
        // QFile::link takes the target first and the name of the new link second.
        QVERIFY(QFile::link(H("Elsewhere"), H("Work/escape")));
        mkdirs(H("Work/Existing"));
        QVERIFY(QFile::link(H("Elsewhere"), H("Work/Existing/out")));
        QVERIFY(QFile::link(H("Work/Taxes"), H("Work/Alias")));
        const QString got = run("create_project", json{{"complexity", 2},
                                                       {"complexity_reason", "r"},
                                                       {"name", toStd(name)},
                                                       {"parent_path", toStd(parent)},
                                                       {"folders", json::array({json{{"path", toStd(folder)},
                                                                                     {"note", "n"}}})}});
        QVERIFY2(got.startsWith("{\"error\"") && got.contains(refusal), qPrintable(got));
        // Elsewhere starts empty, so a single entry here would mean that a folder was made through
        // a link.
        QCOMPARE(QDir(H("Elsewhere")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(!QFileInfo::exists(H("Work/Taxes/Second")));
        QVERIFY(!projectNamed(name));
    }

    // The draft of the set-up flow lives with its turn: a failed call keeps
    // it for the next try, a successful one uses it up.
    void draftBelongsToTheTurn()
    {
        mkdirs(H("Elsewhere/Adopted"));
        // The checks below show which side wins: the draft's name, colour and adopted folder are
        // used, while its blank notes give way to the notes in the call.
        TurnProjectDraft draft(ProjectFlowDraft{"Mine", "#123456", H("Work"), H("Elsewhere/Adopted"), "  "});
        const json failing = {{"complexity", 2}, {"complexity_reason", "r"}, {"folders", json::array()}};
        QVERIFY(run("create_project", failing, &draft).startsWith("{\"error\""));
        QVERIFY(draft.current());
        // The draft overrides both this name and this parent path. The same call is sent again at
        // the end without a draft, and then /nowhere makes it fail.
        json call = {{"complexity", 2}, {"complexity_reason", "r"}, {"name", "Ignored"}, {"parent_path", "/nowhere"},
                     {"project_notes", "from the call"},
                     {"folders", json::array({json{{"path", "Inbox"}, {"note", "n"}}})}};
        const QString got = run("create_project", call, &draft);
        QVERIFY2(got.contains("\"root\": \"~/Elsewhere/Adopted\""), qPrintable(got)); // outside approval: the user chose it
        QVERIFY(!draft.current());
        auto context = *ModelContext::create(*m_container);
        const auto projects = context->fetch<Project>(FetchDescriptor()).value();
        const auto mine = std::find_if(projects.begin(), projects.end(), [](const Project &p) { return p.name() == "Mine"; });
        QVERIFY(mine != projects.end());
        QCOMPARE(mine->color(), QString("#123456"));
        QCOMPARE(mine->projectNotes(), QString("from the call"));
        // Without the draft the same call is judged on its own.
        QCOMPARE(run("create_project", call, &draft),
                 ProjectTools::error("create_project: parent_path must be an existing absolute folder path. Use the location from the user's brief."));
    }

    void addRuleAnswers_data()
    {
        QTest::addColumn<QString>("input"); // "<ID>": the project made in the test
        QTest::addColumn<int>("times");     // the same call made this often; the last answer counts
        QTest::addColumn<QString>("answer"); // ending in "*": a prefix
        for (const AddRuleCase &c : addRuleCases())
            QTest::newRow(c.name) << c.input << c.times << c.answer;
    }
    void addRuleAnswers()
    {
        QFETCH(QString, input);
        QFETCH(int, times);
        QFETCH(QString, answer);
        QVERIFY(create().contains("\"created\""));
        // The row cannot know the id of a project that is made anew for it, so the id is put in
        // here.
        input.replace("<ID>", idText(*projectNamed("Taxes")));
        QString got;
        for (int i = 0; i < times; ++i)
            got = run("add_rule", json::parse(input.toStdString()));
        QVERIFY2(json::accept(got.toStdString()), qPrintable(got));
        // chopped(1) takes off the star, so a row ending in it accepts any answer that starts with
        // the text before it.
        if (answer.endsWith('*'))
            QVERIFY2(got.startsWith(answer.chopped(1)), qPrintable(got));
        else
            QCOMPARE(got, answer);
    }

    void dispatch()
    {
        // Tool names are matched with their case, so a capital letter makes the name unknown.
        QCOMPARE(run("Add_rule", json::object()), ProjectTools::error("unknown tool Add_rule"));
        // The quote in the tool name has to come back escaped, or the answer would no longer be
        // valid JSON.
        QCOMPARE(run("add_rule \"", json::object()), QString("{\"error\": \"unknown tool add_rule \\\"\"}"));
        // With the slot empty, even an input without any fields is answered with the storage
        // error, so storage is checked before the input is.
        m_slot->set(nullptr);
        QCOMPARE(run("create_project", json::object()),
                 ProjectTools::error("Project storage is unavailable right now. Ask the user to reopen the chat tab and try again."));
    }
};

// Provides the QCoreApplication that the blocking waits need for their event loop.
QTEST_GUILESS_MAIN(TestProjectTools)
#include "tst_projecttools.moc"
