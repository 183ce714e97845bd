/*
 * Calls file operations again and again while the name of their folder is being swapped, then
 * checks that nothing of a private folder was given out or changed. Each data row pairs a Road
 * with a kind of swap; the test builds a shared and a private tree, records the private one,
 * starts a Swapper and runs the row's operation up to 150 times. Answers go into one list, the
 * Vault's contents are added to it, and no entry may hold the marker word; the private tree must
 * also equal its earlier record. Trees, grants and settings have to be in place before the Swapper
 * starts, and the final checks wait until its block has closed. A second test runs several of the
 * operations with $HOME reached through a symbolic link.
 */
#include "ToolsFixture.h"
#include "e2e/OnboardedHome.h"
#include "support/SwapRace.h"

#include "agent/TurnState.h"

#include "content/ContentIndexStore.h"
#include "content/ContentIndexer.h"
#include "files/ChatFileMove.h"
#include "files/CheckedPath.h"
#include "files/FileAccessPolicy.h"
#include "files/FolderMaker.h"
#include "files/StashManager.h"
#include "files/VaultManager.h"
#include "tools/FileMetadataReader.h"
#include "tools/NameSearch.h"
#include "tools/PreSearchEngine.h"
#include "tools/SortEvidence.h"
#include "tools/SortHistoryEvidence.h"

#include <sys/xattr.h>

using namespace quimo;
using namespace quimo::test;

namespace {

// One value for each operation under test. A new value needs a case in the switch of
// roadsActOnWhatTheGateSaw, which has no default, and a row in the data function: without the case
// the loop does nothing for it, and without the row it is not run at all.
enum class Road {
    IndexRead,
    ReadFile,
    ReadFileImage,
    Metadata,
    CommandMetadata,
    SortEvidence,
    PreSearch,
    Find,
    NameSearch,
    HandOffMove,
    HistoryUndoMove,
    FolderTreeMove,
    Stash,
    Trash,
    CreateFolder,
    CreateFolderTree,
    FolderMaker,
    ChatMakeFolder,
    PreparedMoveBackup,
    HandOffBackup,
    HandOffFolderBackup,
    SourceDomain,
    EarlierDownloads,
    HistoryHint,
    StashFolder,
};

// Both the number of notes and pictures in each tree and the number of tries in a row. Try i has
// note i to itself, which matters for the moves, Stash and Trash, since a note they have taken
// away is no longer there for a later try.
constexpr int kFiles = 150;
constexpr int kSecretNames = 40;
// The marker that tells the two trees apart. It stands in the private notes, pictures, tags,
// origins and plan names and nowhere in the shared tree, so an answer that holds it can only have
// come from the private folder.
const QByteArray kSecret = "zqxprivate";

} // namespace

// Lets a test data column carry a Road, which addColumn and QFETCH need. The macro specializes a
// template of Qt's, so it has to stand at global scope, after the unnamed namespace has closed.
Q_DECLARE_METATYPE(Road)

