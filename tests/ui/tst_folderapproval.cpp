// One table of folders through every way a folder is approved: the first
// run's folder step and inbox step, Settings' folder and inbox lists, a
// project folder's approval, the finished setup, and a settings file edited
// by hand. A refused folder leaves no anchor, no reference and no list entry
// behind and shows the refusal; a link is approved as the folder it resolves
// to.

#include "../files/FilesFixture.h"
#include "OnboardingViews.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include "core/AppPaths.h"
#include "core/UserDefaults.h"
#include "files/ApprovedPath.h"
#include "files/BookmarkManager.h"
#include "files/FolderAccessBridge.h"
#include "files/FolderApproval.h"
#include "files/OnboardingSetup.h"
#include "files/VaultManager.h"
#include "store/SettingsManager.h"
#include "ui/onboarding/OnboardingFlow.h"
#include "ui/settings/FolderListsModel.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTest>

using namespace quimo;
using namespace quimo::test;
using onboarding::OnboardingFlow;

namespace {

// The folder chooser answers with the folder the row names; everything else
// is the application's own bridge.
class ChosenFolder final : public SettingsFolderAccess
{
public:
    explicit ChosenFolder(QString path) : m_path(std::move(path)) {}
    // A copy each time: what a coroutine returns is moved from.
    QCoro::Task<std::optional<QString>> pickFolder() override { co_return std::optional<QString>(m_path); }
    std::expected<QString, QString> approvableFolder(const QString &path) override { return m_bridge.approvableFolder(path); }
    void recordGrant(const QString &path, UserDefaults &defaults) override { m_bridge.recordGrant(path, defaults); }
    QString bookmarkKey(const QString &path) override { return m_bridge.bookmarkKey(path); }
    std::optional<QByteArray> makeBookmark(const QString &resolvedPath) override { return m_bridge.makeBookmark(resolvedPath); }
    void refreshFileAccess() override {}

private:
    QString m_path;
    FolderAccessBridge m_bridge{{}};
};

// A home with the places the table names: Documents, hidden folders, Quimo's
// own folders, and links to a system folder and to Documents.
QString placeOf(const QString &row, const TempHome &home)
{
    const QString h = home.home();
    mkdirs(h + QStringLiteral("/Documents"));
    mkdirs(h + QStringLiteral("/Downloads"));
    mkdirs(h + QStringLiteral("/.ssh"));
    mkdirs(h + QStringLiteral("/.config/Quimo"));
    mkdirs(h + QStringLiteral("/Stash"));
    mkdirs(VaultManager::vaultDirectory());
    QFile::link(QStringLiteral("/etc"), h + QStringLiteral("/etc-link"));
    QFile::link(h + QStringLiteral("/Documents"), h + QStringLiteral("/Docs-link"));
    if (row == QLatin1String("@vault"))
        return VaultManager::vaultDirectory();
    if (row == QLatin1String("@data"))
        return AppPaths::dataDir();
    return AppPaths::expandTilde(row);
}

// What approval leaves in the settings: anchors and folder references.
QStringList grantKeys()
{
    QStringList keys;
    for (const QString &key : UserDefaults::standard().keys()) {
        if (key.startsWith(QStringLiteral("quimo.fileAccess.anchor.")) || key.startsWith(QStringLiteral("bookmark:")))
            keys.append(key);
    }
    return keys;
}

// The row of the table being run, in a home of its own.
struct Row {
    TempHome home;
    QString path;   // the folder as chosen
    QString stored; // how it is stored and shown when approved; "" when refused
    bool refused() const { return stored.isEmpty(); }
};

std::unique_ptr<Row> currentRow()
{
    QFETCH(QString, row);
    QFETCH(QString, stored);
    auto r = std::make_unique<Row>();
    r->path = placeOf(row, r->home);
    r->stored = stored;
    return r;
}

// The first run over settings in the current home.
struct FirstRun {
    SettingsManager settings{UserDefaults::standard()};
    OnboardingFlow flow;
    FirstRun()
    {
        flow.setSettingsObject(&settings);
        flow.setOtherChecksPass(true);
        flow.setInputDeviceCheck([] { return true; });
    }
};

} // namespace

