// The local stand-in for the hosted service, as a person runs it to try Quimo:
// what it prints, and that stopping it leaves no certificate folder behind.
#include "support/BuildTree.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>

class StandInTest : public QObject {
    Q_OBJECT
private slots:
    void stoppingRemovesItsCertificates_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("Ctrl+C") << SIGINT;
        QTest::newRow("kill") << SIGTERM;
        QTest::newRow("closed terminal") << SIGHUP;
    }
    void stoppingRemovesItsCertificates()
    {
        QFETCH(int, signalNumber);
        QProcess service;
        service.start(quimo::test::builtFile("quimo-fake-service"), {});
        QVERIFY(service.waitForStarted());
        QByteArray printed;
        QTRY_VERIFY_WITH_TIMEOUT((printed += service.readAllStandardOutput()).contains(" quimo\n"), 20000);

        const QList<QByteArray> lines = printed.split('\n');
        QVERIFY(lines.value(0).startsWith("address: https://127.0.0.1:"));
        QVERIFY(lines.value(1).startsWith("ca-file: /"));
        QVERIFY(lines.value(2).startsWith("pin: "));
        QCOMPARE(lines.value(4), QByteArray("Start Quimo with:"));
        // The README quotes this line as it stands: two spaces, then the settings.
        QVERIFY(lines.value(5).startsWith("  QUIMO_SERVICE_URL=https://127.0.0.1:"));
        QVERIFY(lines.value(5).endsWith(" quimo"));

        const QString caFile = QString::fromLocal8Bit(lines.value(1).mid(9));
        const QString folder = QFileInfo(caFile).absolutePath();
        QVERIFY(QFileInfo::exists(caFile));
        ::kill(pid_t(service.processId()), signalNumber);
        QVERIFY(service.waitForFinished(10000));
        QCOMPARE(service.exitStatus(), QProcess::NormalExit);
        QVERIFY2(!QDir(folder).exists(), qPrintable(folder));
    }
};

QTEST_GUILESS_MAIN(StandInTest)
#include "tst_standin.moc"
