#include "ChatTestBed.h"

#include "agent/FolderAllowance.h"
#include "chat/CallGuards.h"
#include "chat/TurnLoop.h"

#include "files/ContentAccessEpoch.h"
#include "support/LogCapture.h"
#include "service/ServiceConfig.h"

#include <QFloat16>
#include <QTest>

using namespace quimo;
using namespace quimo::chat;
using namespace quimo::test;

// One turn against the fake service: the rounds, the per-call guards and
// what the answer may claim.
class ChatTurnTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { ContentAccessEpoch::advance(); }

    // list_folder, then move_file, then the answer: the file is moved,
    // journalled and undoable, and the answer is in the transcript and the
    // thread file.
    void turnMovesFileAndAnswers()
    {
        ChatTestBed bed;
        bed.script({round({call("c1", "list_folder", status({{"path", "~/Work"}}, "Looking in Work"))}),
                    round({call("c2", "move_file", moveArgs("~/Inbox/invoice.pdf", "~/Work/Finance/invoice.pdf"))}),
                    round({respond({{"voice", "Moved the invoice."},
                                    {"moved", {{{"file", "invoice.pdf"}, {"from", "~/Inbox"}, {"to", "~/Work/Finance"}}}}})})});
        auto engine = bed.engine();
        const auto result = QCoro::waitFor(engine->send(ChatTestBed::text("File my invoice")));
        QVERIFY(result);
        QVERIFY(QFile::exists(bed.H("Work/Finance/invoice.pdf")));
        QVERIFY(!QFile::exists(bed.H("Inbox/invoice.pdf")));
        QCOMPARE(result->executedMoveIDs.size(), size_t(1));
        QVERIFY(bed.undoable(result->executedMoveIDs[0]));
        QCOMPARE(result->structured.moved->size(), 1);
        QCOMPARE(result->structured.moved->at(0).historyEntryId, std::optional(result->executedMoveIDs[0]));
        QCOMPARE(result->toolCallCount, qint64(2));

        QCOMPARE(engine->messages().size(), 2);
        QCOMPARE(engine->messages()[1].content, QString("Moved the invoice."));
        QVERIFY(engine->messages()[1].toolCalls.contains("Looking in Work"));
        QVERIFY(!engine->isLoading());
        const auto stored = engine->store().loadThread(engine->currentThread()->id);
        QCOMPARE(stored->messages.size(), 2);
        QCOMPARE(stored->messages[1].content, QString("Moved the invoice."));

        // What the service saw: the text first, then each call's output.
        const auto requests = bed.chatRequests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[0]["input"], json("File my invoice"));
        QCOMPARE(requests[0]["history"], json::array());
        QCOMPARE(requests[0]["chat_tool_revision"], json(3));
        QVERIFY(bed.outputFor(1, "c1")->contains("Work"));
        QVERIFY(bed.outputFor(2, "c2")->contains("Moved successfully to"));
        QCOMPARE(requests[2]["history"].size(), size_t(4));
        QCOMPARE(engine->currentModelHistory().size(), 2);
    }

    // The request's words read once per turn: what it asks for, the folder
    // it names and the months it names reach the model as the state card
    // after the request, and the completion log counts a sub-target per
    // month only when two or more are named.
    void requestCarriesItsStateCard_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("card");
        QTest::addColumn<int>("subTargets");
        QTest::newRow("nothing the words settle") << "File my invoice" << "" << 0;
        QTest::newRow("a polite opening hides the verb")
            << "hello there could you please find the lease" << "" << 0;
        QTest::newRow("find, one month") << "find the march invoice"
                                         << "INTENT: find\nDATE MAP: -03-=March" << 0;
        QTest::newRow("list") << "whats new" << "INTENT: list" << 0;
        QTest::newRow("a move verb wins over an earlier find verb")
            << "find the lease and rename it" << "INTENT: move" << 0;
        QTest::newRow("move into a named folder")
            << "move it to my Taxes folder." << "INTENT: move\nNAMED DESTINATION: Taxes" << 0;
        QTest::newRow("a named path") << "save this into Projects/2024"
                                      << "INTENT: move\nNAMED DESTINATION: Projects/2024" << 0;
        QTest::newRow("a folder named without a move verb")
            << "please file it in my Receipts folder" << "NAMED DESTINATION: Receipts" << 0;
        QTest::newRow("the bare trash is no destination") << "move it to trash" << "INTENT: move" << 0;
        QTest::newRow("two months, one named twice, and a folder")
            << "move my January and feb invoices, the jan ones first, to my Taxes folder"
            << "INTENT: move\nNAMED DESTINATION: Taxes\nDATE MAP: -01-=January | -02-=February" << 2;
    }
    void requestCarriesItsStateCard()
    {
        QFETCH(QString, message);
        QFETCH(QString, card);
        QFETCH(int, subTargets);
        ChatTestBed bed;
        bed.script({round({respond(kDone)})});
        auto engine = bed.engine();
        LogCapture log;
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text(message))));
        const QString input = card.isEmpty() ? message : message + QStringLiteral("\n\n[Turn state]\n") + card;
        QCOMPARE(bed.chatRequests()[0]["input"], json(toStd(input)));
        QVERIFY(log.contains(QStringLiteral("sub_targets=%1 ").arg(subTargets)));
        // The message shown in the transcript is the user's own.
        QCOMPARE(engine->messages()[0].content, message);
    }

    // A hotkey turn runs at most 12 rounds; the inputs of the last two carry
    // the budget warnings, and an answerless end that changed nothing says so.
    void roundLimitAndBudgetWarnings()
    {
        ChatTestBed bed;
        bed.script({round({call("c", "list_folder", status({{"path", "~/Work"}}, "Looking"))})});
        const auto outcome = QCoro::waitFor(ChatEngine::handleHotkeyQuestion(
            "Keep looking", "Keep looking", {}, std::nullopt, FileContentSnapshot::current(), std::nullopt, bed.services(), {}, {}));
        QVERIFY(outcome);
        QCOMPARE(outcome->result.reply, QString("Quimo couldn't process that. Try again."));
        const auto requests = bed.chatRequests();
        QCOMPARE(requests.size(), 12);
        for (int i = 1; i < 12; ++i) {
            QString notes;
            for (const json &item : requests[i]["input"])
                if (item.value("role", "") == "developer")
                    notes += fromStd(item.value("content", ""));
            QCOMPARE(notes.startsWith("[TOOL BUDGET WARNING]"), i == 10);
            QCOMPARE(notes.startsWith("[TOOL BUDGET FINAL TURN]"), i == 11);
        }
    }

    // A service that asks for hundreds of calls a round: each round runs its
    // share, the turn stops at its cap, and the thread keeps a bounded number
    // of status lines.
    void toolCallsAreCapped()
    {
        ChatTestBed bed;
        QList<ScriptedCall> calls;
        for (int i = 0; i < 300; ++i) {
            json args = {{"path", "~/Work"}, {"status", toStd(QStringLiteral("Looking %1").arg(i))}};
            calls << call(QStringLiteral("c%1").arg(i), "list_folder", args);
        }
        bed.script({round(calls)});
        auto engine = bed.engine();
        const auto result = QCoro::waitFor(engine->send(ChatTestBed::text("Keep looking")));
        QVERIFY(result);
        QCOMPARE(result->toolCallCount, qint64(chat::kToolCallsPerTurn));
        const auto requests = bed.chatRequests();
        QVERIFY(requests.size() <= chat::kToolCallsPerTurn / chat::kToolCallsPerRound + 2);
        int outputs = 0;
        for (const json &item : requests[1]["input"])
            outputs += item.value("type", "") == "function_call_output";
        QCOMPARE(outputs, chat::kToolCallsPerRound);
        const auto stored = engine->store().loadThread(engine->currentThread()->id);
        QVERIFY(stored && !stored->messages.isEmpty());
        QVERIFY(stored->messages.last().toolCalls.size() <= chat::ChatEngine::kStatusLineCap);
    }

    // How a turn ends when the service misbehaves: silence is nudged three
    // times; a stream cut short fails the turn unless work was already done,
    // which the answer then reports.
    void unhappyEndings_data()
    {
        QTest::addColumn<QList<FakeReply>>("replies");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("moved");
        const ScriptedCall move = call("c1", "move_file", moveArgs("~/Inbox/invoice.pdf", "~/Work/Finance/invoice.pdf"));
        QTest::newRow("four silent rounds") << QList<FakeReply>{round(QList<ScriptedCall>{})} << 4
                                            << "Quimo couldn't process that. Try again." << 0;
        QTest::newRow("cut short before completing")
            << QList<FakeReply>{round({respond(kDone)}, false)} << 1
            << "Quimo is having trouble right now. Try again in a moment." << 0;
        QTest::newRow("an error event") << QList<FakeReply>{FakeReply::events({R"({"type":"error","message":"boom"})"})} << 1
                                        << "Quimo is having trouble right now. Try again in a moment." << 0;
        QTest::newRow("cut short after a move")
            << QList<FakeReply>{round({move}), round({respond(kDone)}, false)} << 2
            << "Completed 1 file move(s) and created 0 folder(s) before stopping. The remaining work is unfinished." << 1;
        QTest::newRow("rate limited") << QList<FakeReply>{FakeReply::json(429, json::object())} << 1
                                      << "Quimo needs a break. Try again in a moment." << 0;
        // A connection closed is named as such, before any answer and partway.
        QTest::newRow("connection closed after the request was read")
            << QList<FakeReply>{FakeReply::drop()} << 1 << kDroppedBeforeAnswerWords << 0;
        FakeReply cut = round({call("c0", "list_folder", {{"path", "~/Work"}})}, false);
        cut.dropAfterPieces = true;
        QTest::newRow("connection closed partway through the answer")
            << QList<FakeReply>{cut} << 1 << kDroppedPartwayWords << 0;
    }
    void unhappyEndings()
    {
        QFETCH(QList<FakeReply>, replies);
        QFETCH(int, requests);
        QFETCH(QString, shown);
        QFETCH(int, moved);
        ChatTestBed bed;
        bed.script(replies);
        auto engine = bed.engine();
        const auto result = QCoro::waitFor(engine->send(ChatTestBed::text("Do it")));
        QCOMPARE(bed.service.service->requestCount("/v2/chat/stream") >= requests, true);
        QCOMPARE(engine->messages().size(), 2);
        QCOMPARE(engine->messages()[1].content, shown);
        QCOMPARE(result.has_value(), moved > 0 || shown.startsWith("Quimo couldn't"));
        if (result)
            QCOMPARE(result->structured.moved.value_or(QList<MovedFile>()).size(), moved);
        QCOMPARE(QFile::exists(bed.H("Work/Finance/invoice.pdf")), moved > 0);
        QVERIFY(engine->store().loadThread(engine->currentThread()->id)->messages.size() == 2);
    }

    // What Quimo lacks to send anything is said in the chat, with where it
    // is set or what to do, and nothing is sent: a service address, and a
    // credential a damaged keychain file keeps from being read.
    void aSetUpProblemIsSaidInTheChat_data()
    {
        QTest::addColumn<bool>("damagedKeychain");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no service address") << false << ProxyError::kNoServiceAddressText;
        QTest::newRow("keychain damaged") << true << kDamagedKeychainWords;
    }
    void aSetUpProblemIsSaidInTheChat()
    {
        QFETCH(bool, damagedKeychain);
        QFETCH(QString, shown);
        ChatTestBed bed;
        if (damagedKeychain)
            damageKeychain(bed.service.home);
        else
            ServiceConfig::setCurrent(ServiceConfig{});
        auto engine = bed.engine();
        const auto result = QCoro::waitFor(engine->send(ChatTestBed::text("Do it")));
        QVERIFY(!result);
        QCOMPARE(engine->messages().size(), 2);
        QCOMPARE(engine->messages()[1].content, shown);
        QVERIFY(bed.service.service->requests().isEmpty());
    }

    // The answer reports only folders the tools made.
    void createdFoldersAreOnlyConfirmedOnes()
    {
        ChatTestBed bed;
        bed.script({round({call("c1", "make_folder", {{"parent", "~/Work"}, {"name", "Receipts"}, {"status", "Making"}})}),
                    round({respond({{"voice", "Made two folders."},
                                    {"created", {{{"path", "~/Work/Receipts"}, {"type", "folder"}}, {{"path", "~/Work/Phantom"}, {"type", "folder"}}}}})})});
        auto engine = bed.engine();
        const auto result = QCoro::waitFor(engine->send(ChatTestBed::text("Make folders")));
        QVERIFY(result);
        QVERIFY(QFileInfo(bed.H("Work/Receipts")).isDir());
        QCOMPARE(result->structured.created->size(), 1);
        QVERIFY(result->structured.created->at(0).path.endsWith("Work/Receipts"));
        QCOMPARE(result->reply, QString("Completed 0 file move(s) and created 1 folder(s) before stopping. The remaining work is unfinished."));
    }

    // The chat's make_folder takes the same caps as the sort's: a round
    // makes at most its share, the run at most its whole, and the calls
    // past them are answered with the refusal and make nothing.
    void folderCreationIsCapped()
    {
        constexpr int perRound = agent::FolderAllowance::kPerRound;
        constexpr int perRun = agent::FolderAllowance::kPerRun;
        const int asked = perRound + 2;
        const auto makeFolders = [](const QString &prefix, int count) {
            QList<ScriptedCall> calls;
            for (int i = 0; i < count; ++i)
                calls << call(prefix + QString::number(i), "make_folder",
                              {{"parent", "~/Work"}, {"name", toStd(prefix + QString::number(i))}});
            return calls;
        };
        ChatTestBed bed;
        bed.script({round(makeFolders("A", asked)), round(makeFolders("B", asked)), round(makeFolders("C", 1)),
                    round({respond(kDone)})});
        auto engine = bed.engine();
        const auto result = QCoro::waitFor(engine->send(ChatTestBed::text("Make many folders")));
        QVERIFY(result);
        int made = 0;
        for (const char *prefix : {"A", "B", "C"}) {
            const int request = prefix[0] - 'A' + 1;
            for (int i = 0; i < (prefix[0] == 'C' ? 1 : asked); ++i) {
                const QString id = prefix + QString::number(i);
                const bool exists = QFileInfo(bed.H("Work/" + id)).isDir();
                const bool allowed = i < perRound && made < perRun;
                QCOMPARE(exists, allowed);
                // The round's share spent reads as such while the run has some left.
                const QString refusal = made < perRun
                                            ? QStringLiteral("Folder refused: this turn has made as many new folders as one turn may")
                                            : QStringLiteral("Folder refused: this request has made as many new folders as one request may");
                QCOMPARE(bed.outputFor(request, id).value_or(QString()).contains(refusal), !allowed);
                made += exists;
            }
        }
        QCOMPARE(made, perRun);
        QCOMPARE(result->structured.created->size(), perRun);
    }

    // Project layouts take an allowance of their own per request, counting
    // the project's folder and every folder between it and a designed one;
    // template folders make none. A layout past what is left is refused
    // whole: nothing of it is made, and the answer says how many it asked.
    void projectLayoutsAreCapped_data()
    {
        constexpr int allowed = agent::FolderAllowance::kProjectFoldersPerRun;
        const auto flat = [](const QString &prefix, int count) {
            QStringList paths;
            for (int i = 0; i < count; ++i)
                paths << prefix + QString::number(i);
            return paths;
        };
        using Layouts = QList<QStringList>;
        QTest::addColumn<Layouts>("layouts");
        QTest::addColumn<QList<int>>("asked"); // folders each layout would make, its root among them
        QTest::addColumn<QList<bool>>("made");
        QTest::newRow("a layout that fits the allowance exactly") << Layouts{flat("F", allowed - 1)} << QList{allowed} << QList{true};
        QTest::newRow("one folder more") << Layouts{flat("F", allowed)} << QList{allowed + 1} << QList{false};
        QStringList nested;
        for (const QString &top : flat("Top", allowed / 2))
            nested << top + "/Inner";
        QTest::newRow("folders between counted") << Layouts{nested} << QList{allowed + 1} << QList{false};
        QStringList templated = flat("F", allowed - 2);
        for (int i = 0; i < 200; ++i)
            templated << QString("{client%1}/Invoices").arg(i);
        QTest::newRow("template folders make none") << Layouts{templated} << QList{allowed - 1} << QList{true};
        QTest::newRow("a second layout gets what is left") << Layouts{flat("F", allowed / 2), flat("G", allowed / 2)}
                                                           << QList{allowed / 2 + 1, allowed / 2 + 1} << QList{true, false};
    }
    void projectLayoutsAreCapped()
    {
        QFETCH(QList<QStringList>, layouts);
        QFETCH(QList<int>, asked);
        QFETCH(QList<bool>, made);
        const auto layoutOf = [](const QStringList &paths) {
            json folders = json::array();
            for (const QString &path : paths)
                folders.push_back(json{{"path", toStd(path)}, {"note", "kept here"}});
            return folders;
        };
        ChatTestBed bed;
        QList<FakeReply> rounds;
        for (int i = 0; i < layouts.size(); ++i)
            rounds << round({call("p" + QString::number(i), "create_project",
                                  {{"complexity", 5}, {"complexity_reason", "A large practice"},
                                   {"name", toStd("Project" + QString::number(i))}, {"parent_path", "~/Work"},
                                   {"folders", layoutOf(layouts[i])}, {"status", "Setting up"}})});
        rounds << round({respond(kDone)});
        bed.script(rounds);
        auto engine = bed.engine();
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("Set up my projects"))));
        int left = agent::FolderAllowance::kProjectFoldersPerRun;
        for (int i = 0; i < layouts.size(); ++i) {
            const QString root = bed.H("Work/Project" + QString::number(i));
            const QString output = bed.outputFor(i + 1, "p" + QString::number(i)).value_or(QString());
            QCOMPARE(QFileInfo(root).isDir(), made[i]);
            if (made[i]) {
                QVERIFY2(output.startsWith("{\"status\": \"created\""), qPrintable(output));
                for (const QString &path : layouts[i])
                    QCOMPARE(QFileInfo(root + '/' + path).isDir(), !path.contains('{'));
                left -= asked[i];
            } else {
                QCOMPARE(output, agent::projectLayoutTooLarge(asked[i], left));
            }
        }
    }

    // After a project was set up, the service's list of created folders is
    // kept only as far as the project tool confirmed folders and they exist.
    void createdProjectFoldersConfirmedOnly()
    {
        ChatTestBed bed;
        const json project = {{"complexity", 2}, {"complexity_reason", "Tax papers"}, {"name", "Taxes"}, {"parent_path", "~/Work"},
                              {"folders", json::array({json{{"path", "2024"}, {"note", "this year"}}})}, {"status", "Setting up"}};
        bed.script({round({call("c1", "create_project", project)}),
                    round({respond({{"voice", "Set up Taxes."},
                                    {"created", {{{"path", "~/Work/Taxes/2024"}, {"type", "folder"}},
                                                 {{"path", "~/Work/Taxes/Phantom"}, {"type", "folder"}},
                                                 {{"path", "~/Work/Taxes/Also"}, {"type", "folder"}}}}})})});
        auto engine = bed.engine();
        const auto result = QCoro::waitFor(engine->send(ChatTestBed::text("Set up a Taxes project")));
        QVERIFY(result);
        QVERIFY(bed.outputFor(1, "c1")->startsWith("{\"status\": \"created\""));
        QVERIFY(QFileInfo(bed.H("Work/Taxes/2024")).isDir());
        QCOMPARE(result->reply, QString("Set up Taxes."));
        QCOMPARE(result->structured.created->size(), 1);
        QCOMPARE(result->structured.created->at(0).path, QString("~/Work/Taxes/2024"));
    }

    // A set-up-project message's draft is its own turn's: that turn's
    // project takes the draft's name and place, and the next turn, sent
    // without a draft, creates what the service asks for.
    void projectDraftLastsOneTurn()
    {
        ChatTestBed bed;
        auto project = [](const char *name) {
            return json{{"complexity", 1}, {"complexity_reason", "Papers"}, {"name", name}, {"parent_path", "~/Work"},
                        {"folders", json::array({json{{"path", "Notes"}, {"note", "notes"}}})}, {"status", "Setting up"}};
        };
        bed.script({round({call("c1", "create_project", project("FromService"))}), round({respond(kDone)}),
                    round({call("c2", "create_project", project("Second"))}), round({respond(kDone)})});
        auto engine = bed.engine();
        auto first = ChatTestBed::text("Set up my papers");
        first.projectDraft = agent::ProjectFlowDraft{"Drafted", "#22C55E", bed.H("Work"), std::nullopt, "mine"};
        QVERIFY(QCoro::waitFor(engine->send(std::move(first))));
        QVERIFY(QFileInfo(bed.H("Work/Drafted")).isDir());
        QVERIFY(!QFileInfo::exists(bed.H("Work/FromService")));

        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("And another"))));
        QVERIFY(QFileInfo(bed.H("Work/Second")).isDir());
    }

    // The turn that created a project leaves it to be offered once; a turn
    // that created none leaves nothing, even after one that did.
    void createdProjectIsOfferedByItsTurn()
    {
        ChatTestBed bed;
        auto project = [](const char *name) {
            return json{{"complexity", 1}, {"complexity_reason", "Papers"}, {"name", name}, {"parent_path", "~/Work"},
                        {"folders", json::array({json{{"path", "Notes"}, {"note", "notes"}}})}, {"status", "Setting up"}};
        };
        bed.script({round({call("c1", "create_project", project("Taxes"))}), round({respond(kDone)}),
                    round({call("c2", "create_project", project("Bills"))}), round({respond(kDone)}), round({respond(kDone)})});
        auto engine = bed.engine();
        QVERIFY(!engine->takeLastCreatedProject());
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("Set up my taxes"))));
        const auto created = engine->takeLastCreatedProject();
        QVERIFY(created);
        QCOMPARE(created->name, QString("Taxes"));
        QVERIFY(!created->id.isNull());
        QVERIFY(!engine->takeLastCreatedProject()); // taken once

        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("And my bills"))));
        // Left untaken, it is not the next turn's to offer.
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("Thanks"))));
        QVERIFY(!engine->takeLastCreatedProject());
    }

    // The hotkey question runs the same loop as a hotkey turn: its own tool
    // revision, no flow, no shell moves, and its status goes to its banner.
    void hotkeyQuestion()
    {
        ChatTestBed bed;
        bed.script({round({call("c1", "run_command", {{"command", "mv ~/Inbox/invoice.pdf ~/Work/"}, {"status", "Moving the invoice"}})}),
                    round({respond(kDone)})});
        QStringList banner;
        const auto outcome = QCoro::waitFor(ChatEngine::handleHotkeyQuestion(
            "Move the invoice", "Move the invoice", {}, std::nullopt, FileContentSnapshot::current(), std::nullopt, bed.services(),
            [&](const QString &line, const QString &) { banner << line; }, {}));
        QVERIFY(outcome);
        QCOMPARE(bed.chatRequests()[0]["chat_tool_revision"], json(2));
        QVERIFY(!bed.chatRequests()[0].contains("flow"));
        QCOMPARE(*bed.outputFor(1, "c1"), CallGuards::mvRefusal());
        QCOMPARE(banner, QStringList{"Moving the invoice"});
        QVERIFY(QFile::exists(bed.H("Inbox/invoice.pdf")));
    }
};

QTEST_GUILESS_MAIN(ChatTurnTest)
#include "tst_chatturn.moc"