class TestFolderApproval : public QObject
{
    Q_OBJECT

private slots:
    void everyApprovalPath_data()
    {
        QTest::addColumn<QString>("row");    // a path; "~" is the home, "@vault" the Vault, "@data" Quimo's data
        QTest::addColumn<QString>("stored"); // how an approved folder is stored and shown; "" when refused
        QTest::newRow("the root") << "/" << "";
        QTest::newRow("etc") << "/etc" << "";
        QTest::newRow("usr/share") << "/usr/share" << "";
        QTest::newRow("another user's home") << "/home/someone-else" << "";
        QTest::newRow("ssh keys") << "~/.ssh" << "";
        QTest::newRow("Quimo's settings") << "~/.config/Quimo" << "";
        QTest::newRow("Quimo's data") << "@data" << "";
        QTest::newRow("the Vault") << "@vault" << "";
        QTest::newRow("the Stash") << "~/Stash" << "";
        QTest::newRow("a link to etc") << "~/etc-link" << "";
        QTest::newRow("the home folder") << "~" << "~";
        QTest::newRow("Documents") << "~/Documents" << "~/Documents";
        QTest::newRow("a link to Documents") << "~/Docs-link" << "~/Documents";
        QTest::newRow("a drive under media") << "/media/usb" << "/media/usb";
        QTest::newRow("a drive under mnt") << "/mnt/backup" << "/mnt/backup";
    }

    // The test itself, and a project folder's approval through the folder
    // references: nothing recorded for a refused folder.
    void everyApprovalPath()
    {
        const auto row = currentRow();
        const QString &path = row->path;
        const QString &stored = row->stored;
        const auto checked = FolderApproval::check(path);
        QCOMPARE(checked.has_value(), !stored.isEmpty());
        if (!checked)
            QCOMPARE(checked.error(), QStringLiteral("Choose a personal folder outside system files and app data."));
        else
            QCOMPARE(FolderApproval::storedForm(*checked), stored);

        const auto saved = BookmarkManager::saveBookmark(path);
        QCOMPARE(saved.has_value(), !stored.isEmpty());
        QCOMPARE(grantKeys().isEmpty(), stored.isEmpty());
        if (saved)
            QVERIFY(ApprovedPath::anchor(*saved, UserDefaults::standard()).has_value());
    }

    // The first run's folder step, then its completion: a refused folder is
    // neither listed nor stored, and never swallows the other folders.
    void onboardingFolderStep_data() { everyApprovalPath_data(); }
    void onboardingFolderStep()
    {
        const auto row = currentRow();
        const QString &path = row->path;
        const QString &stored = row->stored;
        FirstRun run;
        OnboardingFlow &flow = run.flow;
        walk(flow, QStringLiteral("firstProject"));
        QCOMPARE(flow.approveFolder(QStringLiteral("~/Documents")), QStringLiteral("~/Documents"));
        const QStringList before = grantKeys();

        QCOMPARE(flow.approveFolder(path), stored);
        QCOMPARE(flow.selectionError(), stored.isEmpty() ? FolderApproval::kRefusal : QString());
        QCOMPARE(flow.approvedFolderPaths().contains(stored), !stored.isEmpty());
        if (stored.isEmpty()) {
            QCOMPARE(flow.approvedFolderPaths(), QStringList{QStringLiteral("~/Documents")});
            QCOMPARE(grantKeys(), before);
        }
        // A pick that is taken answers the refusal: its notice goes.
        flow.approveFolder(QStringLiteral("~/Downloads"));
        QCOMPARE(flow.selectionError(), QString());

        flow.chooseFolderAccess(false, flow.approvedFolderPaths());
        walk(flow, QStringLiteral("done"));
        flow.complete();
        const QStringList approved = run.settings.approvedFolders();
        QVERIFY(!approved.contains(QStringLiteral("/")));
        if (stored.isEmpty())
            QCOMPARE(approved, (QStringList{QStringLiteral("~/Documents"), QStringLiteral("~/Downloads")}));
        else if (stored == QLatin1String("~"))
            QCOMPARE(approved, QStringList{QStringLiteral("~")});
        else
            QVERIFY2(approved.contains(stored), qPrintable(approved.join(u',')));
    }

    // The inbox step: a refused inbox is not kept and the step stays.
    void onboardingInboxStep_data() { everyApprovalPath_data(); }
    void onboardingInboxStep()
    {
        const auto row = currentRow();
        const QString &path = row->path;
        const QString &stored = row->stored;
        FirstRun run;
        OnboardingFlow &flow = run.flow;
        walk(flow, QStringLiteral("inboxes"));
        const QStringList before = grantKeys();
        flow.confirmInboxes({path});
        if (stored.isEmpty()) {
            QCOMPARE(flow.currentStep(), QStringLiteral("inboxes"));
            QCOMPARE(flow.selectionError(), FolderApproval::kRefusal);
            QVERIFY(flow.approvedInboxPaths().isEmpty());
            QCOMPARE(grantKeys(), before);
        } else {
            QCOMPARE(flow.currentStep(), QStringLiteral("stash"));
            QCOMPARE(flow.approvedInboxPaths(), QStringList{stored});
            QCOMPARE(flow.selectionError(), QString());
        }
    }

