/*
 * Runs whole chat turns against a scripted service and checks the state the engine is left in: its
 * messages, loading flag, current thread and stored records. Timers act on the engine while send()
 * is waiting, which is how cancelling and switching threads in the middle of a turn are reached.
 * Other tests follow a thread across turns, where a summary, a banner conversation or a title
 * request must be used once and not again. The content-access epoch and the turn deadline are
 * process-wide, so tests that change them affect later ones unless they are put back or moved on.
 */
#include "ChatTestBed.h"

#include "agent/ToolCallStatus.h"
#include "files/ContentAccessEpoch.h"
#include "support/LogCapture.h"

#include <QFloat16>
#include <QTest>
#include <QTimer>

using namespace quimo;
using namespace quimo::chat;
using namespace quimo::test;

// The chat session around the turns: live status, cancellation, the thread
// cap and the hand-off, titles, and conversations taken over from a banner.
class ChatSessionTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { ContentAccessEpoch::advance(); }

    // Status lines of other turns (the sort agent, an earlier turn) are not
    // shown as this turn's.
    void statusesOfOtherTurnsIgnored()
    {
        ChatTestBed bed;
        FakeReply slow = round({call("c1", "list_folder", status({{"path", "~/Work"}}, "Looking in Work"))});
        // Each piece is held back 150 ms, so the foreign status posted at 50 ms arrives while this
        // turn's first round is still streaming.
        for (auto &piece : *slow.pieces)
            piece.delayMs = 150;
        bed.script({slow, round({respond(kDone)})});
        auto engine = bed.engine();
        // A fresh random id cannot match the running turn. The tool name is the same as in the
        // turn's own call, so the id is what must tell the two apart.
        QTimer::singleShot(50, [] { agent::ToolCallStatusBoard::post({QUuid::createUuid(), "Sorting Downloads", "list_folder"}); });
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("Look"))));
        QCOMPARE(engine->messages()[1].toolCalls, QStringList{"Looking in Work"});
    }

    // Cancelling while the service streams ends the turn at once with the
    // failure sentence; nothing else changes.
    void cancellationMidStream()
    {
        ChatTestBed bed;
        // One complete call event is delivered and then the stream goes quiet without closing, so
        // the round never ends by itself.
        FakeReply stalled = FakeReply::stream({{0, "data: " + callEvent(call("c1", "list_folder", {{"path", "~/Work"}})) + "\n\n"}});
        stalled.stallAfterPieces = true;
        bed.script({stalled});
        auto engine = bed.engine();
        // The engine is the timer's context object: if it is destroyed first, the callback is
        // dropped and does not run on a dangling reference.
        QTimer::singleShot(300, engine.get(), [&] { engine->cancelTurn(); });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!QCoro::waitFor(engine->send(ChatTestBed::text("Look"))));
        // The cancel comes after 300 ms. The wide bound allows for a slow machine but still
        // catches a send() that waits for the stalled stream.
        QVERIFY(clock.elapsed() < 10000);
        // The question and the failure sentence. The call that had already arrived leaves no
        // further message.
        QCOMPARE(engine->messages().size(), 2);
        QCOMPARE(engine->messages()[1].content, QString("Quimo is having trouble right now. Try again in a moment."));
        QVERIFY(!engine->isLoading());
        QVERIFY(QFile::exists(bed.H("Inbox/invoice.pdf")));
    }

    // A service that keeps the stream alive without ever ending the round:
    // the turn's own deadline stops it.
    void keepAlivesDoNotHoldTheTurn()
    {
        ChatTestBed bed;
        QList<FakeReply::Piece> pieces;
        // 300 pieces at 100 ms each keep the stream busy for about 30 seconds. A line that starts
        // with a colon is a comment in an event stream, so there is traffic but never an event.
        for (int i = 0; i < 300; ++i)
            pieces << FakeReply::Piece{100, ": keep-alive\n\n"};
        bed.script({FakeReply::stream(pieces)});
        chat::ChatEngine::setTurnDeadlineForTesting(std::chrono::milliseconds(800));
        auto engine = bed.engine();
        LogCapture log;
        const auto result = QCoro::waitFor(engine->send(ChatTestBed::text("Look")));
        // Reset before the checks: a failing QVERIFY returns from the function at once and would
        // leave the 800 ms deadline in force for the tests that follow.
        chat::ChatEngine::setTurnDeadlineForTesting(std::nullopt);
        QVERIFY(!result);
        QVERIFY(log.contains("turn deadline passed"));
        QVERIFY(!engine->isLoading());
        QCOMPARE(engine->messages().size(), 2);
    }

    // Another thread can be opened while a turn runs: the turn is stopped
    // and its answer stays out of the thread now shown.
    void threadSwitchWhileATurnRuns()
    {
        ChatTestBed bed;
        FakeReply stalled = FakeReply::stream({{0, "data: " + callEvent(call("c1", "list_folder", {{"path", "~/Work"}})) + "\n\n"}});
        stalled.stallAfterPieces = true;
        bed.script({stalled});
        auto engine = bed.engine();
        bool switched = false;
        // The callback runs in the event loop while send() is suspended. A QVERIFY that fails in
        // here leaves only the lambda, so the outcome is also kept in a variable and checked
        // outside.
        QTimer::singleShot(300, engine.get(), [&] {
            QVERIFY(engine->isLoading());
            switched = engine->startNewThread();
            // Loading must already be off when startNewThread() returns, before the stopped turn
            // has come back to its caller.
            QVERIFY(!engine->isLoading());
        });
        QVERIFY(!QCoro::waitFor(engine->send(ChatTestBed::text("Look"))));
        QVERIFY(switched);
        QVERIFY(!engine->isLoading());
        // Unlike a plain cancel, the stopped turn leaves no failure sentence, because the thread
        // it belonged to is no longer the one shown.
        QVERIFY(engine->messages().isEmpty());
        // The next turn runs in the new thread.
        bed.script({round({respond(kDone)})});
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("Again"))));
        // Exactly the new question and its answer; a late result of the stopped turn would make it
        // more.
        QCOMPARE(engine->messages().size(), 2);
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
        // 25 pairs make 50 messages and a turn count of 25, which is the cap. The answers keep the
        // default role of a ChatMessage, and the transcript further down shows them as Quimo's.
        for (int i = 0; i < 25; ++i) {
            agent::ChatMessage u, a;
            u.role = agent::ChatRole::user;
            u.content = QString("question %1").arg(i);
            a.content = QString("answer %1").arg(i);
            full.messages << u << a;
        }
        {
            // The block closes this store before the engine opens the same folder, so the engine
            // has to find the thread on disk.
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
        // The refusal comes before anything is added or sent: still 50 messages, and no request on
        // the stream path.
        QCOMPARE(engine->messages().size(), 50);
        QCOMPARE(bed.service.service->requestCount("/v2/chat/stream"), 0);

        // The blanks and the line break around the summary are there to be trimmed; the result and
        // the next prompt hold the bare sentence.
        bed.service.service->script("/v2/thread/handoff", {FakeReply::json(200, {{"handoff", "  Talked about taxes.\n"}})});
        const auto summary = QCoro::waitFor(engine->summarizeAndContinue());
        QCOMPARE(summary, std::optional<QString>("Talked about taxes."));
        const json handoff = json::parse(bed.service.service->requests("/v2/thread/handoff")[0].body.toStdString());
        QVERIFY(fromStd(handoff["transcript"]).startsWith("User: question 0\nQuimo: answer 0\nUser: question 1"));
        // A successful hand-off leaves no current thread, and the old one stays in the store and
        // can still be loaded.
        QVERIFY(!engine->currentThread());
        QVERIFY(engine->messages().isEmpty());
        QVERIFY(engine->store().loadThread(full.id));

        bed.script({round({respond(kDone)})});
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("next"))));
        QCOMPARE(bed.chatRequests()[0]["input"],
                 json("[Continuing from the user's previous thread — handoff summary]\nTalked about taxes.\n\n---\nnext"));
        // The summary is spent by the first successful turn. The state on the thread records that,
        // and the following request carries the bare message.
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
        // A good reply is ready, so a hand-off that fails here was refused by the engine and not
        // by the service.
        bed.service.service->script("/v2/thread/handoff", {FakeReply::json(200, {{"handoff", "Summary"}})});
        bed.service.service->script("/v2/thread/title", {FakeReply::json(200, {{"title", "T"}})});
        auto engine = bed.engine();
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("private things"))));
        // Stands for a change of the content-access settings after the conversation was held. The
        // refusal must leave the thread open and the summarising flag off.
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
        // The title is fetched after the turn, so send() can return before it has arrived; the
        // check has to poll.
        QTRY_COMPARE(engine->currentThread()->titleState, ThreadTitleState::generated);
        QCOMPARE(engine->currentThread()->title, QString("Tax documents for 2024"));
        QCOMPARE(engine->store().loadThread(id)->title, QString("Tax documents for 2024"));
        const json body = json::parse(bed.service.service->requests("/v2/thread/title")[0].body.toStdString());
        // The service gets the message as typed, with its tab and blank line; only the title shown
        // is tidied.
        QCOMPARE(body, json({{"userMessage", "Where are my\ttax\n\ndocuments?"}, {"assistantReply", "All set."}}));
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("thanks"))));
        // Gives a wrongly started second title request time to arrive before the requests are
        // counted.
        QTest::qWait(50);
        QCOMPARE(bed.service.service->requestCount("/v2/thread/title"), 1);

        // A failing title request leaves the local title for good.
        QVERIFY(engine->startNewThread());
        bed.service.service->script("/v2/thread/title", {FakeReply::json(500, json::object())});
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("Where are my tax documents?"))));
        // The message has 27 characters, below the 40 at which a local title is cut, so it is its
        // own title both before and after the failure.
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
        // The target folder is an absolute path with a trailing slash. The pending path below must
        // come out with the tilde and a single slash before the file name.
        moved.structured.moved = QList<MovedFile>{{"invoice.pdf", "~/Inbox", bed.H("Work/Finance/"), std::nullopt, std::nullopt}};
        // Taken now and stored with both exchanges, so they count as made under the present
        // settings until the epoch is advanced at the end of the test.
        const FileContentSnapshot now = FileContentSnapshot::current();
        const quint64 epoch = ContentAccessEpoch::current();
        ToolChatResult thanks;
        thanks.reply = "You're welcome.";
        thanks.structured.voice = "You're welcome.";
        thanks.movesRecorded = true;
        QList<ChatExchange> exchanges{{std::nullopt, "File this invoice", moved, now, epoch},
                                      {QStringList{}, "Thanks", thanks, now, epoch}};
        auto engine = bed.engine();
        // The first flag says the transcript was installed, the second that the conversation
        // behind it was taken over as well. Exchanges from another epoch give true and false.
        QCOMPARE(engine->adoptHotkeyThread(exchanges, QString("resp_1"), now, std::nullopt), std::make_pair(true, true));
        QCOMPARE(engine->messages().size(), 4);
        // Two exchanges give four messages but a turn count of 1, so the count does not simply
        // follow the user messages of an adopted thread.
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
        // The turn state is worked out from the new message: the rename counts as a move, and the
        // month name is mapped to the form it has inside a numeric date, March to -03-.
        QVERIFY(first.endsWith("\n\nUser's new message: rename it to March.pdf\n\n[Turn state]\nINTENT: move\nDATE MAP: -03-=March"));
        QCOMPARE(bed.chatRequests()[1]["input"], json("and then?"));
        // An adopted thread already has its first exchange: it keeps the local title.
        QTest::qWait(50);
        QCOMPARE(bed.service.service->requestCount("/v2/thread/title"), 0);

        // Exchanges made under other settings install the transcript only.
        ContentAccessEpoch::advance();
        // The two turns above had brought the thread to eight messages. Adopting again replaces
        // them, so four remain and not twelve.
        QCOMPARE(engine->adoptHotkeyThread(exchanges, QString("resp_1"), now, std::nullopt), std::make_pair(true, false));
        QCOMPARE(engine->messages().size(), 4);
    }

    // History is written for every turn that changed something on disk: a
    // move, a rename or a created item; not for answers that only report.
    void turnsThatChangedDiskWriteHistory_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("writes");
        QTest::newRow("moved") << R"({"voice":"x","moved":[{"file":"a.pdf","from":"~/Inbox","to":"~/Work"}]})" << true;
        QTest::newRow("renamed only") << R"({"voice":"x","renamed":[{"from":"a.pdf","to":"b.pdf"}]})" << true;
        QTest::newRow("created only") << R"({"voice":"x","created":[{"path":"~/Work/New","type":"folder"}]})" << true;
        // Trashing alone does not count: of the lists an answer can carry here, a filled moved,
        // renamed or created decides.
        QTest::newRow("trashed only") << R"({"voice":"x","deleted":[{"file":"a.pdf"}]})" << false;
        QTest::newRow("listed and uncertain") << R"({"voice":"x","listed":[{"file":"a.pdf"}],"uncertain":[{"file":"b","hint":"?"}]})" << false;
        // A list that is present but empty must count like one that is absent, so testing for the
        // key is not enough.
        QTest::newRow("empty lists") << R"({"voice":"x","moved":[],"renamed":[],"created":[]})" << false;
        QTest::newRow("nothing") << R"({"voice":"x"})" << false;
    }
    void turnsThatChangedDiskWriteHistory()
    {
        QFETCH(QString, answer);
        QFETCH(bool, writes);
        const auto decoded = QuimoResponse::decode(answer.toUtf8());
        QVERIFY(decoded);
        ToolChatResult result;
        result.structured = *decoded;
        QCOMPARE(ChatEngine::changesDisk(result), writes);
    }

    // A turn that only made a folder hands its result to the history
    // recorder after the turn has ended; a turn that changed nothing does not.
    void createdFolderTurnIsRecorded()
    {
        ChatTestBed bed;
        // The first two replies belong to the first send, a tool round and its answer; the third
        // serves the second send.
        bed.script({round({call("c1", "make_folder", {{"parent", "~/Work"}, {"name", "Receipts"}, {"status", "Making"}})}),
                    round({respond({{"voice", "Made it."}, {"created", {{{"path", "~/Work/Receipts"}, {"type", "folder"}}}}})}),
                    round({respond(kDone)})});
        auto engine = bed.engine();
        QList<ToolChatResult> recorded;
        // Starts as true, so the check below also fails if the recorder is never called.
        bool loadingWhileRecording = true;
        engine->setHistoryRecorder([&](ToolChatResult result, std::vector<ProjectSnapshot>) -> QCoro::Task<void> {
            loadingWhileRecording = engine->isLoading();
            recorded << result;
            co_return;
        });
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("Make a folder"))));
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded[0].structured.created->size(), 1);
        QVERIFY(!recorded[0].structured.moved);
        QVERIFY(!loadingWhileRecording);
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("Thanks"))));
        // Still one: the plain thanks reported no change and did not reach the recorder.
        QCOMPARE(recorded.size(), 1);
    }

    void heuristicTitle_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("attached");
        QTest::addColumn<QString>("title");
        QTest::newRow("short") << "Find my lease" << 0 << "Find my lease";
        QTest::newRow("exactly forty") << QString(40, 'a') << 0 << QString(40, 'a');
        // The ellipsis comes on top of the 40 characters, so a cut title can be 41 long.
        QTest::newRow("forty-one without spaces") << QString(41, 'a') << 0 << QString(40, 'a') + QChar(0x2026);
        // The first 40 characters end in "from Mar". Going back to the last space drops the broken
        // word and leaves 36 characters and the ellipsis.
        QTest::newRow("cut back to a space") << "Please move all of the invoices from March into Finance now"
                                             << 0 << QString("Please move all of the invoices from") + QChar(0x2026);
        QTest::newRow("breaks and tabs") << "a\n\tb" << 0 << "a b";
        // A message of blanks counts as empty, and the title then falls back to the number of
        // attachments.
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
};

QTEST_GUILESS_MAIN(ChatSessionTest)
#include "tst_chatsession.moc"
