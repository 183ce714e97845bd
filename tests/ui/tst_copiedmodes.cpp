// Every road by which Quimo copies a file (a move across file systems, the
// vault's backup and its restore, the stash from another disk, a drop on the
// window) with a set-user-ID and a set-group-ID program of another user: the
// copy is the person's, so it never keeps either bit, only the permissions.

#include "../files/FilesFixture.h"
#include "support/TempHome.h"
#include "arrival/NotificationEngine.h"
#include "core/FileOps.h"
#include "files/StashManager.h"
#include "files/StoreFileServices.h"
#include "files/VaultManager.h"
#include "model/ContainerFactory.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/VaultRecord.h"
#include "ui/dashboard/InboxTrash.h"
#include "ui/history/HistoryUndo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quimo;
using namespace quimo::test;

namespace {

constexpr uid_t kOtherUser = 65534;

std::optional<unsigned> modeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return unsigned(st.st_mode & 07777);
}

// A program of another user with the given mode (4755, 2755).
bool placeProgram(const QString &path, unsigned mode)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\ncat \"$@\"\n") <= 0)
        return false;
    file.close();
    const QByteArray native = QFile::encodeName(path);
    // chown clears the set-ID bits: the mode comes after it.
    return ::chown(native.constData(), kOtherUser, kOtherUser) == 0 && ::chmod(native.constData(), mode) == 0;
}

} // namespace

class TestCopiedModes : public QObject
{
    Q_OBJECT

    // A second file system, where another user's disk would be: under /mnt,
    // where drives are mounted, so that the access rules take it as one.
    std::optional<QTemporaryDir> m_disk;
    bool m_mounted = false;
    std::unique_ptr<TempHome> m_home;

    QString H(const QString &relative) const { return m_home->home() + u'/' + relative; }

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to give a file to another user and to mount a second file system");
        m_disk.emplace(QStringLiteral("/mnt/quimo-copies-XXXXXX"));
        QVERIFY(m_disk->isValid());
        if (::mount("tmpfs", QFile::encodeName(m_disk->path()).constData(), "tmpfs", 0, "size=8m,mode=0755") != 0)
            QSKIP("no second file system can be mounted here");
        m_mounted = true;
        // One home for all rows: the stash and vault folders are fixed for
        // the life of the process.
        m_home = std::make_unique<TempHome>();
        StoreFileServices::install();
    }
    void cleanupTestCase()
    {
        m_home.reset();
        if (m_mounted)
            ::umount2(QFile::encodeName(m_disk->path()).constData(), MNT_DETACH);
    }
    void init()
    {
        for (const char *folder : {"Downloads", "Documents", "Stash"})
            QDir().mkpath(H(QString::fromLatin1(folder)));
        approve({QStringLiteral("~/Documents"), QStringLiteral("~/Downloads")});
        UserDefaults::standard().setValue(QStringLiteral("inboxPath"), jsonStrings({QStringLiteral("~/Downloads")}));
    }
    void cleanup()
    {
        QDir(m_disk->path()).removeRecursively();
        QDir().mkpath(m_disk->path());
        for (const QString &folder : {H(QStringLiteral("Downloads")), H(QStringLiteral("Documents")), H(QStringLiteral("Stash")),
                                      VaultManager::vaultDirectory()})
            QDir(folder).removeRecursively();
        for (const char *part : {"", "-wal", "-shm"})
            QFile::remove(m_home->path() + QStringLiteral("/test.store") + QLatin1String(part));
    }

    void noCopyKeepsSetIdBits_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<unsigned>("mode");
        for (const char *road : {"move across file systems", "vault backup and restore", "stash from another disk",
                                 "drop on the window"}) {
            QTest::addRow("%s, set-user-ID", road) << QString::fromLatin1(road) << 04755u;
            QTest::addRow("%s, set-group-ID", road) << QString::fromLatin1(road) << 02755u;
        }
    }
    void noCopyKeepsSetIdBits()
    {
        QFETCH(QString, road);
        QFETCH(unsigned, mode);
        const QString onDisk = m_disk->path() + QStringLiteral("/meeting-notes.pdf");
        QStringList copies; // every copy the road made, each must be 0755

        if (road == QLatin1String("move across file systems")) {
            QVERIFY(placeProgram(onDisk, mode));
            QVERIFY(FileOps::moveNoReplace(onDisk, H(QStringLiteral("Documents/meeting-notes.pdf"))));
            copies << H(QStringLiteral("Documents/meeting-notes.pdf"));
        } else if (road == QLatin1String("vault backup and restore")) {
            // Left in a shared inbox, trashed from the dashboard, brought back
            // from the vault by the History screen's undo.
            const QString inInbox = H(QStringLiteral("Downloads/meeting-notes.pdf"));
            QVERIFY(placeProgram(inInbox, mode));
            auto container = ContainerFactory::makeContainer(m_home->path() + QStringLiteral("/test.store"));
            QVERIFY(container);
            const auto trashed = InboxTrash::trash(*container, inInbox, 30);
            QVERIFY2(trashed, qPrintable(trashed.error()));
            // The Trash emptied since: the undo has only the vault's copy to
            // put back (the file itself, still in the Trash, would go back as
            // it was, its owner's, not as a copy).
            QVERIFY(QFile::remove(*trashed));
            const auto rows = container->mainContext().fetch<HistoryEntry>();
            QVERIFY(rows && rows->size() == 1);
            const auto record = rows->front().vaultRecord();
            QVERIFY(record);
            copies << *VaultManager::pathOf(record->vaultFilename());
            const HistoryUndo::PlainResult undone = HistoryUndo::undoPlain(*container, rows->front().id(), 30);
            QCOMPARE(int(undone.outcome), int(HistoryUndo::Outcome::undone));
            QCOMPARE(undone.returnedPath, inInbox);
            copies << undone.returnedPath;
        } else if (road == QLatin1String("stash from another disk")) {
            QVERIFY(placeProgram(onDisk, mode));
            const auto stashed = StashManager::stashFile(onDisk);
            QVERIFY2(stashed, qPrintable(stashed.error().description()));
            QVERIFY(!QFile::exists(onDisk));
            copies << stashed->destination << *VaultManager::pathOf(stashed->vaultFilename);
        } else {
            QVERIFY(placeProgram(onDisk, mode));
            NotificationEngine engine;
            engine.handleDroppedURLs({QUrl::fromLocalFile(onDisk)});
            const QString inInbox = H(QStringLiteral("Downloads/meeting-notes.pdf"));
            QTRY_VERIFY(QFile::exists(inInbox) && !QFile::exists(onDisk));
            const QStringList vault = QDir(VaultManager::vaultDirectory()).entryList(QDir::Files);
            QCOMPARE(vault.size(), 1);
            copies << inInbox << VaultManager::vaultDirectory() + u'/' + vault.first();
        }

        for (const QString &copy : std::as_const(copies)) {
            const auto copied = modeOf(copy);
            QVERIFY2(copied, qPrintable(copy));
            QCOMPARE(*copied & 07000u, 0u);
            QCOMPARE(*copied, 0755u);
        }
    }
};

QTEST_MAIN(TestCopiedModes)
#include "tst_copiedmodes.moc"