    // Settings: adding an approved folder and an inbox.
    void settingsLists_data() { everyApprovalPath_data(); }
    void settingsLists()
    {
        const auto row = currentRow();
        const QString &path = row->path;
        const QString &stored = row->stored;
        ChosenFolder chooser(path);
        SettingsManager settings(UserDefaults::standard(), &chooser);
        settings.setApprovedFolders({QStringLiteral("~/Documents")});
        settings.setInboxPaths({QStringLiteral("~/Downloads")});
        FolderListsModel folders(settings, nullptr);

        QCoro::waitFor(settings.addApprovedFolder());
        QCOMPARE(folders.refusal(), stored.isEmpty() ? FolderApproval::kRefusal : QString());
        QCoro::waitFor(settings.addInboxPath());
        if (stored.isEmpty()) {
            QCOMPARE(settings.approvedFolders(), QStringList{QStringLiteral("~/Documents")});
            QCOMPARE(settings.inboxPaths(), QStringList{QStringLiteral("~/Downloads")});
            QVERIFY(grantKeys().isEmpty());
        } else {
            const QString shown = AppPaths::abbreviateWithTilde(AppPaths::expandTilde(stored));
            QVERIFY2(settings.approvedFolders().contains(shown), qPrintable(settings.approvedFolders().join(u',')));
            QVERIFY2(settings.inboxPaths().contains(shown), qPrintable(settings.inboxPaths().join(u',')));
            QCOMPARE(folders.refusal(), QString());
        }
    }

    // A settings file edited by hand: a refused entry is dropped at start
    // with a log line and shown as refused in Settings.
    void handEditedSettings_data() { everyApprovalPath_data(); }
    void handEditedSettings()
    {
        const auto row = currentRow();
        const QString &path = row->path;
        const QString &stored = row->stored;
        UserDefaults::standard().setValue(QStringLiteral("approvedFolders"), jsonStrings({QStringLiteral("~/Documents"), path}));
        UserDefaults::standard().setValue(QStringLiteral("inboxPath"), jsonStrings({QStringLiteral("~/Downloads"), path}));
        LogCapture log;
        SettingsManager settings(UserDefaults::standard());
        FolderApproval::dropRefusedStoredFolders(settings);
        FolderListsModel folders(settings, nullptr);
        const bool refused = stored.isEmpty();
        QCOMPARE(settings.approvedFolders().contains(path), !refused);
        QCOMPARE(settings.inboxPaths().contains(path), !refused);
        QCOMPARE(settings.refusedApprovedFolders(), refused ? QStringList{path} : QStringList());
        QCOMPARE(settings.refusedInboxPaths(), refused ? QStringList{path} : QStringList());
        QCOMPARE(log.count(QStringLiteral("FileAccess: dropped")), refused ? 2 : 0);
        if (refused) {
            QVERIFY(log.contains(QStringLiteral("FileAccess: dropped approved folder \"%1\": not a personal folder").arg(path)));
            // Written back: the next start reads the list without it.
            const UserDefaults again(AppPaths::configDir() + QStringLiteral("/defaults.json"));
            QCOMPARE(SettingsManager::readPaths(again, QStringLiteral("approvedFolders")).paths,
                     QStringList{QStringLiteral("~/Documents")});
            const QVariantMap last = folders.approvedRows().last().toMap();
            QCOMPARE(last.value(QStringLiteral("path")).toString(), path);
            QCOMPARE(last.value(QStringLiteral("state")).toString(), QStringLiteral("refused"));
            QCOMPARE(last.value(QStringLiteral("refusal")).toString(), FolderApproval::kRefusal);
            QCOMPARE(last.value(QStringLiteral("canRemove")).toBool(), false);
            QCOMPARE(folders.inboxRows().last().toMap().value(QStringLiteral("state")).toString(), QStringLiteral("refused"));
        }
    }
};

QTEST_MAIN(TestFolderApproval)
#include "tst_folderapproval.moc"
