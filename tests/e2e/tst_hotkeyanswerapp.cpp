// A hotkey question through the real program and the stand-in service, asked
// and answered as a person does it: the shortcut (a second launch with
// --hotkey), the question typed at the keyboard, and real pointer clicks on
// the banner. The answer lists the files it names; one is opened, one shown
// in the file manager, the moved one put back; the banner gives the done cue;
// and a second answer, which asks to be continued, goes on in the chat.

#include "AccessibilityBus.h"
#include "MainRoadBed.h"
#include "WindowManager.h"
#include "XPointer.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QTemporaryDir>
#include <QTest>

using namespace quimo;
using namespace quimo::test;

namespace {

// The file manager's "show these items" on the session bus, recorded.
class FileManagerStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown;

public slots:
    void ShowItems(const QStringList &uris, const QString &) { shown << uris; }
};

// One streamed answer of the service holding a single call.
json streamedCall(const QString &id, const QString &name, const json &arguments)
{
    const json item{{"type", "function_call"}, {"call_id", id.toStdString()}, {"name", name.toStdString()}, {"arguments", arguments.dump()}};
    return json{{"events",
                 json::array({json{{"type", "response.created"}, {"response", {{"id", "r-" + id.toStdString()}}}},
                              json{{"type", "response.output_item.done"}, {"item", item}},
                              json{{"type", "response.completed"}, {"response", {{"id", "r-" + id.toStdString()}, {"usage", json::object()}}}}})}};
}

} // namespace

class TestHotkeyAnswerApp : public QObject
{
    Q_OBJECT

private slots:
    void answerWithReferencedFiles()
    {
        // A window manager keeps the banner above the main window, as a
        // desktop does; without one X stacks windows in the order they map.
        WindowManager windowManager;
        QUIMO_START_WINDOW_MANAGER(windowManager);
        MainRoadBed bed(QStringLiteral("wait"));
        mkdirs(bed.H(QStringLiteral("Documents/Leases")));
        touch(bed.H(QStringLiteral("Documents/Leases/lease-2024.pdf")), "%PDF-1.4 the 2024 lease\n");
        touch(bed.H(QStringLiteral("Documents/Leases/lease-2023.pdf")), "%PDF-1.4 the 2023 lease\n");
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setValue(QStringLiteral("quimo.banner.defaultInputMode"), QStringLiteral("type"));
        defaults.setValue(QStringLiteral("quimo.banner.audioEnabled"), true);
        defaults.setValue(QStringLiteral("quimo.banner.dismissDuration"), QStringLiteral("long"));
        touch(bed.H(QStringLiteral("Downloads/lease-2025.pdf")), "%PDF-1.4 the 2025 lease\n");

        const json respondFirst{{"voice", "Your leases are in Documents, Leases; I filed the new one there."},
                                {"listed", json::array({json{{"file", "lease-2024.pdf"}}, json{{"file", "lease-2023.pdf"}}})},
                                {"moved", json::array({json{{"file", "lease-2025.pdf"}, {"from", "~/Downloads"}, {"to", "~/Documents/Leases"}}})}};
        const json respondSecond{{"voice", "Two leases so far; there is more to check."},
                                 {"listed", json::array({json{{"file", "lease-2024.pdf"}}})},
                                 {"needs_continuation", true}};
        const json scenario{
            {"credential", MainRoadBed::kCredential},
            {"endpoints",
             {{"/v2/chat/stream",
               json::array({streamedCall(QStringLiteral("c1"), QStringLiteral("list_folder"), {{"path", "~/Documents/Leases"}}),
                            streamedCall(QStringLiteral("c2"), QStringLiteral("move_file"),
                                         {{"source", "~/Downloads/lease-2025.pdf"}, {"destination", "~/Documents/Leases/lease-2025.pdf"}}),
                            streamedCall(QStringLiteral("c3"), QStringLiteral("respond"), respondFirst),
                            streamedCall(QStringLiteral("c4"), QStringLiteral("respond"), respondSecond),
                            streamedCall(QStringLiteral("c5"), QStringLiteral("respond"), {{"voice", "Here is the rest."}})})}}}};
        QVERIFY(bed.startService(bed.writeScenario(scenario)));

        // Opening a document goes through xdg-open: a stand-in that notes what it was given.
        QTemporaryDir tools;
        const QString opened = tools.filePath(QStringLiteral("opened.txt"));
        {
            QFile script(tools.filePath(QStringLiteral("xdg-open")));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(opened).toUtf8());
            script.close();
            QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        }
        FileManagerStandIn fileManager;
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

        QProcessEnvironment extra;
        extra.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        extra.insert(QStringLiteral("PATH"), tools.path() + u':' + qEnvironmentVariable("PATH"));
        QVERIFY(bed.startQuimo(extra));
        QUIMO_ACCESSIBLE_APP(tree, app);

