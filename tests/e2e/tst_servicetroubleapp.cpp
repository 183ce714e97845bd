// The real program when the way to its service fails under a download: the
// stand-in reads the sort's request and closes the connection, or the
// keychain file that holds the credential is damaged. The banner names the
// cause and what to do, and the download stays where it came; Retry is
// offered where trying again can help, and once the connection holds it
// files the download.

#include "AccessibilityBus.h"
#include "MainRoadBed.h"
#include "support/BuildTree.h"
#include "support/fakeservice/ServiceWords.h"

#include <QTest>

using namespace quimo;
using namespace quimo::test;

namespace {

const QByteArray kInvoice = QByteArray("%PDF-1.4\n% an invoice from ACME, number 2041, total 120 EUR\n").repeated(40);

// The try-it scenario with a connection closed unanswered ahead of each
// transport form's answers.
json droppingOnce()
{
    QFile file(test::sourceFile("tests/e2e/scenarios/try-it.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    json scenario = json::parse(file.readAll().toStdString(), nullptr, false);
    for (const char *path : {"/v2/sort", "/v2/sort/stream"}) {
        json &replies = scenario["endpoints"][path];
        replies.insert(replies.begin(), json{{"drop", true}});
    }
    return scenario;
}

} // namespace

class TestServiceTroubleApp : public QObject
{
    Q_OBJECT

private slots:
    void aFailedWayToTheServiceIsNamed_data()
    {
        QTest::addColumn<bool>("damagedKeychain");
        QTest::addColumn<QString>("told");
        QTest::newRow("the connection drops") << false << kDroppedBeforeAnswerWords;
        QTest::newRow("the keychain file is damaged") << true << kDamagedKeychainWords;
    }
    void aFailedWayToTheServiceIsNamed()
    {
        QFETCH(bool, damagedKeychain);
        QFETCH(QString, told);
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the accessibility bridge needs a display (run under a virtual X server)");
        MainRoadBed bed(QStringLiteral("skip"));
        QVERIFY(bed.startService(bed.writeScenario(droppingOnce())));
        if (damagedKeychain) {
            // Cut off inside the credential it holds, as a write that never finished leaves it.
            QFile keychain(bed.H(QStringLiteral(".local/share/Quimo/Keychain/items.json")));
            QVERIFY(keychain.open(QIODevice::ReadWrite));
            QVERIFY(keychain.resize(keychain.size() / 2));
        }
        QVERIFY(bed.startQuimoAccessible());
        QUIMO_ACCESSIBLE_APP(tree, app);
        bed.download(QStringLiteral("invoice.pdf"), kInvoice);

        const auto banner = tree.waitToFind(*app, QStringLiteral("label"), told.left(40));
        QVERIFY2(banner, bed.quimo->output().constData());
        QCOMPARE(tree.name(*banner), told);
        QCOMPARE(contentsOf(bed.H(QStringLiteral("Downloads/invoice.pdf"))), kInvoice);
        QVERIFY(bed.historyRows().isEmpty());
        if (damagedKeychain) {
            QVERIFY(!tree.find(*app, QStringLiteral("push button"), QStringLiteral("Retry")));
            for (const ServiceRequest &request : bed.requests())
                QVERIFY2(!request.path.startsWith(QLatin1String("/v2/sort")), "a sort was asked for without a credential");
            QVERIFY(bed.quimo->running());
            return;
        }

        // The connection holds now: Retry files the download.
        QVERIFY2(tree.pressWhenReady(*app, QStringLiteral("push button"), QStringLiteral("Retry")), bed.quimo->output().constData());
        const QString destination = bed.H(QStringLiteral("Documents/Invoices/invoice.pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(destination), 30000);
        QCOMPARE(contentsOf(destination), kInvoice);
        QTRY_COMPARE_WITH_TIMEOUT(bed.historyRows().size(), 1, 10000);
        QVERIFY(bed.quimo->running());
    }
};

QTEST_GUILESS_MAIN(TestServiceTroubleApp)
#include "tst_servicetroubleapp.moc"
