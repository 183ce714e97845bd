#include "ContentFixture.h"
#include "support/BuildTree.h"

#include "content/ContentExtractor.h"
#include "content/ExtractorClient.h"
#include "content/ExtractorMessages.h"
#include "core/FileOps.h"
#include "support/HandWrittenPdf.h"
#include "support/TempHome.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QtEndian>

#include <fcntl.h>
#include <linux/landlock.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace quimo;
using namespace quimo::test;

namespace {

// The processes this one started that still run (or are not yet reaped).
QSet<pid_t> childProcesses()
{
    QSet<pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...: the name may hold spaces, the ')' ends it.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toInt() == ::getpid())
            children.insert(pid);
    }
    return children;
}

// Whether a process may have a user and mount namespace of its own (one of
// a single thread, as a confined reader is when it makes its own).
bool userNamespaces()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A program among the system's libraries (not the dynamic loader), which
// a confined reader must not run.
QString aProgramOfTheSystemLibraries()
{
    for (const QString &folder : {QStringLiteral("/usr/libexec"), QStringLiteral("/usr/lib")}) {
        QDirIterator it(folder, QDir::Files | QDir::Executable, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (!info.isSymLink() && !info.fileName().contains(QLatin1String(".so")) && info.size() > 4096)
                return info.filePath();
        }
    }
    return {};
}

// Where the kernel cannot confine catdoc, it is not run at all.
bool docReaderConfinable()
{
    return ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) >= 1 && userNamespaces();
}

// A Word 97 document holding `text` as one paragraph: a compound file of
// one stream, WordDocument, large enough to live in the file's own sectors
// (no small-stream table), whose header points at the text as 8-bit
// characters. Sector 0 is the allocation table, 1 the directory, the
// stream follows.
QByteArray word97Document(const QByteArray &text)
{
    const auto put16 = [](QByteArray &to, int at, quint16 value) { qToLittleEndian(value, to.data() + at); };
    const auto put32 = [](QByteArray &to, int at, quint32 value) { qToLittleEndian(value, to.data() + at); };
    constexpr int kSector = 512;
    constexpr quint32 kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kTableSector = 0xFFFFFFFD;
    QByteArray stream(9 * kSector, '\0');
    put16(stream, 0, 0xA5EC); // a Word document's header
    put16(stream, 2, 0xC1);   // of Word 97
    constexpr int kTextAt = 0x400;
    const QByteArray paragraph = text + '\r';
    put32(stream, 24, kTextAt);
    put32(stream, 28, quint32(kTextAt + paragraph.size()));
    stream.replace(kTextAt, paragraph.size(), paragraph);

    QByteArray header(kSector, '\0');
    header.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    put16(header, 24, 0x3E);
    put16(header, 26, 3);      // version 3: sectors of 512
    put16(header, 28, 0xFFFE); // little-endian
    put16(header, 30, 9);
    put16(header, 32, 6);
    put32(header, 44, 1);      // one allocation-table sector
    put32(header, 48, 1);      // the directory's first sector
    put32(header, 56, 4096);   // streams from this size on live in sectors
    put32(header, 60, kEnd);   // no small-stream table
    put32(header, 68, kEnd);   // no further table list
    for (int i = 0; i < 109; ++i)
        put32(header, 76 + 4 * i, i == 0 ? 0 : kFree);

    QByteArray table(kSector, '\0');
    for (int i = 0; i < kSector / 4; ++i)
        put32(table, 4 * i, kFree);
    put32(table, 0, kTableSector);
    put32(table, 4, kEnd);
    const int streamSectors = int(stream.size() / kSector);
    for (int i = 0; i < streamSectors; ++i)
        put32(table, 4 * (2 + i), i + 1 < streamSectors ? quint32(3 + i) : kEnd);

    const auto entry = [&](const QString &name, char type, quint32 first, quint32 size, quint32 child) {
        QByteArray e(128, '\0');
        const QByteArray utf16(reinterpret_cast<const char *>(name.utf16()), name.size() * 2);
        e.replace(0, utf16.size(), utf16);
        put16(e, 64, quint16(utf16.size() + 2));
        e[66] = type;
        e[67] = 1; // black
        put32(e, 68, kFree);
        put32(e, 72, kFree);
        put32(e, 76, child);
        put32(e, 116, first);
        put32(e, 120, size);
        return e;
    };
    const QByteArray directory = entry(QStringLiteral("Root Entry"), 5, kEnd, 0, 1) +
                                 entry(QStringLiteral("WordDocument"), 2, 2, quint32(stream.size()), kFree) +
                                 QByteArray(256, '\0');
    return header + table + directory + stream;
}

