/*
 * Checks the JSON settings store by writing through one UserDefaults object and reading back
 * through a second one built on the same path, so that a value held only in memory cannot pass for
 * one on disk. Qt Test runs each private slot; a slot ending in _data supplies the rows that the
 * slot of the same name fetches, and that slot runs once for each row. Each test makes its own
 * TempHome and keeps its settings file below it. Beyond plain round trips, the tests cover refused
 * values, broken or unreadable files, unsaved values, a full disk and two writing threads.
 */
#include "core/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/ScopedMounts.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSize>
#include <QTest>
#include <QTimeZone>

#include <limits>
#include <thread>

using namespace quimo;

// Holds no fields and has no init or cleanup slots, so tests pass nothing to one another through
// this object and a new one can go anywhere in the list.
class TestUserDefaults : public QObject
{
    Q_OBJECT

    QString defaultsPath(const test::TempHome &home) const
    {
        // Tests that write the file by hand spell the same relative path out for writeFile, and
        // standardInstanceLivesInTheConfigFolder expects the shared instance to write here. A
        // change of folder or file name has to be made in all of them.
        return home.home() + QStringLiteral("/.config/Quimo/defaults.json");
    }

private slots:
    // The storedType column is the type expected after loading, which can differ from the type put
    // in: a plain int goes in and a LongLong comes back.
    void valuesKeepTheirTypeAcrossSaveAndLoad_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("storedType");

