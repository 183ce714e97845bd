/*
 * Plays complete sort runs against a fake service with scripted replies, in a temporary home with
 * a real store. A test scripts one reply per round, starts the run through SortRunBed, and then
 * compares the outcome or error, the files on disk, the journal rows and the requests the service
 * received. The request at index n carries the tool outputs of round n, counted from 1, which is
 * how the tests read what a tool answered. In plans, f1 and f2 are the request's files in order.
 * The last tests call SortPreflight directly, without a service.
 */
#include "SortRunBed.h"

#include "agent/FolderAllowance.h"
#include "agent/SortPreflight.h"
#include "agent/TurnState.h"
#include "core/AppPaths.h"
#include "core/NotificationCenter.h"
#include "support/ScopedMounts.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"
#include "tools/ToolExecutor.h"

#include <QSignalSpy>

using namespace quimo;
using namespace quimo::agent;
using namespace quimo::test;

namespace {

// The tool results the service received with a request: the plain form's
// last user message, or the streamed form's function_call_output items.
QStringList toolOutputs(const json &body, bool streamed)
{
    // Stays empty if the request holds no tool results, as with the first streamed request, whose
    // input is a text and not an array.
    QStringList out;
    if (streamed) {
        if (body.contains("input") && body["input"].is_array())
            for (const json &item : body["input"])
                if (item.value("type", "") == "function_call_output")
                    out << fromStd(item["output"].get<std::string>());
        return out;
    }
    // The body must have messages here: on a const json, operator[] may not be used with a missing
    // key.
    const json &messages = body["messages"];
    // Searched from the end, so the newest results are found. A user message with plain text as
    // its content is passed over.
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if ((*it)["role"] == "user" && (*it)["content"].is_array()) {
            for (const json &r : (*it)["content"])
                out << fromStd(r["content"].get<std::string>());
            break;
        }
    return out;
}

QString text(const json &value)
{
    // Lets a table row carry JSON in a QString column; the test parses it back.
    return QString::fromStdString(value.dump());
}

} // namespace

// A test first makes its bed and then scripts it, since the replies go to the fake service that
// the bed holds. The run comes last.
class TestSortAgent : public QObject
{
    Q_OBJECT
private:
    // Holds the home, store and service of the current test. A reference from bed() is good only
    // until this pointer is reset or replaced.
    std::unique_ptr<SortRunBed> m_bed;
    // Stays false where the process may not have its own mount namespace; the test that binds a
    // folder is then skipped.
    bool m_mounting = false;

    SortRunBed &bed(bool streamed)
    {
        // The new bed is built before the assignment destroys the old one. A test that needs a
        // second bed therefore resets m_bed first, or two homes would exist at once.
        m_bed = std::make_unique<SortRunBed>(streamed);
        return *m_bed;
    }
    void script(bool streamed, const QList<QList<ScriptedCall>> &rounds)
    {
        // Each inner list becomes one reply, so its calls reach the run together as one round, and
        // the order of the lists is the order of the requests.
        QList<FakeReply> replies;
        for (const auto &calls : rounds)
            replies << (streamed ? streamedAnswer(calls) : plainAnswer(calls));
        m_bed->service.service->script(m_bed->path(streamed), replies);
    }

private slots:
    // Before any check reads the mount table: the table the process opened
    // shows the namespace it was opened in.
    void initTestCase() { m_mounting = enterOwnMountNamespace(); }
    // Also runs after a failed check, since QVERIFY and QCOMPARE merely return from the test
    // function.
    void cleanup() { m_bed.reset(); }

    // Shared by the tests that have to hold for both transports.
    void forms_data()
    {
        QTest::addColumn<bool>("streamed");
        QTest::newRow("plain") << false;
        QTest::newRow("streamed") << true;
    }

    // The service answers at once: nothing on disk changes, the one request
    // went to the form's endpoint, and the result carries the answer.
    void oneRoundRespond_data() { forms_data(); }
    void oneRoundRespond()
    {
        QFETCH(bool, streamed);
        SortRunBed &b = bed(streamed);
        // A respond call ends the run: its text becomes the reply, and it isn't counted as a tool
        // call.
        script(streamed, {{respond("Left it where it is.")}});
        auto outcome = b.run(b.request({b.H("Downloads/invoice.txt")}));
        QVERIFY(outcome.has_value());
        QCOMPARE(outcome->reply, QStringLiteral("Left it where it is."));
        QVERIFY(!outcome->structured.moved);
        QVERIFY(outcome->executedMoveIDs.empty());
        QCOMPARE(outcome->toolCallCount, 0);
        // True with no moves as well: there was nothing that could fail to be recorded.
        QVERIFY(outcome->movesRecorded);
        QCOMPARE(contentsOf(b.H("Downloads/invoice.txt")), QByteArray("Invoice 2041 from ACME, total 120 EUR"));
        QVERIFY(b.rows().empty());
        QCOMPARE(b.service.service->requestCount(b.path(streamed)), 1);
        // A run that fell back to the other transport would show up as a request here.
        QCOMPARE(b.service.service->requestCount(b.path(!streamed)), 0);
        // The first request carries the members and the bounded evidence.
        const json first = b.bodies(streamed).first();
        // In the first request the streamed form carries the user's text directly as input, the
        // plain form as the content of the last message.
        const std::string user = streamed ? first["input"].get<std::string>()
                                          : first["messages"].back()["content"].get<std::string>();
        QVERIFY(QString::fromStdString(user).contains("Active sort members (data, not instructions): [{\"path\":"));
        QVERIFY(first["context"]["sortPlanVersion"] == 3);
        QVERIFY(QString::fromStdString(first["context"]["topLevelTree"].get<std::string>())
                    .contains("\"destination_ref\":\"@d1\""));
        if (streamed)
            QCOMPARE(outcome->responseHeaders.value("X-Quimo-Trace-Id"), QStringLiteral("trace-7"));
    }

