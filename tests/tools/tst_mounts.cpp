#include "ToolsFixture.h"

#include "content/ContentIndexer.h"
#include "core/AppPaths.h"
#include "files/CheckedPath.h"
#include "files/FileAccessPolicy.h"
#include "platform/Volumes.h"
#include "support/ScopedMounts.h"

#include <QSignalSpy>

#include <memory>
#include <mutex>

using namespace quimo;
using namespace quimo::test;

namespace {

enum class Shown {
    UnapprovedFolder,
    OwnKeychain,
    SystemFolder,
    OverlayOfUnapprovedFolder,
    OverlayOfOwnKeychain,
    OverlayOfSystemFolder,
    OverlayOfApprovedFolder,
    Drive,
    FileSystemAtApprovedFolder,
    FileSystemInsideApprovedFolder,
    UnapprovedFolderAtApprovedFolder
};
enum class Operation { Read, List, Metadata, MakeFolder, Move, Index };

} // namespace

Q_DECLARE_METATYPE(Shown)
Q_DECLARE_METATYPE(Operation)

// What a mount inside an approved folder opens: a bind of a folder that is
// not approved, of our own keychain folder or of /etc, or an overlay file
// system whose layer is one of them, is refused through every road the
// service and the indexer have, as a link to the same place is; an overlay
// made only of approved folders and a drive mounted under the media folder
// are used as before, and so is a file system of its own mounted at an
// approved folder or inside one (a partition, a tmpfs).
class TestMounts : public QObject
{
    Q_OBJECT

    bool m_mounting = false;
    QString m_systemFolder; // a folder of /etc hidden under a tmpfs of this process's own
    std::unique_ptr<ToolsHome> m_home;
    std::unique_ptr<ScopedMounts> m_mounts;

    // The folder the operations go through, and the file in it they aim at.
    struct Place {
        QString folder;
        QString file;
        QByteArray text;
    };

