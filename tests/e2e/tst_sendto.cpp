// The file-manager road end to end: the real quimo-send-to program, run as the
// file managers run it, hands files to an arrival engine in this process (or
// starts a stand-in application when none runs). Each run of this test has a
// session bus of its own (see CMakeLists.txt), so doorbells and the
// application's bus name are not shared with other tests.

#include "OnboardedHome.h"
#include "arrival/EngineFixture.h"
#include "support/BuildTree.h"

#include "files/FileManagerSortRequest.h"
#include "files/VaultManager.h"
#include "ui/arrival/FileManagerSortConfirmation.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSet>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <QSignalSpy>

#include <csignal>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quimo;
using namespace quimo::test;

namespace {

const QString kServiceName = QStringLiteral("app.quimo.Quimo");

struct SendTo {
    int exitCode = -1;
    QByteArray errors;
    qint64 tookMs = 0;
};

// Runs the program to its end. This process's events are served meanwhile:
// a method it calls may be answered here.
SendTo runSendTo(const QStringList &arguments, const QString &program = test::builtFile("quimo-send-to"),
                 const QString &workingFolder = QString(), const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    // Its messages go to a file, not a pipe: a Quimo it starts keeps them as
    // its own and must not lose its stderr when this side stops reading.
    QTemporaryDir dir;
    const QString errors = dir.filePath(QStringLiteral("stderr.txt"));
    QProcess process;
    process.setProcessEnvironment(env);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(errors);
    QElapsedTimer took;
    took.start();
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, arguments);
    SendTo result;
    if (!process.waitForStarted() || !finished.wait(15000))
        return result;
    result.tookMs = took.elapsed();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    QFile file(errors);
    if (file.open(QIODevice::ReadOnly))
        result.errors = file.readAll();
    return result;
}

// Counts doorbells on this process's session bus.
class DoorbellCounter : public QObject
{
    Q_OBJECT
public:
    int rings = 0;
    DoorbellCounter()
    {
        QDBusConnection::sessionBus().connect(QString(), QString(), NotificationEngine::kDoorbellInterface,
                                              NotificationEngine::kDoorbellMember, this, SLOT(rang()));
    }
    // Whether every program that joined the bus since the counting began has
    // left it. The bus sends on all that a program sent before it sees it
    // leave, and this process takes what it is sent in order: once true, any
    // ring those programs made has been counted.
    bool othersLeft()
    {
        const bool left = connections() == m_before;
        QCoreApplication::processEvents();
        return left;
    }
public slots:
    void rang() { ++rings; }

private:
    static QSet<QString> connections()
    {
        QSet<QString> unique;
        for (const QString &name : QDBusConnection::sessionBus().interface()->registeredServiceNames().value())
            if (name.startsWith(u':'))
                unique.insert(name);
        return unique;
    }
    const QSet<QString> m_before = connections();
};

// Quimo's instance lock as the running Quimo keeps it: instance.lock in the
// data folder, locked, with a process id written in it.
struct InstanceLock {
    int fd = -1;
    static QString path() { return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quimo/instance.lock"); }
    // The file at `at`, naming `pid`, locked while this lives when `held`.
    explicit InstanceLock(qint64 pid = ::getpid(), bool held = true, const QString &at = path())
    {
        QDir().mkpath(QFileInfo(at).path());
        fd = ::open(QFile::encodeName(at).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const QByteArray text = QByteArray::number(pid) + '\n';
        QVERIFY(fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size());
        QVERIFY(!held || ::flock(fd, LOCK_EX | LOCK_NB) == 0);
    }
    ~InstanceLock() { ::close(fd); }
};

// While it lives, this process is the running Quimo as quimo-send-to knows
// it: it holds the instance lock, naming itself, and the application's bus name.
struct HoldsAppName {
    InstanceLock lock;
    HoldsAppName() { QDBusConnection::sessionBus().interface()->registerService(kServiceName); }
    ~HoldsAppName() { QDBusConnection::sessionBus().interface()->unregisterService(kServiceName); }
};

// Answers the ask method on this process's connection, counting the calls.
class AskCounter : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.quimo.Services")
public:
    int asks = 0;
    AskCounter()
    {
        QDBusConnection::sessionBus().registerObject(QStringLiteral("/app/quimo/Services"), this,
                                                     QDBusConnection::ExportScriptableSlots);
    }
    ~AskCounter() override { QDBusConnection::sessionBus().unregisterObject(QStringLiteral("/app/quimo/Services")); }
public slots:
    Q_SCRIPTABLE void AskQuimo(const QStringList &) { ++asks; }
};

QString handoffFolder()
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/quimo");
}

