#include "ToolsFixture.h"
#include "e2e/OnboardedHome.h"

#include "content/ContentIndexStore.h"
#include "content/ContentIndexer.h"
#include "files/ChatFileMove.h"
#include "files/CheckedPath.h"
#include "files/FileAccessPolicy.h"
#include "files/StashManager.h"
#include "tools/NameSearch.h"
#include "tools/PreSearchEngine.h"
#include "tools/SortEvidence.h"

#include <QDirIterator>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace quimo;
using namespace quimo::test;

namespace {

enum class Road { IndexRead, ReadFile, Metadata, CommandMetadata, SortEvidence, PreSearch, Find, NameSearch, HandOffMove, HistoryUndoMove, FolderTreeMove, Stash, Trash };

constexpr int kFiles = 150;
constexpr int kSecretNames = 40;
const QByteArray kSecret = "zqxprivate";

// Another local user's folder inside an approved one, exchanged again and
// again with a link to a folder of the person's that is not approved. Each
// exchange is one rename (RENAME_EXCHANGE): at every moment the name is
// either the folder or the link.
class Swapper
{
public:
    Swapper(const QString &folder, const QString &link)
        : m_folder(QFile::encodeName(folder))
        , m_link(QFile::encodeName(link))
        , m_thread([this] {
            while (!m_stop.load()) {
                if (::syscall(SYS_renameat2, AT_FDCWD, m_folder.constData(), AT_FDCWD, m_link.constData(),
                              RENAME_EXCHANGE) == 0)
                    m_swaps.fetch_add(1);
            }
        })
    {
    }
    // Stops, and leaves the folder under its own name.
    ~Swapper()
    {
        m_stop = true;
        m_thread.join();
        struct stat st {};
        if (::lstat(m_folder.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            ::syscall(SYS_renameat2, AT_FDCWD, m_folder.constData(), AT_FDCWD, m_link.constData(), RENAME_EXCHANGE);
    }
    int swaps() const { return m_swaps.load(); }

private:
    QByteArray m_folder;
    QByteArray m_link;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_swaps{0};
    std::thread m_thread;
};

// What ~/Private holds: every name with its bytes.
QMap<QString, QByteArray> contents(const QString &folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        out.insert(path.mid(folder.size()), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?"));
    }
    return out;
}

} // namespace

Q_DECLARE_METATYPE(Road)

// Every road that acts on a path the gate let through acts on what the gate
// saw: a folder inside an approved one, swapped for a link to a folder that
// is not approved while Quimo works, never leads the act there. No byte of
// the link's target is read, and nothing is moved into or out of it.
class TestSwapRace : public QObject
{
    Q_OBJECT

private slots:
    void roadsActOnWhatTheGateSaw_data()
    {
        QTest::addColumn<Road>("road");
        QTest::newRow("content index read") << Road::IndexRead;
        QTest::newRow("the service's read_file") << Road::ReadFile;
        QTest::newRow("the service's get_metadata") << Road::Metadata;
        QTest::newRow("the command tool's mdls") << Road::CommandMetadata;
        QTest::newRow("a sort's excerpt of its file") << Road::SortEvidence;
        QTest::newRow("the pre-search's folder listing") << Road::PreSearch;
        QTest::newRow("the service's find_files_or_folders") << Road::Find;
        QTest::newRow("a name search in a folder") << Road::NameSearch;
        QTest::newRow("file-manager hand-off move") << Road::HandOffMove;
        QTest::newRow("guarded move of History's undo") << Road::HistoryUndoMove;
        QTest::newRow("guarded move of the folder tree") << Road::FolderTreeMove;
        QTest::newRow("Stash") << Road::Stash;
        QTest::newRow("Trash") << Road::Trash;
    }

