// The inbox watcher on real folders: what is announced, when a file counts
// as settled, and what is never announced.

#include "ArrivalFixture.h"

#include "support/LogCapture.h"

#include "core/SelfWrites.h"

#include <QScopeGuard>
#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>

#include <limits>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

using namespace quimo;
using namespace quimo::test;
using namespace std::chrono_literals;

namespace {

// The clock the kernel stamps new files with, and a file's birth on it.
qint64 stampNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}
qint64 birthOf(const QString &path)
{
    struct statx stx {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &stx) != 0
        || !(stx.stx_mask & STATX_BTIME))
        return std::numeric_limits<qint64>::max();
    return qint64(stx.stx_btime.tv_sec) * 1'000'000'000 + stx.stx_btime.tv_nsec;
}

// Longer than any test runs: what a watcher given it notices, events told it.
constexpr std::chrono::milliseconds kNeverLooks = 1h;

// The real clock, except that while held the watcher's thread stops at its
// next reading of it (a scan reads it for each new name) until let go: the
// folder can then be changed at will before the watcher looks again.
class HoldingClock final : public Clock
{
public:
    Duration now() const override
    {
        std::unique_lock lock(m_mutex);
        if (m_holding) {
            m_stopped = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return !m_holding; });
        }
        return Clock::system().now();
    }
    QCoro::Task<bool> sleep(Duration duration, CancellationToken token = {}) override
    {
        return Clock::system().sleep(duration, std::move(token));
    }
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_holding = true;
        m_stopped = false;
    }
    // Whether a reader stopped at the clock (within 5 s).
    bool waitForAReader()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 5s, [this] { return m_stopped; });
    }
    void letGo()
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
        m_changed.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_holding = false;
    mutable bool m_stopped = false;
};

} // namespace

