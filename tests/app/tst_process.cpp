// Starts the real application binary against a private home.
#include "support/BuildTree.h"
#include "support/TempHome.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>

#include <csignal>

using namespace quimo;

namespace {

QByteArray digest(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QProcessEnvironment environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// What a later launch logs once it waits for the first instance's answer.
constexpr const char *kHandingOff = "handing this launch to it";

// A running Quimo whose log is collected as it comes.
struct Launch {
    QProcess process;
    QByteArray output;

    explicit Launch(const QStringList &arguments = {}, const QProcessEnvironment &env = environment())
    {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(test::builtFile("quimo"), arguments);
    }
    ~Launch()
    {
        if (process.state() != QProcess::NotRunning) {
            ::kill(pid_t(process.processId()), SIGCONT);
            process.kill();
            process.waitForFinished(5000);
        }
    }
    const QByteArray &log()
    {
        output += process.readAll();
        return output;
    }
    void signal(int number) { ::kill(pid_t(process.processId()), number); }
};

// A program that takes Quimo's bus name and answers its activations itself.
class Squatter : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.quimo.Quimo")
public:
    int activations = 0;
    bool take()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        return bus.registerObject(QStringLiteral("/app/quimo/Quimo"), this, QDBusConnection::ExportScriptableSlots) &&
               bus.registerService(QStringLiteral("app.quimo.Quimo"));
    }
    void release()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(QStringLiteral("app.quimo.Quimo"));
        bus.unregisterObject(QStringLiteral("/app/quimo/Quimo"));
    }
    ~Squatter() override { release(); }
public slots:
    Q_SCRIPTABLE void Activate(const QStringList &) { ++activations; }
};

bool ownedBy(Launch &launch)
{
    const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("app.quimo.Quimo"));
    return pid.isValid() && qint64(pid.value()) == launch.process.processId();
}

bool haveSessionBus()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

// Starts the first instance and stops it once it is up: it holds the lock and
// the bus name but answers nothing, like an instance busy with long work.
bool startBusyFirst(Launch &first)
{
    QElapsedTimer waited;
    waited.start();
    while (!first.log().contains("App: started")) {
        if (waited.elapsed() > 15000 || first.process.state() == QProcess::NotRunning)
            return false;
        first.process.waitForReadyRead(200);
    }
    first.signal(SIGSTOP);
    return true;
}

} // namespace

class TestProcess : public QObject
{
    Q_OBJECT

private slots:
    void versionAnswersWithoutADisplay()
    {
        QProcess quimo;
        QProcessEnvironment env = environment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        quimo.setProcessEnvironment(env);
        quimo.start(test::builtFile("quimo"), {QStringLiteral("--version")});
        QVERIFY(quimo.waitForFinished(10000));
        QCOMPARE(quimo.exitCode(), 0);
        QVERIFY(quimo.readAllStandardOutput().startsWith("Quimo "));
    }

