// The real program on a desktop where nothing opens a page or a folder (no
// xdg-open on PATH, or one that fails): Help → Quimo Help, or the inbox
// card's link to its folder, clicked with the pointer, says on screen that
// nothing could open it and what to do, until the person closes the notice.

#include "AccessibilityBus.h"
#include "OnboardedHome.h"
#include "support/BuildTree.h"
#include "XPointer.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace quimo;
using namespace quimo::test;

namespace {

// A folder of links to every program on PATH but xdg-open: the same
// commands, without the launcher.
bool linkPathWithout(const QString &folder, const QString &left)
{
    for (const QString &dir : qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts)) {
        for (const QFileInfo &program : QDir(dir).entryInfoList(QDir::Files | QDir::Executable)) {
            const QString link = folder + u'/' + program.fileName();
            if (program.fileName() != left && !QFileInfo::exists(link) && !QFile::link(program.absoluteFilePath(), link))
                return false;
        }
    }
    return true;
}

// The environment for the duration of a start: what the program inherits.
class ScopedVariable
{
public:
    ScopedVariable(const char *name, const QByteArray &value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    ~ScopedVariable() { m_had ? qputenv(m_name, m_old) : qunsetenv(m_name); }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

class TestHelpApp : public QObject
{
    Q_OBJECT

private slots:
    // Help → Quimo Help, and the dashboard's inbox folder, with no launcher,
    // with one that runs and fails (as xdg-open does with nothing to hand the
    // item to), and with one that opens it: the item goes to the launcher as
    // one argument, and whenever nothing opened, a notice says so until it is
    // closed.
    void saysWhyNothingOpened_data()
    {
        QTest::addColumn<bool>("inbox"); // the inbox card's folder; else the help
        QTest::addColumn<int>("launcher"); // -1: none on PATH; else the stand-in's exit status
        QTest::addColumn<QString>("advice"); // what the notice tells to do; empty: no notice
        QTest::newRow("help, no launcher") << false << -1 << "xdg-utils";
        QTest::newRow("help, the launcher fails") << false << 1 << "ended with an error (status 1)";
        QTest::newRow("help, the launcher opens it") << false << 0 << "";
        QTest::newRow("inbox folder, no launcher") << true << -1 << "xdg-utils";
        QTest::newRow("inbox folder, the launcher fails") << true << 4 << "ended with an error (status 4)";
    }
    void saysWhyNothingOpened()
    {
        QFETCH(bool, inbox);
        QFETCH(int, launcher);
        QFETCH(QString, advice);
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the pointer and the accessibility bridge need a display (run under a virtual X server)");
        TempHome home;
        prepareOnboardedHome(home.home(), QStringLiteral("skip"));
        QTemporaryDir bin;
        QVERIFY(linkPathWithout(bin.path(), QStringLiteral("xdg-open")));
        const QString asked = bin.path() + QStringLiteral("/asked");
        if (launcher >= 0) {
            // Says what it was given (the count of arguments, then each), then ends so.
            QFile standIn(bin.path() + QStringLiteral("/xdg-open"));
            QVERIFY(standIn.open(QIODevice::WriteOnly));
            standIn.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1'\nexit %2\n").arg(asked).arg(launcher).toUtf8());
            standIn.close();
            QVERIFY(standIn.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }

        std::unique_ptr<AccessibleProgram> quimo;
        {
            // Nothing else the desktop's launcher would fall back on.
            const ScopedVariable path("PATH", bin.path().toLocal8Bit());
            const ScopedVariable browser("BROWSER", QByteArray());
            const ScopedVariable defaultBrowser("DEFAULT_BROWSER", QByteArray());
            const ScopedVariable kde("KDE_FULL_SESSION", QByteArray());
            const ScopedVariable gnome("GNOME_DESKTOP_SESSION_ID", QByteArray());
            const ScopedVariable desktop("XDG_CURRENT_DESKTOP", QByteArray());
            quimo = std::make_unique<AccessibleProgram>(test::builtFile("quimo"),
                                                        inbox ? QStringList{QStringLiteral("--dashboard")} : QStringList{});
            QVERIFY(quimo->waitToSay("MainWindow: on screen: help menu"));
        }
        QUIMO_ACCESSIBLE_APP(tree, app);

        // One click each, once drawn (a second click on the title would close the menu).
        const auto clickOnce = [&](const QString &name) {
            const auto node = waitFor([&] { return tree.find(*app, QString(), name, true, true); });
            return node && clickWhenReachable(tree, *node);
        };
        if (inbox) {
            QVERIFY2(clickOnce(QStringLiteral("View in your file manager")), "no link to the inbox's folder");
        } else {
            QVERIFY2(clickOnce(QStringLiteral("Help")), "no Help in the menu bar");
            QVERIFY2(clickOnce(QStringLiteral("Quimo Help")), "the Help menu did not open");
        }
        const QString heading = inbox ? QStringLiteral("Quimo couldn’t open the folder") : QStringLiteral("Quimo couldn’t open the help");
        const QString item = inbox ? home.home() + QStringLiteral("/Downloads") : QStringLiteral("/Quimo/Help/index.html");

        if (launcher >= 0) {
            // The page, and nothing else, handed to the launcher.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(asked).size() > 0, 15000);
            QFile given(asked);
            QVERIFY(given.open(QIODevice::ReadOnly));
            const QStringList lines = QString::fromUtf8(given.readAll()).split(u'\n', Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), 2);
            QCOMPARE(lines.first(), QStringLiteral("1"));
            QVERIFY2(lines.last().startsWith(QStringLiteral("file:///")) && QUrl(lines.last()).toLocalFile().endsWith(item),
                     qPrintable(lines.last()));
        }
        if (advice.isEmpty()) {
            QVERIFY(quimo->waitToSay("Opening bundled Help"));
            QVERIFY2(!quimo->said("nothing opened"), quimo->log().constData());
            QVERIFY(!tree.find(*app, QString(), heading));
            QVERIFY2(!quimo->said(".qml:"), "a QML warning");
            return;
        }

        QVERIFY(quimo->waitToSay("Desktop: on screen: could not open"));
        const auto notice = tree.waitToFind(*app, QString(), heading);
        QVERIFY2(notice, "nothing on screen says it did not open");
        shootScreen(QStringLiteral("nothing-opens-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u','));
        const QString said = tree.name(*notice);
        QVERIFY2(said.contains(advice), qPrintable(said));
        QVERIFY2(said.contains(item), qPrintable(said)); // to open by hand
        QVERIFY(quimo->said(launcher < 0 ? QByteArray("no launcher") : "xdg-open ended with status " + QByteArray::number(launcher)));

        // It stays until closed.
        QVERIFY(clickOnce(QStringLiteral("Close")));
        QVERIFY(quimo->waitToSay("Desktop: on screen: notice closed"));
        QVERIFY(!tree.find(*app, QString(), heading));
        QVERIFY2(!quimo->said(".qml:"), "a QML warning");
    }
};

QTEST_MAIN(TestHelpApp)
#include "tst_helpapp.moc"
