/*
 * Checks the code that looks through folders and files for the sort and for searches: folder
 * trees, names, download origins, excerpts and metadata. A test builds files, links and attributes
 * in a fresh temporary home, calls a scanner there and compares what comes back, often as parsed
 * JSON. The same boundary is tested again and again: what lies outside the approved folders, in
 * the Do-Not-Read folder or behind a link must not appear. State shared by the whole process, such
 * as the document reader and the pre-search hook, is reset by the tests that depend on it.
 */
#include "ToolsFixture.h"

#include "support/LogCapture.h"
#include "content/ExtractorClient.h"
#include "files/CheckedPath.h"
#include "tools/FileMetadataReader.h"
#include "tools/FolderTreeScanner.h"
#include "tools/NameSearch.h"
#include "tools/PreSearchEngine.h"
#include "tools/ProjectFolderScanner.h"
#include "tools/SortEvidence.h"
#include "tools/SortHistoryEvidence.h"
#include "tools/StringOrder.h"

#include "files/FileAccessPolicy.h"
#include "model/ContainerFactory.h"
#include "model/HistoryEntry.h"
#include "model/ModelContext.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/xattr.h>
#include <fcntl.h>
#include <sys/stat.h>

using namespace quimo;
using namespace quimo::test;

namespace {

// Writes the attribute in which a download's address is kept. Flags of 0 create it or replace an
// old value, and the length is passed, so no closing zero byte is stored. False usually means that
// the file system takes no user attributes, which is why some callers skip their test on it.
bool setOrigin(const QString &path, const QByteArray &url)
{
    return ::setxattr(QFile::encodeName(path).constData(), "user.xdg.origin.url", url.constData(), size_t(url.size()),
                      0)
           == 0;
}


} // namespace

class TestScanners : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ToolsHome> m_home;
    // A copy of m_home->h, which belongs to the current home alone; init() has to set both
    // together.
    QString h;

