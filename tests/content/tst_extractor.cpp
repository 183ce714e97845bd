#include "ContentFixture.h"

#include "content/ContentExtractor.h"
#include "content/ExtractorClient.h"
#include "support/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace quimo;
using namespace quimo::test;

namespace {

// Processor time of every child this process has reaped, in seconds.
double reapedChildrenSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

// The extractor child as its parent sees it: what a hostile document costs,
// the limits, the filter, and one child serving many files.
class TestExtractor : public QObject, private FilesFolder
{
    Q_OBJECT

private slots:
    void init() { makeFolder(); }
    void cleanup() { dropFolder(); }

    // Each costs its one file, with the reason; the next file is read by a
    // new child.
    void aHostileReaderCostsOneFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("cpuSeconds");
        QTest::addColumn<QString>("reason");
        QTest::newRow("crash") << QByteArray("QUIMO-TEST-CRASH") << 30 << "the document reader crashed";
        QTest::newRow("endless loop, wall clock") << QByteArray("QUIMO-TEST-LOOP") << 30
                                                  << "reading took longer than its time limit";
        QTest::newRow("endless allocation") << QByteArray("QUIMO-TEST-ALLOCATE") << 30
                                            << "reading needed more than its memory limit";
        QTest::newRow("endless loop, processor time") << QByteArray("QUIMO-TEST-LOOP") << 1
                                                      << "reading used more than its processor time";
    }
    void aHostileReaderCostsOneFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, cpuSeconds);
        QFETCH(QString, reason);
        ExtractorClient::Limits limits = hostileExtractorLimits();
        limits.cpuSeconds = cpuSeconds;
        if (cpuSeconds == 1)
            limits.wallClock = std::chrono::seconds(20);
        ExtractorClient client(limits);
        const QString before = file(QStringLiteral("before.txt"), "first words");
        QCOMPARE(ContentExtractor::read(before, {}, client).result->docText, std::optional(QStringLiteral("first words")));
        const pid_t first = client.childPid();
        QVERIFY(first > 0);

        QElapsedTimer timer;
        timer.start();
        const ContentExtractor::Outcome hostile = ContentExtractor::read(file(QStringLiteral("hostile.txt"), bytes), {}, client);
        QVERIFY(!hostile.result);
        QCOMPARE(hostile.failure, reason);
        QVERIFY2(timer.elapsed() < qint64(limits.wallClock.count()) + 3000, "a hostile file cost more than its limit");
        QCOMPARE(client.childPid(), 0);

        const auto after = ContentExtractor::read(file(QStringLiteral("after.txt"), "later words"), {}, client);
        QCOMPARE(after.result->docText, std::optional(QStringLiteral("later words")));
        QVERIFY(client.childPid() != first);
    }

    // A reader that loops is ended once it has used its processor time for
    // this document, counted from the document's start: not up to a second
    // later, however much the child used before it.
    void aLoopingReaderGetsItsProcessorTimeAndNoMore()
    {
        ExtractorClient::Limits limits = hostileExtractorLimits();
        limits.cpuSeconds = 1;
        limits.wallClock = std::chrono::seconds(20);
        ExtractorClient client(limits);
        QVERIFY(ContentExtractor::read(file(QStringLiteral("before.txt"), "first words"), {}, client).result);
        const double usedBefore = processorSecondsOf(client.childPid());
        const double reapedBefore = reapedChildrenSeconds();
        const auto hostile = ContentExtractor::read(file(QStringLiteral("loop.txt"), "QUIMO-TEST-LOOP"), {}, client);
        QCOMPARE(hostile.failure, QStringLiteral("reading used more than its processor time"));
        QCOMPARE(client.childPid(), 0);
        const double usedByTheDocument = reapedChildrenSeconds() - reapedBefore - usedBefore;
        QVERIFY2(usedByTheDocument > 0.9 && usedByTheDocument < 1.25, qPrintable(QString::number(usedByTheDocument)));
    }

    // Inside its filter the child can neither open a file by its path, make a
    // socket, nor start a process.
    void theChildCannotOpenByPathOrReachTheNetwork()
    {
        ExtractorClient client(hostileExtractorLimits());
        const auto outcome = ContentExtractor::read(file(QStringLiteral("escape.txt"), "QUIMO-TEST-ESCAPE"), {}, client);
        QVERIFY(outcome.result && outcome.result->docText);
        const QStringList report = outcome.result->docText->split(QLatin1Char(' '));
        QCOMPARE(report.value(0), QStringLiteral("open"));
        QCOMPARE(report.value(1), QStringLiteral("refused"));
        QCOMPARE(report.value(2), QString::number(EACCES));
        QCOMPARE(report.value(4), QStringLiteral("refused"));
        QCOMPARE(report.value(5), QString::number(EACCES));
        QCOMPARE(report.value(7), QStringLiteral("refused"));
    }

    // Without the test flag the same bytes are only text.
    void testInputsAreTextToAnOrdinaryChild()
    {
        ExtractorClient::Limits limits = hostileExtractorLimits();
        limits.testInputs = false;
        ExtractorClient client(limits);
        const auto outcome = ContentExtractor::read(file(QStringLiteral("crash.txt"), "QUIMO-TEST-CRASH"), {}, client);
        QVERIFY(outcome.failure.isEmpty());
        QCOMPARE(outcome.result->docText, std::optional(QStringLiteral("QUIMO-TEST-CRASH")));
    }

    void oneChildServesManyFilesThenMakesWay()
    {
        ExtractorClient::Limits limits = hostileExtractorLimits();
        limits.filesPerChild = 3;
        ExtractorClient client(limits);
        QList<pid_t> children;
        for (int i = 0; i < 7; ++i) {
            const auto outcome = ContentExtractor::read(file(QStringLiteral("f%1.md").arg(i), "words"), {}, client);
            QVERIFY(outcome.result);
            children << client.childPid();
        }
        QCOMPARE(children[0], children[2]);
        QVERIFY(children[3] != children[2]);
        QCOMPARE(children[3], children[5]);
        QVERIFY(children[6] != children[5]);
    }

    // The child dies with the thread that started it (a pool thread that
    // went idle): a request from another thread afterwards is still read,
    // never answered by a child on its way out.
    void aChildOfAThreadThatEndedIsNotAsked()
    {
        ExtractorClient client(hostileExtractorLimits());
        const QString words = file(QStringLiteral("words.md"), "words");
        for (int round = 0; round < 20; ++round) {
            std::thread starter([&] { QVERIFY(ContentExtractor::read(words, {}, client).result); });
            starter.join();
            const auto outcome = ContentExtractor::read(words, {}, client);
            QVERIFY2(outcome.result, qPrintable(outcome.failure));
            QCOMPARE(outcome.result->docText, std::optional(QStringLiteral("words")));
        }
    }

    // Recognition runs on exactly one thread, however many cores there are:
    // the child's threads are counted while it recognises a page of text.
    void recognitionRunsOnOneThread()
    {
        QStringList lines;
        for (int line = 0; line < 24; ++line)
            lines << QStringLiteral("Line %1 of a scanned letter about the quarterly budget").arg(line);
        const QImage page = textImage(lines, 2000, 40);
        const QString path = dir + QStringLiteral("/letter.png");
        QVERIFY(page.save(path));
        ExtractorClient::Limits limits = hostileExtractorLimits();
        limits.recognition = true;
        limits.wallClock = std::chrono::seconds(60);
        ExtractorClient client(limits);
        QVERIFY(ContentExtractor::read(file(QStringLiteral("warm.txt"), "start the child"), {}, client).result);
        const pid_t child = client.childPid();
        std::atomic<bool> done{false};
        std::optional<ContentExtractor::Result> result;
        std::thread reading([&] {
            result = ContentExtractor::read(path, {}, client).result;
            done = true;
        });
        int most = 0;
        int samples = 0;
        while (!done) {
            const int threads = int(QDir(QStringLiteral("/proc/%1/task").arg(child)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
            most = std::max(most, threads);
            ++samples;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        reading.join();
        if (!result || !result->imageText)
            QSKIP("no English text recognition data");
        QVERIFY(samples > 3);
        QCOMPARE(most, 1);
    }

    // A package whose XML declares an entity and refers to it 300,000 times
    // is refused at its DTD: no text, quickly, and the child lives on.
    void aDeclaredEntityIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("part");
        QTest::newRow("docx") << "entity.docx" << "word/document.xml";
        QTest::newRow("odt") << "entity.odt" << "content.xml";
    }
    void aDeclaredEntityIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, part);
        const QByteArray package = entityPackage(part, 300'000);
        ExtractorClient client(hostileExtractorLimits());
        QElapsedTimer timer;
        timer.start();
        const auto outcome = ContentExtractor::read(file(name, package), {}, client);
        QVERIFY(outcome.failure.isEmpty());
        QVERIFY(!outcome.result);
        QVERIFY(timer.elapsed() < 1500);
        const pid_t child = client.childPid();
        QVERIFY(child > 0);
        QVERIFY(ContentExtractor::read(file(QStringLiteral("next.txt"), "next"), {}, client).result);
        QCOMPARE(client.childPid(), child);
    }

    // A page whose image claims a million by a million pixels costs at most
    // the time limit, and the application is not the one that pays.
    void aHugeImagePdfCostsAtMostItsLimit()
    {
        ExtractorClient::Limits limits = hostileExtractorLimits();
        limits.recognition = true;
        ExtractorClient client(limits);
        QElapsedTimer timer;
        timer.start();
        const auto outcome = ContentExtractor::read(file(QStringLiteral("huge.pdf"), hugeImagePdf()), {}, client);
        QVERIFY2(timer.elapsed() < qint64(limits.wallClock.count()) + 3000, "the PDF cost more than its limit");
        QVERIFY(!outcome.result || !outcome.result->docText);
        QVERIFY(ContentExtractor::read(file(QStringLiteral("next.txt"), "next"), {}, client).result);
    }

    // An image that declares more pixels than may be drawn is not drawn at
    // all: the document gives no text at once, rather than at its time
    // limit, and the same child reads the next file.
    void anImageTooLargeToDrawIsNotDrawn_data()
    {
        QTest::addColumn<QByteArray>("sizeEntries");
        QTest::newRow("a million square") << QByteArray("/Width 1000000/Height 1000000");
        QTest::newRow("height first, spaced over lines") << QByteArray("\n/Height  70000\r\n/Width\t70000\n");
        QTest::newRow("a thin strip") << QByteArray("/Width 100000000/Height 10");
    }
    void anImageTooLargeToDrawIsNotDrawn()
    {
        QFETCH(QByteArray, sizeEntries);
        ExtractorClient::Limits limits = hostileExtractorLimits();
        limits.recognition = true;
        ExtractorClient client(limits);
        QVERIFY(ContentExtractor::read(file(QStringLiteral("first.txt"), "first"), {}, client).result);
        const pid_t child = client.childPid();
        const auto outcome = ContentExtractor::read(file(QStringLiteral("huge.pdf"), imagePdf(sizeEntries)), {}, client);
        QCOMPARE(outcome.failure, QString());
        QVERIFY(!outcome.result || !outcome.result->docText);
        QVERIFY(ContentExtractor::read(file(QStringLiteral("next.txt"), "next"), {}, client).result);
        QCOMPARE(client.childPid(), child);
    }

    // A page with an image of an ordinary size is still drawn.
    void aPageWithAnOrdinaryImageIsDrawn()
    {
        const QImage page = ContentExtractor::pdfFirstPage(imagePdf("/Width 2/Height 1"), QSize(200, 200));
        QVERIFY(!page.isNull());
    }
};

QTEST_MAIN(TestExtractor)
#include "tst_extractor.moc"
