#include "ChatTestBed.h"

#include "chat/CallGuards.h"

#include "agent/ToolCallStatus.h"
#include "files/ContentAccessEpoch.h"
#include "support/LogCapture.h"

#include <QFloat16>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace quimo;
using namespace quimo::chat;
using namespace quimo::test;

namespace {

json status(json args, const char *line)
{
    args["status"] = line;
    return args;
}

json moveArgs(const QString &source, const QString &destination)
{
    return {{"source", toStd(source)}, {"destination", toStd(destination)}, {"status", "Moving"}};
}

const json kDone = {{"voice", "All set."}};

QString errorText(const char *message)
{
    return fromStd(json{{"error", message}}.dump());
}

} // namespace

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

    // The guards answer the call without running it; the texts tell the
    // model what to do instead.
    void guards_data()
    {
        QTest::addColumn<QList<QList<ScriptedCall>>>("rounds");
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
        QTest::newRow("the same failure twice")
            << QList<QList<ScriptedCall>>{{call("c1", "read_file", status(missingRead, "one"))},
                                          {call("c2", "read_file", status(missingRead, "two"))},
                                          {call("c3", "read_file", status(missingRead, "three"))}}
            << 3 << "c3" << CallGuards::breakerBlockedText(true) << true;
        QTest::newRow("mv retried on the same source")
            << QList<QList<ScriptedCall>>{{call("c1", "move_file", moveArgs("~/Inbox/gone.pdf", "~/Inbox/a.pdf")),
                                           call("c2", "move_file", moveArgs("~/Inbox/gone.pdf", "~/Inbox/b.pdf"))},
                                          {call("c3", "move_file", moveArgs("~/Inbox/gone.pdf", "~/Inbox/c.pdf"))}}
            << 2 << "c3" << CallGuards::mvRetryText() << true;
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
            << 1 << "c1" << CallGuards::mdlsRefusal() << true;
        QTest::newRow("shell listing where list_folder exists")
            << QList<QList<ScriptedCall>>{{call("c1", "run_command", {{"command", "ls ~/Inbox"}, {"status", "Listing"}})}}
            << 1 << "c1" << CallGuards::mdlsRefusal() << true;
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
        replies << round({respond(kDone)});
        bed.script(replies);
        auto engine = bed.engine();
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("Do it"))));
        const auto output = bed.outputFor(request, callId);
        QVERIFY(output);
        QCOMPARE(json::parse(output->toStdString(), nullptr, false), json::parse(expected.toStdString(), nullptr, false));
        QCOMPARE(QFile::exists(bed.H("Inbox/invoice.pdf")), invoiceStays);
    }

    // The breaker's note goes to the service once, in the round after the
    // second identical failure.
    void breakerNoteSentOnce()
    {
        ChatTestBed bed;
        const json read = {{"path", "~/Inbox/nothing.pdf"}, {"question", "q"}, {"reason", "r"}, {"status", "Reading"}};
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

    // A hotkey turn runs at most 12 rounds; the inputs of the last two carry
    // the budget warnings, and an answerless end that changed nothing says so.
    void roundLimitAndBudgetWarnings()
    {
        ChatTestBed bed;
        bed.script({round({call("c", "list_folder", status({{"path", "~/Work"}}, "Looking"))})});
        const auto outcome = QCoro::waitFor(ChatEngine::handleHotkeyQuestion(
            "Keep looking", {}, std::nullopt, FileContentSnapshot::current(), bed.services(), {}, {}));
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
        mkdirs(bed.H("Shelf/Later"));
        mkdirs(bed.H("Stash"));
        bed.script({round({call("c1", "list_folder", status({{"path", "~/Inbox"}}, "Looking"))}),
                    round({call("c2", "move_file", moveArgs("~/Inbox/invoice.pdf", destination))}), round({respond(kDone)})});
        auto engine = bed.engine();
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("Park it"))));
        QCOMPARE(bed.outputFor(2, "c2")->contains("was not present in any list_folder result"), refusedAsUnlisted);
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

    // Status lines of other turns (the sort agent, an earlier turn) are not
    // shown as this turn's.
    void statusesOfOtherTurnsIgnored()
    {
        ChatTestBed bed;
        FakeReply slow = round({call("c1", "list_folder", status({{"path", "~/Work"}}, "Looking in Work"))});
        for (auto &piece : *slow.pieces)
            piece.delayMs = 150;
        bed.script({slow, round({respond(kDone)})});
        auto engine = bed.engine();
        QTimer::singleShot(50, [] { agent::ToolCallStatusBoard::post({QUuid::createUuid(), "Sorting Downloads", "list_folder"}); });
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("Look"))));
        QCOMPARE(engine->messages()[1].toolCalls, QStringList{"Looking in Work"});
    }

    // Cancelling while the service streams ends the turn at once with the
    // failure sentence; nothing else changes.
    void cancellationMidStream()
    {
        ChatTestBed bed;
        FakeReply stalled = FakeReply::stream({{0, "data: " + callEvent(call("c1", "list_folder", {{"path", "~/Work"}})) + "\n\n"}});
        stalled.stallAfterPieces = true;
        bed.script({stalled});
        auto engine = bed.engine();
        QTimer::singleShot(300, engine.get(), [&] { engine->cancelTurn(); });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!QCoro::waitFor(engine->send(ChatTestBed::text("Look"))));
        QVERIFY(clock.elapsed() < 10000);
        QCOMPARE(engine->messages().size(), 2);
        QCOMPARE(engine->messages()[1].content, QString("Quimo is having trouble right now. Try again in a moment."));
        QVERIFY(!engine->isLoading());
        QVERIFY(QFile::exists(bed.H("Inbox/invoice.pdf")));
    }

    // A turn at the thread cap is refused; the hand-off summarises the
    // thread and the next thread starts from that summary.
    void threadCapAndHandoff()
    {
        ChatTestBed bed;
        ThreadRecord full;
        full.id = QUuid::createUuid();
        full.title = "Long one";
        full.createdAt = full.lastActivityAt = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < 25; ++i) {
            agent::ChatMessage u, a;
            u.role = agent::ChatRole::user;
            u.content = QString("question %1").arg(i);
            a.content = QString("answer %1").arg(i);
            full.messages << u << a;
        }
        {
            ChatThreadStore store(bed.threads());
            store.writeThreadFile(full);
            store.upsertStub(full);
            store.writeIndex();
        }
        auto engine = bed.engine();
        QVERIFY(engine->resumeThread(full.id));
        QCOMPARE(engine->turnCount(), 25);
        test::LogCapture logs;
        QVERIFY(!QCoro::waitFor(engine->send(ChatTestBed::text("one more"))));
        QVERIFY(logs.contains("[Quimo] ChatEngine: send refused — thread at 25-message cap"));
        QCOMPARE(engine->messages().size(), 50);
        QCOMPARE(bed.service.service->requestCount("/v2/chat/stream"), 0);

        bed.service.service->script("/v2/thread/handoff", {FakeReply::json(200, {{"handoff", "  Talked about taxes.\n"}})});
        const auto summary = QCoro::waitFor(engine->summarizeAndContinue());
        QCOMPARE(summary, std::optional<QString>("Talked about taxes."));
        const json handoff = json::parse(bed.service.service->requests("/v2/thread/handoff")[0].body.toStdString());
        QVERIFY(fromStd(handoff["transcript"]).startsWith("User: question 0\nQuimo: answer 0\nUser: question 1"));
        QVERIFY(!engine->currentThread());
        QVERIFY(engine->messages().isEmpty());
        QVERIFY(engine->store().loadThread(full.id));

        bed.script({round({respond(kDone)})});
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("next"))));
        QCOMPARE(bed.chatRequests()[0]["input"],
                 json("[Continuing from the user's previous thread — handoff summary]\nTalked about taxes.\n\n---\nnext"));
        QCOMPARE(engine->currentThread()->seedState, std::optional(ThreadSeedState::consumed));
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("and then"))));
        QCOMPARE(bed.chatRequests()[1]["input"], json("and then"));
    }

    // The hand-off sends the conversation only under the content-access
    // settings it was held under, like a turn's history.
    void handoffHonoursPrivacyBoundary()
    {
        ChatTestBed bed;
        bed.script({round({respond(kDone)})});
        bed.service.service->script("/v2/thread/handoff", {FakeReply::json(200, {{"handoff", "Summary"}})});
        bed.service.service->script("/v2/thread/title", {FakeReply::json(200, {{"title", "T"}})});
        auto engine = bed.engine();
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("private things"))));
        ContentAccessEpoch::advance();
        QVERIFY(!QCoro::waitFor(engine->summarizeAndContinue()));
        QCOMPARE(bed.service.service->requestCount("/v2/thread/handoff"), 0);
        QVERIFY(engine->currentThread());
        QVERIFY(!engine->isSummarizing());
    }

    // A new thread is titled locally at once and by the service once, after
    // its first exchange.
    void titles()
    {
        ChatTestBed bed;
        bed.script({round({respond(kDone)})});
        bed.service.service->script("/v2/thread/title", {FakeReply::json(200, {{"title", "  Tax documents for 2024  "}})});
        auto engine = bed.engine();
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("Where are my\ttax\n\ndocuments?"))));
        const QUuid id = engine->currentThread()->id;
        QTRY_COMPARE(engine->currentThread()->titleState, ThreadTitleState::generated);
        QCOMPARE(engine->currentThread()->title, QString("Tax documents for 2024"));
        QCOMPARE(engine->store().loadThread(id)->title, QString("Tax documents for 2024"));
        const json body = json::parse(bed.service.service->requests("/v2/thread/title")[0].body.toStdString());
        QCOMPARE(body, json({{"userMessage", "Where are my\ttax\n\ndocuments?"}, {"assistantReply", "All set."}}));
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("thanks"))));
        QTest::qWait(50);
        QCOMPARE(bed.service.service->requestCount("/v2/thread/title"), 1);

        // A failing title request leaves the local title for good.
        QVERIFY(engine->startNewThread());
        bed.service.service->script("/v2/thread/title", {FakeReply::json(500, json::object())});
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("Where are my tax documents?"))));
        QCOMPARE(engine->currentThread()->title, QString("Where are my tax documents?"));
        QTRY_COMPARE(engine->currentThread()->titleState, ThreadTitleState::failed);
        QCOMPARE(engine->currentThread()->title, QString("Where are my tax documents?"));
    }

    // A banner conversation taken over into the chat: its exchanges become
    // the transcript, and the first turn tells the service what happened and
    // where the files now are; the second turn does not repeat it.
    void adoptedHotkeyThreadGivesPriorContextOnce()
    {
        ChatTestBed bed;
        bed.script({round({respond(kDone)})});
        bed.service.service->script("/v2/thread/title", {FakeReply::json(200, {{"title", "T"}})});
        ToolChatResult moved;
        moved.reply = "Filed it.";
        moved.structured.voice = "Filed it.";
        moved.structured.moved = QList<MovedFile>{{"invoice.pdf", "~/Inbox", bed.H("Work/Finance/"), std::nullopt, std::nullopt}};
        const FileContentSnapshot now = FileContentSnapshot::current();
        const quint64 epoch = ContentAccessEpoch::current();
        QList<ChatExchange> exchanges{{std::nullopt, "File this invoice", moved, now, epoch},
                                      {QStringList{}, "Thanks", ToolChatResult{"You're welcome.", {"You're welcome."}, {}, {}, 0, true, {}}, now, epoch}};
        auto engine = bed.engine();
        QCOMPARE(engine->adoptHotkeyThread(exchanges, QString("resp_1"), now, std::nullopt), std::make_pair(true, true));
        QCOMPARE(engine->messages().size(), 4);
        QCOMPARE(engine->turnCount(), 1);
        QCOMPARE(engine->currentThread()->title, QString("File this invoice"));
        QCOMPARE(engine->pendingInjectedFilePaths(), QStringList{"~/Work/Finance/invoice.pdf"});

        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("rename it to March.pdf"))));
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("and then?"))));
        const QString first = fromStd(bed.chatRequests()[0]["input"].get<std::string>());
        QVERIFY(first.startsWith("[Prior context — what just happened in the notification before this chat opened]\n"
                                 "User said: \"File this invoice\"\nQuimo replied: \"Filed it.\"\n"
                                 "User said: \"Thanks\"\nQuimo replied: \"You're welcome.\"\n\n"
                                 "Files now on disk from that exchange"));
        QVERIFY(first.contains("\n- ~/Work/Finance/invoice.pdf\n\n---\n"));
        QVERIFY(first.endsWith("\n\nUser's new message: rename it to March.pdf"));
        QCOMPARE(bed.chatRequests()[1]["input"], json("and then?"));
        // An adopted thread already has its first exchange: it keeps the local title.
        QTest::qWait(50);
        QCOMPARE(bed.service.service->requestCount("/v2/thread/title"), 0);

        // Exchanges made under other settings install the transcript only.
        ContentAccessEpoch::advance();
        QCOMPARE(engine->adoptHotkeyThread(exchanges, QString("resp_1"), now, std::nullopt), std::make_pair(true, false));
        QCOMPARE(engine->messages().size(), 4);
    }

    void heuristicTitle_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("attached");
        QTest::addColumn<QString>("title");
        QTest::newRow("short") << "Find my lease" << 0 << "Find my lease";
        QTest::newRow("exactly forty") << QString(40, 'a') << 0 << QString(40, 'a');
        QTest::newRow("forty-one without spaces") << QString(41, 'a') << 0 << QString(40, 'a') + QChar(0x2026);
        QTest::newRow("cut back to a space") << "Please move all of the invoices from March into Finance now"
                                             << 0 << QString("Please move all of the invoices from") + QChar(0x2026);
        QTest::newRow("breaks and tabs") << "a\n\tb" << 0 << "a b";
        QTest::newRow("one attachment") << "  " << 1 << "1 attached file";
        QTest::newRow("three attachments") << "" << 3 << "3 attached files";
    }
    void heuristicTitle()
    {
        QFETCH(QString, message);
        QFETCH(int, attached);
        QFETCH(QString, title);
        QCOMPARE(ChatEngine::heuristicTitle(message, attached), title);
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
            "Move the invoice", {}, std::nullopt, FileContentSnapshot::current(), bed.services(),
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
