/*
 * Checks how SettingsManager reads, writes and announces settings, with the shared UserDefaults in
 * a temporary home and a keychain in memory. Tests of reading put a raw value into the defaults
 * before they construct a manager, since that is when values are loaded; tests of writing call
 * setters and look at the defaults behind them, or open a second UserDefaults on the same path to
 * see what reached the disk. Folder tests set the next pick, run the coroutine to its end and
 * compare lists, grants and bookmarks.
 */
#include "store/SettingsManager.h"

#include "core/KeychainWrapper.h"
#include "core/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace quimo;

namespace {

// Stands in for the file-access layer: the folder the "user" picks is set by
// the test, and every call is recorded.
class FakeFolderAccess : public SettingsFolderAccess
{
public:
    // Left empty, it makes pickFolder answer as a cancelled picker does. It is not cleared after a
    // pick, so a test sets it again before each one that should differ.
    std::optional<QString> nextPick;
    QStringList grants;
    int refreshes = 0;

    // Returns without suspending, so QCoro::waitFor on the manager's add methods does not depend
    // on any dialog.
    QCoro::Task<std::optional<QString>> pickFolder() override { co_return nextPick; }
    std::expected<QString, QString> approvableFolder(const QString &path) override { return path; }
    void recordGrant(const QString &path, UserDefaults &) override { grants.append(path); }
    // A predictable key and, from makeBookmark, the path's own bytes as the value let a test work
    // out the exact defaults entry that a picked folder should leave or lose.
    QString bookmarkKey(const QString &path) override { return QStringLiteral("bookmark:") + path; }
    std::optional<QByteArray> makeBookmark(const QString &resolvedPath) override { return resolvedPath.toUtf8(); }
    void refreshFileAccess() override { ++refreshes; }
};

QByteArray jsonList(const QStringList &list)
{
    // Starts from an explicit array because a default json value is null: an empty list has to
    // give "[]", which one inbox test relies on.
    json array = json::array();
    for (const QString &s : list)
        array.push_back(s.toStdString());
    return QByteArray::fromStdString(array.dump());
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;
    // The wrapper gets the same object, so a test can make single keychain operations fail through
    // this pointer while the manager is using it.
    std::shared_ptr<MemoryKeychainBackend> keychain;

    // The same process-wide object that VocabularyEntry::loadFromDefaults reads when called
    // without an argument, so values stored here are visible to it too.
    UserDefaults &defaults() { return UserDefaults::standard(); }

private slots:
    // Qt Test runs this before every test function and again before every data row, so each row
    // starts with empty defaults and an empty keychain. It does not run before the _data
    // functions, which therefore cannot use home.
    void init()
    {
        home = std::make_unique<test::TempHome>();
        keychain = std::make_shared<MemoryKeychainBackend>();
        KeychainWrapper::setBackend(keychain);
    }
    // Runs after a failed test as well, so a keychain that was told to fail is not left in place
    // for the next one.
    void cleanup()
    {
        KeychainWrapper::setBackend(nullptr);
        home.reset();
    }

    void freshInstallDefaults()
    {
        SettingsManager s(defaults());
        QVERIFY(!s.macAndDrivesAccess());
        QVERIFY(s.accessExclusions().empty());
        QVERIFY(s.approvedFolders().isEmpty());
        // The inbox list starts with one entry while the approved folders start empty, so a new
        // installation watches Downloads without any folder being approved.
        QCOMPARE(s.inboxPaths(), QStringList{QStringLiteral("~/Downloads")});
        QCOMPARE(s.vaultRetentionDays(), 7);
        QCOMPARE(s.stashLifeDays(), 7);
        QVERIFY(!s.fileContentAccessEnabled());
        QVERIFY(s.fileContentDoNotReadPaths().isEmpty());
        QCOMPARE(s.userName(), QString());
        QVERIFY(!s.onboardingComplete());
        QVERIFY(s.renameOnArrivalEnabled());
        QVERIFY(s.hotkeyEnabled());
        QCOMPARE(s.hotkeyModifiers(), quint32(0x100000));
        QCOMPARE(s.hotkeyKeyCode(), quint16(42));
        QCOMPARE(s.hotkeyDisplayString(), QStringLiteral("⌘\\"));
        QVERIFY(!s.lastSeenVersion().has_value());

        // The seeded vocabulary is there for every reader at once, in its
        // stored form.
        QCOMPARE(s.voiceVocabulary().size(), size_t(1));
        QCOMPARE(s.voiceVocabulary().front().target, QStringLiteral("Quimo"));
        QCOMPARE(s.voiceVocabulary().front().variants.size(), 6);
        // Loading already puts the seeded list into the shared defaults in memory, so a reader
        // that never sees the manager gets the same entries. That is also the one key the last
        // check allows.
        QCOMPARE(VocabularyEntry::loadFromDefaults(), s.voiceVocabulary());
        // Nothing else is written by loading.
        QCOMPARE(defaults().keys(), QStringList{QStringLiteral("voiceVocabulary")});
    }

    // A first launch's vocabulary is not written while loading (that is
    // before the first frame); it reaches the disk by each later route, and a
    // user's own list set meanwhile is what stays.
    void seededVocabularyIsSavedLaterAndNeverOverAUsersList_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("userEdits");
        QTest::newRow("saved after the first frame") << "save" << false;
        QTest::newRow("settings closed first") << "close" << false;
        QTest::newRow("another setting written") << "write" << false;
        QTest::newRow("user's list, then saved") << "save" << true;
        QTest::newRow("user's list, then closed") << "close" << true;
    }