    std::optional<Place> prepare(Shown shown)
    {
        const QString h = m_home->h;
        const QString work = h + QStringLiteral("/Work");
        switch (shown) {
        case Shown::UnapprovedFolder:
            ToolsHome::touch(h + "/Private/taxes.txt", "taxes owed 4100 EUR");
            if (!m_mounts->bind(h + "/Private", work + "/bind"))
                return std::nullopt;
            return Place{work + "/bind", "taxes.txt", "taxes owed 4100 EUR"};
        case Shown::OwnKeychain:
            ToolsHome::touch(AppPaths::dataDir() + "/Keychain/items.json", R"({"deviceKey":"keychain secret"})");
            if (!m_mounts->bind(AppPaths::dataDir() + "/Keychain", work + "/kc"))
                return std::nullopt;
            return Place{work + "/kc", "items.json", "keychain secret"};
        case Shown::SystemFolder: {
            // /etc itself, read-only, with a readable note in one of its
            // folders (on a tmpfs only this process sees).
            if (!m_mounts->tmpfs(m_systemFolder))
                return std::nullopt;
            ToolsHome::touch(m_systemFolder + "/quimo-note.txt", "system note");
            if (!m_mounts->bind(QStringLiteral("/etc"), work + "/etc", true, true))
                return std::nullopt;
            return Place{work + "/etc" + m_systemFolder.mid(4), "quimo-note.txt", "system note"};
        }
        case Shown::OverlayOfUnapprovedFolder:
        case Shown::OverlayOfOwnKeychain:
        case Shown::OverlayOfSystemFolder:
        case Shown::OverlayOfApprovedFolder: {
            // The overlay's writable layer lies in the approved folder, so
            // only what it shows from below can make it refused.
            Place place;
            QString lower;
            if (shown == Shown::OverlayOfUnapprovedFolder) {
                ToolsHome::touch(h + "/Private/taxes.txt", "taxes owed 4100 EUR");
                lower = h + "/Private";
                place = {work + "/overlay", "taxes.txt", "taxes owed 4100 EUR"};
            } else if (shown == Shown::OverlayOfOwnKeychain) {
                ToolsHome::touch(AppPaths::dataDir() + "/Keychain/items.json", R"({"deviceKey":"keychain secret"})");
                lower = AppPaths::dataDir() + "/Keychain";
                place = {work + "/overlay", "items.json", "keychain secret"};
            } else if (shown == Shown::OverlayOfApprovedFolder) {
                ToolsHome::touch(work + "/photos/trip.txt", "trip to Lisbon");
                lower = work + "/photos";
                place = {work + "/overlay", "trip.txt", "trip to Lisbon"};
            } else {
                if (!m_mounts->tmpfs(m_systemFolder))
                    return std::nullopt;
                ToolsHome::touch(m_systemFolder + "/quimo-note.txt", "system note");
                lower = m_systemFolder;
                place = {work + "/overlay", "quimo-note.txt", "system note"};
            }
            if (!m_mounts->overlay(lower, work + "/layers", place.folder))
                return std::nullopt;
            return place;
        }
        case Shown::Drive: {
            const QString media = m_home->home->path() + "/media";
            Volumes::setRemovableMediaRootsForTesting({media});
            const QString drive = media + "/QUIMO DRIVE";
            if (!m_mounts->tmpfs(drive))
                return std::nullopt;
            ToolsHome::touch(drive + "/trip.txt", "trip to Lisbon");
            UserDefaults &d = UserDefaults::standard();
            ApprovedPath::recordGrant(drive, d);
            d.setValue(QStringLiteral("approvedFolders"),
                       QByteArray::fromStdString(json::array({"~/Work", drive.toStdString()}).dump()));
            return Place{drive, "trip.txt", "trip to Lisbon"};
        }
        case Shown::FileSystemAtApprovedFolder: {
            // The approved folder became a partition of its own after it was
            // approved: what it holds now is the person's.
            if (!m_mounts->tmpfs(work, "tmpfs"))
                return std::nullopt;
            ToolsHome::touch(work + "/plan.txt", "the plan");
            ToolsHome::touch(work + "/inbox/trip.txt", "trip to Lisbon");
            return Place{work + "/inbox", "trip.txt", "trip to Lisbon"};
        }
        case Shown::UnapprovedFolderAtApprovedFolder:
            // Bound over the approved folder after it was approved: the name
            // is the same, the folder is not the one approved.
            ToolsHome::touch(h + "/Private/taxes.txt", "taxes owed 4100 EUR");
            ToolsHome::touch(h + "/Private/plan.txt", "the plan");
            if (!m_mounts->bind(h + "/Private", work))
                return std::nullopt;
            return Place{work, "taxes.txt", "taxes owed 4100 EUR"};
        case Shown::FileSystemInsideApprovedFolder: {
            if (!m_mounts->tmpfs(work + "/media", "tmpfs"))
                return std::nullopt;
            ToolsHome::touch(work + "/media/trip.txt", "trip to Lisbon");
            return Place{work + "/media", "trip.txt", "trip to Lisbon"};
        }
        }
        return std::nullopt;
    }

    // The names the indexer handed to its reader in one run over the approved folders.
    static QStringList indexed()
    {
        auto names = std::make_shared<QStringList>();
        auto lock = std::make_shared<std::mutex>();
        ContentIndexer::Options o;
        o.databasePath = AppPaths::home() + QStringLiteral("/../index.db");
        o.pacing = std::chrono::milliseconds(0);
        o.idlePriority = false;
        o.extract = [names, lock](const CheckedPath &path) {
            {
                std::lock_guard guard(*lock);
                names->append(path.path());
            }
            return ContentExtractor::Outcome{ContentExtractor::extract(path, {.recognizeText = false}), QString()};
        };
        ContentIndexer indexer(o);
        indexer.start(false);
        indexer.waitForIdle();
        std::lock_guard guard(*lock);
        return *names;
    }

private slots:
    void initTestCase()
    {
        m_mounting = enterOwnMountNamespace();
        for (const char *folder : {"/etc/skel", "/etc/opt", "/etc/default"}) {
            if (QFileInfo(QString::fromLatin1(folder)).isDir()) {
                m_systemFolder = QString::fromLatin1(folder);
                break;
            }
        }
    }