    // A program looks for its libraries only where the system keeps them:
    // started in a folder that holds a file named as one of them (a download
    // in ~/Downloads, say), it neither loads that file nor fails over it.
    void programsLoadNoLibraryFromTheFolderTheyStartIn_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("quimo") << QStringLiteral("quimo") << QStringList{QStringLiteral("--version")};
        QTest::newRow("quimo-send-to") << QStringLiteral("quimo-send-to") << QStringList{};
        QTest::newRow("quimo-extract") << QStringLiteral("quimo-extract") << QStringList{};
        QTest::newRow("quimo-extract-text") << QStringLiteral("quimo-extract-text") << QStringList{};
    }
    void programsLoadNoLibraryFromTheFolderTheyStartIn()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        for (const char *name : {"libQt6Core.so.6", "libstdc++.so.6", "libc.so.6"}) {
            QFile planted(folder.filePath(QString::fromLatin1(name)));
            QVERIFY(planted.open(QIODevice::WriteOnly));
            planted.write("not a library");
        }
        QProcess run;
        run.setProcessEnvironment(environment());
        run.setWorkingDirectory(folder.path());
        run.start(test::builtFile(program), arguments);
        QVERIFY(run.waitForStarted());
        run.closeWriteChannel();
        QVERIFY(run.waitForFinished(15000));
        const QByteArray errors = run.readAllStandardError();
        QVERIFY2(!errors.contains("error while loading shared libraries"), errors.constData());
        QVERIFY2(run.exitCode() != 127, errors.constData());
    }

    // The same for Quimo's own modules, opened once running: no folder they
    // would search for a library is relative (the current one among them).
    void modulesSearchNoRelativeFolder_data()
    {
        QTest::addColumn<QString>("module");
        for (const char *name : {"quimo_core_secret", "quimo_service_crypto", "quimo_voice_media"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void modulesSearchNoRelativeFolder()
    {
        QFETCH(QString, module);
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), QStringLiteral("--wide"), test::builtFile(module)});
        QVERIFY(readelf.waitForFinished(15000));
        QCOMPARE(readelf.exitCode(), 0);
        const QString dynamic = QString::fromUtf8(readelf.readAllStandardOutput());
        QVERIFY(dynamic.contains(QLatin1String("(NEEDED)")));
        static const QRegularExpression searchPath(QStringLiteral("\\((?:RPATH|RUNPATH)\\)\\s+Library r(?:un)?path: \\[(.*)\\]"));
        for (auto found = searchPath.globalMatch(dynamic); found.hasNext();) {
            const QString path = found.next().captured(1);
            for (const QString &folder : path.split(QLatin1Char(':')))
                QVERIFY2(folder.startsWith(QLatin1Char('/')) || folder.startsWith(QLatin1String("$ORIGIN")),
                         qPrintable(QStringLiteral("searches \"%1\" of [%2]").arg(folder, path)));
        }
    }

    // A session ends its programs with SIGTERM: every mode of the program
    // ends on it, through its normal quit, the developer screens included.
    void everyModeEndsOnTerminate_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("upWhen");
        QTest::newRow("application") << QStringList{} << QByteArray("App: started");
        QTest::newRow("design gallery") << QStringList{QStringLiteral("--gallery")} << QByteArray("Gallery shown");
        QTest::newRow("answer gallery") << QStringList{QStringLiteral("--answer-gallery")}
                                        << QByteArray("AnswerGallery shown");
        QTest::newRow("banner gallery") << QStringList{QStringLiteral("--banner-gallery")}
                                        << QByteArray("banner gallery:");
    }
    void everyModeEndsOnTerminate()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, upWhen);
        if (arguments.isEmpty() && !haveSessionBus())
            QSKIP("needs a session bus");
        test::TempHome home;
        Launch launch(arguments);
        QTRY_VERIFY_WITH_TIMEOUT(launch.log().contains(upWhen), 20000);
        launch.signal(SIGTERM);
        QVERIFY2(launch.process.waitForFinished(15000), launch.log().constData());
        QCOMPARE(launch.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(launch.process.exitCode(), 0);
    }

    void damagedStoreShowsOnlyTheRecoveryWindow()
    {
        test::TempHome home;
        const QString store = home.writeFile(QStringLiteral(".local/share/Quimo/quimo.store"),
                                             QByteArray("not a database, but somebody's bytes ").repeated(200));
        const QByteArray before = digest(store);

        QProcess quimo;
        quimo.setProcessEnvironment(environment());
        quimo.setProcessChannelMode(QProcess::MergedChannels);
        quimo.start(test::builtFile("quimo"), {});
        QVERIFY(quimo.waitForStarted());
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += quimo.readAll()).contains("recovery-only startup"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT((output += quimo.readAll()).contains("App: recovery window shown"), 15000);
        QCOMPARE(quimo.state(), QProcess::Running);
        quimo.terminate();
        QVERIFY(quimo.waitForFinished(10000));
        output += quimo.readAll();
        // The window stays until the user quits: it was still up, taking
        // events, when asked to.
        QVERIFY2(output.contains("App: signal 15 received; quitting"), output.constData());

        QCOMPARE(digest(store), before);
        QVERIFY(!output.contains("App: started"));
        QVERIFY(!output.contains("registerHotkey"));
        // Nothing else of ours was created beside the untouched store but the
        // instance lock.
        QCOMPARE(QDir(home.home() + QStringLiteral("/.local/share/Quimo")).entryList(QDir::Files | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("instance.lock"), QStringLiteral("quimo.store")}));
    }

    void secondLaunchHandsItsArgumentsToTheFirst()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus");
        test::TempHome home;
        QProcess first;
        first.setProcessEnvironment(environment());
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(test::builtFile("quimo"), {});
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += first.readAll()).contains("App: started"), 15000);

        QProcess second;
        second.setProcessEnvironment(environment());
        second.start(test::builtFile("quimo"), {QStringLiteral("/tmp/some file.pdf")});
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT((output += first.readAll()).contains("activated by another launch"), 10000);

        first.terminate();
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitCode(), 0);
    }

    // One home, launches that see different runtime folders (another
    // session's, or none as from ssh or cron): the later one still hands its
    // arguments to the first and exits.
    void otherRuntimeFolderStillHandsOff_data()
    {
        QTest::addColumn<QString>("second");
        QTest::newRow("another runtime folder") << "runtime";
        QTest::newRow("no runtime folder") << "none";
    }
    void otherRuntimeFolderStillHandsOff()
    {
        QFETCH(QString, second);
        const bool runtimeFolder = second == "runtime";
        if (!haveSessionBus())
            QSKIP("needs a session bus");
        test::TempHome home;
        Launch first;
        QTRY_VERIFY_WITH_TIMEOUT(first.log().contains("App: started"), 15000);

        QProcessEnvironment env = environment();
        const QString other = home.path() + QStringLiteral("/other-runtime");
        QVERIFY(QDir().mkpath(other));
        QVERIFY(QFile::setPermissions(other, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        if (runtimeFolder)
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), other);
        else
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        QProcess later;
        later.setProcessEnvironment(env);
        later.setProcessChannelMode(QProcess::MergedChannels);
        later.start(test::builtFile("quimo"), {QStringLiteral("/tmp/some file.pdf")});
        QVERIFY(later.waitForFinished(15000));
        QCOMPARE(later.exitCode(), 0);
        QVERIFY(!later.readAll().contains("App: started"));
        QTRY_VERIFY_WITH_TIMEOUT(first.log().contains("activated by another launch"), 10000);
        first.process.terminate();
        QVERIFY(first.process.waitForFinished(10000));
    }

    // Another program owns Quimo's bus name first (a squatter, or a Quimo of
    // another home): Quimo knows its own instance by its lock, starts anyway
    // and says so; a later launch, with files or the shortcut's --hotkey,
    // hands nothing to the squatter and says so.
    void squatterOnTheBusName_data()
    {
        QTest::addColumn<bool>("quimoOfAnotherHome");
        QTest::addColumn<QString>("launch");
        for (const QString &launch : {QStringLiteral("/tmp/some file.pdf"), QStringLiteral("--hotkey")}) {
            QTest::addRow("a program that is no Quimo, %s", qPrintable(launch)) << false << launch;
            QTest::addRow("a Quimo of another home, %s", qPrintable(launch)) << true << launch;
        }
    }
    void squatterOnTheBusName()
    {
        QFETCH(bool, quimoOfAnotherHome);
        QFETCH(QString, launch);
        if (!haveSessionBus())
            QSKIP("needs a session bus");
        test::TempHome home;
        Squatter squatter;
        std::unique_ptr<Launch> otherHome;
        if (quimoOfAnotherHome) {
            QProcessEnvironment env = environment();
            env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/other-data"));
            otherHome = std::make_unique<Launch>(QStringList{}, env);
            QTRY_VERIFY_WITH_TIMEOUT(otherHome->log().contains("App: started"), 15000);
        } else {
            QVERIFY(squatter.take());
        }

        Launch first;
        QTRY_VERIFY_WITH_TIMEOUT(first.log().contains("App: started"), 15000);
        QVERIFY(first.log().contains("holds the bus name app.quimo.Quimo and is not this Quimo"));
        QVERIFY(first.log().contains("Quimo starts anyway"));

        Launch later({launch});
        QVERIFY(later.process.waitForFinished(15000));
        QCOMPARE(later.process.exitCode(), 1);
        QVERIFY(later.log().contains("another program holds its bus name (app.quimo.Quimo), so this launch cannot reach it"));
        QVERIFY(!later.log().contains("App: started"));
        QCOMPARE(squatter.activations, 0);
        if (otherHome)
            QVERIFY(!otherHome->log().contains("activated by another launch"));

        // Once the other lets go, the name is the instance's own.
        if (otherHome) {
            otherHome->process.terminate();
            QVERIFY(otherHome->process.waitForFinished(10000));
        } else {
            squatter.release();
        }
        QTRY_VERIFY_WITH_TIMEOUT(ownedBy(first), 10000);
        Launch third({launch});
        QVERIFY(third.process.waitForFinished(15000));
        QCOMPARE(third.process.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(first.log().contains("activated by another launch"), 10000);
        first.process.terminate();
        QVERIFY(first.process.waitForFinished(10000));
    }

    // A first instance that is busy (here: stopped) gets the activation once,
    // when it is free again; the later launch does not wait long for it.
    void busyFirstInstanceIsActivatedOnceWithoutALongWait()
    {
        if (!haveSessionBus())
            QSKIP("needs a session bus");
        test::TempHome home;
        Launch first;
        QVERIFY(startBusyFirst(first));

        Launch second({QStringLiteral("/tmp/some file.pdf")});
        QElapsedTimer waited;
        waited.start();
        QVERIFY(second.process.waitForFinished(12000));
        QVERIFY2(waited.elapsed() < 8000, "the later launch waited too long");
        QCOMPARE(second.process.exitCode(), 0);
        QVERIFY(second.log().contains("did not answer"));

        first.signal(SIGCONT);
        QTRY_VERIFY_WITH_TIMEOUT(first.log().contains("activated by another launch"), 10000);
        QTest::qWait(300);
        QCOMPARE(first.log().count("activated by another launch"), 1);
        first.process.terminate();
        QVERIFY(first.process.waitForFinished(10000));
    }

    // Launches waiting for a busy first instance still quit on SIGINT and SIGTERM.
    void waitingLaunchQuitsOnSignals()
    {
        if (!haveSessionBus())
            QSKIP("needs a session bus");
        test::TempHome home;
        Launch first;
        QVERIFY(startBusyFirst(first));

        const int signalNumbers[] = {SIGTERM, SIGINT};
        Launch terminated, interrupted;
        Launch *waiting[] = {&terminated, &interrupted};
        for (Launch *launch : waiting)
            QTRY_VERIFY_WITH_TIMEOUT(launch->log().contains(kHandingOff), 15000); // inside their wait for the first
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(waiting[i]->process.state(), QProcess::Running);
            waiting[i]->signal(signalNumbers[i]);
        }
        for (int i = 0; i < 2; ++i) {
            QVERIFY(waiting[i]->process.waitForFinished(1500));
            QCOMPARE(waiting[i]->process.exitCode(), 128 + signalNumbers[i]);
            QVERIFY(!waiting[i]->log().contains("App: started"));
        }
    }

    // When the first instance goes away while a later launch waits for it, the
    // later launch takes over as the main instance and answers launches after it.
    void launchBecomesMainWhenTheFirstGoesAway()
    {
        if (!haveSessionBus())
            QSKIP("needs a session bus");
        test::TempHome home;
        auto first = std::make_unique<Launch>();
        QVERIFY(startBusyFirst(*first));

        Launch second;
        // Its activation is on its way to the stopped first.
        QTRY_VERIFY_WITH_TIMEOUT(second.log().contains(kHandingOff), 15000);
        first->process.kill();
        QVERIFY(first->process.waitForFinished(5000));
        first.reset();

        QTRY_VERIFY_WITH_TIMEOUT(second.log().contains("App: started"), 15000);
        QVERIFY(second.log().contains("carries on as the main instance"));
        QCOMPARE(second.process.state(), QProcess::Running);

        Launch third({QStringLiteral("/tmp/other.pdf")});
        QVERIFY(third.process.waitForFinished(8000));
        QCOMPARE(third.process.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(second.log().contains("activated by another launch"), 5000);
        second.process.terminate();
        QVERIFY(second.process.waitForFinished(10000));
        QCOMPARE(second.process.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
