/*
 * Drives the file manager integration against real files in temporary homes, from finding which
 * file managers are present, through rendering an entry and writing it, to the row a person
 * clicks. Tables of rows feed the slots that share their name, and expected contents come from the
 * same render call the installer is compared with. The environment, data home and command path are
 * passed in by hand, so results don't depend on the machine running the tests. Model tests set
 * these three first, then refresh, then read the state or install. The last test repeats that path
 * through a QML row and a mouse click.
 */
#include "support/TempHome.h"
#include "ui/design/FileManagerIntegration.h"
#include "ui/design/SymbolImageProvider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <QtQml/QQmlExtensionPlugin>

#include <sys/stat.h>

// The plugin is linked statically, so without this import the QML text "import Quimo.Design" in
// the last test would not resolve.
Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)

using namespace quimo;
namespace Integration = quimo::FileManagerIntegration;

// Lets the enum travel through QVariant, which is how the test tables store and fetch their
// columns.
Q_DECLARE_METATYPE(quimo::FileManager)

namespace {

// A file that can't be opened reads as "<missing>" rather than as empty, so a failed comparison
// shows the cause. It also lets a before and after comparison prove that no file was created: both
// sides are then "<missing>".
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A folder of fake programs to stand for a PATH.
QString programsFolder(const test::TempHome &home, const QStringList &programs)
{
    const QString dir = home.home() + QStringLiteral("/bin");
    // Made even when the list is empty, so PATH then names a real folder with nothing in it.
    QDir().mkpath(dir);
    for (const QString &name : programs) {
        const QString path = home.writeFile(QStringLiteral("bin/") + name, "#!/bin/sh\n");
        // The owner's execute bit is what makes these text files count as programs.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return dir;
}

// Builds the path from the integration's own target table. For Nemo it gives the data home
// followed by /nemo/actions/quimo-sort.nemo_action, a name that later tests also spell out
// literally, so a change in the table is noticed there.
QString installedPath(const QString &dataHome, FileManager manager)
{
    const auto &t = Integration::target(manager);
    return dataHome + QLatin1Char('/') + t.folder + QLatin1Char('/') + t.fileName;
}

// Looks at the name itself, without following a link, and counts only the owner's execute bit. A
// missing path gives false instead of an error.
bool executable(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_IXUSR);
}

} // namespace

// Slots that touch files make their own TempHome, so no row sees what another one left behind and
// the order of the slots doesn't matter.
class TestFileManagerIntegration : public QObject
{
    Q_OBJECT

private slots:
    // Two sources can report a file manager: a program on PATH or the desktop's name. The expected
    // lists are compared in order, so these rows also fix the order of the result.
    void detection_data()
    {
        QTest::addColumn<QStringList>("programs");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QList<FileManager>>("found");
        QTest::newRow("none") << QStringList{} << "" << QList<FileManager>{};
        QTest::newRow("nautilus on PATH") << QStringList{"nautilus"} << "" << QList<FileManager>{FileManager::nautilus};
        // XDG_CURRENT_DESKTOP is a colon-separated list, and one matching part is enough:
        // "ubuntu:GNOME" finds Nautilus although no program is on PATH.
        QTest::newRow("GNOME desktop") << QStringList{} << "ubuntu:GNOME" << QList<FileManager>{FileManager::nautilus};
        QTest::newRow("Cinnamon desktop") << QStringList{} << "X-Cinnamon" << QList<FileManager>{FileManager::nemo};
        // Each source adds one manager here, nemo from PATH and dolphin from the desktop, so
        // neither source may hide the other.
        QTest::newRow("KDE desktop and nemo installed")
            << QStringList{"nemo"} << "KDE" << QList<FileManager>{FileManager::nemo, FileManager::dolphin};
        QTest::newRow("other desktop, unrelated programs") << QStringList{"thunar"} << "XFCE" << QList<FileManager>{};
    }

    void detection()
    {
        QFETCH(QStringList, programs);
        QFETCH(QString, desktop);
        QFETCH(QList<FileManager>, found);
        test::TempHome home;
        // Starts empty rather than as a copy of the system's environment, so the desktop running
        // the tests can't add a manager.
        QProcessEnvironment env;
        // The folder that doesn't exist comes first, so the search has to pass over it and go on
        // to the next one.
        env.insert("PATH", "/nonexistent:" + programsFolder(home, programs));
        env.insert("XDG_CURRENT_DESKTOP", desktop);
        QCOMPARE(Integration::detect(env), found);
    }