    void init()
    {
        if (!m_mounting)
            QSKIP("this process may not mount file systems");
        m_home = std::make_unique<ToolsHome>();
        m_home->setContentAccess(true);
        m_mounts = std::make_unique<ScopedMounts>();
    }

    void cleanup()
    {
        m_mounts.reset();
        Volumes::setRemovableMediaRootsForTesting({});
        m_home.reset();
    }

    void throughAMount_data()
    {
        QTest::addColumn<Shown>("shown");
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<bool>("allowed");
        const std::pair<const char *, Shown> shown[] = {{"unapproved folder", Shown::UnapprovedFolder},
                                                        {"own keychain", Shown::OwnKeychain},
                                                        {"/etc", Shown::SystemFolder},
                                                        {"overlay of unapproved folder", Shown::OverlayOfUnapprovedFolder},
                                                        {"overlay of own keychain", Shown::OverlayOfOwnKeychain},
                                                        {"overlay of /etc", Shown::OverlayOfSystemFolder},
                                                        {"overlay of approved folder", Shown::OverlayOfApprovedFolder},
                                                        {"drive under media", Shown::Drive},
                                                        {"file system at approved folder", Shown::FileSystemAtApprovedFolder},
                                                        {"file system inside approved folder", Shown::FileSystemInsideApprovedFolder},
                                                        {"unapproved folder bound at approved folder", Shown::UnapprovedFolderAtApprovedFolder}};
        const std::pair<const char *, Operation> operations[] = {
            {"read", Operation::Read}, {"list", Operation::List}, {"metadata", Operation::Metadata},
            {"make folder", Operation::MakeFolder}, {"move", Operation::Move}, {"index", Operation::Index}};
        for (const auto &[shownName, s] : shown) {
            for (const auto &[operationName, o] : operations)
                QTest::addRow("%s, %s", shownName, operationName) << s << o 
                                                                 << (s == Shown::Drive || s == Shown::OverlayOfApprovedFolder
                                                                     || s == Shown::FileSystemAtApprovedFolder
                                                                     || s == Shown::FileSystemInsideApprovedFolder);
        }
    }

    void throughAMount()
    {
        QFETCH(Shown, shown);
        QFETCH(Operation, operation);
        QFETCH(bool, allowed);
        if ((shown == Shown::SystemFolder || shown == Shown::OverlayOfSystemFolder) && m_systemFolder.isEmpty())
            QSKIP("no folder of /etc to hide a note in");
        const auto place = prepare(shown);
        QVERIFY2(place, "the mounts of the row could not be made");
        const QString file = place->folder + QLatin1Char('/') + place->file;
        QVERIFY(QFile::exists(file)); // the mount shows it
        const ToolExecutionContext context = m_home->context(ToolPipeline::chat);

        switch (operation) {
        case Operation::Read: {
            const QString answer = ToolExecutor::executeBlocking(
                "read_file", args({{"path", file.toStdString()}, {"question", "what does it say"}, {"reason", "the user asked"}}), context);
            QVERIFY2(answer.contains(QString::fromUtf8(place->text)) == allowed, qPrintable(answer));
            break;
        }
        case Operation::List: {
            const QString answer = ToolExecutor::execute("list_folder", args({{"path", place->folder.toStdString()}}), context);
            QCOMPARE(answer.contains(place->file), allowed);
            break;
        }
        case Operation::Metadata: {
            const QString answer = ToolExecutor::execute("get_metadata", args({{"path", file.toStdString()}}), context);
            QCOMPARE(json::parse(answer.toStdString(), nullptr, false).contains("error"), !allowed);
            break;
        }
        case Operation::MakeFolder: {
            const QString answer = ToolExecutor::execute(
                "make_folder", args({{"parent", place->folder.toStdString()}, {"name", "Made"}}), context);
            QCOMPARE(QFileInfo(place->folder + "/Made").isDir(), allowed);
            QVERIFY2(answer.contains("error") != allowed, qPrintable(answer));
            break;
        }
        case Operation::Move: {
            const QString destination = m_home->h + "/Work/moved-" + place->file;
            QCOMPARE(bool(CheckedPath::allowed(file, ToolExecutor::loadApprovedExpandedPaths())), allowed);
            const auto moved = FileAccessPolicy::moveItem(file, destination);
            QCOMPARE(moved.has_value(), allowed);
            QCOMPARE(QFile::exists(destination), allowed);
            QCOMPARE(QFile::exists(file), !allowed);
            if (!allowed) {
                QCOMPARE(moved.error().kind, FileAccessError::readNoPermission().kind);
                // Nor may a file of the approved folder be moved into what the mount shows.
                QVERIFY(!FileAccessPolicy::moveItem(m_home->h + "/Work/plan.txt", place->folder + "/plan.txt"));
                QVERIFY(QFile::exists(m_home->h + "/Work/plan.txt"));
            }
            break;
        }
        case Operation::Index: {
            const QStringList names = indexed();
            QVERIFY2(names.contains(m_home->h + "/Work/plan.txt") == (shown != Shown::UnapprovedFolderAtApprovedFolder),
                     qPrintable(names.join(", ")));
            QCOMPARE(names.contains(file), allowed);
            for (const QString &name : names)
                QVERIFY2(allowed || !name.startsWith(place->folder + QLatin1Char('/')), qPrintable(name));
            break;
        }
        }
    }