private slots:
    void init()
    {
        m_home = std::make_unique<ToolsHome>();
        h = m_home->h;
    }
    void cleanup() { m_home.reset(); }

    void folderTree()
    {
        QDir().mkpath(h + "/Work/Clients/node_modules/pkg");
        QDir().mkpath(h + "/Work/.git/objects");
        QDir().mkpath(h + "/Work/Tab\tName");
        // Counted from Work as 0, a is depth 1 and h is depth 8, the last one listed; i and j lie
        // beyond it.
        QDir().mkpath(h + "/Work/a/b/c/d/e/f/g/h/i/j");
        QFile::link(h + "/Outside", h + "/Work/Clients/out-link");
        // With true the lines are absolute paths as they are on disk; the call with false further
        // down gives the form for a prompt.
        const QStringList raw = FolderTreeScanner::scan(true);
        QVERIFY(raw.contains(h + "/Work"));
        QVERIFY(raw.contains(h + "/Work/Clients"));
        QVERIFY(raw.contains(h + "/Work/a/b/c/d/e/f/g/h")); // depth 8
        QVERIFY(!raw.contains(h + "/Work/a/b/c/d/e/f/g/h/i"));
        // Lines are searched for parts of names, so a folder below a skipped one would be caught
        // too, as would a path that went through one of the links.
        for (const QString &line : raw) {
            QVERIFY2(!line.contains("node_modules") && !line.contains(".git") && !line.contains("escape")
                         && !line.contains("out-link") && !line.contains("Outside"),
                     qPrintable(line));
        }
        const QStringList prompt = FolderTreeScanner::scan(false);
        // In the prompt form the home is shortened to "~" and the tab becomes a space, so an odd
        // name cannot upset the layout of the list.
        QVERIFY(prompt.contains("~/Work/Tab Name"));
        QVERIFY(prompt.contains("~/Work"));

        // Must exist before the scan, or the guard's message would be missed.
        LogCapture log;
        // Eight levels are asked for but two are given. Work is depth 1 and Work/a depth 2, so
        // Work/a/b at depth 3 must be absent.
        const QStringList homeWide = FolderTreeScanner::scanFolder("~", 8);
        QVERIFY(log.contains("[Quimo] FolderTreeScanner: broad-root guard tripped on ~ — falling back to depth 2."));
        QVERIFY(!homeWide.contains(h + "/Work/Clients/node_modules"));
        QVERIFY(!homeWide.contains(h + "/Work/a/b"));
    }

    void annotate()
    {
        const QStringList lines{"~/quimo", "~/quimo/Clients", "~/quimo/Clients/2024", "~/Other"};
        // The mark goes to the line whose last component is the name: the 2024 line also contains
        // "Clients" but stays unmarked.
        QCOMPARE(FolderTreeScanner::annotate(lines, {"Clients"}),
                 QStringLiteral("~/quimo\n~/quimo/Clients  (project)\n~/quimo/Clients/2024\n~/Other"));
        QCOMPARE(FolderTreeScanner::annotate(lines, {"2024"}),
                 QStringLiteral("~/quimo\n~/quimo/Clients\n~/quimo/Clients/2024  (project)\n~/Other"));
        QCOMPARE(FolderTreeScanner::annotate(lines, {}), lines.join('\n'));
    }

    void sortEvidenceListings()
    {
        // Thirteen files are one more than a record lists, which makes the listing of files
        // incomplete.
        for (int i = 0; i < 13; ++i)
            ToolsHome::touch(h + QStringLiteral("/Work/Many/f%1.txt").arg(i));
        const FileContentSnapshot snapshot = FileContentSnapshot::current();
        // Four folders are asked about and two records come back in the order asked; the
        // unapproved folder and the link out of the roots leave no record.
        const json records = json::parse(
            FolderTreeScanner::sortEvidence({h + "/Work/Many", h + "/Work/Clients", h + "/Outside", h + "/Work/escape"},
                                            snapshot)
                .toStdString());
        QCOMPARE(records.size(), size_t(2));
        QCOMPARE(records[0]["files"].size(), size_t(12));
        // The fallback given to value() is the opposite of what is expected, so a missing key
        // fails the check instead of passing unnoticed.
        QCOMPARE(records[0].value("files_complete", true), false);
        QCOMPARE(records[0].value("folders_complete", false), true);
        QCOMPARE(records[1].value("complete", false), true);
        QCOMPARE(FolderTreeScanner::sortEvidence({}, snapshot), QStringLiteral("[]"));

        // The set is read back from the evidence text itself, so it holds what that text showed.
        // Clients is in it because the listing of Work names it as a subfolder.
        const QSet<QString> seen = FolderTreeScanner::observedDirectories(
            FolderTreeScanner::sortEvidence({h + "/Work"}, snapshot), snapshot);
        QVERIFY(seen.contains(h + "/Work/Clients"));
        QVERIFY(!seen.contains(h + "/Work/escape"));   // a link out of the roots
        QVERIFY(!seen.contains(h + "/Work/Private"));  // Do-Not-Read

        // The folder named first stays first, Work is included though it was not named itself, and
        // the link is dropped.
        const QStringList focused =
            FolderTreeScanner::focusedEvidencePaths({"~/Work/Clients", "~/Work/plan.txt", "~/Work/escape"}, snapshot);
        QCOMPARE(focused.first(), h + "/Work/Clients");
        QVERIFY(focused.contains(h + "/Work"));
        QVERIFY(!focused.contains(h + "/Work/escape"));
    }

    void explicitDirectories()
    {
        QDir().mkpath(h + "/Work/Taxes");
        // The comma after the path belongs to the sentence and is left off.
        QCOMPARE(FolderTreeScanner::explicitDirectories("put it in ~/Work/Taxes, please"),
                 QStringList{h + "/Work/Taxes"});
        // A path that does not exist on disk is not taken for a folder.
        QCOMPARE(FolderTreeScanner::explicitDirectories("put it in ~/Nowhere"), QStringList{});
    }

    // The stored inbox list is read one way by everyone: the folder scans
    // and the settings fall back to "~/Downloads" when no list can be read,
    // the access gate takes no inbox root then (an unapproved default would
    // shut its folder).
    void inboxListReaders_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QStringList>("folders");
        QTest::newRow("JSON data") << QVariant(QByteArray(R"(["~/In","/srv/x"])")) << true << QStringList{"~/In", "/srv/x"};
        QTest::newRow("one path") << QVariant(QStringLiteral("~/In")) << true << QStringList{"~/In"};
        QTest::newRow("plain array") << QVariant(QStringList{"~/In", "/srv/x"}) << true << QStringList{"~/In", "/srv/x"};
        // A readable list that happens to be empty is respected: no folder is watched and there is
        // no fallback. Compare "empty text" below, which counts as unreadable.
        QTest::newRow("empty JSON array") << QVariant(QByteArray("[]")) << true << QStringList{};
        QTest::newRow("absent") << QVariant() << false << QStringList{};
        QTest::newRow("empty text") << QVariant(QString()) << false << QStringList{};
        QTest::newRow("number") << QVariant(3) << false << QStringList{};
        // One element of the wrong kind makes the whole list unreadable; "~/In" is not rescued
        // from it.
        QTest::newRow("list holding a number") << QVariant(QByteArray(R"(["~/In",1])")) << false << QStringList{};
        QTest::newRow("broken data") << QVariant(QByteArray(R"(["~/In",)")) << false << QStringList{};
    }
    void inboxListReaders()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, readable);
        QFETCH(QStringList, folders);
        UserDefaults &d = UserDefaults::standard();
        // An invalid QVariant stands for a missing setting, so the key is removed rather than
        // written with an empty value.
        if (stored.isValid())
            d.setValue(QStringLiteral("inboxPath"), stored);
        else
            d.remove(QStringLiteral("inboxPath"));
        const QStringList watched = readable ? folders : QStringList{"~/Downloads"};
        QStringList onDisk;
        // "~/In" becomes the home path followed by "/In", while "/srv/x" is expected unchanged.
        for (const QString &folder : watched)
            onDisk << (folder.startsWith('~') ? h + folder.mid(1) : folder);
        QCOMPARE(FolderTreeScanner::readInboxFolders(), onDisk);
        // The inbox folders stand between the other two roots. For an unreadable list the answer
        // is just "~/Work" and "~/Stash", with no "~/Downloads".
        QCOMPARE(FileAccessPolicy::selectedRoots(), QStringList{"~/Work"} + folders + QStringList{"~/Stash"});
    }

    // Only folders, sorted, bounded; links are neither listed nor entered;
    // a folder whose name repeats the root's path keeps it in its relative path.
    void projectTree()
    {
        const QString root = h + "/Work/Proj";
        QDir().mkpath(root + "/Beta/x");
        QDir().mkpath(root + "/alpha");
        QDir().mkpath(root + "/node_modules/a");
        QDir().mkpath(root + "/.hidden");
        // Six levels are made and five are expected, so 1/2/3/4/5/6 has to be missing below.
        QDir().mkpath(root + "/1/2/3/4/5/6");
        QDir().mkpath(root + "/Beta/Work/Proj"); // holds the root's own name again
        QFile::link(h + "/Outside", root + "/link");
        ToolsHome::touch(root + "/file.txt");
        const auto tree = ProjectFolderScanner::scanTree(root);
        // A parent comes before its children, and capitals sort before small letters, so Beta
        // precedes alpha.
        QCOMPARE(ProjectFolderScanner::allPaths(tree),
                 (QStringList{"1", "1/2", "1/2/3", "1/2/3/4", "1/2/3/4/5", "Beta", "Beta/Work", "Beta/Work/Proj",
                              "Beta/x", "alpha"}));
        // The depth counts from 0 at the folders directly under the root: "1" is 0, and four steps
        // down "5" is 4.
        QCOMPARE(tree[0].children[0].children[0].children[0].children[0].depth, 4);

        ProjectFolderScanner::Limits few;
        few.maxFolders = 3;
        // The limit holds for the whole tree, not for one level: the root has three listed folders
        // of its own, but nested ones use up the count as well.
        QCOMPARE(ProjectFolderScanner::allPaths(ProjectFolderScanner::scanTree(root, few)).size(), 3);
        // A project root outside the approved folders, or reached through a link, is not read.
        QDir().mkpath(h + "/Outside/Sub");
        // Outside was given a subfolder just before, so an empty answer cannot come from an empty
        // folder.
        QVERIFY(ProjectFolderScanner::scanTree(h + "/Outside").isEmpty());
        QVERIFY(ProjectFolderScanner::scanTree(root + "/link").isEmpty());
        // Cancelled before the scan starts, which must give nothing at all.
        CancellationToken cancelled;
        cancelled.cancel();
        QVERIFY(ProjectFolderScanner::scanTree(root, {}, cancelled).isEmpty());
    }

    // Folder names in the tree's order, by scalar value after composition:
    // a decomposed name sorts as its composed form, a name past U+FFFF
    // after the last characters below it; folders with no subfolders of
    // their own and folders holding only files are listed, and what lies
    // deep below a folder that also holds files is found.
    void projectTreeOrderAndLeaves()
    {
        const QString root = h + "/Work/Ordered";
        // Already in the expected order. The decomposed name begins with a plain E (U+0045), which
        // would sort before Z (U+005A); composed it is U+00C9 and follows alpha. The last name is
        // stored as a surrogate pair starting with 0xD83D, which would sort below U+FFFD if UTF-16
        // units were compared.
        const QStringList names{QStringLiteral("Zeta"), QStringLiteral("alpha"), QStringLiteral("E\u0301mile"),
                                QStringLiteral("\u03A9"), QStringLiteral("\uFFFD end"), QString::fromUcs4(U"\U0001F600")};
        for (const QString &name : names)
            QVERIFY(QDir().mkpath(root + u'/' + name));
        ToolsHome::touch(root + "/alpha/only-a-file.txt");
        QVERIFY(QDir().mkpath(root + "/Zeta/a/b/c"));
        ToolsHome::touch(root + "/Zeta/a/notes.txt");
        // This link stays inside the project, and still it may not be listed or entered.
        QVERIFY(QFile::link(root + "/Zeta/a/b", root + "/Zeta/a/b-link"));
        const auto tree = ProjectFolderScanner::scanTree(root);
        QStringList top;
        for (const ScannedFolder &f : tree)
            top << f.name;
        // The strings are compared exactly, so composing is for the order alone: the name comes
        // back decomposed, as it was created.
        QCOMPARE(top, names);
        // The paths stay relative to the scanned root even when the list starts from Zeta's
        // children.
        QCOMPARE(ProjectFolderScanner::allPaths(tree.first().children),
                 (QStringList{"Zeta/a", "Zeta/a/b", "Zeta/a/b/c"}));
        // Index 1 is alpha, which holds one file and no folder.
        QVERIFY(tree.at(1).children.isEmpty());
        QCOMPARE(tree.first().children.first().children.first().children.first().absolutePath, root + "/Zeta/a/b/c");
    }

    // The order's fast key gives what the scalar values give: composed forms,
    // surrogate pairs after U+E000–U+FFFF, an unpaired surrogate as U+FFFD.
    void stringOrderKey_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("capitals first") << QStringLiteral("B") << QStringLiteral("a");
        QTest::newRow("prefix first") << QStringLiteral("ab") << QStringLiteral("abc");
        // Neither may sort before the other: both sides become U+00E9.
        QTest::newRow("composed and decomposed") << QStringLiteral("e\u0301") << QStringLiteral("\u00E9");
        // Normalization puts the dot below before the dot above, so both spellings end up as the
        // same text.
        QTest::newRow("marks in either order") << QStringLiteral("a\u0323\u0307") << QStringLiteral("a\u0307\u0323");
        // By UTF-16 units the pair would come first, as 0xD83D is below 0xE000; by scalar value
        // U+E000 does.
        QTest::newRow("private use before a pair") << QStringLiteral("\uE000") << QString::fromUcs4(U"\U0001F600");
        QTest::newRow("last BMP before a pair") << QStringLiteral("\uFFFD") << QString::fromUcs4(U"\U00010000");
        QTest::newRow("below surrogates") << QStringLiteral("\uD7FF") << QString::fromUcs4(U"\U00010000");
        // The pairs are D83D DE00 and D840 DC00: the first units decide, and the second units
        // alone would give the opposite order.
        QTest::newRow("two pairs") << QString::fromUcs4(U"\U0001F600") << QString::fromUcs4(U"\U00020000");
        QTest::newRow("unpaired as replacement") << (QStringLiteral("x") + QChar(0xD800)) << QStringLiteral("x\uFFFE");
        // Read as U+FFFD, the lone surrogate makes two texts that differ in memory equal in the
        // order.
        QTest::newRow("unpaired equals replacement") << (QStringLiteral("x") + QChar(0xDC00)) << QStringLiteral("x\uFFFD");
    }
    void stringOrderKey()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        // Checked in both directions, because two equal texts show themselves only by being less
        // in neither.
        QCOMPARE(StringOrder::less(a, b), StringOrder::key(a) < StringOrder::key(b));
        QCOMPARE(StringOrder::less(b, a), StringOrder::key(b) < StringOrder::key(a));
        // Starts in reverse, so a row with a before b needs a real swap. Where the two are equal,
        // b has to stay first, which also checks that the sort is stable.
        QStringList sorted{b, a};
        StringOrder::sort(sorted);
        QStringList expected{b, a};
        std::stable_sort(expected.begin(), expected.end(),
                         [](const QString &x, const QString &y) { return StringOrder::key(x) < StringOrder::key(y); });
        QCOMPARE(sorted, expected);
    }

    void historyEvidence()
    {
        const QString a = ToolsHome::touch(h + "/Work/Invoices/a.pdf");
        if (!setOrigin(a, "https://www.bank.example/doc?token=1"))
            QSKIP("no user extended attributes on this file system");
        // Besides a.pdf, two more go into Invoices and one into Clients. The others are there to
        // be left out of the evidence: one in Do-Not-Read, one outside, one from another site and
        // the arriving file.
        setOrigin(ToolsHome::touch(h + "/Work/Invoices/b.pdf"), "https://bank.example/b");
        // The host is written in capitals and must still count as the same site.
        setOrigin(ToolsHome::touch(h + "/Work/Invoices/b2.pdf"), "https://BANK.example/b2");
        setOrigin(ToolsHome::touch(h + "/Work/Clients/c.pdf"), "https://bank.example/c");
        setOrigin(ToolsHome::touch(h + "/Work/Private/d.pdf"), "https://bank.example/d");
        setOrigin(ToolsHome::touch(h + "/Outside/e.pdf"), "https://bank.example/e");
        setOrigin(ToolsHome::touch(h + "/Work/Invoices/other.pdf"), "https://other.example/x");
        const QString arriving = ToolsHome::touch(h + "/Work/new.pdf");
        setOrigin(arriving, "https://bank.example/new");
        QCOMPARE(SortHistoryEvidence::sourceDomain(a), QStringLiteral("bank.example"));

        const auto scope = FileAccessPolicy::snapshot();
        const auto evidence = SortHistoryEvidence::query("bank.example", FileContentSnapshot::current(), scope,
                                                         {arriving}, std::chrono::milliseconds(2000));
        QVERIFY(evidence);
        QCOMPARE(evidence->destination, h + "/Work/Invoices");
        // The three are a, b and b2 in Invoices; c in Clients is the fourth file sampled.
        QCOMPARE(evidence->matchingCount, 3);
        QCOMPARE(evidence->sampledTotal, 4); // Do-Not-Read, outside and the arriving file are not counted
        // The record ends the prompt, with its keys in alphabetical order and the slashes of the
        // path escaped as "\/", which is why the expected path is rewritten.
        QVERIFY(evidence->prompt().endsWith(
            QStringLiteral("{\"destination\":\"%1\",\"matching_files\":3,\"sampled_files\":4,\"source_domain\":"
                           "\"bank.example\"}")
                .arg(QString(h + "/Work/Invoices").replace("/", "\\/"))));
        // None of these can be a host name: a space, a quote, and 254 characters where a DNS name
        // may have 253.
        for (const QString &bad : {QStringLiteral("bank example"), QStringLiteral("a\"b"), QString(254, 'a')})
            QVERIFY(!SortHistoryEvidence::query(bad, FileContentSnapshot::current(), scope, {},
                                                std::chrono::milliseconds(2000)));

        // The metadata keeps the download address without its query. Its
        // history line counts every earlier download by address alone (the
        // arriving file and Do-Not-Read ones too): exactly half passes.
        const json meta = FileMetadataReader::metadataObject(*CheckedPath::permitted(a), false, true);
        QCOMPARE(meta.value("source_url", ""), std::string("https://www.bank.example/doc"));
        QCOMPARE(meta.value("source_domain", ""), std::string("bank.example"));
        // The six are a, b, b2, c, d and new.pdf, and three of them are in Invoices. The file
        // outside the approved folders is not among them.
        QCOMPARE(meta.value("history_hint", ""),
                 std::string("HISTORY: 3 of 6 files from bank.example live in ~/Work/Invoices."));
    }

    // Whatever the history line finds, its log lines name neither the
    // website a download came from nor the folders that hold its files.
    void historyHintLogsNoOrigin_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("hint");
        QTest::newRow("a hint") << 3 << true;
        QTest::newRow("below the threshold") << 1 << false;
        QTest::newRow("no matches") << 0 << false;
    }
    void historyHintLogsNoOrigin()
    {
        QFETCH(int, files);
        QFETCH(bool, hint);
        // Shows whether attributes can be written at all. Its origin is another site, so it does
        // not add to the counted files.
        const QString probe = ToolsHome::touch(h + "/Work/probe.pdf");
        if (!setOrigin(probe, "https://other.example/p"))
            QSKIP("no user extended attributes on this file system");
        for (int i = 0; i < files; ++i)
            setOrigin(ToolsHome::touch(h + QStringLiteral("/Work/Invoices/s%1.pdf").arg(i)),
                      "https://secretbank.example/d");
        // Starts after the files are made, so that the lines checked are those of the history
        // line's own work.
        LogCapture log;
        QCOMPARE(FileMetadataReader::historyHint("secretbank.example").has_value(), hint);
        // Without this the loop below would pass just as well if nothing had been logged.
        QVERIFY(log.contains("buildHistoryHint"));
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains("secretbank") && !line.contains("Invoices"), qPrintable(line));
    }

    void historySelection_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("matching"); // 0: no evidence
        // Both files agree, and still two are too few to say anything.
        QTest::newRow("two in one folder") << QStringList{"A/1", "A/2"} << 0;
        // The third file lies elsewhere, yet it brings the sample to three, of which A holds two.
        QTest::newRow("two and one") << QStringList{"A/1", "A/2", "B/3"} << 2;
        QTest::newRow("tie") << QStringList{"A/1", "A/2", "B/3", "B/4"} << 0;
        // A holds two of five, which is no majority, and B holds just as many.
        QTest::newRow("no majority") << QStringList{"A/1", "A/2", "B/3", "B/4", "C/5"} << 0;
    }
    void historySelection()
    {
        QFETCH(QStringList, files);
        QFETCH(int, matching);
        QStringList paths;
        for (const QString &f : files)
            paths << ToolsHome::touch(h + "/Work/" + f);
        // The paths are handed over directly, so this needs no extended attributes and runs on
        // file systems where historyEvidence() is skipped.
        const auto e = SortHistoryEvidence::select(paths, "d.example", FileContentSnapshot::current(),
                                                   FileAccessPolicy::snapshot(), {});
        QCOMPARE(e.has_value(), matching > 0);
        if (e)
            QCOMPARE(e->matchingCount, matching);
    }

    void sortEvidence()
    {
        m_home->setContentAccess(true);
        QString longText;
        // "é." takes three bytes, so 23,333 rounds make 69,999 bytes. The first 65,535 of them are
        // 21,845 whole rounds, and the byte after those is the first half of an "é".
        for (int i = 0; i < 70000 / 3; ++i)
            longText += QString::fromUtf8("é.");
        const QString big = ToolsHome::touch(h + "/Work/big.txt", longText.toUtf8());
        const QString small = ToolsHome::touch(h + "/Work/small.md", "short");
        const QString code = ToolsHome::touch(h + "/Work/code.py", "print()");
        const QString secret = h + "/Work/Private/secret.txt";
        // Four files go in and two come out: neither the source code nor the file in the
        // Do-Not-Read folder is quoted.
        const json answer = json::parse(
            SortEvidence::prepare({big, small, code, secret}, FileContentSnapshot::current()).toStdString());
        const json &files = answer["active_files"];
        QCOMPARE(files.size(), size_t(2));
        QCOMPARE(files[0].value("truncated", false), true);
        // 65,536 bytes end inside a two-byte character: the cut keeps whole characters.
        QCOMPARE(QString::fromStdString(files[0].value("content", "")).size(), 6000);
        QCOMPARE(files[1].value("note", ""), std::string("Complete locally extracted text."));
        // With nothing to quote the answer is an empty string, not an object with an empty list.
        QCOMPARE(SortEvidence::prepare({code}, FileContentSnapshot::current()), QString());
    }

    void pdfEvidence_data()
    {
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<int>("padding");
        QTest::addColumn<QStringList>("expected"); // empty: no entry
        QTest::addColumn<bool>("truncated");
        // Two pages more than are quoted, so the excerpt has to be marked as cut.
        const QStringList five{"Page one", "Page two", "Page three", "Page four", "Page five"};
        QTest::newRow("first three of five pages") << five << 0 << five.mid(0, 3) << true;
        QTest::newRow("whole short document") << QStringList{"Lease terms", "Signed"} << 0
                                              << QStringList{"Lease terms", "Signed"} << false;
        // A large file with a few words is a scan without a text layer.
        QTest::newRow("large with little text") << QStringList{"Scan"} << 300000 << QStringList{} << false;
        // 680 characters of ordinary words, enough text to be quoted, so that in the next row the
        // size of the file is what rules it out.
        const QString words = QString("Quarterly report ").repeated(40);
        QTest::newRow("over two million bytes") << QStringList{words} << 2100000 << QStringList{} << false;
        // 120 characters without a single letter or digit do not count as text worth quoting.
        QTest::newRow("thin text") << QStringList{QString("#-*/").repeated(30)} << 0 << QStringList{} << false;
    }
    void pdfEvidence()
    {
        QFETCH(QStringList, pages);
        QFETCH(int, padding);
        QFETCH(QStringList, expected);
        QFETCH(bool, truncated);
        m_home->setContentAccess(true);
        const QString pdf = ToolsHome::touch(h + "/Work/statement.pdf", pdfBytes(pages, {}, padding));
        const QString answer = SortEvidence::prepare({pdf}, FileContentSnapshot::current());
        // A refused file is the only one given, so the whole answer is empty and there is no JSON
        // to parse.
        if (expected.isEmpty()) {
            QCOMPARE(answer, QString());
            return;
        }
        // Copied, not bound by reference: the parsed object is a temporary and is gone at the end
        // of this line.
        const json files = json::parse(answer.toStdString())["active_files"];
        QCOMPARE(files.size(), size_t(1));
        const QString content = QString::fromStdString(files[0].value("content", ""));
        // Checks both ways for each page: the first three must be there, and pages four and five
        // must not.
        for (const QString &page : pages)
            QCOMPARE(content.contains(page), expected.contains(page));
        // The fallback is again the wrong answer on purpose, so a record without the key fails.
        QCOMPARE(files[0].value("truncated", !truncated), truncated);
        QCOMPARE(files[0].value("note", ""),
                 std::string(truncated ? "Beginning excerpt only. Use read_file if an omitted section is needed."
                                       : "Complete locally extracted text."));
    }

    void pdfMetadata_data()
    {
        QTest::addColumn<bool>("hints");
        QTest::newRow("content hints") << true;
        QTest::newRow("no content hints") << false;
    }
    void pdfMetadata()
    {
        QFETCH(bool, hints);
        QStringList pages;
        // Four pages, one more than the excerpt takes, so "Chapter 4 text" must not turn up in it.
        for (int i = 1; i <= 4; ++i)
            pages << QString("Chapter %1 text").arg(i);
        // The separators differ on purpose: the authors are split at a semicolon, the keywords at
        // a comma as well as a semicolon.
        const QString pdf = ToolsHome::touch(h + "/Work/book.pdf",
                                             pdfBytes(pages, {{"Title", "Household accounts"},
                                                              {"Author", "Jane Doe; Ravi Shah"},
                                                              {"Subject", "Taxes"},
                                                              {"Keywords", "tax, 2024;receipts"}}));
        const json meta = FileMetadataReader::metadataObject(*CheckedPath::permitted(pdf), hints, false);
        // The page count is given whether or not content hints are asked for.
        QCOMPARE(meta.value("page_count", 0), 4);
        const std::map<std::string, json> content{
            {"spotlight_title", "Household accounts"},
            {"spotlight_authors", json::array({"Jane Doe", "Ravi Shah"})},
            {"spotlight_subject", "Taxes"},
            {"spotlight_keywords", json::array({"tax", "2024", "receipts"})},
            // The first three pages, white space runs made one space.
            {"spotlight_text_excerpt", "Chapter 1 text Chapter 2 text Chapter 3 text"}};
        // Without hints the key must be absent, not merely empty: a missing key gives the empty
        // string here, while an empty value would be dumped as a pair of quotes.
        for (const auto &[key, value] : content)
            QCOMPARE(meta.contains(key) ? meta[key].dump() : std::string(), hints ? value.dump() : std::string());

        // A text file has no pages; the metadata tool's lines give the page
        // count but nothing of the contents.
        QVERIFY(!FileMetadataReader::metadataObject(*CheckedPath::permitted(h + "/Work/plan.txt"), true, false).contains("page_count"));
        // The title is set in the PDF, yet the tool's line must show it as null.
        const QString mdls = FileMetadataReader::attributeText(*CheckedPath::permitted(pdf), {"kMDItemNumberOfPages", "kMDItemTitle"}).value_or(QString());
        QCOMPARE(mdls, QString("kMDItemNumberOfPages   = 4\nkMDItemTitle           = (null)\n"));
    }

    // A look at a PDF is kept for the next reader of the same arrival; a file
    // written again in place, even to the same size and modification time, is
    // read again.
    void aRewrittenPdfIsLookedAtAgain()
    {
        m_home->setContentAccess(true);
        const QString pdf = ToolsHome::touch(h + "/Work/letter.pdf", pdfBytes({"first words"}, {{"Title", "First"}}));
        QCOMPARE(FileMetadataReader::metadataObject(*CheckedPath::permitted(pdf), true, false).value("spotlight_title", ""), std::string("First"));
        QCOMPARE(FileMetadataReader::metadataObject(*CheckedPath::permitted(pdf), true, false).value("spotlight_title", ""), std::string("First"));

        // Kept so that the times can be put back after the file has been rewritten.
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(pdf).constData(), &before), 0);
        // The new words and title are as long as the old ones, eleven and five letters, so both
        // PDFs should have the same size; the check after opening makes sure of it.
        const QByteArray later = pdfBytes({"later words"}, {{"Title", "Later"}});
        QFile file(pdf);
        // ReadWrite does not empty the file, so the old size can still be compared, and the bytes
        // are replaced in the same file instead of a new one.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.size(), later.size());
        QCOMPARE(file.write(later), later.size());
        // Closed before the times are set, since a write flushed later would change the
        // modification time again.
        file.close();
        // Both times go back to the nanosecond. The file's change time cannot be set this way, so
        // it still moves forward.
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(pdf).constData(), times, 0), 0);

        const json meta = FileMetadataReader::metadataObject(*CheckedPath::permitted(pdf), true, false);
        QCOMPARE(meta.value("spotlight_title", ""), std::string("Later"));
        // The excerpt is checked along with the title, so a record mixing old and new content
        // would fail.
        QCOMPARE(meta.value("spotlight_text_excerpt", ""), std::string("later words"));
    }

    // The reading ahead of a sort's member reads what the sort's excerpts
    // would read and nothing else, and the excerpts then find it: the
    // document reader is not asked again.
    void readAheadReadsWhatTheSortWouldQuote_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("contentAccess");
        QTest::addColumn<bool>("readsAhead");
        QTest::addColumn<bool>("quoted");
        QTest::newRow("a PDF in an approved folder") << "Work/lease.pdf" << true << true << true;
        QTest::newRow("content reading off") << "Work/lease.pdf" << false << false << false;
        QTest::newRow("in a Do-Not-Read folder") << "Work/Private/lease.pdf" << true << false << false;
        QTest::newRow("outside the approved folders") << "Outside/lease.pdf" << true << false << false;
        // Quoted without being read ahead: plain text needs no document reader, so there is
        // nothing to prepare.
        QTest::newRow("a text file, read when quoted") << "Work/lease.txt" << true << false << true;
    }
    void readAheadReadsWhatTheSortWouldQuote()
    {
        QFETCH(QString, relative);
        QFETCH(bool, contentAccess);
        QFETCH(bool, readsAhead);
        QFETCH(bool, quoted);
        m_home->setContentAccess(contentAccess);
        const bool pdf = relative.endsWith(".pdf");
        const QString path = ToolsHome::touch(h + u'/' + relative, pdf ? pdfBytes({"Lease terms for the flat"}) : "Lease terms for the flat");
        // One reader serves the whole process, and an earlier test may have left its child
        // running. Stopping it first makes the pid a clear sign of whether this call started one.
        ExtractorClient &reader = ExtractorClient::shared();
        reader.stop();
        SortEvidence::readAhead(path, FileContentSnapshot::current());
        QCOMPARE(reader.childPid() != 0, readsAhead);
        // Stopped again, so that a pid seen after the excerpts could only mean a second reading.
        reader.stop();
        // The sort asks for excerpts only with content reading on.
        if (!contentAccess)
            return;
        const QString answer = SortEvidence::prepare({path}, FileContentSnapshot::current());
        QCOMPARE(answer.contains("Lease terms for the flat"), quoted);
        // For the PDF this shows that the quoted text was the one kept from reading ahead; for the
        // other rows, that the document reader was not needed.
        QCOMPARE(reader.childPid(), 0);
    }

    // What an arriving file's sort message says of it comes from the file
    // system and its attributes: a PDF's summary is made without the
    // document reader, and still names its type, size and origin.
    void arrivalSummaryOfAPdfLeavesItUnread()
    {
        const QString pdf = ToolsHome::touch(h + "/Downloads/statement.pdf", pdfBytes({"balance"}, {{"Title", "Statement"}}));
        // The query holds a value that must not reach the summary; the source line expected below
        // ends at ".pdf".
        QVERIFY(setOrigin(pdf, "https://bank.example/statements/2026.pdf?session=secret"));
        ExtractorClient::shared().stop();
        const auto summary = FileMetadataReader::promptSummary(pdf, false);
        QCOMPARE(ExtractorClient::shared().childPid(), 0);
        // Skipping empty parts drops a closing line break, so the list holds just the lines with
        // text.
        QStringList lines = summary.summary.split(u'\n', Qt::SkipEmptyParts);
        // Where the file system keeps no birth time there is no "Created" line.
        if (QFileInfo(pdf).birthTime().isValid() && !lines.isEmpty() && lines.first().startsWith("Created: "))
            lines.removeFirst();
        // Exact lines in exact order. The title set in the PDF must not appear, since learning it
        // would mean opening the document.
        QCOMPARE(lines, (QStringList{"Type: application/pdf", "Source: https://bank.example/statements/2026.pdf",
                                     "Size: " + QLocale().formattedDataSize(QFileInfo(pdf).size(), 0, QLocale::DataSizeSIFormat)}));
        QCOMPARE(summary.sourceDomain, std::optional<QString>("bank.example"));
    }

    void nameSearch()
    {
        ToolsHome::touch(h + "/Work/Clients/Acme-Invoice.pdf");
        ToolsHome::touch(h + "/Outside/acme-invoice-2.pdf");
        const QStringList found = NameSearch::find("invoice", "~", FileContentSnapshot::current());
        QStringList names;
        for (const QString &p : found)
            names << QFileInfo(p).fileName();
        // The order of the hits is not part of this check.
        names.sort();
        // The second name belongs to a file that comes with the fixture. The matching file in
        // Outside is missing although the search began at the home folder.
        QCOMPARE(names, (QStringList{"Acme-Invoice.pdf", "invoice-2024.pdf"}));
        // A blank term finds nothing, rather than matching every name.
        QVERIFY(NameSearch::find("   ", "~", FileContentSnapshot::current()).isEmpty());
        QVERIFY(NameSearch::find("x", "~/missing", FileContentSnapshot::current()).isEmpty());
    }

    void nameSearchHistory_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("recorded"); // where the history says the moved file is
        QTest::addColumn<QString>("created");  // where the file really is; empty: nowhere
        QTest::addColumn<bool>("undone");
        QTest::addColumn<bool>("found");
        // Four folders below the home folder, well past the single level that the walk is allowed
        // in this test.
        const QString deep = "Work/Archive/2020/Q1/";
        QTest::newRow("beyond the walk") << "invoice" << deep + "old-invoice.pdf" << deep + "old-invoice.pdf" << false
                                         << true;
        // The quote has to be matched as an ordinary character.
        QTest::newRow("quote in the term") << "o'brien" << deep + "o'brien.pdf" << deep + "o'brien.pdf" << false
                                           << true;
        // Taken literally, "%" is not part of "plain.pdf". As a wildcard it would match any name.
        QTest::newRow("wildcard in the term") << "%" << deep + "plain.pdf" << deep + "plain.pdf" << false << false;
        QTest::newRow("undone move") << "invoice" << deep + "undone-invoice.pdf" << deep + "undone-invoice.pdf"
                                     << true << false;
        // The history still names the file, but a hit has to exist on disk.
        QTest::newRow("file gone") << "invoice" << deep + "gone-invoice.pdf" << QString() << false << false;
        QTest::newRow("outside the approved folders")
            << "invoice" << "Outside/a/b/c/out-invoice.pdf" << "Outside/a/b/c/out-invoice.pdf" << false << false;
        // The recorded path does exist through the link in Work, and is refused because the link
        // leads to Outside.
        QTest::newRow("through a link") << "invoice" << "Work/escape/a/b/c/link-invoice.pdf"
                                        << "Outside/a/b/c/link-invoice.pdf" << false << false;
        QTest::newRow("hidden folder") << "invoice" << "Work/Archive/.old/x/hid-invoice.pdf"
                                       << "Work/Archive/.old/x/hid-invoice.pdf" << false << false;
    }
    void nameSearchHistory()
    {
        QFETCH(QString, term);
        QFETCH(QString, recorded);
        QFETCH(QString, created);
        QFETCH(bool, undone);
        QFETCH(bool, found);
        if (!created.isEmpty())
            ToolsHome::touch(h + "/" + created);
        const auto container = ContainerFactory::makeContainer();
        QVERIFY(container);
        HistoryEntry::Init init;
        init.id = QUuid::createUuid();
        // The entry keeps the name and the folder apart, the folder with a tilde; the expected hit
        // is the two joined into an absolute path.
        init.filename = QFileInfo(recorded).fileName();
        init.destinationPath = "~/" + QFileInfo(recorded).path();
        init.sourcePath = "~/Downloads";
        init.timestamp = Instant::now();
        init.isUndone = undone;
        container->mainContext().insert(HistoryEntry(init));
        QVERIFY(container->mainContext().save().has_value());

        // A shallow walk leaves the deep folders to the history.
        NameSearch::Options options;
        options.maxDepth = 1;
        const QStringList paths = NameSearch::find(term, "~", FileContentSnapshot::current(), options);
        QCOMPARE(paths.contains(h + "/" + recorded), found);
        // A refused file may not turn up under its real place either, which matters for the row
        // with the link, where the two paths differ.
        QVERIFY(!paths.contains(h + "/" + created) || found);
    }

    void preSearch()
    {
        for (int i = 0; i < 26; ++i)
            ToolsHome::touch(h + QStringLiteral("/Work/Invoices/2024/inv%1.pdf").arg(i, 2, 10, QChar('0')));
        // The words are put in small letters and keep their order; a query made only of filler
        // words leaves none.
        QCOMPARE(PreSearchEngine::extractKeywords("Tax 2023 invoices"), (QStringList{"tax", "2023", "invoices"}));
        QCOMPARE(PreSearchEngine::extractKeywords("show me all"), QStringList{});
        const auto candidates = PreSearchEngine::findFolderCandidates("2024 invoices", {"~/Work"},
                                                                      FileContentSnapshot::current(), 5);
        // Looked up by path, since the position among the candidates is not what is being checked.
        const auto year = std::find_if(candidates.begin(), candidates.end(),
                                       [&](const auto &c) { return c.path == h + "/Work/Invoices/2024"; });
        QVERIFY(year != candidates.end());
        // The count covers all 26 files while the list stops at 25, and that gap is what truncated
        // reports.
        QCOMPARE(year->fileCount, 26);
        QCOMPARE(year->files.size(), 25);
        QVERIFY(year->truncated);
        for (const auto &c : candidates)
            QVERIFY2(!c.path.startsWith(h + "/Outside") && !c.path.startsWith(h + "/Work/Private"), qPrintable(c.path));
        // One candidate is passed, which gives "Top 1" in the heading.
        const QString block = *PreSearchEngine::formatAsContextBlock({*year}, "2024 invoices");
        const QString head = QStringLiteral("[Pre-search ran for query: \"2024 invoices\"]\nTop 1 likely folder "
                                            "location:\n\n1. %1/Work/Invoices/2024 (26 files)\n")
                                 .arg(h);
        QVERIFY2(block.startsWith(head), qPrintable(block));
        // Eight names are printed, so of the 26 files 18 are left for the "more" line.
        QCOMPARE(block.count(QRegularExpression("\n   inv\\d\\d\\.pdf")), 8);
        QVERIFY(block.contains("   …and 18 more\n\nIf your answer is in the listings above, call `respond` "
                               "immediately.\nIf not, pivot to your tools and search elsewhere."));
        QVERIFY(!PreSearchEngine::formatAsContextBlock({}, "x"));
        // The files listed for a folder are capped.
        for (int i = 0; i < PreSearchEngine::kListedFilesCap + 10; ++i)
            ToolsHome::touch(h + QStringLiteral("/Work/Hoard/h%1.dat").arg(i));
        const auto hoard =
            PreSearchEngine::findFolderCandidates("hoard", {"~/Work"}, FileContentSnapshot::current(), 1);
        QCOMPARE(hoard.size(), 1);
        QCOMPARE(hoard[0].path, h + "/Work/Hoard");
        // Ten more files exist than this: here the count stops at the cap too, so with truncated
        // set it is a lower bound and not the true number.
        QCOMPARE(hoard[0].fileCount, PreSearchEngine::kListedFilesCap);
        QVERIFY(hoard[0].truncated);
        QVERIFY(PreSearchEngine::findFolderCandidates("   ", {"~/Work"}, FileContentSnapshot::current(), 5).isEmpty());
    }

    void preSearchSideBySide_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("holdNameSearchMs");
        QTest::addColumn<bool>("nameHitKept");
        // "invoices" names a folder of three files: folder matching alone is
        // enough, and a name search still running after the grace is ended.
        QTest::newRow("prompt name search") << "invoices" << 0 << true;
        // The name search is held for 600 ms, longer than the grace, so its hit in Clients must be
        // missing from the answer.
        QTest::newRow("slow name search, enough folders") << "invoices" << 600 << false;
        // Nothing matches by folder: the name search is waited for.
        QTest::newRow("slow name search, no folders") << "zzq" << 600 << true;
    }
    void preSearchSideBySide()
    {
        QFETCH(QString, query);
        QFETCH(int, holdNameSearchMs);
        QFETCH(bool, nameHitKept);
        for (int i = 0; i < 3; ++i)
            ToolsHome::touch(h + QStringLiteral("/Work/Invoices/inv%1.pdf").arg(i));
        // Nothing in the folder name Clients matches either query, so Clients can get into the
        // answer only through the names of this file and the next.
        ToolsHome::touch(h + "/Work/Clients/acme-invoices.txt");
        ToolsHome::touch(h + "/Work/Clients/zzq-notes.txt");
        // The hook is entered from both stages at once, so the two flags are read and written
        // under this lock.
        std::mutex mutex;
        std::condition_variable begun;
        bool nameSearchBegun = false;
        bool overlapped = false;
        // The hook refers to locals of this function, so it may not stay set after they are gone.
        PreSearchEngine::setStageHookForTesting([&](PreSearchEngine::Stage stage) {
            std::unique_lock lock(mutex);
            if (stage == PreSearchEngine::Stage::nameSearch) {
                nameSearchBegun = true;
                begun.notify_all();
                // Released before the sleep: the folder stage needs the lock to wake from its
                // wait, and would otherwise be held up for as long as the name search.
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(holdNameSearchMs));
            } else {
                // Folder matching waits to see the name search begin: run one
                // after the other, they never meet.
                overlapped = begun.wait_for(lock, std::chrono::seconds(2), [&] { return nameSearchBegun; });
            }
        });
        const auto candidates =
            PreSearchEngine::findFolderCandidates(query, {"~/Work"}, FileContentSnapshot::current(), 5);
        // Taken out before the checks, because a failing check returns from the function at once.
        PreSearchEngine::setStageHookForTesting({});
        // False if the folder stage waited two seconds without seeing the name search begin, as it
        // would if the stages ran in turn with folders first.
        QVERIFY(overlapped);
        QStringList paths;
        for (const auto &c : candidates)
            paths << c.path;
        QCOMPARE(paths.contains(h + "/Work/Clients"), nameHitKept);
        // The folder hit does not depend on how slow the name search is; "zzq" matches no folder
        // name, so Invoices must be absent there.
        QCOMPARE(paths.contains(h + "/Work/Invoices"), query == "invoices");
    }
};

QTEST_GUILESS_MAIN(TestScanners)
#include "tst_scanners.moc"
