/*
 * Drives the keychain wrapper against backends that hold items in memory, in a private JSON file,
 * or behind a fallback that asks a service first and the file second. The wrapper's backend is
 * process-wide state: each test begins with a fresh in-memory one, and a test that needs another
 * installs it before going through the wrapper. The in-memory backend can be told to refuse a
 * given operation with a given status, which is how tests play a refusing or locked service. Tests
 * of the file keep it under a temporary home, and several also read the captured log.
 */
#include "core/KeychainWrapper.h"
#include "support/LogCapture.h"
#include "support/ScopedMounts.h"
#include "support/TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

using namespace quimo;

namespace {

using Op = MemoryKeychainBackend::Operation;

// A backend takes an account string where the wrapper takes a key, so tests that go straight to a
// backend translate the key here first.
QString credentialAccount() { return keychainKeyRawValue(KeychainKey::serviceCredential); }
QString versionAccount() { return keychainKeyRawValue(KeychainKey::lastSeenVersion); }

// lstat looks at the path itself, so a symbolic link would not pass with its target's mode. The
// mask drops the file type and keeps the permission bits: a regular file with st_mode 0100600
// gives 0600.
unsigned modeOf(const QString &path)
{
    // Zeroed first, so a path that cannot be looked up gives mode 0, which no test here expects.
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

} // namespace

// Qt Test runs init and cleanup around each test, and around each row of a test with a _data
// partner, so rows do not see one another's items. The memory pointer is kept beside the wrapper's
// backend so that a test can plant items and refusals behind the wrapper's back.
class TestKeychain : public QObject
{
    Q_OBJECT

    std::shared_ptr<MemoryKeychainBackend> memory;

private slots:
    void init()
    {
        // A new object rather than an emptied one: items and refusals set by the test before go
        // together.
        memory = std::make_shared<MemoryKeychainBackend>();
        KeychainWrapper::setBackend(memory);
    }

    // Runs after a failed or skipped test too, so a backend bound to that test's temporary home
    // does not stay installed.
    void cleanup() { KeychainWrapper::setBackend(nullptr); }

    void rawValuesMatchExactly()
    {
        // Stored items are found by this name, so a changed spelling would leave saved values
        // unreachable.
        QCOMPARE(versionAccount(), QStringLiteral("app.quimo.last-seen-version"));
        QVERIFY(credentialAccount().startsWith(QStringLiteral("app.quimo.")));
        // Going to text and back over the whole key list catches two keys that share a name, or
        // one that does not parse.
        for (KeychainKey key : allKeychainKeys())
            QCOMPARE(keychainKeyFromRawValue(keychainKeyRawValue(key)), std::optional(key));
        // Parsing is exact: different case, a trailing blank and a null string each give no key.
        QVERIFY(!keychainKeyFromRawValue(QStringLiteral("app.quimo.Last-Seen-Version")));
        QVERIFY(!keychainKeyFromRawValue(QStringLiteral("app.quimo.last-seen-version ")));
        QVERIFY(!keychainKeyFromRawValue(QString()));
    }

    void readSaveDeleteLifecycle()
    {
        // Two layers: the outer result tells whether the read worked, the inner optional whether
        // there is an item. An absent item is therefore a success holding nothing.
        QCOMPARE(KeychainWrapper::read(KeychainKey::lastSeenVersion).value(), std::optional<QString>());
        QVERIFY(KeychainWrapper::save(KeychainKey::lastSeenVersion, QStringLiteral("1.2")));
        QVERIFY(KeychainWrapper::save(KeychainKey::lastSeenVersion, QStringLiteral("1.3")));
        // The second save has to replace the first. A count of 2 would mean it had been added
        // beside it.
        QCOMPARE(memory->itemCount(), 1);
        QCOMPARE(KeychainWrapper::read(KeychainKey::lastSeenVersion).value(), std::optional(QStringLiteral("1.3")));
        QVERIFY(KeychainWrapper::remove(KeychainKey::lastSeenVersion));
        QVERIFY(KeychainWrapper::remove(KeychainKey::lastSeenVersion)); // already gone: no error
        QCOMPARE(KeychainWrapper::read(KeychainKey::lastSeenVersion).value(), std::optional<QString>());
    }