    // The way a path is quoted depends on the kind of entry. The Nautilus script is shell text and
    // takes single quotes, while the other two use an Exec line, where double quotes appear only
    // when the path needs them.
    void commandPath_data()
    {
        QTest::addColumn<FileManager>("manager");
        QTest::addColumn<QString>("sendTo");
        QTest::addColumn<QByteArray>("line");
        // "$@" in double quotes passes each selected file as one argument, even when its name
        // holds spaces.
        QTest::newRow("script, plain path") << FileManager::nautilus << "/opt/q/bin/quimo-send-to"
                                           << QByteArray("exec '/opt/q/bin/quimo-send-to' \"$@\"");
        // Unquoted, the space would split the path into two arguments. %F is the field that a file
        // manager replaces with the selected files.
        QTest::newRow("nemo, path with a space") << FileManager::nemo << "/home/a b/quimo-send-to"
                                                << QByteArray("Exec=\"/home/a b/quimo-send-to\" %F");
        QTest::newRow("dolphin, plain path") << FileManager::dolphin << "/usr/bin/quimo-send-to"
                                            << QByteArray("Exec=/usr/bin/quimo-send-to %F");
        // The dollar sign and the double quote would need escaping inside the quotes. Such a path
        // is not written at all: the entry falls back to the bare name, which is then looked up on
        // PATH.
        QTest::newRow("a path needing escapes keeps the bare command")
            << FileManager::dolphin << "/tmp/$x\"/quimo-send-to" << QByteArray("Exec=quimo-send-to %F");
        QTest::newRow("no program found keeps the bare command") << FileManager::nautilus << ""
                                                                << QByteArray("exec quimo-send-to \"$@\"");
    }

    void commandPath()
    {
        QFETCH(FileManager, manager);
        QFETCH(QString, sendTo);
        QFETCH(QByteArray, line);
        const QByteArray rendered = Integration::render(manager, sendTo);
        // Splitting first makes this a match of a whole line, so extra text before or after the
        // command fails too. On failure the full rendering is printed.
        QVERIFY2(rendered.split('\n').contains(line), rendered.constData());
        // Only the command changed.
        QCOMPARE(rendered.count('\n'), Integration::render(manager, {}).count('\n'));
    }

    void sendToBesideTheProgram_data()
    {
        QTest::addColumn<QString>("programDir");
        QTest::addColumn<QString>("sendTo"); // relative to the temp home; empty: none
        QTest::addColumn<bool>("executableBit");
        QTest::addColumn<bool>("found");
        QTest::newRow("installed side by side") << "bin" << "bin/quimo-send-to" << true << true;
        // From build/src/app the helper is reached by going up two folders to build and then down
        // into file-manager.
        QTest::newRow("build tree") << "build/src/app" << "build/file-manager/quimo-send-to" << true << true;
        // The file is in the right place but lacks the execute bit, so being there is not enough
        // to be located.
        QTest::newRow("not executable") << "bin" << "bin/quimo-send-to" << false << false;
        QTest::newRow("none") << "bin" << "" << true << false;
    }

    void sendToBesideTheProgram()
    {
        QFETCH(QString, programDir);
        QFETCH(QString, sendTo);
        QFETCH(bool, executableBit);
        QFETCH(bool, found);
        test::TempHome home;
        // Made in the "none" row as well, so that row tests a missing helper and not a missing
        // folder.
        QDir().mkpath(home.home() + QLatin1Char('/') + programDir);
        if (!sendTo.isEmpty()) {
            const QString path = home.writeFile(sendTo, "#!/bin/sh\n");
            // An empty permission set adds nothing, which leaves the file readable and writable
            // but not executable.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | (executableBit ? QFile::ExeOwner : QFile::Permissions()));
        }
        const QString located = Integration::locateSendTo(home.home() + QLatin1Char('/') + programDir);
        QCOMPARE(located, found ? home.home() + QLatin1Char('/') + sendTo : QString());
    }

