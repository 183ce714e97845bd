/*
 * Checks what the file tools answer, as plain text or JSON, against a small home that is built
 * anew for each test function and data row. Most tests call ToolExecutor with a context taken from
 * m_home and compare the whole answer, so wording, line breaks and quoting are all fixed here.
 * FakeIndex takes the place of the content index through setContentSearchSource, which lets a test
 * choose stored texts and hits or change access in the middle of a search. Because that source and
 * the find time limit belong to the process and not to the home, cleanup resets both after each
 * run.
 */
#include "ToolsFixture.h"

#include "tools/ContentSearchSource.h"
#include "tools/FileMetadataReader.h"
#include "tools/SortEvidence.h"
#include "support/FifoTrap.h"
#include "support/PeakMemory.h"
#include "tools/ToolExecutor.h"

#include "core/FileOps.h"
#include "files/ContentAccessEpoch.h"

#include <QCoro/QCoroTask>

#include <QFileInfo>

#include <sys/stat.h>

using namespace quimo;
using namespace quimo::test;

namespace {

// {"error":"..."} as the JSON writer makes it.
QString err(const QString &message)
{
    // dump() escapes quotes but leaves slashes alone, so the slashes are escaped afterwards: a
    // message of a/b becomes {"error":"a\/b"}. There is no space after the colon. Refusals that
    // have one, or that keep plain slashes, can't be built with this and are written out in full
    // in the tests.
    return QString::fromStdString(json{{"error", message.toStdString()}}.dump()).replace("/", "\\/");
}

// The last argument turns exceptions off, so text that isn't JSON gives a discarded value. Calling
// value() on that throws, since it isn't an object, so a malformed answer still fails the test
// that reads it.
json parsed(const QString &text)
{
    return json::parse(text.toStdString(), nullptr, false);
}

// An index that holds one stored text and finds fixed hits.
class FakeIndex : public ContentSearchSource
{
public:
    // Keyed by absolute path and filled in directly by the tests. The size and time in an entry
    // are compared with the file by the code under test, not by this class.
    std::map<QString, StoredText> stored;
    std::map<QString, Extracted> extracted;
    QList<Hit> hits;
    QList<QList<Hit>> batch;

    // Returns the row even if the file has changed since. That leaves it to the reader to notice
    // an outdated row, which readFileSources depends on.
    std::optional<StoredText> documentText(const QString &path) override
    {
        if (auto it = stored.find(path); it != stored.end())
            return it->second;
        return std::nullopt;
    }
    std::optional<Extracted> extract(const CheckedPath &path) override
    {
        if (auto it = extracted.find(path.path()); it != extracted.end())
            return it->second;
        return std::nullopt;
    }
    // The keywords are ignored and the first hits up to the limit are returned, blocked and
    // outdated ones included. Whatever is missing from an answer was therefore dropped by the
    // executor.
    QList<Hit> search(const QStringList &, int limit) override { return hits.mid(0, limit); }
    // When set, the next batch search moves the access epoch on before it returns, as if the
    // settings had been changed while the search was running.
    bool changeAccessWhileSearching = false;
    // Gives back the prepared lists whatever the queries are, so a test that wants one list of
    // hits for each query has to arrange batch that way itself.
    QList<QList<Hit>> searchBatch(const QList<QStringList> &, int, const std::optional<QString> &) override
    {
        if (changeAccessWhileSearching)
            ContentAccessEpoch::advance();
        return batch;
    }
    QStringList pathsMentioning(const QStringList &, const QString &, int) override { return {}; }
};

// Builds a hit that counts as up to date, with size and time taken from the file on disk. The file
// has to exist by the time this is called. A test makes a hit outdated by changing one of the two
// fields afterwards.
ContentSearchSource::Hit hitFor(const QString &path, const QString &snippet)
{
    QFileInfo info(path);
    ContentSearchSource::Hit hit;
    hit.path = path;
    hit.kind = "text";
    hit.snippet = snippet;
    hit.sizeBytes = info.size();
    // As the indexer records it.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // st_mtim carries nanoseconds, while the QDateTime that QFileInfo gives stops at milliseconds.
    // That is why the time comes from stat and the size can come from QFileInfo.
    hit.mtime = FileOps::secondsSinceEpoch(st.st_mtim);
    return hit;
}

} // namespace

class TestTools : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ToolsHome> m_home;
    // The home's absolute path, copied from m_home in init so that tests can build file names. It
    // is set again for each run and has no meaning once cleanup has dropped the home.
    QString h;