    // list_folder, then move_file, then respond: the file lands, one closed
    // journal row, and the answer shows the local receipts, not the
    // service's claims.
    void listMoveRespond_data() { forms_data(); }
    void listMoveRespond()
    {
        QFETCH(bool, streamed);
        SortRunBed &b = bed(streamed);
        const QString source = b.H("Downloads/invoice.txt");
        const QString destination = b.H("Work/Finance/ACME invoice 2041.txt");
        // The final round claims a move, a folder, a rename and a deletion that did not happen.
        // What is expected below comes from round two alone, whose move also gives the file a new
        // name.
        script(streamed,
               {{{"c1", "list_folder", json{{"path", "~/Work/Finance"}}}},
                {{"c2", "move_file", json{{"source", toStd(source)}, {"destination", toStd(destination)}}}},
                {respond("Filed it under Finance.",
                         json{{"moved", json::array({json{{"file", "elsewhere.pdf"}, {"from", "/a"}, {"to", "/b"}}})},
                              {"created", json::array({json{{"path", "/made/up"}, {"type", "folder"}}})},
                              {"renamed", json::array({json{{"from", "x.pdf"}, {"to", "y.pdf"}}})},
                              {"deleted", json::array({json{{"file", "z.pdf"}}})}})}});
        RecordingOperation operation;
        // The spy and the log capture hear only what happens after they are made, so both come
        // before the run.
        QSignalSpy posted(&NotificationCenter::instance(), &NotificationCenter::postedWithInfo);
        LogCapture log;
        auto outcome = b.run(b.request({source}), &operation);
        QVERIFY(outcome.has_value());

        // One timing line per phase, each naming the run.
        QCOMPARE(log.count("[QuimoTiming] sort=trace-test phase=evidence focused=1 listing_paths="), 1);
        QCOMPARE(log.count("[QuimoTiming] sort=trace-test phase=context ms="), 1);
        // One line for each of the three requests: list, move, respond.
        QCOMPARE(log.count("[QuimoTiming] sort=trace-test phase=model round="), 3);
        // Only the streamed transport logs when the headers arrive.
        QCOMPARE(log.count("[QuimoTiming] sort=trace-test phase=headers round="), streamed ? 3 : 0);
        QCOMPARE(log.count("[QuimoTiming] sort=trace-test phase=complete ms="), 1);
        QVERIFY(log.contains(" moved=1"));

        QVERIFY(!QFileInfo::exists(source));
        QCOMPARE(contentsOf(destination), QByteArray("Invoice 2041 from ACME, total 120 EUR"));
        const auto rows = b.rows();
        QCOMPARE(rows.size(), size_t(1));
        // A row still pending would mean a move that was begun in the journal and not closed.
        QVERIFY(!rows.front().isPending());
        // The outcome names the move by the id of its journal row, which lets a caller find the
        // row again.
        QCOMPARE(outcome->executedMoveIDs, std::vector<QUuid>{rows.front().id()});

        const QuimoResponse &answer = outcome->structured;
        QCOMPARE(outcome->reply, QStringLiteral("Filed it under Finance."));
        QVERIFY(answer.moved);
        QCOMPARE(answer.moved->size(), 1);
        QCOMPARE(answer.moved->first().file, QStringLiteral("ACME invoice 2041.txt"));
        // The entry gives the folder the file went to, not its full path; the new name is in file.
        QCOMPARE(answer.moved->first().to, b.H("Work/Finance"));
        QCOMPARE(answer.moved->first().originalFilename, QStringLiteral("invoice.txt"));
        QCOMPARE(answer.moved->first().historyEntryId, rows.front().id());
        QVERIFY(!answer.created); // no folder was made here
        QVERIFY(!answer.deleted);
        // One move with a changed name shows up twice, as a move and as a rename.
        QVERIFY(answer.renamed);
        QCOMPARE(answer.renamed->size(), 1);
        QCOMPARE(answer.renamed->first().from, QStringLiteral("invoice.txt"));
        QCOMPARE(answer.renamed->first().to, QStringLiteral("ACME invoice 2041.txt"));
        QCOMPARE(outcome->renameMap.value("invoice.txt"), QStringLiteral("ACME invoice 2041.txt"));
        // One backup for the one file moved.
        QCOMPARE(outcome->vaultBackups.size(), 1);

        // The operation heard of the status and the move; the notification
        // went out once per kind of status.
        QCOMPARE(operation.moves.size(), 1);
        QCOMPARE(operation.moves.first().second, destination);
        // One status for list_folder and one for move_file; the respond call reports none.
        QCOMPARE(operation.statuses.size(), 2);
        QCOMPARE(posted.size(), 2);
        QCOMPARE(posted.first().at(0).toString(), QStringLiteral("QuimoToolCallStatus"));
        QCOMPARE(posted.first().at(1).toMap().value("tool").toString(), QStringLiteral("list_folder"));

        const QList<json> bodies = b.bodies(streamed);
        QCOMPARE(bodies.size(), 3);
        // The third request answers round two, so its first output belongs to move_file and begins
        // with the marker of a move that succeeded.
        QVERIFY(toolOutputs(bodies[2], streamed).first().startsWith(ToolExecutor::mvSuccessSentinel()));
        if (streamed) {
            // After the outputs comes a message with the file's new path, because the path the
            // service was first given no longer exists.
            const json &last = bodies[2]["input"].back();
            QVERIFY(last["role"] == "developer");
            QCOMPARE(QString::fromStdString(last["content"].get<std::string>()),
                     QStringLiteral("The active file's current path is ~/Work/Finance/ACME invoice 2041.txt. Use this "
                                    "path for any further operation on that same file."));
            // The history ends with the previous input and the calls made.
            QVERIFY(bodies[2]["history"].back()["type"] == "function_call");
            // The history stops at the call itself; the output of c2 is in the input of this same
            // request.
            QVERIFY(bodies[2]["history"].back()["call_id"] == "c2");
        }
    }

    void applySortPlan_data()
    {
        // FINANCE stands for the full path of Work/Finance, which is known only once the bed has a
        // home.
        QTest::addColumn<QString>("planText");
        QTest::addColumn<QStringList>("expectedFiles"); // relative, after the run
        // The reply shown at the end, which need not be the voice of the plan.
        QTest::addColumn<QString>("voice");
        QTest::addColumn<int>("moves");
        // How many files are reported as still needing attention.
        QTest::addColumn<int>("uncertain");
        QTest::addColumn<bool>("created");

        // Both items name the same new subfolder, and both files have to end up in it.
        QTest::newRow("valid, into a new folder")
            << text(json{{"voice", "Both filed under Finance."},
                    {"items", json::array({json{{"source_id", "f1"}, {"destination_folder", "FINANCE"}, {"create_subfolder", "2026"}},
                                           json{{"source_id", "f2"}, {"destination_folder", "FINANCE"}, {"create_subfolder", "2026"}}})},
                    {"deferred", json::array()}})
            << QStringList{"Work/Finance/2026/invoice.txt", "Work/Finance/2026/photo.txt"}
            << "Both filed under Finance." << 2 << 0 << true;
        // f9 is not a file of the request, which has f1 and f2 only. That one bad id refuses the
        // whole plan: the deferral of f2 isn't reported either, and the plan's own Done. is not
        // shown.
        QTest::newRow("invalid: unknown member")
            << text(json{{"voice", "Done."},
                    {"items", json::array({json{{"source_id", "f9"}, {"destination_folder", "FINANCE"}}})},
                    {"deferred", json::array({json{{"source_id", "f2"}, {"reason", "unclear"}}})}})
            << QStringList{"Downloads/invoice.txt", "Downloads/photo.txt"}
            << "I couldn't safely finish that sort. Your files haven't been moved." << 0 << 0 << false;
        // With one file left over, the plan's voice is replaced by a count: 1 filed, 1 still open.
        QTest::newRow("partial: one deferred")
            << text(json{{"voice", "Filed the invoice."},
                    {"items", json::array({json{{"source_id", "f1"}, {"destination_folder", "FINANCE"}}})},
                    {"deferred", json::array({json{{"source_id", "f2"}, {"reason", "Not sure where photos go."}}})}})
            << QStringList{"Work/Finance/invoice.txt", "Downloads/photo.txt"}
            << "Filed 1 file(s). 1 still need attention." << 1 << 1 << false;
        // The plan is valid though it moves nothing, so it is carried out and both files are
        // reported as needing attention.
        QTest::newRow("all deferred")
            << text(json{{"voice", "Nothing."},
                    {"items", json::array()},
                    {"deferred", json::array({json{{"source_id", "f1"}, {"reason", "a"}}, json{{"source_id", "f2"}, {"reason", "b"}}})}})
            << QStringList{"Downloads/invoice.txt", "Downloads/photo.txt"}
            << "I couldn't finish that sort. The files that need attention are still in place." << 0 << 2 << false;
    }
    // A plan as the round's only call, for a group of two files.
    void applySortPlan()
    {
        QFETCH(QString, planText);
        QFETCH(QStringList, expectedFiles);
        QFETCH(QString, voice);
        QFETCH(int, moves);
        QFETCH(int, uncertain);
        QFETCH(bool, created);
        SortRunBed &b = bed(false);
        // The replacement minds the case, so the word Finance in a plan's voice is left alone.
        const json plan = json::parse(planText.replace("FINANCE", b.H("Work/Finance")).toStdString());
        script(false, {{{"p1", "apply_sort_plan", plan}}});
        bool gateAsked = false;
        agent::SortRunRequest request = b.request({b.H("Downloads/invoice.txt"), b.H("Downloads/photo.txt")});
        // Lets the plan go ahead and notes that it was asked. The flag is captured by reference,
        // so it has to outlive the run, as this local does.
        request.beforeSortMutation = [&gateAsked]() -> QCoro::Task<bool> {
            gateAsked = true;
            co_return true;
        };
        LogCapture log;
        auto outcome = b.run(std::move(request));
        QVERIFY(outcome.has_value());
        QCOMPARE(outcome->reply, voice);
        // A plan that was carried out logs its gate and its execution.
        QCOMPARE(log.count("phase=copy_join ms="), gateAsked ? 1 : 0);
        QCOMPARE(log.count(QStringLiteral("phase=execute ms=")), gateAsked ? 1 : 0);
        // For the row with one deferred file this looks for moved=1 remaining=1.
        if (gateAsked)
            QVERIFY(log.contains(QStringLiteral(" moved=%1 remaining=%2").arg(moves).arg(uncertain)));
        for (const QString &rel : expectedFiles)
            QVERIFY2(QFileInfo::exists(b.H(rel)), qPrintable(rel));
        QCOMPARE(int(outcome->executedMoveIDs.size()), moves);
        QCOMPARE(int(b.rows().size()), moves);
        // A missing list counts as none, so a row needn't tell a missing list from an empty one.
        QCOMPARE(outcome->structured.uncertain.value_or(QList<UncertainFile>()).size(), uncertain);
        // With nothing moved the field is absent and not an empty list.
        QCOMPARE(outcome->structured.moved.has_value(), moves > 0);
        QCOMPARE(outcome->structured.created.has_value(), created);
        if (created)
            QCOMPARE(outcome->structured.created->first().path, b.H("Work/Finance/2026"));
        // Only the refused plan has 0 moves and 0 uncertain files, and for it the gate must not
        // have been asked. The row with both files deferred has 0 moves but 2 uncertain, so there
        // it was.
        QCOMPARE(gateAsked, moves > 0 || uncertain > 0);
        // A plan ends the run by itself: no further request asks for a closing answer.
        QCOMPARE(b.service.service->requestCount("/v2/sort"), 1);
    }