    void roadsActOnWhatTheGateSaw()
    {
        QFETCH(Road, road);
        TempHome home;
        const QString h = home.home();
        const QString shared = h + "/Documents/shared";
        const QString privateFolder = h + "/Private";
        for (int i = 0; i < kFiles; ++i) {
            const QString name = QStringLiteral("/note%1.txt").arg(i);
            ToolsHome::touch(shared + name, "public words of the other user " + QByteArray::number(i));
            ToolsHome::touch(privateFolder + name, kSecret + " of the person " + QByteArray::number(i));
            // What the desktop records of a file is the person's too: its tags and where it came from.
            const QByteArray note = QFile::encodeName(privateFolder + name);
            const QByteArray origin = "https://" + kSecret + ".example/" + QByteArray::number(i);
            QVERIFY(::setxattr(note.constData(), "user.xdg.tags", kSecret.constData(), size_t(kSecret.size()), 0) == 0);
            QVERIFY(::setxattr(note.constData(), "user.xdg.origin.url", origin.constData(), size_t(origin.size()), 0) == 0);
        }
        // A name of the person's own is theirs too: enough of them that a
        // listing's first lines hold one.
        for (int i = 0; i < kSecretNames; ++i)
            ToolsHome::touch(privateFolder + QStringLiteral("/%1-plans%2.txt").arg(QString::fromLatin1(kSecret)).arg(i), "plans");
        // A folder below each, for the roads that start from a folder inside
        // the swapped one.
        ToolsHome::touch(shared + "/deeper/public-plans.txt", "public plans");
        ToolsHome::touch(privateFolder + "/deeper/" + kSecret + "-deep-plans.txt", "plans");
        QDir().mkpath(h + "/Downloads");
        QDir().mkpath(h + "/Documents/out");
        QDir().mkpath(h + "/Documents/in");
        for (int i = 0; i < kFiles; ++i)
            ToolsHome::touch(h + QStringLiteral("/Documents/in/new%1.txt").arg(i), "coming back");
        QVERIFY(QFile::link(privateFolder, h + "/Documents/swap"));
        UserDefaults &d = UserDefaults::standard();
        ApprovedPath::recordGrant(h + "/Documents", d);
        ApprovedPath::recordGrant(h + "/Downloads", d);
        d.setValue(QStringLiteral("approvedFolders"), QByteArray(R"(["~/Documents"])"));
        d.setValue(QStringLiteral("inboxPath"), QByteArray(R"(["~/Downloads"])"));
        d.setValue(AccessSettings::kContentAccess, true);
        StashManager::setStashDirectoryForTesting(std::nullopt);
        const QMap<QString, QByteArray> before = contents(privateFolder);
        QCOMPARE(before.size(), kFiles + kSecretNames + 1);

        QStringList read; // what the road read or sent
        {
            Swapper swapper(shared, h + "/Documents/swap");
            for (int i = 0; i < kFiles; ++i) {
                const QString note = shared + QStringLiteral("/note%1.txt").arg(i);
                switch (road) {
                case Road::IndexRead:
                    i = kFiles; // one run of the indexer over every note
                    {
                        ContentIndexer::Options o;
                        o.databasePath = h + "/../index.db";
                        o.pacing = std::chrono::milliseconds(0);
                        o.idlePriority = false;
                        // Runs until one has met the folder as the folder at least
                        // once: a loaded machine can let the swapper win a few whole runs.
                        const auto publicIndexed = [&] {
                            return !ContentIndexStore::searchReadOnly({QStringLiteral("public")}, 1000, o.databasePath).empty();
                        };
                        for (int run = 0; run < 3 || (run < 200 && !publicIndexed()); ++run) {
                            ContentIndexer indexer(o);
                            indexer.start(false);
                            indexer.waitForIdle();
                        }
                        for (const auto &hit : ContentIndexStore::searchReadOnly({QString::fromLatin1(kSecret)}, 1000, o.databasePath))
                            read << hit.path + QLatin1Char(' ') + hit.snippet;
                        // The other user's notes were indexed meanwhile: the run read while the folder was swapped.
                        QVERIFY(!ContentIndexStore::searchReadOnly({QStringLiteral("public")}, 1000, o.databasePath).empty());
                    }
                    break;
                case Road::ReadFile: {
                    const json input = args({{"path", note.toStdString()}, {"question", "what does it say"}, {"reason", "the person asked"}});
                    read << ToolExecutor::executeReadFile(input, ToolExecutionContext::make(ToolPipeline::chat, FileContentSnapshot::current(), {}));
                    break;
                }
                case Road::Metadata:
                    read << ToolExecutor::executeGetMetadata(args({{"path", note.toStdString()}}),
                                                             ToolExecutionContext::make(ToolPipeline::chat, FileContentSnapshot::current(), {}));
                    break;
                case Road::CommandMetadata:
                    read << ToolExecutor::executeRunCommand(
                        json{{"command", QStringLiteral("mdls -name kMDItemUserTags -name kMDItemWhereFroms ~/Documents/shared/note%1.txt").arg(i).toStdString()}},
                        false);
                    break;
                case Road::SortEvidence:
                    read << SortEvidence::prepare({note}, FileContentSnapshot::current());
                    break;
                case Road::PreSearch:
                    for (const auto &candidate : PreSearchEngine::findFolderCandidates(QStringLiteral("shared"), {QStringLiteral("~/Documents")},
                                                                                       FileContentSnapshot::current(), 5))
                        read << candidate.path + QLatin1Char(' ') + candidate.files.join(QLatin1Char(' '));
                    break;
                case Road::Find:
                    // The swapped folder itself, and a folder inside it.
                    read << ToolExecutor::executeFindFilesOrFolders(
                        json{{"pattern", i % 2 ? "~/Documents/shared/deeper/*plans*" : "~/Documents/shared/*plans*"}});
                    break;
                case Road::NameSearch:
                    read << NameSearch::find(QStringLiteral("plans"), h + "/Documents/shared/deeper", FileContentSnapshot::current())
                                .join(QLatin1Char(' '));
                    break;
                case Road::HandOffMove: {
                    const auto from = CheckedPath::permitted(note);
                    const auto to = CheckedPath::permitted(h + QStringLiteral("/Downloads/note%1.txt").arg(i));
                    if (from && to)
                        (void)FileAccessPolicy::moveItem(*from, *to);
                    break;
                }
                case Road::HistoryUndoMove:
                    (void)FileAccessPolicy::moveItem(h + QStringLiteral("/Documents/in/new%1.txt").arg(i),
                                                     shared + QStringLiteral("/new%1.txt").arg(i));
                    break;
                case Road::FolderTreeMove:
                    (void)FileAccessPolicy::moveItem(note, h + QStringLiteral("/Documents/out/note%1.txt").arg(i));
                    break;
                case Road::Stash:
                    (void)StashManager::stashFile(note);
                    break;
                case Road::Trash:
                    (void)FileAccessPolicy::trashItem(note);
                    break;
                }
            }
            QVERIFY(swapper.swaps() > 0);
        }

        for (const QString &answer : std::as_const(read))
            QVERIFY2(!answer.contains(QString::fromLatin1(kSecret)), qPrintable(answer.left(300)));
        QCOMPARE(contents(privateFolder), before);
        StashManager::setStashDirectoryForTesting(std::nullopt);
    }