    void nonTextItemIsUnexpectedData()
    {
        // The length is passed because the data ends in a zero byte, which would otherwise be
        // taken as the end of the string. The byte 0xff cannot occur in UTF-8, so the item has no
        // reading as text.
        memory->putRaw(KeychainWrapper::kService, versionAccount(), QByteArray("\xff\xfe\x00", 3));
        const auto result = KeychainWrapper::read(KeychainKey::lastSeenVersion);
        QVERIFY(!result);
        QCOMPARE(result.error().kind, KeychainError::Kind::unexpectedData);
    }

    void refusalsSurfaceWithTheirStatus_data()
    {
        // Enum values travel through the table as int, which spares registering them as meta
        // types; the test casts them back.
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("itemExists");
        QTest::addColumn<int>("expectedKind");
        QTest::newRow("search refused") << int(Op::copyMatching) << true << int(KeychainError::Kind::readFailed);
        QTest::newRow("update refused") << int(Op::update) << true << int(KeychainError::Kind::saveFailed);
        // The item is left out here because save tries an update first and adds when nothing was
        // found to update. With the item in place the update would succeed and the refused add
        // would not be reached.
        QTest::newRow("add refused") << int(Op::add) << false << int(KeychainError::Kind::saveFailed);
        QTest::newRow("delete refused") << int(Op::remove) << true << int(KeychainError::Kind::deleteFailed);
    }

    void refusalsSurfaceWithTheirStatus()
    {
        QFETCH(int, operation);
        QFETCH(bool, itemExists);
        QFETCH(int, expectedKind);
        if (itemExists)
            memory->putRaw(KeychainWrapper::kService, versionAccount(), "1.0");
        const int status = -25308; // interaction not allowed
        memory->setFailure(Op(operation), status);

        // Stays empty if the call succeeds despite the refusal, so the has_value check ends the
        // test before the error is dereferenced.
        std::optional<KeychainError> error;
        // The expected kind picks the call to make. Both save rows take the same branch, and
        // default serves the delete row.
        switch (KeychainError::Kind(expectedKind)) {
        case KeychainError::Kind::readFailed:
            if (auto r = KeychainWrapper::read(KeychainKey::lastSeenVersion); !r)
                error = r.error();
            break;
        case KeychainError::Kind::saveFailed:
            if (auto r = KeychainWrapper::save(KeychainKey::lastSeenVersion, QStringLiteral("2.0")); !r)
                error = r.error();
            break;
        default:
            if (auto r = KeychainWrapper::remove(KeychainKey::lastSeenVersion); !r)
                error = r.error();
        }
        QVERIFY(error.has_value());
        QCOMPARE(int(error->kind), expectedKind);
        QCOMPARE(error->status, status);
    }

    void updateRefusalTriesNoAdd()
    {
        // Just the update is refused, so an add would go through and leave one item. A count of 0
        // shows that save stops at a refusal and does not treat it as "not found".
        memory->setFailure(Op::update, -25293);
        QVERIFY(!KeychainWrapper::save(KeychainKey::lastSeenVersion, QStringLiteral("2.0")));
        QCOMPARE(memory->itemCount(), 0);
    }

    void otherItemsAreNeverTouched()
    {
        // Each neighbour differs from the wrapper's own item in one part: the first in the
        // service, the second in the account. A lookup that ignored either part would read,
        // overwrite or delete one of them.
        memory->putRaw(QStringLiteral("other.service"), versionAccount(), "theirs");
        memory->putRaw(KeychainWrapper::kService, QStringLiteral("app.quimo.someone-else"), "also theirs");
        QCOMPARE(KeychainWrapper::read(KeychainKey::lastSeenVersion).value(), std::optional<QString>());
        QVERIFY(KeychainWrapper::save(KeychainKey::lastSeenVersion, QStringLiteral("3")));
        QVERIFY(KeychainWrapper::remove(KeychainKey::lastSeenVersion));
        // Read straight from the backend, since the wrapper's keys reach neither of these items.
        QByteArray data;
        QCOMPARE(memory->copyMatching(QStringLiteral("other.service"), versionAccount(), data), 0);
        QCOMPARE(data, QByteArray("theirs"));
        QCOMPARE(memory->copyMatching(KeychainWrapper::kService, QStringLiteral("app.quimo.someone-else"), data), 0);
        QCOMPARE(data, QByteArray("also theirs"));
    }

