/*
 * Walks a small folder tree with LocalSearch::walk and checks which entries the visitor sees and
 * what the walk leaves in its Progress. Qt Test calls init() before each test function and each
 * data row, so every one starts from a fresh tree, and cleanup() drops it again. Most tests go
 * through visitAll(), which turns a walk into a sorted list of paths. The last test leaves the
 * walk aside and reads download origins from extended attributes of a file in the same tree.
 */
#include "support/TempHome.h"

#include "platform/FileMetadata.h"
#include "platform/LocalSearch.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <sys/xattr.h>

using namespace quimo;
namespace S = LocalSearch;

namespace {

// Makes the parent folders first, because opening a QFile for writing creates the file but not the
// folders above it.
QString touch(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

} // namespace

class TestLocalSearch : public QObject
{
    Q_OBJECT
private:
    // Owns the temporary home for one test; root points inside it and is only meaningful while
    // this is set.
    std::unique_ptr<test::TempHome> m_home;
    QString root;

    QStringList visitAll(const S::Limits &limits, S::Progress &progress, const QString &from)
    {
        QStringList seen;
        S::walk(from, limits, progress, [&](const S::Entry &e) {
            // Cuts off root and its slash, so root + "/d1/b.txt" is recorded as "d1/b.txt". The
            // cut is by root even when the walk starts from another folder.
            seen.append(e.path.mid(root.size() + 1));
            return S::Visit::Continue;
        });
        // Folder listings come in no fixed order, so the paths are sorted before they are compared
        // with a written list.
        seen.sort();
        return seen;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<test::TempHome>();
        root = m_home->path() + "/tree";
        touch(root + "/a.txt", "aaa");
        touch(root + "/d1/b.txt");
        touch(root + "/d1/d2/c.txt");
        touch(root + "/.hidden/h.txt");
        // This folder lies beside the tree and is linked from within it, so o.txt could turn up in
        // a walk only if the link were followed.
        touch(m_home->path() + "/outside/o.txt");
        QFile::link(m_home->path() + "/outside", root + "/link");
    }
    void cleanup() { m_home.reset(); }

    void entriesAreThemselves()
    {
        S::Progress progress;
        QStringList links;
        // Stays -1 if a.txt is never visited and becomes -2 if its other fields are wrong, so the
        // final comparison with 3, the length of "aaa", covers all of these cases.
        qint64 size = -1;
        S::walk(root, {}, progress, [&](const S::Entry &e) {
            if (e.isSymlink())
                links.append(e.name);
            if (e.name == "a.txt") {
                size = e.size;
                struct stat st {};
                ::lstat(QFile::encodeName(e.path).constData(), &st);
                if (st.st_ino != e.inode || e.depth != 1 || !e.isRegularFile() || !e.birthTimeNs)
                    size = -2;
            }
            return S::Visit::Continue;
        });
        QCOMPARE(links, QStringList{"link"});
        QCOMPARE(size, 3);
    }

    void limits_data()
    {
        QTest::addColumn<bool>("skipHidden");
        QTest::addColumn<int>("maxDepth");
        QTest::addColumn<QStringList>("seen");
        // A maxDepth of 0 sets no limit: c.txt at depth 3 is still expected. The link is listed as
        // an entry, but nothing beneath it is.
        QTest::newRow("hidden skipped, links not entered")
            << true << 0 << QStringList{"a.txt", "d1", "d1/b.txt", "d1/d2", "d1/d2/c.txt", "link"};
        QTest::newRow("hidden included")
            << false << 0 << QStringList{".hidden", ".hidden/h.txt", "a.txt", "d1", "d1/b.txt", "d1/d2", "d1/d2/c.txt", "link"};
        // A folder at the limit is reported without its contents: d1/d2 is at depth 2 and appears,
        // while c.txt at depth 3 does not.
        QTest::newRow("depth 2") << true << 2 << QStringList{"a.txt", "d1", "d1/b.txt", "d1/d2", "link"};
        QTest::newRow("depth 1") << true << 1 << QStringList{"a.txt", "d1", "link"};
    }
    void limits()
    {
        QFETCH(bool, skipHidden);
        QFETCH(int, maxDepth);
        QFETCH(QStringList, seen);
        S::Limits limits;
        limits.skipHidden = skipHidden;
        limits.maxDepth = maxDepth;
        S::Progress progress;
        QCOMPARE(visitAll(limits, progress, root), seen);
        QVERIFY(!progress.ended());
    }

    void itemLimitSpansWalks()
    {
        S::Limits limits;
        // The first walk reports six entries and stays under seven. The second gets the same
        // Progress, so it continues that count, runs into the limit and returns false with
        // examined at 7.
        limits.maxItems = 7;
        S::Progress progress;
        QCOMPARE(visitAll(limits, progress, root).size(), 6);
        QVERIFY(!progress.itemLimitReached);
        QVERIFY(!S::walk(root, limits, progress, [](const S::Entry &) { return S::Visit::Continue; }));
        QVERIFY(progress.itemLimitReached);
        QCOMPARE(progress.examined, 7);
    }

    void skipChildrenAndStop()
    {
        S::Progress progress;
        QStringList seen;
        S::walk(root, {}, progress, [&](const S::Entry &e) {
            seen.append(e.name);
            // d1 itself has been recorded by the time the answer is given; the answer only keeps
            // the walk from going below it.
            return e.name == "d1" ? S::Visit::SkipChildren : S::Visit::Continue;
        });
        QVERIFY(!seen.contains("b.txt"));
        S::Progress stopped;
        int visits = 0;
        QVERIFY(!S::walk(root, {}, stopped, [&](const S::Entry &) { ++visits; return S::Visit::Stop; }));
        QCOMPARE(visits, 1);
        QVERIFY(stopped.stopped);
    }

    void rootsThatAreNotFolders()
    {
        S::Limits limits;
        S::Progress progress;
        QVERIFY(visitAll(limits, progress, root + "/link").isEmpty()); // a link is never entered
        QVERIFY(visitAll(limits, progress, root + "/a.txt").isEmpty());
        // With stopOnError set, a root that can't be opened makes walk return false and leaves the
        // errno value and the path in progress.
        limits.stopOnError = true;
        QVERIFY(!S::walk(root + "/missing", limits, progress, [](const S::Entry &) { return S::Visit::Continue; }));
        QCOMPARE(progress.error, ENOENT);
        QCOMPARE(progress.errorPath, root + "/missing");
    }

    void whereFroms()
    {
        const QString file = root + "/a.txt";
        QCOMPARE(FileMetadata::whereFroms(file), QStringList{});
        QCOMPARE(FileMetadata::sourceDomain(file), std::nullopt);
        const QByteArray referrer = "https://www.portal.example/page";
        const QByteArray origin = "https://cdn.example.net/a.txt";
        ::setxattr(QFile::encodeName(file).constData(), "user.xdg.referrer.url", referrer.constData(), size_t(referrer.size()), 0);
        QCOMPARE(FileMetadata::sourceDomain(file), QString("portal.example"));
        ::setxattr(QFile::encodeName(file).constData(), "user.xdg.origin.url", origin.constData(), size_t(origin.size()), 0);
        // The origin is listed before the referrer although it was set later, and the domain now
        // comes from the origin.
        QCOMPARE(FileMetadata::whereFroms(file), (QStringList{QString(origin), QString(referrer)}));
        QCOMPARE(FileMetadata::sourceDomain(file), QString("cdn.example.net"));
    }
};

QTEST_GUILESS_MAIN(TestLocalSearch)
#include "tst_localsearch.moc"
