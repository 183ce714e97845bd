// What a person meets in the first days, through the real program in a home
// its own first run made (only ~/Documents approved, through the folder
// chooser; ~/Downloads the inbox): a sort the service says it made but no
// move backs is told as the refusal it was, never as the service's success;
// a project designed with the Project Builder in its default folder
// (~/Projects, which nobody approved) receives its first file once the
// person allowed that folder.

#include "BuilderSteps.h"
#include "FirstRunSteps.h"
#include "MainRoadBed.h"
#include "../ui/BuilderPlans.h"
#include "support/BuildTree.h"

#include "core/AppPaths.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace quimo;
using namespace quimo::test;

namespace {

const QByteArray kInvoice = QByteArray("%PDF-1.4\n% an invoice from ACME, number 2041, total 120 EUR\n").repeated(40);

// With QUIMO_SCREENSHOTS set, the (virtual) screen as drawn now is kept
// there as `<name>.png`.
void saveScreen(const QString &name)
{
    const QString dir = qEnvironmentVariable("QUIMO_SCREENSHOTS");
    if (dir.isEmpty() || !QGuiApplication::primaryScreen())
        return;
    QDir().mkpath(dir);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + u'/' + name + QStringLiteral(".png"));
}

// The bed's home as its first run leaves it: the prepared settings gone, the
// first run answered over the accessibility bus with ~/Documents approved,
// then, with the program stopped, sorting set to need no answer and no
// sounds (the only settings the test writes itself). Answers "" when it got
// through, else what was missing.
QString firstRun(MainRoadBed &bed)
{
    const QString settingsFile = AppPaths::configDir() + QStringLiteral("/defaults.json");
    if (!QFile::remove(settingsFile))
        return QStringLiteral("the prepared settings could not be removed");
    UserDefaults::resetStandard();
    bed.quimo = std::make_unique<Program>(QStringLiteral("quimo"));
    bed.quimo->start(test::builtFile("quimo"), {}, accessibleEnvironment(bed.environment()));
    if (!bed.quimo->waitForStarted() || !QTest::qWaitFor([&] { return bed.quimo->said("MainWindow: shows onboarding"); }, 30000))
        return QStringLiteral("the first run did not show");
    const auto tree = AccessibleTree::ofSession();
    const auto app = tree ? tree->waitForApplication() : std::nullopt;
    if (!app)
        return QStringLiteral("the application did not appear on the accessibility bus");
    FirstRunSteps steps(*tree, *app);
    const QString through = steps.approvingOnly(bed.H(QStringLiteral("Documents")));
    if (!through.isEmpty())
        return through;
    if (!QTest::qWaitFor([&] { return bed.quimo->said("MainWindow: shows main"); }, 20000) || !bed.quimo->stop())
        return QStringLiteral("the first run did not end in the main window");
    UserDefaults stored(settingsFile);
    stored.setValue(QStringLiteral("quimo.arrival.mode"), QStringLiteral("skip"));
    stored.setValue(QStringLiteral("quimo.banner.audioEnabled"), false);
    return {};
}