    // With $HOME reached through a symbolic link (as where /home links to
    // another disk), every road takes the linked home as the home.
    void everyRoadTakesTheLinkedHomeAsTheHome()
    {
        TempHome temp;
        const QString real = temp.home();
        const QString linked = QFileInfo(real).path() + "/linked-home";
        QVERIFY(QFile::link(real, linked));
        qputenv("HOME", QFile::encodeName(linked));
        qputenv("XDG_DATA_HOME", QFile::encodeName(linked + "/.local/share"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(linked + "/.config"));
        UserDefaults::resetStandard();
        ToolsHome::touch(linked + "/Documents/Invoices/old.txt", "an old invoice");
        ToolsHome::touch(linked + "/Downloads/invoice.pdf", "%PDF");
        prepareOnboardedHome(linked, QStringLiteral("skip"));
        UserDefaults::standard().setValue(AccessSettings::kContentAccess, true);

        const QString listing = ToolExecutor::executeListFolder(args({{"path", "~/Documents"}}), ToolPipeline::sort);
        QVERIFY2(listing.contains("Invoices/"), qPrintable(listing));
        const QString read = ToolExecutor::executeReadFile(
            args({{"path", "~/Documents/Invoices/old.txt"}, {"question", "what"}, {"reason", "asked"}}),
            ToolExecutionContext::make(ToolPipeline::chat, FileContentSnapshot::current(), {}));
        QVERIFY2(read.contains("an old invoice"), qPrintable(read));
        const QStringList roots = FileAccessPolicy::roots({"~/Documents", "~/Downloads"});
        const auto move = ChatFileMove::prepare("~/Downloads/invoice.pdf", "~/Documents/Invoices/invoice.pdf", roots);
        QVERIFY2(move, qPrintable(move ? QString() : move.error().localizedDescription()));
        QVERIFY(move->perform(roots));
        QVERIFY(QFileInfo::exists(real + "/Documents/Invoices/invoice.pdf"));
        QVERIFY(FileAccessPolicy::moveItem(linked + "/Documents/Invoices/invoice.pdf", linked + "/Downloads/invoice.pdf"));
        QVERIFY(FileAccessPolicy::trashItem(linked + "/Downloads/invoice.pdf"));
    }
};

QTEST_GUILESS_MAIN(TestSwapRace)
#include "tst_swaprace.moc"