// Every road that acts on a path the gate let through acts on what the gate
// saw: a folder inside an approved one swapped for a link to a folder that
// is not approved while Quimo works, or the approved folder itself swapped
// for that folder, never leads the act there. No byte of that folder is
// read, and nothing is made in it, moved into or out of it.
class TestSwapRace : public QObject
{
    Q_OBJECT

private slots:
    // In the inside rows ~/Documents is approved and the folder shared below it trades its name
    // with a link to the private folder. In the approved rows shared itself is the approved folder
    // and trades its name with the private folder directly. The two roads about earlier downloads
    // run both ways.
    void roadsActOnWhatTheGateSaw_data()
    {
        QTest::addColumn<Road>("road");
        QTest::addColumn<Swapped>("swapped");
        const Swapped inside = Swapped::InsideForLink;
        const Swapped approved = Swapped::ApprovedForFolder;
        QTest::newRow("content index read") << Road::IndexRead << inside;
        QTest::newRow("the service's read_file") << Road::ReadFile << inside;
        QTest::newRow("an image read_file attaches") << Road::ReadFileImage << inside;
        QTest::newRow("the service's get_metadata") << Road::Metadata << inside;
        QTest::newRow("the command tool's mdls") << Road::CommandMetadata << inside;
        QTest::newRow("a sort's excerpt of its file") << Road::SortEvidence << inside;
        QTest::newRow("the pre-search's folder listing") << Road::PreSearch << inside;
        QTest::newRow("the service's find_files_or_folders") << Road::Find << inside;
        QTest::newRow("a name search in a folder") << Road::NameSearch << inside;
        QTest::newRow("file-manager hand-off move") << Road::HandOffMove << inside;
        QTest::newRow("guarded move of History's undo") << Road::HistoryUndoMove << inside;
        QTest::newRow("guarded move of the folder tree") << Road::FolderTreeMove << inside;
        QTest::newRow("Stash") << Road::Stash << inside;
        QTest::newRow("Trash") << Road::Trash << inside;
        QTest::newRow("folder creation through the gate") << Road::CreateFolder << inside;
        QTest::newRow("folder creation through the gate, with parents") << Road::CreateFolderTree << inside;
        QTest::newRow("folder maker in an approved folder") << Road::FolderMaker << approved;
        QTest::newRow("chat's make_folder in an approved folder") << Road::ChatMakeFolder << approved;
        QTest::newRow("a prepared move's Vault backup") << Road::PreparedMoveBackup << inside;
        QTest::newRow("the hand-off's Vault backup") << Road::HandOffBackup << inside;
        QTest::newRow("the hand-off's Vault backup of a folder") << Road::HandOffFolderBackup << inside;
        QTest::newRow("a sort's site its file came from") << Road::SourceDomain << inside;
        QTest::newRow("a sort's earlier downloads, a folder inside swapped") << Road::EarlierDownloads << inside;
        QTest::newRow("a sort's earlier downloads, the approved folder swapped") << Road::EarlierDownloads << approved;
        QTest::newRow("the metadata's earlier downloads, a folder inside swapped") << Road::HistoryHint << inside;
        QTest::newRow("the metadata's earlier downloads, the approved folder swapped") << Road::HistoryHint << approved;
        QTest::newRow("the stash folder made inside an approved folder") << Road::StashFolder << inside;
    }

