/*
 * Tests the model that turns file preparation progress into pill text, visibility and a details
 * popover, then loads the two QML views bound to it. Progress reaches the model by two paths:
 * pushed in through setPreview, or put in the shared field current, which the monitor reads
 * through a callback when refreshed. A changed current therefore has no effect until
 * monitor->refresh() runs. Time comes from one manual clock shared by monitor and model, so delays
 * pass only when a test advances it; the view test also waits in real time. Home and monitor are
 * rebuilt for each test row.
 */
#include "content/ContentPreparationMonitor.h"
#include "core/UserDefaults.h"
#include "support/TempHome.h"
#include "ui/content/PreparationStatusModel.h"
#include "ui/design/SymbolImageProvider.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Static QML plugins are reached only through these imports, which stay at global scope because
// the macro declares a symbol the plugin defines there.
Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ContentPlugin)

using namespace quimo;
using namespace std::chrono_literals;
using Phase = ContentPreparationProgress::Phase;

namespace {

// Global because a Qt message handler is a plain function pointer and can't carry captured state.
QStringList g_warnings;

void recordWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Warnings and anything more severe are kept; debug and info messages are dropped without
    // being printed.
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings.append(message);
}

ContentPreparationProgress progress(Phase phase, int checked, int total, bool initial = true, quint64 generation = 1)
{
    // The initialiser is positional and follows the struct's field order, not this function's
    // parameter order: generation and initial come first here but last in the parameters.
    return {generation, initial, phase, checked, total, 0};
}

} // namespace

