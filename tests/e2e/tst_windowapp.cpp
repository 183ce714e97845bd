// The main window of the real program under a window manager: a later
// launch raises it as it is, and a restart opens it as it was left.

#include "OnboardedHome.h"
#include "support/BuildTree.h"
#include "WindowManager.h"

#include "support/TempHome.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRect>
#include <QSvgRenderer>
#include <QTest>

#include <csignal>
#include <memory>

using namespace quimo;
using namespace quimo::test;

namespace {

// Where the window manager has the window: x, y, width and height.
QRect frameOf(const QString &window)
{
    for (const ManagedWindow &managed : managedWindows())
        if (managed.id == window)
            return managed.box;
    return {};
}

bool maximised(const QString &window)
{
    const QString state = run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")});
    return state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT"))
           && state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

// The first picture of the window's _NET_WM_ICON (width, height, then
// ARGB pixels).
QImage firstIconOf(const QString &window)
{
    const QString raw = run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("-notype"), QStringLiteral("-f"),
                                                     QStringLiteral("_NET_WM_ICON"), QStringLiteral("32c"), QStringLiteral("_NET_WM_ICON")});
    const QStringList numbers = raw.section(QLatin1Char('='), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (numbers.size() < 2)
        return {};
    const int width = numbers[0].trimmed().toInt(), height = numbers[1].trimmed().toInt();
    if (width <= 0 || height <= 0 || numbers.size() < 2 + width * height)
        return {};
    QImage image(width, height, QImage::Format_ARGB32);
    for (int i = 0; i < width * height; ++i)
        image.setPixel(i % width, i / width, numbers[2 + i].trimmed().toUInt());
    return image;
}

// The installed icon, drawn at `size`.
QImage drawnIcon(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QSvgRenderer svg(test::sourceFile("packaging/app.quimo.Quimo.svg"));
    QPainter painter(&image);
    svg.render(&painter);
    return image;
}

// Whether two pictures of one size differ by little in every channel, on average.
bool looksAlike(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    qint64 difference = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            difference += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) + qAbs(qAlpha(p) - qAlpha(q));
        }
    return difference / (4 * a.width() * a.height()) < 12;
}

// A running Quimo whose log is collected as it comes.
struct Launch {
    QProcess process;
    QByteArray output;
    explicit Launch(const QStringList &arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The C library fills what is freed, so that a read of freed memory
        // ends the program every time rather than now and then: a sheet open
        // at quit did, in the window's teardown.
        env.insert(QStringLiteral("MALLOC_PERTURB_"), QStringLiteral("170"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(test::builtFile("quimo"), arguments);
    }
    ~Launch()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    const QByteArray &log()
    {
        output += process.readAll();
        return output;
    }
    // SIGTERM, and a clean quit awaited (a loaded machine's disk can take
    // its time over the store's last writes); what went wrong is told.
    bool end()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        const bool finished = process.waitForFinished(60000);
        if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return true;
        qWarning().noquote() << (finished ? process.exitStatus() == QProcess::CrashExit
                                                ? QStringLiteral("quimo ended by signal %1").arg(process.exitCode())
                                                : QStringLiteral("quimo ended with status %1").arg(process.exitCode())
                                          : QStringLiteral("quimo did not end within a minute of SIGTERM"))
                               << "\n" << log();
        return false;
    }
};

// The window of a Quimo started in this home, once its start-up is done.
QString startedWindow(Launch &launch)
{
    QString window;
    if (QTest::qWaitFor([&] { return launch.log().contains("App: started"); }, 30000))
        (void)QTest::qWaitFor(
            [&] {
                const auto main = mainWindowOf(launch.process.processId());
                return main && !(window = main->id).isEmpty();
            },
            15000);
    return window;
}

} // namespace

class TestWindowApp : public QObject
{
    Q_OBJECT
    WindowManager m_manager;

private slots:
    void initTestCase()
    {
        QUIMO_START_WINDOW_MANAGER(m_manager, QStringLiteral("xprop"));
    }

