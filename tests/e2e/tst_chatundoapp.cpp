// The chat of the real program as a person uses it: a request typed at the
// keyboard into the composer, answered by the stand-in service with moves
// that carry one file on (a folder made, the file moved into it, then
// renamed there; or moved and renamed), then "Undo all" clicked with the
// pointer. The file must be back where it was before the answer, byte for
// byte, and every history row of the answer read undone. Objects are found
// over the accessibility bus; the clicks are the X server's test extension,
// as a pointer makes them, and the keys its device-event controller's.

#include "AccessibilityBus.h"
#include "ChatSteps.h"
#include "MainRoadBed.h"
#include "XPointer.h"

#include <QTest>

using namespace quimo;
using namespace quimo::test;

namespace {

// The history rows as the store holds them: each file name and whether it
// is closed as undone.
QList<std::pair<QString, bool>> undoneByName()
{
    QList<std::pair<QString, bool>> rows;
    const QByteArray store = QFile::encodeName(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quimo/quimo.store"));
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(store.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT filename, isUndone FROM HistoryEntry ORDER BY timestamp", -1, &statement, nullptr)
            == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
                rows.append({QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))),
                             sqlite3_column_int(statement, 1) != 0});
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

json moveCall(const std::string &id, const std::string &source, const std::string &destination)
{
    return call(id, "move_file", {{"source", source}, {"destination", destination}, {"status", "Moving the bill"}});
}

} // namespace

