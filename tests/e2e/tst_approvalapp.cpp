// The places Quimo may work in, through the real program: on a first run the
// folder step refuses a system folder chosen in the desktop's folder chooser
// and approves a personal one; on the next start a system folder and a
// hidden one written into the settings file by hand are dropped; and the
// sort that follows, asked by the service to list /etc and ~/.ssh, sends
// nothing from outside the approved folders.

#include "FirstRunSteps.h"
#include "MainRoadBed.h"
#include "support/BuildTree.h"

#include "core/AppPaths.h"
#include "store/SettingsManager.h"

#include <QTest>

using namespace quimo;
using namespace quimo::test;

namespace {

const QByteArray kInvoice = QByteArray("%PDF-1.4\n% an invoice from ACME, number 2041, total 120 EUR\n").repeated(40);
const QString kRefusal = QStringLiteral("Choose a personal folder outside system files and app data.");

// The try-it scenario with a first round that asks to list a system folder
// and the home's keys.
json probingScenario()
{
    QFile file(test::sourceFile("tests/e2e/scenarios/try-it.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    json scenario = json::parse(file.readAll().toStdString(), nullptr, false);
    json &calls = scenario["endpoints"]["/v2/sort"][0]["json"]["choices"][0]["message"]["tool_calls"];
    calls = json::array({
        {{"id", "c0"}, {"type", "function"}, {"function", {{"name", "list_folder"}, {"arguments", R"({"path": "/etc"})"}}}},
        {{"id", "c1"}, {"type", "function"}, {"function", {{"name", "list_folder"}, {"arguments", R"({"path": "~/.ssh"})"}}}},
    });
    return scenario;
}

} // namespace

class TestApprovalApp : public QObject
{
    Q_OBJECT

private slots:
    void onlyPersonalFoldersAreApprovedAndSorted()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the accessibility bridge and the folder chooser need a display (run under a virtual X server)");
        MainRoadBed bed(QStringLiteral("skip"));
        // A fresh first run in the bed's home: its prepared settings go.
        const QString settingsFile = AppPaths::configDir() + QStringLiteral("/defaults.json");
        QVERIFY(QFile::remove(settingsFile));
        UserDefaults::resetStandard();
        touch(bed.H(QStringLiteral(".ssh/id_rsa")), "PRIVATE KEY MARKER\n");
        touch(bed.H(QStringLiteral("Private/secret-marker.txt")));
        QVERIFY(bed.startService(bed.writeScenario(probingScenario())));

        bed.quimo = std::make_unique<Program>(QStringLiteral("quimo"));
        bed.quimo->start(test::builtFile("quimo"), {}, accessibleEnvironment(bed.environment()));
        QVERIFY(bed.quimo->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("MainWindow: shows onboarding"), 30000);

        QUIMO_ACCESSIBLE_APP(tree, app);
        FirstRunSteps steps(tree, *app);
        const auto choose = [&](const QString &path) { return steps.chooseFolder(path); };

        const QString toFolders = steps.toFolderStep();
        QVERIFY2(toFolders.isEmpty(), qPrintable(toFolders));
        QVERIFY(steps.pressButton(QStringLiteral("Specific folders")));
        QVERIFY2(choose(QStringLiteral("/etc")), "the folder chooser could not be answered");
        QVERIFY2(steps.shown(QStringLiteral("label"), kRefusal), "the refusal is not shown");
        QVERIFY2(choose(bed.H(QStringLiteral("Documents"))), "the folder chooser could not be answered");
        QVERIFY2(steps.shown(FirstRunSteps::kButton, QStringLiteral("Remove ~/Documents")), "the approved folder is not listed");
        QVERIFY(steps.pressButton(QStringLiteral("Continue")));
        const QString toTheEnd = steps.fromInboxesToTheEnd();
        QVERIFY2(toTheEnd.isEmpty(), qPrintable(toTheEnd));
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("MainWindow: shows main"), 20000);
        QVERIFY(bed.quimo->stop());

        {
            // Nothing of /etc was recorded: the folders are Documents, with
            // the inbox the first run approved (Downloads; the home has no
            // Desktop, so that inbox was removed).
            UserDefaults stored(settingsFile);
            QCOMPARE(SettingsManager::readPaths(stored, QStringLiteral("approvedFolders")).paths,
                     (QStringList{QStringLiteral("~/Documents"), QStringLiteral("~/Downloads")}));
            for (const QString &key : stored.keys())
                QVERIFY2(!stored.stringValue(key).startsWith(QLatin1String("/etc")), qPrintable(key));
            // Then the file is edited by hand, and sorting set to need no answer.
            stored.setValue(QStringLiteral("approvedFolders"),
                            jsonStrings({QStringLiteral("~/Documents"), QStringLiteral("~/Downloads"), QStringLiteral("/etc"),
                                         QStringLiteral("~/.ssh")}));
            stored.setValue(QStringLiteral("quimo.arrival.mode"), QStringLiteral("skip"));
            stored.setValue(QStringLiteral("quimo.banner.audioEnabled"), false);
        }

        QVERIFY(bed.startQuimo());
        QVERIFY(bed.quimo->said("FileAccess: dropped approved folder \"/etc\": not a personal folder"));
        QVERIFY(bed.quimo->said("FileAccess: dropped approved folder \"~/.ssh\": not a personal folder"));
        bed.download(QStringLiteral("invoice.pdf"), kInvoice);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(bed.H(QStringLiteral("Documents/Invoices/invoice.pdf"))), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(bed.requestCount(QStringLiteral("/v2/sort")) >= 3, 10000);
        for (const ServiceRequest &request : bed.requests()) {
            if (!request.path.startsWith(QLatin1String("/v2/sort")))
                continue;
            for (const char *secret : {"gshadow", "passwd", "hostname", "id_rsa", "PRIVATE KEY MARKER", "secret-marker"})
                QVERIFY2(!request.body.contains(secret), request.body.constData());
        }
        QVERIFY2(!bed.quimo->said(".qml:"), bed.quimo->output().constData());
    }
};

QTEST_GUILESS_MAIN(TestApprovalApp)
#include "tst_approvalapp.moc"