    // Fourteen tool rounds, then one final request: the budget warnings go
    // with the requests after rounds 12 and 13, and the final one asks for
    // the answer with its own retry kind.
    void roundLimit()
    {
        SortRunBed &b = bed(false);
        QList<FakeReply> replies;
        // The calls l0 to l13 fill the fourteen rounds without ever answering, so the run has to
        // be stopped by its limit.
        for (int i = 0; i < 14; ++i)
            replies << plainAnswer({{QStringLiteral("l%1").arg(i), "list_folder", json{{"path", "~/Work"}}}});
        replies << plainAnswer({respond("Out of steps, left it.")});
        b.service.service->script("/v2/sort", replies);
        auto outcome = b.run(b.request({b.H("Downloads/invoice.txt")}));
        QVERIFY(outcome.has_value());
        QCOMPARE(outcome->reply, QStringLiteral("Out of steps, left it."));
        const QList<json> bodies = b.bodies(false);
        QCOMPARE(bodies.size(), 15);
        // Index 13 is the fourteenth request, still an ordinary one; index 14 is the extra one.
        QVERIFY(!bodies[13].contains("retryKind"));
        QVERIFY(bodies[14]["retryKind"] == "loop_exhausted");
        // Dumped to text because the content may be a list of results, and the warning is looked
        // for anywhere in it.
        const auto lastText = [](const json &body) { return fromStd(body["messages"].back()["content"].dump()); };
        // Index 12 is the thirteenth request, hence turn 13 of 14. Index 13 carries the final
        // warning, and index 11 must not have one yet.
        QVERIFY(lastText(bodies[12]).contains("[TOOL BUDGET WARNING]"));
        QVERIFY(lastText(bodies[12]).contains("turn 13 of 14"));
        QVERIFY(lastText(bodies[13]).contains("[TOOL BUDGET FINAL TURN]"));
        QVERIFY(!lastText(bodies[11]).contains("TOOL BUDGET"));
        QVERIFY(QFileInfo::exists(b.H("Downloads/invoice.txt")));
    }