class TestChatUndoApp : public QObject
{
    Q_OBJECT

private slots:
    void undoAllPutsTheFileBack_data()
    {
        QTest::addColumn<bool>("makesTheFolder");
        QTest::newRow("make, move, rename") << true;
        QTest::newRow("move, rename") << false;
    }
    void undoAllPutsTheFileBack()
    {
        QFETCH(bool, makesTheFolder);
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the pointer and the accessibility bridge need a display (run under a virtual X server)");
        MainRoadBed bed(QStringLiteral("skip"));
        // Nothing sorts the download on its own meanwhile.
        UserDefaults::standard().setValue(QStringLiteral("watchingPaused"), true);
        const QString original = bed.H(QStringLiteral("Downloads/Telekom M\u00E4rz.pdf"));
        const QByteArray bytes = QByteArray("%PDF-1.4 Telekom, March\n").repeated(40);
        QVERIFY(QDir().mkpath(bed.H(makesTheFolder ? QStringLiteral("Documents/Taxes") : QStringLiteral("Documents/Taxes/2024"))));
        QFile file(original);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        const std::string folder = "~/Documents/Taxes/2024";
        const json first = makesTheFolder
                               ? call("c1", "make_folder", {{"parent", "~/Documents/Taxes"}, {"name", "2024"}, {"status", "Making 2024"}})
                               : call("c1", "list_folder", {{"path", folder}, {"status", "Looking in 2024"}});
        const json scenario = {
            {"credential", MainRoadBed::kCredential},
            {"endpoints",
             {{"/v2/chat/stream",
               json::array({streamedRound(json::array({first})),
                            streamedRound(json::array({moveCall("c2", "~/Downloads/Telekom M\u00E4rz.pdf", folder + "/Telekom M\u00E4rz.pdf")})),
                            streamedRound(json::array({moveCall("c3", folder + "/Telekom M\u00E4rz.pdf", folder + "/2024-03 Telekom.pdf")})),
                            streamedRound(json::array({call("c4", "respond", {{"voice", "Filed and renamed the Telekom bill."}})}))})},
              {"/v2/thread/title", json::array({json{{"json", {{"title", "Telekom bill"}}}}})}}}};
        QVERIFY(bed.startService(bed.writeScenario(scenario)));
        QVERIFY(bed.startQuimoAccessible());
        QUIMO_ACCESSIBLE_APP(tree, app);

        const QString request = QStringLiteral("File the Telekom bill under Taxes 2024");
        askInChat(tree, *app, request);
        if (QTest::currentTestFailed())
            return;
        const QString renamed = bed.H(QStringLiteral("Documents/Taxes/2024/2024-03 Telekom.pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("chat complete"), 30000);
        QVERIFY(QFileInfo::exists(renamed));
        QVERIFY(!QFileInfo::exists(original));
        // A screen reader reads both messages on screen, the person's and the
        // answer, by their words and through their text.
        for (const QString &words : {request, QStringLiteral("Filed and renamed the Telekom bill.")}) {
            const auto message = waitFor([&] { return tree.find(*app, QStringLiteral("label"), words, true, true); });
            QVERIFY2(message, qPrintable(QStringLiteral("no message reads \"%1\"").arg(words)));
            QCOMPARE(tree.text(*message), words);
        }

        const auto undoAll = waitFor([&] { return tree.find(*app, QStringLiteral("push button"), QStringLiteral("Undo all 2 moves")); });
        QVERIFY2(undoAll, "the answer offers no Undo all");
        shootScreen(QStringLiteral("chat answer ") + QTest::currentDataTag());
        QVERIFY(clickWhenReachable(tree, *undoAll));

        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(original), 20000);
        QFile back(original);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), bytes);
        QVERIFY(!QFileInfo::exists(renamed));
        QVERIFY(!QFileInfo::exists(bed.H(QStringLiteral("Documents/Taxes/2024/Telekom M\u00E4rz.pdf"))));
        // History agrees: the rows of the move and of the rename, undone.
        const QStringList names{QStringLiteral("Telekom M\u00E4rz.pdf"), QStringLiteral("2024-03 Telekom.pdf")};
        auto undoneRows = [&] {
            QStringList undone;
            for (const auto &[name, isUndone] : undoneByName())
                if (names.contains(name))
                    undone << (isUndone ? name : QStringLiteral("not undone: ") + name);
            return undone;
        };
        QTRY_COMPARE_WITH_TIMEOUT(undoneRows(), names, 10000);
        // And the answer no longer offers it.
        QTRY_VERIFY_WITH_TIMEOUT(!tree.find(*app, QStringLiteral("push button"), QStringLiteral("Undo all 2 moves")), 10000);
        shootScreen(QStringLiteral("chat undone ") + QTest::currentDataTag());
        QVERIFY2(!bed.quimo->said(".qml:"), bed.quimo->output().constData());
    }

    // A folder the service asks a shell mkdir for in the chat: it is told
    // that mkdir is not run there and nothing was made, and what to use.
    void aShellMkdirIsToldWhatHappened()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the pointer and the accessibility bridge need a display (run under a virtual X server)");
        MainRoadBed bed(QStringLiteral("skip"));
        UserDefaults::standard().setValue(QStringLiteral("watchingPaused"), true);
        QVERIFY(QDir().mkpath(bed.H(QStringLiteral("Documents/Taxes"))));
        const json scenario = {
            {"credential", MainRoadBed::kCredential},
            {"endpoints",
             {{"/v2/chat/stream",
               json::array({streamedRound(json::array({call("c1", "run_command", {{"command", "mkdir -p ~/Documents/Taxes/2024"},
                                                                                   {"status", "Making 2024"}})})),
                            streamedRound(json::array({call("c2", "respond", {{"voice", "I could not make the folder."}})}))})},
              {"/v2/thread/title", json::array({json{{"json", {{"title", "Taxes"}}}}})}}}};
        QVERIFY(bed.startService(bed.writeScenario(scenario)));
        QVERIFY(bed.startQuimoAccessible());
        QUIMO_ACCESSIBLE_APP(tree, app);
        askInChat(tree, *app, QStringLiteral("Make a folder 2024 under Taxes"));
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("chat complete"), 30000);
        QVERIFY(!QFileInfo::exists(bed.H(QStringLiteral("Documents/Taxes/2024"))));
        // What the service was told of its call, in the round after it.
        const QString told = chatToolOutputs(bed.requests()).value(QStringLiteral("c1"));
        const json answer = json::parse(told.toStdString(), nullptr, false);
        QVERIFY2(answer.is_object(), qPrintable(told));
        QCOMPARE(QString::fromStdString(answer.value("error", "")),
                 QStringLiteral("Folder refused: mkdir does not run in a chat, so nothing was made. Make each folder with "
                                "make_folder, which confirms the folder it made."));
        QVERIFY2(!bed.quimo->said(".qml:"), bed.quimo->output().constData());
    }
};

QTEST_GUILESS_MAIN(TestChatUndoApp)
#include "tst_chatundoapp.moc"