QString handoffFile()
{
    return handoffFolder() + QStringLiteral("/quimo-finder-sort.json");
}

unsigned modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QString placeFile(const QString &path, const QByteArray &bytes = "content")
{
    QDir().mkpath(QFileInfo(path).path());
    return writeFile(path, bytes);
}

bool haveBus()
{
    return QDBusConnection::sessionBus().isConnected();
}

// A folder holding a copy of quimo-send-to, with or without the stand-in
// application installed beside it under the name "quimo".
struct Install {
    QTemporaryDir dir;
    QString bin = dir.path() + QStringLiteral("/bin");
    QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
    QString record = dir.path() + QStringLiteral("/record.txt");

    static bool copyProgram(const QString &from, const QString &to)
    {
        return QFile::copy(from, to)
            && QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    explicit Install(bool quimoBeside, bool quimoOnPath)
    {
        QDir().mkpath(bin);
        QDir().mkpath(elsewhere);
        copyProgram(test::builtFile("quimo-send-to"), sendTo());
        if (quimoBeside)
            copyProgram(test::builtFile("fake_quimo"), bin + QStringLiteral("/quimo"));
        if (quimoOnPath)
            copyProgram(test::builtFile("fake_quimo"), elsewhere + QStringLiteral("/quimo"));
    }
    QString sendTo() const { return bin + QStringLiteral("/quimo-send-to"); }
    QMap<QString, QString> recorded() const
    {
        QMap<QString, QString> out;
        QFile file(record);
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                const qsizetype space = line.indexOf(' ');
                if (space > 0)
                    out.insert(QString::fromUtf8(line.left(space)), QString::fromUtf8(line.mid(space + 1)));
            }
        }
        return out;
    }
};

} // namespace

