// The real program on a display where OpenGL cannot be made (no GLX, no
// EGL: a minimal install, a remote session, a machine without a GL driver):
// its windows draw through the software renderer, not as black blocks. And
// where Mesa draws OpenGL on the processor (the virtual X server's own GL),
// its windows are drawn one at a time on the main thread.

#include "OnboardedHome.h"
#include "support/BuildTree.h"
#include "WindowManager.h"
#include "XPointer.h"

#include "support/TempHome.h"

#include <QProcess>
#include <QRect>
#include <QTest>

#include <csignal>

using namespace quimo;
using namespace quimo::test;

namespace {

// Whether this part of the screen shows something drawn: a window that could
// not draw stays black from edge to edge, a card shows its light text.
bool showsContent(const QImage &screen, const QRect &box)
{
    const QRect area = box.intersected(screen.rect());
    int lit = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(screen.pixel(x, y)) > 96)
                ++lit;
    return lit > 200;
}

// What the screen shows of every window the program has up: "" when each
// of them is drawn, else the first that is not.
QString undrawnWindow(qint64 pid, int expected)
{
    // The tray's and the toolkit's small helper windows left out.
    QList<QRect> windows;
    for (const ManagedWindow &window : windowsOf(pid))
        if (window.box.width() >= 100 && window.box.height() >= 60)
            windows << window.box;
    if (windows.size() < expected)
        return QStringLiteral("%1 of %2 windows mapped").arg(windows.size()).arg(expected);
    const QImage screen = grabScreen();
    for (const QRect &box : windows)
        if (!showsContent(screen, box))
            return QStringLiteral("nothing drawn in %1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height());
    return {};
}

const QByteArray kSoftwareLine = "[Quimo] Graphics: OpenGL unavailable, drawing with the software renderer";
const QByteArray kOneAtATimeLine = "): windows are drawn one at a time";

} // namespace

class TestSoftwareRenderApp : public QObject
{
    Q_OBJECT
    WindowManager m_manager;

private slots:
    void initTestCase()
    {
        QUIMO_START_WINDOW_MANAGER(m_manager);
    }

    void windowsDraw_data()
    {
        QTest::addColumn<bool>("gallery");
        QTest::addColumn<bool>("openGL");
        QTest::addColumn<QString>("quickBackend");
        QTest::addColumn<QByteArray>("said");
        QTest::addColumn<int>("windows");
        // The banner panel with its tray, cycling through its states.
        QTest::newRow("banner gallery") << true << false << QString() << kSoftwareLine << 1;
        // A file arriving in an onboarded home: the main window and the
        // banner asking what to do with it.
        QTest::newRow("main window and arrival banner") << false << false << QString() << kSoftwareLine << 2;
        // A renderer the person chose is theirs: no probe, no line, and it draws.
        QTest::newRow("QT_QUICK_BACKEND chosen") << true << false << QStringLiteral("software") << QByteArray() << 1;
        // Two windows on llvmpipe: each frame drawn on the main thread.
        QTest::newRow("OpenGL drawn in software") << false << true << QString() << kOneAtATimeLine << 2;
    }
    void windowsDraw()
    {
        QFETCH(bool, gallery);
        QFETCH(bool, openGL);
        QFETCH(QString, quickBackend);
        QFETCH(QByteArray, said);
        QFETCH(int, windows);

        TempHome home;
        if (!gallery)
            prepareOnboardedHome(home.home(), QStringLiteral("wait"));
        QProcessEnvironment env = displayEnvironment(quickBackend);
        if (!openGL)
            env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
        QProcess quimo;
        quimo.setProcessEnvironment(env);
        quimo.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray log;
        auto logged = [&](const QByteArray &line) {
            log += quimo.readAll();
            return log.contains(line);
        };
        // The whole log is shown where a wait for one of its lines fails.
        auto waitFor = [&](const QByteArray &line) {
            if (QTest::qWaitFor([&] { return logged(line); }, 30000))
                return true;
            qWarning().noquote() << log;
            return false;
        };
        quimo.start(test::builtFile("quimo"), gallery ? QStringList{QStringLiteral("--banner-gallery")} : QStringList{});
        QVERIFY(quimo.waitForStarted());
        if (!gallery) {
            QVERIFY(waitFor("InboxWatcher: started"));
            home.writeFile(QStringLiteral("Downloads/invoice-2024-03.pdf"), "%PDF-1.4 march");
        }
        QVERIFY(waitFor("Banner: on screen"));
        QString fault;
        QTRY_VERIFY2_WITH_TIMEOUT((fault = undrawnWindow(quimo.processId(), windows)).isEmpty(), qPrintable(fault), 20000);
        shootScreen(QStringLiteral("software-") + QString::fromUtf8(QTest::currentDataTag()));
        logged({});
        if (openGL && !log.contains("[Quimo] Graphics: OpenGL drawn in software ("))
            QSKIP("this display's OpenGL is drawn by a graphics card");
        if (said.isEmpty())
            QVERIFY2(!log.contains("[Quimo] Graphics:"), log.constData());
        else
            QVERIFY2(log.contains(said), log.constData());
        ::kill(pid_t(quimo.processId()), SIGTERM);
        QVERIFY(quimo.waitForFinished(15000));
    }
};

QTEST_GUILESS_MAIN(TestSoftwareRenderApp)
#include "tst_softwarerenderapp.moc"