private slots:
    // Qt calls this before each data row as well as before each plain test, so files that one row
    // adds are not there for the next. Content access starts switched on; a test that needs it off
    // switches it itself.
    void init()
    {
        m_home = std::make_unique<ToolsHome>();
        h = m_home->h;
        m_home->setContentAccess(true);
    }
    // Also runs after a failed check, which leaves its test function early. A FakeIndex or a time
    // limit of zero left in place would change the answers of later tests, so they are reset here
    // and not at the end of the tests that set them.
    void cleanup()
    {
        setContentSearchSource(nullptr);
        ToolExecutor::setFindTimeLimitForTesting(std::nullopt);
        m_home.reset();
    }

    // Tool names are matched exactly, so Read_file with a capital letter is unknown. move_file and
    // search_content are known names, but this synchronous entry refuses them with messages of
    // their own, where an unknown name would be reported as such.
    void dispatch()
    {
        const auto chat = m_home->context(ToolPipeline::chat);
        QCOMPARE(ToolExecutor::execute("Read_file", json::object(), chat),
                 QStringLiteral("{\"error\": \"unknown tool: Read_file\"}"));
        QCOMPARE(ToolExecutor::execute("move_file", json::object(), chat),
                 QStringLiteral("{\"error\":\"Moves require the durable operation runner.\"}"));
        QCOMPARE(ToolExecutor::execute("search_content", json::object(), chat),
                 QStringLiteral("{\"error\":\"search_content requires async execution.\"}"));
        // The input a/b "c" holds both characters that need care here: the slash and the quotes
        // each come out with a backslash before them.
        QCOMPARE(ToolExecutor::jsonError("a/b \"c\""), QStringLiteral("{\"error\":\"a\\/b \\\"c\\\"\"}"));
        // The batch find only for "find_files_or_folders"; "find_files" keeps the single form.
        QCOMPARE(ToolExecutor::executeBlocking("find_files", args({{"patterns", json::array({"*"})}}), chat),
                 QStringLiteral("{\"error\": \"no pattern provided\"}"));
    }

    // Through the asynchronous entry, on a worker thread.
    void asyncEntry()
    {
        // waitFor runs an event loop until the task has finished, so the test needs the
        // application object that the main macro at the end of the file creates.
        const QString answer = QCoro::waitFor(ToolExecutor::executeAsync(
            QStringLiteral("find_files"), args({{"pattern", "acme*"}}), m_home->context(ToolPipeline::chat)));
        // With no folder found, the heading and list of folders are left out, yet the line break
        // before Files stays. That makes three breaks in a row here, against two where folders are
        // listed, as in the first row of findSingle_data.
        QCOMPARE(answer, QStringLiteral("Found 0 folder(s) and 1 file(s) matching 'acme*':\n\n\nFiles (1):\n  "
                                        "~/Work/Clients/acme.txt"));
    }

    void listFolder_data()
    {
        // The input travels as JSON text because a QString column needs no type registration;
        // listFolder parses it again.
        QTest::addColumn<QString>("input_");
        QTest::addColumn<int>("pipeline"); // 0 sort, 1 chat
        QTest::addColumn<QString>("expected");
        // The link escape appears among the subfolders by name, although a later row shows that it
        // can't be opened. Listing an entry and following it are separate decisions.
        QTest::newRow("sort layout") << argText({{"path", "~/Work"}}) << 0
                                     << "Folder: ~/Work\nSubfolders (4):\n  Clients/\n  Invoices/\n  Private/\n  "
                                        "escape/\nFiles (1):\n  plan.txt\n\nRESULT: 1 visible file(s), 4 "
                                        "subfolder(s). Use the listing and any truncation indicators as evidence.";
        // The limit counts entries shown, while the numbers in the headings are totals. The order
        // is Clients, Invoices, Private, escape, plan.txt, so a limit of 2 shows the first two,
        // leaves Files (1) without a name, and gives Invoices, the last name shown, as the place
        // to go on from.
        QTest::newRow("chat first page")
            << argText({{"path", "~/Work"}, {"limit", 2}}) << 1
            << "Folder: ~/Work\nSubfolders (4):\n  Clients/\n  Invoices/\nFiles (1):\n\nMore entries remain. Call "
               "list_folder on this same path with {\"after\":\"Invoices\"} to continue the inventory.";
        // Going on after escape leaves just plan.txt, which is fewer than the limit of 2, so the
        // end mark takes the place of another cursor.
        QTest::newRow("chat last page") << argText({{"path", "~/Work"}, {"limit", 2}, {"after", "escape"}}) << 1
                                        << "Folder: ~/Work\nSubfolders (4):\n\nFiles (1):\n  plan.txt\nEnd of inventory.";
        QTest::newRow("empty folder") << argText({{"path", "~/Work/Invoices/Empty"}}) << 0
                                      << "Folder: ~/Work/Invoices/Empty\n(empty)\n\nRESULT: 0 visible file(s), 0 subfolder(s). "
                                         "Use the listing and any truncation indicators as evidence.";
        // A path of the wrong type is answered like a missing one and doesn't throw.
        QTest::newRow("no path") << argText({{"path", 7}}) << 0 << "{\"error\": \"no path provided\"}";
        // list_folder writes its refusals with a space after the colon and with plain slashes, so
        // err() can't be used for these rows.
        QTest::newRow("outside") << argText({{"path", "~/Outside"}}) << 1
                                 << "{\"error\": \"Access denied. '~/Outside' is outside approved folders.\"}";
        QTest::newRow("through a link out of the roots")
            << argText({{"path", "~/Work/escape"}}) << 1
            << "{\"error\": \"Access denied. '~/Work/escape' is outside approved folders.\"}";
        // The refused path is repeated inside a JSON string. Its quote has to be escaped, or the
        // answer would end early at that point and no longer parse.
        QTest::newRow("quote in a refused path")
            << argText({{"path", "/nowhere/a\"b"}}) << 1
            << "{\"error\": \"Access denied. '/nowhere/a\\\"b' is outside approved folders.\"}";
        // A file is refused with the same words as a folder that doesn't exist.
        QTest::newRow("a file") << argText({{"path", "~/Work/plan.txt"}}) << 1
                                << "{\"error\": \"Folder does not exist at '~/Work/plan.txt'.\"}";
        // One entry a line, whatever its name holds.
        QTest::newRow("names with line breaks, sort layout")
            << argText({{"path", "~/Work/Invoices/Odd"}}) << 0
            << "Folder: ~/Work/Invoices/Odd\nSubfolders (1):\n  c\\u2028d/\nFiles (1):\n  a.txt\\nFiles (9):\\n  b.txt\n\n"
               "RESULT: 1 visible file(s), 1 subfolder(s). Use the listing and any truncation indicators as evidence.";
        QTest::newRow("names with line breaks, chat page")
            << argText({{"path", "~/Work/Invoices/Odd"}}) << 1
            << "Folder: ~/Work/Invoices/Odd\nSubfolders (1):\n  c\\u2028d/\nFiles (1):\n  a.txt\\nFiles (9):\\n  b.txt\n"
               "End of inventory.";
    }
    // Runs each row against the home from init, adding the folders Empty and Odd. They are made
    // inside Invoices, so the rows that list ~/Work itself still count four subfolders.
    void listFolder()
    {
        QFETCH(QString, input_);
        const json input = json::parse(input_.toStdString());
        QFETCH(int, pipeline);
        QFETCH(QString, expected);
        QDir().mkpath(h + "/Work/Invoices/Empty");
        const QString odd = h + "/Work/Invoices/Odd";
        const bool needsOdd = input_.contains(QLatin1String("Odd"));
        if (needsOdd) {
            QVERIFY(QDir().mkpath(odd + QStringLiteral("/c\u2028d")));
            // The file's name imitates a heading and a second entry. Printed as it is, the listing
            // would seem to hold nine files and one called b.txt; with its breaks written as \n it
            // remains one entry.
            QFile file(odd + QStringLiteral("/a.txt\nFiles (9):\n  b.txt"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString answer = ToolExecutor::executeListFolder(input, pipeline == 0 ? ToolPipeline::sort : ToolPipeline::chat);
        // Removed before the comparison, because QCOMPARE returns from the function at once when
        // it fails and a removal placed after it would be skipped.
        if (needsOdd)
            QDir(odd).removeRecursively();
        QCOMPARE(answer, expected);
    }

    void listingPages()
    {
        QStringList files;
        // The numbers are padded to three digits, f000.txt to f119.txt, so that the order by text
        // is also the order by number.
        for (int i = 0; i < 120; ++i)
            files << QStringLiteral("f%1.txt").arg(i, 3, 10, QChar('0'));
        // Two folders and 120 files fit within a limit of 500, and no starting name is given, so
        // the page must hold everything. It then ends with the end mark and offers no cursor, not
        // even one for the last file.
        const QString page = FolderListingPage::render({"B/", "a/"}, files, std::nullopt, 500);
        QVERIFY(page.endsWith("More entries remain. Call list_folder on this same path with {\"after\":\"f119.txt\"} "
                              "to continue the inventory.") == false);
        QVERIFY(page.endsWith("End of inventory."));
        // parse has to undo what render wrote. The Folder line isn't part of render's result and
        // is added by hand; the slash behind a folder's name belongs to the layout, so B/ is read
        // back as B.
        const auto read = FolderListingPage::parse("Folder: ~/Work\n" + page);
        QCOMPARE(read.path, QStringLiteral("~/Work"));
        QCOMPARE(read.folders, (QStringList{"B", "a"}));
        QCOMPARE(read.files, files);
        // The short form tells how many names were left out. The line with 69 more is a count and
        // not a file, and the RESULT line is no entry either, so a.txt is the single name read.
        const auto inline_ = FolderListingPage::parse("Folder: ~/X\nFiles (70):\n  a.txt\n  ... (69 more)\n\nRESULT: 1");
        QCOMPARE(inline_.files, QStringList{"a.txt"});
        // An error answer isn't a listing, and an empty path is how the caller can tell.
        QCOMPARE(FolderListingPage::parse("{\"error\": \"no path provided\"}").path, QString());
    }

    // Each row fails at one particular check, with the rest of its input valid where that matters,
    // so the expected message also shows which check comes first. The pipeline column holds 0 for
    // a sort, 1 for chat and 2 for the unasked sort set up in readFile.
    void readFile_data()
    {
        QTest::addColumn<QString>("input_");
        QTest::addColumn<bool>("contentAccess");
        QTest::addColumn<int>("pipeline");
        QTest::addColumn<QString>("expected");
        const json q = "what is it";
        // The path doesn't exist and no question is given, yet the answer speaks of the setting,
        // so the setting is looked at before the input.
        QTest::newRow("content access off")
            << argText({{"path", "~/nowhere"}}) << false << 1
            << err("Content access is off. I can use metadata, but I can't read file contents unless you turn it on "
                   "in Settings.");
        // Pipeline 2: a sort of a file that came without an instruction, the
        // setting on.
        QTest::newRow("contents withheld from an unasked sort")
            << argText({{"path", "~/Work/Clients/acme.txt"}, {"question", q}, {"reason", "r"}}) << true << 2
            << err("File contents are not read for a file sorted without an instruction. Sort it by its name, "
                   "metadata and the folders.");
        // A question made only of spaces counts as missing.
        QTest::newRow("no question") << argText({{"path", "~/Work/plan.txt"}, {"question", "  "}, {"reason", "r"}}) << true
                                     << 1 << err("read_file: missing 'question'.");
        QTest::newRow("outside") << argText({{"path", "~/Outside/report.txt"}, {"question", q}, {"reason", "r"}}) << true
                                 << 1 << err("Access denied. '~/Outside/report.txt' is outside approved folders.");
        QTest::newRow("through a link")
            << argText({{"path", "~/Work/escape/report.txt"}, {"question", q}, {"reason", "r"}}) << true << 1
            << err("Access denied. '~/Work/escape/report.txt' is outside approved folders.");
        QTest::newRow("do not read")
            << argText({{"path", "~/Work/Private/secret.txt"}, {"question", q}, {"reason", "r"}}) << true << 1
            << err("Content reading for '~/Work/Private/secret.txt' is blocked by your Do-Not-Read list (Settings → "
                   "Content Access). I can still use this file's metadata (name, size, type, source URL) — just not "
                   "its contents. Remove the path from that list if you want me to read it.");
        QTest::newRow("folder") << argText({{"path", "~/Work/Clients"}, {"question", q}, {"reason", "r"}}) << true << 1
                                << err("read_file: path does not point to a readable file.");
        // This type is refused outright, whereas the PDF in the last row has a type the tool takes
        // but no text that could be got out of it. The two cases have different messages.
        QTest::newRow("unsupported") << argText({{"path", "~/Work/data.bin"}, {"question", q}, {"reason", "r"}}) << true
                                     << 1 << err("read_file: unsupported file type. Use metadata only for this file.");
        QTest::newRow("empty") << argText({{"path", "~/Work/empty.txt"}, {"question", q}, {"reason", "r"}}) << true << 1
                               << err("read_file: file is too large for content reading.");
        QTest::newRow("sort reads a peer")
            << argText({{"path", "~/Work/plan.txt"}, {"question", q}, {"reason", "r"}}) << true << 0
            << err("Sort can read only the active incoming file, not destination peer files.");
        QTest::newRow("unextractable pdf")
            << argText({{"path", "~/Work/Invoices/invoice-2024.pdf"}, {"question", q}, {"reason", "r"}}) << true << 1
            << err("read_file: this file can't be read on-device (unsupported or unextractable format). Use metadata, "
                   "or ask the user for the detail.");
    }
    void readFile()
    {
        QFETCH(QString, input_);
        const json input = json::parse(input_.toStdString());
        QFETCH(bool, contentAccess);
        QFETCH(int, pipeline);
        QFETCH(QString, expected);
        ToolsHome::touch(h + "/Work/data.bin", "bin");
        ToolsHome::touch(h + "/Work/empty.txt", "");
        // Set before the context is made, because the context carries a snapshot of the settings.
        m_home->setContentAccess(contentAccess);
        // acme.txt is the incoming file of the sort. The peer row asks for plan.txt and is refused
        // for that reason, while the unasked sort asks for acme.txt itself, so its refusal can't
        // come from the rule about peers.
        auto context = m_home->context(pipeline == 1 ? ToolPipeline::chat : ToolPipeline::sort,
                                       {h + "/Work/Clients/acme.txt"});
        // Access is switched off in the snapshot alone, while the setting stays on. The second
        // flag tells why, and without it the answer would be expected to send the person to
        // Settings although nothing is switched off there.
        if (pipeline == 2) {
            context.snapshot.contentAccessEnabled = false;
            context.snapshot.withheldForUnaskedSort = true;
        }
        QCOMPARE(ToolExecutor::executeReadFile(input, context), expected);
    }

    // Plain-text types the tool advertises are read as they are when neither
    // the index nor the extractor has their text.
    void readFilePlainText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("python") << "script.py";
        QTest::newRow("json") << "data.json";
        QTest::newRow("yaml") << "conf.yml";
        QTest::newRow("markdown") << "notes.md";
        // The extension has to be compared without regard to case.
        QTest::newRow("upper-case extension") << "README.TXT";
    }
    // No FakeIndex is installed, so the text has to come from the file itself. The accented letter
    // would come out changed if the bytes were not decoded as UTF-8.
    void readFilePlainText()
    {
        QFETCH(QString, name);
        ToolsHome::touch(h + "/Work/" + name, "print('héllo')\n");
        const json answer = parsed(ToolExecutor::executeReadFile(
            args({{"path", ("~/Work/" + name).toStdString()}, {"question", " what? "}, {"reason", "why"}}),
            m_home->context(ToolPipeline::chat)));
        QCOMPARE(answer.value("status", ""), std::string("read"));
        QCOMPARE(answer.value("content", ""), std::string("print('héllo')\n"));
        // The answer carries two spellings of the path: path is absolute even though the input
        // used a tilde, and display_path has the tilde form.
        QCOMPARE(answer.value("path", ""), (h + "/Work/" + name).toStdString());
        QCOMPARE(answer.value("display_path", ""), ("~/Work/" + name).toStdString());
        // For a text given whole the key is absent, not false.
        QVERIFY(!answer.contains("truncated"));
    }

    // Follows one file through two sources, then an image. The stored text differs from the file's
    // own words, so the content of the answer tells where it came from.
    void readFileSources()
    {
        auto index = std::make_shared<FakeIndex>();
        setContentSearchSource(index);
        const QString plan = h + "/Work/plan.txt";
        const auto hit = hitFor(plan, "");
        // Size and time are copied from the file on disk, so the row counts as up to date and is
        // used.
        index->stored[plan] = {"stored text", hit.sizeBytes, hit.mtime, "plain"};
        const auto context = m_home->context(ToolPipeline::chat);
        const json in = args({{"path", plan.toStdString()}, {"question", "plan"}, {"reason", "r"}});
        json answer = parsed(ToolExecutor::executeReadFile(in, context));
        QCOMPARE(answer.value("content", ""), std::string("stored text"));
        QCOMPARE(answer.value("note", ""), std::string("Text extracted on-device from the local content index."));
        // A changed file is read again, not answered from the old row.
        index->stored[plan].sizeBytes += 1;
        // FakeIndex has no extracted text for this file, so once the row's size no longer fits,
        // the plain text on disk is what remains to answer with.
        answer = parsed(ToolExecutor::executeReadFile(in, context));
        QCOMPARE(answer.value("content", ""), std::string("the plan"));

        // The file holds just the letters png and is no real picture, so the type in the answer
        // must come from the name, again without regard to case. The answer attaches the file by
        // its path, and the spaces around the question are trimmed.
        const QString image = ToolsHome::touch(h + "/Work/pic.PNG", "png");
        answer = parsed(ToolExecutor::executeReadFile(
            args({{"path", "~/Work/pic.PNG"}, {"question", " q "}, {"reason", "r\n"}}), context));
        QCOMPARE(answer.value("status", ""), std::string("attached"));
        QCOMPARE(answer["attachment"].value("mime_type", ""), std::string("image/png"));
        QCOMPARE(answer["attachment"].value("question", ""), std::string("q"));
        QCOMPARE(answer["attachment"].value("path", ""), image.toStdString());
    }

    // A text file of almost the whole size limit is answered in memory
    // proportional to the file, not a position entry per character.
    void hugeTextFileReadInLinearMemory()
    {
        // 48 MiB with a line break at the end of every 100 bytes. The text is plain ASCII, so the
        // number of characters equals the number of bytes, which the sums below rely on.
        QByteArray bytes(48 * 1024 * 1024, 'x');
        for (qsizetype i = 99; i < bytes.size(); i += 100)
            bytes[i] = '\n';
        // Replaces six bytes with six, so the size stays the same. 30,000,000 is a multiple of
        // 100, so the word lies at the start of a line and overwrites no break; it is far from
        // both head and tail and has to be searched for.
        bytes.replace(30'000'000, 6, "needle");
        ToolsHome::touch(h + "/Work/huge.txt", bytes);
        // Gives back the test's own copy before memory is measured, so that it isn't part of the
        // baseline.
        bytes.clear();
        bytes.squeeze();
        if (!test::PeakMemory::resetPeak())
            QSKIP("the memory high-water mark cannot be reset here");
        // Taken after the peak has been reset and right before the call, so the difference between
        // the peak and this value belongs to the call alone.
        const qint64 before = test::PeakMemory::residentBytes();
        const json answer = parsed(ToolExecutor::executeReadFile(
            args({{"path", "~/Work/huge.txt"}, {"question", "where is the needle"}, {"reason", "r"}}),
            m_home->context(ToolPipeline::chat)));
        // Three times the file is 144 MiB. A table with eight bytes for each character would add
        // 384 MiB and bring it to 528, so the limit of 240 MiB below lets the first through, with
        // some room, and stops the second.
        const qint64 growth = test::PeakMemory::peakBytes() - before;
        QVERIFY(answer.value("truncated", false));
        QVERIFY(QString::fromStdString(answer.value("content", "")).contains("needle"));
        // The bytes and their text take three times the file; a table of
        // every character's position takes eight bytes more per character.
        QVERIFY2(growth < 240 * 1024 * 1024, qPrintable(QString::number(growth)));
    }

    void excerpt()
    {
        // 48,000 characters is the longest text returned whole; one more, as in the next case, and
        // it is cut.
        const QString exact(48000, 'x');
        QCOMPARE(ToolExecutor::relevantExcerpt(exact, "q"), std::make_pair(exact, false));
        QString text = QString(48001, 'x');
        // The word lies inside the head, so its window overlaps the head and the two must become
        // one piece. The merged piece ends at 3500, which is 2500 characters past the word's
        // start, and the last 2000 characters follow behind a mark.
        text.replace(1000, 7, "needle!");
        const auto [cut, truncated] = ToolExecutor::relevantExcerpt(text, "the needle");
        QVERIFY(truncated);
        // Head merged with the needle's window, then the tail.
        QCOMPARE(cut, text.left(3500) + "\n…\n" + text.right(2000));
        // Whole characters: a cut never splits a surrogate pair or a flag.
        QString flags;
        // A flag is two code points of two UTF-16 units each, so a cut could fall at three wrong
        // places inside each one.
        for (int i = 0; i < 48001; ++i)
            flags += QString::fromUtf8("🇫🇷");
        const auto [flagCut, flagTruncated] = ToolExecutor::relevantExcerpt(flags, "what is it");
        QVERIFY(flagTruncated);
        QVERIFY(!flagCut.contains(QChar::ReplacementCharacter));
        // Nothing in the question occurs in the text, so the first piece is the bare head: 3000
        // whole flags of 4 units each, 12,000 units in all. Counted in units, the head would have
        // been a quarter of that.
        QCOMPARE(flagCut.split("\n…\n").first(), flags.left(3000 * 4));
    }

    // Covers the single search first and the batch search after it, then the refusals. The order
    // matters towards the end: the flag that changes access and the setting switched off both stay
    // in force for what follows them.
    void contentSearch()
    {
        auto index = std::make_shared<FakeIndex>();
        setContentSearchSource(index);
        const QString acme = h + "/Work/Clients/acme.txt";
        const QString plan = h + "/Work/plan.txt";
        const QString secret = h + "/Work/Private/secret.txt";
        // Each hit stands for one outcome: secret.txt lies in a folder that may not be read,
        // acme.txt is fine, and plan.txt is made outdated on the next line. Just acme.txt may be
        // left.
        index->hits = {hitFor(secret, "s"), hitFor(acme, "a"), hitFor(plan, "p")};
        index->hits[2].sizeBytes += 1; // changed since it was indexed
        const auto chat = m_home->context(ToolPipeline::chat);
        const json results =
            parsed(ToolExecutor::executeSearchContent(args({{"keywords", "acme, tax"}}), chat))["results"];
        QCOMPARE(results.size(), size_t(1));
        QCOMPARE(results[0].value("path", ""), acme.toStdString());
        QCOMPARE(ToolExecutor::executeSearchContent(args({{"keywords", "acme"}}), m_home->context(ToolPipeline::sort)),
                 err("search_content isn't available while sorting."));
        // Commas and runs of spaces both separate words, and repeats are dropped without regard to
        // case, so four words leave two, in the order they first came.
        const json keywordText = "invoice, invoice Invoice  tax";
        QCOMPARE(ToolExecutor::parseSearchKeywords(&keywordText),
                 (QStringList{"invoice", "tax"}));

        // Each file comes first in one list and second in the other, so their scores are equal and
        // the order has to be settled some other way. acme.txt brings the same snippet twice,
        // plan.txt two different ones. The hits are built anew, so plan.txt is up to date again.
        index->batch = {{hitFor(acme, "a1"), hitFor(plan, "p1")}, {hitFor(plan, "p2"), hitFor(acme, "a1")}};
        const json batch = parsed(ToolExecutor::executeContentSearchBatch(
            args({{"queries", json::array({json::array({"a"}), json::array({"b"})})}}), chat));
        QCOMPARE(batch["results"].size(), size_t(2));
        // Equal fused scores order by path.
        QCOMPARE(batch["results"][0].value("path", ""), acme.toStdString());
        // The snippet found by both queries is kept once.
        QVERIFY(batch["results"][0]["excerpts"] == json::array({"a1"}));
        // Different snippets of one file are joined in the order of the queries.
        QCOMPARE(batch["results"][1].value("snippet", ""), std::string("p1\n…\np2"));
        // The default is the opposite of the value wanted, so an answer without the key fails
        // here.
        QCOMPARE(batch.value("truncated", true), false);
        QCOMPARE(ToolExecutor::executeContentSearchBatch(
                     args({{"queries", json::array({json::array({"a"})})}, {"within", "~/Outside"}}), chat),
                 err("Search scope is unavailable."));
        // The hits are ready and valid, yet the answer must be an error: results gathered under
        // settings that have changed meanwhile are thrown away, not handed over.
        index->changeAccessWhileSearching = true;
        QCOMPARE(ToolExecutor::executeContentSearchBatch(args({{"queries", json::array({json::array({"a"})})}}), chat),
                 err("Access changed or search was cancelled. Search again under the current settings."));
        // A new context is made for the next call, because the one in chat was made while access
        // was still on.
        m_home->setContentAccess(false);
        QCOMPARE(ToolExecutor::executeSearchContent(args({{"keywords", "acme"}}), m_home->context(ToolPipeline::chat)),
                 err("Content access is off. Turn it on in Settings to let me search inside your files."));
    }

    void findSingle_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        // One pattern finds both a folder and a file, and the answer repeats it as it was typed,
        // capitals included.
        QTest::newRow("case-insensitive glob")
            << "INVOICE*"
            << "Found 1 folder(s) and 1 file(s) matching 'INVOICE*':\n\nFolders (1):\n  ~/Work/Invoices\n\nFiles "
               "(1):\n  ~/Work/Invoices/invoice-2024.pdf";
        QTest::newRow("parent glob") << "**/Clients/*"
                                     << "Found 0 folder(s) and 1 file(s) matching '**/Clients/*':\n\n\nFiles (1):\n  "
                                        "~/Work/Clients/acme.txt";
        // report.txt can be reached from ~/Work through the link escape, so a walk that followed
        // links would list it.
        QTest::newRow("links are not followed") << "report*" << "No files or folders found matching 'report*'.";
        QTest::newRow("brackets are plain") << "[ab].txt" << "No files or folders found matching '[ab].txt'.";
        QTest::newRow("hidden names never match") << ".hidden*" << "No files or folders found matching '.hidden*'.";
        // The refusal names the folder part of the pattern, not the whole pattern.
        QTest::newRow("outside") << "/etc/*" << "{\"error\": \"Access denied. '/etc' is outside approved folders.\"}";
    }
    void findSingle()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(ToolExecutor::executeFindFilesOrFolders(args({{"pattern", pattern.toStdString()}})), expected);
    }

    // A walk stopped by its time limit says so instead of reading as "nothing".
    void findCutShort()
    {
        // A limit of zero has run out before the walk starts, so the outcome doesn't depend on the
        // speed of the machine. cleanup removes it again.
        ToolExecutor::setFindTimeLimitForTesting(std::chrono::milliseconds(0));
        QCOMPARE(ToolExecutor::executeFindFilesOrFolders(args({{"pattern", "acme*"}})),
                 QStringLiteral("No files or folders found matching 'acme*' so far. The search stopped at its time "
                                "limit before covering every folder, so the result is incomplete."));
        const json batch = parsed(ToolExecutor::executeFindBatch(args({{"patterns", json::array({"acme*"})}}),
                                                                 m_home->context(ToolPipeline::chat)));
        // The batch form reports the same thing through a flag, and the default of false makes a
        // missing flag fail.
        QCOMPARE(batch.value("truncated", false), true);
    }

    void findBatch()
    {
        const auto chat = m_home->context(ToolPipeline::chat);
        // acme.txt matches both patterns and must still be listed once, which gives three paths
        // from two patterns.
        const json answer = parsed(
            ToolExecutor::executeFindBatch(args({{"patterns", json::array({"*.txt", "acme*"})}}), chat));
        QCOMPARE(answer.value("truncated", true), false);
        QStringList paths;
        for (const json &r : answer["results"])
            paths << QString::fromStdString(r.value("display_path", ""));
        paths.sort();
        // secret.txt is listed although its folder is on the Do-Not-Read list: the list covers
        // contents, and a search by name gives only names. The paths are sorted first, so the
        // order of the answer isn't tested here.
        QCOMPARE(paths, (QStringList{"~/Work/Clients/acme.txt", "~/Work/Private/secret.txt", "~/Work/plan.txt"}));
        const QString refused = err("Use 1–4 bounded filename patterns.");
        // A valid pattern this time, refused because a sort may not use this tool; the message is
        // the same as for a pattern of 513 characters, which is too long.
        QCOMPARE(ToolExecutor::executeFindBatch(args({{"patterns", json::array({"*"})}}),
                                                m_home->context(ToolPipeline::sort)),
                 refused);
        QCOMPARE(ToolExecutor::executeFindBatch(args({{"patterns", json::array({std::string(513, 'a')})}}), chat),
                 refused);
        QCOMPARE(ToolExecutor::executeFindBatch(args({{"patterns", json::array({"/etc/*"})}}), chat),
                 err("Invalid or unavailable search scope."));
        // Cancelled before the call begins. The answer must be an error, since an empty list would
        // read as a search that found nothing.
        auto cancelled = m_home->context(ToolPipeline::chat);
        cancelled.cancellation.cancel();
        QCOMPARE(ToolExecutor::executeFindBatch(args({{"patterns", json::array({"*.txt"})}}), cancelled),
                 err("Access changed or search was cancelled."));
    }

    // A FIFO swapped in for the file between the checks and the open: each
    // reader answers instead of waiting in open() for a writer.
    void fifoSwappedInAfterTheChecks_data()
    {
        QTest::addColumn<bool>("evidence");
        QTest::newRow("read_file") << false;
        QTest::newRow("sort evidence") << true;
    }
    // Both names exist before the swapper starts, and the file's extension is one that read_file
    // takes, so the tries get as far as opening it. What is answered isn't looked at, since either
    // the text or a refusal will do; the test is that all tries end within 20 seconds.
    void fifoSwappedInAfterTheChecks()
    {
        QFETCH(bool, evidence);
        const QString file = ToolsHome::touch(h + "/Work/notes.txt", "some notes");
        const QString fifo = h + "/Work/pipe.txt";
        QVERIFY(makeFifo(fifo));
        const auto chat = m_home->context(ToolPipeline::chat);
        const FileContentSnapshot snapshot = FileContentSnapshot::current();
        NameSwapper swapper(file, fifo);
        QVERIFY(finishesWithoutBlocking(
            [&] {
                // A single try would seldom have the swap fall between the check and the open, so
                // it is repeated 300 times.
                for (int i = 0; i < 300; ++i) {
                    if (evidence)
                        SortEvidence::prepare({file}, snapshot);
                    else
                        ToolExecutor::executeReadFile(args({{"path", toStd(file)}, {"question", "q"}, {"reason", "r"}}),
                                                      chat);
                }
            },
            {file, fifo}, std::chrono::milliseconds(20000)));
    }

    // A Do-Not-Read folder typed precomposed while the disk spells it
    // decomposed: every reader of the list keeps its contents out.
    void doNotReadMatchesEquivalentSpellings_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("file");
        QTest::newRow("read_file") << "read_file" << "cv.txt";
        // The PDF has the words both on its page and in its title, because a metadata answer could
        // give away either one.
        QTest::newRow("get_metadata") << "get_metadata" << "cv.pdf";
        QTest::newRow("search_content") << "search_content" << "cv.txt";
        QTest::newRow("search_content batch") << "search_content batch" << "cv.txt";
    }
    void doNotReadMatchesEquivalentSpellings()
    {
        QFETCH(QString, tool);
        QFETCH(QString, file);
        // Here the accented letter is a plain e followed by U+0301; in the setting below it is the
        // single character U+00E9. They look the same but differ in their bytes, and Linux file
        // systems treat them as different names, so a plain comparison would miss the folder.
        const QString decomposed = h + "/Work/" + QString::fromUtf8("Re\u0301sume\u0301s");
        ToolsHome::touch(decomposed + "/cv.txt", "salary 90k");
        ToolsHome::touch(decomposed + "/cv.pdf", pdfBytes({"salary 90k"}, {{"Title", "salary 90k"}}));
        // The setting is a JSON list stored as bytes, and its entry uses the tilde form, so the
        // home has to be filled in as well before it can match the path on disk.
        UserDefaults::standard().setValue(
            AccessSettings::kDoNotReadPaths,
            QByteArray::fromStdString(json::array({"~/Work/" + std::string("R\u00e9sum\u00e9s")}).dump()));
        const QString path = decomposed + "/" + file;
        auto index = std::make_shared<FakeIndex>();
        // The index hands out the protected words itself in both kinds of search, so only the
        // executor's own look at the list can keep them out.
        index->hits = {hitFor(path, "salary 90k")};
        index->batch = {{hitFor(path, "salary 90k")}};
        setContentSearchSource(index);
        const auto chat = m_home->context(ToolPipeline::chat);
        QString answer;
        // The question avoids the word salary, and so must any answer: the check below looks for
        // that word anywhere, so an answer that merely repeated it would fail too.
        if (tool == "read_file")
            answer = ToolExecutor::executeReadFile(args({{"path", toStd(path)}, {"question", "pay?"}, {"reason", "r"}}),
                                                   chat);
        else if (tool == "get_metadata")
            answer = ToolExecutor::executeGetMetadata(args({{"path", toStd(path)}}), chat);
        else if (tool == "search_content")
            answer = ToolExecutor::executeSearchContent(args({{"keywords", "salary"}}), chat);
        else
            answer = ToolExecutor::executeContentSearchBatch(
                args({{"queries", json::array({json::array({"salary"})})}}), chat);
        QVERIFY2(!answer.contains("salary"), qPrintable(answer));
    }

    // Refusals are exact; a Do-Not-Read file still has its metadata, and a
    // missing file inside the roots still has its name and path.
    void metadataAccess_data()
    {
        QTest::addColumn<QString>("input_");
        QTest::addColumn<bool>("contentAccess");
        QTest::addColumn<QString>("expected"); // exact answer, or "name=" and the expected name
        QTest::newRow("no path") << argText({{"path", ""}}) << true << err("get_metadata: missing 'path'.");
        // Content access is off here, yet the refusal is about the folder: metadata doesn't depend
        // on that setting, but the approved folders still apply.
        QTest::newRow("outside") << argText({{"path", "~/Outside/report.txt"}}) << false
                                 << err("Access denied. '~/Outside/report.txt' is outside approved folders.");
        QTest::newRow("through a link")
            << argText({{"path", "~/Work/escape/report.txt"}}) << true
            << err("Access denied. '~/Work/escape/report.txt' is outside approved folders.");
        QTest::newRow("do not read, content on") << argText({{"path", "~/Work/Private/secret.txt"}}) << true
                                                 << "name=secret.txt";
        QTest::newRow("content off") << argText({{"path", "~/Work/plan.txt"}}) << false << "name=plan.txt";
        // A file that is gone still gets an answer made from its path, as long as that path lies
        // in an approved folder.
        QTest::newRow("missing file") << argText({{"path", "~/Work/gone.pdf"}}) << true << "name=gone.pdf";
    }
    void metadataAccess()
    {
        QFETCH(QString, input_);
        QFETCH(bool, contentAccess);
        QFETCH(QString, expected);
        m_home->setContentAccess(contentAccess);
        const QString answer = ToolExecutor::executeGetMetadata(json::parse(input_.toStdString()),
                                                                m_home->context(ToolPipeline::chat));
        // Rows without the name= prefix expect the whole answer word for word; the others check
        // just a few keys, since the rest may vary with the file.
        if (!expected.startsWith("name=")) {
            QCOMPARE(answer, expected);
            return;
        }
        const json object = parsed(answer);
        // mid(5) takes off the five characters of name= and leaves the file's name.
        QCOMPARE(QString::fromStdString(object.value("name", "")), expected.mid(5));
        QVERIFY(object.contains("path") && object.contains("parent_path") && object.contains("extension"));
        // In each row that gets here the contents are out of reach: blocked by the list, switched
        // off, or gone with the file. An excerpt would therefore be wrong in all of them.
        QVERIFY(!object.contains("spotlight_text_excerpt"));
    }

    void metadata()
    {
        const auto chat = m_home->context(ToolPipeline::chat);
        const json object = parsed(ToolExecutor::executeGetMetadata(args({{"path", "~/Work/plan.txt"}}), chat));
        QCOMPARE(object.value("name", ""), std::string("plan.txt"));
        // Metadata gives paths in the tilde form, unlike read_file, whose path is absolute.
        QCOMPARE(object.value("path", ""), std::string("~/Work/plan.txt"));
        QCOMPARE(object.value("parent_path", ""), std::string("~/Work"));
        QCOMPARE(object.value("extension", ""), std::string(".txt"));
        // The file holds the words the plan: eight bytes with the space and no line break at the
        // end.
        QCOMPARE(object.value("size_bytes", 0), 8);
        QCOMPARE(ToolExecutor::executeGetMetadata(args({{"path", "~/Outside/report.txt"}}), chat),
                 err("Access denied. '~/Outside/report.txt' is outside approved folders."));
    }

    // Download addresses leave the machine without credentials or query.
    void shareableAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "https://example.com/files/a.pdf" << "https://example.com/files/a.pdf";
        // The query and the fragment are both cut, and the path before them stays as it is.
        QTest::newRow("query token") << "https://cdn.example.com/a.pdf?token=SECRET#frag"
                                     << "https://cdn.example.com/a.pdf";
        // The name and password go, but the port stays, since it is part of where the file came
        // from.
        QTest::newRow("user and password") << "https://me:pw@example.com:8443/x" << "https://example.com:8443/x";
        QTest::newRow("not an address") << "no scheme here" << "";
    }
    void shareableAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        // No value is turned into an empty string, which is how the row without a scheme expects
        // to see it.
        QCOMPARE(FileMetadataReader::shareableAddress(address).value_or(QString()), expected);
    }
};

// Makes a QCoreApplication, which the event loop in asyncEntry needs, without asking for a
// display.
QTEST_GUILESS_MAIN(TestTools)
#include "tst_tools.moc"
