// The four steps of the Project Builder against the fake hosted service.

#include "BuilderFixture.h"

#include "ui/design/NameDisplay.h"

#include <QFileInfo>
#include <QTest>

using namespace quimo;
using namespace quimo::builderui;
using namespace quimo::test;

namespace {

// Replaces the pieces of an ordinary 200 reply with a single one that carries the whole body and
// the delay, so a test can act while the request is still open.
FakeReply late(const json &body, int delayMs)
{
    FakeReply reply = FakeReply::json(200, body);
    reply.pieces = QList<FakeReply::Piece>{{delayMs, reply.body}};
    return reply;
}

} // namespace

// Each test builds its own BuilderFixture, so no draft, store or scripted reply passes from one
// test to the next. A test scripts the service's replies, calls the controller as the wizard's
// pages would, and waits with QTRY macros, because passes finish only while the event loop runs.
// It then reads the result in three places: the mode in f.holder, the controller's draft, and the
// requests the fake service recorded.
class TestBuilderController : public QObject
{
    Q_OBJECT

    void waitIdle(BuilderFixture &f, int passes)
    {
        QSignalSpy finished(f.controller.get(), &ProjectBuilderController::passFinished);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), passes, 15000);
    }

private slots:
    // One run from the idea designs everything and lands on the review.
    void ideaRunsThreePassesAndShowsTheReview()
    {
        BuilderFixture f;
        f.scriptStudio("~/Work/Studio");
        f.controller->open();
        QCOMPARE(f.holder.mode, QStringLiteral("projectBuilderStep1"));
        // The spaces around the idea are deliberate: the folder_pass body below must hold them, so
        // the idea is sent untrimmed.
        f.controller->setIdea(QStringLiteral(" a studio "));
        f.controller->continueFromIdea();
        QTRY_COMPARE_WITH_TIMEOUT(f.holder.mode, QStringLiteral("projectBuilderStep4"), 15000);
        const ProjectBuilderDraft &d = f.controller->draft();
        QVERIFY(d.folderPass && d.rulesPass && d.draft);
        QCOMPARE(d.projectName, QStringLiteral("Studio"));
        QCOMPARE(d.templateKindRaw, QStringLiteral("hybrid"));
        QCOMPARE(d.totalElapsedMs, 60.0);
        // QCOMPARE compares doubles with a relative tolerance, so a sum of parts that have no
        // exact binary form still matches 0.03.
        QCOMPARE(d.totalCostUsd, 0.03);
        QVERIFY(f.requestBody("folder_pass") == json({{"idea", " a studio "}}));
        // No question was answered in this run, yet apply must carry both answer objects and the
        // addendum list as empty values. The rules pass goes along exactly as the service gave it.
        const json apply = f.requestBody("apply");
        QVERIFY(apply["folder_answers"] == json::object());
        QVERIFY(apply["rules_answers"] == json::object());
        QVERIFY(apply["addendums"] == json::array());
        QVERIFY(apply["rules_pass"] == studioRulesPass());
        QCOMPARE(f.controller->planFolders()->count(), 4);
        // The template's name is expected in its NameDisplay::markup form, as the sentence is
        // markup and a raw name could change how it renders.
        QVERIFY(f.controller->onSaveMarkup().contains(QStringLiteral("<b>") + NameDisplay::markup(QStringLiteral("client")) + QStringLiteral("</b>")));
    }

    // Steps two and three run their passes with the answers given.
    void questionStepsSendTheAnswers()
    {
        BuilderFixture f;
        f.scriptStudio("~/Work/Studio");
        // The addendum is answered with a question whose wording sits in card_text, not in
        // question; the check on "Which year?" further down shows that it is read from there.
        f.script("addendum", {FakeReply::json(200, builderMetrics({{"kind", "question"}, {"id", "extra"}, {"card_text", "Which year?"}}))});
        ProjectBuilderDraft start;
        start.idea = QStringLiteral("studio");
        // A folder pass placed straight into the draft lets step two open without a request for
        // it.
        start.folderPass = jsonValue(studioFolderPass());
        f.controller->setDraft(start);
        f.controller->showStep(2);
        QCOMPARE(f.controller->folderQuestions().size(), 2);
        QVERIFY(!f.controller->folderAnswersComplete());
        // The first argument is the step, which decides where an answer is sent: answers of step 2
        // go out as folder_answers, those of step 3 as rules_answers. Within a step they are keyed
        // by question id.
        f.controller->setAnswer(2, QStringLiteral("split"), QStringLiteral("No"));
        f.controller->setAnswer(2, QStringLiteral("name"), QStringLiteral("Studio"));
        QVERIFY(f.controller->folderAnswersComplete());
        f.controller->continueToRules();
        QTRY_COMPARE_WITH_TIMEOUT(f.holder.mode, QStringLiteral("projectBuilderStep3"), 15000);
        // JSON objects compare by key and value, so the order in which the answers were given
        // doesn't matter.
        QVERIFY(f.requestBody("rules_pass")["folder_answers"] == json({{"split", "No"}, {"name", "Studio"}}));
        QCOMPARE(f.controller->lockedPlan()->count(), 3);
        QCOMPARE(f.controller->lockedPlanSummary(), QStringLiteral("3 folders \u00b7 rules below are decided, questions fill the gaps"));

        f.controller->addAddendum(QStringLiteral("also by year"));
        // The rules pass brought one question and the addendum adds the second at the end of the
        // list. The wizard stays on step three, so the list's size is what shows that the answer
        // came in.
        QTRY_COMPARE_WITH_TIMEOUT(f.controller->rulesQuestions().size(), 2, 15000);
        QCOMPARE(f.controller->rulesQuestions().last().toMap().value("question").toString(), QStringLiteral("Which year?"));
        QCOMPARE(f.holder.mode, QStringLiteral("projectBuilderStep3"));
        f.controller->setAnswer(3, QStringLiteral("kw"), QStringLiteral("acme"));
        f.controller->setAnswer(3, QStringLiteral("extra"), QStringLiteral("2024"));
        f.controller->buildDraft();
        QTRY_COMPARE_WITH_TIMEOUT(f.holder.mode, QStringLiteral("projectBuilderStep4"), 15000);
        const json apply = f.requestBody("apply");
        // The addendum's own question is answered like the others, under its id "extra", and the
        // addendum itself is still sent in its own list.
        QVERIFY(apply["rules_answers"] == json({{"kw", "acme"}, {"extra", "2024"}}));
        QCOMPARE(apply["addendums"].size(), 1u);

        json revised = studioDraft("~/Work/Studio", {"Only"});
        // A revised draft without a name must leave the project's name alone: the folders shrink
        // to one while projectName stays "Studio".
        revised.erase("name");
        f.script("revise", {FakeReply::json(200, builderMetrics({{"draft", revised}}))});
        f.controller->revise(QStringLiteral("fewer folders"));
        QTRY_COMPARE_WITH_TIMEOUT(f.controller->planFolders()->count(), 1, 15000);
        QCOMPARE(f.controller->draft().projectName, QStringLiteral("Studio"));
        QVERIFY(f.requestBody("revise")["message"] == json("fewer folders"));
    }

    // The failing pass differs by row, so that a failure is met with nothing, one or two good
    // answers before it. In the apply row the folder and rules passes have both succeeded, and the
    // draft must still end up holding neither.
    void failedPass_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("folder pass 500") << "folder_pass" << FakeReply::text(500, "down", "application/json")
                                         << "Quimo hit a snag. Try again.";
        // The status is 200 and the body is valid JSON, but the payload is a number, so this is a
        // failure to decode and has other words than an HTTP error.
        QTest::newRow("rules pass garbage") << "rules_pass" << FakeReply::text(200, "{\"payload\":1}", "application/json")
                                            << "Got an unexpected response. Try again or open a bug report.";
        QTest::newRow("apply 429") << "apply" << FakeReply::text(429, {}, "application/json") << "Quimo hit a snag. Try again.";
        QTest::newRow("folder pass, the connection dropped") << "folder_pass" << FakeReply::drop() << kDroppedBeforeAnswerWords;
    }
    // A failed pass stores none of the run's answers and stays on step one.
    void failedPass()
    {
        QFETCH(QString, failing);
        QFETCH(FakeReply, reply);
        QFETCH(QString, error);
        BuilderFixture f;
        f.scriptStudio("~/Work/Studio");
        // Scripted after the full set of good replies, so that just this one pass fails and the
        // passes before it still succeed.
        f.script(failing, {reply});
        f.controller->open();
        f.controller->setIdea(QStringLiteral("studio"));
        f.controller->continueFromIdea();
        // On a failure the mode doesn't change, so the error text is the thing to wait for.
        QTRY_COMPARE_WITH_TIMEOUT(f.controller->lastError(), error, 15000);
        QCOMPARE(f.holder.mode, QStringLiteral("projectBuilderStep1"));
        QVERIFY(!f.controller->draft().folderPass && !f.controller->draft().rulesPass && !f.controller->draft().draft);
        // Against 0.0 the tolerance of QCOMPARE shrinks to nothing, so even a small time left over
        // from a pass that succeeded would fail here.
        QCOMPARE(f.controller->draft().totalElapsedMs, 0.0);
        // The next attempt clears the line as it starts.
        f.scriptStudio("~/Work/Studio");
        f.controller->continueFromIdea();
        // Read directly after the call, with no event loop in between: the old error must be gone
        // before continueFromIdea returns. The idea isn't set again, so it has to survive the
        // failure.
        QVERIFY(!f.controller->hasError());
        QTRY_COMPARE_WITH_TIMEOUT(f.holder.mode, QStringLiteral("projectBuilderStep4"), 15000);
    }

    // A damaged keychain file that keeps the credential from being read is
    // named, with what to do, and nothing is sent.
    void aDamagedKeychainIsNamed()
    {
        BuilderFixture f;
        // The damage is done before the wizard opens, so it is in place by the time the run needs
        // the credential.
        damageKeychain(f.bed.home);
        f.controller->open();
        f.controller->setIdea(QStringLiteral("studio"));
        f.controller->continueFromIdea();
        QTRY_COMPARE_WITH_TIMEOUT(f.controller->lastError(), kDamagedKeychainWords, 15000);
        QCOMPARE(f.holder.mode, QStringLiteral("projectBuilderStep1"));
        QVERIFY(f.bed.service->requests().isEmpty());
    }

    // Steps called without the results they build on are refused at once, which is why the errors
    // are compared without waiting and no request may be recorded.
    void missingEarlierResults()
    {
        BuilderFixture f;
        f.controller->continueToRules();
        QCOMPARE(f.controller->lastError(), QStringLiteral("Lost the folder draft \u2014 start over."));
        ProjectBuilderDraft d;
        // An empty object counts as a folder pass that is present, so buildDraft gets past that
        // check and stops at the absent rules pass.
        d.folderPass = JSONValue::object();
        f.controller->setDraft(d);
        f.controller->buildDraft();
        QCOMPARE(f.controller->lastError(), QStringLiteral("Lost an earlier draft \u2014 start over."));
        f.controller->revise(QStringLiteral("x"));
        // With no draft to revise, the call sends nothing and reports nothing, but it does clear
        // the error left by buildDraft.
        QVERIFY(!f.controller->hasError());
        QVERIFY(f.bed.service->requests().isEmpty());
    }

    void lateAnswer_data()
    {
        QTest::addColumn<bool>("byClose");
        QTest::newRow("closed") << true;
        QTest::newRow("surface changed elsewhere") << false;
    }
    // An answer arriving after the wizard was left is dropped: the wizard
    // stays closed and the draft keeps what the user did since.
    void lateAnswer()
    {
        QFETCH(bool, byClose);
        BuilderFixture f;
        f.scriptStudio("~/Work/Studio");
        // The 600 ms keep the folder pass unanswered while the wizard is left below.
        f.script("folder_pass", {late(builderMetrics({{"payload", studioFolderPass()}}), 600)});
        f.controller->open();
        f.controller->setIdea(QStringLiteral("studio"));
        // The spy must exist before the run starts, since it counts only signals sent after its
        // creation.
        QSignalSpy finished(f.controller.get(), &ProjectBuilderController::passFinished);
        f.controller->continueFromIdea();
        if (byClose)
            f.controller->close();
        else
            f.holder.set(QStringLiteral("emptyChat"));
        // An abandoned run still reports its end once. Without this wait the checks below could
        // pass simply because nothing had happened yet.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
        QCOMPARE(f.holder.mode, QStringLiteral("emptyChat"));
        QVERIFY(!f.controller->draft().folderPass);
        QVERIFY(!f.controller->draft().draft);
        // Dropping the answer must also end the run: the next pass may not be requested.
        QCOMPARE(f.bed.service->requestCount(QStringLiteral("/v2/project-builder/rules_pass")), 0);
    }

    // The review's list of projects to add to shows how many rules each has.
    void existingProjectsShowTheirRuleCounts()
    {
        BuilderFixture f;
        {
            auto context = ModelContext::create(*f.container);
            // The first entry spells out std::pair because the element type is deduced from it;
            // the bare braces after it convert to that type. The counts 2, 1 and 0 cover the
            // plural, the singular and a project without rules.
            for (const auto &[name, rules] : {std::pair{"Alpha", 2}, {"Beta", 1}, {"Gamma", 0}}) {
                Project project(QUuid::createUuid(), name, QStringLiteral("#60A5FA"), f.H(QStringLiteral("Work/") + name), QString(), true,
                                false, Instant::now(), Instant::now());
                (*context)->insert(project);
                for (int r = 0; r < rules; ++r) {
                    FileRule::Init init;
                    init.id = QUuid::createUuid();
                    init.type = RuleType::folderNote;
                    init.targetFolder = QStringLiteral("Folder %1").arg(r);
                    init.project = project;
                    (*context)->insert(FileRule(init));
                }
            }
            // The rows must be saved, and this context gone with its block, before the controller
            // reads the projects through the store.
            QVERIFY((*context)->save());
        }
        f.controller->showStep(4);
        QStringList shown;
        for (const QVariant &row : f.controller->existingProjects())
            shown << row.toMap().value("name").toString() + ": " + row.toMap().value("rules").toString();
        QCOMPARE(shown, (QStringList{"Alpha: 2 rules", "Beta: 1 rule", "Gamma: 0 rules"}));
    }

    // A plan of 2,000 folders goes through the review and the save whole.
    void largePlan()
    {
        BuilderFixture f;
        QStringList paths;
        // Each area adds itself and 49 parts, so 40 * (1 + 49) = 2000 paths, with every parent
        // listed ahead of its children.
        for (int i = 0; i < 40; ++i) {
            paths << QStringLiteral("Area %1").arg(i);
            for (int j = 0; j < 49; ++j)
                paths << QStringLiteral("Area %1/Part %2").arg(i).arg(j);
        }
        QCOMPARE(paths.size(), 2000);
        f.script("revise", {FakeReply::json(200, builderMetrics({{"draft", studioDraft("~/Work/Big", paths)}}))});
        ProjectBuilderDraft d;
        // A draft of one folder gives revise something to work on, and makes the change from 1 row
        // to 2,000 a clear sign that the answer was taken.
        d.takeDraft(jsonValue(studioDraft("~/Work/Big", {"Seed"})));
        f.controller->setDraft(d);
        f.controller->showStep(4);
        f.controller->revise(QStringLiteral("much bigger"));
        QTRY_COMPARE_WITH_TIMEOUT(f.controller->planFolders()->count(), 2000, 15000);
        // Row 1 is "Area 0/Part 0". Its area isn't the last of the 40, so the vertical line runs
        // on beside it, and it isn't the last of its 49 parts, so it gets a tee and not a corner.
        QCOMPARE(f.controller->planFolders()->rows().at(1).prefix, QStringLiteral("\u2502   \u251c\u2500\u2500 "));
        f.controller->save();
        QTRY_COMPARE_WITH_TIMEOUT(f.holder.mode, QStringLiteral("emptyChat"), 60000);
        QVERIFY(!f.controller->hasError());
        QCOMPARE(f.all<Project>().size(), 1u);
        // The opening quote in the search text matters: it keeps the key "root_path" out of the
        // count, leaving one hit per folder.
        QCOMPARE(f.all<Template>().front().structureJson().count(QStringLiteral("\"path\"")), 2000);
        // Every folder of the plan is made, and each keeps its note and file types.
        QCOMPARE(QDir(f.H("Work/Big")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 40);
        QVERIFY(QFileInfo(f.H("Work/Big/Area 39/Part 48")).isDir());
        // Two rules per folder, the note and the file types: 2 * 2000.
        QCOMPARE(f.all<FileRule>().size(), 4000u);
        QVERIFY(!f.controller->draft().draft);
    }
};

// Runs on a QCoreApplication, which gives the passes their event loop without needing a display.
// The .moc include below is required because the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(TestBuilderController)
#include "tst_buildercontroller.moc"
