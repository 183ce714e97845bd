/*
 * Plays scripted service replies to a chat engine and looks at what the engine sends back for one
 * particular tool call. Each row lists rounds of tool calls; the test turns a round into a reply,
 * adds a closing answer, sends one message and waits for the turn to end. The recorded requests
 * then show whether a guard answered in place of the tool, and the files under the test home show
 * that nothing was moved or made. The last two tests use the same path for the note that follows
 * repeated failures and for moves into the stash.
 */
#include "ChatTestBed.h"

#include "chat/CallGuards.h"

#include "files/ContentAccessEpoch.h"

#include <QFloat16>
#include <QTest>

using namespace quimo;
using namespace quimo::chat;
using namespace quimo::test;

// The per-call guards of a turn: what they refuse, and what the service is
// told instead.
class ChatGuardsTest : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this after each data row as well as after each plain test. The epoch is
    // process-wide, so advancing it keeps one row's conversation from counting as held under the
    // settings of the next.
    void cleanup() { ContentAccessEpoch::advance(); }

    // The guards answer the call without running it; the texts tell the
    // model what to do instead.
    void guards_data()
    {
        QTest::addColumn<QList<QList<ScriptedCall>>>("rounds");
        // Counted from 0. The output of a call travels in the request after the round that made
        // it, so a call of the first round is looked up in request 1 and one of the third round in
        // request 3.
        QTest::addColumn<int>("request");
        QTest::addColumn<QString>("callId");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("invoiceStays");

        const json missingRead = {{"path", "~/Inbox/nothing.pdf"}, {"question", "q"}, {"reason", "r"}};
        QTest::newRow("invalid JSON arguments")
            << QList<QList<ScriptedCall>>{{{"c1", "move_file", "{\"source\": "}}} << 1 << "c1"
            << CallGuards::invalidArgumentsText() << true;
        QTest::newRow("arguments that are an array")
            << QList<QList<ScriptedCall>>{{{"c1", "list_folder", "[1,2]"}}} << 1 << "c1" << CallGuards::invalidArgumentsText() << true;
        // The three reads differ only in their status text, so the third is blocked only if that
        // text is left out when failures are compared.
        QTest::newRow("the same failure twice")
            << QList<QList<ScriptedCall>>{{call("c1", "read_file", status(missingRead, "one"))},
                                          {call("c2", "read_file", status(missingRead, "two"))},
                                          {call("c3", "read_file", status(missingRead, "three"))}}
            << 3 << "c3" << CallGuards::breakerBlockedText(true) << true;
        // Three different destinations but one missing source: the retry is recognised by the
        // source alone. The first two calls share a round, so c3 is answered in request 2.
        QTest::newRow("mv retried on the same source")
            << QList<QList<ScriptedCall>>{{call("c1", "move_file", moveArgs("~/Inbox/gone.pdf", "~/Inbox/a.pdf")),
                                           call("c2", "move_file", moveArgs("~/Inbox/gone.pdf", "~/Inbox/b.pdf"))},
                                          {call("c3", "move_file", moveArgs("~/Inbox/gone.pdf", "~/Inbox/c.pdf"))}}
            << 2 << "c3" << CallGuards::mvRetryText() << true;
        // Only ~/Inbox was listed. The refusal names the parent of the destination,
        // ~/Work/Finance, not the full path of the file.
        QTest::newRow("a move into a folder nobody listed")
            << QList<QList<ScriptedCall>>{{call("c1", "list_folder", status({{"path", "~/Inbox"}}, "Looking"))},
                                          {call("c2", "move_file", moveArgs("~/Inbox/invoice.pdf", "~/Work/Finance/invoice.pdf"))}}
            << 2 << "c2"
            << errorText("Destination directory \"~/Work/Finance\" was not present in any list_folder result this turn. "
                         "Use list_folder to verify it exists before retrying move_file, or call respond with uncertain. "
                         "NEVER substitute a different folder when the user named an explicit destination.")
            << true;
        QTest::newRow("shell mv where move_file exists")
            << QList<QList<ScriptedCall>>{{call("c1", "run_command", {{"command", "mv ~/Inbox/invoice.pdf ~/Work/"}, {"status", "Moving"}})}}
            << 1 << "c1" << CallGuards::mvRefusal() << true;
        QTest::newRow("shell mkdir where make_folder exists")
            << QList<QList<ScriptedCall>>{{call("c1", "run_command", {{"command", "mkdir -p ~/Work/x"}, {"status", "Making"}})}}
            << 1 << "c1" << CallGuards::mkdirRefusal() << true;
        QTest::newRow("shell listing where list_folder exists")
            << QList<QList<ScriptedCall>>{{call("c1", "run_command", {{"command", "ls ~/Inbox"}, {"status", "Listing"}})}}
            << 1 << "c1" << CallGuards::mdlsRefusal() << true;
        // The part of the pattern before its first wildcard is ~/Work, the folder listed in the
        // round before.
        QTest::newRow("a search of a folder already listed")
            << QList<QList<ScriptedCall>>{{call("c1", "list_folder", status({{"path", "~/Work"}}, "Looking"))},
                                          {call("c2", "find_files", status({{"pattern", "~/Work/**/*.pdf"}}, "Searching"))}}
            << 2 << "c2"
            << errorText("You already listed \"~/Work\" earlier this turn — the listing is in the conversation above. "
                         "Parse that listing instead of re-searching. If you need to look elsewhere, choose a different folder.")
            << true;
    }
    void guards()
    {
        QFETCH(QList<QList<ScriptedCall>>, rounds);
        QFETCH(int, request);
        QFETCH(QString, callId);
        QFETCH(QString, expected);
        QFETCH(bool, invoiceStays);
        ChatTestBed bed;
        QList<FakeReply> replies;
        for (const auto &calls : rounds)
            replies << round(calls);
        // A refused call does not fail the turn: the service gets the refusal, answers once more,
        // and send() has to return true.
        replies << round({respond(kDone)});
        bed.script(replies);
        auto engine = bed.engine();
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("Do it"))));
        const auto output = bed.outputFor(request, callId);
        QVERIFY(output);
        // Both sides are compared as parsed JSON, so key order and spacing do not matter. With
        // exceptions switched off, text that is not JSON gives a discarded value instead of a
        // throw.
        QCOMPARE(json::parse(output->toStdString(), nullptr, false), json::parse(expected.toStdString(), nullptr, false));
        QCOMPARE(QFile::exists(bed.H("Inbox/invoice.pdf")), invoiceStays);
        QVERIFY(!QFile::exists(bed.H("Work/x")));
    }

    // The breaker's note goes to the service once, in the round after the
    // second identical failure.
    void breakerNoteSentOnce()
    {
        ChatTestBed bed;
        const json read = {{"path", "~/Inbox/nothing.pdf"}, {"question", "q"}, {"reason", "r"}, {"status", "Reading"}};
        // Both identical failures happen in the first round, so the note is due in request 1.
        // Request 2 follows a third identical call and must carry no note.
        bed.script({round({call("c1", "read_file", read), call("c2", "read_file", read)}),
                    round({call("c3", "read_file", read)}), round({respond(kDone)})});
        auto engine = bed.engine();
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("Read it"))));
        auto developerNotes = [&](int index) {
            QStringList notes;
            const json input = bed.chatRequests()[index]["input"];
            for (const json &item : input)
                if (item.value("role", "") == "developer")
                    notes << fromStd(item.value("content", ""));
            return notes;
        };
        QCOMPARE(developerNotes(1), QStringList{CallGuards::breakerNote(true, "read_file")});
        QCOMPARE(developerNotes(2), QStringList());
    }

    // The stash that is exempt from the listing check is the configured one.
    void preflightExemptsConfiguredStash_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("refusedAsUnlisted");
        QTest::newRow("the configured stash") << "~/Shelf/invoice.pdf" << false;
        QTest::newRow("below the configured stash") << "~/Shelf/Later/invoice.pdf" << false;
        QTest::newRow("the default name when the stash is elsewhere") << "~/Stash/invoice.pdf" << true;
    }
    void preflightExemptsConfiguredStash()
    {
        QFETCH(QString, destination);
        QFETCH(bool, refusedAsUnlisted);
        ChatTestBed bed;
        StashManager::setStashDirectoryForTesting(bed.H("Shelf"));
        // The destination folders of all three rows exist, so a refusal cannot be put down to a
        // missing folder. Only ~/Inbox is listed in the turn, which leaves the stash exemption as
        // the one difference between the rows.
        mkdirs(bed.H("Shelf/Later"));
        mkdirs(bed.H("Stash"));
        bed.script({round({call("c1", "list_folder", status({{"path", "~/Inbox"}}, "Looking"))}),
                    round({call("c2", "move_file", moveArgs("~/Inbox/invoice.pdf", destination))}), round({respond(kDone)})});
        auto engine = bed.engine();
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("Park it"))));
        QCOMPARE(bed.outputFor(2, "c2")->contains("was not present in any list_folder result"), refusedAsUnlisted);
    }
};

QTEST_GUILESS_MAIN(ChatGuardsTest)
#include "tst_chatguards.moc"
