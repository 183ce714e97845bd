/*
 * Checks where AppPaths puts its private folders, against real folders, links and modes on disk.
 * The rule tested for the runtime folder has three outcomes: the session's folder is used if it is
 * ours and no one else can write to it, otherwise Runtime under the data folder, otherwise an
 * error. Tests arrange the environment variables and the disk first and only then ask AppPaths,
 * and the two helpers judge the result straight from the file system, not through AppPaths.
 */
#include "core/AppPaths.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace quimo;

namespace {

// Uses lstat, so a link is described itself and not what it leads to. For a missing path the
// struct stays zeroed, and a mode of 0 is no folder, so isPrivateFolder() then says false.
struct stat statOf(const QString &path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

bool isPrivateFolder(const QString &path)
{
    // The mask 07777 takes in the setuid, setgid and sticky bits too: 0700 passes, while 01700 or
    // 02700 fails although its rwx bits are the same.
    const struct stat st = statOf(path);
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

} // namespace

// Qt Test runs a slot once per row of its _data partner. Each run makes its own TempHome, which
// the mkdir checks rely on, since QDir::mkdir fails on a folder that exists.
class TestAppPaths : public QObject
{
    Q_OBJECT

private slots:
    void sessionRuntimeFolderIsUsedAndMadePrivate_data()
    {
        QTest::addColumn<int>("existingMode"); // -1: absent
        QTest::newRow("absent") << -1;
        QTest::newRow("ours, readable by others") << 0755;
        QTest::newRow("ours, private") << 0700;
    }

    void sessionRuntimeFolderIsUsedAndMadePrivate()
    {
        QFETCH(int, existingMode);
        test::TempHome home;
        const QString expected = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/quimo");
        if (existingMode >= 0) {
            QVERIFY(QDir().mkdir(expected));
            // The mode mkdir gives depends on the umask; chmod sets exactly the bits the row
            // names.
            QCOMPARE(::chmod(QFile::encodeName(expected).constData(), mode_t(existingMode)), 0);
        }
        QCOMPARE(AppPaths::runtimeDir().value(), expected);
        QVERIFY(isPrivateFolder(expected));
    }

    // Whoever could make or write the folder first must not get our lock and
    // hand-off requests: such a folder is left alone and a private one is used.
    void hostileRuntimeFolderIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("writable by others") << "0777";
        QTest::newRow("writable by the group") << "0770";
        QTest::newRow("sticky and writable by all") << "1777";
        QTest::newRow("link to another folder") << "link";
        QTest::newRow("plain file") << "file";
        QTest::newRow("another user's folder") << "foreign";
    }

    void hostileRuntimeFolderIsRefused()
    {
        QFETCH(QString, kind);
        if (kind == QLatin1String("foreign") && ::geteuid() != 0)
            QSKIP("needs root to give the folder away");
        test::TempHome home;
        const QString hostile = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/quimo");
        const QByteArray native = QFile::encodeName(hostile);
        if (kind == QLatin1String("link")) {
            QVERIFY(QDir().mkdir(home.path() + QStringLiteral("/theirs")));
            QVERIFY(QFile::link(home.path() + QStringLiteral("/theirs"), hostile));
        } else if (kind == QLatin1String("file")) {
            home.writeFile(QStringLiteral("../runtime/quimo"), "x");
        } else {
            QVERIFY(QDir().mkdir(hostile));
            const bool foreign = kind == QLatin1String("foreign");
            // The row names double as octal text: "1777" read in base 8 is 01777, sticky bit
            // included. The foreign folder gets 0700, so its owner is the only thing that can rule
            // it out.
            QCOMPARE(::chmod(native.constData(), foreign ? 0700 : mode_t(kind.toUInt(nullptr, 8))), 0);
            if (foreign)
                QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
        }
        const struct stat before = statOf(hostile);

        const auto dir = AppPaths::runtimeDir();
        QVERIFY(dir);
        QCOMPARE(*dir, AppPaths::dataDir() + QStringLiteral("/Runtime"));
        QVERIFY(isPrivateFolder(*dir));
        const struct stat after = statOf(hostile);
        // In the link row both readings are of the link itself, so a link replaced by a folder
        // would show up as a changed file type.
        QCOMPARE(after.st_mode, before.st_mode); // left as it was
        QCOMPARE(after.st_uid, before.st_uid);
    }

    // No session runtime folder: never a guessable name under /tmp.
    void withoutSessionRuntimeFolderAPrivateOneIsUsed()
    {
        test::TempHome home;
        qunsetenv("XDG_RUNTIME_DIR");
        const auto dir = AppPaths::runtimeDir();
        QVERIFY(dir);
        QCOMPARE(*dir, AppPaths::dataDir() + QStringLiteral("/Runtime"));
        QVERIFY(isPrivateFolder(*dir));
    }

    // Homes and settings folders that live elsewhere through a link, as where
    // /home or the dotfiles are on another disk: Quimo's folders are made where
    // the links lead, and the links are left as they are.
    void foldersBehindLinksAreMade_data()
    {
        // Levels are separated by commas and relative to the home; an empty value makes the home
        // itself the link.
        QTest::addColumn<QString>("linked"); // the level made a link, under the real home
        QTest::newRow("the home") << "";
        QTest::newRow("~/.config and ~/.local") << ".config,.local";
        QTest::newRow("~/.config/Quimo itself") << ".config/Quimo";
    }

    void foldersBehindLinksAreMade()
    {
        QFETCH(QString, linked);
        test::TempHome temp;
        const QString real = temp.path() + QStringLiteral("/real");
        const QString elsewhere = temp.path() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(real));
        QString home = real;
        if (linked.isEmpty()) {
            home = temp.path() + QStringLiteral("/link");
            QVERIFY(QFile::link(real, home));
        } else {
            for (const QString &level : linked.split(QLatin1Char(','))) {
                QVERIFY(QDir().mkpath(elsewhere + QLatin1Char('/') + level));
                // Only the parent is made on the real side, because link() fails if the name is
                // taken. For ".config/Quimo", real/.config is a plain folder and Quimo in it leads
                // to elsewhere/.config/Quimo.
                QVERIFY(QDir().mkpath(QFileInfo(real + QLatin1Char('/') + level).absolutePath()));
                QVERIFY(QFile::link(elsewhere + QLatin1Char('/') + level, real + QLatin1Char('/') + level));
            }
        }
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
        // Without it runtimeDir() falls back to the data folder, so its path too runs through the
        // links under test.
        qunsetenv("XDG_RUNTIME_DIR");

        QVERIFY(AppPaths::ensureDir(AppPaths::configDir()));
        QVERIFY(QFileInfo(AppPaths::configDir()).isDir());
        const auto runtime = AppPaths::runtimeDir();
        QVERIFY2(runtime, qPrintable(runtime ? QString() : runtime.error().message));
        QVERIFY(QFileInfo(*runtime).isDir());
        // Success yields an open descriptor that the caller owns, hence the close below.
        const auto data = AppPaths::openPrivateDir(AppPaths::dataDir() + QStringLiteral("/Keychain"));
        QVERIFY2(data, qPrintable(data ? QString() : data.error().message));
        ::close(*data);
        if (linked.isEmpty())
            QVERIFY(QFileInfo(home).isSymLink());
        else
            for (const QString &level : linked.split(QLatin1Char(',')))
                QVERIFY(QFileInfo(real + QLatin1Char('/') + level).isSymLink());
    }

    void noPrivateFolderAtAllIsAnError()
    {
        test::TempHome home;
        qunsetenv("XDG_RUNTIME_DIR");
        const QString fallback = AppPaths::dataDir() + QStringLiteral("/Runtime");
        QVERIFY(QDir().mkpath(fallback));
        // Unlike 0755, which is tightened to 0700, a folder others can write to is refused even
        // here, as they may already have put something in it.
        QCOMPARE(::chmod(QFile::encodeName(fallback).constData(), 0777), 0);
        const auto dir = AppPaths::runtimeDir();
        QVERIFY(!dir);
        QCOMPARE(dir.error().code, EPERM);
    }
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "tst_apppaths.moc"