class TestInboxWatcher : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TempHome> m_home;
    QString inbox;

    std::unique_ptr<InboxWatcher> watch(EventRecord &record, Clock *clock = nullptr, const QString &dir = {},
                                        std::chrono::milliseconds reopenInterval = 50ms)
    {
        auto watcher = std::make_unique<InboxWatcher>(dir.isEmpty() ? inbox : dir, record.handler(),
                                                      InboxWatcher::Options{clock, nullptr, InboxWatcher::kCoalesce, reopenInterval});
        watcher->start();
        watcher->sync();
        return watcher;
    }

    // The inbox folder leaves its path, `how` a row of
    // inboxFolderGoesAndComesBack_data says; `away` is a folder afterwards
    // (the inbox itself, unless it was deleted).
    bool takeTheInboxAway(const QString &how, const QString &away)
    {
        if (how == "deleted") {
            if (!QDir(inbox).removeRecursively() || !QDir().mkpath(away))
                return false;
        } else if (!QFile::rename(inbox, away)) {
            return false;
        }
        return how != "linked" || QFile::link(away, inbox);
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        inbox = m_home->home() + QStringLiteral("/Downloads");
        QDir().mkpath(inbox);
    }
    void cleanup()
    {
        SelfWrites::setClockForTesting(nullptr);
        m_home.reset();
    }

    void extensionRule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::newRow("lower") << "report.pdf" << "pdf";
        QTest::newRow("upper") << "REPORT.PDF" << "pdf";
        QTest::newRow("none") << "README" << "file";
        QTest::newRow("last dot") << "archive.tar.GZ" << "gz";
        QTest::newRow("trailing dot") << "name." << "file";
        QTest::newRow("leading dot only") << ".profile" << "file";
    }
    void extensionRule()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QCOMPARE(arrivalExtension(name), extension);
        QCOMPARE(DetectedFile::at(inbox + u'/' + name, S_IFREG).fileExtension, extension);
    }

    // Entries present at start never show; a file written in chunks is
    // announced at once and settles only after its last write.
    void chunkedFileSettlesOnceAfterLastWrite()
    {
        writeFile(inbox + QStringLiteral("/old.txt"));
        LogCapture log;
        EventRecord record;
        auto watcher = watch(record);
        QVERIFY(log.contains(QStringLiteral("[Quimo] InboxWatcher: started — 1 existing files")));
        QVERIFY(log.contains(QStringLiteral("[Quimo] InboxWatcher: monitoring the folder")));

        const QString path = inbox + QStringLiteral("/movie.mkv");
        // The clock is read as the last chunk lands, not after the pause that
        // follows it: on a busy machine that pause runs long, and the file
        // may rightly have settled before it ends.
        qint64 lastWrite = 0;
        for (int i = 0; i < 12; ++i) {
            appendTo(path, QByteArray(4096, 'a' + i));
            lastWrite = record.clock.elapsed();
            settle(60);
        }
        QTRY_COMPARE_WITH_TIMEOUT(record.count(QStringLiteral("stable movie.mkv")), 1, 5000);
        settle(600);
        QCOMPARE(record.lines, (QStringList{QStringLiteral("appeared movie.mkv"), QStringLiteral("stable movie.mkv")}));
        QVERIFY(record.timeOf(QStringLiteral("stable movie.mkv")) >= lastWrite + 500);
        QCOMPARE(record.events.first().files.first().fileExtension, QStringLiteral("mkv"));
        QCOMPARE(record.events.first().files.first().url, QUrl::fromLocalFile(path));
    }

    // Browsers' own patterns, reading by reading. Firefox makes an empty file
    // of the final name first and the partial beside it, writes the partial
    // for seconds and renames it onto the empty file; Chromium writes
    // "Unconfirmed N.crdownload", renames it to the final name with
    // ".crdownload" and, once done, to the final name. Either is one
    // arrival, settled as the whole file, never the empty placeholder.
    void browserDownloadIsOneArrivalOfTheWholeFile_data()
    {
        QTest::addColumn<QStringList>("partials"); // the names the download has while written, in order
        QTest::addColumn<bool>("placeholder");
        QTest::newRow("firefox") << QStringList{"invoice.pdf.part"} << true;
        QTest::newRow("chromium") << QStringList{"Unconfirmed 401133.crdownload", "invoice.pdf.crdownload"} << false;
        QTest::newRow("webkit") << QStringList{"invoice.pdf.download"} << false;
        QTest::newRow("upper-case partial") << QStringList{"invoice.pdf.PART"} << true;
    }
    void browserDownloadIsOneArrivalOfTheWholeFile()
    {
        QFETCH(QStringList, partials);
        QFETCH(bool, placeholder);
        ManualClock clock;
        LogCapture log;
        EventRecord record;
        auto watcher = watch(record, &clock);
        const QString finalPath = inbox + QStringLiteral("/invoice.pdf");
        const auto path = [&](const QString &name) { return inbox + u'/' + name; };
        const auto rename = [](const QString &from, const QString &to) {
            return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
        };
        constexpr int kPieces = 12; // 3 s of readings
        qint64 written = 0;

        writeFile(path(QStringLiteral(".org.chromium.Chromium.x3Jk2a")), "temp");
        if (placeholder) {
            writeFile(finalPath, {});
            writeFile(path(partials.first()), {});
            QTRY_COMPARE(record.lines, QStringList{QStringLiteral("appeared invoice.pdf")});
        }
        for (const QString &name : std::as_const(partials)) {
            if (name != partials.first())
                QVERIFY(rename(path(partials[partials.indexOf(name) - 1]), path(name)));
            for (int i = 0; i < kPieces / int(partials.size()); ++i) {
                // The placeholder is read between the pieces.
                if (placeholder)
                    QVERIFY(waitUntil([&] { return clock.pendingSleepers() == 1; }));
                appendTo(path(name), QByteArray(8192, 'z'));
                written += 8192;
                if (placeholder)
                    clock.advance(250ms);
            }
        }
        if (placeholder)
            QVERIFY(waitUntil([&] { return clock.pendingSleepers() == 1; }));
        QCOMPARE(record.count(QStringLiteral("stable invoice.pdf")), 0);
        // The hold is said once, however long the download is written.
        QCOMPARE(log.count(QStringLiteral("InboxWatcher: placeholder held — its download is under way")), placeholder ? 1 : 0);
        QVERIFY(rename(path(partials.last()), finalPath));
        QFile::remove(path(QStringLiteral(".org.chromium.Chromium.x3Jk2a")));

        QTRY_COMPARE(record.count(QStringLiteral("appeared invoice.pdf")), 1);
        const auto settled = [&] { return record.count(QStringLiteral("stable invoice.pdf")) > 0; };
        for (int i = 0; i < 12 && !settled(); ++i) {
            QVERIFY(waitUntil([&] { return clock.pendingSleepers() >= 1 || settled(); }));
            clock.advance(250ms);
        }
        QTRY_COMPARE(record.count(QStringLiteral("stable invoice.pdf")), 1);
        QCOMPARE(QFileInfo(finalPath).size(), written);
        QCOMPARE(record.announced(QStringLiteral("invoice.pdf")), 1);
        for (const QString &line : std::as_const(record.lines))
            QVERIFY2(line.endsWith(QLatin1String("invoice.pdf")) || line.startsWith(QLatin1String("vanished")), qPrintable(line));
        QVERIFY(!record.lines.contains(QStringLiteral("lost invoice.pdf")));
    }

    // An entry that gives up stays known as it was: later arrivals come
    // alone, and it arrives again only once it changes.
    void gaveUpEntryWaitsUntilItChanges()
    {
        ManualClock clock;
        LogCapture log;
        EventRecord record;
        auto watcher = watch(record, &clock);
        const QString path = writeFile(inbox + QStringLiteral("/big.iso"), "a");
        QTRY_COMPARE(record.lines, QStringList{QStringLiteral("appeared big.iso")});
        for (int i = 0; i < 240; ++i) {
            QVERIFY(waitUntil([&] { return clock.pendingSleepers() == 1; }));
            appendTo(path, "b"); // still being written
            clock.advance(250ms);
        }
        QTRY_COMPARE(record.count(QStringLiteral("lost big.iso")), 1);
        QVERIFY(log.contains(QStringLiteral("[Quimo] InboxWatcher: stability timeout — firing .lost")));

        writeFile(inbox + QStringLiteral("/later.pdf"));
        QTRY_COMPARE(record.count(QStringLiteral("appeared later.pdf")), 1);
        QCOMPARE(record.announced(QStringLiteral("big.iso")), 1);

        writeFile(path, QByteArray(1 << 16, 'x')); // the download completes
        QTRY_COMPARE(record.count(QStringLiteral("appeared big.iso")), 2);
        // Its poller and the later file's sleep on the same clock.
        const auto settled = [&] { return record.count(QStringLiteral("stable big.iso")) > 0; };
        for (int i = 0; i < 12 && !settled(); ++i) {
            QVERIFY(waitUntil([&] { return clock.pendingSleepers() >= 1 || settled(); }));
            QTest::qWait(20);
            clock.advance(250ms);
        }
        QTRY_COMPARE(record.count(QStringLiteral("stable big.iso")), 1);
    }

    // Entries that used to never settle: an empty file settles like any
    // other, a name that is not UTF-8 settles by its bytes, and a pipe is
    // never announced. None of them comes back with a later arrival.
    void oddEntriesSettleOrStayQuiet_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("announced");
        QTest::newRow("empty file") << QByteArray("empty.txt") << "empty" << true;
        QTest::newRow("name not UTF-8") << QByteArray("caf\xe9.txt") << "file" << true;
        QTest::newRow("pipe") << QByteArray("pipe") << "fifo" << false;
    }
    void oddEntriesSettleOrStayQuiet()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, kind);
        QFETCH(bool, announced);
        EventRecord record;
        auto watcher = watch(record);
        const QByteArray path = QFile::encodeName(inbox) + '/' + name;
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            QVERIFY(fd >= 0);
            if (kind == "file")
                QCOMPARE(::write(fd, "x", 1), ssize_t(1));
            ::close(fd);
        }
        const QString shown = QFile::decodeName(name);
        if (announced)
            QTRY_COMPARE_WITH_TIMEOUT(record.lines, (QStringList{"appeared " + shown, "stable " + shown}), 3000);
        writeFile(inbox + QStringLiteral("/next.pdf"));
        QTRY_COMPARE_WITH_TIMEOUT(record.count(QStringLiteral("stable next.pdf")), 1, 3000);
        settle(300);
        QCOMPARE(record.announced(shown), announced ? 1 : 0);
        QCOMPARE(record.announced(QStringLiteral("next.pdf")), 1);
        QCOMPARE(record.events.first().files.size(), 1);
    }

    // A new file that reads the same twice in a row is told of as quiet,
    // once for each such reading and one reading before it settles: never
    // while it grows, again after it changed, never for a folder. Each step
    // is what happens to the entry before one reading ("write": it grows).
    void quietOnceForEachStillReading_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("written in one go") << "letter.pdf" << QStringList{"wait", "wait", "wait"}
                                           << QStringList{"appeared letter.pdf", "quiet letter.pdf", "stable letter.pdf"};
        QTest::newRow("growing for six readings")
            << "letter.pdf" << QStringList{"write", "write", "write", "write", "write", "write", "wait", "wait"}
            << QStringList{"appeared letter.pdf", "quiet letter.pdf", "stable letter.pdf"};
        QTest::newRow("written again after keeping still")
            << "letter.pdf" << QStringList{"wait", "wait", "write", "wait", "wait"}
            << QStringList{"appeared letter.pdf", "quiet letter.pdf", "quiet letter.pdf", "stable letter.pdf"};
        QTest::newRow("a folder") << "Album" << QStringList{"wait", "wait", "wait"}
                                  << QStringList{"appeared Album", "stable Album"};
    }
    void quietOnceForEachStillReading()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, lines);
        ManualClock clock;
        EventRecord record;
        InboxWatcher::Options options{&clock, nullptr, InboxWatcher::kCoalesce, 50ms};
        options.quiet = [&record](const DetectedFile &file) { record.lines << "quiet " + file.filename; };
        InboxWatcher watcher(inbox, record.handler(), options);
        watcher.start();
        watcher.sync();

        const QString path = inbox + u'/' + name;
        const bool folder = !name.contains(u'.');
        if (folder) {
            QVERIFY(QDir().mkpath(path));
            writeFile(path + QStringLiteral("/one.jpg"));
        } else {
            writeFile(path, "%PDF-1.4");
        }
        QTRY_COMPARE(record.lines.value(0), lines.first());
        for (const QString &step : std::as_const(steps)) {
            QVERIFY(waitUntil([&] { return clock.pendingSleepers() == 1; }));
            if (step == QLatin1String("write"))
                appendTo(path, QByteArray(4096, 'x'));
            clock.advance(InboxWatcher::kPollInterval);
        }
        QTRY_COMPARE(record.lines.size(), lines.size());
        // Whatever the watcher would still tell has reached the event loop.
        watcher.sync();
        QCoreApplication::processEvents();
        QCOMPARE(record.lines, lines);
    }

    // A folder settles only once nothing inside it changes any more.
    void folderSettlesWhenItsContentsDo()
    {
        EventRecord record;
        auto watcher = watch(record);
        QDir(inbox).mkpath(QStringLiteral("Album/raw"));
        const QString inside = inbox + QStringLiteral("/Album/raw/photo.jpg");
        QTRY_COMPARE(record.lines, QStringList{QStringLiteral("appeared Album")});
        qint64 lastWrite = 0;
        for (int i = 0; i < 15; ++i) {
            appendTo(inside, QByteArray(4096, 'p'));
            lastWrite = record.clock.elapsed();
            settle(100);
        }
        QTRY_COMPARE_WITH_TIMEOUT(record.count(QStringLiteral("stable Album")), 1, 5000);
        // Two more equal readings after the one that saw the last write.
        QVERIFY(record.timeOf(QStringLiteral("stable Album")) >= lastWrite + 500);
    }

    // A file that keeps growing is given up at the first reading at or
    // after 60 s.
    void growingFileLostAtTimeLimit()
    {
        ManualClock clock;
        EventRecord record;
        auto watcher = watch(record, &clock);
        const QString path = writeFile(inbox + QStringLiteral("/stream.bin"), "a");
        QTRY_COMPARE(record.lines.size(), 1);
        for (int i = 0; i < 239; ++i) {
            QVERIFY(waitUntil([&] { return clock.pendingSleepers() == 1; }));
            appendTo(path, "b");
            clock.advance(250ms);
        }
        QTRY_COMPARE(clock.pendingSleepers(), 1);
        QCOMPARE(record.lines.size(), 1);
        appendTo(path, "b");
        clock.advance(250ms);
        QTRY_VERIFY(record.lines.size() >= 2);
        QCOMPARE(record.lines.mid(0, 2), (QStringList{QStringLiteral("appeared stream.bin"), QStringLiteral("lost stream.bin")}));
    }

    void burstIsOneEventOldestFirst()
    {
        EventRecord record;
        auto watcher = watch(record);
        QStringList expected;
        for (int i = 1; i <= 20; ++i)
            expected << QStringLiteral("scan%1.jpg").arg(i);
        moveInTogether(*watcher, m_home->home() + QStringLiteral("/staging"), inbox, expected);
        QTRY_COMPARE(record.lines.size(), 1);
        QCOMPARE(record.lines.first(), QStringLiteral("appearedBurst ") + expected.join(u','));
        QTRY_COMPARE_WITH_TIMEOUT(record.lines.size(), 21, 5000);
    }

    void deletedWhileSettlingIsLost()
    {
        EventRecord record;
        auto watcher = watch(record);
        const QString path = writeFile(inbox + QStringLiteral("/gone.txt"));
        QTRY_COMPARE(record.lines.size(), 1);
        QFile::remove(path);
        QTRY_COMPARE(record.lines.size(), 2);
        settle(300);
        QCOMPARE(record.lines, (QStringList{QStringLiteral("appeared gone.txt"), QStringLiteral("lost gone.txt")}));
    }

    void settledFileThatLeavesIsVanished()
    {
        EventRecord record;
        auto watcher = watch(record);
        const QString path = writeFile(inbox + QStringLiteral("/done.txt"));
        QTRY_COMPARE_WITH_TIMEOUT(record.lines.size(), 2, 3000);
        QFile::remove(path);
        QTRY_COMPARE(record.lines.last(), QStringLiteral("vanished done.txt"));
    }

    void linksAndHiddenEntriesNeverAnnounced()
    {
        LogCapture log;
        EventRecord record;
        auto watcher = watch(record);
        const QString outside = writeFile(m_home->path() + QStringLiteral("/secret.txt"));
        QVERIFY(QFile::link(outside, inbox + QStringLiteral("/link.txt")));
        writeFile(inbox + QStringLiteral("/.hidden"));
        QDir(inbox).mkdir(QStringLiteral(".cache"));
        writeFile(inbox + QStringLiteral("/after.txt"));
        QTRY_COMPARE(record.lines.size(), 1);
        settle(200);
        QCOMPARE(record.lines.first(), QStringLiteral("appeared after.txt"));
        QVERIFY(log.contains(QStringLiteral("[Quimo] InboxWatcher: skipping symlink link.txt (unsupported in inbox)")));
    }

    // A folder arrives like a file, but what it is the folder says, not its
    // name: one called "dir.pdf" is no PDF, made here or moved in.
    void subfolderIsAnnouncedLikeAFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("movedIn");
        QTest::addColumn<QString>("extension");
        QTest::newRow("a folder") << "Album" << false << "";
        QTest::newRow("a folder named as a PDF") << "dir.pdf" << false << "";
        QTest::newRow("a folder named as a PDF, moved in") << "dir.pdf" << true << "";
        QTest::newRow("a file") << "scan.PDF" << false << "pdf";
    }
    void subfolderIsAnnouncedLikeAFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, movedIn);
        EventRecord record;
        auto watcher = watch(record);
        const QString path = inbox + u'/' + name;
        if (name.contains(QLatin1String("PDF"))) {
            writeFile(path);
        } else if (movedIn) {
            const QString elsewhere = m_home->home() + QStringLiteral("/Elsewhere/") + name;
            QVERIFY(QDir().mkpath(elsewhere));
            writeFile(elsewhere + QStringLiteral("/page.txt"));
            QVERIFY(QFile::rename(elsewhere, path));
        } else {
            QVERIFY(QDir(inbox).mkdir(name));
        }
        QTRY_COMPARE_WITH_TIMEOUT(record.lines, (QStringList{QStringLiteral("appeared ") + name, QStringLiteral("stable ") + name}), 3000);
        QTEST(record.events.first().files.first().fileExtension, "extension");
        QTEST(sortedExtension(record.events.first().files.first()), "extension");
    }

    // One registration hides one appearance of its path within 120 s.
    void ownWritesNeverAnnounced()
    {
        ManualClock clock;
        SelfWrites::setClockForTesting(&clock);
        LogCapture log;
        EventRecord record;
        auto watcher = watch(record, &clock);
        const QString path = inbox + QStringLiteral("/sorted.pdf");
        InboxWatcher::expectSelfWrite(inbox + QStringLiteral("/./sub/../sorted.pdf"));
        clock.advance(10s);
        writeFile(path);
        writeFile(inbox + QStringLiteral("/marker1"));
        QTRY_COMPARE(record.lines.size(), 1);
        QCOMPARE(record.lines.first(), QStringLiteral("appeared marker1"));
        QVERIFY(log.contains(QStringLiteral("[Quimo] InboxWatcher: ignoring self-write")));

        QFile::remove(path); // known name leaving: vanished, then an arrival again
        QTRY_VERIFY(record.lines.contains(QStringLiteral("vanished sorted.pdf")));
        writeFile(path);
        QTRY_VERIFY(record.lines.contains(QStringLiteral("appeared sorted.pdf")));

        InboxWatcher::expectSelfWrite(inbox + QStringLiteral("/late.pdf"));
        clock.advance(120s);
        writeFile(inbox + QStringLiteral("/late.pdf"));
        QTRY_COMPARE(record.announced(QStringLiteral("late.pdf")), 1);

        InboxWatcher::expectSelfWrite(inbox + QStringLiteral("/never.pdf"));
        InboxWatcher::forgetSelfWrite(inbox + QStringLiteral("/never.pdf"));
        writeFile(inbox + QStringLiteral("/never.pdf"));
        QTRY_COMPARE(record.announced(QStringLiteral("never.pdf")), 1);
    }

    // Ignore-once entries name one exact path and expire after 120 s.
    void ignoreOnceIsByPathAndExpires()
    {
        ManualClock clock;
        LogCapture log;
        EventRecord record;
        QTemporaryDir other;
        EventRecord otherRecord;
        auto watcher = watch(record, &clock);
        auto otherWatcher = watch(otherRecord, &clock, other.path());
        watcher->ignoreFile(inbox + QStringLiteral("/back.pdf"));
        otherWatcher->ignoreFile(inbox + QStringLiteral("/back.pdf"));

        writeFile(other.path() + QStringLiteral("/back.pdf"));
        QTRY_COMPARE(otherRecord.lines, QStringList{QStringLiteral("appeared back.pdf")});

        writeFile(inbox + QStringLiteral("/back.pdf"));
        writeFile(inbox + QStringLiteral("/marker"));
        QTRY_COMPARE(record.lines, QStringList{QStringLiteral("appeared marker")});
        QCOMPARE(log.count(QStringLiteral("[Quimo] InboxWatcher: ignoring undone file")), 1);

        watcher->ignoreFile(inbox + QStringLiteral("/later.pdf"));
        clock.advance(120s);
        writeFile(inbox + QStringLiteral("/later.pdf"));
        QTRY_COMPARE(record.announced(QStringLiteral("later.pdf")), 1);
    }

    void missingInboxReportsNothing()
    {
        LogCapture log;
        EventRecord record;
        const QString missing = m_home->path() + QStringLiteral("/NoSuchFolder");
        auto watcher = watch(record, nullptr, missing);
        QVERIFY(log.contains(QStringLiteral("[Quimo] InboxWatcher: baseline FAILED: ")));
        QVERIFY(log.contains(QStringLiteral("(will retry on first event)")));
        QVERIFY(log.contains(QStringLiteral("[Quimo] InboxWatcher: FAILED to open inbox — fd=-1")));
        // Made later, the folder is watched from then on; what it held when
        // found counts as present at start.
        const QString made = m_home->path() + QStringLiteral("/Made");
        QDir().mkpath(made);
        writeFile(made + QStringLiteral("/a.txt"));
        QVERIFY(QFile::rename(made, missing));
        QTRY_VERIFY(log.contains(QStringLiteral("[Quimo] InboxWatcher: inbox folder back")));
        writeFile(missing + QStringLiteral("/b.txt"));
        QTRY_COMPARE(record.lines.value(1), QStringLiteral("appeared b.txt"));
        QCOMPARE(record.lines.value(0), QStringLiteral("folderBack ") + QFileInfo(missing).fileName());
        QCOMPARE(record.announced(QStringLiteral("a.txt")), 0);
    }

    // The inbox folder itself goes away and comes back: nothing written into
    // the folder that left is ever reported, and the folder made again at
    // the inbox's path is watched.
    void inboxFolderGoesAndComesBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("renamed away") << "renamed";
        QTest::newRow("deleted") << "deleted";
        QTest::newRow("replaced by a link, then made again") << "linked";
    }
    void inboxFolderGoesAndComesBack()
    {
        QFETCH(QString, how);
        LogCapture log;
        EventRecord record;
        auto watcher = watch(record);
        const QString away = m_home->home() + QStringLiteral("/Away");
        QVERIFY(takeTheInboxAway(how, away));
        QTRY_VERIFY(log.contains(QStringLiteral("[Quimo] InboxWatcher: inbox folder gone")));
        writeFile(away + QStringLiteral("/elsewhere.pdf"));
        settle(300);
        QVERIFY2(record.lines.isEmpty(), qPrintable(record.lines.join(u'|')));

        if (how == "linked")
            QVERIFY(QFile::remove(inbox));
        QVERIFY(QDir().mkpath(inbox));
        QTRY_VERIFY(log.contains(QStringLiteral("[Quimo] InboxWatcher: inbox folder back")));
        writeFile(away + QStringLiteral("/elsewhere2.pdf"));
        writeFile(inbox + QStringLiteral("/arrived.pdf"));
        QTRY_COMPARE_WITH_TIMEOUT(record.lines, (QStringList{QStringLiteral("folderBack ") + QFileInfo(inbox).fileName(), QStringLiteral("appeared arrived.pdf"), QStringLiteral("stable arrived.pdf")}), 3000);
        QCOMPARE(record.events.at(1).files.first().url, QUrl::fromLocalFile(inbox + QStringLiteral("/arrived.pdf")));
    }

    // A download saved into the folder the moment it is made again (a
    // browser makes the missing folder and saves at once), before the
    // watcher has looked: created after the old folder went, it is a new
    // arrival, not a file that was there. (A folder made earlier and moved
    // into place keeps its files as present: see above.)
    void aFileSavedAsTheFolderIsMadeAgainArrives_data() { inboxFolderGoesAndComesBack_data(); }
    void aFileSavedAsTheFolderIsMadeAgainArrives()
    {
        QFETCH(QString, how);
        LogCapture log;
        EventRecord record;
        auto watcher = watch(record);
        const QString away = m_home->home() + QStringLiteral("/Away");
        QVERIFY(takeTheInboxAway(how, away));
        QTRY_VERIFY(log.contains(QStringLiteral("[Quimo] InboxWatcher: inbox folder gone")));
        if (how == "linked")
            QVERIFY(QFile::remove(inbox));
        // Made and saved into in one step as far as the watcher can see.
        const QString made = m_home->home() + QStringLiteral("/Made");
        QVERIFY(QDir().mkpath(made));
        writeFile(made + QStringLiteral("/saved.pdf"));
        QVERIFY(QFile::rename(made, inbox));
        QTRY_COMPARE_WITH_TIMEOUT(record.lines, (QStringList{QStringLiteral("folderBack ") + QFileInfo(inbox).fileName(), QStringLiteral("appeared saved.pdf"), QStringLiteral("stable saved.pdf")}), 10'000);
        QVERIFY(log.contains(QStringLiteral("[Quimo] InboxWatcher: inbox folder back — 0 existing files")));
    }

    // The same changes, and swaps no move event of the folder's own tells
    // of, are noticed the moment they happen: the watcher is given an
    // interval to look again that no test outlasts.
    void inboxChangesAreNoticedAsTheyHappen_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("renamed away, then made again") << "renamed";
        QTest::newRow("deleted, then made again") << "deleted";
        QTest::newRow("replaced by a link, then made again") << "linked";
        QTest::newRow("replaced by another folder") << "replaced";
        QTest::newRow("its parent swapped for another holding one") << "parent swapped";
        QTest::newRow("missing at start, then made") << "missing";
    }
    void inboxChangesAreNoticedAsTheyHappen()
    {
        QFETCH(QString, how);
        LogCapture log;
        EventRecord record;
        const QString parent = m_home->home() + QStringLiteral("/Parent");
        inbox = parent + QStringLiteral("/Downloads");
        QVERIFY(QDir().mkpath(inbox));
        if (how == "missing")
            QVERIFY(QDir(inbox).removeRecursively());
        auto watcher = watch(record, nullptr, {}, kNeverLooks);
        const QString away = parent + QStringLiteral("/Away");

        if (how == "renamed" || how == "deleted" || how == "linked") {
            QVERIFY(takeTheInboxAway(how, away));
            QTRY_VERIFY(log.contains(QStringLiteral("[Quimo] InboxWatcher: inbox folder gone")));
            if (how == "linked")
                QVERIFY(QFile::remove(inbox));
            QVERIFY(QDir().mkpath(inbox));
        } else if (how == "replaced") {
            // Only over an empty folder, and the one there never hears of it.
            QVERIFY(QDir().mkpath(away));
            QCOMPARE(::rename(QFile::encodeName(away).constData(), QFile::encodeName(inbox).constData()), 0);
        } else if (how == "parent swapped") {
            const QString other = m_home->home() + QStringLiteral("/OtherParent");
            QVERIFY(QDir().mkpath(other + QStringLiteral("/Downloads")));
            QCOMPARE(::renameat2(AT_FDCWD, QFile::encodeName(other).constData(), AT_FDCWD,
                                 QFile::encodeName(parent).constData(), RENAME_EXCHANGE),
                     0);
        } else {
            QVERIFY(QDir().mkpath(inbox));
        }
        QTRY_VERIFY(log.contains(QStringLiteral("[Quimo] InboxWatcher: inbox folder back")));
        QVERIFY(!log.contains(QStringLiteral("cannot watch the inbox's parent folder")));
        writeFile(inbox + QStringLiteral("/arrived.pdf"));
        QTRY_COMPARE_WITH_TIMEOUT(record.lines, (QStringList{QStringLiteral("folderBack Downloads"), QStringLiteral("appeared arrived.pdf"), QStringLiteral("stable arrived.pdf")}), 3000);
    }

    // The inbox goes, and a folder is made at its path and saved into,
    // before the watcher gets to look: the saved file came after the old
    // folder went however late that is noticed, so it arrives.
    void aFileSavedBeforeTheWatcherLooksArrives_data() { inboxFolderGoesAndComesBack_data(); }
    void aFileSavedBeforeTheWatcherLooksArrives()
    {
        QFETCH(QString, how);
        EventRecord record;
        HoldingClock clock;
        auto watcher = watch(record, &clock, {}, kNeverLooks);
        clock.hold();
        const auto letGo = qScopeGuard([&] { clock.letGo(); }); // a failed step must not leave the watcher stopped
        writeFile(inbox + QStringLiteral("/first.pdf"));
        QVERIFY(clock.waitForAReader()); // stopped inside the scan that lists first.pdf

        const QString away = m_home->home() + QStringLiteral("/Away");
        QVERIFY(takeTheInboxAway(how, away));
        if (how == "linked")
            QVERIFY(QFile::remove(inbox));
        const QString made = m_home->home() + QStringLiteral("/Made");
        QVERIFY(QDir().mkpath(made));
        const qint64 born = birthOf(writeFile(made + QStringLiteral("/saved.pdf")));
        QVERIFY(QFile::rename(made, inbox));
        // The clock new files are stamped with moves past the file's birth,
        // so that only the moment the old folder went tells it apart.
        QTRY_VERIFY(stampNow() > born);
        clock.letGo();

        QTRY_COMPARE_WITH_TIMEOUT(record.count(QStringLiteral("stable saved.pdf")), 1, 5000);
        QCOMPARE(record.lines.mid(record.lines.indexOf(QStringLiteral("folderBack Downloads"))),
                 (QStringList{QStringLiteral("folderBack Downloads"), QStringLiteral("appeared saved.pdf"), QStringLiteral("stable saved.pdf")}));
    }

    // With its parent gone too, nothing tells of the inbox's path: it is
    // looked at every interval until a folder is there again.
    void inboxBackWithItsParentIsFound()
    {
        LogCapture log;
        EventRecord record;
        const QString parent = m_home->home() + QStringLiteral("/Parent");
        inbox = parent + QStringLiteral("/Downloads");
        QVERIFY(QDir().mkpath(inbox));
        auto watcher = watch(record);
        QVERIFY(QDir(parent).removeRecursively());
        // Either may be told first: the parent's loss is met by the watch on
        // it, the inbox's by the watch on the inbox, each on its own turn.
        QTRY_VERIFY(log.contains(QStringLiteral("[Quimo] InboxWatcher: cannot watch the inbox's parent folder")));
        QTRY_VERIFY(log.contains(QStringLiteral("[Quimo] InboxWatcher: inbox folder gone")));
        QVERIFY(QDir().mkpath(inbox));
        QTRY_VERIFY(log.contains(QStringLiteral("[Quimo] InboxWatcher: inbox folder back")));
        writeFile(inbox + QStringLiteral("/arrived.pdf"));
        QTRY_COMPARE_WITH_TIMEOUT(record.lines, (QStringList{QStringLiteral("folderBack Downloads"), QStringLiteral("appeared arrived.pdf"), QStringLiteral("stable arrived.pdf")}), 3000);
    }

    void stoppedWatcherEndsItsPollers()
    {
        EventRecord record;
        auto watcher = watch(record);
        writeFile(inbox + QStringLiteral("/half.bin"), {});
        QTRY_COMPARE(record.lines.size(), 1);
        watcher->stop();
        watcher->sync();
        writeFile(inbox + QStringLiteral("/half.bin"), "now full");
        writeFile(inbox + QStringLiteral("/next.bin"), "x");
        settle(1200);
        QCOMPARE(record.lines, QStringList{QStringLiteral("appeared half.bin")});
    }

    // A file an earlier watcher was still polling gets its ending from the
    // watcher that took over the folder.
    void takenOverFileStillSettles()
    {
        EventRecord first;
        auto watcher = watch(first);
        const QString path = writeFile(inbox + QStringLiteral("/slow.bin"), {});
        QTRY_COMPARE(first.lines.size(), 1);
        watcher->stop();

        EventRecord second;
        auto replacement = watch(second);
        replacement->pollStability(first.events.first().files.first());
        writeFile(path, "complete");
        QTRY_COMPARE_WITH_TIMEOUT(second.lines, QStringList{QStringLiteral("stable slow.bin")}, 3000);
        QCOMPARE(first.lines.size(), 1);
    }

    void eventsArriveOnTheOwnersThread()
    {
        QThread *seen = nullptr;
        auto watcher = std::make_unique<InboxWatcher>(inbox, [&](const InboxEvent &) { seen = QThread::currentThread(); });
        watcher->start();
        watcher->sync();
        writeFile(inbox + QStringLiteral("/x.txt"));
        QTRY_VERIFY(seen != nullptr);
        QCOMPARE(seen, QThread::currentThread());
    }
};

QTEST_GUILESS_MAIN(TestInboxWatcher)
#include "tst_inboxwatcher.moc"