    void installInto_data()
    {
        QTest::addColumn<FileManager>("manager");
        QTest::addColumn<QByteArray>("existing"); // empty: no file of that name
        QTest::addColumn<Integration::Status>("before");
        QTest::addColumn<bool>("backedUp");
        // Rendered with another command path, so its bytes differ from what the test installs, yet
        // it must still be recognised as an entry of ours.
        const QByteArray older = Integration::render(FileManager::nemo, "/old/place/quimo-send-to");
        QTest::newRow("nautilus, nothing there") << FileManager::nautilus << QByteArray() << Integration::Status::notInstalled << false;
        QTest::newRow("nemo, nothing there") << FileManager::nemo << QByteArray() << Integration::Status::notInstalled << false;
        QTest::newRow("dolphin, nothing there") << FileManager::dolphin << QByteArray() << Integration::Status::notInstalled << false;
        // Both this row and the next replace an existing file, but only a file that isn't ours
        // earns a backup. An outdated copy is overwritten with nothing kept.
        QTest::newRow("the user's own file") << FileManager::nautilus << QByteArray("#!/bin/sh\necho mine\n")
                                            << Integration::Status::userFile << true;
        QTest::newRow("an older copy of ours") << FileManager::nemo << older << Integration::Status::outdated << false;
    }