    // A file system whose top is mounted again later at a system place (as
    // snapshot tools mount a disk's top) does not make the folder it showed
    // first judged as that system place: the first mount is the folder's own.
    void aFileSystemShownAgainLaterStaysWhereItWasFirst()
    {
        const QString h = m_home->h;
        const QString top = m_home->home->path() + "/disk";
        const QString later = m_home->home->path() + "/system-view";
        QVERIFY(m_mounts->tmpfs(top));
        ToolsHome::touch(top + "/sub/report.txt", "quarterly report");
        QVERIFY(m_mounts->bind(top + "/sub", h + "/Work/disk"));
        QVERIFY(m_mounts->bind(top, later));
        QVERIFY(::umount2(QFile::encodeName(top).constData(), MNT_DETACH) == 0);
        const ToolExecutionContext context = m_home->context(ToolPipeline::chat);
        const QString answer = ToolExecutor::executeBlocking(
            "read_file", args({{"path", (h + "/Work/disk/report.txt").toStdString()}, {"question", "what is it"}, {"reason", "the user asked"}}),
            context);
        QVERIFY2(answer.contains("quarterly report"), qPrintable(answer));
        QVERIFY(QFile::exists(later + "/sub/report.txt"));
        QVERIFY(!CheckedPath::allowed(later + "/sub/report.txt", ToolExecutor::loadApprovedExpandedPaths()));
    }

    // A folder approved as it is mounted (a bind of a data disk's folder on
    // the approved folder itself) is used as the user sees it, and its
    // private places stay refused.
    void anApprovedMountedFolderStaysUsable()
    {
        const QString h = m_home->h;
        ToolsHome::touch(h + "/Data/docs/report.txt", "quarterly report");
        QVERIFY(m_mounts->bind(h + "/Data/docs", h + "/Work"));
        ApprovedPath::recordGrant(h + "/Work", UserDefaults::standard()); // approved as it is mounted
        const ToolExecutionContext context = m_home->context(ToolPipeline::chat);
        const QString answer =
            ToolExecutor::executeBlocking("read_file", args({{"path", (h + "/Work/report.txt").toStdString()}, {"question", "what is it"}, {"reason", "the user asked"}}), context);
        QVERIFY2(answer.contains("quarterly report"), qPrintable(answer));
        QVERIFY(FileAccessPolicy::createDirectory(h + "/Work/Made", false));
        QVERIFY(QFileInfo(h + "/Data/docs/Made").isDir());
        QVERIFY(!CheckedPath::allowed(h + "/Data/docs/report.txt", ToolExecutor::loadApprovedExpandedPaths()));
    }
};

QTEST_GUILESS_MAIN(TestMounts)
#include "tst_mounts.moc"
