// The chat screen: its rules as tables (greeting, ages, the fresh-start
// rotation, the count and the cap, what can be sent), the attach gate over a
// small folder fixture, the transcript model's row updates, the hand-offs,
// dictation's generations, the sessions panel and resume chip, the screen
// drawn offscreen in its main states without a QML warning, and a typed
// message sent end to end against the fake service.

#include "../chat/ChatTestBed.h"

#include "core/UserDefaults.h"
#include "files/AccessSettings.h"
#include "support/LogCapture.h"
#include "ui/chat/AttachGate.h"
#include "ui/chat/ChatMessageModel.h"
#include "ui/chat/ChatScreenModel.h"
#include "ui/chat/ChatScreenRules.h"
#include "ui/chat/ChatScreenServices.h"
#include "ui/design/SymbolImageProvider.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_AnswerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_TranscriptPlugin)

using namespace quimo;
using namespace quimo::test;
using namespace quimo::chatui;
namespace R = quimo::chatui::ChatScreenRules;

namespace {

QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void recordWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings.append(message);
    g_previous(type, context, message);
}

// The chat screen in a window of its own.
const char kHarness[] = R"(
    import QtQuick
    import QtQuick.Window
    import Quimo.Chat
    Window {
        id: w
        required property ChatScreenServices services
        property alias screen: chat.screen
        width: 1000; height: 700; visible: true; color: "#161618"
        ChatScreen { id: chat; anchors.fill: parent; services: w.services }
    })";

const QDateTime kNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

ChatExchange exchange(const QString &question, const QString &answer)
{
    ChatExchange e;
    e.userMessage = question;
    e.result.reply = answer;
    return e;
}

// Fills the engine's open thread with `count` question-and-answer pairs.
void fill(chat::ChatEngine &engine, int count, const QString &prefix = QStringLiteral("Question"))
{
    if (count == 0)
        return;
    QList<ChatExchange> exchanges;
    for (int i = 0; i < count; ++i)
        exchanges << exchange(QStringLiteral("%1 %2: where did the invoice from March go?").arg(prefix).arg(i + 1),
                              QStringLiteral("It is in Work/Finance/2026, next to the February one. Answer %1.").arg(i + 1));
    QVERIFY(engine.adoptHotkeyThread(exchanges, std::nullopt, std::nullopt, std::nullopt).first);
}

class FakeRequests : public ChatRequestSource
{
public:
    std::optional<ChatRequest> request;
    std::optional<ChatRequest> pending() const override { return request; }
    void clear() override { request.reset(); }
};

class FakeDictation : public ComposerDictation
{
public:
    std::function<void(std::optional<QString>)> done;
    bool listening = false;
    int stops = 0;
    int finishes = 0;
    bool *stoppedFlag = nullptr;
    void start(std::function<void(std::optional<QString>)> callback) override
    {
        done = std::move(callback);
        listening = true;
    }
    void finish() override { ++finishes; }
    void stop() override
    {
        listening = false;
        ++stops;
        if (stoppedFlag)
            *stoppedFlag = true;
    }
    bool isListening() const override { return listening; }
};

class FakeGuide : public FirstChatGuidance
{
public:
    bool isActive = true;
    bool isSorting = false;
    bool finished = false;
    bool active() const override { return isActive; }
    bool composerVisible() const override { return true; }
    bool sorting() const override { return isSorting; }
    std::optional<QString> preferenceFolder() const override { return std::nullopt; }
    void finish() override
    {
        finished = true;
        isActive = false;
    }
    void inspect(const QString &, const QString &) override {}
};

// A screen over an engine without a service: enough for everything but sending.
struct Fixture {
    TempHome home;
    std::unique_ptr<chat::ChatEngine> engine =
        std::make_unique<chat::ChatEngine>(chat::ChatEngine::Services{}, home.path() + "/threads");
    ChatScreenServices services;
    QDateTime now = kNow;
    Fixture()
    {
        services.engine = engine.get();
        services.clock = [this] { return now; };
        services.userName = [] { return QStringLiteral("Ada Lovelace"); };
    }
};

} // namespace

class ChatScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { g_previous = qInstallMessageHandler(recordWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }
    void init() { g_warnings.clear(); }

