// The Help menu of the real program on a desktop where nothing opens a web
// page (no xdg-open on PATH, no browser named): Help → Quimo Help, clicked
// with the pointer, says on screen that nothing could open the help and
// what to install, until the person closes the notice.

#include "AccessibilityBus.h"
#include "OnboardedHome.h"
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
    void helpSaysWhyNothingOpened()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the pointer and the accessibility bridge need a display (run under a virtual X server)");
        TempHome home;
        prepareOnboardedHome(home.home(), QStringLiteral("skip"));
        QTemporaryDir bin;
        QVERIFY(linkPathWithout(bin.path(), QStringLiteral("xdg-open")));

        std::unique_ptr<AccessibleProgram> quimo;
        {
            // Nothing else the desktop's launcher would fall back on.
            const ScopedVariable path("PATH", bin.path().toLocal8Bit());
            const ScopedVariable browser("BROWSER", QByteArray());
            const ScopedVariable defaultBrowser("DEFAULT_BROWSER", QByteArray());
            const ScopedVariable kde("KDE_FULL_SESSION", QByteArray());
            const ScopedVariable gnome("GNOME_DESKTOP_SESSION_ID", QByteArray());
            const ScopedVariable desktop("XDG_CURRENT_DESKTOP", QByteArray());
            quimo = std::make_unique<AccessibleProgram>(QStringLiteral(QUIMO_BINARY), QStringList{});
            QVERIFY(quimo->waitToSay("MainWindow: on screen: help menu"));
        }
        QUIMO_ACCESSIBLE_APP(tree, app);

        // One click each, once drawn (a second click on the title would close the menu).
        const auto clickOnce = [&](const QString &name) {
            const auto node = waitFor([&] { return tree.find(*app, QString(), name, true, true); });
            return node && QTest::qWaitFor([&] { return tree.extents(*node).has_value(); }, 10000) && click(tree, *node);
        };
        QVERIFY2(clickOnce(QStringLiteral("Help")), "no Help in the menu bar");
        QVERIFY2(clickOnce(QStringLiteral("Quimo Help")), "the Help menu did not open");

        QVERIFY(quimo->waitToSay("Help: on screen: help could not open"));
        const auto notice = tree.waitToFind(*app, QString(), QStringLiteral("Quimo couldn't open the help"));
        QVERIFY2(notice, "nothing on screen says the help did not open");
        shootScreen(QStringLiteral("help-nothing-opens"));
        const QString said = tree.name(*notice);
        QVERIFY2(said.contains(QStringLiteral("xdg-utils")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("/Quimo/Help/index.html")), qPrintable(said)); // the book, to open by hand
        QVERIFY(quimo->said("no launcher"));

        // It stays until closed.
        QVERIFY(clickOnce(QStringLiteral("Close")));
        QVERIFY(quimo->waitToSay("Help: on screen: help notice closed"));
        QVERIFY(!tree.find(*app, QString(), QStringLiteral("Quimo couldn't open the help")));
        QVERIFY2(!quimo->said(".qml:"), "a QML warning");
    }
};

QTEST_MAIN(TestHelpApp)
#include "tst_helpapp.moc"