    void maximisedWindowStaysMaximised()
    {
        TempHome home;
        prepareOnboardedHome(home.home(), QStringLiteral("wait"));
        const QString handed = home.writeFile(QStringLiteral("Documents/notes.txt"), "some notes");
        {
            Launch first;
            const QString window = startedWindow(first);
            QVERIFY2(!window.isEmpty(), first.log().constData());
            // Docks and task switchers match it to its menu entry by its
            // class, and show its icon: Quimo's own.
            const QString windowClass = run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_CLASS")});
            QVERIFY2(windowClass.contains(QStringLiteral("\"Quimo\"")), qPrintable(windowClass));
            const QImage icon = firstIconOf(window);
            QVERIFY(!icon.isNull());
            QVERIFY2(looksAlike(icon, drawnIcon(icon.size())), qPrintable(QStringLiteral("a %1 x %2 icon unlike Quimo's").arg(icon.width()).arg(icon.height())));
            run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), window, QStringLiteral("-b"),
                                           QStringLiteral("add,maximized_vert,maximized_horz")});
            QTRY_VERIFY_WITH_TIMEOUT(maximised(window), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(first.log().contains("MainWindow: maximised"), 10000);

            // A later launch with a file, as the file manager's entry makes
            // one: the window comes forward, still maximised.
            Launch second({handed});
            QVERIFY(second.process.waitForFinished(30000));
            QTRY_VERIFY_WITH_TIMEOUT(first.log().contains("activated by another launch"), 15000);
            // What a plain show() would have undone is sent at once; the
            // window manager's answer to it comes within this wait.
            QVERIFY(!QTest::qWaitFor([&] { return !maximised(window); }, 2000));
            // The quit, with the file's hand-off sheet still open, is clean.
            QVERIFY(first.end());
        }
        // The restart opens it maximised again.
        Launch again;
        const QString window = startedWindow(again);
        QVERIFY2(!window.isEmpty(), again.log().constData());
        QTRY_VERIFY_WITH_TIMEOUT(maximised(window), 10000);
        QVERIFY(again.end());
    }

    // The menu entry's actions do the same whether Quimo runs or not.
    void menuActionsActAlike_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QByteArray>("done");
        for (const bool running : {false, true}) {
            const char *when = running ? "running" : "not running";
            QTest::addRow("Ask Quimo, %s", when) << "--hotkey" << running << QByteArray("hotkey triggered");
            QTest::addRow("Settings, %s", when) << "--settings" << running << QByteArray("settings requested");
            QTest::addRow("dashboard, %s", when) << "--dashboard" << running << QByteArray("tab home");
        }
    }
    void menuActionsActAlike()
    {
        QFETCH(QString, action);
        QFETCH(bool, running);
        QFETCH(QByteArray, done);
        TempHome home;
        prepareOnboardedHome(home.home(), QStringLiteral("wait"));
        std::unique_ptr<Launch> first;
        if (running) {
            first = std::make_unique<Launch>();
            QVERIFY2(!startedWindow(*first).isEmpty(), first->log().constData());
            Launch later({action});
            QVERIFY(later.process.waitForFinished(30000));
        } else {
            first = std::make_unique<Launch>(QStringList{action});
            QVERIFY2(!startedWindow(*first).isEmpty(), first->log().constData());
        }
        QTRY_VERIFY2_WITH_TIMEOUT(first->log().contains(done), first->log().constData(), 15000);
        QVERIFY(first->end());
    }

    // A window moved and resized opens there again, not maximised.
    void normalWindowKeepsItsFrame()
    {
        TempHome home;
        prepareOnboardedHome(home.home(), QStringLiteral("wait"));
        QRect frame;
        {
            Launch first;
            const QString window = startedWindow(first);
            QVERIFY2(!window.isEmpty(), first.log().constData());
            run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), window, QStringLiteral("-e"),
                                           QStringLiteral("0,40,30,900,640")});
            QTRY_COMPARE_WITH_TIMEOUT(frameOf(window).size(), QSize(900, 640), 10000);
            frame = frameOf(window);
            QVERIFY(first.end());
        }
        Launch again;
        const QString window = startedWindow(again);
        QVERIFY2(!window.isEmpty(), again.log().constData());
        QTRY_COMPARE_WITH_TIMEOUT(frameOf(window), frame, 10000);
        QVERIFY(!maximised(window));
        QVERIFY(again.end());
    }
};

QTEST_GUILESS_MAIN(TestWindowApp)
#include "tst_windowapp.moc"
