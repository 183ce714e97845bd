/*
 * Tests how a history entry records the identity of a file and how that file is found again after
 * a rename, a move, a replacement or a removal. A typical test calls row() to capture the identity
 * of a small file and save an entry, then changes the file on disk or strips fields from the
 * entry, and asks the resolver for the file in quick or thorough mode. stored() reads through a
 * separate context, so it shows what was saved and not what is merely set on the entry. init()
 * builds a new home for each test, and cleanup() takes things down in reverse.
 */
#include "FilesFixture.h"

#include "core/AppPaths.h"
#include "core/Async.h"
#include "core/FileOps.h"
#include "files/AccessSettings.h"
#include "files/HistoryFileIdentity.h"
#include "files/HistoryFileResolver.h"
#include "model/ContainerFactory.h"
#include "model/ModelContext.h"
#include "store/FileAccessExclusion.h"

#include <sys/xattr.h>

using namespace quimo;
using namespace quimo::test;
namespace I = HistoryFileIdentity;
namespace R = HistoryFileResolver;
using Status = HistoryFileIdentityStatus;
using Mode = HistoryFileResolveMode;

namespace {

// The size is passed on its own, so a value with a NUL inside is stored whole. The attribute
// belongs to the file and not to its name, so it survives a later rename; searchByNameAndDomain()
// depends on that. The file system below the temporary home has to support user attributes.
void setOrigin(const QString &path, const QByteArray &url)
{
    QCOMPARE(::setxattr(QFile::encodeName(path).constData(), "user.xdg.origin.url", url.constData(), size_t(url.size()), 0), 0);
}

// A clock that jumps two seconds every time it is read: every budget runs out at once.
class JumpingClock final : public Clock
{
public:
    // The first read gives 2 s, the second 4 s, the third 6 s, so time passes by the number of
    // reads and not by how fast the machine is. The counter is mutable because now() is const.
    Duration now() const override { return std::chrono::seconds(2 * ++m_reads); }
    QCoro::Task<bool> sleep(Duration, CancellationToken) override { co_return true; }
private:
    mutable int m_reads = 0;
};

} // namespace

class TestIdentity : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TempHome> m_home;
    std::shared_ptr<ModelContainer> m_container;
    QString h;

    QString H(const QString &rel) const { return h + '/' + rel; }
    ModelContext &ctx() { return m_container->mainContext(); }

    // A finished move of the file at `path`, its identity recorded there.
    HistoryEntry row(const QString &path, std::optional<HistoryAction> action = HistoryAction::move)
    {
        HistoryEntry::Init init;
        init.id = QUuid::createUuid();
        init.filename = QFileInfo(path).fileName();
        // The folder and the name are kept apart, the folder in tilde form: for a.pdf in
        // Work/Invoices the entry holds "~/Work/Invoices" and "a.pdf".
        init.destinationPath = AppPaths::abbreviateWithTilde(QFileInfo(path).path());
        init.sourcePath = H("Inbox");
        init.timestamp = Instant::now();
        init.action = action;
        HistoryEntry entry(init);
        // A path that can't be captured still gives a saved entry, only without identity fields.
        if (const auto snapshot = I::capture(path))
            I::apply(*snapshot, entry, Status::current);
        ctx().insert(entry);
        // QVERIFY leaves the enclosing function with a bare return, which does not compile in one
        // that returns a HistoryEntry. The lambda gives it a void function to leave; a failed save
        // is still reported, but row() goes on.
        [&] { QVERIFY(ctx().save().has_value()); }();
        return entry;
    }

    // The row as stored, read through a second context.
    HistoryEntry stored(const HistoryEntry &entry)
    {
        // A new context is made on each call, so the rows come from the store and not from objects
        // the main context already holds. Failures end in qFatal because this function must return
        // an entry and has none to give.
        auto made = ModelContext::create(*m_container);
        if (!made)
            qFatal("%s", qPrintable(made.error().description()));
        // The reader is kept until cleanup(), so that the context a returned row was fetched from
        // outlives the row.
        m_readers.push_back(std::move(*made));
        auto rows = m_readers.back()->fetch<HistoryEntry>();
        if (!rows)
            qFatal("%s", qPrintable(rows.error().description()));
        for (auto &e : *rows) {
            if (e.id() == entry.id())
                return e;
        }
        qFatal("row not stored");
    }
    std::vector<std::unique_ptr<ModelContext>> m_readers;

