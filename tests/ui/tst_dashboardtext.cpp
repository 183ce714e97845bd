/*
 * Checks the dashboard's wording and numbers (greeting, trimmed name, reclaimed time, captions,
 * month count) and the inbox scan behind its file list. Text tests call pure functions from rows
 * in a matching "_data" slot. The month tests write history records to a store under a temporary
 * home, save them, and count them from a month start. The scan tests build real folders and files
 * there and compare what the scan returns. Since the home is rebuilt around each run of a slot,
 * tests and rows share no files.
 */
#include "../files/FilesFixture.h"
#include "core/FileName.h"
#include "support/TempHome.h"

#include "model/ContainerFactory.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "ui/dashboard/DashboardModel.h"
#include "ui/dashboard/DashboardText.h"
#include "ui/dashboard/InboxScan.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quimo;
using namespace quimo::test;
namespace T = quimo::DashboardText;

namespace {

// "2 days 2 hours", "Nothing." for none.
QString amountText(int minutes)
{
    // The unit is printed as it comes, so reclaimedComponents must already have picked singular or
    // plural. Below one minute the word "Nothing." comes from this helper, so those rows check
    // what minutesReclaimed returned.
    const auto parts = T::reclaimedComponents(minutes);
    if (minutes < 1)
        return QStringLiteral("Nothing.");
    QStringList words;
    for (const auto &p : parts)
        words << QString::number(p.value) + u' ' + p.unit;
    return words.join(u' ');
}

// Sets a file's modification time, in seconds since 1970.
void setModified(const QString &path, qint64 seconds)
{
    // The two entries are access and modification time, both with zero microseconds. lutimes acts
    // on a link itself and not on its target. A failed QVERIFY marks the test failed but returns
    // only from this helper, so the calling slot carries on.
    const struct timeval times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    QVERIFY(::lutimes(QFile::encodeName(path).constData(), times) == 0);
}

// Keeps the scan's order, so comparing the result checks sorting as well as which files were
// listed.
QStringList names(const std::vector<InboxScan::InboxFile> &files)
{
    QStringList out;
    for (const auto &f : files)
        out << f.name;
    return out;
}

} // namespace

// Qt Test runs each private slot here as a test, apart from init, cleanup and the "_data" slots,
// which is why the helpers are free functions above. A slot and its data must keep matching names,
// and each QFETCH must repeat a column's name and type exactly.
class TestDashboardText : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;

