// The guided first chat end to end: the real chat screen drawn offscreen,
// its pills clicked with the mouse, the guide writing into its own thread,
// the folder sampled in a temporary home, the plan asked of the fake
// service, the guided sort moving real files under its fence, the move
// undone, and the lesson with its demonstration card.

#include "../chat/ChatTestBed.h"
#include "../support/QuickItems.h"
#include "ChatHarness.h"

#include "chat/FirstChatGuide.h"
#include "core/UserDefaults.h"
#include "files/ContentAccessEpoch.h"
#include "ui/answer/AnswerFiles.h"
#include "ui/chat/ChatScreenModel.h"
#include "ui/chat/ChatScreenServices.h"
#include "ui/chat/FirstChatDoor.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/transcript/ChatMoveUndo.h"

#include <QDir>
#include <QFloat16>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_AnswerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_TranscriptPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_BannerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_DragCopyPlugin)

using namespace quimo;
using namespace quimo::test;
using namespace quimo::chatui;

namespace {

// A chat engine whose moves and guide share the digest of the stored
// credential, over the bed's store and the fake service.
struct GuidedBed {
    ChatTestBed bed;
    std::shared_ptr<chat::KeychainAccount> account = std::make_shared<chat::KeychainAccount>();
    agent::DurableMove mover{bed.slot, account};
    chat::ChatEngine engine{chat::ChatEngine::Services{&mover, bed.projectTools.get(), account}, bed.threads()};
    ChatScreenServices services;
    std::shared_ptr<chat::FirstChatGuide> guide;

    GuidedBed()
    {
        services.engine = &engine;
        services.userName = [] { return QStringLiteral(" Ada  Lovelace"); };
        services.moveUndo = std::make_shared<JournalChatMoveUndo>(bed.container);
        chat::FirstChatGuide::Services s;
        s.accounts = account;
        s.inboxFolders = [] { return QStringList{"/home/ada/Downloads", "/home/ada/Inbox"}; };
        s.pause = std::chrono::milliseconds(5);
        guide = std::make_shared<chat::FirstChatGuide>(s);
        services.firstChat = std::make_shared<FirstChatDoor>(guide, services);
    }
    QStringList contents() const
    {
        QStringList out;
        for (const auto &m : engine.messages())
            out << m.content;
        return out;
    }
};

} // namespace

class FirstChatGuideTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { g_previous = qInstallMessageHandler(recordWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }
    void init() { g_warnings.clear(); }
    void cleanup() { ContentAccessEpoch::advance(); }