class TestContentViews : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;
    // Declared before the monitor, which is handed this clock, so it outlives it. It isn't reset
    // between rows, so tests rely on elapsed time, not on absolute readings.
    ManualClock clock;
    ContentPreparationProgress current;
    std::unique_ptr<ContentPreparationMonitor> monitor;

    void step(std::chrono::milliseconds by)
    {
        // Moves time first, then runs the event loop so that work queued by the advance happens
        // before the caller checks anything. The second pass gives events posted during the first
        // one a turn.
        clock.advance(by);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // The monitor has watched the current run long enough to show it.
    void watchFiveSeconds()
    {
        // Set current before calling this. The first refresh shows the run to the monitor, and the
        // second lets it see the same run five seconds later; advancing the clock alone wouldn't
        // make it read again.
        monitor->refresh();
        clock.advance(5s);
        monitor->refresh();
    }

private slots:
    void init()
    {
        home = std::make_unique<test::TempHome>();
        current = {};
        // The first callback captures this and returns current by value at the time of the call,
        // so tests can change the progress after the monitor exists.
        monitor = std::make_unique<ContentPreparationMonitor>(
            ContentPreparationMonitor::Sources{[this] { return current; }, [](bool) {}, {}}, clock);
        g_warnings.clear();
    }
    void cleanup()
    {
        // Torn down in the reverse order of init, so the monitor is gone before its temporary
        // home.
        monitor.reset();
        home.reset();
    }

    void textsFollowTheProgress_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("checked");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("phaseLine");
        QTest::addColumn<int>("percent");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("accessible");
        const QString plain = QStringLiteral("Getting to know your files");
        const QString why = PreparationStatusModel::kExplanation;
        // The remainder is rounded up: 999 of 1000 leaves 0.1%, shown as 1, so unfinished work
        // doesn't read as 0% left.
        QTest::newRow("almost done") << int(Phase::processing) << 999 << 1000 << plain + " · ~1% left"
                                     << "Checking files locally…" << 1 << 0.999 << "About 1 percent remaining. " + why;
        QTest::newRow("just begun") << int(Phase::processing) << 0 << 10 << plain + " · ~100% left"
                                    << "Checking files locally…" << 100 << 0.0 << "About 100 percent remaining. " + why;
        // A percent of -1 means no estimate. The label then loses its suffix, and the accessible
        // text starts with the phase line instead of a percentage; a total of 0 gives fraction
        // 0.0.
        QTest::newRow("no estimate") << int(Phase::processing) << 0 << 0 << plain << "Checking files locally…" << -1 << 0.0
                                     << "Checking files locally…. " + why;
        // More checked than expected, 12 of 10, drops the percentage and holds the fraction at 1.0
        // instead of 1.2.
        QTest::newRow("past the estimate") << int(Phase::processing) << 12 << 10 << plain << "Checking files locally…" << -1
                                           << 1.0 << "Checking files locally…. " + why;
        QTest::newRow("counting") << int(Phase::discovering) << 0 << 0 << plain << "Counting files safely on your computer…"
                                  << -1 << 0.0 << "Counting files safely on your computer…. " + why;
        QTest::newRow("finishing") << int(Phase::finishing) << 5 << 5 << plain << "Finishing local checks…" << -1 << 1.0
                                   << "Finishing local checks…. " + why;
    }
    void textsFollowTheProgress()
    {
        QFETCH(int, phase);
        QFETCH(int, checked);
        QFETCH(int, total);
        QFETCH(QString, label);
        QFETCH(QString, phaseLine);
        QFETCH(int, percent);
        QFETCH(double, fraction);
        QFETCH(QString, accessible);
        PreparationStatusModel model(monitor.get(), UserDefaults::standard(), clock);
        model.setPreview(progress(Phase(phase), checked, total));
        QCOMPARE(model.label(), label);
        QCOMPARE(model.phaseLine(), phaseLine);
        QCOMPARE(model.remainingPercentValue(), percent);
        QCOMPARE(model.completedFraction(), fraction);
        QCOMPARE(model.accessibleValue(), accessible);
    }

    void whenThePillIsShown_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("access");
        QTest::addColumn<bool>("watched");
        QTest::addColumn<bool>("shown");
        const int processing = int(Phase::processing);
        QTest::newRow("watched, access on") << processing << false << true << true << true;
        QTest::newRow("not watched long enough") << processing << false << true << false << false;
        QTest::newRow("access off") << processing << false << false << true << false;
        // A preview is shown with access off and nothing watched, yet the next row proves that an
        // idle phase hides even a preview.
        QTest::newRow("preview ignores settings") << processing << true << false << false << true;
        QTest::newRow("idle preview") << int(Phase::idle) << true << true << true << false;
    }
    void whenThePillIsShown()
    {
        QFETCH(int, phase);
        QFETCH(bool, preview);
        QFETCH(bool, access);
        QFETCH(bool, watched);
        QFETCH(bool, shown);
        UserDefaults::standard().setValue(QStringLiteral("fileContentAccessEnabled"), access);
        current = progress(Phase(phase), 1, 10);
        if (watched)
            watchFiveSeconds();
        // Built after the setting and the monitor are in place, so the model has to pick up the
        // existing state rather than wait for a change.
        PreparationStatusModel model(monitor.get(), UserDefaults::standard(), clock);
        if (preview)
            model.setPreview(current);
        QCOMPARE(model.shown(), shown);
    }

    void detailsOpenAndCloseWithThePointer()
    {
        PreparationStatusModel model(monitor.get(), UserDefaults::standard(), clock);
        model.setPreview(progress(Phase::processing, 1, 10));
        QSignalSpy reports(&model, &PreparationStatusModel::detailsReported);

        model.pillHovered(true);
        QVERIFY(model.showingDetails());
        // Into the popover within 250 ms: it stays open.
        model.pillHovered(false);
        // 200 ms is inside the 250 ms grace period. The next 300 ms bring the total to 500 ms, so
        // the popover would have closed had entering it not cancelled the pending close.
        step(200ms);
        model.detailsHovered(true);
        step(300ms);
        QVERIFY(model.showingDetails());
        // Leaving both closes it 250 ms later.
        model.detailsHovered(false);
        step(200ms);
        QVERIFY(model.showingDetails());
        // 200 + 60 = 260 ms, just past the 250 ms limit.
        step(60ms);
        QVERIFY(!model.showingDetails());

        // The popover is closed here, so the first call opens it and the second closes it. The
        // dismissal after that finds it already closed and must add no report, which is why four
        // values are expected, not five.
        model.activate();
        model.activate();
        model.setShowingDetails(false); // dismissed by a click outside
        QList<bool> values;
        for (const auto &r : reports)
            values.append(r.first().toBool());
        QCOMPARE(values, (QList<bool>{true, false, true, false}));
    }

    void thePillLeavingWhileOpenReportsOnce()
    {
        UserDefaults::standard().setValue(QStringLiteral("fileContentAccessEnabled"), true);
        current = progress(Phase::processing, 1, 10);
        watchFiveSeconds();
        PreparationStatusModel model(monitor.get(), UserDefaults::standard(), clock);
        QVERIFY(model.shown());
        QSignalSpy reports(&model, &PreparationStatusModel::detailsReported);
        model.pillHovered(true);
        model.pillHovered(false); // a close is pending
        // The monitor still holds the old progress until the refresh below, which is what hides
        // the pill.
        current = progress(Phase::idle, 0, 0);
        monitor->refresh();
        QVERIFY(!model.shown());
        // Runs well past the pending 250 ms close. The two reports are the opening and a single
        // closing, so the hidden pill and the leftover timer must not both report.
        step(1s);
        QCOMPARE(reports.size(), 2);
        QCOMPARE(reports.last().first().toBool(), false);
        QVERIFY(!model.showingDetails());
    }

    // Each view loads offscreen without a single QML warning and draws the model.
    void viewsLoadCleanly_data()
    {
        QTest::addColumn<QString>("view");
        QTest::newRow("pill") << "FilePreparationStatus";
        QTest::newRow("indicator") << "FilePreparationIndicator";
    }
    void viewsLoadCleanly()
    {
        QFETCH(QString, view);
        PreparationStatusModel model(monitor.get(), UserDefaults::standard(), clock);
        model.setPreview(progress(Phase::processing, 25, 100));
        // The inner block destroys the window before the old handler returns, so warnings from QML
        // teardown are caught too. The model is declared outside it and outlives the view that
        // uses it.
        const QtMessageHandler previous = qInstallMessageHandler(recordWarnings);
        {
            QQuickView window;
            // The design system and the initial properties must be in place before setSource,
            // which creates the root object and evaluates its bindings.
            installDesignSystem(*window.engine());
            window.setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model)}});
            window.setResizeMode(QQuickView::SizeViewToRootObject);
            window.setSource(QUrl(QStringLiteral("qrc:/Quimo/Content/%1.qml").arg(view)));
            QVERIFY2(window.status() == QQuickView::Ready,
                     qPrintable(window.errors().isEmpty() ? QString() : window.errors().first().toString()));
            window.resize(400, 300);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            auto *label = window.rootObject()->findChild<QQuickItem *>(QStringLiteral("pillLabel"));
            QVERIFY(label);
            // 25 of 100 checked leaves 75%.
            QCOMPARE(label->property("text").toString(), QStringLiteral("Getting to know your files · ~75% left"));
            // The lock-shield symbol before the text, drawn from the bundled set.
            auto *symbol = window.rootObject()->findChild<QQuickItem *>(QStringLiteral("pillSymbol"));
            QVERIFY(symbol && symbol->isVisible());
            QCOMPARE(symbol->property("name").toString(), QStringLiteral("lock.shield"));
            // Compares scene coordinates, since the two items may have different parents: the
            // symbol's right edge must not pass the label's left edge.
            QVERIFY(symbol->mapToScene({}).x() + symbol->width() <= label->mapToScene({}).x());
            model.activate();
            // Retries because a popup may report itself opened only after later passes of the
            // event loop.
            QTRY_VERIFY(window.rootObject()->findChild<QObject *>(QStringLiteral("preparationDetails"))->property("opened").toBool());
            // The same label item must follow the model while on screen; finishing has no
            // percentage, so the suffix goes.
            model.setPreview(progress(Phase::finishing, 100, 100));
            QCOMPARE(label->property("text").toString(), QStringLiteral("Getting to know your files"));
            model.setPreview(progress(Phase::idle, 0, 0));
            // On idle, the root of FilePreparationStatus stays visible while that of
            // FilePreparationIndicator hides itself.
            QCOMPARE(window.rootObject()->property("visible").toBool(), view == QLatin1String("FilePreparationStatus"));
            // Keeps events running briefly so that warnings from delayed work are recorded before
            // the window goes.
            QTest::qWait(50);
        }
        qInstallMessageHandler(previous);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }
};

// The class with Q_OBJECT lives in this .cpp, so its generated moc code is included below, after
// the full definition.
QTEST_MAIN(TestContentViews)
#include "tst_contentviews.moc"