// The try-it scenario filing into `folder` in place of ~/Documents/Invoices,
// with the Project Builder's passes designing "Studio" with `root`.
json studioScenario(const QString &folder, const QString &root)
{
    QFile file(test::sourceFile("tests/e2e/scenarios/try-it.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::string text = file.readAll().toStdString();
    const std::string from = "~/Documents/Invoices/invoice.pdf";
    const std::string to = (folder + QStringLiteral("/invoice.pdf")).toStdString();
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    json scenario = json::parse(text, nullptr, false);
    json &endpoints = scenario["endpoints"];
    endpoints["/v2/project-builder/folder_pass"] = json::array({{{"json", builderMetrics({{"payload", studioFolderPass()}})}}});
    endpoints["/v2/project-builder/rules_pass"] = json::array({{{"json", builderMetrics({{"payload", studioRulesPass()}})}}});
    endpoints["/v2/project-builder/apply"] = json::array({{{"json", builderMetrics({{"draft", studioDraft(root)}})}}});
    return scenario;
}

} // namespace

class TestFirstDaysApp : public QObject
{
    Q_OBJECT

private slots:
    // The try-it scenario moves invoice.pdf into ~/Documents/Invoices and
    // says "Filed it under Invoices."; a first-run home has no such folder,
    // so the move is refused: the banner names the missing folder, the file stays, and
    // nothing of the service's claim shows.
    void unbackedSortShowsNoSuccess()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the accessibility bridge and the folder chooser need a display (run under a virtual X server)");
        MainRoadBed bed(QStringLiteral("skip"));
        QVERIFY(QDir(bed.H(QStringLiteral("Documents/Invoices"))).removeRecursively());
        QVERIFY(bed.startService(test::sourceFile("tests/e2e/scenarios/try-it.json")));
        const QString home = firstRun(bed);
        QVERIFY2(home.isEmpty(), qPrintable(home));

        QVERIFY(bed.startQuimo(accessibleEnvironment({})));
        QUIMO_ACCESSIBLE_APP(tree, app);
        bed.download(QStringLiteral("invoice.pdf"), kInvoice);
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: shows error"), 30000);
        // The refusal names the folder the person can make.
        const QString refusal = QStringLiteral("Move refused: the folder ~/Documents/Invoices doesn\u2019t exist.");
        QVERIFY2(tree.waitToFind(*app, QStringLiteral("label"), refusal), bed.quimo->output().constData());
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: on screen: error"), 10000);
        saveScreen(QStringLiteral("first-days-refused-sort"));
        QVERIFY(!tree.find(*app, QStringLiteral("label"), QStringLiteral("Filed it under Invoices.")));
        QVERIFY(!bed.quimo->said("Banner: shows done"));
        QVERIFY(QFileInfo::exists(bed.H(QStringLiteral("Downloads/invoice.pdf"))));
        QVERIFY(!QFileInfo::exists(bed.H(QStringLiteral("Documents/Invoices"))));
        QVERIFY(bed.historyRows().isEmpty());
        QVERIFY2(!bed.quimo->said(".qml:"), bed.quimo->output().constData());
    }

    // Projects -> "Design with the assistant" -> an idea -> the review's
    // save: the draft names no folder, so the project's is ~/Projects/Studio,
    // outside the approved folders; the save waits on "Allow", then makes and
    // approves the folder and stores the project. The next download the
    // service files there lands there.
    void builderProjectReceivesItsFirstFile()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the accessibility bridge and the folder chooser need a display (run under a virtual X server)");
        MainRoadBed bed(QStringLiteral("skip"));
        QVERIFY(bed.startService(bed.writeScenario(studioScenario(QStringLiteral("~/Projects/Studio"), QString()))));
        const QString home = firstRun(bed);
        QVERIFY2(home.isEmpty(), qPrintable(home));

        QVERIFY(bed.startQuimo(accessibleEnvironment({})));
        QUIMO_ACCESSIBLE_APP(tree, app);
        const QString button = QStringLiteral("push button");
        const QString designed = designWithTheAssistant(tree, *app, QStringLiteral("A small studio"));
        QVERIFY2(designed.isEmpty(), qPrintable(designed));
        QVERIFY2(tree.pressWhenReady(*app, button, QStringLiteral("Save project & template")), "the review offers no save");

        // The save asks before it makes or approves anything.
        QVERIFY2(tree.waitToFind(*app, button, QStringLiteral("Allow")), "the save does not ask to allow the project's folder");
        saveScreen(QStringLiteral("first-days-builder-allow"));
        QVERIFY(!QFileInfo::exists(bed.H(QStringLiteral("Projects"))));
        QVERIFY(tree.pressWhenReady(*app, button, QStringLiteral("Allow")));
        QTRY_VERIFY_WITH_TIMEOUT(!tree.find(*app, button, QStringLiteral("Save project & template")), 20000);
        QVERIFY(QFileInfo(bed.H(QStringLiteral("Projects/Studio"))).isDir());

        bed.download(QStringLiteral("invoice.pdf"), kInvoice);
        const QString destination = bed.H(QStringLiteral("Projects/Studio/invoice.pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(destination), 30000);
        QCOMPARE(contentsOf(destination), kInvoice);
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: shows done"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!bed.historyRows().isEmpty(), 10000);
        QVERIFY(bed.historyRows().first().destination.endsWith(QLatin1String("Projects/Studio")));
        QVERIFY2(!bed.quimo->said(".qml:"), bed.quimo->output().constData());
    }
};

// A program of the display (for its screen's picture) where there is one.
static int runFirstDays(int argc, char **argv)
{
    if (qEnvironmentVariable("DISPLAY").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestFirstDaysApp test;
    return QTest::qExec(&test, argc, argv);
}
QUIMO_TEST_GROUP_MAIN(runFirstDays)
#include "tst_firstdaysapp.moc"