    void guidedSortEndToEnd()
    {
        GuidedBed g;
        const QString h = g.bed.h;
        touch(g.bed.H("Inbox/photo.jpg"), "jpg");
        mkdirs(g.bed.H("Inbox/Old"));
        touch(g.bed.H("Work/keep.txt"));
        UserDefaults::standard().setValue(chat::FirstChatGuide::kPendingKey, true);
        const QString plan = QStringLiteral("An invoice and a photo. Papers for the invoice, Photos for the photo.");
        g.bed.script({
            round({respond({{"voice", toStd(plan)}})}),
            round({call("m1", "make_folder", {{"parent", "~/Inbox"}, {"name", "Papers"}, {"status", "Making Papers"}})}),
            round({call("m2", "move_file", moveArgs("~/Inbox/invoice.pdf", "~/Inbox/Papers/invoice.pdf"))}),
            round({call("m3", "move_file", moveArgs("~/Work/keep.txt", "~/Inbox/Papers/keep.txt"))}),
            round({respond({{"voice", "Filed the invoice."},
                            {"moved", {{{"file", "invoice.pdf"}, {"from", "~/Inbox"}, {"to", "~/Inbox/Papers"}}}}})}),
        });

        QQmlEngine qml;
        QQuickWindow *window = nullptr;
        const auto root = showChat(qml, g.services, &window);
        QVERIFY(window);
        auto *screen = root->property("screen").value<ChatScreenModel *>();

        // Opening the chat screen starts the guide owed since onboarding, in
        // its own thread, greeting by first name.
        QTRY_VERIFY(pill(window, "Non-existent"));
        QVERIFY(!UserDefaults::standard().contains(chat::FirstChatGuide::kPendingKey));
        QCOMPARE(g.engine.currentThread()->title, QString("Getting started"));
        QCOMPARE(g.contents(), (QStringList{"Thanks for setting up, Ada.",
                                             QString::fromUtf8("I’ll help you get organized, then keep things in order as new files arrive."),
                                             QString::fromUtf8("How’s your current organization?")}));
        QVERIFY(!screen->showsComposer());
        QVERIFY(!screen->headerNewThreadEnabled());
        shoot(window, "guide opening");

        click(window, pill(window, "Non-existent"));
        QTRY_VERIFY(pill(window, "Organize existing files"));
        QCOMPARE(g.contents().mid(3), (QStringList{"Non-existent",
                                                    QString::fromUtf8("No problem. Want to organize what’s already there, or make today a fresh start?")}));
        click(window, pill(window, "Organize existing files"));
        QTRY_VERIFY(pill(window, "Somewhere else"));
        QVERIFY(pill(window, "Downloads") && pill(window, "Desktop"));
        shoot(window, "guide folder choice");

        // The folder dialog's answer.
        screen->firstChatFolderPicked(QUrl::fromLocalFile(g.bed.H("Inbox")));
        QCOMPARE(g.contents().last(), QString::fromUtf8("Taking a quick look at the loose files…"));
        QTRY_VERIFY_WITH_TIMEOUT(pill(window, "Sounds good"), 15000);
        QVERIFY(g.contents().contains(plan));
        QCOMPARE(g.contents().last(),
                 QString::fromUtf8("I’ll start with these 2 loose files, inside Inbox. Existing folders stay put. Ready?"));
        const json overview = g.bed.chatRequests()[0];
        QCOMPARE(overview["history"], json::array());
        QCOMPARE(overview["chat_tool_revision"], json(2));
        QVERIFY(QString::fromStdString(overview["input"].get<std::string>())
                    .endsWith(QString::fromUtf8("Folder sample: {\"files\":[\"invoice.pdf\",\"photo.jpg\"],\"folder\":\"Inbox\",\"sampled\":false}")));
        shoot(window, "guide plan");

        // The accepted plan runs as one fenced turn: the move inside the
        // folder happens, the one from outside is refused.
        click(window, pill(window, "Sounds good"));
        QTRY_VERIFY_WITH_TIMEOUT(pill(window, "Show me how new files work"), 20000);
        QCOMPARE(g.guide->record()->step, chat::FirstChatGuide::Step::interrupted);
        QVERIFY(QFile::exists(g.bed.H("Inbox/Papers/invoice.pdf")));
        QVERIFY(!QFile::exists(g.bed.H("Inbox/invoice.pdf")));
        QVERIFY(QFile::exists(g.bed.H("Work/keep.txt")));
        QVERIFY(QFile::exists(g.bed.H("Inbox/photo.jpg")));
        QVERIFY(QFileInfo(g.bed.H("Inbox/Old")).isDir());
        const auto requests = g.bed.chatRequests();
        QVERIFY(QString::fromStdString(requests[1]["input"].get<std::string>())
                    .startsWith("Organize only these direct-child files in " + g.bed.H("Inbox")));
        QCOMPARE(g.bed.outputFor(4, "m3"), std::optional(chat::FirstChatScope::rejectionText()));
        // The transcript shows "Sounds good" for the user's turn.
        QVERIFY(g.contents().contains("Sounds good"));
        shoot(window, "guide sorted");

        // The move is undone from the transcript's answer.
        const auto &answer = g.engine.messages().constLast();
        QVERIFY(answer.structured && answer.structured->moved && answer.structured->moved->size() == 1);
        QVERIFY(QCoro::waitFor(g.services.moveUndo->undoMove(answer.structured->moved->first())));
        QVERIFY(QFile::exists(g.bed.H("Inbox/invoice.pdf")));
        QVERIFY(!QFile::exists(g.bed.H("Inbox/Papers/invoice.pdf")));

        // The lesson with its demonstration card, then the way out.
        click(window, pill(window, "Show me how new files work"));
        QTRY_VERIFY(pill(window, "All right, sounds good"));
        QVERIFY(g.contents().contains(QString::fromUtf8("Good. When a file lands in Downloads or Inbox, you’ll see this notification.")));
        QTRY_VERIFY(!itemsNamed(window, "firstChatArrivalDemo").isEmpty());
        int artifacts = 0;
        for (const auto &m : g.engine.messages())
            artifacts += m.guideArtifact == std::optional<QString>("arrival");
        QCOMPARE(artifacts, 1);
        shoot(window, "guide lesson");
        click(window, pill(window, "All right, sounds good"));
        QTRY_VERIFY(pill(window, "Back to work"));
        QTRY_VERIFY(!itemsNamed(window, "firstChatReady").isEmpty());
        shoot(window, "guide finished");
        click(window, pill(window, "Back to work"));
        QTRY_VERIFY(!g.guide->active());
        QVERIFY(screen->showsComposer());
        QVERIFY(g.engine.messages().isEmpty());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Each opening of the chat screen attaches the guide: one owed since
    // onboarding starts; one under way takes its thread back after the user
    // went to another thread; with none owed or under way the empty chat
    // shows.
    void openingTheChatAttachesTheGuide_data()
    {
        QTest::addColumn<QString>("before"); // what happened before the screen opens
        QTest::addColumn<bool>("guideShown");
        QTest::newRow("owed since onboarding") << "owed" << true;
        QTest::newRow("under way, another thread current") << "underway" << true;
        QTest::newRow("nothing owed") << "" << false;
        QTest::newRow("finished") << "finished" << false;
    }
    void openingTheChatAttachesTheGuide()
    {
        QFETCH(QString, before);
        QFETCH(bool, guideShown);
        GuidedBed g;
        std::optional<QUuid> guideThread;
        if (before == "owed") {
            UserDefaults::standard().setValue(chat::FirstChatGuide::kPendingKey, true);
        } else if (!before.isEmpty()) {
            UserDefaults::standard().setValue(chat::FirstChatGuide::kPendingKey, true);
            g.guide->attach(&g.engine, "Ada", true);
            guideThread = g.guide->record()->thread;
            if (before == "finished")
                g.guide->finish();
            QVERIFY(g.engine.startNewThread());
        }
        QQmlEngine qml;
        QQuickWindow *window = nullptr;
        const auto root = showChat(qml, g.services, &window);
        QVERIFY(window);
        auto *screen = root->property("screen").value<ChatScreenModel *>();
        if (guideShown) {
            QTRY_VERIFY(pill(window, "Non-existent"));
            QVERIFY(!UserDefaults::standard().contains(chat::FirstChatGuide::kPendingKey));
            QCOMPARE(g.engine.currentThread()->title, QString("Getting started"));
            if (guideThread)
                QCOMPARE(g.engine.currentThread()->id, *guideThread);
            QVERIFY(!screen->showsComposer());
        } else {
            QTRY_VERIFY(screen->showsComposer());
            QVERIFY(itemsNamed(window, "firstChatPill").isEmpty());
            QVERIFY(g.engine.messages().isEmpty());
        }
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // "Meticulous" skips the folder; "I have another question" seeds the
    // thread and hands the composer back once the reply is written.
    void lessonAndAnotherQuestion()
    {
        GuidedBed g;
        UserDefaults::standard().setValue(chat::FirstChatGuide::kPendingKey, true);
        g.guide->attach(&g.engine, "", true);
        QCOMPARE(g.contents().first(), QString("Thanks for setting up."));
        g.guide->answer("Meticulous", &g.engine, true);
        QCOMPARE(g.guide->record()->step, chat::FirstChatGuide::Step::lesson);
        QCOMPARE(g.contents().mid(3, 2).first(), QString("Meticulous"));
        QCOMPARE(g.engine.messages()[4].guideArtifact, std::optional<QString>("arrival"));
        QCOMPARE(g.guide->record()->arrivalMessage, std::optional(g.engine.messages()[4].id));
        g.guide->answer("I have another question", &g.engine, true);
        QVERIFY(!g.guide->active());
        QCOMPARE(g.engine.currentThread()->seedContext, std::optional(chat::FirstChatGuide::seedSummary()));
        QCOMPARE(g.contents().last(),
                 QString::fromUtf8("Type away. Ask about your files, how Quimo works, or where to find a button."));
    }

    // Taps while a line is being typed, a second "Sounds good", a changed
    // access setting before it, and a finished guide's late inspection.
    void guardsOfTheGuide()
    {
        GuidedBed g;
        UserDefaults::standard().setValue(chat::FirstChatGuide::kPendingKey, true);
        g.guide->attach(&g.engine, "Ada", false);
        QVERIFY(g.guide->busy());
        const int before = g.engine.messages().size();
        g.guide->answer("Non-existent", &g.engine, false);
        QCOMPARE(g.engine.messages().size(), before); // refused while typing
        QTRY_VERIFY(!g.guide->busy());
        g.guide->answer("Organize existing files", &g.engine, true);

        // Access changes between the plan and the tap: no turn.
        g.bed.script({round({respond({{"voice", "Group them."}})})});
        g.guide->inspect(g.bed.H("Inbox"), "", &g.engine, true);
        QTRY_COMPARE_WITH_TIMEOUT(g.guide->record()->step, chat::FirstChatGuide::Step::suggestion, 15000);
        ContentAccessEpoch::advance();
        QVERIFY(!g.guide->beginSort(&g.engine));
        QCOMPARE(g.guide->record()->step, chat::FirstChatGuide::Step::folder);
        QCOMPARE(g.contents().last(), QString::fromUtf8("Your folder access changed. Let’s take a fresh look before sorting."));

        // A plan, then two taps: one sort.
        g.bed.script({round({respond({{"voice", "Group them."}})})});
        g.guide->inspect(g.bed.H("Inbox"), "by year", &g.engine, true);
        QCOMPARE(g.contents().at(g.contents().size() - 2), QString("by year"));
        QTRY_COMPARE_WITH_TIMEOUT(g.guide->record()->step, chat::FirstChatGuide::Step::suggestion, 15000);
        QVERIFY(g.guide->beginSort(&g.engine));
        QVERIFY(!g.guide->beginSort(&g.engine));
        QVERIFY(!g.guide->restart(&g.engine, "Ada", true)); // never during a sort
        g.guide->sortFinished(g.guide->record()->thread);
        QCOMPARE(g.guide->record()->step, chat::FirstChatGuide::Step::interrupted);

        // Finished during an inspection: the late result changes nothing.
        g.guide->answer("Choose another folder", &g.engine, true);
        g.bed.script({round({respond({{"voice", "Late."}})})});
        g.guide->inspect(g.bed.H("Inbox"), "", &g.engine, true);
        g.guide->finish();
        const int after = g.engine.messages().size();
        QTest::qWait(500);
        QCOMPARE(g.engine.messages().size(), after);
        QCOMPARE(g.guide->record()->step, chat::FirstChatGuide::Step::complete);
        QVERIFY(!g.guide->active());
    }

private:
    // The chat screen as the application builds it, shown in a window.
    static std::unique_ptr<QObject> showChat(QQmlEngine &qml, ChatScreenServices &services, QQuickWindow **window)
    {
        installDesignSystem(qml);
        installAnswerViews(qml);
        QQmlComponent component(&qml);
        component.setData(kChatHarness, QUrl(QStringLiteral("qrc:/guide.qml")));
        if (!component.isReady())
            qWarning() << component.errorString();
        std::unique_ptr<QObject> root(component.createWithInitialProperties({{"services", QVariant::fromValue(&services)}}));
        *window = qobject_cast<QQuickWindow *>(root.get());
        if (*window && !QTest::qWaitForWindowExposed(*window))
            *window = nullptr;
        return root;
    }

    // The pill of the guide's choices with that title, when shown inside
    // the window (the transcript scrolls to it).
    static QQuickItem *pill(QQuickWindow *window, const QString &title)
    {
        for (QQuickItem *item : itemsNamed(window, "firstChatPill")) {
            const QRectF inScene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            if (item->property("text").toString() == title
                && QRectF(0, 0, window->width(), window->height()).contains(inScene))
                return item;
        }
        return nullptr;
    }

    static void click(QQuickWindow *window, QQuickItem *item) { clickItem(window, item); }
    static void shoot(QQuickWindow *window, const char *name) { shootWindow(window, name); }
};

QTEST_MAIN(FirstChatGuideTest)
#include "tst_firstchatguide.moc"