    // --- Rules -------------------------------------------------------------

    void greeting_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "Hello.";
        QTest::newRow("blank") << " \n\t " << "Hello.";
        QTest::newRow("one word") << "Ada" << "Hello, Ada.";
        QTest::newRow("leading spaces, several words") << "   Ada  King Lovelace " << "Hello, Ada.";
    }
    void greeting()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(R::greeting(name), expected);
    }

    // The inbox lines join the draw only from three waiting files.
    void quipsGrowWithInboxClutter()
    {
        QCOMPARE(R::greetingQuips(2).size(), R::greetingQuips(0).size());
        QVERIFY(R::greetingQuips(3).size() > R::greetingQuips(2).size());
        QVERIFY(R::greetingQuips(3).contains(R::greetingQuip(0)) || R::greetingQuips(0).contains(R::greetingQuip(0)));
    }

    void relativeAge_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("future") << qint64(-30) << "just now";
        QTest::newRow("89 s") << qint64(89) << "just now";
        QTest::newRow("90 s") << qint64(90) << "1m ago";
        QTest::newRow("3599 s") << qint64(3599) << "59m ago";
        QTest::newRow("3600 s") << qint64(3600) << "1h ago";
        QTest::newRow("a second short of a day") << qint64(86399) << "23h ago";
        QTest::newRow("a day") << qint64(86400) << "1d ago";
        QTest::newRow("200000 s") << qint64(200000) << "2d ago";
    }
    void relativeAge()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        QCOMPARE(R::relativeAge(kNow.addSecs(-seconds), kNow), expected);
    }

    void rotation_data()
    {
        QTest::addColumn<double>("away");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("rotates");
        QTest::newRow("exactly 20 s") << 20.0 << "" << false;
        QTest::newRow("20.1 s") << 20.1 << "" << true;
        QTest::newRow("never left") << -1.0 << "" << false;
        QTest::newRow("hand-off waiting") << 25.0 << "request" << false;
        QTest::newRow("thread already empty") << 25.0 << "empty" << false;
        QTest::newRow("turn running") << 25.0 << "busy" << false;
        QTest::newRow("flow open") << 25.0 << "flow" << false;
        QTest::newRow("only spaces typed") << 25.0 << "spaces" << true;
        QTest::newRow("a line break typed") << 25.0 << "newline" << false;
        QTest::newRow("files attached") << 25.0 << "files" << false;
    }
    void rotation()
    {
        QFETCH(double, away);
        QFETCH(QString, change);
        QFETCH(bool, rotates);
        R::RotationState s;
        s.now = kNow;
        if (away >= 0)
            s.leftAt = kNow.addMSecs(-qint64(away * 1000));
        s.requestPending = change == "request";
        s.threadEmpty = change == "empty";
        s.busy = change == "busy";
        s.flowOpen = change == "flow";
        s.composerText = change == "spaces" ? "   \t" : change == "newline" ? "\n" : "";
        s.filesAttached = change == "files";
        QCOMPARE(R::shouldRotate(s), rotates);
    }

    void countAndCap_data()
    {
        QTest::addColumn<int>("userMessages");
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("cap");
        QTest::newRow("19") << 19 << "" << false;
        QTest::newRow("20") << 20 << "20/25" << false;
        QTest::newRow("24") << 24 << "24/25" << false;
        QTest::newRow("25") << 25 << "" << true;
    }
    // Through the screen: a thread of that many questions shows the count,
    // the composer or the card.
    void countAndCap()
    {
        QFETCH(int, userMessages);
        QFETCH(QString, count);
        QFETCH(bool, cap);
        Fixture f;
        fill(*f.engine, userMessages);
        ChatScreenModel screen;
        screen.setServices(&f.services);
        QCOMPARE(screen.userMessageCount(), userMessages);
        QCOMPARE(screen.countText(), count);
        QCOMPARE(screen.showsCapCard(), cap);
        QCOMPARE(screen.showsComposer(), !cap);
        QCOMPARE(screen.capExplanation(), QString("Long threads burn through usage. Start clean, or carry a summary over."));
    }

    // "Start fresh" on a full thread: empty transcript, the composer back and
    // the full thread offered by the resume chip.
    void startFreshPutsFullThreadAway()
    {
        Fixture f;
        fill(*f.engine, 25, "Full");
        ChatScreenModel screen;
        screen.setServices(&f.services);
        screen.startFresh();
        QCOMPARE(screen.messages()->count(), 0);
        QVERIFY(screen.showsComposer());
        QVERIFY(screen.showsEmptyState());
        QCOMPARE(screen.resumeChip().value("tooltip").toString(), QString("Pick up where you left off — 50 messages"));
    }

    void canSend_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("files");
        QTest::addColumn<bool>("expected");
        QTest::newRow("text") << false << "Hi" << false << true;
        QTest::newRow("spaces and tabs only") << false << " \t " << false << false;
        QTest::newRow("line breaks only") << false << "\n\n" << false << true;
        QTest::newRow("files without text") << false << "" << true << true;
        QTest::newRow("turn running") << true << "Hi" << true << false;
    }
    void canSend()
    {
        QFETCH(bool, loading);
        QFETCH(QString, text);
        QFETCH(bool, files);
        QFETCH(bool, expected);
        QCOMPARE(R::canSend(loading, text, files), expected);
    }

    // The composer keeps at most 1000 characters and notes the limit at 1000.
    void composerLimit()
    {
        Fixture f;
        ChatScreenModel screen;
        screen.setServices(&f.services);
        screen.setMessageText(QString(999, u'a'));
        QVERIFY(!screen.atTextLimit());
        screen.setMessageText(QString(1500, u'b'));
        QCOMPARE(screen.messageText(), QString(1000, u'b'));
        QVERIFY(screen.atTextLimit());
        QCOMPARE(screen.placeholderText(), QString("Message Quimo..."));
    }

    // --- The attach gate ---------------------------------------------------

    void attachGate_data()
    {
        QTest::addColumn<QStringList>("paths");     // relative to the fixture
        QTest::addColumn<QStringList>("already");
        QTest::addColumn<QStringList>("accepted");
        QTest::addColumn<QString>("warning");
        QTest::newRow("inside an approved folder") << QStringList{"Work/a.pdf"} << QStringList{} << QStringList{"Work/a.pdf"} << "";
        QTest::newRow("the approved folder itself") << QStringList{"Work"} << QStringList{} << QStringList{"Work"} << "";
        QTest::newRow("a link whose target is inside") << QStringList{"Links/to-a.pdf"} << QStringList{}
                                                       << QStringList{"Links/to-a.pdf"} << "";
        QTest::newRow("outside every folder") << QStringList{"Elsewhere/b.txt"} << QStringList{} << QStringList{}
                                              << "b.txt isn't in a watched folder. Drop it in one and I can see it.";
        QTest::newRow("a sibling that shares the prefix") << QStringList{"Workshop/c.txt"} << QStringList{} << QStringList{}
                                                          << "c.txt isn't in a watched folder. Drop it in one and I can see it.";
        QTest::newRow("the same outside file twice") << QStringList{"Elsewhere/b.txt", "Elsewhere/b.txt"} << QStringList{}
                                                     << QStringList{}
                                                     << "2 files aren't in watched folders. Drop them in and I can see them.";
        QTest::newRow("on the Do-Not-Read list") << QStringList{"Work/Private/diary.txt", "Work/a.pdf"} << QStringList{}
                                                 << QStringList{"Work/a.pdf"}
                                                 << "diary.txt is on your Do-Not-Read list, so I won't attach it.";
        QTest::newRow("in a protected place inside the folder") << QStringList{"Work/.vault/key.bin"} << QStringList{}
                                                                << QStringList{}
                                                                << "key.bin is in a protected place, so I won't attach it.";
        QTest::newRow("already attached, even from outside") << QStringList{"Elsewhere/b.txt"} << QStringList{"Elsewhere/b.txt"}
                                                             << QStringList{} << "";
        QTest::newRow("twice in one batch") << QStringList{"Work/a.pdf", "Work/a.pdf"} << QStringList{}
                                            << QStringList{"Work/a.pdf"} << "";
    }
    void attachGate()
    {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, already);
        QFETCH(QStringList, accepted);
        QFETCH(QString, warning);
        QTemporaryDir dir;
        const QString base = dir.path();
        touch(base + "/Work/a.pdf");
        touch(base + "/Work/Private/diary.txt");
        touch(base + "/Work/.vault/key.bin");
        touch(base + "/Elsewhere/b.txt");
        touch(base + "/Workshop/c.txt");
        mkdirs(base + "/Links");
        QFile::link(base + "/Work/a.pdf", base + "/Links/to-a.pdf");
        auto abs = [&](QStringList list) {
            for (QString &p : list)
                p = base + '/' + p;
            return list;
        };
        const AttachGate gate({{base + "/Work"}, {base + "/Work/.vault"}, {base + "/Work/Private"}, {}});
        const auto outcome = gate.admit(abs(paths), abs(already));
        QCOMPARE(outcome.accepted, abs(accepted));
        QCOMPARE(outcome.warning, warning);
    }

    // The screen's gate reads the settings: approved folders, the Do-Not-Read
    // list, and the application's own data never leaves through an attachment.
    void attachThroughScreenReadsSettings()
    {
        Fixture f;
        const QString h = f.home.home();
        touch(h + "/Work/a.pdf");
        touch(h + "/Work/secret.txt");
        touch(h + "/Downloads/x.zip");
        approve({"~/Work"});
        UserDefaults::standard().setValue(AccessSettings::kDoNotReadPaths, jsonStrings({"~/Work/secret.txt"}));
        ChatScreenModel screen;
        screen.setServices(&f.services);
        screen.attachFiles({QUrl::fromLocalFile(h + "/Work/a.pdf"), QUrl::fromLocalFile(h + "/Work/secret.txt"),
                            QUrl::fromLocalFile(h + "/Downloads/x.zip")});
        QCOMPARE(screen.attachedFiles(), QStringList{h + "/Work/a.pdf"});
        QVERIFY(screen.attachWarning().contains("x.zip isn't in a watched folder"));
        QVERIFY(screen.attachWarning().contains("secret.txt is on your Do-Not-Read list"));
        screen.removeAttachment(h + "/Work/a.pdf");
        QVERIFY(screen.attachedFiles().isEmpty());
    }

    // A newer warning keeps its own time: the older timer does not clear it.
    void attachWarningTimers()
    {
        Fixture f;
        f.services.attachWarningMs = 1000;
        ChatScreenModel screen;
        screen.setServices(&f.services);
        screen.attachPaths({f.home.path() + "/nowhere-1.txt"});
        QTest::qWait(500);
        screen.attachPaths({f.home.path() + "/nowhere-2.txt"});
        QTest::qWait(700); // the first timer has run out, the second has not
        QVERIFY(screen.attachWarning().startsWith("nowhere-2.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(screen.attachWarning().isEmpty(), 3000);
    }

    // --- The transcript model ---------------------------------------------

    // A new message inserts, a changed answer changes its own row (and keeps
    // its object), a thread switch resets; nothing else resets the list.
    void messageModelUpdatesRows()
    {
        ChatMessageModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

        QList<agent::ChatMessage> messages;
        for (int i = 0; i < 3; ++i) {
            agent::ChatMessage m;
            m.role = i % 2 ? agent::ChatRole::assistant : agent::ChatRole::user;
            m.content = QStringLiteral("m%1").arg(i);
            messages << m;
        }
        model.sync(messages.mid(0, 2));
        QObject *answer = model.messageAt(1);
        QVERIFY(answer);
        model.sync(messages);
        QCOMPARE(inserts.size(), 2);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(model.index(1).data(ChatMessageModel::IsLatestRole).toBool(), false);
        QCOMPARE(model.index(2).data(ChatMessageModel::IsLatestRole).toBool(), true);

        changes.clear();
        messages[1].content = "m1, streamed further";
        model.sync(messages);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(changes.size(), 2); // the row, and its follower's avatar flag
        QCOMPARE(changes.first().at(0).value<QModelIndex>().row(), 1);
        QCOMPARE(model.messageAt(1), answer);
        QCOMPARE(answer->property("content").toString(), QString("m1, streamed further"));

        QList<agent::ChatMessage> other{agent::ChatMessage{}};
        model.sync(other);
        QCOMPARE(resets.size(), 1);
        QCOMPARE(model.count(), 1);
    }

    void avatarFlags()
    {
        ChatMessageModel model;
        QList<agent::ChatMessage> messages(4);
        messages[0].role = agent::ChatRole::assistant;
        messages[1].role = agent::ChatRole::assistant;
        messages[2].role = agent::ChatRole::user;
        messages[3].role = agent::ChatRole::assistant;
        model.sync(messages);
        QList<bool> avatars;
        for (int i = 0; i < 4; ++i)
            avatars << model.index(i).data(ChatMessageModel::ShowsAvatarRole).toBool();
        QCOMPARE(avatars, (QList<bool>{true, false, false, true}));
    }

    // --- Hand-offs ---------------------------------------------------------

    void pendingRequest_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("composer");
        QTest::addColumn<int>("messages");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("about a file") << "file" << "About report.pdf" << 0 << true;
        QTest::newRow("after a sort") << "sorted" << "The file report.pdf was sorted. Moved to Work. What else should I do with it?"
                                      << 0 << true;
        QTest::newRow("answer without its question") << "resultOnly" << "About report.pdf" << 0 << true;
        QTest::newRow("empty attachment list") << "emptyAttachments" << "About report.pdf" << 0 << true;
        QTest::newRow("hotkey conversation") << "hotkey" << "typed" << 2 << true;
        QTest::newRow("file banner conversation") << "fileHotkey" << "" << 2 << true;
        QTest::newRow("guide sorting: waits") << "guideSorting" << "typed" << 0 << false;
    }
    void pendingRequest()
    {
        QFETCH(QString, kind);
        QFETCH(QString, composer);
        QFETCH(int, messages);
        QFETCH(bool, cleared);
        Fixture f;
        auto requests = std::make_shared<FakeRequests>();
        f.services.requests = requests;
        auto guide = std::make_shared<FakeGuide>();
        guide->isSorting = kind == "guideSorting";
        if (kind == "guideSorting")
            f.services.firstChat = guide;
        ChatScreenModel screen;
        screen.setServices(&f.services);
        screen.setMessageText("typed");

        ChatRequest request;
        request.filename = "report.pdf";
        if (kind == "sorted")
            request.autoSortReply = "Moved to Work.";
        if (kind == "resultOnly")
            request.hotkeyResult = std::make_shared<ToolChatResult>();
        if (kind == "emptyAttachments")
            request.attachmentURLs = QList<QUrl>{};
        if (kind == "hotkey" || kind == "fileHotkey" || kind == "guideSorting") {
            request.voiceText = "Where is the lease?";
            auto result = std::make_shared<ToolChatResult>();
            result->reply = "In Work/Home.";
            request.hotkeyResult = result;
            request.isFileNotification = kind == "fileHotkey";
        }
        requests->request = request;
        emit f.services.pendingRequestChanged();

        QCOMPARE(screen.messageText(), composer);
        QCOMPARE(screen.messages()->count(), messages);
        QCOMPARE(!requests->request.has_value(), cleared);
    }

    // Handed-over files are attached as they are (only existing ones), and the
    // request is gone.
    void pendingRequestAttaches()
    {
        Fixture f;
        auto requests = std::make_shared<FakeRequests>();
        f.services.requests = requests;
        const QString file = touch(f.home.home() + "/Desktop/notes.txt");
        ChatScreenModel screen;
        screen.setServices(&f.services);
        QSignalSpy focus(&screen, &ChatScreenModel::focusComposer);
        ChatRequest request;
        request.attachmentURLs = QList<QUrl>{QUrl::fromLocalFile(file), QUrl::fromLocalFile(f.home.home() + "/gone.txt")};
        requests->request = request;
        screen.appeared();
        QCOMPARE(screen.attachedFiles(), QStringList{file});
        QVERIFY(!requests->request);
        QCOMPARE(focus.size(), 1);
    }

    // --- Rotation through the screen ---------------------------------------

    void rotationConsumesDeparture()
    {
        Fixture f;
        fill(*f.engine, 2);
        {
            ChatScreenModel screen;
            screen.setServices(&f.services);
            screen.disappeared();
        }
        QVERIFY(f.engine->chatSurfaceLeftAt);
        f.now = f.now.addSecs(10);
        ChatScreenModel screen;
        screen.setServices(&f.services);
        screen.appeared();
        QCOMPARE(screen.messages()->count(), 4); // a short absence is forgotten
        QVERIFY(!f.engine->chatSurfaceLeftAt);

        screen.applicationActiveChanged(false);
        f.now = f.now.addSecs(30);
        LogCapture log;
        screen.applicationActiveChanged(true);
        QCOMPARE(screen.messages()->count(), 0);
        QVERIFY(log.contains("fresh-start rotation after 30s away"));
        QVERIFY(screen.resumeChip().contains("id"));
    }

    // --- Sessions panel ------------------------------------------------------

    void sessionsPanel()
    {
        Fixture f;
        ChatScreenModel screen;
        screen.setServices(&f.services);
        const QVariantList none = screen.sessionEntries();
        QCOMPARE(none.size(), 1);
        QCOMPARE(none.first().toMap().value("title").toString(), QString("No saved sessions yet."));

        fill(*f.engine, 1, "Older");
        QVERIFY(f.engine->startNewThread());
        fill(*f.engine, 1, "Newer");
        f.now = QDateTime::currentDateTimeUtc();
        const QVariantList entries = screen.sessionEntries();
        QCOMPARE(entries.size(), 3); // the open thread, "Today", the stored one
        QCOMPARE(entries[0].toMap().value("subtitle").toString(), QString("Current · 2 messages"));
        QCOMPARE(entries[1].toMap().value("title").toString(), QString("Today"));
        QCOMPARE(entries[2].toMap().value("subtitle").toString(), QString("just now · 2 messages"));

        screen.setShowSessionsPanel(true);
        QVERIFY(screen.resumeChip().isEmpty()); // hidden while the panel is open
        screen.resumeThread(entries[2].toMap().value("id").toString());
        QVERIFY(!screen.showSessionsPanel());
        QVERIFY(screen.messages()->messageAt(0)->property("content").toString().startsWith("Older"));
    }

    // --- Dictation -----------------------------------------------------------

    void dictationGenerations()
    {
        Fixture f;
        FakeDictation *capture = nullptr;
        f.services.dictation = [&capture] {
            auto d = std::make_unique<FakeDictation>();
            capture = d.get();
            return d;
        };
        ChatScreenModel screen;
        screen.setServices(&f.services);
        QVERIFY(screen.dictationAvailable());
        screen.setMessageText("kept");

        screen.startDictation();
        QVERIFY(screen.isDictating());
        QVERIFY(!screen.headerNewThreadEnabled());
        QVERIFY(screen.sendActive());
        auto late = capture->done;
        screen.cancelDictation();
        late(QStringLiteral("too late"));
        QCOMPARE(screen.messageText(), QString("kept"));

        screen.startDictation();
        screen.confirmDictation();
        QCOMPARE(capture->finishes, 1);
        capture->done(QStringLiteral("  move the invoices  "));
        QVERIFY(!screen.isDictating());
        QCOMPARE(screen.messageText(), QString("move the invoices"));
    }

    // Without a dictation service the microphone is not offered.
    void dictationHiddenWithoutService()
    {
        Fixture f;
        ChatScreenModel screen;
        screen.setServices(&f.services);
        QVERIFY(!screen.dictationAvailable());
        screen.startDictation();
        QVERIFY(!screen.isDictating());
    }

    // The screen going away ends its capture.
    void dictationStopsOnTeardown()
    {
        Fixture f;
        bool stopped = false;
        f.services.dictation = [&stopped] {
            auto d = std::make_unique<FakeDictation>();
            d->stoppedFlag = &stopped;
            return d;
        };
        auto screen = std::make_unique<ChatScreenModel>();
        screen->setServices(&f.services);
        screen->startDictation();
        screen.reset();
        QVERIFY(stopped);
    }

    // --- The walkthrough -------------------------------------------------------

    void walkthroughControls()
    {
        Fixture f;
        auto guide = std::make_shared<FakeGuide>();
        f.services.firstChat = guide;
        ChatScreenModel screen;
        screen.setServices(&f.services);
        QVERIFY(!screen.showsEmptyState()); // the guide shows the conversation
        QVERIFY(!screen.sessionsButtonEnabled());
        QVERIFY(!screen.headerNewThreadEnabled());
        QVERIFY(screen.threadChangeAllowed()); // the panel's own button stays usable
        screen.exitWalkthrough();
        QVERIFY(guide->finished);
        QVERIFY(screen.showsEmptyState());
    }

    // --- The screen drawn ----------------------------------------------------

    void drawnStates_data()
    {
        QTest::addColumn<int>("exchanges");
        QTest::addColumn<QString>("visibleItem");
        QTest::newRow("empty") << 0 << "chatEmptyState";
        QTest::newRow("long conversation") << 60 << "chatConversation";
        QTest::newRow("full thread") << 25 << "threadCapCard";
    }
    void drawnStates()
    {
        QFETCH(int, exchanges);
        QFETCH(QString, visibleItem);
        Fixture f;
        fill(*f.engine, exchanges);
        QQuickWindow *window = nullptr;
        QQmlEngine engine;
        std::unique_ptr<QObject> root(load(engine, f.services, &window));
        QVERIFY(root);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQuickItem *item = findItem(window->contentItem(), visibleItem);
        QVERIFY(item);
        QTRY_VERIFY(item->isVisible());
        if (exchanges > 0) {
            QQuickItem *list = findItem(window->contentItem(), "chatMessageList");
            QVERIFY(list);
            QTRY_VERIFY(list->property("atYEnd").toBool());
        }
        shoot(window, QTest::currentDataTag());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A typed message goes out through the composer, the pending row shows
    // while the turn runs, and the answer arrives in the transcript.
    void sendEndToEnd()
    {
        ChatTestBed bed;
        // The answer takes a moment, as a real one does.
        bed.script({FakeReply::events({callEvent(respond({{"voice", "Found it in your Inbox."}})), completedEvent()}, false, 300)});
        auto engine = bed.engine();
        ChatScreenServices services;
        services.engine = engine.get();
        QQuickWindow *window = nullptr;
        QQmlEngine qml;
        std::unique_ptr<QObject> root(load(qml, services, &window));
        QVERIFY(root);
        auto *screen = root->property("screen").value<ChatScreenModel *>();
        QVERIFY(screen);

        screen->setMessageText("Where is the invoice?");
        QVERIFY(screen->canSend());
        screen->sendMessage();
        QCOMPARE(screen->messageText(), QString());
        QTRY_VERIFY(screen->showsPendingBubble());
        shoot(window, "mid-stream");
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), 15000);
        QCOMPARE(screen->messages()->count(), 2);
        QCOMPARE(screen->messages()->messageAt(1)->property("content").toString(), QString("Found it in your Inbox."));
        QTRY_VERIFY(textShown(window->contentItem(), "Found it in your Inbox."));
        QVERIFY(!screen->showsPendingBubble());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

private:
    static QObject *load(QQmlEngine &engine, ChatScreenServices &services, QQuickWindow **window)
    {
        installDesignSystem(engine);
        QQmlComponent component(&engine);
        *window = nullptr;
        component.setData(kHarness, QUrl(QStringLiteral("qrc:/chatscreen.qml")));
        if (!component.isReady()) {
            qWarning() << component.errors();
            return nullptr;
        }
        QObject *root = component.createWithInitialProperties({{"services", QVariant::fromValue(&services)}});
        *window = qobject_cast<QQuickWindow *>(root);
        return root;
    }

    // Items made by views are not QObject children: the item tree is walked.
    static QQuickItem *findItem(QQuickItem *item, const QString &name)
    {
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = findItem(child, name))
                return found;
        return nullptr;
    }

    static bool textShown(QQuickItem *item, const QString &text)
    {
        if (item->isVisible() && item->property("text").toString() == text)
            return true;
        for (QQuickItem *child : item->childItems())
            if (textShown(child, text))
                return true;
        return false;
    }

    // With QUIMO_SCREENSHOTS set, each drawn state is kept there as a picture.
    static void shoot(QQuickWindow *window, const char *name)
    {
        const QString dir = qEnvironmentVariable("QUIMO_SCREENSHOTS");
        if (dir.isEmpty())
            return;
        QTest::qWait(400);
        QDir().mkpath(dir);
        window->grabWindow().save(dir + '/' + QString::fromUtf8(name).replace(' ', '-') + ".png");
    }
};

QTEST_MAIN(ChatScreenTest)
#include "tst_chatscreen.moc"