        // The shortcut, then the question at the keyboard.
        // A banner that comes onto the screen for the question slides its
        // card in inside its window: the bar is clicked where it comes to
        // rest, not where a loaded machine last drew it on the way.
        const auto ask = [&](const QString &question, int answers, bool slidesIn) {
            const qsizetype since = bed.quimo->output().size();
            QVERIFY(bed.command({QStringLiteral("--hotkey")}));
            const auto field = waitFor([&] { return tree.find(*app, QString(), QStringLiteral("Instruction"), true, true); });
            QVERIFY2(field, "the banner shows no text bar");
            QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: shows hotkeyListening"), 10000);
            if (slidesIn)
                QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->output().indexOf("Banner: slid in", since) >= 0, 10000);
            QVERIFY(clickWhenReachable(tree, *field));
            // The window manager gives the banner the keys after the click.
            QVERIFY2(QTest::qWaitFor([&] { return takesKeys(tree, *field); }, 10000), whereKeysGo(tree, *field).constData());
            QVERIFY(tree.type(question));
            QVERIFY(tree.pressKey(0xff0d)); // Return
            QTRY_COMPARE_WITH_TIMEOUT(bed.quimo->output().count("Banner: shows hotkeyResponse"), answers, 20000);
        };
        ask(QStringLiteral("where are my leases"), 1, true);
        QVERIFY(QFileInfo::exists(bed.H(QStringLiteral("Documents/Leases/lease-2025.pdf"))));
        // An answer that found and filed files gives the done cue, not the error cue.
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Sound: cue quimo_file_sorted"), 5000);
        QVERIFY(!bed.quimo->said("Sound: cue quimo_error_nothingfound"));

        // The list shows the files the answer named, each with its controls.
        for (const char *name : {"lease-2024.pdf", "lease-2023.pdf", "lease-2025.pdf"})
            QVERIFY2(tree.waitToFind(*app, QStringLiteral("list item"), QStringLiteral("\u2068%1\u2069").arg(QLatin1String(name))), name);
        const auto open = tree.waitToFind(*app, QStringLiteral("push button"), QStringLiteral("Open file"));
        QVERIFY(open);
        QVERIFY(clickWhenReachable(tree, *open));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(opened), 10000);
        QFile openedList(opened);
        QVERIFY(openedList.open(QIODevice::ReadOnly));
        const QByteArray openedFiles = openedList.readAll();
        QVERIFY2(openedFiles.contains("Documents/Leases/lease-2024.pdf"), "the first row's file was not opened, but: " + openedFiles);

        const auto reveal = tree.waitToFind(*app, QStringLiteral("push button"), QStringLiteral("Reveal in Files"));
        QVERIFY(reveal);
        QVERIFY(clickWhenReachable(tree, *reveal));
        QTRY_VERIFY_WITH_TIMEOUT(!fileManager.shown.isEmpty(), 10000);
        QVERIFY2(fileManager.shown.first().endsWith(QStringLiteral("Documents/Leases/lease-2024.pdf")), qPrintable(fileManager.shown.join(u' ')));

        // The moved file's undo puts it back in the inbox; the answer stays
        // on the banner, and the file is not offered as a new arrival once
        // the inbox's watcher has seen it come back.
        const qsizetype passedOver = bed.quimo->output().count("ignoring self-write");
        // The row's own Undo, not the banner's Undo pill.
        const auto movedRow = tree.waitToFind(*app, QStringLiteral("list item"), QStringLiteral("\u2068lease-2025.pdf\u2069"));
        QVERIFY(movedRow);
        const auto undo = tree.waitToFind(*movedRow, QStringLiteral("push button"), QStringLiteral("Undo"));
        QVERIFY(undo);
        QVERIFY(clickWhenReachable(tree, *undo));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(bed.H(QStringLiteral("Downloads/lease-2025.pdf"))), 10000);
        QVERIFY(!QFileInfo::exists(bed.H(QStringLiteral("Documents/Leases/lease-2025.pdf"))));
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->output().count("ignoring self-write") > passedOver, 10000);
        QVERIFY2(!bed.quimo->said("Banner: shows awaitingChoice"), bed.quimo->output().constData());
        QCOMPARE(bed.quimo->output().count("Banner: shows hotkeyResponse"), 1);
        // The row shows it was put back, and offers neither its Undo nor its
        // file manager any more (the row is drawn anew: it is looked up again).
        const auto undoneRow = waitFor([&]() -> std::optional<Node> {
            const auto row = tree.find(*app, QStringLiteral("list item"), QStringLiteral("\u2068lease-2025.pdf\u2069"));
            return row && tree.find(*row, QStringLiteral("label"), QStringLiteral("undone"), true, true) ? row : std::nullopt;
        });
        QVERIFY2(undoneRow, "the moved row does not show that it was undone");
        QVERIFY(!tree.find(*undoneRow, QStringLiteral("push button"), QStringLiteral("Undo")));
        QVERIFY(!tree.find(*undoneRow, QStringLiteral("push button"), QStringLiteral("Reveal in Files")));

        // A second question, whose answer asks to be continued: its chat
        // pill hands it to the chat, which sends the next request itself.
        ask(QStringLiteral("any other leases"), 2, false);
        const int before = bed.requestCount(QStringLiteral("/v2/chat/stream"));
        QCOMPARE(before, 4);
        const auto continueInChat = tree.waitToFind(*app, QStringLiteral("push button"), QStringLiteral("Continue in chat"));
        QVERIFY2(continueInChat, "the answer offers no Continue in chat");
        QVERIFY(clickWhenReachable(tree, *continueInChat));
        QTRY_COMPARE_WITH_TIMEOUT(bed.requestCount(QStringLiteral("/v2/chat/stream")), before + 1, 20000);
        QVERIFY(bed.requests().last().body.contains("Continue"));
        QVERIFY(bed.quimo->running());
        QVERIFY2(!bed.quimo->said(".qml:"), bed.quimo->output().constData());
    }
};

QTEST_GUILESS_MAIN(TestHotkeyAnswerApp)
#include "tst_hotkeyanswerapp.moc"