        // The 89 milliseconds are there to be lost: a writer that kept whole seconds would fail
        // both the row for the date itself and the nested dictionary that holds it.
        const QDateTime when = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);
        QTest::newRow("bool true") << QVariant(true) << int(QMetaType::Bool);
        QTest::newRow("bool false") << QVariant(false) << int(QMetaType::Bool);
        QTest::newRow("integer zero") << QVariant(0) << int(QMetaType::LongLong);
        QTest::newRow("negative integer") << QVariant(qint64(-42)) << int(QMetaType::LongLong);
        // This is 2^53 + 1, which no double can hold: passed through one it would come back as
        // 9007199254740992, so the row fails if integers are ever read or written as doubles.
        QTest::newRow("integer beyond double precision") << QVariant(qint64(9007199254740993LL)) << int(QMetaType::LongLong);
        // Written as a bare 2, this would be indistinguishable from an integer in the file; the
        // expected type is what demands that the two be kept apart.
        QTest::newRow("whole double stays double") << QVariant(2.0) << int(QMetaType::Double);
        QTest::newRow("fractional double") << QVariant(0.1) << int(QMetaType::Double);
        QTest::newRow("empty string") << QVariant(QString()) << int(QMetaType::QString);
        QTest::newRow("unicode string") << QVariant(QStringLiteral("Überweisung – 請求書 📄")) << int(QMetaType::QString);
        QTest::newRow("date with milliseconds") << QVariant(when) << int(QMetaType::QDateTime);
        // The length is given because the first byte is zero: without it QByteArray would stop
        // there and the row would test empty data. The seven bytes are the three escapes, a space
        // and "bin".
        QTest::newRow("data with zero bytes") << QVariant(QByteArray("\x00\x01\xff bin", 7)) << int(QMetaType::QByteArray);
        QTest::newRow("empty data") << QVariant(QByteArray("")) << int(QMetaType::QByteArray);
        QTest::newRow("empty list") << QVariant(QVariantList()) << int(QMetaType::QVariantList);
        QTest::newRow("string list") << QVariant(QVariantList{QStringLiteral("~/Downloads"), QStringLiteral("~/Desktop")})
                                     << int(QMetaType::QVariantList);
        QTest::newRow("mixed list") << QVariant(QVariantList{true, qint64(3), 1.5, QStringLiteral("x"), QVariantList{}})
                                    << int(QMetaType::QVariantList);
        QTest::newRow("empty dictionary") << QVariant(QVariantMap()) << int(QMetaType::QVariantMap);
        QTest::newRow("nested dictionary")
            << QVariant(QVariantMap{{QStringLiteral("a"), QVariantMap{{QStringLiteral("b"), false}}},
                                    {QStringLiteral("when"), when},
                                    {QStringLiteral("blob"), QByteArray("xyz")}})
            << int(QMetaType::QVariantMap);
        // Here the key is a tag but the value is no date. The dictionary must come back whole,
        // neither turned into an invalid date nor dropped.
        QTest::newRow("dictionary that merely looks tagged")
            << QVariant(QVariantMap{{QStringLiteral("$date"), QStringLiteral("not a date")}}) << int(QMetaType::QVariantMap);
        // Dictionaries whose keys are the tags themselves, with well-formed values.
        QTest::newRow("dictionary keyed $date")
            << QVariant(QVariantMap{{QStringLiteral("$date"), QStringLiteral("2026-03-04T05:06:07.089Z")}})
            << int(QMetaType::QVariantMap);
        // Unescaped in a file, this same dictionary reads as the bytes "xyz" (see the "tagged
        // data" row below), so the writer has to escape the key for it to stay a dictionary.
        QTest::newRow("dictionary keyed $data")
            << QVariant(QVariantMap{{QStringLiteral("$data"), QStringLiteral("eHl6")}}) << int(QMetaType::QVariantMap);
        // Loading takes one dollar off an escaped key, so "$$x" must gain one when saved or it
        // would return as "$x". The row also has a lone "$", a dollar at the end of a key, and a
        // tag lookalike one level further down.
        QTest::newRow("dollar keys at every level")
            << QVariant(QVariantList{QVariantMap{{QStringLiteral("$$x"), QVariantMap{{QStringLiteral("$date"), QStringLiteral("2026-03-04T05:06:07Z")}}},
                                                 {QStringLiteral("$"), 1},
                                                 {QStringLiteral("plain$"), 2}}})
            << int(QMetaType::QVariantList);
        // These two rows are the edges of the range kept; "date before year 1" and "date after
        // year 9999" in the refusal test sit just outside them.
        QTest::newRow("earliest date kept") << QVariant(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC)) << int(QMetaType::QDateTime);
        QTest::newRow("latest date kept") << QVariant(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC))
                                          << int(QMetaType::QDateTime);
        // Too few digits in the file, or rounding upwards, would bring this back as a different
        // number or as infinity.
        QTest::newRow("largest finite double") << QVariant(std::numeric_limits<double>::max()) << int(QMetaType::Double);
    }

    void valuesKeepTheirTypeAcrossSaveAndLoad()
    {
        QFETCH(QVariant, value);
        QFETCH(int, storedType);
        test::TempHome home;
        {
            // The inner block ends the writer before the reader is made, so the reader has nothing
            // but the file to go by.
            UserDefaults writer(defaultsPath(home));
            QVERIFY(writer.setValue(QStringLiteral("key"), value));
            // Checked apart from setValue, which also returns true when the value was taken into
            // memory but could not be saved, as fullDiskKeepsTheLastWholeFile shows.
            QVERIFY(writer.lastWriteSucceeded());
        }
        UserDefaults reader(defaultsPath(home));
        QVERIFY(reader.contains(QStringLiteral("key")));
        const QVariant loaded = reader.value(QStringLiteral("key"));
        // The type needs its own check because QVariant compares numbers across numeric types: a
        // 2.0 that came back as the integer 2 would still pass the comparison of values below.
        QCOMPARE(loaded.metaType().id(), storedType);
        QVariant expected;
        // Integers load as qint64, so the expected value is built as one. This covers a top-level
        // int only; the ints inside the "dollar keys" row rely on QVariant's numeric comparison.
        if (value.metaType().id() == QMetaType::Int)
            expected = qint64(value.toInt());
        else
            expected = value;
        QCOMPARE(loaded, expected);
    }

    // What the file cannot give back as it was is refused, and nothing of it is kept.
    void valuesThatCannotRoundTripAreRefused_data()
    {
        QTest::addColumn<QVariant>("value");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("unsupported type") << QVariant(QPoint(1, 2));
        QTest::newRow("NaN") << QVariant(nan);
        QTest::newRow("infinity") << QVariant(inf);
        QTest::newRow("negative infinity") << QVariant(-inf);
        // A float is a separate QVariant type from double, so a check for NaN made on doubles
        // alone would let this one through.
        QTest::newRow("float NaN") << QVariant(std::numeric_limits<float>::quiet_NaN());
        // One bad member refuses the whole dictionary; it is not stored with the member left out.
        QTest::newRow("NaN inside a dictionary") << QVariant(QVariantMap{{QStringLiteral("ratio"), nan}});
        // Midnight here is one millisecond after the latest date kept.
        QTest::newRow("date after year 9999") << QVariant(QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC));
        // QDate has no year 0, so year -1 comes directly before year 1 and this is the day before
        // the earliest date kept.
        QTest::newRow("date before year 1") << QVariant(QDateTime(QDate(-1, 12, 31), QTime(0, 0), Qt::UTC));
        QTest::newRow("far date inside a list") << QVariant(QVariantList{QDateTime(QDate(20000, 1, 1), QTime(0, 0), Qt::UTC)});
        // The empty list wrapped 100 times makes 101 levels, well past the 63 arrays that
        // deeplyNestedFileIsSetAside finds accepted when reading.
        QVariant deep = QVariantList{};
        for (int level = 0; level < 100; ++level)
            deep = QVariantList{deep};
        QTest::newRow("nesting past the file's limit") << deep;
    }

    void valuesThatCannotRoundTripAreRefused()
    {
        QFETCH(QVariant, value);
        test::TempHome home;
        test::LogCapture log;
        UserDefaults defaults(defaultsPath(home));
        // A good value goes in first, so that the reload at the end can tell a refusal that left
        // the file alone from one that emptied or damaged it.
        QVERIFY(defaults.setValue(QStringLiteral("kept"), 1));
        QVERIFY(!defaults.setValue(QStringLiteral("value"), value));
        QVERIFY(!defaults.contains(QStringLiteral("value")));
        QVERIFY(log.contains(QStringLiteral("refused to store \"value\"")));
        UserDefaults reloaded(defaultsPath(home));
        // Comparing the whole key list shows both that the refused key never reached the file and
        // that the earlier one is still there.
        QCOMPARE(reloaded.keys(), QStringList{QStringLiteral("kept")});
    }

    // Files written by hand or by an earlier version, which never escaped "$"
    // keys, read as they always did.
    void handWrittenFilesReadAsDocumented_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("tagged date") << QByteArray(R"({"key": {"$date": "2026-03-04T05:06:07.089Z"}})")
                                     << QVariant(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC));
        QTest::newRow("tagged data") << QByteArray(R"({"key": {"$data": "eHl6"}})") << QVariant(QByteArray("xyz"));
        // A dollar key that is no known tag is kept as it stands, together with its neighbours,
        // and its number loads as qint64.
        QTest::newRow("unescaped dollar key stays")
            << QByteArray(R"({"key": {"$price": 3, "name": "x"}})")
            << QVariant(QVariantMap{{QStringLiteral("$price"), qint64(3)}, {QStringLiteral("name"), QStringLiteral("x")}});
        // The doubled dollar loses one on reading and the result is not taken for a tag: the value
        // stays a string inside a dictionary, although it is a well-formed date.
        QTest::newRow("escaped dollar key") << QByteArray(R"({"key": {"$$date": "2026-03-04T05:06:07Z"}})")
                                            << QVariant(QVariantMap{{QStringLiteral("$date"), QStringLiteral("2026-03-04T05:06:07Z")}});
        // The invalid QVariant is a marker for the test below, which then looks up "$key" instead
        // of "key" and expects true. Neither tags nor escapes apply to the names of settings
        // themselves.
        QTest::newRow("top-level dollar key is a setting") << QByteArray(R"({"$key": true})") << QVariant();
    }

    void handWrittenFilesReadAsDocumented()
    {
        QFETCH(QByteArray, text);
        QFETCH(QVariant, expected);
        test::TempHome home;
        const QString path = home.writeFile(QStringLiteral(".config/Quimo/defaults.json"), text);
        UserDefaults d(path);
        if (expected.isValid())
            QCOMPARE(d.value(QStringLiteral("key")), expected);
        else
            QCOMPARE(d.value(QStringLiteral("$key")), QVariant(true));
    }

    // A file nested deeper than the settings ever are is set aside like any
    // file that does not parse, instead of exhausting the stack at every launch.
    void deeplyNestedFileIsSetAside_data()
    {
        // Counts the arrays alone. With the document object around them, 63 arrays make 64 levels
        // and are accepted, while 64 arrays make 65 and are not.
        QTest::addColumn<int>("levels");
        QTest::addColumn<bool>("accepted");
        // The document object is the first level.
        QTest::newRow("at the limit") << 63 << true;
        QTest::newRow("one past the limit") << 64 << false;
        QTest::newRow("fifty thousand levels") << 50000 << false;
    }

    void deeplyNestedFileIsSetAside()
    {
        QFETCH(int, levels);
        QFETCH(bool, accepted);
        test::TempHome home;
        // For two levels this gives {"deep": [[]]}. The text is valid JSON at any depth, so depth
        // alone can be the reason for refusing it.
        const QByteArray text = "{\"deep\": " + QByteArray(levels, '[') + QByteArray(levels, ']') + "}";
        const QString path = home.writeFile(QStringLiteral(".config/Quimo/defaults.json"), text);
        test::LogCapture log;
        {
            UserDefaults d(path);
            // The three checks go together: an accepted file gives its key, stays in place and
            // logs nothing, while a refused one gives no key, is gone from its path and is logged
            // as not parsed.
            QCOMPARE(d.contains(QStringLiteral("deep")), accepted);
            QCOMPARE(QFile::exists(path), accepted);
            QCOMPARE(log.contains(QStringLiteral("settings file did not parse")), !accepted);
            if (accepted) {
                // What reads in writes back out and reads in again.
                QVERIFY(d.setValue(QStringLiteral("deep"), d.value(QStringLiteral("deep"))));
                QVERIFY(d.lastWriteSucceeded());
            }
        }
        // Reads again after the first object has gone, which shows that the writer does not
        // produce a file at the limit that the reader would then set aside.
        if (accepted)
            QVERIFY(UserDefaults(path).contains(QStringLiteral("deep")));
    }

    void lenientTypedReads()
    {
        test::TempHome home;
        UserDefaults d(defaultsPath(home));
        // The spaces around the number are deliberate: integerValue has to see past them.
        d.setValue(QStringLiteral("numericString"), QStringLiteral(" 42 "));
        d.setValue(QStringLiteral("double"), 3.9);
        d.setValue(QStringLiteral("zero"), 0);
        d.setValue(QStringLiteral("yes"), QStringLiteral("YES"));
        d.setValue(QStringLiteral("list"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
        d.setValue(QStringLiteral("mixedList"), QVariantList{QStringLiteral("a"), 1});

        QCOMPARE(d.integerValue(QStringLiteral("numericString")), 42);
        // The fraction is cut off, not rounded, which would give 4.
        QCOMPARE(d.integerValue(QStringLiteral("double")), 3);
        QCOMPARE(d.integerValue(QStringLiteral("missing"), 7), 7);
        // The fallback is the opposite of the expected answer, so a stored zero mistaken for a
        // missing value would show. The doubleValue check below uses 5.0 for the same reason.
        QCOMPARE(d.boolValue(QStringLiteral("zero"), true), false);
        QCOMPARE(d.boolValue(QStringLiteral("yes")), true);
        QCOMPARE(d.boolValue(QStringLiteral("missing"), true), true);
        QCOMPARE(d.doubleValue(QStringLiteral("zero"), 5.0), 0.0);
        QCOMPARE(d.stringListValue(QStringLiteral("list")).value(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        // One element that is not a string makes the whole list unavailable; the reader gets no
        // shortened list holding just "a".
        QVERIFY(!d.stringListValue(QStringLiteral("mixedList")).has_value());
        QCOMPARE(d.stringValue(QStringLiteral("list"), QStringLiteral("fallback")), QStringLiteral("fallback"));
    }

    void everyWriteSignalsItsKey()
    {
        test::TempHome home;
        UserDefaults d(defaultsPath(home));
        // Four calls follow and three signals are expected: two for the equal writes and one for
        // the first removal.
        QSignalSpy spy(&d, &UserDefaults::changed);
        d.setValue(QStringLiteral("k"), 1);
        d.setValue(QStringLiteral("k"), 1); // equal values still signal
        d.remove(QStringLiteral("k"));
        d.remove(QStringLiteral("k")); // nothing to remove: no signal
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("k"));
    }

    // A value stored unsaved is read at once, and reaches the disk by the
    // next write of any kind, by flush() or when the object goes; until then
    // the file is as it was.
    void unsavedValueReachesTheDiskByEachRoute_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("onDisk");
        // The route "none" matches no branch in the test, so the value is still waiting in memory
        // when the file is read again.
        QTest::newRow("nothing yet") << "none" << false;
        QTest::newRow("flush") << "flush" << true;
        QTest::newRow("another key written") << "write" << true;
        QTest::newRow("another key removed") << "remove" << true;
        QTest::newRow("destroyed") << "destroy" << true;
    }

    void unsavedValueReachesTheDiskByEachRoute()
    {
        QFETCH(QString, route);
        QFETCH(bool, onDisk);
        // Declared before the defaults and so destroyed after them: on the "none" route the object
        // still has an unsaved value to write as the test ends, and its folder must exist until
        // then.
        test::TempHome home;
        const QString path = defaultsPath(home);
        // Held by pointer so that the "destroy" route can end the object in the middle of the
        // test.
        auto d = std::make_unique<UserDefaults>(path);
        // Saved at once, so a file exists before the unsaved value is added and the "remove" route
        // has a key whose removal causes a write.
        QVERIFY(d->setValue(QStringLiteral("older"), 1));
        QSignalSpy spy(d.get(), &UserDefaults::changed);
        QVERIFY(d->setValueUnsaved(QStringLiteral("seeded"), QByteArray("[1]")));
        // The signal comes when the value is stored in memory, without waiting for the disk.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(d->dataValue(QStringLiteral("seeded")), QByteArray("[1]"));
        // A separate object sees just the file, which must not have the value yet although the
        // first object already returns it.
        QVERIFY(!UserDefaults(path).contains(QStringLiteral("seeded")));
        if (route == QLatin1String("flush"))
            QVERIFY(d->flush());
        else if (route == QLatin1String("write"))
            d->setValue(QStringLiteral("later"), 2);
        else if (route == QLatin1String("remove"))
            d->remove(QStringLiteral("older"));
        else if (route == QLatin1String("destroy"))
            d.reset();
        // Except on the "destroy" route the first object is still alive here, so a value found in
        // the file was put there by the route itself and not by the destructor.
        UserDefaults reread(path);
        QCOMPARE(reread.dataValue(QStringLiteral("seeded")), onDisk ? QByteArray("[1]") : QByteArray());
        QCOMPARE(reread.contains(QStringLiteral("older")), route != QLatin1String("remove"));
    }

    void unsavedValuesOfTypesTheFileCannotKeepAreRefused()
    {
        test::TempHome home;
        UserDefaults d(defaultsPath(home));
        test::LogCapture log;
        QVERIFY(!d.setValueUnsaved(QStringLiteral("k"), QVariant()));
        QVERIFY(!d.setValueUnsaved(QStringLiteral("k"), QVariant::fromValue(QSize(1, 2))));
        QVERIFY(!d.contains(QStringLiteral("k")));
        // Refused values leave nothing pending, and a flush with nothing to save counts as a
        // success.
        QVERIFY(d.flush());
    }

    void corruptFileIsSetAsideAndDefaultsUsed()
    {
        test::TempHome home;
        const QString path = defaultsPath(home);
        // JSON cut off in the middle of a list. The round number added to it leaves it broken and
        // makes the two files tell apart by content.
        const QByteArray garbage = "{\"approvedFolders\": [\"~/Documents\", ";
        // QFile does not create missing folders, and no UserDefaults has yet written here to make
        // them.
        QDir().mkpath(QFileInfo(path).absolutePath());
        for (int round = 0; round < 2; ++round) {
            {
                // The block closes the file, and so puts its bytes on disk, before UserDefaults
                // reads it.
                QFile f(path);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(garbage + QByteArray::number(round));
            }
            // Made anew in each round, so the second round needs a message of its own and cannot
            // pass on the first one's.
            test::LogCapture log;
            UserDefaults d(path);
            QVERIFY(d.keys().isEmpty());
            QVERIFY(log.contains(QStringLiteral("settings file did not parse")));
            // Where it went, for the first screen to say.
            QVERIFY(QFileInfo(d.setAsidePath()).fileName().startsWith(QStringLiteral("defaults.json.corrupt-")));
            QVERIFY(QFile::exists(d.setAsidePath()));
            // Saving must work again once the broken file is out of the way. The good file written
            // here is what the second round overwrites with garbage.
            QVERIFY(d.setValue(QStringLiteral("after"), true));
        }
        // Both broken files are kept, each with its own bytes: the second
        // setting-aside did not replace the first.
        const QStringList aside = QDir(QFileInfo(path).absolutePath())
                                      .entryList({QStringLiteral("defaults.json.corrupt-*")}, QDir::Files, QDir::Name);
        QCOMPARE(aside.size(), 2);
        // A set, because the check is that both contents survived, whichever name each was given.
        QSet<QByteArray> contents;
        for (const QString &name : aside) {
            QFile f(QFileInfo(path).absolutePath() + QLatin1Char('/') + name);
            QVERIFY(f.open(QIODevice::ReadOnly));
            contents.insert(f.readAll());
        }
        QCOMPARE(contents, (QSet<QByteArray>{garbage + "0", garbage + "1"}));
        QCOMPARE(UserDefaults(path).boolValue(QStringLiteral("after")), true);
    }

    void topLevelThatIsNotAnObjectCountsAsCorrupt()
    {
        test::TempHome home;
        // Valid JSON, but an array has no keys to read settings from, so it is moved away like
        // text that does not parse.
        const QString path = home.writeFile(QStringLiteral(".config/Quimo/defaults.json"), "[1,2,3]");
        UserDefaults d(path);
        QVERIFY(d.keys().isEmpty());
        QVERIFY(!QFile::exists(path));
    }

    void unreadableFileIsNeverOverwritten()
    {
        // Root ignores permission bits, so the file would be readable and the case could not
        // arise.
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        test::TempHome home;
        const QString path = home.writeFile(QStringLiteral(".config/Quimo/defaults.json"), "{\"keep\": true}");
        // Write permission is left in place on purpose: the system would allow the file to be
        // overwritten, so it survives only if UserDefaults holds back after failing to read it.
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        UserDefaults d(path);
        d.setValue(QStringLiteral("other"), 1);
        // Reading is allowed again so that the check below can see what the file holds.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(UserDefaults(path).boolValue(QStringLiteral("keep")), true);
    }

    // A settings folder on a disk without room for the next document, out of
    // bytes or out of files: the file keeps the last document saved whole,
    // the value holds in memory, and why it was not saved is said; once there
    // is room the next write saves everything, the earlier value with it.
    void fullDiskKeepsTheLastWholeFile_data()
    {
        QTest::addColumn<bool>("outOfFiles");
        QTest::newRow("no room for the bytes") << false;
        QTest::newRow("no room for another file") << true;
    }
    void fullDiskKeepsTheLastWholeFile()
    {
        QFETCH(bool, outOfFiles);
        if (!test::enterOwnMountNamespace())
            QSKIP("this process may not mount file systems (a small full disk needs root or CAP_SYS_ADMIN)");
        test::TempHome home;
        const QString folder = home.home() + QStringLiteral("/.config/Quimo");
        test::ScopedMounts mounts;
        // Both rows cap the bytes at 64k; the second also caps the number of files, so that it
        // runs out while there is still room for bytes.
        QVERIFY(mounts.tmpfs(folder, "quimo-settings", outOfFiles ? "64k,nr_inodes=8" : "64k"));
        const QString path = folder + QStringLiteral("/defaults.json");
        // Gives empty bytes when the file cannot be opened. The check that "before" contains the
        // first key therefore matters: without it, two failed reads would compare equal further
        // down.
        const auto contents = [&path] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        UserDefaults d(path);
        QVERIFY(d.setValue(QStringLiteral("onboardingComplete"), true));
        QVERIFY(d.saveProblem().isEmpty());
        const QByteArray before = contents();
        QVERIFY(before.contains("onboardingComplete"));

        QStringList fillers;
        if (outOfFiles) {
            // Each empty file uses up one inode and stays after its QFile closes. The loop is
            // meant to end when opening fails; 64 is just a bound, well above the 8 inodes of the
            // mount.
            for (int i = 0; i < 64; ++i) {
                QFile f(folder + QStringLiteral("/.filler-%1").arg(i));
                if (!f.open(QIODevice::WriteOnly))
                    break;
                fillers << f.fileName();
            }
        } else {
            QVERIFY(test::ScopedMounts::fillUp(folder));
            fillers << folder + QStringLiteral("/.filler");
        }

        // Connected after the first good save, so the counts below cover just the failure and the
        // recovery.
        QSignalSpy problem(&d, &UserDefaults::saveProblemChanged);
        test::LogCapture log;
        // True means that the value was accepted into memory; whether it reached the disk is told
        // by lastWriteSucceeded and saveProblem.
        QVERIFY(d.setValue(QStringLiteral("quimo.banner.audioEnabled"), true));
        QCOMPARE(contents(), before);
        QVERIFY(!d.lastWriteSucceeded());
        QVERIFY2(d.saveProblem().startsWith(QStringLiteral("the disk is full")), qPrintable(d.saveProblem()));
        QCOMPARE(problem.count(), 1);
        QVERIFY(log.contains(QStringLiteral("the file on disk is left as it was")));
        QCOMPARE(d.boolValue(QStringLiteral("quimo.banner.audioEnabled")), true);
        // No half-written document is left beside it.
        QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        // The listing includes hidden files so that a leftover temporary file would show whatever
        // its name. The test's own fillers are taken out first, which should leave the settings
        // file alone.
        for (const QString &filler : std::as_const(fillers))
            left.removeOne(QFileInfo(filler).fileName());
        QCOMPARE(left, QStringList{QStringLiteral("defaults.json")});

        for (const QString &filler : std::as_const(fillers))
            QVERIFY(QFile::remove(filler));
        QVERIFY(d.setValue(QStringLiteral("hotkeyEnabled"), false));
        QVERIFY(d.lastWriteSucceeded());
        QVERIFY(d.saveProblem().isEmpty());
        // The second signal is for the problem being cleared, so a listener can take its message
        // down again.
        QCOMPARE(problem.count(), 2);
        UserDefaults reread(path);
        QCOMPARE(reread.boolValue(QStringLiteral("onboardingComplete")), true);
        // This value was set while the disk was full and never set again; it is in the file
        // because a save writes the whole document and not just the changed key.
        QCOMPARE(reread.boolValue(QStringLiteral("quimo.banner.audioEnabled")), true);
        // The fallback is true, so false can only have come from the file.
        QCOMPARE(reread.boolValue(QStringLiteral("hotkeyEnabled"), true), false);
    }

    void twoThreadsWritingLoseNoKey()
    {
        test::TempHome home;
        const QString path = defaultsPath(home);
        {
            UserDefaults d(path);
            // Both threads call setValue on the same object. Their prefixes keep the keys apart,
            // so neither overwrites the other's and any count below 300 means that a write was
            // lost.
            auto writer = [&d](const QString &prefix) {
                for (int i = 0; i < 150; ++i)
                    d.setValue(prefix + QString::number(i), i);
            };
            std::thread a(writer, QStringLiteral("a")), b(writer, QStringLiteral("b"));
            // Both threads must be finished before the keys are counted and before the block
            // destroys the object they use.
            a.join();
            b.join();
            QCOMPARE(d.keys().size(), 300);
        }
        UserDefaults reloaded(path);
        // The count above was of the values in memory; this one shows that the last document saved
        // held both threads' keys.
        QCOMPARE(reloaded.keys().size(), 300);
        QCOMPARE(reloaded.integerValue(QStringLiteral("a149")), 149);
        QCOMPARE(reloaded.integerValue(QStringLiteral("b0")), 0);
    }

    void standardInstanceLivesInTheConfigFolder()
    {
        // Made before the call to standard(), since the file is expected below this home.
        test::TempHome home;
        UserDefaults::standard().setValue(QStringLiteral("stashLifeDays"), 7);
        QVERIFY(QFile::exists(defaultsPath(home)));
        // The mask picks out reading by group and by others, and neither may be set: the settings
        // are for their owner alone to read.
        QCOMPARE(QFileInfo(defaultsPath(home)).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
    }
};

// Runs the tests under QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestUserDefaults)
#include "tst_userdefaults.moc"