    void seededVocabularyIsSavedLaterAndNeverOverAUsersList()
    {
        QFETCH(QString, route);
        QFETCH(bool, userEdits);
        // The path is kept so that a second UserDefaults can read the file itself. The shared
        // object would show the seeded list even while nothing has been saved.
        const QString path = defaults().filePath();
        auto s = std::make_unique<SettingsManager>(defaults());
        QVERIFY(!UserDefaults(path).contains(VocabularyEntry::kDefaultsKey));
        std::vector<VocabularyEntry> expected = s->voiceVocabulary();
        // The list set here takes the place of the seeded one before any route runs. A later save
        // that still held the seed would write it over the user's list, which the two "user's
        // list" rows would catch.
        if (userEdits) {
            expected = {VocabularyEntry{QUuid::createUuid(), QStringLiteral("Ondine"), {QStringLiteral("On dean")}}};
            s->setVoiceVocabulary(expected);
        }
        // The three ways to disk are an explicit save, the destruction of the manager, and the
        // writing of an unrelated setting, which must carry the waiting vocabulary along with it.
        if (route == QLatin1String("save"))
            s->saveSeededDefaults();
        else if (route == QLatin1String("close"))
            s.reset();
        else
            s->setUserName(QStringLiteral("Ada"));
        QCOMPARE(VocabularyEntry::loadFrom(UserDefaults(path)), expected);
        // The manager is gone on the "close" route, so only the file can be compared there.
        if (s)
            QCOMPARE(s->voiceVocabulary(), expected);
    }