class TestSendTo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!haveBus())
            QSKIP("needs a session bus");
    }

    // The whole road: two files chosen in a file manager (one named relative
    // to its folder, as Nautilus passes them) reach the engine's held
    // request; nothing moves until the sheet is confirmed; then both are in
    // the inbox with a vault copy each.
    void handOffReachesTheConfirmationThenTheInbox()
    {
        EngineRig rig(true);
        setInboxes({QStringLiteral("~/Downloads")});
        FileManagerSortConfirmation sheet(rig.engine);
        HoldsAppName running;
        rig.engine.startWatching();

        const QString documents = rig.home.home() + QStringLiteral("/Documents");
        const QString report = placeFile(documents + QStringLiteral("/Report 2026.pdf"), "pdf bytes");
        const QString notes = placeFile(rig.home.home() + QStringLiteral("/Desktop/notes.txt"), "notes");
        const SendTo sent = runSendTo({QStringLiteral("Report 2026.pdf"), notes}, test::builtFile("quimo-send-to"), documents);
        QVERIFY2(sent.exitCode == 0, sent.errors.constData());
        QVERIFY2(sent.tookMs < 2000, "quimo-send-to waited although Quimo was running");

        QTRY_VERIFY_WITH_TIMEOUT(sheet.presented(), 5000);
        QCOMPARE(sheet.paths(), (QStringList{report, notes}));
        QCOMPARE(sheet.countText(), QStringLiteral("2 files"));
        QVERIFY(!sheet.hasError());
        QVERIFY(QFile::exists(report));
        QVERIFY(!QFile::exists(handoffFile()));

        sheet.confirm();
        QVERIFY(!sheet.presented());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(rig.inbox + QStringLiteral("/Report 2026.pdf")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(rig.inbox + QStringLiteral("/notes.txt")), 5000);
        QVERIFY(!QFile::exists(report));
        QVERIFY(!QFile::exists(notes));
        QTRY_COMPARE_WITH_TIMEOUT(QDir(VaultManager::vaultDirectory()).entryList(QDir::Files).size(), 2, 5000);
        rig.engine.stopWatching();
    }

    // Lists the application would refuse are never written and never rung
    // for: the program says why and fails.
    void refusedListsWriteAndRingNothing_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("pathLength");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("no paths") << 0 << 0 << QByteArray("no files given");
        QTest::newRow("101 paths") << 101 << 20 << QByteArray("101 files given");
        // 100 paths of 2,700 characters: more than 256 KiB of list.
        QTest::newRow("too large a list") << 100 << 2700 << QByteArray("bytes long");
    }
    void refusedListsWriteAndRingNothing()
    {
        QFETCH(int, count);
        QFETCH(int, pathLength);
        QFETCH(QByteArray, message);
        TempHome home;
        DoorbellCounter doorbells;
        HoldsAppName running;
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("/f%1-").arg(i, 3, 10, QLatin1Char('0'));
            paths << home.home() + name + QString(pathLength, QLatin1Char('x'));
        }

        const SendTo sent = runSendTo(paths);
        QVERIFY2(sent.exitCode > 0, sent.errors.constData());
        QVERIFY2(sent.errors.contains(message), sent.errors.constData());
        QVERIFY(!QFile::exists(handoffFile()));
        QTRY_VERIFY(doorbells.othersLeft());
        QCOMPARE(doorbells.rings, 0);
    }

    // The largest list still taken: exactly 100 paths, written as one compact
    // JSON array of the absolute paths in argument order, in a 0600 file in
    // a 0700 folder that the program made; a second hand-off before Quimo
    // read the first replaces it whole.
    void handoffFileIsPrivateCompactAndReplaced()
    {
        TempHome home;
        DoorbellCounter doorbells;
        HoldsAppName running;
        QStringList first;
        for (int i = 0; i < 100; ++i)
            first << home.home() + QStringLiteral("/docs/file %1 \"quoted\" é.txt").arg(i);
        const SendTo sent = runSendTo(first);
        QVERIFY2(sent.exitCode == 0, sent.errors.constData());
        QCOMPARE(modeOf(handoffFolder()), 0700u);
        QCOMPARE(modeOf(handoffFile()), 0600u);
        QFile file(handoffFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        file.close();
        QVERIFY(!text.contains('\n') && !text.contains("\", \""));
        QJsonParseError error;
        const QJsonDocument parsed = QJsonDocument::fromJson(text, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(parsed.array().toVariantList(), QVariant(first).toList());
        QTRY_COMPARE(doorbells.rings, 1);

        const SendTo again = runSendTo({QStringLiteral("/second/only.txt")});
        QVERIFY2(again.exitCode == 0, again.errors.constData());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(R"(["/second/only.txt"])"));
        // Only the hand-off itself is left in the folder: no temporary file.
        QCOMPARE(QDir(handoffFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("quimo-finder-sort.json")});
        QTRY_COMPARE(doorbells.rings, 2);
    }

    // Arguments are paths whatever they look like; relative ones are taken
    // against the working folder with "." dropped, while ".." is kept for
    // Quimo to refuse (by text it could name another file than the one
    // chosen). Absolute ones are passed as given.
    void argumentsBecomeAbsolutePaths_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("written"); // "~" stands for the working folder
        QTest::newRow("plain name") << "Report.pdf" << "~/Report.pdf";
        QTest::newRow("dot components") << "./sub/./a.txt" << "~/sub/a.txt";
        QTest::newRow("dot-dot kept") << "sub/../a.txt" << "~/sub/../a.txt";
        QTest::newRow("looks like an option") << "--help" << "~/--help";
        QTest::newRow("absolute as given") << "/srv//data/./x.txt" << "/srv//data/./x.txt";
    }
    void argumentsBecomeAbsolutePaths()
    {
        QFETCH(QString, argument);
        QFETCH(QString, written);
        TempHome home;
        HoldsAppName running;
        const SendTo sent = runSendTo({argument}, test::builtFile("quimo-send-to"), home.home());
        QVERIFY2(sent.exitCode == 0, sent.errors.constData());
        QFile file(handoffFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString expected = written.startsWith(u'~') ? home.home() + written.mid(1) : written;
        QCOMPARE(QJsonDocument::fromJson(file.readAll()).array().toVariantList(), QVariantList{expected});
    }

    // The file lands exactly where the application's reader looks: in the
    // session's runtime folder, or without one in the data folder.
    void writesWhereTheReaderLooks_data()
    {
        QTest::addColumn<bool>("runtimeFolder");
        QTest::newRow("XDG_RUNTIME_DIR set") << true;
        QTest::newRow("XDG_RUNTIME_DIR unset") << false;
    }
    void writesWhereTheReaderLooks()
    {
        QFETCH(bool, runtimeFolder);
        TempHome home;
        HoldsAppName running;
        if (!runtimeFolder)
            qunsetenv("XDG_RUNTIME_DIR");
        const QString reader = FileManagerSortRequest::handoffPath();
        QVERIFY(!reader.isEmpty());
        QVERIFY(!QFile::exists(reader));
        const SendTo sent = runSendTo({home.home() + QStringLiteral("/a.txt")});
        QVERIFY2(sent.exitCode == 0, sent.errors.constData());
        QVERIFY(QFile::exists(reader));
    }

    // A hand-off folder that someone else could have placed or can change is
    // never written into: the write fails with its log line and nothing
    // follows.
    void untrustedHandoffFolderIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to another folder") << "link";
        QTest::newRow("writable by others") << "open";
        QTest::newRow("another user's") << "foreign";
        QTest::newRow("a file") << "file";
    }
    void untrustedHandoffFolderIsRefused()
    {
        QFETCH(QString, kind);
        TempHome home;
        DoorbellCounter doorbells;
        HoldsAppName running;
        const QString target = home.path() + QStringLiteral("/elsewhere");
        QDir().mkpath(target);
        ::chmod(QFile::encodeName(target).constData(), 0700);
        if (kind == "link") {
            QVERIFY(QFile::link(target, handoffFolder()));
        } else if (kind == "file") {
            writeFile(handoffFolder(), "not a folder");
        } else {
            QDir().mkpath(handoffFolder());
            if (kind == "open") {
                ::chmod(QFile::encodeName(handoffFolder()).constData(), 0777);
            } else {
                if (::geteuid() != 0)
                    QSKIP("giving a folder to another user needs root");
                QCOMPARE(::chown(QFile::encodeName(handoffFolder()).constData(), 65534, 65534), 0);
                ::chmod(QFile::encodeName(handoffFolder()).constData(), 0700);
            }
        }

        const SendTo sent = runSendTo({home.home() + QStringLiteral("/a.txt")});
        QCOMPARE(sent.exitCode, 1);
        QVERIFY2(sent.errors.startsWith("[QuimoFinderSync] handshake write FAILED: "), sent.errors.constData());
        QVERIFY(QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        if (kind != "link" && kind != "file")
            QVERIFY(QDir(handoffFolder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        QTRY_VERIFY(doorbells.othersLeft());
        QCOMPARE(doorbells.rings, 0);
    }

    // The owner of Quimo's bus name gets the files, to sort or to ask about,
    // only when it is the process named in the instance lock that is held,
    // a plain file of this user's. Any other owner is a program that took the
    // name: it is sent nothing, no list is written for it, and the program
    // says so and fails.
    void onlyTheLockHolderIsSentTheFiles_data()
    {
        QTest::addColumn<bool>("asking");
        QTest::addColumn<QString>("lock");
        const QString locks[] = {"naming the owner", "none", "not held", "naming another process", "a link",
                                 "another user's"};
        for (const bool asking : {false, true}) {
            for (const QString &lock : locks)
                QTest::addRow("%s, lock %s", asking ? "ask" : "sort", qPrintable(lock)) << asking << lock;
        }
    }
    void onlyTheLockHolderIsSentTheFiles()
    {
        QFETCH(bool, asking);
        QFETCH(QString, lock);
        TempHome home;
        if (lock == "another user's" && ::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        std::optional<InstanceLock> held;
        if (lock == "naming the owner" || lock == "another user's")
            held.emplace();
        else if (lock == "not held")
            held.emplace(::getpid(), false);
        else if (lock == "naming another process")
            held.emplace(::getppid());
        else if (lock == "a link") {
            held.emplace(::getpid(), true, home.path() + QStringLiteral("/elsewhere.lock"));
            QVERIFY(QDir().mkpath(QFileInfo(InstanceLock::path()).path()));
            QVERIFY(QFile::link(home.path() + QStringLiteral("/elsewhere.lock"), InstanceLock::path()));
        }
        if (lock == "another user's")
            QCOMPARE(::fchown(held->fd, 65534, 65534), 0);
        DoorbellCounter doorbells;
        AskCounter asks;
        QVERIFY(QDBusConnection::sessionBus().registerService(kServiceName));
        struct Release {
            ~Release() { QDBusConnection::sessionBus().unregisterService(kServiceName); }
        } release;

        const QString file = placeFile(home.home() + QStringLiteral("/a.txt"));
        const QStringList arguments = asking ? QStringList{QStringLiteral("--ask"), QStringLiteral("--"), file} : QStringList{file};
        const SendTo sent = runSendTo(arguments);
        if (lock == "naming the owner") {
            QVERIFY2(sent.exitCode == 0, sent.errors.constData());
            QTRY_COMPARE(asking ? asks.asks : doorbells.rings, 1);
            QCOMPARE(QFile::exists(handoffFile()), !asking);
            return;
        }
        QVERIFY2(sent.exitCode == 1, sent.errors.constData());
        QVERIFY2(sent.errors.contains("quimo-send-to: another program holds Quimo's bus name (app.quimo.Quimo), so "
                                      "nothing was sent to it"),
                 sent.errors.constData());
        QTRY_VERIFY(doorbells.othersLeft());
        QCOMPARE(doorbells.rings, 0);
        QCOMPARE(asks.asks, 0);
        QVERIFY(!QFile::exists(handoffFile()));
    }

    // With no Quimo on the bus the program starts one (beside itself first,
    // else on PATH) without arguments and without the desktop's activation
    // tokens, waits for it to appear, gives it 700 ms to listen and rings.
    // A Quimo that never appears still gets the doorbell after about 5 s.
    void startsQuimoWhenItIsNotRunning_data()
    {
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("onPath");
        QTest::addColumn<int>("appearMs");
        QTest::newRow("beside quimo-send-to") << true << true << 400;
        QTest::newRow("on PATH") << false << true << 0;
        QTest::newRow("never appears") << true << false << -1;
    }
    void startsQuimoWhenItIsNotRunning()
    {
        QFETCH(bool, beside);
        QFETCH(bool, onPath);
        QFETCH(int, appearMs);
        TempHome home;
        Install install(beside, onPath);
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kServiceName).value());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), install.elsewhere + QStringLiteral(":/usr/bin:/bin"));
        env.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("filemanager-token"));
        env.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("filemanager-token"));
        env.insert(QStringLiteral("QUIMO_FAKE_RECORD"), install.record);
        env.insert(QStringLiteral("QUIMO_FAKE_APPEAR_MS"), QString::number(appearMs));
        const SendTo sent = runSendTo({home.home() + QStringLiteral("/a.txt")}, install.sendTo(), QString(), env);
        QVERIFY2(sent.exitCode == 0, sent.errors.constData());
        QTRY_VERIFY_WITH_TIMEOUT(install.recorded().contains(QStringLiteral("doorbell")), 5000);

        const auto record = install.recorded();
        QCOMPARE(QFileInfo(record.value(QStringLiteral("program"))).path(), beside ? install.bin : install.elsewhere);
        QCOMPARE(record.value(QStringLiteral("arguments")), QStringLiteral("0"));
        QCOMPARE(record.value(QStringLiteral("startup-id")), QString());
        QCOMPARE(record.value(QStringLiteral("activation-token")), QString());
        const qint64 doorbell = record.value(QStringLiteral("doorbell")).toLongLong();
        if (appearMs >= 0) {
            const qint64 registered = record.value(QStringLiteral("registered")).toLongLong();
            QVERIFY(registered > 0);
            QVERIFY2(doorbell - registered >= 600, qPrintable(QString::number(doorbell - registered)));
            QVERIFY2(sent.tookMs < 4500, qPrintable(QString::number(sent.tookMs)));
        } else {
            QVERIFY(!record.contains(QStringLiteral("registered")));
            QVERIFY2(sent.tookMs >= 4900, qPrintable(QString::number(sent.tookMs)));
        }
        QVERIFY(QFile::exists(handoffFile()));
    }

    // With no Quimo on the bus and none that can be started the hand-off is
    // kept for the next start, and the program says so and fails: the file
    // manager's entry must not pass for a delivery.
    void noQuimoToStartFails_data()
    {
        QTest::addColumn<QByteArray>("installed");
        QTest::newRow("none installed") << QByteArray();
        QTest::newRow("one that cannot run") << QByteArray("not a program\n");
        // Found and started, but gone before it appears (as one with no
        // display to show on is).
        QTest::newRow("one that ends at once") << QByteArray("#!/bin/sh\nexit 1\n");
    }
    void noQuimoToStartFails()
    {
        QFETCH(QByteArray, installed);
        TempHome home;
        Install install(false, false);
        if (!installed.isEmpty()) {
            QFile quimo(install.bin + QStringLiteral("/quimo"));
            QVERIFY(quimo.open(QIODevice::WriteOnly) && quimo.write(installed) == installed.size());
            quimo.close();
            QVERIFY(quimo.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        }
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kServiceName).value());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), install.elsewhere + QStringLiteral(":/usr/bin:/bin"));
        const QString file = placeFile(home.home() + QStringLiteral("/a.txt"));
        const SendTo sent = runSendTo({file}, install.sendTo(), QString(), env);
        QVERIFY2(sent.exitCode == 1, sent.errors.constData());
        QVERIFY2(sent.errors.contains("Quimo is not running"), sent.errors.constData());
        QVERIFY2(sent.errors.contains("when it next starts"), sent.errors.constData());
        QFile handoff(handoffFile());
        QVERIFY(handoff.open(QIODevice::ReadOnly));
        QVERIFY(handoff.readAll().contains("a.txt"));
    }

    // The real application, not running, is started in the background by
    // quimo-send-to (found on PATH) and reads the hand-off as it starts
    // watching; nothing moves before the user answers its sheet.
    void realQuimoIsStartedAndReadsTheHandoff()
    {
        TempHome home;
        home.writeFile(QStringLiteral(".config/Quimo/defaults.json"), R"({"onboardingComplete": true})");
        QDir().mkpath(home.home() + QStringLiteral("/Downloads"));
        const QString chosen = placeFile(home.home() + QStringLiteral("/Documents/chosen.txt"));
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        QVERIFY(!bus->isServiceRegistered(kServiceName).value());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), QFileInfo(test::builtFile("quimo")).path() + QStringLiteral(":/usr/bin:/bin"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const SendTo sent = runSendTo({chosen}, test::builtFile("quimo-send-to"), QString(), env);
        QVERIFY2(sent.exitCode == 0, sent.errors.constData());

        QTRY_VERIFY_WITH_TIMEOUT(bus->isServiceRegistered(kServiceName).value(), 10000);
        const pid_t pid = pid_t(bus->servicePid(kServiceName).value());
        QVERIFY(pid > 0);
        struct Stop {
            pid_t pid;
            ~Stop() { ::kill(pid, SIGKILL); }
        } stop{pid};
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(handoffFile()), 10000);
        QVERIFY(QFile::exists(chosen));
        QVERIFY(QDir(home.home() + QStringLiteral("/Downloads")).isEmpty());

        QCOMPARE(::kill(pid, SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(::kill(pid, 0) != 0, 10000);
    }

    // `quimo FILE…` takes the same road: a first launch hands its files to
    // itself once it listens, a later one hands them to the running Quimo and
    // waits until they are delivered. Either way the files wait for the
    // user's answer and nothing moves.
    void quimoWithFilesHandsThemOver()
    {
        TempHome home;
        home.writeFile(QStringLiteral(".config/Quimo/defaults.json"), R"({"onboardingComplete": true})");
        QDir().mkpath(home.home() + QStringLiteral("/Downloads"));
        const QString first = placeFile(home.home() + QStringLiteral("/Documents/first.txt"));
        const QString second = placeFile(home.home() + QStringLiteral("/Documents/second.txt"));
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        QVERIFY(!bus->isServiceRegistered(kServiceName).value());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
        QProcess running;
        running.setProcessEnvironment(env);
        running.setProcessChannelMode(QProcess::MergedChannels);
        running.start(test::builtFile("quimo"), {first});
        QVERIFY(running.waitForStarted());
        struct Stop {
            QProcess &p;
            ~Stop() { p.kill(); p.waitForFinished(); }
        } stop{running};
        QByteArray said;
        auto saidSoFar = [&] { said += running.readAll(); return said; };
        QTRY_VERIFY_WITH_TIMEOUT(saidSoFar().contains("file-manager hand-off: 1 file(s) wait for the user's answer"), 20000);

        // The first request is still open: the second waits for its answer.
        // Its files are delivered all the same, and the launch ends.
        const SendTo later = runSendTo({QStringLiteral("second.txt")}, test::builtFile("quimo"),
                                       home.home() + QStringLiteral("/Documents"), env);
        QVERIFY2(later.exitCode == 0, later.errors.constData());
        QVERIFY(QFile::exists(handoffFile()));
        QFile handoff(handoffFile());
        QVERIFY(handoff.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(handoff.readAll()).array().toVariantList(), QVariantList{second});
        handoff.close();

        // More than it takes at once: the command typed says so in its own
        // name, and nothing is handed over.
        QStringList many;
        for (int i = 0; i < 101; ++i)
            many << QStringLiteral("f%1.txt").arg(i);
        const SendTo tooMany = runSendTo(many, test::builtFile("quimo"), home.home() + QStringLiteral("/Documents"), env);
        QVERIFY2(tooMany.errors.contains("quimo: 101 files given; Quimo takes at most 100 at a time\n"), tooMany.errors.constData());
        QVERIFY2(!tooMany.errors.contains("quimo-send-to"), tooMany.errors.constData());
        QCOMPARE(tooMany.exitCode, 1);
        QVERIFY(handoff.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(handoff.readAll()).array().toVariantList(), QVariantList{second});
        QVERIFY(QFile::exists(first));
        QVERIFY(QFile::exists(second));
        QVERIFY(QDir(home.home() + QStringLiteral("/Downloads")).isEmpty());
    }

    // The ask entry as the file managers run it, through the real binary:
    // "quimo-send-to --ask --" starts Quimo, which opens a chat with the file
    // attached; a file outside the approved folders is refused as a hand-off
    // is, in Quimo's words, and nothing is attached; the lists the sort entry
    // refuses are refused the same way before Quimo is asked.
    void askEntryReachesQuimo()
    {
        TempHome home;
        prepareOnboardedHome(home.home(), QStringLiteral("wait"));
        const QString chosen = placeFile(home.home() + QStringLiteral("/Documents/contract.txt"));
        const QString outside = placeFile(home.home() + QStringLiteral("/Elsewhere/secret.txt"));
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        QVERIFY(!bus->isServiceRegistered(kServiceName).value());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), QFileInfo(test::builtFile("quimo")).path() + QStringLiteral(":/usr/bin:/bin"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
        QProcess quimo;
        quimo.setProcessEnvironment(env);
        quimo.setProcessChannelMode(QProcess::MergedChannels);
        quimo.start(test::builtFile("quimo"), {});
        QVERIFY(quimo.waitForStarted());
        struct Stop {
            QProcess &p;
            ~Stop() { p.kill(); p.waitForFinished(); }
        } stop{quimo};
        QByteArray said;
        auto saidSoFar = [&] { said += quimo.readAll(); return said; };
        QTRY_VERIFY_WITH_TIMEOUT(bus->isServiceRegistered(kServiceName).value(), 20000);

        const SendTo asked = runSendTo({QStringLiteral("--ask"), QStringLiteral("--"), QStringLiteral("contract.txt")},
                                       test::builtFile("quimo-send-to"), home.home() + QStringLiteral("/Documents"), env);
        QVERIFY2(asked.exitCode == 0, asked.errors.constData());
        QTRY_VERIFY2_WITH_TIMEOUT(saidSoFar().contains("ask entry: 1 file(s) attached to a new chat"), said.constData(), 10000);
        QVERIFY(!QFile::exists(handoffFile())); // asking writes no hand-off

        const SendTo refused = runSendTo({QStringLiteral("--ask"), QStringLiteral("--"), outside}, test::builtFile("quimo-send-to"),
                                         QString(), env);
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.errors.contains(FileManagerSortRequest::kRefusedMessage.toUtf8()), refused.errors.constData());
        QCOMPARE(said.count("ask entry: 1 file(s) attached"), 1);

        QStringList many{QStringLiteral("--ask"), QStringLiteral("--")};
        for (int i = 0; i < 101; ++i)
            many << QStringLiteral("f%1.txt").arg(i);
        const SendTo tooMany = runSendTo(many, test::builtFile("quimo-send-to"), home.home() + QStringLiteral("/Documents"), env);
        QCOMPARE(tooMany.exitCode, 2);
        QVERIFY2(tooMany.errors.contains("101 files given"), tooMany.errors.constData());
        const SendTo none = runSendTo({QStringLiteral("--ask"), QStringLiteral("--")}, test::builtFile("quimo-send-to"), QString(), env);
        QCOMPARE(none.exitCode, 2);
        QVERIFY(QFile::exists(chosen));
    }

    // A first launch given more than it takes at once refuses them the same
    // way and fails without starting: nothing listens on the bus afterwards
    // and nothing is written for a later Quimo to pick up.
    void firstLaunchRefusesTooManyFiles()
    {
        TempHome home;
        home.writeFile(QStringLiteral(".config/Quimo/defaults.json"), R"({"onboardingComplete": true})");
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        QVERIFY(!bus->isServiceRegistered(kServiceName).value());
        QFile::remove(handoffFile());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QStringList many;
        for (int i = 0; i < 101; ++i)
            many << QStringLiteral("f%1.txt").arg(i);
        const SendTo tooMany = runSendTo(many, test::builtFile("quimo"), home.home(), env);
        QCOMPARE(tooMany.exitCode, 1);
        QVERIFY2(tooMany.errors.contains("quimo: 101 files given; Quimo takes at most 100 at a time\n"), tooMany.errors.constData());
        QVERIFY(!bus->isServiceRegistered(kServiceName).value());
        QVERIFY(!QFile::exists(handoffFile()));
    }
};

QTEST_MAIN(TestSendTo)
#include "tst_sendto.moc"