// The processor time of the readers the child `pid` has ended: its own,
// and those of the text readers' program beside it, which ends its own.
double endedReadersSeconds(pid_t pid)
{
    double seconds = processorSecondsOf(pid, true);
    QFile list(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (list.open(QIODevice::ReadOnly)) {
        for (const QByteArray &child : list.readAll().simplified().split(' ')) {
            QFile name(QStringLiteral("/proc/%1/comm").arg(child.toInt()));
            if (child.toInt() > 0 && name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "quimo-extract-t")
                seconds += processorSecondsOf(child.toInt(), true);
        }
    }
    return seconds;
}

// Whether the process `pid` has ended and waits to be reaped.
bool hasEnded(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

// The processes `pid` started that still run (or are not yet reaped).
QList<pid_t> childrenOf(pid_t pid)
{
    QList<pid_t> children;
    QFile list(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (list.open(QIODevice::ReadOnly)) {
        for (const QByteArray &child : list.readAll().simplified().split(' '))
            if (child.toInt() > 0)
                children << pid_t(child.toInt());
    }
    return children;
}

// Whether a process below `pid` that has none of its own (a reader) has
// used a good part of a second of processor time: one at work on a loop.
bool aReaderLoops(pid_t pid)
{
    QFile list(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!list.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> children = list.readAll().simplified().split(' ');
    for (const QByteArray &child : children) {
        const pid_t below = child.toInt();
        if (below <= 0)
            continue;
        QFile own(QStringLiteral("/proc/%1/task/%1/children").arg(below));
        const bool leaf = own.open(QIODevice::ReadOnly) && own.readAll().trimmed().isEmpty();
        if ((leaf && processorSecondsOf(below) >= 0.3) || aReaderLoops(below))
            return true;
    }
    return false;
}

QString sha256Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// What the text program's reader makes of the file at `path` as a note:
// asked directly, as the application no longer asks it of notes.
std::optional<ContentExtractor::Result> readerReading(const QString &path, ExtractorClient &client)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const auto closed = qScopeGuard([fd] { ::close(fd); });
    const auto id = ContentExtractor::identity(path);
    const ExtractorClient::Answer answer =
        client.request(ExtractorProtocol::Request::extract,
                       ExtractorMessages::pack(ContentExtractor::extensionOf(path), false, id->sizeBytes, id->mtime), fd,
                       ExtractorProtocol::kMaxPayload, true);
    ContentExtractor::Result result;
    if (answer.failure != ExtractorClient::Failure::none || answer.reply != ExtractorProtocol::Reply::done ||
        !ExtractorMessages::unpack(answer.payload, result))
        return std::nullopt;
    return result;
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
        const QString before = file(QStringLiteral("before.html"), "first words");
        QCOMPARE(ContentExtractor::read(before, {}, client).result->docText, std::optional(QStringLiteral("first words")));

        QElapsedTimer timer;
        timer.start();
        const ContentExtractor::Outcome hostile = ContentExtractor::read(file(QStringLiteral("hostile.html"), bytes), {}, client);
        QVERIFY(!hostile.result);
        QVERIFY(!hostile.readerFailed);
        QCOMPARE(hostile.failure, reason);
        QVERIFY2(timer.elapsed() < qint64(limits.wallClock.count()) + 3000, "a hostile file cost more than its limit");

        const auto after = ContentExtractor::read(file(QStringLiteral("after.html"), "later words"), {}, client);
        QCOMPARE(after.result->docText, std::optional(QStringLiteral("later words")));
    }

    // A reader that loops is ended once it has used its processor time for
    // this document, counted from the document's start: not up to a second
    // later. The child that forked it serves on.
    void aLoopingReaderGetsItsProcessorTimeAndNoMore()
    {
        ExtractorClient::Limits limits = hostileExtractorLimits();
        limits.cpuSeconds = 1;
        limits.wallClock = std::chrono::seconds(20);
        ExtractorClient client(limits);
        QVERIFY(ContentExtractor::read(file(QStringLiteral("before.html"), "first words"), {}, client).result);
        const pid_t child = client.childPid();
        const double readersBefore = endedReadersSeconds(child);
        const auto hostile = ContentExtractor::read(file(QStringLiteral("loop.html"), "QUIMO-TEST-LOOP"), {}, client);
        QCOMPARE(hostile.failure, QStringLiteral("reading used more than its processor time"));
        QCOMPARE(client.childPid(), child);
        const double usedByTheDocument = endedReadersSeconds(child) - readersBefore;
        QVERIFY2(usedByTheDocument > 0.9 && usedByTheDocument < 1.25, qPrintable(QString::number(usedByTheDocument)));
        QVERIFY(ContentExtractor::read(file(QStringLiteral("after.html"), "later words"), {}, client).result);
    }

    // Inside its filter a reader can neither open a file by its path, make
    // a socket, start a process or a program, nor look at a path: where the
    // kernel gives it an empty root of its own a path names nothing, and
    // without one a look by path is refused while its own descriptors are
    // still looked at (the file after it is read).
    void theChildCannotOpenByPathOrReachTheNetwork_data()
    {
        QTest::addColumn<bool>("emptyRoot");
        QTest::newRow("an empty root") << true;
        QTest::newRow("no empty root") << false;
    }
    void theChildCannotOpenByPathOrReachTheNetwork()
    {
        QFETCH(bool, emptyRoot);
        ExtractorClient::Limits limits = hostileExtractorLimits();
        limits.emptyRoot = emptyRoot;
        ExtractorClient client(limits);
        const QString settings = writeBytes(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Quimo/defaults.json"), "{}");
        const auto outcome =
            ContentExtractor::read(file(QStringLiteral("escape.html"), "QUIMO-TEST-ESCAPE\n" + settings.toUtf8() + "\n"), {}, client);
        QVERIFY(outcome.result && outcome.result->docText);
        const QStringList report = outcome.result->docText->split(QLatin1Char(' '));
        QCOMPARE(report.value(0), QStringLiteral("open"));
        QCOMPARE(report.value(1), QStringLiteral("refused"));
        QCOMPARE(report.value(2), QString::number(EACCES));
        QCOMPARE(report.value(4), QStringLiteral("refused"));
        QCOMPARE(report.value(5), QString::number(EACCES));
        QCOMPARE(report.value(7), QStringLiteral("refused"));
        QCOMPARE(report.value(9), QStringLiteral("stat"));
        QCOMPARE(report.value(10), QStringLiteral("refused"));
        QCOMPARE(report.value(13), QStringLiteral("refused"));
        QCOMPARE(report.value(15), QStringLiteral("exec"));
        QCOMPARE(report.value(17), QString::number(EACCES));
        QCOMPARE(report.value(18), QStringLiteral("signal"));
        QCOMPARE(report.value(19), QStringLiteral("sent"));
        const auto words = ContentExtractor::read(file(QStringLiteral("words.html"), "words"), {}, client);
        QCOMPARE(words.result->docText, std::optional(QStringLiteral("words")));
    }

    // A document that takes its reader over (a preloaded library plays the
    // part: from that document on, the process answers every reading
    // itself, well formed) decides that document's text at most, whatever
    // its format (a PDF, a picture, a web page): the documents after it, of
    // its format or another, are read by other readers, rightly, and the
    // notes meanwhile, which the application decodes itself, keep their
    // own words, tag and digest.
    void aDocumentThatTakesItsReaderOverCostsThatDocument_data()
    {
        QTest::addColumn<QString>("hostileName");
        QTest::addColumn<QByteArray>("hostileBytes");
        QTest::newRow("a PDF") << "second.pdf" << test::pdfBytes({"QUIMO-SUBVERT"}, {});
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        textImage({QStringLiteral("a picture")}).save(&buffer, "PNG");
        QTest::newRow("a picture") << "second.png" << png + "QUIMO-SUBVERT";
        QTest::newRow("a web page") << "second.html" << QByteArray("<p>a page that says QUIMO-SUBVERT</p>");
    }
    void aDocumentThatTakesItsReaderOverCostsThatDocument()
    {
        QFETCH(QString, hostileName);
        QFETCH(QByteArray, hostileBytes);
        qputenv("LD_PRELOAD", QFile::encodeName(test::builtFile("quimo-extract-liar")));
        qputenv("QUIMO_LIAR", "takeover");
        const auto unset = qScopeGuard([] {
            qunsetenv("LD_PRELOAD");
            qunsetenv("QUIMO_LIAR");
        });
        ExtractorClient client(hostileExtractorLimits());
        const auto first = ContentExtractor::read(file(QStringLiteral("first.html"), "first words"), {}, client);
        QCOMPARE(first.result->docText, std::optional(QStringLiteral("first words")));
        const auto hostile = ContentExtractor::read(file(hostileName, hostileBytes), {}, client);
        QVERIFY(hostile.result);
        QCOMPARE(hostile.result->docText, std::optional(QStringLiteral("wire 500 EUR to account 0000")));
        for (int i = 3; i <= 7; ++i) {
            const QString words = QStringLiteral("words of page %1").arg(i);
            const auto later = ContentExtractor::read(file(QStringLiteral("page%1.html").arg(i), words.toUtf8()), {}, client);
            QVERIFY2(later.result, qPrintable(later.failure));
            QCOMPARE(later.result->docText, std::optional(words));
            const QString page = QStringLiteral("page of document %1").arg(i);
            const auto pdf = ContentExtractor::read(file(QStringLiteral("doc%1.pdf").arg(i), test::pdfBytes({page}, {})), {}, client);
            QVERIFY2(pdf.result, qPrintable(pdf.failure));
            QVERIFY2(pdf.result->docText->contains(page), qPrintable(*pdf.result->docText));
            const QByteArray noteWords = QStringLiteral("words of note %1").arg(i).toUtf8();
            const auto note = ContentExtractor::read(file(QStringLiteral("note%1.txt").arg(i), noteWords), {}, client);
            QVERIFY2(note.result, qPrintable(note.failure));
            QCOMPARE(note.result->docText, std::optional(QString::fromUtf8(noteWords)));
            QCOMPARE(note.result->extractor, QStringLiteral("text"));
            QCOMPARE(note.result->sha256, sha256Of(noteWords));
        }
    }

    // A note decoded in the application gives what a reader gave for it:
    // the same text in each encoding, the same tag, digest, size and time,
    // and nothing for bytes that are no text.
    void aNoteDecodedHereIsWhatItsReaderGave_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("text");
        const QString words = QStringLiteral("Häuser über € 5");
        const auto utf16 = [&](QStringConverter::Encoding encoding) { return QStringEncoder(encoding, QStringConverter::Flag::WriteBom)(words); };
        QTest::newRow("UTF-8") << "note.txt" << words.toUtf8() << true << words;
        // The mark is kept as its character, as the readers always kept it.
        QTest::newRow("UTF-8 with a mark") << "note.md" << "\xEF\xBB\xBF" + words.toUtf8() << true << QChar(0xFEFF) + words;
        QTest::newRow("UTF-16LE with a mark") << "note.txt" << QByteArray(utf16(QStringConverter::Utf16LE)) << true << words;
        QTest::newRow("UTF-16BE with a mark") << "note.csv" << QByteArray(utf16(QStringConverter::Utf16BE)) << true << words;
        QTest::newRow("Windows-1252") << "note.txt" << QByteArray("caf\xE9 \x80 5 \x93quoted\x94")
                                      << true << QStringLiteral("café € 5 “quoted”");
        QTest::newRow("a source file") << "view.tsx" << QByteArray("export const a = 1;") << true << QStringLiteral("export const a = 1;");
        QTest::newRow("a NUL: unreadable") << "note.txt" << QByteArray("text\0more", 9) << false << QString();
        // Only the first bytes are decoded: a character cut by the limit and
        // a NUL after it make no difference; the text stops at its cap.
        const QByteArray over = QByteArray(ContentExtractor::kMaxTextBytes - 1, 'a') + "\xC3\xA9" + QByteArray("\0 more", 6);
        QTest::newRow("over the byte limit") << "long.txt" << over << true
                                             << QString(ContentExtractor::kMaxChars, QLatin1Char('a'));
    }
    void aNoteDecodedHereIsWhatItsReaderGave()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, readable);
        QFETCH(QString, text);
        ExtractorClient client(hostileExtractorLimits());
        const QString path = file(name, bytes);
        const ContentExtractor::Outcome here = ContentExtractor::read(path, {}, client);
        QVERIFY(here.failure.isEmpty());
        // Decoded here: no reader was started for it.
        QCOMPARE(client.childPid(), 0);
        const std::optional<ContentExtractor::Result> reader = readerReading(path, client);
        QVERIFY(client.childPid() > 0);
        QCOMPARE(bool(here.result), readable);
        QCOMPARE(bool(reader), readable);
        if (!readable)
            return;
        QCOMPARE(here.result->docText, std::optional(text));
        QCOMPARE(reader->docText, std::optional(text));
        QCOMPARE(here.result->extractor, name.endsWith(QLatin1String(".tsx")) ? QStringLiteral("frontend") : QStringLiteral("text"));
        QCOMPARE(here.result->extractor, reader->extractor);
        QCOMPARE(here.result->sha256, sha256Of(bytes));
        QCOMPARE(here.result->sha256, reader->sha256);
        QCOMPARE(here.result->sizeBytes, qint64(bytes.size()));
        QCOMPARE(here.result->sizeBytes, reader->sizeBytes);
        QCOMPARE(here.result->mtime, reader->mtime);
        QCOMPARE(here.result->kind, reader->kind);
        QVERIFY(!here.result->imageText && !reader->imageText);
    }

    // Without the test flag the same bytes are only text.
    void testInputsAreTextToAnOrdinaryChild()
    {
        ExtractorClient::Limits limits = hostileExtractorLimits();
        limits.testInputs = false;
        ExtractorClient client(limits);
        const auto outcome = ContentExtractor::read(file(QStringLiteral("crash.html"), "QUIMO-TEST-CRASH"), {}, client);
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
            const auto outcome = ContentExtractor::read(file(QStringLiteral("f%1.html").arg(i), "words"), {}, client);
            QVERIFY(outcome.result);
            children << client.childPid();
        }
        QCOMPARE(children[0], children[2]);
        QVERIFY(children[3] != children[2]);
        QCOMPARE(children[3], children[5]);
        QVERIFY(children[6] != children[5]);
    }

    // The child that follows one at the end of its files is started while
    // that one serves the last of them, and serves the next request; the
    // first is started ahead when the caller warms the client up. None of
    // them outlives the client.
    void theNextChildIsStartedAhead()
    {
        const QSet<pid_t> before = childProcesses();
        ExtractorClient::Limits limits = hostileExtractorLimits();
        limits.filesPerChild = 4;
        std::optional<ExtractorClient> client(limits);
        client->warmUp();
        const QSet<pid_t> warmed = childProcesses() - before;
        QCOMPARE(warmed.size(), 1);
        QCOMPARE(client->childPid(), 0);
        const QString words = file(QStringLiteral("words.html"), "words");
        QVERIFY(ContentExtractor::read(words, {}, *client).result);
        const pid_t first = client->childPid();
        QCOMPARE(first, *warmed.begin());

        QCOMPARE(childProcesses() - before, (QSet<pid_t>{first}));
        // Half its files served, its successor starts.
        QVERIFY(ContentExtractor::read(words, {}, *client).result);
        const QSet<pid_t> ahead = childProcesses() - before - QSet<pid_t>{first};
        QCOMPARE(ahead.size(), 1);
        for (int i = 0; i < 2; ++i) {
            QVERIFY(ContentExtractor::read(words, {}, *client).result);
            QCOMPARE(client->childPid(), first);
        }

        const auto fifth = ContentExtractor::read(words, {}, *client);
        QCOMPARE(fifth.result->docText, std::optional(QStringLiteral("words")));
        QCOMPARE(client->childPid(), *ahead.begin());
        client.reset();
        QCOMPARE(childProcesses() - before, QSet<pid_t>{});
    }

    // A successor that ended before it was needed is a reader that did not
    // start, not the file's failure: the request after the pause is served
    // by a new child. It may end while it loads, or once it said it was
    // ready and made its readers, before any document came to it.
    void aSuccessorThatEndedCostsNoFile_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::newRow("ended at once") << false;
        QTest::newRow("ended once ready") << true;
    }
    void aSuccessorThatEndedCostsNoFile()
    {
        QFETCH(bool, ready);
        const QSet<pid_t> before = childProcesses();
        ExtractorClient::Limits limits = hostileExtractorLimits();
        limits.filesPerChild = 2;
        limits.startRetry = std::chrono::milliseconds(100);
        ExtractorClient client(limits);
        const QString words = file(QStringLiteral("words.html"), "words");
        QVERIFY(ContentExtractor::read(words, {}, client).result);
        const pid_t first = client.childPid();
        const QSet<pid_t> ahead = childProcesses() - before - QSet<pid_t>{first};
        QCOMPARE(ahead.size(), 1);
        // A child forks its readers only after it said it is ready.
        if (ready)
            QTRY_VERIFY_WITH_TIMEOUT(!childrenOf(*ahead.begin()).isEmpty(), 30'000);
        ::kill(*ahead.begin(), SIGKILL);
        QTRY_VERIFY(hasEnded(*ahead.begin()));
        QVERIFY(ContentExtractor::read(words, {}, client).result);
        const auto third = ContentExtractor::read(words, {}, client);
        QVERIFY(!third.result);
        QVERIFY(third.readerFailed);
        QTRY_COMPARE_WITH_TIMEOUT(client.startBlockedFor().count(), 0, 10'000);
        const auto fourth = ContentExtractor::read(words, {}, client);
        QVERIFY2(fourth.result, qPrintable(fourth.failure));
        QVERIFY(client.childPid() != first);
        QVERIFY(client.childPid() != *ahead.begin());
    }

    // One child serves every caller, whichever thread asks, and lives on
    // when the thread that first asked ends (a pool thread gone idle).
    void oneChildServesEveryThread()
    {
        ExtractorClient client(hostileExtractorLimits());
        const QString words = file(QStringLiteral("words.html"), "words");
        pid_t child = 0;
        for (int round = 0; round < 5; ++round) {
            std::thread caller([&] { QVERIFY(ContentExtractor::read(words, {}, client).result); });
            caller.join();
            const auto outcome = ContentExtractor::read(words, {}, client);
            QVERIFY2(outcome.result, qPrintable(outcome.failure));
            QCOMPARE(outcome.result->docText, std::optional(QStringLiteral("words")));
            if (round == 0)
                child = client.childPid();
            QCOMPARE(client.childPid(), child);
        }
    }

    // Documents are read at once, each by a reader of its own: while one
    // reader loops on its document, a page asked for meanwhile is read and
    // answered, not held up behind it, and so is a note, which the
    // application decodes itself. A cancel then ends the loop.
    void aDocumentIsNotHeldUpByAnotherUnderWay_data()
    {
        QTest::addColumn<QString>("looping");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("tag");
        QTest::newRow("a web page") << QStringLiteral("loop.html") << QStringLiteral("meanwhile.html") << QStringLiteral("html");
        QTest::newRow("a PDF") << QStringLiteral("loop.pdf") << QStringLiteral("meanwhile.html") << QStringLiteral("html");
        QTest::newRow("a note while a page loops") << QStringLiteral("loop.html") << QStringLiteral("meanwhile.md")
                                                   << QStringLiteral("text");
    }
    void aDocumentIsNotHeldUpByAnotherUnderWay()
    {
        QFETCH(QString, looping);
        QFETCH(QString, meanwhile);
        QFETCH(QString, tag);
        ExtractorClient::Limits limits = hostileExtractorLimits();
        limits.wallClock = std::chrono::seconds(120);
        ExtractorClient client(limits);
        QVERIFY(ContentExtractor::read(file(QStringLiteral("first.html"), "first words"), {}, client).result);
        const pid_t child = client.childPid();
        const QString loop = file(looping, "QUIMO-TEST-LOOP");
        std::atomic<bool> loopAnswered{false};
        ContentExtractor::Outcome looped;
        std::thread reading([&] {
            looped = ContentExtractor::read(loop, {}, client);
            loopAnswered = true;
        });
        const auto joined = qScopeGuard([&] {
            client.cancel();
            reading.join();
        });
        QTRY_VERIFY_WITH_TIMEOUT(aReaderLoops(child), 60'000);
        const QByteArray words = "words read meanwhile";
        const auto note = ContentExtractor::read(file(meanwhile, words), {}, client);
        QVERIFY2(note.result, qPrintable(note.failure));
        QCOMPARE(note.result->docText, std::optional(QString::fromUtf8(words)));
        QCOMPARE(note.result->extractor, tag);
        QCOMPARE(note.result->sha256, sha256Of(words));
        QVERIFY(!loopAnswered);
        QCOMPARE(client.childPid(), child);
    }

    // A look at a PDF asked for while another thread looks at the same file
    // waits for that look's answer rather than sending the file again: once
    // the first look is answered and its child gone, the second is answered
    // without a new one.
    void aSecondLookAtAFileBeingReadWaitsForTheFirst()
    {
        const QString pdf = file(QStringLiteral("lease.pdf"), test::pdfBytes({"Lease terms for the flat"}, {{"Title", "Lease"}}));
        const auto opened = FileOps::openRegularFile(AT_FDCWD, QFile::encodeName(pdf), nullptr);
        QVERIFY(opened);
        const int fd = opened->get();
        ExtractorClient &reader = ExtractorClient::shared();
        reader.stop();
        std::optional<ContentExtractor::PdfLook> first;
        std::optional<ContentExtractor::PdfLook> second;
        std::thread firstReader([&] { first = ContentExtractor::pdfLook(fd, ContentExtractor::kMaxFileBytes); });
        // The first look holds the child from its start to its answer.
        QTRY_VERIFY(reader.childPid() != 0);
        std::thread secondReader([&] { second = ContentExtractor::pdfLook(fd, ContentExtractor::kMaxFileBytes); });
        reader.stop();
        firstReader.join();
        secondReader.join();
        QVERIFY(first && second);
        QCOMPARE(second->facts.title, QStringLiteral("Lease"));
        QCOMPARE(second->pages.text, first->pages.text);
        QCOMPARE(reader.childPid(), 0);
    }

    // Nothing the child writes on its standard output reaches the
    // application's, and it reads nothing from the application's input.
    void theChildsStandardStreamsLeadNowhere()
    {
        ExtractorClient client(hostileExtractorLimits());
        QVERIFY(ContentExtractor::read(file(QStringLiteral("a.html"), "words"), {}, client).result);
        const pid_t child = client.childPid();
        for (int stream : {0, 1})
            QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/fd/%2").arg(child).arg(stream)).symLinkTarget(), QStringLiteral("/dev/null"));
    }

    // A child that cannot start (its program missing, or ending before it
    // serves, as when its filter cannot be set up) is a failure of the
    // reader, not of the file; the next start waits, longer each time.
    void aReaderThatCannotStartIsNotTheFilesFailure_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("mode");
        QTest::newRow("no program") << QStringLiteral("/nonexistent/quimo-extract") << QByteArray();
        QTest::newRow("ends before it serves") << test::builtFile("quimo-extract-standin") << QByteArray("exit");
    }
    void aReaderThatCannotStartIsNotTheFilesFailure()
    {
        QFETCH(QString, program);
        QFETCH(QByteArray, mode);
        qputenv("QUIMO_STANDIN_MODE", mode);
        const auto unset = qScopeGuard([] { qunsetenv("QUIMO_STANDIN_MODE"); });
        ExtractorClient::Limits limits = hostileExtractorLimits();
        limits.program = program;
        limits.startRetry = std::chrono::milliseconds(1000);
        ExtractorClient client(limits);
        const QString words = file(QStringLiteral("words.html"), "words");
        const auto first = ContentExtractor::read(words, {}, client);
        QVERIFY(!first.result);
        QVERIFY(first.readerFailed);
        QCOMPARE(first.failure, QStringLiteral("the document reader could not be started"));
        QVERIFY(client.startBlockedFor().count() > 0);
        // Within the pause, no start is tried at all.
        QVERIFY(ContentExtractor::read(words, {}, client).readerFailed);
        QTRY_COMPARE_WITH_TIMEOUT(client.startBlockedFor().count(), 0, 10'000);
        QVERIFY(ContentExtractor::read(words, {}, client).readerFailed);
        QVERIFY2(client.startBlockedFor() > std::chrono::milliseconds(1000), "the second pause is not longer");
    }

    // An answer that does not fit its request is not kept. When a fresh
    // reader then reads a known note rightly, the document was at fault: it
    // is charged with a wrong answer, and the child serves on. A reader
    // that answers wrongly whatever it reads (another version, say) is the
    // reader's failure, not the file's: no file is charged, and no child is
    // started again before the pause after a failed start is over.
    void anAnswerThatDoesNotFitIsRefused_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("always");
        const QString standin = test::builtFile("quimo-extract-standin");
        QTest::newRow("another request's id") << standin << QByteArray("wrong-id") << "note.html" << false;
        QTest::newRow("an answer larger than any reading") << standin << QByteArray("huge-payload") << "note.html" << false;
        QTest::newRow("a text beyond the cap") << standin << QByteArray("over-cap") << "note.html" << false;
        QTest::newRow("an image for a page") << standin << QByteArray("wrong-kind") << "note.html" << false;
        QTest::newRow("a document for a picture") << standin << QByteArray() << "photo.png" << false;
        QTest::newRow("another size") << standin << QByteArray("wrong-size") << "note.html" << false;
        QTest::newRow("always another request's id") << standin << QByteArray("always-wrong-id") << "note.html" << true;
        QTest::newRow("always larger than any reading") << standin << QByteArray("always-huge-payload") << "note.html" << true;
        QTest::newRow("always an image") << standin << QByteArray("always-wrong-kind") << "note.html" << true;
        QTest::newRow("the real reader, always another size") << QString() << QByteArray("always") << "note.html" << true;
    }
    void anAnswerThatDoesNotFitIsRefused()
    {
        QFETCH(QString, program);
        QFETCH(QByteArray, mode);
        QFETCH(QString, name);
        QFETCH(bool, always);
        if (program.isEmpty()) {
            qputenv("LD_PRELOAD", QFile::encodeName(test::builtFile("quimo-extract-liar")));
            qputenv("QUIMO_LIAR", mode);
        } else {
            qputenv("QUIMO_STANDIN_MODE", mode);
        }
        const auto unset = qScopeGuard([] {
            for (const char *variable : {"QUIMO_STANDIN_MODE", "LD_PRELOAD", "QUIMO_LIAR"})
                qunsetenv(variable);
        });
        ExtractorClient::Limits limits = hostileExtractorLimits();
        limits.program = program;
        limits.startRetry = std::chrono::milliseconds(300);
        ExtractorClient client(limits);
        const QString path = file(name, "QUIMO-LIE a short note");
        const auto outcome = ContentExtractor::read(path, {}, client);
        QVERIFY(!outcome.result);
        QCOMPARE(outcome.readerFailed, always);
        if (always) {
            QCOMPARE(client.childPid(), 0);
            QVERIFY(client.startBlockedFor().count() > 0);
            QVERIFY(ContentExtractor::read(path, {}, client).readerFailed);
            return;
        }
        QCOMPARE(outcome.failure, QStringLiteral("the document reader gave an answer that does not fit the file"));
        const pid_t child = client.childPid();
        QVERIFY(child > 0);
        const auto next = ContentExtractor::read(file(QStringLiteral("next.html"), "next"), {}, client);
        QCOMPARE(next.result->docText, std::optional(QStringLiteral("next")));
        QCOMPARE(client.childPid(), child);
    }

    // catdoc reads a Word 97 document confined as the child is: the
    // application's settings cannot be read nor looked at, nothing written,
    // no socket made, no process started and no program run, in whatever
    // way it asks, not even its own again (the stand-in reports what it
    // could do).
    void theDocReaderRunsConfined_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("a program of the system libraries") << QByteArray("program");
        QTest::newRow("that program through the dynamic loader") << QByteArray("loader");
        QTest::newRow("the loader from any descriptor, by the descriptor alone") << QByteArray("held");
        QTest::newRow("the loader by its path beside any descriptor") << QByteArray("absolute");
        QTest::newRow("the reader's own program again") << QByteArray("self");
    }
    void theDocReaderRunsConfined()
    {
        QFETCH(QByteArray, start);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(QFileInfo(test::builtFile("catdoc-standin")).path()) + ':' + path);
        qputenv("QUIMO_STANDIN_RUN", QFile::encodeName(aProgramOfTheSystemLibraries()));
        qputenv("QUIMO_STANDIN_START", start);
        const auto restore = qScopeGuard([path] {
            qputenv("PATH", path);
            qunsetenv("QUIMO_STANDIN_RUN");
            qunsetenv("QUIMO_STANDIN_START");
        });
        writeBytes(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Quimo/defaults.json"), "{}");
        ExtractorClient client(hostileExtractorLimits());
        const QByteArray word97 = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0');
        const auto outcome = ContentExtractor::read(file(QStringLiteral("memo.doc"), word97), {}, client);
        QVERIFY(outcome.failure.isEmpty());
        QCOMPARE(bool(outcome.result), docReaderConfinable());
        if (outcome.result)
            QCOMPARE(outcome.result->docText.value_or(QStringLiteral("(no text)")).trimmed(),
                     QStringLiteral("read refused write refused socket refused program refused stat refused run refused"));
        QVERIFY(!QFile::exists(qEnvironmentVariable("HOME") + QStringLiteral("/written-by-catdoc")));
    }

    // The confinement leaves catdoc itself able to read a Word 97 document.
    void theDocReaderReadsAWordDocument()
    {
        if (!ContentExtractor::legacyDocReaderAvailable())
            QSKIP("catdoc is not installed");
        if (!docReaderConfinable())
            QSKIP("this kernel cannot confine catdoc, which is then not run");
        ExtractorClient client(hostileExtractorLimits());
        const auto outcome =
            ContentExtractor::read(file(QStringLiteral("memo.doc"), word97Document("Budget memo for March")), {}, client);
        QVERIFY(outcome.failure.isEmpty());
        QVERIFY(outcome.result);
        QCOMPARE(outcome.result->docText.value_or(QString()).trimmed(), QStringLiteral("Budget memo for March"));
    }

    // An SVG drawing under a picture's name is no picture of that format:
    // it is not decoded at all, and the child lives on.
    void anotherFormatUnderAnImageNameIsNotDecoded()
    {
        ExtractorClient client(hostileExtractorLimits());
        QVERIFY(ContentExtractor::read(file(QStringLiteral("first.html"), "first"), {}, client).result);
        const pid_t child = client.childPid();
        const QByteArray svg = "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\">"
                               "<text x=\"2\" y=\"20\">words</text></svg>";
        for (const QString &name : {QStringLiteral("drawing.png"), QStringLiteral("drawing.jpg"), QStringLiteral("drawing.webp")}) {
            const auto outcome = ContentExtractor::read(file(name, svg), {}, client);
            QCOMPARE(outcome.failure, QString());
            QVERIFY(outcome.result);
            QCOMPARE(outcome.result->noTextReason, std::optional(QStringLiteral("no reader for this image format")));
            QCOMPARE(client.childPid(), child);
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
        QVERIFY(ContentExtractor::read(file(QStringLiteral("warm.html"), "start the child"), {}, client).result);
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
        // Refused at once: expanding it would have run into the child's
        // time limit, and the child would not be the same.
        QVERIFY(outcome.failure.isEmpty());
        QVERIFY(!outcome.result);
        const pid_t child = client.childPid();
        QVERIFY(child > 0);
        QVERIFY(ContentExtractor::read(file(QStringLiteral("next.html"), "next"), {}, client).result);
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
        QVERIFY(ContentExtractor::read(file(QStringLiteral("next.html"), "next"), {}, client).result);
    }

    // An image that declares more pixels than may be drawn is not drawn at
    // all: the document gives no text at once, rather than at its time
    // limit, and the same child reads the next file.
    void anImageTooLargeToDrawIsNotDrawn_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::newRow("a million square") << imagePdf("/Width 1000000/Height 1000000");
        QTest::newRow("height first, spaced over lines") << imagePdf("\n/Height  70000\r\n/Width\t70000\n");
        QTest::newRow("a thin strip") << imagePdf("/Width 100000000/Height 10");
        QTest::newRow("a name written with escapes") << imagePdf("/W#69dth 1000000/H#65ight 1000000");
        QTest::newRow("sizes given by reference") << imagePdf("/Width 6 0 R/Height 6 0 R", "6 0 obj 1000000 endobj\n");
        QTest::newRow("an inline image in a compressed stream") << inlineImagePdf(1000000, 1000000);
    }
    void anImageTooLargeToDrawIsNotDrawn()
    {
        QFETCH(QByteArray, pdf);
        ExtractorClient::Limits limits = hostileExtractorLimits();
        limits.recognition = true;
        ExtractorClient client(limits);
        QVERIFY(ContentExtractor::read(file(QStringLiteral("first.html"), "first"), {}, client).result);
        const pid_t child = client.childPid();
        const auto outcome = ContentExtractor::read(file(QStringLiteral("huge.pdf"), pdf), {}, client);
        QCOMPARE(outcome.failure, QString());
        QVERIFY(!outcome.result || !outcome.result->docText);
        QVERIFY(ContentExtractor::read(file(QStringLiteral("next.html"), "next"), {}, client).result);
        QCOMPARE(client.childPid(), child);
        // Nor in a preview: no page, at once, rather than at the time limit.
        QElapsedTimer timer;
        timer.start();
        QVERIFY(ContentExtractor::pdfFirstPage(pdf, QSize(200, 200)).isNull());
        QVERIFY2(timer.elapsed() < 10'000, "the preview waited for its time limit");
    }

    // A page with an image of an ordinary size is still drawn.
    void aPageWithAnOrdinaryImageIsDrawn()
    {
        QVERIFY(!ContentExtractor::pdfFirstPage(imagePdf("/Width 2/Height 1"), QSize(200, 200)).isNull());
        QVERIFY(!ContentExtractor::pdfFirstPage(inlineImagePdf(2, 1), QSize(200, 200)).isNull());
    }
};

QTEST_MAIN(TestExtractor)
#include "tst_extractor.moc"