    // Takes one entry through its states: the status before, the install, the contents and mode on
    // disk, then the status after. The first status has to be read before install, which changes
    // it to installed.
    void installInto()
    {
        QFETCH(FileManager, manager);
        QFETCH(QByteArray, existing);
        QFETCH(Integration::Status, before);
        QFETCH(bool, backedUp);
        test::TempHome home;
        const QString dataHome = home.home() + QStringLiteral("/data");
        const QString sendTo = QStringLiteral("/usr/lib/quimo/quimo-send-to");
        const QString path = installedPath(dataHome, manager);
        const auto &t = Integration::target(manager);
        if (!existing.isEmpty())
            home.writeFile(QStringLiteral("data/") + t.folder + QLatin1Char('/') + t.fileName, existing);

        QCOMPARE(Integration::status(manager, dataHome, sendTo), before);
        const auto installed = Integration::install(manager, dataHome, sendTo);
        // error() is touched only when the install failed, since a successful result holds no
        // error to read.
        QVERIFY2(installed, installed ? "" : qPrintable(installed.error().message));
        QCOMPARE(installed->path, path);
        QCOMPARE(readAll(path), Integration::render(manager, sendTo));
        QCOMPARE(executable(path), t.executable);
        QCOMPARE(Integration::status(manager, dataHome, sendTo), Integration::Status::installed);
        // An empty backup path is how install reports that nothing had to be set aside.
        QCOMPARE(!installed->backupPath.isEmpty(), backedUp);
        if (backedUp)
            QCOMPARE(readAll(installed->backupPath), existing);
        // The ask entry beside the sort entry, where it is a file of its
        // own, running the same command; in Dolphin's one file, both.
        const auto &ask = Integration::askEntry(manager);
        const QString askPath = ask ? QFileInfo(path).path() + QLatin1Char('/') + ask->fileName : path;
        const QByteArray asking = readAll(askPath);
        // The two forms are those of a shell script, where the quote closes after the path, and of
        // an Exec line. The "--" ends the options, so a file whose name begins with a dash is
        // still taken as a file.
        QVERIFY2(asking.contains(sendTo.toUtf8() + QByteArrayLiteral("' --ask -- \"$@\""))
                     || asking.contains(QByteArrayLiteral("Exec=") + sendTo.toUtf8() + QByteArrayLiteral(" --ask -- %F")),
                 asking.constData());
        if (ask)
            QCOMPARE(executable(askPath), ask->executable);
        // No temporary file is left beside them.
        const QStringList left = QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden);
        // The entry counts one, a backup one more and a separate ask entry one more. A replaced
        // user file with its own ask entry gives 2 + 1 = 3; Dolphin with nothing there before
        // gives 1 + 0 = 1.
        QCOMPARE(left.size(), (backedUp ? 2 : 1) + (ask ? 1 : 0));
    }

    // The person's own entries are told from the ones installed for
    // everyone, and an entry installed for everyone is never added again
    // for the person (the file manager would list it twice).
    void entriesOfEveryoneAndOfThePerson_data()
    {
        QTest::addColumn<FileManager>("manager");
        QTest::addColumn<bool>("systemWide");    // the package's entry in a system data folder
        QTest::addColumn<QByteArray>("own");     // the person's own file; empty: none
        QTest::addColumn<bool>("sendToOnPath");  // a bare quimo-send-to runs
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("writesOwn");     // Install writes the person's own entry
        // Calls quimo-send-to by name alone, so whether it works depends on PATH. The last two
        // rows use these same bytes and differ only in that.
        const QByteArray bare = Integration::render(FileManager::nautilus, {});
        QTest::newRow("nemo, the package's only") << FileManager::nemo << true << QByteArray() << true << "systemWide" << false;
        QTest::newRow("dolphin, the package's only") << FileManager::dolphin << true << QByteArray() << true << "systemWide"
                                                     << false;
        QTest::newRow("nemo, neither") << FileManager::nemo << false << QByteArray() << true << "notInstalled" << true;
        QTest::newRow("nautilus, copied by hand as the README shows")
            << FileManager::nautilus << false << bare << true << "installed" << false;
        // The file is there but its command can't run, so Install replaces it with an entry that
        // holds the full path.
        QTest::newRow("nautilus, copied by hand, command not found")
            << FileManager::nautilus << false << bare << false << "commandMissing" << true;
    }
    void entriesOfEveryoneAndOfThePerson()
    {
        QFETCH(FileManager, manager);
        QFETCH(bool, systemWide);
        QFETCH(QByteArray, own);
        QFETCH(bool, sendToOnPath);
        QFETCH(QString, status);
        QFETCH(bool, writesOwn);
        test::TempHome home;
        const QString dataHome = home.home() + QStringLiteral("/data");
        const auto &t = Integration::target(manager);
        const QString entry = t.folder + QLatin1Char('/') + t.fileName;
        // The system entry goes into a folder that is named second in XDG_DATA_DIRS below. The
        // first, "elsewhere", is never created, so the search must continue past it.
        if (systemWide)
            home.writeFile(QStringLiteral("system/") + entry, Integration::render(manager, QStringLiteral("/usr/bin/quimo-send-to")));
        if (!own.isEmpty()) {
            const QString path = home.writeFile(QStringLiteral("data/") + entry, own);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QString program = manager == FileManager::nautilus ? "nautilus" : manager == FileManager::nemo ? "nemo" : "dolphin";
        // Just one file manager is on PATH and no desktop is named, so the row at index 0 is the
        // one under test.
        QStringList programs{program};
        if (sendToOnPath)
            programs.append(QStringLiteral("quimo-send-to"));
        QProcessEnvironment env;
        env.insert("PATH", programsFolder(home, programs));
        env.insert("XDG_DATA_DIRS", home.home() + QStringLiteral("/elsewhere:") + home.home() + QStringLiteral("/system"));
        FileManagerIntegrationModel model;
        model.setEnvironment(env);
        model.setDataHome(dataHome);
        model.setSendTo(QStringLiteral("/usr/lib/quimo/quimo-send-to"));
        // Comes after the three setters so that the state read below is worked out from the test's
        // own folders.
        model.refresh();
        QCOMPARE(model.managers().value(0).toMap().value("status").toString(), status);
        // An entry for everyone counts as installed, so the summary is true for both states and
        // false for notInstalled and commandMissing.
        QCOMPARE(model.allInstalled(), status == "installed" || status == "systemWide");
        // Read before installing. In the rows with only the package's entry this is "<missing>",
        // and the later comparison then proves that no personal copy appeared.
        const QByteArray before = readAll(installedPath(dataHome, manager));
        // Succeeds even when there is nothing to write, as in the rows where writesOwn is false.
        QVERIFY(model.install());
        if (writesOwn)
            QCOMPARE(readAll(installedPath(dataHome, manager)), Integration::render(manager, QStringLiteral("/usr/lib/quimo/quimo-send-to")));
        else
            QCOMPARE(readAll(installedPath(dataHome, manager)), before);
        if (systemWide)
            QVERIFY2(model.message().contains("already installed for everyone"), qPrintable(model.message()));
    }

    void installingAgainChangesNothing()
    {
        test::TempHome home;
        const QString dataHome = home.home() + QStringLiteral("/data");
        QVERIFY(Integration::install(FileManager::dolphin, dataHome, {}));
        const QString path = installedPath(dataHome, FileManager::dolphin);
        // The modification time between the two installs. Had the second one written the file
        // again, it would show here as a newer time.
        const auto inode = QFileInfo(path).lastModified();
        QVERIFY(Integration::install(FileManager::dolphin, dataHome, {}));
        QCOMPARE(QFileInfo(path).lastModified(), inode);
        // One file means neither a backup nor a temporary file, and Dolphin has no separate ask
        // entry to count.
        QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // The plain .bak name is already taken, so the person's file must go to the next free name,
    // .bak.2, and the earlier backup must keep its contents.
    void backupsNeverReplaceEachOther()
    {
        test::TempHome home;
        const QString dataHome = home.home() + QStringLiteral("/data");
        const QString path = installedPath(dataHome, FileManager::nemo);
        home.writeFile("data/nemo/actions/quimo-sort.nemo_action.bak", "an earlier backup");
        home.writeFile("data/nemo/actions/quimo-sort.nemo_action", "[Nemo Action]\nName=Mine\n");
        const auto installed = Integration::install(FileManager::nemo, dataHome, {});
        QVERIFY(installed);
        QCOMPARE(installed->backupPath, path + ".bak.2");
        QCOMPARE(readAll(path + ".bak"), QByteArray("an earlier backup"));
        QCOMPARE(readAll(path + ".bak.2"), QByteArray("[Nemo Action]\nName=Mine\n"));
    }

    void aLinkAtTheNameIsKeptNotFollowed()
    {
        test::TempHome home;
        const QString dataHome = home.home() + QStringLiteral("/data");
        const QString elsewhere = home.writeFile("elsewhere/script", "keep me");
        const QString path = installedPath(dataHome, FileManager::nautilus);
        // Creating a link doesn't create its parent folders, so they have to exist first.
        QDir().mkpath(QFileInfo(path).path());
        QVERIFY(QFile::link(elsewhere, path));
        // The link is judged as the person's own whatever it points to, which is why the install
        // below sets it aside.
        QCOMPARE(Integration::status(FileManager::nautilus, dataHome, {}), Integration::Status::userFile);
        const auto installed = Integration::install(FileManager::nautilus, dataHome, {});
        QVERIFY(installed);
        QCOMPARE(readAll(elsewhere), QByteArray("keep me"));
        // The link itself moved to the backup name, still a link. The new entry is a file of its
        // own, and the link's target was not written through.
        QVERIFY(QFileInfo(installed->backupPath).isSymLink());
        QVERIFY(!QFileInfo(path).isSymLink());
    }

    // The data home may itself be a link, as when a person keeps it on another disk. A link
    // further down, here nautilus/scripts, makes the install fail instead of writing to wherever
    // it leads.
    void linksAboveTheDataFolderAreFollowedBelowItNot()
    {
        test::TempHome home;
        const QString real = home.home() + QStringLiteral("/real-data");
        const QString dataHome = home.home() + QStringLiteral("/data-link");
        QVERIFY(QDir().mkpath(real));
        QVERIFY(QFile::link(real, dataHome));
        QVERIFY(Integration::install(FileManager::nemo, dataHome, {}));
        QVERIFY(QFile::exists(real + QStringLiteral("/nemo/actions/quimo-sort.nemo_action")));

        const QString elsewhere = home.home() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        // Only the parent is made, which leaves the name "scripts" free for the link.
        QVERIFY(QDir().mkpath(real + QStringLiteral("/nautilus")));
        QVERIFY(QFile::link(elsewhere, real + QStringLiteral("/nautilus/scripts")));
        QVERIFY(!Integration::install(FileManager::nautilus, dataHome, {}));
        QVERIFY(QDir(elsewhere).isEmpty());
    }

    void rowModel_data()
    {
        QTest::addColumn<QStringList>("programs");
        QTest::addColumn<bool>("alreadyInstalled");
        QTest::addColumn<bool>("anyFound");
        QTest::newRow("no file manager") << QStringList{} << false << false;
        QTest::newRow("nautilus and nemo, nothing installed") << QStringList{"nautilus", "nemo"} << false << true;
        QTest::newRow("dolphin, installed") << QStringList{"dolphin"} << true << true;
    }

    void rowModel()
    {
        QFETCH(QStringList, programs);
        QFETCH(bool, alreadyInstalled);
        QFETCH(bool, anyFound);
        test::TempHome home;
        const QString dataHome = home.home() + QStringLiteral("/data");
        QProcessEnvironment env;
        env.insert("PATH", programsFolder(home, programs));
        // This folder is never created, so no entry for everyone is found and the machine's own
        // data folders stay out of the test.
        env.insert("XDG_DATA_DIRS", home.home() + QStringLiteral("/system"));
        // Installs for the managers that detect finds in the same environment, and with the same
        // empty command path the model gets, so the model sees these entries as current.
        if (alreadyInstalled)
            for (FileManager m : Integration::detect(env))
                QVERIFY(Integration::install(m, dataHome, {}));

        FileManagerIntegrationModel model;
        model.setEnvironment(env);
        model.setDataHome(dataHome);
        model.setSendTo({});
        model.refresh();
        QCOMPARE(model.anyFound(), anyFound);
        QCOMPARE(model.managers().size(), programs.size());
        // With no file manager found this is false, not true for want of anything missing.
        QCOMPARE(model.allInstalled(), alreadyInstalled);
        // Ends here because the checks below take the first detected manager, and an empty list
        // has none.
        if (!anyFound)
            return;
        QVERIFY(model.install());
        QVERIFY(model.allInstalled());
        for (const QVariant &m : model.managers())
            QCOMPARE(m.toMap().value("status").toString(), QStringLiteral("installed"));
        // The row says how to make the file manager read it.
        QVERIFY(model.message().contains(Integration::target(Integration::detect(env).first()).restartHint));
    }

    void rowShowsTheStateAndInstalls()
    {
        test::TempHome home;
        const QString dataHome = home.home() + QStringLiteral("/data");
        QProcessEnvironment env;
        env.insert("PATH", programsFolder(home, {"nemo"}));
        env.insert("XDG_DATA_DIRS", home.home() + QStringLiteral("/system"));
        auto *model = new FileManagerIntegrationModel;
        model->setEnvironment(env);
        model->setDataHome(dataHome);
        model->setSendTo({});

        QQmlEngine engine;
        installDesignSystem(engine);
        QQmlComponent component(&engine);
        component.setData("import Quimo.Design\nFileManagerIntegrationRow { width: 420 }", QUrl());
        std::unique_ptr<QQuickItem> row(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(row, qPrintable(component.errorString()));
        // From here the row owns the model and deletes it.
        model->setParent(row.get());
        row->setProperty("integration", QVariant::fromValue(model));
        QQuickWindow window;
        // Sets only the visual parent. The unique_ptr still owns the row.
        row->setParentItem(window.contentItem());
        window.resize(440, 300);
        window.show();
        // The click below is delivered at a position in the window, so the window has to be on
        // screen and laid out first.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        model->refresh();

        auto *instruction = row->findChild<QQuickItem *>("integrationInstruction");
        auto *button = row->findChild<QQuickItem *>("integrationButton");
        QVERIFY(instruction && button);
        QVERIFY(instruction->isVisible());
        QCOMPARE(button->property("label").toString(), QStringLiteral("Install"));

        // Aims at the middle of the button in scene coordinates, so the click passes through the
        // window's normal event delivery and not through a direct call.
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        // Asks the disk and not the row, so a row that merely changed its label would not pass.
        QCOMPARE(Integration::status(FileManager::nemo, dataHome, {}), Integration::Status::installed);
        QVERIFY(!instruction->isVisible());
        QCOMPARE(button->property("label").toString(), QStringLiteral("Check Again"));
        QVERIFY(row->findChild<QQuickItem *>("integrationMessage")->property("text").toString().contains("nemo -q"));
    }
};

QTEST_MAIN(TestFileManagerIntegration)
#include "tst_filemanagerintegration.moc"