    void fileBackendIsPrivate()
    {
        test::TempHome home;
        const QString path = home.home() + QStringLiteral("/.local/share/Quimo/Keychain/items.json");
        KeychainWrapper::setBackend(std::make_shared<FileKeychainBackend>(path));
        QVERIFY(KeychainWrapper::save(KeychainKey::serviceCredential, QStringLiteral("s3cret")));
        // Compared exactly, so a single bit for group or others fails the test, and so does a
        // missing one for the owner.
        QCOMPARE(modeOf(path), 0600u);
        QCOMPARE(modeOf(QFileInfo(path).absolutePath()), 0700u);
        QCOMPARE(KeychainWrapper::read(KeychainKey::serviceCredential).value(), std::optional(QStringLiteral("s3cret")));
        QVERIFY(KeychainWrapper::save(KeychainKey::serviceCredential, QStringLiteral("n3w")));
        // Checked again after a second save, because writing the file anew could bring back
        // default permissions.
        QCOMPARE(modeOf(path), 0600u);
        QVERIFY(KeychainWrapper::remove(KeychainKey::serviceCredential));
        QCOMPARE(KeychainWrapper::read(KeychainKey::serviceCredential).value(), std::optional<QString>());
    }

    void unreadableFileIsAReadFailureNotAnEmptyKeychain()
    {
        test::TempHome home;
        const QString path = home.writeFile(QStringLiteral(".local/share/Quimo/Keychain/items.json"), "{not json");
        KeychainWrapper::setBackend(std::make_shared<FileKeychainBackend>(path));
        // Covers both the read and the save that follow, so the count of 1 at the end means that
        // meeting the damage twice still logs it once.
        test::LogCapture log;
        const auto read = KeychainWrapper::read(KeychainKey::serviceCredential);
        QVERIFY(!read);
        QCOMPARE(read.error().kind, KeychainError::Kind::readFailed);
        // The error carries the path, so a caller can name the file without knowing which backend
        // failed.
        QCOMPARE(read.error().damagedFile, path);
        // A save must not replace a file it could not read.
        QVERIFY(!KeychainWrapper::save(KeychainKey::serviceCredential, QStringLiteral("x")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("{not json"));
        // The log names the file and why nothing of it can be used, once.
        QCOMPARE(log.count(QStringLiteral("the private file %1 is damaged").arg(path)), 1);
    }

    // Behind the Secret Service, as the application has it, the damaged file
    // is named too when a read reaches it: with the service locked, and
    // with the service answering but without the item.
    void damagedFileIsNamedBehindTheSecretService_data()
    {
        QTest::addColumn<int>("serviceStatus");
        QTest::newRow("service locked") << KeychainBackend::kServiceUnavailable;
        // Status 0 refuses nothing: the service answers that it has no such item, and the search
        // moves on to the file.
        QTest::newRow("service without the item") << 0;
    }
    void damagedFileIsNamedBehindTheSecretService()
    {
        QFETCH(int, serviceStatus);
        test::TempHome home;
        const QString path = home.writeFile(QStringLiteral(".local/share/Quimo/Keychain/items.json"), "{not json");
        auto service = std::make_shared<MemoryKeychainBackend>();
        service->setFailure(Op::copyMatching, serviceStatus);
        KeychainWrapper::setBackend(std::make_shared<FallbackKeychainBackend>(service, std::make_shared<FileKeychainBackend>(path)));
        const auto read = KeychainWrapper::read(KeychainKey::serviceCredential);
        QVERIFY(!read);
        // The status has to be the file's own. Passing on the service's answer would report a
        // locked service or a missing item and hide the damage.
        QCOMPARE(read.error().status, KeychainBackend::kDamagedFile);
        QCOMPARE(read.error().damagedFile, path);
    }

    // The private file on a disk without room for its next form: the save
    // fails, and what the file held (the credential, the device key beside
    // it) stays as it was.
    void fullDiskKeepsTheItemsFile()
    {
        if (!test::enterOwnMountNamespace())
            QSKIP("this process may not mount file systems (a small full disk needs root or CAP_SYS_ADMIN)");
        test::TempHome home;
        const QString folder = home.home() + QStringLiteral("/.local/share/Quimo/Keychain");
        // Declared after home and so destroyed before it; the other way round, the home would be
        // torn down while the mount object was still alive.
        test::ScopedMounts mounts;
        // A small size makes the disk quick to fill, and the mode gives the mounted folder the
        // same private permissions the file test expects.
        QVERIFY(mounts.tmpfs(folder, "quimo-keychain", "64k,mode=0700"));
        const QString path = folder + QStringLiteral("/items.json");
        KeychainWrapper::setBackend(std::make_shared<FileKeychainBackend>(path));
        // Saved while there is still room, so that the failing save has something to lose.
        QVERIFY(KeychainWrapper::save(KeychainKey::serviceCredential, QStringLiteral("s3cret")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        // Closed so that the later open goes by path again and would see a file put in this one's
        // place.
        f.close();
        QVERIFY(test::ScopedMounts::fillUp(folder));
        test::LogCapture log;
        // A different key, so the file's next form would have to hold two items instead of one.
        QVERIFY(!KeychainWrapper::save(KeychainKey::lastSeenVersion, QStringLiteral("1.2.3")));
        QVERIFY(log.contains(QStringLiteral("it is left as it was")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        // Equal bytes show the file is intact; this shows the backend still serves from it after
        // the failed save.
        QCOMPARE(KeychainWrapper::read(KeychainKey::serviceCredential).value(), std::optional(QStringLiteral("s3cret")));
    }

    void missingOrLockedServiceFallsBackToFile()
    {
        test::TempHome home;
        test::LogCapture log;
        auto unavailable = std::make_shared<MemoryKeychainBackend>();
        // All four operations have to refuse. With add left working, for example, the in-memory
        // service could take the credential and the file would not be needed.
        for (Op op : {Op::copyMatching, Op::update, Op::add, Op::remove})
            unavailable->setFailure(op, KeychainBackend::kServiceUnavailable);
        const QString path = home.home() + QStringLiteral("/.local/share/Quimo/Keychain/items.json");
        auto fallback = std::make_shared<FallbackKeychainBackend>(unavailable, std::make_shared<FileKeychainBackend>(path));
        KeychainWrapper::setBackend(fallback);

        QVERIFY(KeychainWrapper::save(KeychainKey::serviceCredential, QStringLiteral("token-value")));
        QCOMPARE(KeychainWrapper::read(KeychainKey::serviceCredential).value(), std::optional(QStringLiteral("token-value")));
        QVERIFY(fallback->usingFallback());
        QVERIFY(QFile::exists(path));
        // The save and the read both met the refusing service, yet the notice appears once.
        QCOMPARE(log.count(QStringLiteral("[Quimo] Keychain: no unlocked Secret Service answered")), 1);
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QStringLiteral("token-value")), "the credential reached a log line");
    }

    // The Secret Service is reached through a module loaded on first use. On
    // the tests' private bus no service answers: the backend says so, which
    // is what sends the keychain to its file, and the module itself loaded.
    void secretServiceModuleLoadsOnFirstUse()
    {
        test::LogCapture log;
        SecretServiceKeychainBackend secrets;
        // With a service answering, the statuses below would not hold, and the add would write
        // into the user's own keychain.
        if (secrets.isAvailable())
            QSKIP("an unlocked Secret Service answers here");
        QByteArray data;
        QCOMPARE(secrets.copyMatching(QStringLiteral("app.quimo"), versionAccount(), data),
                 KeychainBackend::kServiceUnavailable);
        QCOMPARE(secrets.add(QStringLiteral("app.quimo"), versionAccount(), "1.0"), KeychainBackend::kServiceUnavailable);
        QCOMPARE(log.count(QStringLiteral("could not be loaded")), 0);
    }

    void itemsSavedWhileTheServiceWasAwayAreStillFound()
    {
        test::TempHome home;
        const QString path = home.home() + QStringLiteral("/.local/share/Quimo/Keychain/items.json");
        auto file = std::make_shared<FileKeychainBackend>(path);
        // Planted directly in the file while the service is empty but willing, so the read has to
        // go on to the file after a plain "not found", not just after a refusal.
        file->add(KeychainWrapper::kService, versionAccount(), "0.9");
        auto service = std::make_shared<MemoryKeychainBackend>();
        KeychainWrapper::setBackend(std::make_shared<FallbackKeychainBackend>(service, file));
        QCOMPARE(KeychainWrapper::read(KeychainKey::lastSeenVersion).value(), std::optional(QStringLiteral("0.9")));
        // The removal has to reach the file as well. Clearing the service alone would let the next
        // read find 0.9 again.
        QVERIFY(KeychainWrapper::remove(KeychainKey::lastSeenVersion));
        QCOMPARE(KeychainWrapper::read(KeychainKey::lastSeenVersion).value(), std::optional<QString>());
    }

    // A value saved to the file while the service was locked must not outlive a
    // later save to the service: otherwise the next locked session serves the
    // replaced (perhaps revoked) value again.
    void savingToTheServiceRetiresTheFileCopy_data()
    {
        // Decides how the save ends at the service: without the item the update finds nothing and
        // an add follows, with it the update replaces "older". Both ways have to clear the file's
        // copy.
        QTest::addColumn<bool>("serviceHadItem");
        QTest::newRow("service gets a new item") << false;
        QTest::newRow("service item is updated") << true;
    }

    void savingToTheServiceRetiresTheFileCopy()
    {
        QFETCH(bool, serviceHadItem);
        test::TempHome home;
        const QString path = home.home() + QStringLiteral("/.local/share/Quimo/Keychain/items.json");
        auto file = std::make_shared<FileKeychainBackend>(path);
        QCOMPARE(file->add(KeychainWrapper::kService, credentialAccount(), "revoked"), KeychainBackend::kSuccess);
        // A second item in the file, to show that retiring the credential takes out that one entry
        // and not the whole file.
        QCOMPARE(file->add(KeychainWrapper::kService, versionAccount(), "0.9"), KeychainBackend::kSuccess);
        auto service = std::make_shared<MemoryKeychainBackend>();
        if (serviceHadItem)
            service->putRaw(KeychainWrapper::kService, credentialAccount(), "older");
        KeychainWrapper::setBackend(std::make_shared<FallbackKeychainBackend>(service, file));

        QVERIFY(KeychainWrapper::save(KeychainKey::serviceCredential, QStringLiteral("fresh")));
        QCOMPARE(KeychainWrapper::read(KeychainKey::serviceCredential).value(), std::optional(QStringLiteral("fresh")));
        QByteArray data;
        // Asked of the file directly: through the fallback the service would answer "fresh" and
        // hide a leftover copy.
        QCOMPARE(file->copyMatching(KeychainWrapper::kService, credentialAccount(), data), KeychainBackend::kItemNotFound);
        QCOMPARE(file->copyMatching(KeychainWrapper::kService, versionAccount(), data), KeychainBackend::kSuccess);

        // A later session finds the service locked: the revoked value is gone.
        auto locked = std::make_shared<MemoryKeychainBackend>();
        for (Op op : {Op::copyMatching, Op::update, Op::add, Op::remove})
            locked->setFailure(op, KeychainBackend::kServiceUnavailable);
        // The same file behind a service that refuses everything, so what is read from here on can
        // come from the file alone.
        KeychainWrapper::setBackend(std::make_shared<FallbackKeychainBackend>(locked, file));
        QCOMPARE(KeychainWrapper::read(KeychainKey::serviceCredential).value(), std::optional<QString>());
        // Proves that the file is still consulted, so the empty credential above is a real
        // absence.
        QCOMPARE(KeychainWrapper::read(KeychainKey::lastSeenVersion).value(), std::optional(QStringLiteral("0.9")));
    }
};

// Runs without a GUI application, so no display is needed. The moc include has to follow the class
// because Q_OBJECT is used in a source file.
QTEST_GUILESS_MAIN(TestKeychain)
#include "tst_keychain.moc"