private slots:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        h = m_home->home();
        // "invoice" is 7 bytes long. The size checks below count on it: 7 in captureAndApply(),
        // and 8 or 99 as sizes that do not fit.
        touch(H("Work/Invoices/a.pdf"), "invoice");
        mkdirs(H("Inbox"));
        mkdirs(H("Elsewhere"));
        // Work becomes a search root by approval and Inbox by the inbox setting. Elsewhere gets
        // neither, so a file moved there lies out of the resolver's reach.
        approve({"~/Work"});
        UserDefaults::standard().setValue(AccessSettings::kInboxPaths, jsonStrings({"~/Inbox"}));
        m_container = ContainerFactory::makeContainer(m_home->path() + "/test.store");
        QVERIFY(m_container);
    }
    void cleanup()
    {
        // A failed check returns from its test at once, so searchBudget() may not reach its own
        // reset. Its clock lives on the stack, and the resolver must not keep a pointer to it into
        // the next test.
        R::setClockForTesting(nullptr);
        m_readers.clear();
        m_container.reset();
        m_home.reset();
    }

    // ---- identity --------------------------------------------------------------

    void captureAndApply()
    {
        const QString file = H("Work/Invoices/a.pdf");
        setOrigin(file, "https://www.example.com/files/a.pdf");
        QVERIFY(!I::capture(H("Work/none.pdf")));
        // The doubled slash is deliberate: the snapshot has to hold the plain path, or one file
        // would be recorded under two spellings.
        const auto s = I::capture(H("Work//Invoices/a.pdf"));
        QVERIFY(s.has_value());
        const auto id = FileOps::captureIdentity(file);
        QCOMPARE(s->path, file);
        QCOMPARE(s->deviceId, QString::number(id->filesystemId));
        QCOMPARE(s->fileId, QString::number(id->inode));
        QCOMPARE(s->fileSize, 7);
        QCOMPARE(s->createdAt, HistoryIdentityText::createdAt(*id));
        QCOMPARE(s->sourceDomain, QString("example.com"));
        QVERIFY(s->bookmarkData.has_value());

        HistoryEntry entry(HistoryEntry::Init{});
        I::apply(*s, entry, Status::relocated);
        QCOMPARE(entry.currentFilePath(), QString("~/Work/Invoices/a.pdf"));
        QCOMPARE(entry.identityStatusRaw(), QString("relocated"));
        QVERIFY(entry.identityLastResolvedAt().has_value());

        // This file is in the temporary folder but not below the home, so its path is stored in
        // full, without a tilde.
        const QString outside = touch(m_home->path() + "/outside/b.txt");
        I::apply(*I::capture(outside), entry, Status::current);
        QCOMPARE(entry.currentFilePath(), outside);
        // Marking changes the status and leaves the last known path alone, so a missing file can
        // still be looked for from there.
        I::mark(Status::missing, entry);
        QCOMPARE(entry.identityStatusRaw(), QString("missing"));
        QCOMPARE(entry.currentFilePath(), outside);
    }

    void sourceDomain_data()
    {
        QTest::addColumn<QByteArray>("origin");
        QTest::addColumn<QString>("domain");
        QTest::newRow("www removed") << QByteArray("https://www.example.com/a") << "example.com";
        QTest::newRow("subdomain kept") << QByteArray("https://files.example.org/a?x=1") << "files.example.org";
        // The address has 17 characters; the length 18 takes in the NUL written after them. The
        // domain must come out without it.
        QTest::newRow("stored with a NUL") << QByteArray("http://host.net/a\0", 18) << "host.net";
        QTest::newRow("no host") << QByteArray("file:///home/x") << "";
        QTest::newRow("not an address") << QByteArray("::::") << "";
        QTest::newRow("none") << QByteArray() << "";
    }
    void sourceDomain()
    {
        QFETCH(QByteArray, origin);
        QFETCH(QString, domain);
        const QString file = H("Work/Invoices/a.pdf");
        if (!origin.isEmpty())
            setOrigin(file, origin);
        const auto s = I::capture(file);
        QCOMPARE(s->sourceDomain.value_or(QString()), domain);
    }

    void matches_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("match");
        QTest::newRow("renamed in place") << "rename" << true;
        QTest::newRow("edited in place (birth time agrees)") << "edit" << true;
        QTest::newRow("another file of the same name and size") << "replace" << false;
        QTest::newRow("inode reused: other birth time") << "reusedBirth" << false;
        QTest::newRow("inode reused, no birth time recorded: other size") << "reusedSize" << false;
        QTest::newRow("no numbers: birth 1.5 s off") << "noIds+1.5" << true;
        QTest::newRow("no numbers: birth 2.5 s off") << "noIds+2.5" << false;
        QTest::newRow("no numbers: other size") << "noIdsSize" << false;
        QTest::newRow("a link to the file is not the file") << "link" << false;
        QTest::newRow("gone") << "gone" << false;
    }
    void matches()
    {
        QFETCH(QString, change);
        QFETCH(bool, match);
        QString file = H("Work/Invoices/a.pdf");
        HistoryEntry entry = row(file);
        const Instant birth = *entry.identityCreatedAt();
        if (change == "rename") {
            QVERIFY(QFile::rename(file, H("Work/Invoices/renamed.pdf")));
            file = H("Work/Invoices/renamed.pdf");
        } else if (change == "edit") {
            // The new text has 16 bytes against the 7 recorded. With file number and birth time
            // both agreeing, the changed size does not count against the match.
            touch(file, "invoice, amended");
        } else if (change == "replace") {
            // The second file is made while the first still exists, so the two can't share an
            // inode number. Removing the first beforehand could let the file system hand its
            // number to the newcomer.
            touch(H("Work/Invoices/b.pdf"), "invoice");
            QVERIFY(QFile::remove(file) && QFile::rename(H("Work/Invoices/b.pdf"), file));
        } else if (change == "reusedBirth") {
            entry.setIdentityCreatedAt(birth.addSeconds(-30));
        } else if (change == "reusedSize") {
            // With no birth time to compare, the size decides: the file number still agrees, but
            // 99 recorded bytes against 7 on disk mean another file.
            entry.setIdentityCreatedAt(std::nullopt);
            entry.setIdentityFileSize(99);
        } else if (change.startsWith("noIds")) {
            entry.setIdentityDeviceId(std::nullopt);
            entry.setIdentityFileId(std::nullopt);
            // The two cases shift the birth time in opposite directions, 1.5 s later and 2.5 s
            // earlier. Together they place the tolerance between those values, while name and size
            // still agree. The remaining case keeps the birth time and records 8 bytes instead of
            // 7.
            if (change == "noIds+1.5")
                entry.setIdentityCreatedAt(Instant{birth.nanoseconds + 1'500'000'000});
            else if (change == "noIds+2.5")
                entry.setIdentityCreatedAt(Instant{birth.nanoseconds - 2'500'000'000});
            else
                entry.setIdentityFileSize(8);
        } else if (change == "link") {
            // The real file keeps its inode in its new folder, so a check that followed the link
            // would find every recorded number in agreement.
            QVERIFY(QFile::rename(file, H("Elsewhere/a.pdf")));
            QVERIFY(QFile::link(H("Elsewhere/a.pdf"), file));
        } else if (change == "gone") {
            QVERIFY(QFile::remove(file));
        }
        QCOMPARE(I::matches(file, entry), match);
    }

    void historicalURL_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("filename");
        QTest::addColumn<int>("action"); // -1: none
        QTest::addColumn<QString>("expected"); // HOME replaced; empty: nothing
        QTest::newRow("tilde folder") << "~/Documents/Invoices" << "a.pdf" << int(HistoryAction::move) << "HOME/Documents/Invoices/a.pdf";
        QTest::newRow("tilde further on stays") << "~/a~b" << "x" << int(HistoryAction::rename) << "HOME/a~b/x";
        QTest::newRow("absolute") << "/media/me/Drive/" << "x" << -1 << "/media/me/Drive/x";
        QTest::newRow("created folder") << "~/Work" << "New" << int(HistoryAction::makeFolder) << "";
    }
    void historicalURL()
    {
        QFETCH(QString, destination);
        QFETCH(QString, filename);
        QFETCH(int, action);
        QFETCH(QString, expected);
        HistoryEntry::Init init;
        init.destinationPath = destination;
        init.filename = filename;
        if (action >= 0)
            init.action = HistoryAction(action);
        const auto url = I::historicalURL(HistoryEntry(init));
        expected.replace("HOME", h);
        QCOMPARE(url.value_or(QString()), expected);
        QCOMPARE(I::url(std::nullopt), std::nullopt);
        QCOMPARE(I::url(QString()), std::nullopt);
        QCOMPARE(I::url(QString("~/x/")), std::optional<QString>(H("x")));
    }

    // ---- re-finding ------------------------------------------------------------

    void nothingToFindForUndoneTrashOrFolder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("undone") << "undone";
        QTest::newRow("trash") << "trash";
        QTest::newRow("created folder") << "folder";
    }
    void nothingToFindForUndoneTrashOrFolder()
    {
        QFETCH(QString, kind);
        HistoryEntry entry = row(H("Work/Invoices/a.pdf"), kind == "trash" ? HistoryAction::trash
                                                          : kind == "folder" ? HistoryAction::makeFolder
                                                                             : HistoryAction::move);
        if (kind == "undone")
            entry.setIsUndone(true);
        // The file is still in its place with its identity intact, so "missing" comes from the
        // kind of entry alone. Even the thorough mode must leave the stored status and the time of
        // the last look as they were.
        const auto before = entry.identityLastResolvedAt();
        for (Mode mode : {Mode::quick, Mode::thorough}) {
            const auto r = R::resolve(entry, &ctx(), mode);
            QCOMPARE(r, (HistoryFileResolution{std::nullopt, Status::missing}));
        }
        QCOMPARE(entry.identityStatusRaw(), QString("current"));
        QCOMPARE(entry.identityLastResolvedAt(), before);
    }

    void foundWhereRecorded()
    {
        HistoryEntry entry = row(H("Work/Invoices/a.pdf"));
        // Both fields get values that a successful look would replace: a wrong status and a time
        // of one nanosecond. Whatever changes afterwards was therefore written by the resolver.
        entry.setIdentityStatusRaw(QString("missing"));
        entry.setIdentityLastResolvedAt(Instant{1});
        QCOMPARE(R::resolve(entry, &ctx(), Mode::quick), (HistoryFileResolution{H("Work/Invoices/a.pdf"), Status::current}));
        QCOMPARE(entry.identityStatusRaw(), QString("missing")); // quick writes nothing
        QCOMPARE(R::resolve(entry, &ctx(), Mode::thorough), (HistoryFileResolution{H("Work/Invoices/a.pdf"), Status::current}));
        QCOMPARE(stored(entry).identityStatusRaw(), QString("current"));
        QVERIFY(stored(entry).identityLastResolvedAt() > Instant{1});
    }

    void renamedInPlace()
    {
        HistoryEntry entry = row(H("Work/Invoices/a.pdf"));
        const auto bookmark = entry.identityBookmarkData();
        QVERIFY(QFile::rename(H("Work/Invoices/a.pdf"), H("Work/Invoices/paid.pdf")));

        // The bookmark finds a rename in place, even in the quick mode.
        QCOMPARE(R::resolve(entry, &ctx(), Mode::quick), (HistoryFileResolution{H("Work/Invoices/paid.pdf"), Status::relocated}));
        // Without it the quick mode gives up; the thorough one walks.
        entry.setIdentityBookmarkData(std::nullopt);
        QCOMPARE(R::resolve(entry, &ctx(), Mode::quick), (HistoryFileResolution{std::nullopt, Status::missing}));
        QCOMPARE(R::resolve(entry, &ctx(), Mode::thorough), (HistoryFileResolution{H("Work/Invoices/paid.pdf"), Status::relocated}));
        const HistoryEntry saved = stored(entry);
        QCOMPARE(saved.currentFilePath(), QString("~/Work/Invoices/paid.pdf"));
        QCOMPARE(saved.identityStatusRaw(), QString("relocated"));
        QVERIFY(saved.identityBookmarkData().has_value());
        // Found cheaply from its new place from now on.
        QCOMPARE(R::resolve(entry, &ctx(), Mode::quick).status, Status::current);
        Q_UNUSED(bookmark);
    }

    void movedToAnotherRootIsFoundByTheWalk()
    {
        HistoryEntry entry = row(H("Work/Invoices/a.pdf"));
        // The file ends up two folders down in the other root and under a new name, so neither its
        // recorded folder nor its recorded name leads to it.
        mkdirs(H("Inbox/deep/er"));
        QVERIFY(QFile::rename(H("Work/Invoices/a.pdf"), H("Inbox/deep/er/moved.pdf")));
        QCOMPARE(R::resolve(entry, &ctx(), Mode::thorough),
                 (HistoryFileResolution{H("Inbox/deep/er/moved.pdf"), Status::relocated}));
    }

    void placesOutsideTheSearch_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("outside every root") << "Elsewhere/a.pdf";
        QTest::newRow("in an excluded folder of a root") << "Work/Private/a.pdf";
        QTest::newRow("in a hidden folder") << "Work/.cache/a.pdf";
    }
    void placesOutsideTheSearch()
    {
        QFETCH(QString, where);
        HistoryEntry entry = row(H("Work/Invoices/a.pdf"));
        entry.setIdentityBookmarkData(std::nullopt);
        mkdirs(QFileInfo(H(where)).path());
        // The exclusion is set for all three rows but covers Work/Private alone. The other two
        // files are passed over because of where they are: under no root, or in a folder whose
        // name starts with a dot.
        UserDefaults::standard().setValue(AccessSettings::kExclusions,
                                          *FileAccessExclusion::encodeList({{H("Work/Private"), std::nullopt, std::nullopt}}));
        QVERIFY(QFile::rename(H("Work/Invoices/a.pdf"), H(where)));
        QCOMPARE(R::resolve(entry, &ctx(), Mode::thorough), (HistoryFileResolution{std::nullopt, Status::missing}));
        QCOMPARE(stored(entry).identityStatusRaw(), QString("missing"));
        QCOMPARE(stored(entry).currentFilePath(), QString("~/Work/Invoices/a.pdf")); // the old identity stays
    }

    // A link left where the file was is not the file.
    void linkInPlaceOfTheFile()
    {
        HistoryEntry entry = row(H("Work/Invoices/a.pdf"));
        entry.setIdentityBookmarkData(std::nullopt);
        QVERIFY(QFile::rename(H("Work/Invoices/a.pdf"), H("Elsewhere/a.pdf")));
        QVERIFY(QFile::link(H("Elsewhere/a.pdf"), H("Work/Invoices/a.pdf")));
        // Two links carry the recorded name, one at the recorded place and one in a search root,
        // and both lead to the real file outside the roots. Following either would give the right
        // inode at the wrong path, so both modes have to answer missing.
        QVERIFY(QFile::link(H("Elsewhere/a.pdf"), H("Inbox/a.pdf")));
        QCOMPARE(R::resolve(entry, &ctx(), Mode::quick).status, Status::missing);
        QCOMPARE(R::resolve(entry, &ctx(), Mode::thorough).status, Status::missing);
    }

    void searchByNameAndDomain()
    {
        // Recorded without numbers: only the search by domain or name can find it.
        HistoryEntry entry = row(H("Work/Invoices/a.pdf"));
        entry.setIdentityDeviceId(std::nullopt);
        entry.setIdentityFileId(std::nullopt);
        entry.setIdentityBookmarkData(std::nullopt);
        entry.setIdentitySourceDomain(QString("example.com"));
        // The new name has nothing in common with a.pdf, so the domain has to lead to the file.
        // The host dl.EXAMPLE.com counts as example.com: letter case is ignored and a subdomain is
        // accepted.
        setOrigin(H("Work/Invoices/a.pdf"), "https://dl.EXAMPLE.com/x");
        QVERIFY(QFile::rename(H("Work/Invoices/a.pdf"), H("Inbox/renamed.bin")));
        QCOMPARE(R::resolve(entry, &ctx(), Mode::thorough), (HistoryFileResolution{H("Inbox/renamed.bin"), Status::relocated}));

        // A second file of the same name (letter case ignored) and size, no birth time to tell them apart.
        HistoryEntry twin = row(H("Inbox/renamed.bin"));
        twin.setIdentityDeviceId(std::nullopt);
        twin.setIdentityFileId(std::nullopt);
        twin.setIdentityBookmarkData(std::nullopt);
        twin.setIdentityCreatedAt(std::nullopt);
        twin.setIdentitySourceDomain(std::nullopt);
        // The recorded places now point to names that do not exist in Work, so neither gives an
        // answer by itself. The entry's filename is still renamed.bin, which fits both the file in
        // Inbox and RENAMED.bin, each 7 bytes long. Two equal candidates must give "ambiguous" and
        // no path.
        twin.setCurrentFilePath(QString("~/Work/gone.bin"));
        twin.setDestinationPath(QString("~/Work"));
        touch(H("Work/Invoices/RENAMED.bin"), "invoice");
        QCOMPARE(R::resolve(twin, &ctx(), Mode::thorough), (HistoryFileResolution{std::nullopt, Status::ambiguous}));
        QCOMPARE(stored(twin).identityStatusRaw(), QString("ambiguous"));

        // Without a recorded size there is nothing to search by.
        twin.setIdentityFileSize(std::nullopt);
        QCOMPARE(R::findBySearch(twin, FileAccessPolicy::snapshot()).kind, R::SearchMatchKind::none);
        QCOMPARE(R::resolve(twin, &ctx(), Mode::thorough), (HistoryFileResolution{std::nullopt, Status::missing}));
    }

    void walkLimitLeavesTheSearch()
    {
        HistoryEntry entry = row(H("Work/Invoices/a.pdf"));
        entry.setIdentityBookmarkData(std::nullopt);
        // The loop makes one file more than the limit, all in Work, which is searched before
        // Inbox. The walk by inode uses up its allowance there and never reaches the moved file.
        // The search by name then finds it; the fillers are empty and have other names, so they
        // can't be taken for it.
        for (int i = 0; i <= R::kWalkItemLimit; ++i)
            touch(H("Work/Bulk/f%1").arg(i), "");
        QVERIFY(QFile::rename(H("Work/Invoices/a.pdf"), H("Inbox/a.pdf")));
        QVERIFY(!R::findByInode(entry, FileAccessPolicy::snapshot()));
        QCOMPARE(R::resolve(entry, &ctx(), Mode::thorough), (HistoryFileResolution{H("Inbox/a.pdf"), Status::relocated}));
    }

    void searchBudget()
    {
        HistoryEntry entry = row(H("Work/Invoices/a.pdf"));
        QVERIFY(QFile::rename(H("Work/Invoices/a.pdf"), H("Inbox/a.pdf")));
        // The same entry is searched twice with the disk unchanged. Only the clock differs, so the
        // first miss comes from the exhausted budget and not from a file that can't be found.
        JumpingClock clock;
        R::setClockForTesting(&clock);
        QCOMPARE(R::findBySearch(entry, FileAccessPolicy::snapshot()).kind, R::SearchMatchKind::none);
        R::setClockForTesting(nullptr);
        QCOMPARE(R::findBySearch(entry, FileAccessPolicy::snapshot()).kind, R::SearchMatchKind::unique);
    }

    void searchRoots()
    {
        // Five approvals leave one root: the home and "/" are too wide, "~/Work/" repeats
        // "~/Work", and the missing folder is dropped. Inbox follows from its own setting, and
        // walkLimitLeavesTheSearch() needs this order.
        approve({"~/Work", "~", "/", "~/Work/", "~/Missing"});
        QCOMPARE(R::searchRoots(), (QStringList{H("Work"), H("Inbox")}));
    }

    void recoveryClues_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("clue");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("download domain only") << "domain" << true;
        QTest::newRow("empty recorded path") << "path" << true;
        QTest::newRow("size") << "size" << true;
        QTest::newRow("file number") << "fileId" << true;
    }
    void recoveryClues()
    {
        QFETCH(QString, field);
        QFETCH(bool, clue);
        HistoryEntry entry(HistoryEntry::Init{});
        // A clue counts by being recorded, not by its value: an empty path and a size of 0 are
        // enough, and so is a file number without its device. The row with an empty field name
        // sets nothing and must give false.
        if (field == "domain")
            entry.setIdentitySourceDomain(QString("example.com"));
        else if (field == "path")
            entry.setCurrentFilePath(QString(""));
        else if (field == "size")
            entry.setIdentityFileSize(0);
        else if (field == "fileId")
            entry.setIdentityFileId(QString("12"));
        QCOMPARE(R::hasRecoveryClues(entry), clue);
    }
};

// The class is declared in a source file, so its moc output has to be included below it. The
// guiless main runs the tests without a display.
QTEST_GUILESS_MAIN(TestIdentity)
#include "tst_identity.moc"
