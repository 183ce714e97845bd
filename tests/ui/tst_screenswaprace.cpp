// The screens' own file roads act on what the gate held, not on what a path
// names by the time the worker runs: another user's folder inside an
// approved one swapped for a link to a folder that is not approved (or the
// approved folder itself swapped for it) never has the inbox's Move to Trash
// copy, move or count anything of that folder.
#include "files/FilesFixture.h"
#include "support/SwapRace.h"
#include "support/TempHome.h"

#include "core/UserDefaults.h"
#include "files/CheckedPath.h"
#include "files/FileAccessPolicy.h"
#include "files/StoreFileServices.h"
#include "files/VaultManager.h"
#include "model/ContainerFactory.h"
#include "model/ModelContainer.h"
#include "ui/chat/ChatFolders.h"
#include "ui/dashboard/InboxTrash.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace quimo;
using namespace quimo::test;

namespace {

enum class Road { InboxTrash, CleanUpCount };

constexpr int kFiles = 100;
const QByteArray kSecret = "zqxprivate";
// The person's folder below holds more than the other user's: a count of
// more was taken of theirs.
constexpr int kPublicDeeper = 1;
constexpr int kPrivateDeeper = 4;

} // namespace

Q_DECLARE_METATYPE(Road)

class TestScreenSwapRace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { StoreFileServices::install(); }

    void roadsActOnWhatTheGateHeld_data()
    {
        QTest::addColumn<Road>("road");
        QTest::addColumn<Swapped>("swapped");
        QTest::newRow("the inbox's Move to Trash") << Road::InboxTrash << Swapped::InsideForLink;
        QTest::newRow("a clean-up folder's count, a folder inside swapped") << Road::CleanUpCount << Swapped::InsideForLink;
        QTest::newRow("a clean-up folder's count, the approved folder swapped") << Road::CleanUpCount << Swapped::ApprovedForFolder;
    }

    void roadsActOnWhatTheGateHeld()
    {
        QFETCH(Road, road);
        QFETCH(Swapped, swapped);
        TempHome home;
        const QString h = home.home();
        const QString shared = h + "/Downloads/shared";
        const QString privateFolder = h + "/Private";
        for (int i = 0; i < kFiles; ++i) {
            touch(shared + QStringLiteral("/note%1.txt").arg(i), "public words " + QByteArray::number(i));
            touch(privateFolder + QStringLiteral("/note%1.txt").arg(i), kSecret + " of the person " + QByteArray::number(i));
        }
        for (int i = 0; i < kPublicDeeper; ++i)
            touch(shared + QStringLiteral("/deeper/public%1.txt").arg(i), "public");
        for (int i = 0; i < kPrivateDeeper; ++i)
            touch(privateFolder + QStringLiteral("/deeper/%1-%2.txt").arg(QString::fromLatin1(kSecret)).arg(i), "plans");
        QVERIFY(QFile::link(privateFolder, h + "/Downloads/swap"));
        // With the approved folder itself swapped, no approved folder may hold
        // the one put in its place.
        approve({swapped == Swapped::InsideForLink ? h + "/Downloads" : shared});
        UserDefaults::standard().setValue(QStringLiteral("inboxPath"), jsonStrings({h + "/Downloads"}));
        const QStringList roots = FileAccessPolicy::roots({swapped == Swapped::InsideForLink ? h + "/Downloads" : shared});
        auto container = ContainerFactory::makeContainer(home.path() + QStringLiteral("/test.store"));
        QVERIFY(container);
        const QMap<QString, QByteArray> before = swapContents(privateFolder);

        QStringList read; // what the road took of the person's folder
        {
            Swapper swapper(shared, swapped == Swapped::InsideForLink ? h + "/Downloads/swap" : privateFolder);
            // A count is quick: they go on until the swapper has swapped as
            // often, so that some of them meet the folder swapped.
            for (int i = 0; i < kFiles || (road == Road::CleanUpCount && swapper.swaps() < kFiles); ++i) {
                switch (road) {
                case Road::InboxTrash:
                    (void)InboxTrash::trash(*container, shared + QStringLiteral("/note%1.txt").arg(i), 7);
                    break;
                case Road::CleanUpCount: {
                    const chatui::ChatFolders::Counts counts = chatui::ChatFolders::recursiveCounts(shared + QStringLiteral("/deeper"), roots);
                    if (counts.files > kPublicDeeper)
                        read << QStringLiteral("%1 files counted").arg(counts.files);
                    break;
                }
                }
            }
            QVERIFY(swapper.swaps() > 0);
        }

        // What the Vault keeps was read too.
        for (const QByteArray &kept : swapContents(VaultManager::vaultDirectory()))
            if (kept.contains(kSecret))
                read << QString::fromLatin1(kept);
        QVERIFY2(read.isEmpty(), qPrintable(read.join(QLatin1Char('\n')).left(300)));
        QCOMPARE(swapContents(privateFolder), before);
        // Left in place, the other user's file goes and their folder is
        // counted: what was refused above was refused for the swap.
        if (road == Road::InboxTrash) {
            const QString last = touch(shared + QStringLiteral("/last.txt"), "public words");
            const auto trashed = InboxTrash::trash(*container, last, 7);
            QVERIFY2(trashed, qPrintable(trashed.error()));
        } else {
            QCOMPARE(chatui::ChatFolders::recursiveCounts(shared + QStringLiteral("/deeper"), roots).files, kPublicDeeper);
        }
    }
};

QTEST_GUILESS_MAIN(TestScreenSwapRace)
#include "tst_screenswaprace.moc"