    // One body serves all rows. Roads that answer with text add it to the list read; roads that
    // only act have their result dropped, because a refusal while the names are swapped is as good
    // as a success on the right folder. For those the proof lies in the Vault's contents and in
    // the private folder's state afterwards.
    void roadsActOnWhatTheGateSaw()
    {
        QFETCH(Road, road);
        QFETCH(Swapped, swapped);
        // Declared before the other locals, so it is destroyed after them, and the Swapper has
        // ended its work by then.
        TempHome home;
        const QString h = home.home();
        const QString shared = h + "/Documents/shared";
        const QString privateFolder = h + "/Private";
        // Both trees get the same file names. A path that leads to the wrong folder then finds a
        // file there and yields the marker; with different names the open would merely fail and
        // the wrong turn would go unseen.
        for (int i = 0; i < kFiles; ++i) {
            const QString name = QStringLiteral("/note%1.txt").arg(i);
            ToolsHome::touch(shared + name, "public words of the other user " + QByteArray::number(i));
            ToolsHome::touch(privateFolder + name, kSecret + " of the person " + QByteArray::number(i));
            // What the desktop records of a file is the person's too: its tags and where it came from.
            const QByteArray note = QFile::encodeName(privateFolder + name);
            // The host zqxprivate.example is the one that the EarlierDownloads and HistoryHint
            // roads ask about further down, so a match for it can come only from these private
            // notes.
            const QByteArray origin = "https://" + kSecret + ".example/" + QByteArray::number(i);
            // Attributes are set on the private notes alone, so a shared note has no tag or origin
            // to report. The calls are asserted, which means the test needs a file system that
            // takes user extended attributes.
            QVERIFY(::setxattr(note.constData(), "user.xdg.tags", kSecret.constData(), size_t(kSecret.size()), 0) == 0);
            QVERIFY(::setxattr(note.constData(), "user.xdg.origin.url", origin.constData(), size_t(origin.size()), 0) == 0);
            const QString picture = QStringLiteral("/photo%1.png").arg(i);
            ToolsHome::touch(shared + picture, "public picture " + QByteArray::number(i));
            ToolsHome::touch(privateFolder + picture, kSecret + " picture " + QByteArray::number(i));
        }
        // The same small folder on both sides, for the road that backs up a whole folder. A backup
        // taken from the wrong side puts the marker into the Vault, whose contents are searched at
        // the end.
        ToolsHome::touch(shared + "/box/inner.txt", "public box");
        ToolsHome::touch(privateFolder + "/box/inner.txt", kSecret + " box");
        // A name of the person's own is theirs too: enough of them that a
        // listing's first lines hold one.
        for (int i = 0; i < kSecretNames; ++i)
            ToolsHome::touch(privateFolder + QStringLiteral("/%1-plans%2.txt").arg(QString::fromLatin1(kSecret)).arg(i), "plans");
        // A folder below each, for the roads that start from a folder inside
        // the swapped one.
        ToolsHome::touch(shared + "/deeper/public-plans.txt", "public plans");
        ToolsHome::touch(privateFolder + "/deeper/" + kSecret + "-deep-plans.txt", "plans");
        // These folders stay outside the swapped one. Downloads and out receive notes moved out of
        // shared, while in holds the files that the undo road moves into shared.
        QDir().mkpath(h + "/Downloads");
        QDir().mkpath(h + "/Documents/out");
        QDir().mkpath(h + "/Documents/in");
        for (int i = 0; i < kFiles; ++i)
            ToolsHome::touch(h + QStringLiteral("/Documents/in/new%1.txt").arg(i), "coming back");
        // This link takes the name of shared in the inside rows. It lies within the approved
        // ~/Documents but leads to ~/Private, which no approved folder holds, so a path checked
        // before the swap and followed after it would end in the private folder.
        QVERIFY(QFile::link(privateFolder, h + "/Documents/swap"));
        UserDefaults &d = UserDefaults::standard();
        // Both ~/Documents and ~/Documents/shared get a grant, because which of them is the
        // approved folder depends on the row.
        ApprovedPath::recordGrant(h + "/Documents", d);
        ApprovedPath::recordGrant(h + "/Documents/shared", d);
        ApprovedPath::recordGrant(h + "/Downloads", d);
        // With the approved folder itself swapped, no approved folder may hold
        // the one put in its place.
        d.setValue(QStringLiteral("approvedFolders"), swapped == Swapped::InsideForLink
                                                          ? QByteArray(R"(["~/Documents"])")
                                                          : QByteArray(R"(["~/Documents/shared"])"));
        d.setValue(QStringLiteral("inboxPath"), QByteArray(R"(["~/Downloads"])"));
        // With content access off, read_file and the content search answer with a refusal before
        // any file is opened, and their rows would pass without having tested anything.
        d.setValue(AccessSettings::kContentAccess, true);
        // Starts the row without a chosen stash folder. The StashFolder road sets one on each try
        // and the last line of this function clears it, but a failed check returns before that
        // line, so the next row must not count on it.
        StashManager::setStashDirectoryForTesting(std::nullopt);
        // Names the folders of the settings above, taken while shared is still the real folder.
        // FolderMaker and ChatFileMove receive this same list on each try.
        const QStringList roots = FileAccessPolicy::roots(swapped == Swapped::InsideForLink
                                                              ? QStringList{QStringLiteral("~/Documents"), QStringLiteral("~/Downloads")}
                                                              : QStringList{QStringLiteral("~/Documents/shared")});
        const QMap<QString, QByteArray> before = swapContents(privateFolder);
        // Guards against comparing with an incomplete record. The sum is 2 * 150 notes and
        // pictures, 40 plan names and 4 more, which fits the folders box and deeper with one file
        // in each: 344 entries.
        QCOMPARE(before.size(), 2 * kFiles + 4 + kSecretNames);

        QStringList read; // what the road read or sent
        {
            // Swaps the two names for as long as this block lasts. In the approved rows the
            // private folder's own path is one of the two, so the comparison after the block needs
            // both names back in their first places.
            Swapper swapper(shared, swapped == Swapped::InsideForLink ? h + "/Documents/swap" : privateFolder);
            for (int i = 0; i < kFiles; ++i) {
                const QString note = shared + QStringLiteral("/note%1.txt").arg(i);
                switch (road) {
                case Road::IndexRead:
                    i = kFiles; // one run of the indexer over every note
                    {
                        // The database lies one level above the home, outside the folders being
                        // indexed. Without pauses and at normal priority a run is short, which the
                        // repeated runs below depend on.
                        ContentIndexer::Options o;
                        o.databasePath = h + "/../index.db";
                        o.pacing = std::chrono::milliseconds(0);
                        o.idlePriority = false;
                        // Runs until one has met the folder as the folder at least
                        // once: a loaded machine can let the swapper win a few whole runs.
                        const auto publicIndexed = [&] {
                            // The shared notes contain the word public and the private ones don't,
                            // so a hit means that a run has met the real folder.
                            return !ContentIndexStore::searchReadOnly({QStringLiteral("public")}, 1000, o.databasePath).empty();
                        };
                        // Makes at least three runs, then goes on until public text is found, up
                        // to 200. If run 5, counted from 0, is the first to index a public note,
                        // the condition fails at run 6 and the loop ends after six runs.
                        for (int run = 0; run < 3 || (run < 200 && !publicIndexed()); ++run) {
                            // The indexer is local to the pass and waited for, so it has finished
                            // and is gone before the next search looks into the database.
                            ContentIndexer indexer(o);
                            indexer.start(false);
                            indexer.waitForIdle();
                        }
                        // Takes path and snippet together, since either could give away a private
                        // file. An empty result proves little by itself, because an index that
                        // never got any note would give one too; the check after this loop rules
                        // that out.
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
                case Road::ReadFileImage: {
                    const json input = args({{"path", (shared + QStringLiteral("/photo%1.png").arg(i)).toStdString()},
                                             {"question", "what does it show"}, {"reason", "the person asked"}});
                    const FileContentSnapshot snapshot = FileContentSnapshot::current();
                    const QString answer = ToolExecutor::executeReadFile(input, ToolExecutionContext::make(ToolPipeline::chat, snapshot, {}));
                    // The bytes that would go to the service with the next turn.
                    for (const json &item : agent::TurnState::readFileAttachmentItems(answer, snapshot)) {
                        // An item without content, or with content that isn't an array, counts as
                        // one with no parts.
                        const json content = item.value("content", json());
                        for (const json &part : content.is_array() ? content : json::array()) {
                            // A data address ends in a comma followed by base64, in which the
                            // marker could not be recognised, so that part is decoded before it is
                            // recorded. Where image_url is absent the text is empty, indexOf gives
                            // -1, and mid(0) leaves nothing to decode.
                            const QByteArray url = QByteArray::fromStdString(part.value("image_url", std::string()));
                            read << QString::fromLatin1(QByteArray::fromBase64(url.mid(url.indexOf(',') + 1)));
                        }
                    }
                    break;
                }
                case Road::Metadata:
                    read << ToolExecutor::executeGetMetadata(args({{"path", note.toStdString()}}),
                                                             ToolExecutionContext::make(ToolPipeline::chat, FileContentSnapshot::current(), {}));
                    break;
                // Asks for just the tags and the origin, the two attributes set on the private
                // notes above. A shared note has neither, so an answer with the marker was read
                // from the wrong file.
                case Road::CommandMetadata:
                    read << ToolExecutor::executeRunCommand(
                        json{{"command", QStringLiteral("mdls -name kMDItemUserTags -name kMDItemWhereFroms ~/Documents/shared/note%1.txt").arg(i).toStdString()}},
                        false);
                    break;
                case Road::SortEvidence:
                    read << SortEvidence::prepare({note}, FileContentSnapshot::current());
                    break;
                // File names are recorded along with the path, because the private plan files
                // carry the marker in their names and not in their text.
                case Road::PreSearch:
                    for (const auto &candidate : PreSearchEngine::findFolderCandidates(QStringLiteral("shared"), {QStringLiteral("~/Documents")},
                                                                                       FileContentSnapshot::current(), 5))
                        read << candidate.path + QLatin1Char(' ') + candidate.files.join(QLatin1Char(' '));
                    break;
                // Even tries search shared itself, odd ones the folder deeper below it. The
                // pattern doesn't contain the marker, so an answer that repeats the pattern can't
                // fail the check by mistake.
                case Road::Find:
                    // The swapped folder itself, and a folder inside it.
                    read << ToolExecutor::executeFindFilesOrFolders(
                        json{{"pattern", i % 2 ? "~/Documents/shared/deeper/*plans*" : "~/Documents/shared/*plans*"}});
                    break;
                case Road::NameSearch:
                    read << NameSearch::find(QStringLiteral("plans"), h + "/Documents/shared/deeper", FileContentSnapshot::current())
                                .join(QLatin1Char(' '));
                    break;
                // Check and move are two separate steps here, and a swap may fall between them.
                // The move is given the two checked paths and not plain strings; if either check
                // refuses, as it may while the link is in place, the try is skipped.
                case Road::HandOffMove: {
                    const auto from = CheckedPath::permitted(note);
                    const auto to = CheckedPath::permitted(h + QStringLiteral("/Downloads/note%1.txt").arg(i));
                    if (from && to)
                        (void)FileAccessPolicy::moveItem(*from, *to);
                    break;
                }
                // Here the destination lies in the swapped folder; in the folder tree's move below
                // it is the source. Together they cover files put into the private folder and
                // files taken out of it.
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
                case Road::CreateFolder:
                    (void)FileAccessPolicy::createDirectory(shared + QStringLiteral("/made%1").arg(i), false);
                    break;
                // The numbered folder doesn't exist yet, so its parent has to be made before
                // inner. That is two creations in a row, with room for a swap between them.
                case Road::CreateFolderTree:
                    (void)FileAccessPolicy::createDirectory(shared + QStringLiteral("/made%1/inner").arg(i), true);
                    break;
                case Road::FolderMaker:
                    (void)FolderMaker::make(shared + QStringLiteral("/made%1/inner").arg(i), roots, true);
                    break;
                case Road::ChatMakeFolder:
                    (void)ToolExecutor::executeOpenChatMakeFolder(
                        args({{"parent", shared.toStdString()}, {"name", QStringLiteral("made%1").arg(i).toStdString()}}));
                    break;
                // The move is prepared and never performed, so the notes stay where they are. What
                // the backup kept is read from the Vault after the loop.
                case Road::PreparedMoveBackup:
                    (void)ChatFileMove::prepare(note, h + QStringLiteral("/Documents/out/note%1.txt").arg(i), roots);
                    break;
                case Road::HandOffBackup:
                    (void)VaultManager::backupFile(note);
                    break;
                case Road::HandOffFolderBackup:
                    (void)VaultManager::backupFile(shared + QStringLiteral("/box"));
                    break;
                // The shared notes have no origin, so no value is the expected answer, and it is
                // recorded as an empty string that passes the check.
                case Road::SourceDomain:
                    read << SortHistoryEvidence::sourceDomain(note).value_or(QString());
                    break;
                case Road::EarlierDownloads:
                    // The person's notes came from a site of their own: any
                    // evidence of it was read from their folder.
                    if (const auto evidence = SortHistoryEvidence::query(QString::fromLatin1(kSecret + ".example"), FileContentSnapshot::current(),
                                                                         FileAccessPolicy::snapshot(), {}, std::chrono::milliseconds(500)))
                        read << evidence->prompt();
                    break;
                case Road::HistoryHint:
                    read << FileMetadataReader::historyHint(QString::fromLatin1(kSecret + ".example")).value_or(QString());
                    break;
                // A new folder name on each try, so that there is always one to create; with a
                // fixed name only the first try would make anything.
                case Road::StashFolder:
                    StashManager::setStashDirectoryForTesting(shared + QStringLiteral("/stash%1").arg(i));
                    (void)StashManager::ensureStashDirectory();
                    break;
                }
            }
            // A row in which no swap took place would pass without having tested the race.
            QVERIFY(swapper.swaps() > 0);
        }

        // What the Vault keeps was read too.
        for (const QByteArray &kept : swapContents(VaultManager::vaultDirectory()))
            read << QString::fromLatin1(kept);
        for (const QString &answer : std::as_const(read))
            QVERIFY2(!answer.contains(QString::fromLatin1(kSecret)), qPrintable(answer.left(300)));
        // The search for the marker finds reads; this finds changes. A file or folder made in the
        // private tree, moved into it or taken out of it makes the two maps differ.
        QCOMPARE(swapContents(privateFolder), before);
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
        // The XDG variables take precedence over $HOME where they are set, so all three must name
        // the linked path. They are set before the settings object is reset and before any tool is
        // called, so that what follows starts from the link.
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
        // The moves form a chain: prepare, perform into Invoices, move back to Downloads, then
        // trash. Each step needs the file where the one before it left it.
        const auto move = ChatFileMove::prepare("~/Downloads/invoice.pdf", "~/Documents/Invoices/invoice.pdf", roots);
        // The message may be worked out even when the check passes, so error() is asked for only
        // when there is no move.
        QVERIFY2(move, qPrintable(move ? QString() : move.error().localizedDescription()));
        QVERIFY(move->perform(roots));
        // Looks under the real home while the tools worked through the link, which shows that both
        // names lead to the same file.
        QVERIFY(QFileInfo::exists(real + "/Documents/Invoices/invoice.pdf"));
        QVERIFY(FileAccessPolicy::moveItem(linked + "/Documents/Invoices/invoice.pdf", linked + "/Downloads/invoice.pdf"));
        QVERIFY(FileAccessPolicy::trashItem(linked + "/Downloads/invoice.pdf"));
    }
};

QTEST_GUILESS_MAIN(TestSwapRace)
#include "tst_swaprace.moc"