private slots:
    // Runs before every data row, not just once per slot. cleanup also runs after a failed row, so
    // the old home is gone before the next one is made.
    void init() { m_home = std::make_unique<TempHome>(); }
    void cleanup() { m_home.reset(); }

    // ---- the greeting --------------------------------------------------------

    void greeting_data()
    {
        // The rows sit on both sides of each change: morning is 5 to 11, afternoon 12 to 16,
        // evening 17 to 21, and the remaining hours, across midnight, fall back to "Hello".
        QTest::addColumn<int>("hour");
        QTest::addColumn<QString>("expected");
        QTest::newRow("04") << 4 << "Hello";
        QTest::newRow("05") << 5 << "Good morning";
        QTest::newRow("11") << 11 << "Good morning";
        QTest::newRow("12") << 12 << "Good afternoon";
        QTest::newRow("16") << 16 << "Good afternoon";
        QTest::newRow("17") << 17 << "Good evening";
        QTest::newRow("21") << 21 << "Good evening";
        QTest::newRow("22") << 22 << "Hello";
        QTest::newRow("00") << 0 << "Hello";
    }
    void greeting()
    {
        QFETCH(int, hour);
        QFETCH(QString, expected);
        QCOMPARE(T::timeOfDayGreeting(hour), expected);
    }

    // Only spaces and tabs at the ends are removed. The newline row guards against swapping in
    // QString::trimmed(), which would strip the newline too.
    void name_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("spaces around") << "  Anna " << "Anna";
        QTest::newRow("tabs around") << "\tAnna\t" << "Anna";
        QTest::newRow("inner space kept") << " Anna Lee " << "Anna Lee";
        QTest::newRow("blank") << " \t " << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("newline is not trimmed") << "Anna\n" << "Anna\n";
    }
    void name()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(T::trimmedName(stored), shown);
    }

    // ---- the reclaimed time ------------------------------------------------

    void amount_data()
    {
        // Columns are typed, so numbers are wrapped in qint64; a plain int in a qint64 column
        // would fail the type check at run time.
        QTest::addColumn<qint64>("records");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << qint64(0) << "Nothing.";
        QTest::newRow("one record is 0 minutes") << qint64(1) << "Nothing.";
        // Two records make a minute and the rest is rounded down: 3 records give 1 minute, 7 give
        // 3.
        QTest::newRow("three records") << qint64(3) << "1 minute";
        QTest::newRow("seven records") << qint64(7) << "3 minutes";
        QTest::newRow("59 min") << qint64(118) << "59 minutes";
        QTest::newRow("60 min") << qint64(120) << "1 hour";
        QTest::newRow("61 min") << qint64(122) << "1 hour 1 minute";
        QTest::newRow("90 min") << qint64(180) << "1 hour 30 minutes";
        QTest::newRow("120 min") << qint64(240) << "2 hours";
        QTest::newRow("1439 min") << qint64(2878) << "23 hours 59 minutes";
        QTest::newRow("1440 min") << qint64(2880) << "1 day";
        // At most two neighbouring units are shown. 1450 minutes is 1 day and 10 minutes; the
        // hours are zero and the minutes are dropped once there are days, leaving "1 day".
        QTest::newRow("1450 min: minutes dropped") << qint64(2900) << "1 day";
        QTest::newRow("1500 min") << qint64(3000) << "1 day 1 hour";
        QTest::newRow("3000 min") << qint64(6000) << "2 days 2 hours";
        // 50,000 records are 25,000 minutes: 17 days take 24,480, and the remaining 520 are 8
        // hours and 40 minutes, of which the 40 are dropped.
        QTest::newRow("50,000 records") << qint64(50000) << "17 days 8 hours";
        QTest::newRow("negative reads none") << qint64(-4) << "Nothing.";
    }
    void amount()
    {
        QFETCH(qint64, records);
        QFETCH(QString, shown);
        QCOMPARE(amountText(T::minutesReclaimed(records)), shown);
    }

    void caption_data()
    {
        QTest::addColumn<qint64>("files");
        QTest::addColumn<QString>("caption");
        const QString quiet = "Quiet month. Probably time to actually get to work.";
        const QString gym = "That's a week's worth of gym time. If you actually worked out.";
        const QString workday = "That's a whole workday. We should discuss my overtime rate…";
        // Zero files and one file both come to 0 minutes yet need different captions, so the
        // caption depends on the file count as well as the minutes.
        QTest::newRow("0 files") << qint64(0) << "Nothing this month. This is embarrassing for both of us.";
        QTest::newRow("1 file, 0 min") << qint64(1) << quiet;
        // From here the rows pin the lower bounds of the captions, at 15, 60, 120, 240, 480 and
        // 960 minutes. The minutes in the row names are labels only; the test derives them from
        // the files, so 28 files give 14 minutes and 30 give 15.
        QTest::newRow("28 files, 14 min") << qint64(28) << quiet;
        QTest::newRow("30 files, 15 min") << qint64(30) << "You're warmed up. Don't let it go to your head.";
        QTest::newRow("118 files, 59 min") << qint64(118) << "You're warmed up. Don't let it go to your head.";
        QTest::newRow("120 files, 60 min") << qint64(120) << "An hour back. Spend it wisely, or at least not on more downloads.";
        QTest::newRow("240 files, 120 min") << qint64(240) << gym;
        QTest::newRow("478 files, 239 min") << qint64(478) << gym;
        QTest::newRow("480 files, 240 min") << qint64(480)
                                            << "That's half a workday. I'm starting to know you more than we're both comfortable with.";
        QTest::newRow("960 files, 480 min") << qint64(960) << workday;
        QTest::newRow("1918 files, 959 min") << qint64(1918) << workday;
        QTest::newRow("1920 files, 960 min") << qint64(1920) << "Starting to feel underpaid over here.";
    }
    void caption()
    {
        QFETCH(qint64, files);
        QFETCH(QString, caption);
        QCOMPARE(T::reclaimedCaption(files, T::minutesReclaimed(files)), caption);
    }

    // Compares whole vectors, so the order (larger unit first) and the absence of zero parts are
    // checked along with the words.
    void units()
    {
        // Singular for one, plural for two, of each unit.
        QCOMPARE(T::reclaimedComponents(1), (std::vector<T::Amount>{{1, "minute"}}));
        QCOMPARE(T::reclaimedComponents(2), (std::vector<T::Amount>{{2, "minutes"}}));
        QCOMPARE(T::reclaimedComponents(60 + 2), (std::vector<T::Amount>{{1, "hour"}, {2, "minutes"}}));
        QCOMPARE(T::reclaimedComponents(1440 + 120), (std::vector<T::Amount>{{1, "day"}, {2, "hours"}}));
        QCOMPARE(T::reclaimedComponents(2880 + 60), (std::vector<T::Amount>{{2, "days"}, {1, "hour"}}));
    }

    // ---- which records count this month -----------------------------------

    // Records at local times of `zone`; the month is the one of `now` there.
    void monthCount_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QStringList>("records"); // local time, "!" in front: undone
        QTest::addColumn<qint64>("expected");

        QTest::newRow("empty history") << "UTC" << "2026-03-15T12:00:00" << QStringList{} << qint64(0);
        // The lower bound is inclusive: a record at exactly 00:00:00 on the first counts.
        QTest::newRow("first instant counts, the one before does not")
            << "UTC" << "2026-03-15T12:00:00"
            << QStringList{"2026-03-01T00:00:00", "2026-02-28T23:59:59", "2026-03-15T11:00:00"} << qint64(2);
        QTest::newRow("undone not counted")
            << "UTC" << "2026-03-15T12:00:00" << QStringList{"!2026-03-02T10:00:00", "2026-03-02T10:00:00"} << qint64(1);
        QTest::newRow("last month not counted")
            << "UTC" << "2026-03-01T00:30:00" << QStringList{"2026-02-01T00:00:00", "2026-02-27T09:00:00"} << qint64(0);
        // 08:00 on 1 April in Tokyo is still 23:00 on 31 March in UTC, so a month taken from UTC
        // would begin in March and count both records.
        QTest::newRow("month begins at local midnight, east of UTC")
            << "Asia/Tokyo" << "2026-04-01T08:00:00"
            << QStringList{"2026-04-01T00:00:00", "2026-03-31T23:59:59"} << qint64(1);
        // The opposite case: 23:30 on 30 April in Los Angeles is 06:30 on 1 May in UTC, so a UTC
        // month would count none of these.
        QTest::newRow("month begins at local midnight, west of UTC")
            << "America/Los_Angeles" << "2026-04-30T23:30:00"
            << QStringList{"2026-04-01T00:00:00", "2026-03-31T23:59:00", "2026-04-30T23:00:00"} << qint64(2);
        // The month starts at UTC+1 while now is at UTC+2. Midnight worked out with now's offset
        // would land at 23:00 on 28 February and wrongly take in the 23:59:59 record.
        QTest::newRow("a month with the spring change")
            << "Europe/Berlin" << "2026-03-31T12:00:00"
            << QStringList{"2026-03-01T00:00:00", "2026-03-29T03:30:00", "2026-02-28T23:59:59"} << qint64(2);
        QTest::newRow("the month after the spring change")
            << "Europe/Berlin" << "2026-04-01T00:10:00"
            << QStringList{"2026-04-01T00:00:00", "2026-03-31T23:59:59"} << qint64(1);
        QTest::newRow("midnight on the first skipped by the clocks")
            << "America/Sao_Paulo" << "2018-11-20T12:00:00"
            << QStringList{"2018-11-01T00:00:00", "2018-10-31T23:59:59"} << qint64(1);
    }
    void monthCount()
    {
        QFETCH(QString, zone);
        QFETCH(QString, now);
        QFETCH(QStringList, records);
        QFETCH(qint64, expected);
        const QTimeZone tz(zone.toLatin1());
        QVERIFY(tz.isValid());
        // The text carries no offset, so parsing alone would read it in the machine's own zone.
        // Only its date and time are kept and joined to the row's zone.
        auto local = [&](const QString &text) { return QDateTime(QDateTime::fromString(text, Qt::ISODate).date(),
                                                                 QDateTime::fromString(text, Qt::ISODate).time(), tz); };
        auto container = ContainerFactory::makeContainer(m_home->path() + "/test.store");
        ModelContext &context = container->mainContext();
        // Taken by value because the "!" mark is cut off before the time is parsed. All records
        // share one filename, and the fresh id tells them apart.
        for (QString spec : records) {
            const bool undone = spec.startsWith(u'!');
            if (undone)
                spec.remove(0, 1);
            HistoryEntry::Init init;
            init.id = QUuid::createUuid();
            init.filename = QStringLiteral("a.pdf");
            init.timestamp = Instant::fromDateTime(local(spec));
            init.isUndone = undone;
            context.insert(HistoryEntry(init));
        }
        // Saved first, because the count is asked of the container and not of the context that
        // holds the inserts.
        QVERIFY(context.save());
        QCOMPARE(DashboardModel::countSince(*container, T::startOfMonth(local(now))), expected);
    }

    void monthStartInTheGap()
    {
        // Sao Paulo skipped from 00:00 to 01:00 on 4 November 2018; a month
        // whose first midnight is skipped begins where the gap ends.
        const QTimeZone tz("America/Sao_Paulo");
        const QDateTime now(QDate(2018, 11, 20), QTime(12, 0), tz);
        const Instant start = T::startOfMonth(now);
        // Turned back into the zone before the date is read, since the date of an instant depends
        // on the zone.
        QCOMPARE(start.toDateTime().toTimeZone(tz).date(), QDate(2018, 11, 1));
    }

    void fiftyThousandRecords()
    {
        auto container = ContainerFactory::makeContainer(m_home->path() + "/test.store");
        ModelContext &context = container->mainContext();
        const QDateTime now = QDateTime::currentDateTime();
        const Instant start = T::startOfMonth(now);
        // One record every 2 minutes backwards from the month's start plus
        // 30 days: those at or after the start count, every seventh undone.
        const Instant first = start.addDays(30);
        // The expected count is worked out by the same rule, with no upper bound: records later
        // than now count too. With 24-hour days, record 21,600 falls exactly on the start (21,600
        // × 120 s is 30 days), and as it isn't a multiple of seven it counts.
        qint64 expected = 0;
        for (int i = 0; i < 50'000; ++i) {
            HistoryEntry::Init init;
            init.id = QUuid::createUuid();
            init.filename = QStringLiteral("f%1.pdf").arg(i);
            init.timestamp = first.addSeconds(-qint64(i) * 120);
            init.isUndone = i % 7 == 0;
            if (init.timestamp >= start && !init.isUndone)
                ++expected;
            context.insert(HistoryEntry(init));
        }
        QVERIFY(context.save());
        QCOMPARE(DashboardModel::countSince(*container, start), expected);
    }

    // ---- the inbox listing ---------------------------------------------------

    void scanPassesOver()
    {
        // One ordinary file among entries the scan must skip: unfinished downloads whatever the
        // case of their suffix, a hidden file, folders, a link to a regular file, and a pipe.
        const QString in = mkdirs(m_home->home() + "/Inbox");
        touch(in + "/report.PDF");
        touch(in + "/movie.crdownload");
        touch(in + "/big.PART");
        touch(in + "/.DS_Store");
        mkdirs(in + "/subfolder");
        mkdirs(in + "/Tool.app/Contents");
        touch(m_home->home() + "/elsewhere.txt");
        QVERIFY(QFile::link(m_home->home() + "/elsewhere.txt", in + "/link.txt"));
        QVERIFY(::mkfifo(QFile::encodeName(in + "/pipe").constData(), 0600) == 0);
        const auto files = InboxScan::performScan({QStringLiteral("~/Inbox")});
        QCOMPARE(names(files), QStringList{"report.PDF"});
        // The extension is lowercased while name and path keep their case. The path also shows
        // that "~" was expanded to the temporary home. front() is reached only if the comparison
        // above found one entry.
        QCOMPARE(files.front().ext, QStringLiteral("pdf"));
        QCOMPARE(files.front().path, in + "/report.PDF");
    }

    void scanHostileNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("ext");
        QTest::newRow("markup") << QByteArray("<b>bold&lt;.html") << true << "html";
        QTest::newRow("newline") << QByteArray("two\nlines.txt") << true << "txt";
        QTest::newRow("shell") << QByteArray("$(rm -rf ~); `x`.sh") << true << "sh";
        QTest::newRow("quotes and backslash") << QByteArray("it's \"a\" \\ file") << true << "";
        // A hex escape runs on through every hex digit that follows. It ends here because "g" is
        // not one; a letter from a to f in that place would change the byte.
        QTest::newRow("right-to-left override") << QByteArray("invoice\xe2\x80\xaegpj.exe") << true << "exe";
        QTest::newRow("trailing dot") << QByteArray("name.") << true << "";
        // 250 characters plus ".bin" make 254 bytes, just under the usual limit of 255 for a file
        // name.
        QTest::newRow("very long") << QByteArray(250, 'x') + ".bin" << true << "bin";
        // Not valid UTF-8: listed with its stray byte kept, so the path
        // still names this very entry.
        QTest::newRow("not UTF-8") << QByteArray("caf\xe9.txt") << true << "txt";
    }
    void scanHostileNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, listed);
        QFETCH(QString, ext);
        const QString in = mkdirs(m_home->home() + "/Inbox");
        // The name is joined as raw bytes and opened with the system call, because a trip through
        // QString could alter a byte that isn't valid UTF-8. O_EXCL makes sure that the entry is
        // newly created.
        const QByteArray raw = QFile::encodeName(in) + '/' + name;
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        const auto files = InboxScan::performScan({in});
        QCOMPARE(files.size(), size_t(listed ? 1 : 0));
        if (!listed)
            return;
        // The path names the very entry: it opens again by what it holds.
        QCOMPARE(FileName::encode(files.front().path), raw);
        QCOMPARE(files.front().ext, ext);
    }

    void scanOrder()
    {
        // 25 files across two folders: the 20 newest, newest first, whichever
        // folder they lie in; equal times keep the folders' order.
        const QString a = mkdirs(m_home->home() + "/A");
        const QString b = mkdirs(m_home->home() + "/B");
        QStringList expected;
        // Odd numbers go to B and even ones to A, one minute apart, so the newest 20 alternate
        // between the folders and listing one folder after the other would fail. The time is set
        // after the file is made, as creating it stamps the current time.
        for (int i = 0; i < 25; ++i) {
            const QString path = (i % 2 ? b : a) + QStringLiteral("/f%1").arg(i, 2, 10, QChar(u'0'));
            touch(path);
            setModified(path, 1'700'000'000 + i * 60);
        }
        // f24 down to f05 are the 20 expected names; the five oldest fall past the default limit.
        for (int i = 24; i >= 5; --i)
            expected << QStringLiteral("f%1").arg(i, 2, 10, QChar(u'0'));
        QCOMPARE(names(InboxScan::performScan({a, b})), expected);

        const QString c = mkdirs(m_home->home() + "/C");
        touch(a + "/same");
        touch(c + "/same");
        setModified(a + "/same", 1'800'000'000);
        setModified(c + "/same", 1'800'000'000);
        // Both files are newer than everything above, so they fill the limit of 2. C is passed
        // before A, against alphabetical order, so only the order of the argument can put C first.
        const auto tied = InboxScan::performScan({c, a}, 2);
        QCOMPARE(tied.at(0).path, c + "/same");
        QCOMPARE(tied.at(1).path, a + "/same");
    }

    void scanMissingFolders()
    {
        const QString in = mkdirs(m_home->home() + "/Inbox");
        touch(in + "/kept.txt");
        touch(m_home->home() + "/plain-file");
        // A link in place of an inbox folder is not followed.
        QVERIFY(QFile::link(in, m_home->home() + "/LinkedInbox"));
        // The folder that works comes last, so the scan has to carry on past the three it can't
        // use. Following the link would list kept.txt twice.
        const auto files = InboxScan::performScan(
            {QStringLiteral("~/Missing"), QStringLiteral("~/plain-file"), QStringLiteral("~/LinkedInbox"), QStringLiteral("~/Inbox")});
        QCOMPARE(names(files), QStringList{"kept.txt"});
    }

    void scanTenThousand()
    {
        const QString in = mkdirs(m_home->home() + "/Downloads");
        for (int i = 0; i < 10'000; ++i) {
            const QString path = in + QStringLiteral("/download-%1.bin").arg(i);
            touch(path);
            // 7919 shares no factor with 10,000, so the remainders take each value from 0 to 9,999
            // once, in scattered order. No two times are equal, and the highest is 1,700,009,999.
            // The largest product, about 79 million, fits an int.
            setModified(path, 1'700'000'000 + (i * 7919) % 10'000);
        }
        const auto files = InboxScan::performScan({QStringLiteral("~/Downloads")});
        // The size is checked before front() is used below, and shows that the default limit holds
        // for a large folder.
        QCOMPARE(files.size(), size_t(20));
        for (size_t i = 1; i < files.size(); ++i)
            QVERIFY(files[i - 1].modifiedNs >= files[i].modifiedNs);
        // The newest of all is the one whose time is the highest.
        QCOMPARE(files.front().modifiedNs, qint64(1'700'009'999) * 1'000'000'000);
    }
};

// Starts only a core application, so the tests need no display. The moc output is included after
// it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestDashboardText)
#include "tst_dashboardtext.moc"