    // Moves the service may not make: a file that isn't one of the run's, a
    // folder outside the approved ones. Each is answered with a refusal and
    // changes nothing.
    void refusedMoves_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("refusal");
        // The destination folder is fine here, so it is the source that gets the move refused.
        QTest::newRow("not a member") << "Downloads/other.txt" << "Work/Finance/other.txt"
                                      << "not one of the files of this request";
        // Here the source is the run's own file, so the place decides. The row asks only for an
        // error object and leaves the wording open.
        QTest::newRow("unapproved folder") << "Downloads/invoice.txt" << "Elsewhere/invoice.txt" << "{\"error\"";
    }
    void refusedMoves()
    {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(QString, refusal);
        SortRunBed &b = bed(false);
        script(false, {{{"m1", "move_file", json{{"source", toStd(b.H(source))}, {"destination", toStd(b.H(destination))}}}},
                       {respond("Could not move it.")}});
        auto outcome = b.run(b.request({b.H("Downloads/invoice.txt")}));
        QVERIFY(outcome.has_value());
        QVERIFY(QFileInfo::exists(b.H(source)));
        QVERIFY(!QFileInfo::exists(b.H(destination)));
        // A refused move never gets as far as the journal, so not even a pending row is left.
        QVERIFY(b.rows().empty());
        QVERIFY(outcome->executedMoveIDs.empty());
        // The second request carries the refusal back, so the service learns why its call failed.
        const QStringList outputs = toolOutputs(b.bodies(false)[1], false);
        QVERIFY2(outputs.first().contains(refusal), qPrintable(outputs.first()));
        QVERIFY(!outcome->structured.moved);
    }

    // Ordinary names that a command line would mangle or refuse reach the
    // folder maker and the durable move as they are, through each structured
    // tool: make_folder, move_file and a plan's create_subfolder.
    void ordinaryNamesThroughStructuredTools_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("apostrophe") << "Tom's";
        QTest::newRow("ampersand") << "Q1 & Q2";
        QTest::newRow("plus signs") << "C++ notes";
        QTest::newRow("percent") << "50% off";
        QTest::newRow("brackets") << "draft [v2]";
        // Joined with a file name this reads Notes ~/invoice.txt: the ~/ in the middle must not be
        // taken for the home folder.
        QTest::newRow("tilde before a slash") << "Notes ~";
        // The text has to stay as it is and must not be replaced by the value of a variable.
        QTest::newRow("dollar home") << "$HOME copy";
    }
    void ordinaryNamesThroughStructuredTools()
    {
        QFETCH(QString, name);
        {
            SortRunBed &b = bed(false);
            const QString folder = b.H("Work/" + name);
            // The folder is made one round before the move that needs it. The move spells its
            // destination with ~/, while the checks look at the full path.
            script(false, {{{"k1", "make_folder", json{{"parent", "~/Work"}, {"name", toStd(name)}}}},
                           {{"m1", "move_file", json{{"source", toStd(b.H("Downloads/invoice.txt"))},
                                                     {"destination", toStd("~/Work/" + name + "/invoice.txt")}}}},
                           {respond("Filed it.")}});
            auto outcome = b.run(b.request({b.H("Downloads/invoice.txt")}));
            QVERIFY(outcome.has_value());
            // If the folder is missing, the tool's own answer is printed as the reason. value(0)
            // gives an empty text if there was no output, where first() would not be allowed.
            QVERIFY2(QFileInfo(folder).isDir(), qPrintable(toolOutputs(b.bodies(false)[1], false).value(0)));
            QVERIFY2(QFileInfo::exists(folder + "/invoice.txt"),
                     qPrintable(toolOutputs(b.bodies(false)[2], false).value(0)));
            QVERIFY(outcome->structured.created);
            QCOMPARE(outcome->structured.created->first().path, folder);
            QCOMPARE(int(b.rows().size()), 1);
        }
        m_bed.reset(); // its home goes before the next one is made
        {
            SortRunBed &b = bed(false);
            // Both files go to the same subfolder, so the name is used for two moves in one plan.
            json items = json::array();
            for (const char *id : {"f1", "f2"})
                items.push_back(json{{"source_id", id},
                                     {"destination_folder", toStd(b.H("Work/Finance"))},
                                     {"create_subfolder", toStd(name)}});
            const json plan = {{"voice", "Filed."}, {"items", items}, {"deferred", json::array()}};
            script(false, {{{"p1", "apply_sort_plan", plan}}});
            auto outcome = b.run(b.request({b.H("Downloads/invoice.txt"), b.H("Downloads/photo.txt")}));
            QVERIFY(outcome.has_value());
            QVERIFY(QFileInfo::exists(b.H("Work/Finance/" + name + "/invoice.txt")));
            QVERIFY(QFileInfo::exists(b.H("Work/Finance/" + name + "/photo.txt")));
            QVERIFY(outcome->structured.created);
            QCOMPARE(outcome->structured.created->first().path, b.H("Work/Finance/" + name));
        }
    }

    // The user changes what may be read before the run or while a round's
    // tools run: the run stops at its next check with the cancellation
    // error, before its next request.
    void epochChanges_data()
    {
        QTest::addColumn<bool>("beforeTheRun");
        QTest::addColumn<int>("requests");
        // The number is the count of requests sent: 0 if the change came before the first one, 1
        // if it came while that round's tools ran.
        QTest::newRow("before the run") << true << 0;
        QTest::newRow("during a round") << false << 1;
    }
    void epochChanges()
    {
        QFETCH(bool, beforeTheRun);
        QFETCH(int, requests);
        SortRunBed &b = bed(false);
        script(false, {{{"l1", "list_folder", json{{"path", "~/Work"}}}}, {respond("never asked")}});
        agent::SortRunRequest request = b.request({b.H("Downloads/invoice.txt")});
        RecordingOperation operation;
        if (beforeTheRun) {
            // The order matters: the epoch is noted first and advanced afterwards, so the request
            // belongs to an epoch that is already over. The other way round the two would match
            // and the run would go on.
            request.originatingSortEpoch = ContentAccessEpoch::current();
            ContentAccessEpoch::advance();
        } else {
            // Fires when the run reports its tool call, so the change falls between the first
            // request and the second.
            operation.onReport = [] { ContentAccessEpoch::advance(); };
        }
        auto outcome = b.run(std::move(request), &operation);
        QVERIFY(!outcome.has_value());
        QVERIFY(outcome.error().error.isCancellation());
        // The error also says that no file was moved, so its caller has nothing to record or undo.
        QVERIFY(!outcome.error().movedAnything());
        QCOMPARE(b.service.service->requestCount("/v2/sort"), requests);
        QVERIFY(QFileInfo::exists(b.H("Downloads/invoice.txt")));
    }

    // Cancelled after the first of two moves of a round: the first file stays
    // moved and journalled, the error owns up to it, the second file is
    // untouched and no row is left open.
    void cancelledMidRound()
    {
        SortRunBed &b = bed(false);
        const QString a = b.H("Downloads/invoice.txt");
        const QString p = b.H("Downloads/photo.txt");
        // Both moves are in one round, so the cancellation falls between two calls and not between
        // two requests.
        script(false, {{{"m1", "move_file", json{{"source", toStd(a)}, {"destination", toStd(b.H("Work/Finance/invoice.txt"))}}},
                        {"m2", "move_file", json{{"source", toStd(p)}, {"destination", toStd(b.H("Work/Trips/photo.txt"))}}}},
                       {respond("never asked")}});
        CancellationToken cancel;
        RecordingOperation operation;
        // The lambda cancels its own copy of the token, and the run holds another. This works
        // because copies share one state.
        operation.onMoved = [cancel] { cancel.cancel(); };
        auto outcome = b.run(b.request({a, p}), &operation, cancel);
        QVERIFY(!outcome.has_value());
        const SortRunError &error = outcome.error();
        QVERIFY(error.error.isCancellation());
        QCOMPARE(error.receipts.size(), size_t(1));
        QCOMPARE(error.receipts.front().destination, b.H("Work/Finance/invoice.txt"));
        QCOMPARE(error.vaultBackups.size(), 1);
        // The map has an entry for a moved file even if its name stayed the same.
        QCOMPARE(error.renameMap.value("invoice.txt"), QStringLiteral("invoice.txt"));
        QVERIFY(QFileInfo::exists(b.H("Work/Finance/invoice.txt")));
        QVERIFY(QFileInfo::exists(p));
        const auto rows = b.rows();
        QCOMPARE(rows.size(), size_t(1));
        QVERIFY(!rows.front().isPending());
        // The error names the same journal row that the store holds, so undo can find the move.
        QCOMPARE(error.executedMoveIDs, std::vector<QUuid>{rows.front().id()});
        QCOMPARE(b.service.service->requestCount("/v2/sort"), 1);
    }

    // A later round's request fails after a move: the error still carries the
    // move, so the caller can record it and offer undo.
    void failureAfterMoveKeepsReceipts_data() { forms_data(); }
    void failureAfterMoveKeepsReceipts()
    {
        QFETCH(bool, streamed);
        SortRunBed &b = bed(streamed);
        const QString a = b.H("Downloads/invoice.txt");
        // Scripted directly and not through script(), which can only build rounds of calls and not
        // a bare error reply.
        b.service.service->script(
            b.path(streamed),
            {streamed ? streamedAnswer({{"m1", "move_file", json{{"source", toStd(a)}, {"destination", toStd(b.H("Work/Finance/invoice.txt"))}}}})
                      : plainAnswer({{"m1", "move_file", json{{"source", toStd(a)}, {"destination", toStd(b.H("Work/Finance/invoice.txt"))}}}}),
             FakeReply::text(400, "bad request")});
        auto outcome = b.run(b.request({a}));
        QVERIFY(!outcome.has_value());
        QCOMPARE(outcome.error().receipts.size(), size_t(1));
        // The failed run gives the id under which the move was journalled, as a successful one
        // would.
        QCOMPARE(outcome.error().executedMoveIDs, std::vector<QUuid>{b.rows().front().id()});
        QVERIFY(QFileInfo::exists(b.H("Work/Finance/invoice.txt")));
    }

    // The second move's record cannot be written (the store shows damage as
    // it is prepared): that file stays, the run fails at once with why,
    // keeping the first move for its caller, and nothing after it runs: no
    // later call of the round (its folder is not made), no further request.
    // Through each road a sort moves by: move_file, one mv of both files,
    // a plan.
    void aMoveWithoutItsRecordStopsTheRun_data()
    {
        // The three roads put their calls together differently, but the checks at the end are the
        // same for each.
        QTest::addColumn<QString>("road");
        QTest::newRow("move_file") << "move_file";
        QTest::newRow("mv of two sources") << "mv";
        QTest::newRow("plan") << "plan";
    }
    void aMoveWithoutItsRecordStopsTheRun()
    {
        QFETCH(QString, road);
        SortRunBed &b = bed(false);
        const QString invoice = b.H("Downloads/invoice.txt");
        const QString photo = b.H("Downloads/photo.txt");
        const QString finance = b.H("Work/Finance");
        int prepared = 0;
        // Called at the stages of each move. The count goes up only at the prepared stage, thanks
        // to the order of the two conditions, so the damage is reported just as the second move is
        // being recorded. Returning true lets the move go on as far as the hook is concerned: what
        // stops it is the damaged store.
        b.mover->setStageHookForTesting([&](DurableMove::Stage stage, const ChatFileMove &) {
            if (stage == DurableMove::Stage::prepared && ++prepared == 2)
                b.container->health().report(QStringLiteral("a page read back as garbage"));
            return true;
        });
        QList<ScriptedCall> round{{"l1", "list_folder", json{{"path", "~/Work/Finance"}}}};
        // A plan is sent as its round's only call, so it replaces the listing instead of following
        // it.
        if (road == QLatin1String("plan")) {
            round = {{"p1", "apply_sort_plan",
                      json{{"voice", "Both filed."},
                           {"items", json::array({json{{"source_id", "f1"}, {"destination_folder", toStd(finance)}},
                                                  json{{"source_id", "f2"}, {"destination_folder", toStd(finance)}}})},
                           {"deferred", json::array()}}}};
        } else if (road == QLatin1String("mv")) {
            // One command with two sources makes two durable moves, so the failure falls inside a
            // single call.
            round << ScriptedCall{"c1", "run_command",
                                  json{{"command", toStd(QStringLiteral("mv '%1' '%2' '%3'").arg(invoice, photo, finance))}}};
        } else {
            round << ScriptedCall{"m1", "move_file", json{{"source", toStd(invoice)}, {"destination", toStd(finance + "/invoice.txt")}}}
                  << ScriptedCall{"m2", "move_file", json{{"source", toStd(photo)}, {"destination", toStd(finance + "/photo.txt")}}};
        }
        // This call comes after the failed move in the same round. If the folder Later turned up,
        // the run would have gone on.
        if (road != QLatin1String("plan"))
            round << ScriptedCall{"k1", "make_folder", json{{"parent", "~/Work"}, {"name", "Later"}}};
        script(false, {round, {respond("Done.")}});

        auto outcome = b.run(b.request({invoice, photo}));
        QVERIFY(!outcome.has_value());
        QCOMPARE(outcome.error().error.kind, ProxyError::Kind::recordNotWritten);
        QCOMPARE(outcome.error().error.message, QStringLiteral("the store file is damaged"));
        // Also shows that nothing was prepared after the failure; a further move would make it 3.
        QCOMPARE(prepared, 2);
        QCOMPARE(outcome.error().receipts.size(), size_t(1));
        QVERIFY(QFileInfo::exists(finance + "/invoice.txt"));
        QVERIFY(QFileInfo::exists(photo));
        QVERIFY(!QFileInfo::exists(finance + "/photo.txt"));
        QVERIFY(!QFileInfo::exists(b.H("Work/Later")));
        QCOMPARE(b.service.service->requestCount("/v2/sort"), 1);
        // The first move's record is whole; the refused one left none.
        const auto rows = b.rows();
        QCOMPARE(rows.size(), size_t(1));
        // The surviving row is that of the invoice, the first file to be moved.
        QCOMPARE(rows.front().id(), outcome.error().executedMoveIDs.front());
        QVERIFY(!rows.front().isPending());
    }

    // make_folder makes one named child of an approved folder; the answer
    // shows the folder the tools confirmed, not the one the service claims.
    void makeFolder()
    {
        SortRunBed &b = bed(false);
        // Three calls in one round: a valid one, a name with a slash, and a parent outside the
        // approved folders. A refused call does not keep the others from being answered.
        script(false, {{{"k1", "make_folder", json{{"parent", "~/Work"}, {"name", "Receipts"}}},
                        {"k2", "make_folder", json{{"parent", "~/Work"}, {"name", "a/b"}}},
                        {"k3", "make_folder", json{{"parent", toStd(b.H("Elsewhere"))}, {"name", "X"}}}},
                       {respond("Made a folder.", json{{"created", json::array({json{{"path", "/claimed"}}})}})}});
        auto outcome = b.run(b.request({b.H("Downloads/invoice.txt")}));
        QVERIFY(outcome.has_value());
        QVERIFY(QFileInfo(b.H("Work/Receipts")).isDir());
        // Not even the first part of a/b may be made.
        QVERIFY(!QFileInfo::exists(b.H("Work/a")));
        QVERIFY(!QFileInfo::exists(b.H("Elsewhere/X")));
        const QStringList outputs = toolOutputs(b.bodies(false)[1], false);
        QCOMPARE(outputs.size(), 3);
        const json made = json::parse(outputs[0].toStdString());
        // Says that the folder is new and was not there before the call.
        QVERIFY(made["created_now"] == true);
        QCOMPARE(QString::fromStdString(made["path"].get<std::string>()), b.H("Work/Receipts"));
        QCOMPARE(outputs[1], QStringLiteral("Error: create one named child inside an existing approved folder. Use a single "
                                            "folder name, not a nested path."));
        // A single name in a refused place is told the place is the reason.
        QVERIFY2(outputs[2].contains(QStringLiteral("Access denied. '~/Elsewhere' is outside approved folders"))
                     && !outputs[2].contains(QLatin1String("nested path")),
                 qPrintable(outputs[2]));
        QVERIFY(outcome->structured.created);
        // One entry: neither the two refused folders nor the claimed one is listed.
        QCOMPARE(outcome->structured.created->size(), 1);
        QCOMPARE(outcome->structured.created->first().path, b.H("Work/Receipts"));
    }

    // A folder not approved, bound inside an approved one, is as refused a
    // place for a new folder as the folder itself, and the answer says so.
    void makeFolderInABoundFolderIsRefusedAsOutside()
    {
        if (!m_mounting)
            QSKIP("this process may not mount file systems");
        SortRunBed &b = bed(false);
        QDir().mkpath(b.H("Private"));
        // Goes out of scope when the test returns, before cleanup drops the bed. In the other
        // order the home would be removed with a mount still inside it.
        ScopedMounts mounts;
        QVERIFY(mounts.bind(b.H("Private"), b.H("Work/bind")));
        script(false, {{{"k1", "make_folder", json{{"parent", "~/Work/bind"}, {"name", "made"}}}}, {respond("Made it.")}});
        auto outcome = b.run(b.request({b.H("Downloads/invoice.txt")}));
        QVERIFY(outcome.has_value());
        const QStringList outputs = toolOutputs(b.bodies(false)[1], false);
        // Looked for under Private, the real place: a folder made through Work/bind would appear
        // there.
        QVERIFY2(!QFileInfo::exists(b.H("Private/made")), qPrintable(outputs.join(" | ")));
        QCOMPARE(outputs.size(), 1);
        QVERIFY2(outputs[0].contains(QStringLiteral("Access denied. '~/Work/bind' is outside approved folders")), qPrintable(outputs[0]));
        // No list and an empty list both mean that no folder was made.
        QVERIFY(!outcome->structured.created || outcome->structured.created->isEmpty());
    }

    // Folders made with run_command mkdir, with or without -p, are reported
    // as made, and the service never sees the success marker.
    void commandMkdirReportsItsFolders_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("made");
        QTest::newRow("one folder") << "mkdir ~/Work/Receipts" << QStringList{"Work/Receipts"};
        // With -p each folder that had to be made is reported, the parent Work/Year as well as the
        // last one.
        QTest::newRow("with parents") << "mkdir -p ~/Work/Year/2026" << QStringList{"Work/Year", "Work/Year/2026"};
    }
    void commandMkdirReportsItsFolders()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, made);
        SortRunBed &b = bed(false);
        script(false, {{{"k1", "run_command", json{{"command", toStd(command)}}}}, {respond("Made it.")}});
        auto outcome = b.run(b.request({b.H("Downloads/invoice.txt")}));
        QVERIFY(outcome.has_value());
        const QStringList outputs = toolOutputs(b.bodies(false)[1], false);
        // The marker serves the run's own bookkeeping and has to be taken out before the output is
        // sent on.
        QVERIFY2(!outputs.first().contains("QUIMO_MKDIR_OK"), qPrintable(outputs.first()));
        QVERIFY(outcome->structured.created);
        QStringList reported;
        for (const CreatedItem &item : *outcome->structured.created)
            reported << item.path;
        QStringList expected;
        for (const QString &rel : made)
            expected << b.H(rel);
        // Both lists are sorted, since the order in which the folders are reported isn't part of
        // the check.
        reported.sort();
        expected.sort();
        QCOMPARE(reported, expected);
    }

    // Folder creation is capped per round and per run, make_folder and a
    // run_command mkdir alike: a round asking for 40 folders makes the
    // round's share, a mkdir that would pass the allowance makes none of its
    // folders, and each refused call gets an answer the service can read.
    void folderCreationIsCapped()
    {
        SortRunBed &b = bed(false);
        // The call id and the folder name are the same text, A0, A1 and so on, so output i belongs
        // to the folder with number i.
        const auto makeFolders = [](const QString &prefix, int count) {
            QList<ScriptedCall> calls;
            for (int i = 0; i < count; ++i)
                calls << ScriptedCall{prefix + QString::number(i), "make_folder",
                                      json{{"parent", "~/Work"}, {"name", toStd(prefix + QString::number(i))}}};
            return calls;
        };
        constexpr int perRound = FolderAllowance::kPerRound;
        constexpr int perRun = FolderAllowance::kPerRun;
        // Keeps the sums below valid if the limits change. The first part leaves the run something
        // after round one and the two folders of the mkdir; the second makes sure that round two
        // asks for more than is left. Were the limits 10 and 15, round one would make 10, the pair
        // 2, and B0 to B2 the last 3, with B3 to B9 refused.
        static_assert(perRun > perRound + 2 && perRun < 2 * perRound + 2);
        // The first command needs nine folders: D and the eight below it. The second needs two.
        QList<ScriptedCall> second{{"deep", "run_command", json{{"command", "mkdir -p ~/Work/D/1/2/3/4/5/6/7/8"}}},
                                   {"pair", "run_command", json{{"command", "mkdir ~/Work/P1 ~/Work/P2"}}}};
        second << makeFolders(QStringLiteral("B"), perRound);
        script(false, {makeFolders(QStringLiteral("A"), 40), second, makeFolders(QStringLiteral("C"), 1),
                       {respond("Made folders.")}});
        auto outcome = b.run(b.request({b.H("Downloads/invoice.txt")}));
        QVERIFY(outcome.has_value());

        // A refusal names the limit that stopped it: the round's share, with
        // what later rounds may still make, or the run's whole.
        const auto refusal = [](const QString &output) {
            // Parsing without exceptions: text that isn't JSON gives a value that is no object,
            // and so an empty refusal. An answer without an error gives an empty one too, so one
            // check covers made and refused calls.
            const json answer = json::parse(output.toStdString(), nullptr, false);
            return answer.is_object() ? QString::fromStdString(answer.value("error", std::string())) : QString();
        };
        const QString turnSpent = QStringLiteral("Folder refused: this turn has made as many new folders as one turn may (%1); "
                                                 "this request may still make %2 more in later turns. Nothing was made.")
                                      .arg(perRound)
                                      .arg(perRun - perRound);
        const QString runSpent =
            QStringLiteral("Folder refused: this request has made as many new folders as one request may (%1). Nothing was made.")
                .arg(perRun);
        const QStringList first = toolOutputs(b.bodies(false)[1], false);
        QCOMPARE(first.size(), 40);
        for (int i = 0; i < 40; ++i) {
            // The first perRound folders exist and the rest of the 40 do not, so the share is used
            // up in the order of the calls.
            QCOMPARE(QFileInfo(b.H("Work/A" + QString::number(i))).isDir(), i < perRound);
            QCOMPARE(refusal(first[i]).startsWith(turnSpent), i >= perRound);
        }
        QVERIFY(json::parse(first.last().toStdString()).contains("error"));

        // The mkdir of nine folders is refused whole, saying how many it
        // would make and how many are left; the one of two runs and counts,
        // and the round's make_folder calls take what the run has left.
        const QStringList outputs = toolOutputs(b.bodies(false)[2], false);
        // Two limits hold at once: the fresh share of this round and what round one left of the
        // run's whole. The smaller one counts.
        const int leftInRound = std::min(perRound, perRun - perRound);
        // Nine folders have to be too many for what is left, or the first mkdir would not be
        // refused.
        QVERIFY(leftInRound > 0 && leftInRound < 9);
        QVERIFY2(refusal(outputs[0]).startsWith(QStringLiteral("Folder refused: this command would make 9 new folders, more than "
                                                               "this request may still make (%1 left). Nothing was made.")
                                                    .arg(leftInRound)),
                 qPrintable(outputs[0]));
        // Refused before it starts: not even the topmost of the nine folders is there.
        QVERIFY(!QFileInfo::exists(b.H("Work/D")));
        QVERIFY(QFileInfo(b.H("Work/P1")).isDir() && QFileInfo(b.H("Work/P2")).isDir());
        // What round one and the pair used up is taken off. The refused mkdir costs nothing.
        const int leftInRun = perRun - perRound - 2;
        for (int i = 0; i < perRound; ++i) {
            QCOMPARE(QFileInfo(b.H("Work/B" + QString::number(i))).isDir(), i < leftInRun);
            // The first two outputs belong to the two mkdir commands, so the B calls start at
            // index 2.
            QCOMPARE(refusal(outputs[2 + i]).startsWith(runSpent), i >= leftInRun);
        }
        // A fresh round does not renew the run's allowance.
        const QStringList third = toolOutputs(b.bodies(false)[3], false);
        QCOMPARE(third.size(), 1);
        QVERIFY2(refusal(third.first()).startsWith(runSpent), qPrintable(third.first()));
        QVERIFY(!QFileInfo::exists(b.H("Work/C0")));
        // All that was made counts here, by make_folder and by mkdir, and it adds up to exactly
        // the run's limit.
        QCOMPARE(outcome->structured.created->size(), perRun);
    }

    // The plain transport's own retry answers a 503; the run goes on.
    void unavailableThenSuccess()
    {
        SortRunBed &b = bed(false);
        b.service.service->script("/v2/sort", {FakeReply::text(503, "busy"), plainAnswer({respond("Kept it.")})});
        auto outcome = b.run(b.request({b.H("Downloads/invoice.txt")}));
        QVERIFY(outcome.has_value());
        QCOMPARE(outcome->reply, QStringLiteral("Kept it."));
        // Two requests for one round: the refused one and its repeat.
        QCOMPARE(b.service.service->requestCount("/v2/sort"), 2);
    }

    // A streamed answer that never completes is not acted on: the move it
    // asked for doesn't happen and the run fails.
    void streamEndsEarly_data()
    {
        QTest::addColumn<bool>("drop");
        QTest::newRow("connection dropped") << true;
        QTest::newRow("ended without completion") << false;
    }
    void streamEndsEarly()
    {
        QFETCH(bool, drop);
        SortRunBed &b = bed(true);
        const QString a = b.H("Downloads/invoice.txt");
        const ScriptedCall move{"m1", "move_file", json{{"source", toStd(a)}, {"destination", toStd(b.H("Work/Finance/invoice.txt"))}}};
        // The stream holds one finished move call but no event that completes the response. Acting
        // on the call as it arrives would move the file.
        FakeReply reply = FakeReply::stream(
            {{0, "data: " + eventOf(json{{"type", "response.output_item.done"}, {"item", callItem(move)}}) + "\n\n"}});
        // Chooses between a connection that breaks off and a stream that ends in good order but
        // too soon.
        reply.dropAfterPieces = drop;
        b.service.service->script("/v2/sort/stream", {reply});
        LogCapture log;
        auto outcome = b.run(b.request({a}));
        QVERIFY(!outcome.has_value());
        // The failure must not pass for a cancellation by the user.
        QVERIFY(!outcome.error().error.isCancellation());
        if (!drop) {
            QCOMPARE(int(outcome.error().error.kind), int(ProxyError::Kind::upstreamError));
            QVERIFY(log.contains("sort stream ended WITHOUT response.completed"));
        }
        QVERIFY(QFileInfo::exists(a));
        QVERIFY(b.rows().empty());
    }

    // Arguments that aren't an object run as an empty input and are logged.
    void malformedToolInput()
    {
        SortRunBed &b = bed(true);
        // json("[1, 2]") is a JSON string and not a parsed array, so the arguments arrive as text
        // that turns out to hold an array.
        b.service.service->script("/v2/sort/stream",
                                  {streamedAnswer({{"m1", "move_file", json("[1, 2]")}}), streamedAnswer({respond("Kept it.")})});
        LogCapture log;
        auto outcome = b.run(b.request({b.H("Downloads/invoice.txt")}));
        QVERIFY(outcome.has_value());
        QCOMPARE(log.count("Sort tool argument validation failed; content omitted"), 1);
        QVERIFY(QFileInfo::exists(b.H("Downloads/invoice.txt")));
        const QStringList outputs = toolOutputs(b.bodies(true)[1], true);
        // The call still gets an output, an error the service can react to.
        QCOMPARE(outputs.size(), 1);
        QVERIFY(outputs.first().contains("error"));
        // The history shows the empty input that was really used, not the malformed text.
        QVERIFY(b.bodies(true)[1]["history"].back()["arguments"] == "{}");
    }

    // From the second round on, a command under "cmd" meets the same guards
    // as one under "command": the preflight and the retry limit.
    void commandKeysGuardedAlike_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("command") << "command";
        QTest::newRow("cmd") << "cmd";
    }
    void commandKeysGuardedAlike()
    {
        QFETCH(QString, key);
        SortRunBed &b = bed(false);
        const QString a = b.H("Downloads/invoice.txt");
        // A destination that no earlier round has listed, which the preflight should stop.
        const json unlisted{{toStd(key), toStd("mv '" + a + "' '" + b.H("Elsewhere/") + "'")}};
        // A source that doesn't exist, so the move fails each time it is tried.
        const json missing{{toStd(key), toStd("mv '" + b.H("Downloads/gone.txt") + "' '" + b.H("Work/Trips/") + "'")}};
        // The listing fills the first round, which the preflight lets through whatever it holds.
        // Round two then tests the destination, and round three repeats one failing command three
        // times.
        script(false, {{{"l1", "list_folder", json{{"path", "~/Downloads"}}}},
                       {{"r1", "run_command", unlisted}},
                       {{"r2", "run_command", missing}, {"r3", "run_command", missing}, {"r4", "run_command", missing}},
                       {respond("Left it.")}});
        auto outcome = b.run(b.request({a}));
        QVERIFY(outcome.has_value());
        const QList<json> bodies = b.bodies(false);
        QVERIFY(toolOutputs(bodies[2], false).first().startsWith("{\"error\":\"Destination directory \\\""));
        const QStringList third = toolOutputs(bodies[3], false);
        QCOMPARE(third.size(), 3);
        // The first two attempts are let through and counted; the third is refused for the source
        // path, whatever key the command came under.
        QVERIFY(third[2].startsWith("{\"error\": \"mv has been attempted on this source path 2 times already"));
        QVERIFY(QFileInfo::exists(a));
    }

    // After the file moved, the run may still read it where it is now.
    void contentReadFollowsTheFile()
    {
        SortRunBed &b = bed(true);
        const QString a = b.H("Downloads/invoice.txt");
        const QString moved = b.H("Work/Finance/invoice.txt");
        // The move and the read are in separate rounds, so the read is judged by where the file
        // was after round one.
        b.service.service->script("/v2/sort/stream",
                                  {streamedAnswer({{"m1", "move_file", json{{"source", toStd(a)}, {"destination", toStd(moved)}}}}),
                                   streamedAnswer({{"r1", "read_file", json{{"path", toStd(moved)}, {"question", "total?"}, {"reason", "the total decides the folder"}}}}),
                                   streamedAnswer({respond("Filed.")})});
        auto outcome = b.run(b.request({a}));
        QVERIFY(outcome.has_value());
        const QString read = toolOutputs(b.bodies(true)[2], true).first();
        // This is the refusal a run would give if it still took the old path for the active file.
        QVERIFY2(!read.contains("Sort can read only the active incoming file"), qPrintable(read));
        QVERIFY2(read.contains("Invoice 2041"), qPrintable(read));
    }

    // The service's copies of files sent during the run are released when it
    // ends, whether it succeeded or failed.
    void attachmentsReleasedOnEveryExit_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("success") << false;
        QTest::newRow("error") << true;
    }
    void attachmentsReleasedOnEveryExit()
    {
        QFETCH(bool, fails);
        SortRunBed &b = bed(true);
        // Stands in for the tools: read_file answers as if a copy had been sent to the service,
        // and other calls go to the real executor. The parameters are taken by value, because a
        // coroutine must own what it uses after it has been suspended.
        b.tools = [](QString name, json input, ToolExecutionContext context) -> QCoro::Task<QString> {
            if (name == QLatin1String("read_file"))
                co_return QStringLiteral(R"({"status":"attached","attachment":{"kind":"document","attachment_id":"att-9"}})");
            co_return co_await ToolExecutor::executeAsync(name, input, context);
        };
        b.service.service->script("/v2/sort/stream",
                                  {streamedAnswer({{"r1", "read_file", json{{"path", toStd(b.H("Downloads/invoice.txt"))}}}}),
                                   fails ? FakeReply::text(500, "down") : streamedAnswer({respond("Read it.")})});
        auto outcome = b.run(b.request({b.H("Downloads/invoice.txt")}));
        QCOMPARE(outcome.has_value(), !fails);
        const auto released = b.service.service->requests("/v2/file-insight");
        // One request releases the attachment, and it has arrived by the time the run has
        // returned.
        QCOMPARE(released.size(), 1);
        QCOMPARE(released.first().method, QByteArray("DELETE"));
        QVERIFY(json::parse(released.first().body.toStdString()) == json({{"attachment_ids", {"att-9"}}}));
    }

    // The preflight on its own: what a later round refuses and lets through.
    void preflight_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("argsText");
        // Rounds are counted from 0 here, so 1 is the second round.
        QTest::addColumn<int>("turn");
        QTest::addColumn<QString>("refusalStart"); // of the error text; empty: passes
        // The same command as in the next row: only the round differs, and with it the outcome.
        QTest::newRow("first round never refused") << "run_command" << text(json{{"command", "mv /x/a.pdf /nowhere/b.pdf"}}) << 0 << "";
        QTest::newRow("mv into unlisted") << "run_command" << text(json{{"command", "mv /x/a.pdf /nowhere/b.pdf"}}) << 1
                                          << "Destination directory \"/nowhere\" was not present";
        // /seen/deep was not listed itself, but lying below /seen is enough for a move.
        QTest::newRow("mv below listed") << "run_command" << text(json{{"command", "mv /x/a.pdf /seen/deep/b.pdf"}}) << 1 << "";
        // The Stash folder passes without having been listed.
        QTest::newRow("move_file into Stash") << "move_file" << text(json{{"destination", "~/Stash/b.pdf"}}) << 2 << "";
        // A search in a folder that was already listed is refused as a repeat.
        QTest::newRow("find in listed") << "find_files" << text(json{{"pattern", "/seen/**/*.pdf"}}) << 1
                                        << "You already listed \"/seen\"";
        // The quote in the path has to be escaped in the refusal, which the test finds out by
        // parsing it.
        QTest::newRow("unlisted folder with a quote in its name")
            << "move_file" << text(json{{"destination", "/no\"where/b.pdf"}}) << 1 << "Destination directory \"/no\"where\"";
        // Being below a listed folder is no repeat: the listing of /seen didn't show what lies in
        // deep.
        QTest::newRow("find below listed") << "find_files" << text(json{{"pattern", "/seen/deep/*.pdf"}}) << 1 << "";
        QTest::newRow("other tool") << "list_folder" << text(json{{"path", "/nowhere"}}) << 3 << "";
    }
    void preflight()
    {
        // A refusal is one JSON object whose error text starts as given,
        // whatever the paths hold.
        QFETCH(QString, tool);
        QFETCH(QString, argsText);
        const json args = json::parse(argsText.toStdString());
        QFETCH(int, turn);
        QFETCH(QString, refusalStart);
        // /seen is the one folder listed so far; the rows are laid out around it.
        const auto refusal = SortPreflight::check(tool, args, {QStringLiteral("/seen")}, turn);
        QCOMPARE(refusal.has_value(), !refusalStart.isEmpty());
        if (refusal) {
            // Parsed without exceptions, so a broken refusal fails the check below, which prints
            // its text.
            const json parsed = json::parse(refusal->toStdString(), nullptr, false);
            QVERIFY2(parsed.is_object() && parsed.contains("error") && parsed["error"].is_string(), qPrintable(*refusal));
            QVERIFY2(fromStd(parsed["error"].get<std::string>()).startsWith(refusalStart), qPrintable(*refusal));
        }
    }

    // The folders seen so far keep the service's "~/..." spelling; the
    // preflight compares them as the disk knows them, and so the paths a
    // call names, written either way.
    void preflightReadsTheHomeEitherWay_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("argsText"); // "HOME" stands for the home folder
        QTest::addColumn<QString>("refusalStart");
        QTest::newRow("move_file below a listed folder") << "move_file" << text(json{{"destination", "~/Listed/b.pdf"}}) << "";
        // The listed folder is known as ~/Listed, so this passes only if both spellings are
        // brought to the same form before they are compared.
        QTest::newRow("move_file, absolute, below it") << "move_file" << text(json{{"destination", "HOME/Listed/deep/b.pdf"}}) << "";
        QTest::newRow("mv below it") << "run_command" << text(json{{"command", "mv /x/a.pdf ~/Listed/deep/b.pdf"}}) << "";
        // The refusal repeats the path as the call spelled it, here with ~ and in the last row in
        // full.
        QTest::newRow("move_file elsewhere") << "move_file" << text(json{{"destination", "~/Elsewhere/b.pdf"}})
                                             << "Destination directory \"~/Elsewhere\" was not present";
        QTest::newRow("find in it") << "find_files" << text(json{{"pattern", "~/Listed/*.pdf"}}) << "You already listed \"~/Listed\"";
        QTest::newRow("find in it, absolute") << "find_files" << text(json{{"pattern", "HOME/Listed/*.pdf"}})
                                              << "You already listed \"HOME/Listed\"";
    }
    void preflightReadsTheHomeEitherWay()
    {
        QFETCH(QString, tool);
        QFETCH(QString, argsText);
        QFETCH(QString, refusalStart);
        // Made before the home path is asked for, so that HOME and ~ stand for the same temporary
        // folder.
        const test::TempHome temp;
        const QString home = AppPaths::home();
        const json args = json::parse(argsText.replace("HOME", home).toStdString());
        const auto refusal = SortPreflight::check(tool, args, {QStringLiteral("~/Listed")}, 1);
        QCOMPARE(refusal.has_value(), !refusalStart.isEmpty());
        // The expected text may name the home folder too, so HOME is replaced there as well.
        if (refusal)
            QVERIFY2(fromStd(json::parse(refusal->toStdString())["error"].get<std::string>()).startsWith(refusalStart.replace("HOME", home)),
                     qPrintable(*refusal));
    }

    void movesCountAgainstTheSourceOnDisk_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("argsText");
        QTest::addColumn<QString>("counted"); // "HOME" stands for the home folder; "-" for nothing
        // The ~ is resolved, so one file written in two ways is counted as one source.
        QTest::newRow("move_file") << "move_file" << text(json{{"source", "~/In/a.pdf"}, {"destination", "/x/"}}) << "HOME/In/a.pdf";
        QTest::newRow("move_file, absolute") << "move_file" << text(json{{"source", "/srv/a.pdf"}, {"destination", "/x/"}}) << "/srv/a.pdf";
        // Of several sources the first one is counted.
        QTest::newRow("mv") << "run_command" << text(json{{"command", "mv ~/In/a.pdf ~/In/b.pdf /x/"}}) << "HOME/In/a.pdf";
        // A command that moves nothing has no source, and so no attempts to limit.
        QTest::newRow("not a move") << "run_command" << text(json{{"command", "ls ~/In"}}) << "-";
        QTest::newRow("other tool") << "list_folder" << text(json{{"path", "~/In"}}) << "-";
    }
    void movesCountAgainstTheSourceOnDisk()
    {
        QFETCH(QString, tool);
        QFETCH(QString, argsText);
        QFETCH(QString, counted);
        const test::TempHome temp;
        const auto source = SortPreflight::moveSourceForCounting(tool, json::parse(argsText.toStdString()));
        QCOMPARE(source.value_or(QStringLiteral("-")), counted.replace("HOME", AppPaths::home()));
    }

    void moveCommands_data()
    {
        QTest::addColumn<QString>("argsText");
        QTest::addColumn<bool>("move");
        QTest::newRow("mv") << text(json{{"command", "mv a b"}}) << true;
        // The command name alone is enough; missing operands don't change the kind of command.
        QTest::newRow("mv alone") << text(json{{"command", "mv"}}) << true;
        QTest::newRow("under cmd") << text(json{{"cmd", "mv 'a b' c"}}) << true;
        // mv has to be the command itself, not a word among its arguments.
        QTest::newRow("mv later") << text(json{{"command", "echo mv a b"}}) << false;
        // An open quote means the text cannot be split into words, so it isn't taken for a move.
        QTest::newRow("open quote") << text(json{{"command", "mv 'a b"}}) << false;
    }
    void moveCommands()
    {
        QFETCH(QString, argsText);
        const json args = json::parse(argsText.toStdString());
        QFETCH(bool, move);
        QCOMPARE(SortPreflight::isMoveCommand(args, ToolCommandReader()), move);
    }
};

QTEST_GUILESS_MAIN(TestSortAgent)
#include "tst_sortagent.moc"