    // Each row stores one raw value and names the property that should show the fallback. Key and
    // property are separate columns because they differ for some settings, such as inboxPath and
    // inboxPaths.
    void storedValuesOfAnotherTypeCountAsAbsent_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("expected");
        // Numbers are not parsed out of text: "30" gives the default of 7 and not 30.
        QTest::newRow("retention as text") << "vaultRetentionDays" << QVariant("30") << "vaultRetentionDays" << QVariant(7);
        QTest::newRow("retention as double") << "vaultRetentionDays" << QVariant(3.5) << "vaultRetentionDays" << QVariant(7);
        // A variant holding true converts to the integer 1, so reading it without a look at its
        // type would give a stash life of one day.
        QTest::newRow("stash life as Boolean") << "stashLifeDays" << QVariant(true) << "stashLifeDays" << QVariant(7);
        // The key code is 16 bits wide. Cutting 70000 down to that would give 70000 - 65536 =
        // 4464, a valid number for the wrong key, so the default 42 is used instead.
        QTest::newRow("key code beyond 16 bits") << "hotkeyKeyCode" << QVariant(70000) << "hotkeyKeyCode" << QVariant(42);
        QTest::newRow("negative modifiers") << "hotkeyModifiers" << QVariant(-1) << "hotkeyModifiers" << QVariant(0x100000);
        QTest::newRow("name as number") << "userName" << QVariant(5) << "userName" << QVariant(QString());
        QTest::newRow("broad access as yes") << "quimo.fileAccess.macAndDrives" << QVariant("yes") << "macAndDrivesAccess" << QVariant(false);
        // Of the numbers only the integers 0 and 1 count as a Boolean; 2, the double 1.0 and the
        // text "1" fall back to the default. The accepted spellings are in
        // booleansReadAsAHandEditedFileSpellsThem.
        QTest::newRow("Boolean as 2") << "onboardingComplete" << QVariant(2) << "onboardingComplete" << QVariant(false);
        QTest::newRow("Boolean as 1.0") << "onboardingComplete" << QVariant(1.0) << "onboardingComplete" << QVariant(false);
        QTest::newRow("Boolean as text 1") << "onboardingComplete" << QVariant("1") << "onboardingComplete" << QVariant(false);
        QTest::newRow("inbox as plain path") << "inboxPath" << QVariant("/media/Inbox") << "inboxPaths" << QVariant(QStringList{"/media/Inbox"});
        QTest::newRow("inbox as empty text") << "inboxPath" << QVariant("") << "inboxPaths" << QVariant(QStringList{"~/Downloads"});
        // An empty array is a real list with nothing in it, so it stays empty. The empty text
        // above is no list and gives the default Downloads.
        QTest::newRow("inbox as empty JSON array") << "inboxPath" << QVariant(jsonList({})) << "inboxPaths" << QVariant(QStringList());
        QTest::newRow("inbox as number") << "inboxPath" << QVariant(3) << "inboxPaths" << QVariant(QStringList{"~/Downloads"});
        QTest::newRow("inbox as plain array") << "inboxPath" << QVariant(QStringList{"~/In", "/media/B"}) << "inboxPaths" << QVariant(QStringList{"~/In", "/media/B"});
        QTest::newRow("inbox as broken data") << "inboxPath" << QVariant(QByteArray("[\"~/In\",")) << "inboxPaths" << QVariant(QStringList{"~/Downloads"});
        // One entry of the wrong type rejects the whole inbox list. The approved folders behave
        // differently: there the texts are kept and the rest is reported.
        QTest::newRow("inbox list holding a number") << "inboxPath" << QVariant(QByteArray("[\"~/In\",1]")) << "inboxPaths" << QVariant(QStringList{"~/Downloads"});
    }

    void storedValuesOfAnotherTypeCountAsAbsent()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, property);
        QFETCH(QVariant, expected);
        defaults().setValue(key, stored);
        SettingsManager s(defaults());
        QVariant actual = s.property(property.toUtf8().constData());
        // The hotkey properties are unsigned and come out of property() as other types than int.
        // Without the conversion QCOMPARE would see two variants of different type and fail on
        // equal numbers.
        if (expected.metaType().id() == QMetaType::Int)
            actual = actual.toInt();
        QCOMPARE(actual, expected);
        // Loading leaves the stored value alone.
        QCOMPARE(defaults().value(key).metaType(), stored.metaType().id() == QMetaType::Int
                                                        ? QMetaType::fromType<qint64>()
                                                        : (stored.metaType().id() == QMetaType::QStringList
                                                               ? QMetaType::fromType<QVariantList>()
                                                               : stored.metaType()));
    }

    // A Boolean edited by hand is read as the file spells it, and stays so
    // spelled until it is set: an onboarded person whose file says "true" is
    // not sent back to the first run.
    void booleansReadAsAHandEditedFileSpellsThem_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("property");
        QTest::addColumn<bool>("expected");
        QTest::newRow("onboarded as text") << "onboardingComplete" << QVariant("true") << "onboardingComplete" << true;
        QTest::newRow("onboarded as capitals with blanks") << "onboardingComplete" << QVariant(" TRUE ") << "onboardingComplete" << true;
        QTest::newRow("onboarded as 1") << "onboardingComplete" << QVariant(1) << "onboardingComplete" << true;
        // The default here is true, so false can only come from the stored text. A row expecting
        // true would pass even if the value were ignored.
        QTest::newRow("rename off as text") << "renameOnArrivalEnabled" << QVariant("false") << "renameOnArrivalEnabled" << false;
        QTest::newRow("shortcut off as 0") << "hotkeyEnabled" << QVariant(0) << "hotkeyEnabled" << false;
        QTest::newRow("whole computer as text") << "quimo.fileAccess.macAndDrives" << QVariant("True") << "macAndDrivesAccess" << true;
        QTest::newRow("content reading as 1") << "fileContentAccessEnabled" << QVariant(1) << "fileContentAccessEnabled" << true;
    }

    void booleansReadAsAHandEditedFileSpellsThem()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, property);
        QFETCH(bool, expected);
        defaults().setValue(key, stored);
        // Read back after storing, because the defaults may hold the value in a wider type than
        // the one passed in; an int 1 becomes a qint64.
        const QVariant kept = defaults().value(key);
        SettingsManager s(defaults());
        QCOMPARE(s.property(property.toUtf8().constData()).toBool(), expected);
        // Writing another setting saves the file again. The hand-edited spelling must survive that
        // and not be rewritten as a proper Boolean.
        s.setUserName(QStringLiteral("Ada"));
        QCOMPARE(defaults().value(key), kept);
    }

    // The approved folders edited by hand into another form: what is a list
    // of folders is read (the texts of a list with other entries too), and
    // what is not is said, with its key in the log, and kept in the file as
    // it is while other settings are saved.
    void approvedFoldersAsAHandEditedFileHoldsThem_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("unread");
        QTest::newRow("JSON data") << QVariant(jsonList({"~/Docs"})) << QStringList{"~/Docs"} << QString();
        QTest::newRow("plain array") << QVariant(QStringList{"~/A", "/media/B"}) << QStringList{"~/A", "/media/B"} << QString();
        QTest::newRow("one path as text") << QVariant("~/Documents") << QStringList{"~/Documents"} << QString();
        // Text that holds a JSON list is taken as that list and not as one path with a strange
        // name; the same text with the list cut short is reported and not read as a path either.
        QTest::newRow("text holding a list") << QVariant(R"(["~/A", "/media/B"])") << QStringList{"~/A", "/media/B"} << QString();
        QTest::newRow("empty text") << QVariant("  ") << QStringList() << "an empty text";
        QTest::newRow("text holding a broken list") << QVariant(R"(["~/A",)") << QStringList() << "a text that is not a list of folders";
        QTest::newRow("number") << QVariant(3) << QStringList() << "a number";
        QTest::newRow("Boolean") << QVariant(true) << QStringList() << "true or false";
        QTest::newRow("dictionary") << QVariant(QVariantMap{{"folder", "~/A"}}) << QStringList() << "a dictionary";
        QTest::newRow("broken data") << QVariant(QByteArray(R"(["~/A",)")) << QStringList() << "data that is not a list of texts";
        QTest::newRow("data holding an object") << QVariant(QByteArray(R"({"folder":"~/A"})")) << QStringList()
                                               << "data that is not a list of texts";
        QTest::newRow("list holding a number") << QVariant(QVariantList{"~/A", 1, "/media/B"}) << QStringList{"~/A", "/media/B"}
                                              << "an entry that is not a text";
        // The number and the null both count, which gives "2 entries" and the plural wording; a
        // single bad entry has a wording of its own in the row above.
        QTest::newRow("data holding numbers") << QVariant(QByteArray(R"(["~/A",1,null])")) << QStringList{"~/A"}
                                             << "2 entries that are not texts";
        QTest::newRow("list of numbers only") << QVariant(QVariantList{1, 2}) << QStringList() << "2 entries that are not texts";
    }

    void approvedFoldersAsAHandEditedFileHoldsThem()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, expected);
        QFETCH(QString, unread);
        defaults().setValue(QStringLiteral("approvedFolders"), stored);
        const QVariant kept = defaults().value(QStringLiteral("approvedFolders"));
        // The capture has to exist before the manager, since the message about unread folders is
        // logged while the settings load.
        test::LogCapture log;
        SettingsManager s(defaults());
        QCOMPARE(s.approvedFolders(), expected);
        QCOMPARE(s.approvedFoldersUnread(), unread);
        // Exactly one line names both the key and the file, and a value that was fully understood
        // logs nothing.
        QCOMPARE(log.count(QStringLiteral("\"approvedFolders\" in ") + defaults().filePath()), unread.isEmpty() ? 0 : 1);
        s.setUserName(QStringLiteral("Ada"));
        QVERIFY(defaults().lastWriteSucceeded());
        // Opened anew from the file, so the comparison shows what was written to disk and not what
        // the shared object holds in memory. The check above makes sure that the write itself went
        // through.
        UserDefaults reread(defaults().filePath());
        QCOMPARE(reread.value(QStringLiteral("approvedFolders")), kept);
        // The person's own list replaces it, and reads back whole.
        s.setApprovedFolders({QStringLiteral("~/Music")});
        QCOMPARE(SettingsManager::readPaths(defaults(), QStringLiteral("approvedFolders")).paths, QStringList{"~/Music"});
        QCOMPARE(SettingsManager::readPaths(defaults(), QStringLiteral("approvedFolders")).unread, QString());
    }

    // Day counts are used clamped to one day .. a hundred years, whatever
    // integer the defaults file holds; the stored value stays as it is.
    void storedDayCountsAreClamped_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<int>("expected");
        // Both settings follow the same limits, so the five cases are run for each key. The
        // property has the same name as the key here, which lets the test use one string for both.
        for (const char *key : {"vaultRetentionDays", "stashLifeDays"}) {
            const QString k = QString::fromLatin1(key);
            QTest::addRow("%s zero", key) << k << qint64(0) << 1;
            QTest::addRow("%s negative", key) << k << qint64(-5) << 1;
            QTest::addRow("%s largest int", key) << k << qint64(std::numeric_limits<int>::max()) << 36'500;
            // The limit has to be applied to the 64-bit value. Narrowed to 32 bits first,
            // 1,000,000,000,000 becomes -727,379,968, which would be clamped to 1 day and not to
            // 36,500.
            QTest::addRow("%s beyond int", key) << k << qint64(1'000'000'000'000) << 36'500;
            QTest::addRow("%s in range", key) << k << qint64(30) << 30;
        }
    }

    void storedDayCountsAreClamped()
    {
        QFETCH(QString, key);
        QFETCH(qint64, stored);
        QFETCH(int, expected);
        defaults().setValue(key, stored);
        SettingsManager s(defaults());
        QCOMPARE(s.property(key.toUtf8().constData()).toInt(), expected);
        // The clamped number is used but never written back by loading: a stored -5 is still -5
        // while the property says 1.
        QCOMPARE(defaults().integerValue(key, 0), stored);
    }

    // Sets values through one manager, checks their raw form in the defaults, then reads them
    // through a second manager. The raw checks matter because other code reads these keys, and a
    // change of type would go unnoticed by a plain round trip.
    void writesKeepTheSharedStoredForms()
    {
        {
            // The block destroys the manager before anything is checked, so what it would only
            // save on closing is included.
            SettingsManager s(defaults());
            s.setMacAndDrivesAccess(true);
            s.setAccessExclusions({FileAccessExclusion{QStringLiteral("/media/x"), QStringLiteral("UUID-1"), QStringLiteral("sub")}});
            s.setApprovedFolders({QStringLiteral("~/Documents"), QStringLiteral("/srv/shared")});
            s.setInboxPaths({QStringLiteral("~/Downloads"), QStringLiteral("~/Inbox")});
            s.setVaultRetentionDays(30);
            s.setFileContentAccessEnabled(true);
            s.setFileContentDoNotReadPaths({QStringLiteral("~/Private")});
            s.setUserName(QStringLiteral("Ada"));
            s.setAboutText(QStringLiteral("Writes papers"));
            s.setOnboardingComplete(true);
            s.setHotkeyModifiers(SettingsManager::kControlFlag | SettingsManager::kShiftFlag);
            s.setHotkeyKeyCode(49);
            s.setStashLifeDays(3);
        }
        UserDefaults &d = defaults();
        QCOMPARE(d.value("quimo.fileAccess.macAndDrives"), QVariant(true));
        // Lists of paths are stored as the bytes of a JSON array and not as a native list,
        // although the manager can read both.
        QCOMPARE(d.value("approvedFolders").metaType().id(), int(QMetaType::QByteArray));
        QCOMPARE(d.dataValue("approvedFolders"), jsonList({"~/Documents", "/srv/shared"}));
        QCOMPARE(d.dataValue("inboxPath"), jsonList({"~/Downloads", "~/Inbox"}));
        QCOMPARE(d.dataValue("fileContentDoNotReadPaths"), jsonList({"~/Private"}));
        QCOMPARE(d.value("vaultRetentionDays"), QVariant(qint64(30)));
        // Control 0x40000 and Shift 0x20000 combine to 0x60000, and integers are held as qint64
        // whatever the width of the property.
        QCOMPARE(d.value("hotkeyModifiers"), QVariant(qint64(0x60000)));
        QCOMPARE(d.value("hotkeyKeyCode"), QVariant(qint64(49)));
        QCOMPARE(d.value("userName"), QVariant(QStringLiteral("Ada")));
        // Parsed before comparing, so the order of the keys inside the object does not matter.
        const json exclusions = json::parse(d.dataValue("quimo.fileAccess.exclusions").toStdString());
        QVERIFY(exclusions == json::parse(R"([{"path":"/media/x","volumeID":"UUID-1","relativePath":"sub"}])"));

        SettingsManager reloaded(d);
        QCOMPARE(reloaded.approvedFolders(), (QStringList{"~/Documents", "/srv/shared"}));
        QCOMPARE(reloaded.accessExclusions().size(), size_t(1));
        QCOMPARE(reloaded.hotkeyDisplayString(), QStringLiteral("⌃⇧Space"));
        QCOMPARE(reloaded.stashLifeDays(), 3);
        QVERIFY(reloaded.onboardingComplete());
    }

    void observersHearOnlyRealChangesButEveryAssignmentWrites()
    {
        FakeFolderAccess access;
        SettingsManager s(defaults(), &access);
        int contentCallbacks = 0;
        s.onContentAccessChanged = [&] { ++contentCallbacks; };
        QSignalSpy folders(&s, &SettingsManager::approvedFoldersChanged);
        QSignalSpy broad(&s, &SettingsManager::macAndDrivesAccessChanged);
        QSignalSpy retention(&s, &SettingsManager::vaultRetentionDaysChanged);
        QSignalSpy writes(&defaults(), &UserDefaults::changed);

        // Each of these six calls assigns the value that a fresh manager already has. No change
        // signal may come, yet all six write to the defaults.
        s.setApprovedFolders({});
        s.setMacAndDrivesAccess(false);
        s.setVaultRetentionDays(7);
        s.setFileContentAccessEnabled(false);
        s.setFileContentDoNotReadPaths({});
        s.setAccessExclusions({});
        QCOMPARE(folders.count() + broad.count() + retention.count(), 0);
        QCOMPARE(writes.count(), 6);
        // Five of the six assignments reach the content callback although no value changed, so a
        // listener must cope with being called for nothing. The signals below are the ones to use
        // for real changes.
        QCOMPARE(contentCallbacks, 5);
        QCOMPARE(access.refreshes, 1);

        s.setApprovedFolders({QStringLiteral("~/A")});
        s.setVaultRetentionDays(8);
        QCOMPARE(folders.count(), 1);
        QCOMPARE(retention.count(), 1);
    }

    void hotkeyText_data()
    {
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default") << quint32(0x100000) << 42 << QStringLiteral("⌘\\");
        // The symbols come in a fixed order, ⌃ ⌥ ⇧ ⌘, whatever the numeric order of the flags;
        // here Shift has the lowest bit and is printed third.
        QTest::newRow("all four") << quint32(0x40000 | 0x80000 | 0x20000 | 0x100000) << 49 << QStringLiteral("⌃⌥⇧⌘Space");
        // Only the four modifier flags are shown and other bits are dropped. Key code 0 is the
        // letter A, so zero must not be treated as "no key".
        QTest::newRow("other bits ignored") << quint32(0x100000 | 0x1 | 0x800000) << 0 << QStringLiteral("⌘A");
        QTest::newRow("code not in table") << quint32(0) << 52 << QStringLiteral("?");
        // 10 is a gap between codes that are known, so the lookup cannot assume an unbroken range.
        // The modifier is still printed in front of the question mark.
        QTest::newRow("code 10") << quint32(0x20000) << 10 << QStringLiteral("⇧?");
        QTest::newRow("escape") << quint32(0) << 53 << QStringLiteral("⎋");
        QTest::newRow("grave") << quint32(0x80000) << 50 << QStringLiteral("⌥`");
    }

    void hotkeyText()
    {
        QFETCH(quint32, modifiers);
        QFETCH(int, keyCode);
        QFETCH(QString, expected);
        SettingsManager s(defaults());
        s.setHotkeyModifiers(modifiers);
        s.setHotkeyKeyCode(quint16(keyCode));
        QCOMPARE(s.hotkeyDisplayString(), expected);
    }

    void approvingAParentReplacesTheFoldersInsideIt()
    {
        FakeFolderAccess access;
        SettingsManager s(defaults(), &access);
        const QString h = home->home();
        QDir().mkpath(h + "/Work/A");
        QDir().mkpath(h + "/Work/B");
        s.setApprovedFolders({"~/Other", "~/Work/A", "~/Work/B"});
        // The list holds the tilde form while bookmarks are keyed by the absolute path, so
        // removing a folder has to expand it before its bookmark can be found.
        defaults().setValue("bookmark:" + h + "/Work/A", QByteArray("a"));
        defaults().setValue("bookmark:" + h + "/Work/B", QByteArray("b"));
        int callbacks = 0;
        // Installed after the setup, because setApprovedFolders calls it as well and would spoil
        // the count.
        s.onContentAccessChanged = [&] { ++callbacks; };

        access.nextPick = h + "/Work";
        QCoro::waitFor(s.addApprovedFolder());
        // The folders inside Work go and Work is put at the end; ~/Other is not inside it and
        // keeps its place.
        QCOMPARE(s.approvedFolders(), (QStringList{"~/Other", "~/Work"}));
        // Three entries change, A and B out and Work in, and three callbacks come: the replacement
        // is not announced as a single step.
        QCOMPARE(callbacks, 3);
        QVERIFY(!defaults().contains("bookmark:" + h + "/Work/A"));
        QVERIFY(!defaults().contains("bookmark:" + h + "/Work/B"));
        QCOMPARE(defaults().dataValue("bookmark:" + h + "/Work"), (h + "/Work").toUtf8());
        QCOMPARE(access.grants, QStringList{h + "/Work"});
    }

    // Every stored form here covers the picked folder, so the list must stay exactly as it was
    // written, trailing slashes and absolute path included.
    void approvingWhatIsAlreadyCoveredChangesNothing_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("picked"); // relative to home
        QTest::newRow("same folder") << "~/Docs" << "Docs";
        QTest::newRow("stored with trailing slashes") << "~/Docs//" << "Docs";
        // The placeholder is filled in by the test, because this function runs before init has
        // made a home to name.
        QTest::newRow("stored absolute") << "%HOME%/Docs" << "Docs";
        QTest::newRow("inside an approved folder") << "~/Docs" << "Docs/Inner";
        // The root already ends in a slash, so a check that adds one to the approved path and
        // looks for "//" would miss each folder inside it.
        QTest::newRow("inside the approved root") << "/" << "Docs";
    }

    void approvingWhatIsAlreadyCoveredChangesNothing()
    {
        QFETCH(QString, stored);
        QFETCH(QString, picked);
        stored.replace("%HOME%", home->home());
        QDir().mkpath(home->home() + "/" + picked);
        FakeFolderAccess access;
        SettingsManager s(defaults(), &access);
        s.setApprovedFolders({stored});
        int callbacks = 0;
        s.onContentAccessChanged = [&] { ++callbacks; };
        access.nextPick = home->home() + "/" + picked;
        QCoro::waitFor(s.addApprovedFolder());
        QCOMPARE(s.approvedFolders(), QStringList{stored});
        QCOMPARE(callbacks, 0);
        // The grant and the bookmark are still recorded.
        QCOMPARE(access.grants.size(), 1);
        QVERIFY(defaults().contains("bookmark:" + home->home() + "/" + picked));
    }

    // One stored folder is under the home and written with a tilde, the other is outside it; both
    // lie inside "/" and have to give way to it.
    void approvingTheRootReplacesEverythingInsideIt()
    {
        FakeFolderAccess access;
        SettingsManager s(defaults(), &access);
        s.setApprovedFolders({"~/Work", "/media/Disk"});
        access.nextPick = QStringLiteral("/");
        QCoro::waitFor(s.addApprovedFolder());
        QCOMPARE(s.approvedFolders(), QStringList{"/"});
    }

    // nextPick was never set, so both pickers return nothing. Neither list may change and no grant
    // may be recorded.
    void cancelledPickerChangesNothing()
    {
        FakeFolderAccess access;
        SettingsManager s(defaults(), &access);
        QCoro::waitFor(s.addApprovedFolder());
        QCoro::waitFor(s.addInboxPath());
        QVERIFY(s.approvedFolders().isEmpty());
        QCOMPARE(s.inboxPaths(), QStringList{"~/Downloads"});
        QVERIFY(access.grants.isEmpty());
    }

    // Removing the only entry is ignored, so neither list can be emptied this way. An index past
    // the end or below zero is ignored too, which lets a caller pass a row number that is no
    // longer valid.
    void lastFolderAndLastInboxStay()
    {
        SettingsManager s(defaults());
        s.setApprovedFolders({"~/Only"});
        s.removeApprovedFolder(0);
        s.removeInboxPath(0);
        QCOMPARE(s.approvedFolders(), QStringList{"~/Only"});
        QCOMPARE(s.inboxPaths(), QStringList{"~/Downloads"});
        s.setApprovedFolders({"~/A", "~/B"});
        s.removeApprovedFolder(5);
        s.removeApprovedFolder(-1);
        QCOMPARE(s.approvedFolders().size(), 2);
        s.removeApprovedFolder(0);
        QCOMPARE(s.approvedFolders(), QStringList{"~/B"});
    }

    // Compares lists by text, not by the folder they lead to: a pick is turned into its tilde form
    // and looked up among the entries as written.
    void inboxesAreComparedByTheirTildeForm()
    {
        FakeFolderAccess access;
        SettingsManager s(defaults(), &access);
        int inboxCallbacks = 0;
        s.onInboxPathsChanged = [&] { ++inboxCallbacks; };
        QDir().mkpath(home->home() + "/Downloads");
        QDir().mkpath(home->home() + "/In");

        access.nextPick = home->home() + "/Downloads"; // listed already as ~/Downloads
        QCoro::waitFor(s.addInboxPath());
        QCOMPARE(s.inboxPaths(), QStringList{"~/Downloads"});
        QCOMPARE(inboxCallbacks, 0);

        // The direct assignment does not call onInboxPathsChanged; the count of 1 below comes from
        // the pick that follows. Adding "/" and removing an entry then bring it to 3.
        s.setInboxPaths({"~/Downloads", home->home() + "/In"});
        access.nextPick = home->home() + "/In"; // another written form: added again
        QCoro::waitFor(s.addInboxPath());
        QCOMPARE(s.inboxPaths(), (QStringList{"~/Downloads", home->home() + "/In", "~/In"}));
        QCOMPARE(inboxCallbacks, 1);
        // Choosing an inbox does not approve it as a folder; the two lists are kept apart.
        QVERIFY(s.approvedFolders().isEmpty());

        access.nextPick = "/";
        QCoro::waitFor(s.addInboxPath());
        QCOMPARE(s.inboxPaths().last(), QStringLiteral("/"));
        s.removeInboxPath(0);
        QCOMPARE(inboxCallbacks, 3);
        QCOMPARE(SettingsManager::loadInboxPaths(defaults()).first(), home->home() + "/In");
    }

    void doNotReadPathsIgnoreHowTheyAreWritten()
    {
        SettingsManager s(defaults());
        int callbacks = 0;
        s.onContentAccessChanged = [&] { ++callbacks; };
        // Both spellings reduce to ~/Private, so the second call adds nothing and does not call
        // back. The home itself becomes a bare "~" further down.
        s.addDoNotReadPath(home->home() + "/Private");
        s.addDoNotReadPath(home->home() + "/Private/");
        QCOMPARE(s.fileContentDoNotReadPaths(), QStringList{"~/Private"});
        QCOMPARE(callbacks, 1);
        s.addDoNotReadPath(home->home());
        QCOMPARE(s.fileContentDoNotReadPaths().last(), QStringLiteral("~"));
        // There is no entry 9, so the call does nothing. Unlike the approved folders, this list
        // has no rule here that keeps a last entry.
        s.removeDoNotReadPath(9);
        s.removeDoNotReadPath(0);
        QCOMPARE(s.fileContentDoNotReadPaths(), QStringList{"~"});
    }

    // The first manager finds the version in the defaults, copies it to the keychain and removes
    // the old key. The second one finds it in the keychain, so the message about moving it appears
    // once only.
    void lastSeenVersionMovesToTheKeychainOnce()
    {
        test::LogCapture log;
        defaults().setValue("lastSeenVersion", QStringLiteral("0.9.1"));
        {
            SettingsManager s(defaults());
            QCOMPARE(s.lastSeenVersion(), std::optional(QStringLiteral("0.9.1")));
        }
        QVERIFY(!defaults().contains("lastSeenVersion"));
        QCOMPARE(KeychainWrapper::read(KeychainKey::lastSeenVersion).value(), std::optional(QStringLiteral("0.9.1")));
        QCOMPARE(log.count("[Quimo] SettingsManager: migrated lastSeenVersion from UserDefaults to Keychain"), 1);
        SettingsManager again(defaults());
        QCOMPARE(again.lastSeenVersion(), std::optional(QStringLiteral("0.9.1")));
        QCOMPARE(log.count("migrated lastSeenVersion"), 1);
    }

    void lastSeenVersionSurvivesAFailedKeychain()
    {
        test::LogCapture log;
        defaults().setValue("lastSeenVersion", QStringLiteral("0.8"));
        // Reading and adding both fail, so the manager can neither learn whether the keychain has
        // a version nor put one there. It has to go on with the value from the defaults.
        keychain->setFailure(MemoryKeychainBackend::Operation::copyMatching, -25308);
        keychain->setFailure(MemoryKeychainBackend::Operation::add, -25308);
        SettingsManager s(defaults());
        QCOMPARE(s.lastSeenVersion(), std::optional(QStringLiteral("0.8")));
        // The old key may only be removed once the keychain holds a copy; after a failed write it
        // is the last one left.
        QVERIFY(defaults().contains("lastSeenVersion")); // kept for the next start
        s.setLastSeenVersion(QStringLiteral("1.0"));
        // The new version holds for this run although it could not be saved; the failure is only
        // logged.
        QCOMPARE(s.lastSeenVersion(), std::optional(QStringLiteral("1.0")));
        QVERIFY(log.contains("[Quimo] SettingsManager: lastSeenVersion Keychain write failed: KeychainError.saveFailed(-25308)"));
    }

    void undecodableVocabularyIsKeptAsideOnceAndReseeded()
    {
        test::LogCapture log;
        // Well-formed JSON whose entry cannot be decoded, 15 bytes long, which is the number the
        // log message must show.
        defaults().setValue("voiceVocabulary", QByteArray("[{\"id\":\"nope\"}]"));
        // Finds the copies by prefix because the rest of the key is the time of the copy. It is
        // called again at the end to show that later starts made no further ones.
        auto asideKeys = [this] {
            QStringList aside;
            for (const QString &key : defaults().keys())
                if (key.startsWith("voiceVocabulary.corrupt-"))
                    aside.append(key);
            return aside;
        };
        SettingsManager s(defaults());
        const QStringList aside = asideKeys();
        QCOMPARE(aside.size(), 1);
        // The time in the key is written with hyphens where a clock time would have colons, and
        // ends in Z for UTC.
        QVERIFY(QRegularExpression("^voiceVocabulary\\.corrupt-\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\dZ$").match(aside.first()).hasMatch());
        QCOMPARE(defaults().dataValue(aside.first()), QByteArray("[{\"id\":\"nope\"}]"));
        QVERIFY(log.contains(QStringLiteral("[Quimo] SettingsManager: voiceVocabulary decode failed (15 bytes); preserved at UserDefaults key %1").arg(aside.first())));
        // The bad value is replaced by the seeded list, so later starts copy nothing more.
        QCOMPARE(s.voiceVocabulary().size(), size_t(1));
        QCOMPARE(s.voiceVocabulary().front().target, QStringLiteral("Quimo"));
        QCOMPARE(VocabularyEntry::loadFromDefaults(), s.voiceVocabulary());
        // Two more starts on the same defaults: if the bad value had stayed under the original
        // key, each would fail again and set another copy aside.
        for (int start = 0; start < 2; ++start) {
            SettingsManager later(defaults());
            QCOMPARE(later.voiceVocabulary(), s.voiceVocabulary());
        }
        QCOMPARE(asideKeys(), aside);
        QCOMPARE(log.count(QStringLiteral("voiceVocabulary decode failed")), 1);

        // A text is not bytes that failed to decode but a value of the wrong type. It is logged
        // with another message, and the vocabulary stays empty instead of being seeded again.
        defaults().setValue("voiceVocabulary", QStringLiteral("not data"));
        SettingsManager again(defaults());
        QVERIFY(again.voiceVocabulary().empty());
        QVERIFY(log.contains("[Quimo] SettingsManager: voiceVocabulary key present but no data found"));
    }
};

// Runs the tests under QCoreApplication, so no display is needed. The generated moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
