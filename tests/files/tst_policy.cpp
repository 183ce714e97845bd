/*
 * Puts questions to the file access gate through its live tests, its snapshots, its checked path
 * values and its operations on disk, using a temporary home folder and made-up drives. init
 * approves ~/Work and empties both drive registries; a test then changes settings, folders or
 * drives and asks again, so the order of those steps is part of what is tested. "permits" is the
 * deny test alone, while "allows" also wants the path under an approved root. Settings, registries
 * and the testing clock are shared by the whole process, so what one test leaves in them could
 * reach the next.
 */
#include "FilesFixture.h"

#include "core/Async.h"
#include "core/FileName.h"
#include "files/AccessSettings.h"
#include "files/CanonicalPath.h"
#include "files/CheckedPath.h"
#include "files/FileAccessPolicy.h"
#include "store/SettingsManager.h"

#include <QDirIterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quimo;
using namespace quimo::test;
namespace P = FileAccessPolicy;

namespace {

// Goes through the stored setting and not into the gate, so a test using it also covers the gate
// noticing the change at its next answer.
void setBroad(bool on)
{
    UserDefaults::standard().setValue(AccessSettings::kBroadAccess, on);
}

// Replaces the whole stored list, so passing an empty one lifts the exclusions set before.
void setExclusions(const std::vector<P::Exclusion> &list)
{
    UserDefaults::standard().setValue(AccessSettings::kExclusions, *FileAccessExclusion::encodeList(list));
}

// A file that cannot be opened reads as empty, just like an empty file, so comparisons are made
// with contents that are not empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A clock that jumps a second every time it is read.
class JumpingClock final : public Clock
{
public:
    // The counter rises before the value is made, so successive reads give 1 s, 2 s, 3 s. now() is
    // const, hence the mutable counter.
    Duration now() const override { return std::chrono::seconds(++m_reads); }
    // Completes at once without waiting, so a sleep on this clock cannot hold up a test.
    QCoro::Task<bool> sleep(Duration, CancellationToken) override { co_return true; }
private:
    mutable int m_reads = 0;
};

} // namespace

class TestPolicy : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TempHome> m_home;
    // Works in a folder inside m_home's path, so it is made after m_home and released before it.
    std::unique_ptr<FakeDrives> m_drives;
    QString h;
    QString outside; // a folder outside the home folder and every root, on a drive not connected as a root

    QString H(const QString &rel) const { return h + '/' + rel; }

private slots:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        h = m_home->home();
        m_drives = std::make_unique<FakeDrives>(m_home->path() + "/drives");
        outside = mkdirs(m_drives->mediaRoot() + "/outside");
        touch(H("Work/docs/a.txt"));
        touch(H("Work/Private/secret.txt"));
        touch(H("Work/PrivateNotes/n.txt"));
        touch(H("Inbox/new.pdf"));
        // Comes after the files above, so that Work exists when it is approved.
        // lostAnchorRefusesEverythingInside relies on the approval belonging to this very folder
        // and not to its name.
        approve({"~/Work"});
        // With both registries empty no drive counts as connected until a test enters one;
        // broadModeRoots depends on that.
        P::registry().replace({});
        P::identityRegistry().replace({});
    }
    void cleanup()
    {
        // walkLimits and walkDeadline hand the gate the address of a clock that is a local
        // variable. It is gone once the test returns, so the pointer has to be taken back before
        // anything asks the gate for the time again.
        P::setClockForTesting(nullptr);
        P::registry().replace({});
        P::identityRegistry().replace({});
        m_drives.reset();
        m_home.reset();
    }

    // ---- the deny test on given settings: protected places ----------------

    // The gate reads the access settings as Settings shows them, whatever
    // form a file edited by hand gives them: a folder the person sees
    // approved is approved, and the whole computer is open only when
    // Settings says it is.
    void theGateReadsTheSettingsAsSettingsDo_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("on");
        const QString broad = AccessSettings::kBroadAccess, folders = AccessSettings::kApprovedFolders;
        QTest::newRow("whole computer as text") << broad << QVariant("True") << true;
        QTest::newRow("whole computer as 1") << broad << QVariant(1) << true;
        // Only some spellings of "on" count: the text "True" and the number 1 do, while "yes" and
        // 2 leave the computer closed. The gate must not be more generous than what Settings
        // shows.
        QTest::newRow("whole computer as yes") << broad << QVariant("yes") << false;
        QTest::newRow("whole computer as 2") << broad << QVariant(2) << false;
        QTest::newRow("folder as one path") << folders << QVariant("~/Work") << true;
        QTest::newRow("folder as a text holding a list") << folders << QVariant(R"(["~/Work"])") << true;
        // The number is passed over and the path beside it still counts; one odd entry does not
        // spoil the list.
        QTest::newRow("folder beside a number") << folders << QVariant(QVariantList{3, "~/Work"}) << true;
        QTest::newRow("folder in data beside a number") << folders << QVariant(QByteArray(R"([3,"~/Work"])")) << true;
        // A dictionary is not searched for paths, even though one of its values would do as a
        // folder.
        QTest::newRow("folder in a dictionary") << folders << QVariant(QVariantMap{{"folder", "~/Work"}}) << false;
    }
    void theGateReadsTheSettingsAsSettingsDo()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(bool, on);
        UserDefaults::standard().setValue(key, stored);
        // Made after the value is written, so that Settings and the gate both start from the same
        // stored form.
        SettingsManager settings(UserDefaults::standard());
        if (key == AccessSettings::kBroadAccess) {
            QCOMPARE(settings.macAndDrivesAccess(), on);
            // Inbox/new.pdf lies in the home folder but outside ~/Work, so it tells the two modes
            // apart: it is reachable only when the whole computer is open.
            QCOMPARE(P::snapshot().allows(H("Inbox/new.pdf")), on);
        } else {
            QCOMPARE(settings.approvedFolders().contains(QStringLiteral("~/Work")), on);
            QCOMPARE(P::snapshot().allows(H("Work/docs/a.txt")), on);
        }
    }

    void denyTest_data()
    {
        QTest::addColumn<QString>("path");   // "~" is the home folder, "@" the media root
        QTest::addColumn<bool>("broad");
        QTest::addColumn<bool>("permitted");
        // Both modes: key files and the home folder's private places.
        for (bool broad : {false, true}) {
            // The prefix keeps row names apart, as in "folders: etc" and "broad: etc", and a
            // failing row then shows its mode.
            const char *m = broad ? "broad: " : "folders: ";
            QTest::newRow(qPrintable(QString(m) + "ssh key")) << "~/.ssh/id_rsa" << broad << false;
            QTest::newRow(qPrintable(QString(m) + "ssh folder")) << "~/.ssh" << broad << false;
            QTest::newRow(qPrintable(QString(m) + "gnupg")) << "~/.gnupg/pubring.kbx" << broad << false;
            QTest::newRow(qPrintable(QString(m) + "shell rc")) << "~/.bashrc" << broad << false;
            QTest::newRow(qPrintable(QString(m) + "autostart")) << "~/.config/autostart/evil.desktop" << broad << false;
            QTest::newRow(qPrintable(QString(m) + "systemd user")) << "~/.config/systemd/user/x.service" << broad << false;
            QTest::newRow(qPrintable(QString(m) + "own data")) << "~/.local/share/Quimo/vault/x" << broad << false;
            // The ending counts whatever its case, so server.PEM is a key file just as server.pem
            // would be. No such file is made here: the verdict rests on the name and not on the
            // contents.
            QTest::newRow(qPrintable(QString(m) + "pem upper case")) << "~/keys/server.PEM" << broad << false;
            QTest::newRow(qPrintable(QString(m) + "key name")) << "~/Documents/id_ed25519" << broad << false;
            QTest::newRow(qPrintable(QString(m) + "credentials")) << "~/Documents/credentials.json" << broad << false;
            QTest::newRow(qPrintable(QString(m) + "plain document")) << "~/Documents/a.txt" << broad << true;
            QTest::newRow(qPrintable(QString(m) + "lower-case library")) << "~/Documents/library" << broad << true;
            // Protection reaches downwards only. The home folder holds .ssh and other refused
            // places, yet is itself permitted.
            QTest::newRow(qPrintable(QString(m) + "home itself")) << "~" << broad << true;
            // This form of the test is given its settings and does not ask whether the drive is
            // connected. The live form does: in broadModeRoots a drive folder stays refused until
            // the registry lists it.
            QTest::newRow(qPrintable(QString(m) + "drive file")) << "@/USB/docs/a.txt" << broad << true;
            // The system's places and other users' homes, in every mode.
            QTest::newRow(qPrintable(QString(m) + "etc")) << "/etc/hostname" << broad << false;
            QTest::newRow(qPrintable(QString(m) + "group passwords")) << "/etc/gshadow" << broad << false;
            QTest::newRow(qPrintable(QString(m) + "usr")) << "/usr/bin/env" << broad << false;
            QTest::newRow(qPrintable(QString(m) + "usr/share")) << "/usr/share/doc" << broad << false;
            QTest::newRow(qPrintable(QString(m) + "var")) << "/var/log/syslog" << broad << false;
            QTest::newRow(qPrintable(QString(m) + "proc")) << "/proc/1/environ" << broad << false;
            QTest::newRow(qPrintable(QString(m) + "sys")) << "/sys/kernel" << broad << false;
            QTest::newRow(qPrintable(QString(m) + "dev")) << "/dev/sda" << broad << false;
            QTest::newRow(qPrintable(QString(m) + "boot")) << "/boot/vmlinuz" << broad << false;
            QTest::newRow(qPrintable(QString(m) + "lib64")) << "/lib64/x" << broad << false;
            QTest::newRow(qPrintable(QString(m) + "run")) << "/run/user/1/x" << broad << false;
            QTest::newRow(qPrintable(QString(m) + "tmp outside home")) << "/tmp/quimo-elsewhere" << broad << false;
            QTest::newRow(qPrintable(QString(m) + "root home")) << "/root/x" << broad << false;
            QTest::newRow(qPrintable(QString(m) + "other user")) << "/home/other/Documents" << broad << false;
            QTest::newRow(qPrintable(QString(m) + "users folder")) << "/home" << broad << false;
        }
        // Folders mode: only exclusions and the rules above; the rest is the allow test's business.
        QTest::newRow("folders: hidden file in a project") << "~/project/.git/config" << false << true;
        QTest::newRow("folders: package") << "~/Apps/Tool.app/Contents" << false << true;
        // Broad mode tables.
        QTest::newRow("broad: hidden in project") << "~/project/.git/config" << true << false;
        // The same path is permitted by the folders row above. Lying in a package, like being
        // hidden in a project, is a ground for refusal only in whole-computer mode.
        QTest::newRow("broad: package") << "~/Apps/Tool.app/Contents" << true << false;
        QTest::newRow("broad: photo library") << "~/Pictures/Photos Library.photoslibrary" << true << false;
        QTest::newRow("broad: drive trash") << "@/USB/.Trash-1000/files/x" << true << false;
        QTest::newRow("broad: drive system folder") << "@/USB/System Volume Information" << true << false;
        QTest::newRow("broad: lost+found") << "@/USB/lost+found" << true << false;
    }
    void denyTest()
    {
        QFETCH(QString, path);
        QFETCH(bool, broad);
        QFETCH(bool, permitted);
        // Replaces every "@" in the path, so a row cannot use that sign for anything else. "~" is
        // left for the gate to expand.
        path.replace('@', m_drives->mediaRoot());
        // Mode, exclusions and home folder are all passed in, so the stored settings have no say
        // in these rows.
        QCOMPARE(P::permits(path, broad, {}, h), permitted);
    }

    // A settings file may name the root, or a folder holding a link to a
    // system place: reading, listing and moving there are refused all the
    // same, in both modes; the person's own files stay reachable.
    void systemAndHiddenPlacesRefusedThroughAnyRoot_data()
    {
        QTest::addColumn<bool>("broad");
        QTest::newRow("folders") << false;
        QTest::newRow("whole computer") << true;
    }
    void systemAndHiddenPlacesRefusedThroughAnyRoot()
    {
        QFETCH(bool, broad);
        setBroad(broad);
        touch(H(".ssh/id_rsa"));
        touch(H(".config/app/token"));
        touch(H("Documents/a.txt"));
        // The spelling of this link lies under the approved ~/Work and only its target does not.
        // Judging the text alone would let Work/etc-link/hostname through as an ordinary file of
        // the folder.
        QVERIFY(QFile::link("/etc", H("Work/etc-link")));
        QVERIFY(QFile::link(H(".config"), H("Work/config-link")));
        // With "/" among the roots every absolute path lies under an approved one, so the refusals
        // below cannot come from a missing approval; they have to come from the deny test.
        approve({"/", "~/Work"});
        const QStringList roots{"/", "~/Work"};
        // Taken after the links and approvals are in place, since the walk test built from it
        // answers from this one snapshot for the whole loop.
        const P::Snapshot snapshot = P::snapshot();
        const P::CanonicalTest walkTest(snapshot);
        for (const QString &path : {QStringLiteral("/etc/gshadow"), QStringLiteral("/etc"), QStringLiteral("/usr/share"),
                                    QStringLiteral("/var/log"), H(".ssh/id_rsa"), H(".config/app/token"),
                                    H("Work/etc-link/hostname"), H("Work/config-link/app/token")}) {
            // Reading and listing, live and through a snapshot taken for a walk.
            QVERIFY2(!P::allows(path, roots), qPrintable(path));
            QVERIFY2(!snapshot.allows(path), qPrintable(path));
            QVERIFY2(!P::discoverable(path), qPrintable(path));
            // The canonical tests take a path that is already resolved, so Work/etc-link/hostname
            // has to become /etc/hostname before they are asked. A path that does not resolve has
            // no such form, and the checks above have covered it.
            if (const auto canonical = CanonicalPath::canonicalize(path)) {
                QVERIFY2(!snapshot.permitsCanonical(*canonical), qPrintable(path));
                QVERIFY2(!walkTest.permits(*canonical), qPrintable(path));
            }
            // Moving, out of there and into there.
            const auto refused = [](const std::expected<void, FileAccessError> &r) {
                // The error is compared as well as the failure. The system would also stop most
                // moves into /etc, with an error code of its own, and that must not pass for a
                // refusal by the gate.
                return !r && r.error() == FileAccessError::readNoPermission();
            };
            QVERIFY2(refused(P::validateTransfer(path, H("Documents/moved"))), qPrintable(path));
            // Each round offers the same a.txt as the source, so a single move let through would
            // take it away; the existence check after the loop shows that none was.
            QVERIFY2(refused(P::moveItem(H("Documents/a.txt"), path + "/a.txt")), qPrintable(path));
        }
        QVERIFY(QFileInfo::exists(H("Documents/a.txt")));
        QVERIFY(P::allows(H("Documents/a.txt"), roots));
        QVERIFY(snapshot.allows(H("Work/docs/a.txt")));
        QVERIFY(walkTest.permits(H("Work/docs")));
    }

    void exclusionsInTheDenyTest()
    {
        const QStringList excluded{H("Work/Private")};
        QVERIFY(!P::permits(H("Work/Private"), false, excluded, h));
        QVERIFY(!P::permits(H("Work/Private/secret.txt"), false, excluded, h));
        // PrivateNotes starts with the letters of Private. An exclusion covers the folder and what
        // lies below it, not its neighbours with a longer name.
        QVERIFY(P::permits(H("Work/PrivateNotes/n.txt"), false, excluded, h));
        // Reached through a link: the canonical form is refused too.
        QFile::link(H("Work/Private"), H("Work/shortcut"));
        QVERIFY(!P::permits(H("Work/shortcut/secret.txt"), false, excluded, h));
        // A differently normalised spelling of an excluded name is refused as well.
        const QString nfc = H(QString::fromUtf8("Work/Caf\xc3\xa9"));
        const QString nfd = H(QString::fromUtf8("Work/Cafe\xcc\x81"));
        QVERIFY(!P::permits(nfd + "/x", false, {nfc}, h));
        // A path that cannot be canonicalised is refused.
        QVERIFY(!P::permits(H("Work/../Work/a"), false, {}, h));
    }

    // ---- the live gate -------------------------------------------------------

    void folderModeAllowTest()
    {
        // The two questions part here: nothing forbids this place, so permits says yes, but it
        // lies under no selected root, so allows says no.
        QVERIFY(P::permits(outside + "/x.txt"));
        QVERIFY(!P::allows(outside + "/x.txt", P::selectedRoots()));
        QVERIFY(P::allows(H("Work/docs/a.txt"), P::selectedRoots()));
        // new-name.txt does not exist. A path can be allowed before there is a file, which a move
        // or a save to a new name needs.
        QVERIFY(P::allows("~/Work/docs/new-name.txt", {"~/Work"}));
        // Key files stay refused inside an approved folder.
        touch(H("Work/deploy.key"));
        QVERIFY(!P::allows(H("Work/deploy.key"), {"~/Work"}));
    }

    void approvingHomeDoesNotExposePrivatePlaces()
    {
        // The approved root now lies above the private places, so all three paths below are inside
        // it. That approval must not outweigh the deny test.
        approve({"~"});
        touch(H(".ssh/id_rsa"));
        QVERIFY(P::allows(H("Work/docs/a.txt"), {"~"}));
        QVERIFY(!P::allows(H(".ssh/id_rsa"), {"~"}));
        QVERIFY(!P::allows(H(".config/autostart/x.desktop"), {"~"}));
    }

    void lostAnchorRefusesEverythingInside()
    {
        QVERIFY(QDir(h).rename("Work", "Work-old"));
        // The new folder has the approved name and path but is not the folder that was approved,
        // which now lives at Work-old.
        mkdirs(H("Work/docs"));
        QVERIFY(!P::permits(H("Work/docs/a.txt")));
        // The lost root also drops out of the resolved list, so code that walks the roots does not
        // enter the new folder.
        QVERIFY(!P::roots({"~/Work"}).contains(H("Work")));
        // The refusal stays with the name ~/Work and does not follow the renamed folder. Work-old
        // is merely permitted: it is protected by nothing, but no root covers it either.
        QVERIFY(P::permits(H("Work-old/docs/a.txt")));
    }

    // The gate's memory of refused roots is looked at again when a path under
    // one is met: an approved folder renamed away (refused meanwhile) and
    // back is approved again at once, without any setting written.
    void approvedFolderRenamedAwayAndBackIsApprovedAgain()
    {
        QVERIFY(P::allows(H("Work/docs/a.txt"), {"~/Work"}));
        QVERIFY(QDir(h).rename("Work", "Work-away"));
        // Besides checking the refusal, this makes the gate meet the root while it is lost, so
        // that there is a remembered refusal for the last steps to overcome.
        QVERIFY(!P::permits(H("Work/docs/a.txt")));
        QVERIFY(!P::allows(H("Work/docs/a.txt"), {"~/Work"}));
        QVERIFY(QDir(h).rename("Work-away", "Work"));
        // The original folder is back under its name, with its identity unchanged. As no setting
        // was written in between, a memory renewed only by a settings change would still refuse
        // here.
        QVERIFY(P::permits(H("Work/docs/a.txt")));
        QVERIFY(P::allows(H("Work/docs/a.txt"), {"~/Work"}));
        QVERIFY(CheckedPath::allowed(H("Work/docs/a.txt"), {"~/Work"}));
    }

    // A protected place missing when the gate last looked is judged when it
    // appears: ~/Stash made later as a link to another folder refuses what
    // lies under it.
    void protectedPlaceThatAppearsLaterIsJudgedWhenItAppears()
    {
        QVERIFY(!QFileInfo::exists(H("Stash")));
        // Any question makes the gate look at its protected places. It has to be asked while Stash
        // is missing; otherwise the link would already be there at the first look and the late
        // appearance would go untested.
        QVERIFY(P::permits(H("Work/docs/a.txt")));
        touch(outside + "/item.txt");
        QVERIFY(QFile::link(outside, H("Stash")));
        // The file really lies in outside, which the gate permits by its own path. It is refused
        // here because the path goes through Stash, now a link to another folder.
        QVERIFY(!P::permits(H("Stash/item.txt")));
        QVERIFY(!CheckedPath::permitted(H("Stash/item.txt")));
    }

    void stashRootTakesPartInTheAnchorCheck()
    {
        touch(H("Stash/item.txt"));
        // A real folder at ~/Stash is fine although no test approved it: it is among the selected
        // roots by itself, as inboxListForms shows.
        QVERIFY(P::permits(H("Stash/item.txt")));
        QVERIFY(QDir(H("Stash")).removeRecursively());
        // The old folder had to go first, because a link cannot be made over an existing name. The
        // path asked about stays the same; what changes is that Stash is now a link.
        QVERIFY(QFile::link(outside, H("Stash")));
        QVERIFY(!P::permits(H("Stash/item.txt")));
    }

    // ---- the gate's checked value ------------------------------------------------

    // Text becomes a checked path once: "~" expanded, resolved, judged, and the
    // approved folder that holds it kept with who that folder was.
    void checkedPathIsMadeOnce()
    {
        QVERIFY(QFile::link(H("Work/docs"), H("Work/docs-link")));
        // Checked values hold resolved paths, so the expected folder is resolved too and the
        // comparison holds even when the temporary folder is itself reached through a link.
        const QString work = *CanonicalPath::canonicalize(H("Work"));
        const auto checked = CheckedPath::allowed("~/Work/docs-link/a.txt", {"~/Work"});
        QVERIFY(checked);
        QCOMPARE(checked->spelling(), H("Work/docs-link/a.txt"));
        // One value carries both forms: the spelling only has "~" expanded and still says
        // docs-link, while the path has followed the link to docs.
        QCOMPARE(checked->path(), work + "/docs/a.txt");
        QVERIFY(checked->folder());
        QCOMPARE(checked->folder()->anchor, work);
        QVERIFY(checked->folder()->inode != 0);
        // Only permitted: no folder is named.
        const auto permitted = CheckedPath::permitted(outside + "/x.txt");
        QVERIFY(permitted);
        QVERIFY(!permitted->folder());
        QVERIFY(!CheckedPath::allowed(outside + "/x.txt", {"~/Work"}));
        // What the live tests say of the text, they say of its checked value.
        QVERIFY(P::permits(*checked));
        QVERIFY(P::allows(*checked, {"~/Work"}));
        QVERIFY(!P::allows(*permitted, {"~/Work"}));
        QVERIFY(P::snapshot().allows(*checked));
        QVERIFY(!P::snapshot().allows(*permitted));
    }

    void checkedPathRefusals_data()
    {
        QTest::addColumn<QString>("path"); // "~" is the home folder
        QTest::newRow("system place") << "/etc/hostname";
        QTest::newRow("hidden folder of the home") << "~/.ssh/id_rsa";
        // deploy.key is never made in this test; its name is enough to refuse it inside an
        // approved folder.
        QTest::newRow("key file inside the folder") << "~/Work/deploy.key";
        QTest::newRow("own data") << "~/.local/share/Quimo/store";
        QTest::newRow("link into a hidden folder") << "~/Work/config-link/app/token";
        // Folded as text this would be ~/Work/docs/a.txt, which exists and is allowed, so the ".."
        // alone is what gets it refused.
        QTest::newRow("dot-dot") << "~/Work/../Work/docs/a.txt";
        QTest::newRow("empty") << "";
    }
    void checkedPathRefusals()
    {
        QFETCH(QString, path);
        touch(H(".config/app/token"));
        QVERIFY(QFile::link(H(".config"), H("Work/config-link")));
        QVERIFY(!CheckedPath::permitted(path));
        QVERIFY(!CheckedPath::allowed(path, {"~/Work"}));
        // Judging only the resolved place is no way round these rows: config-link resolves to
        // .config/app/token, which is just as protected under its real name.
        QVERIFY(!CheckedPath::allowedWhereItResolves(path, {"~/Work"}));
    }

    // A checked value is judged again against the settings and the folders of
    // a later moment, without being resolved again.
    void checkedPathIsJudgedAgainLater()
    {
        const auto checked = CheckedPath::allowed(H("Work/Private/secret.txt"), {"~/Work"});
        QVERIFY(checked);
        // Set after the value was made. The value is not a lasting permission; each later question
        // holds it against the settings of that moment.
        setExclusions({{H("Work/Private"), std::nullopt, std::nullopt}});
        QVERIFY(!P::permits(*checked));
        QVERIFY(!P::allows(*checked, {"~/Work"}));
        setExclusions({});
        // A refusal leaves no mark on the value: with the exclusion lifted the same one is allowed
        // again.
        QVERIFY(P::allows(*checked, {"~/Work"}));
        // Another folder put under the approved folder's name.
        QVERIFY(QDir(h).rename("Work", "Work-old"));
        // Puts a file at exactly the path the value holds, so path and file both look right. Only
        // the folder's identity differs from the one the value was made with.
        touch(H("Work/Private/secret.txt"));
        QVERIFY(!P::allows(*checked, {"~/Work"}));
    }

    // A view judges the file a path resolves to; a caller that acts on the
    // name it was given judges the name too.
    void allowedWhereItResolves()
    {
        // The link has a hidden name and lies outside ~/Work, but leads into it. Judged by its
        // name it is refused; judged by where it ends, Work/docs/a.txt, it is allowed.
        QVERIFY(QFile::link(H("Work/docs"), H(".docs-link")));
        QVERIFY(!CheckedPath::allowed(H(".docs-link/a.txt"), {"~/Work"}));
        const auto resolved = CheckedPath::allowedWhereItResolves(H(".docs-link/a.txt"), {"~/Work"});
        QVERIFY(resolved);
        // The link's name is not kept in the value, so code handed this value works on the
        // resolved file and not on the name first given.
        QCOMPARE(resolved->spelling(), resolved->path());
        QCOMPARE(resolved->path(), *CanonicalPath::canonicalize(H("Work/docs/a.txt")));
    }

    void inboxListForms()
    {
        UserDefaults &d = UserDefaults::standard();
        // A single text counts as a list of one folder.
        d.setValue(AccessSettings::kInboxPaths, QStringLiteral("~/Inbox"));
        QVERIFY(P::selectedRoots().contains("~/Inbox"));
        d.setValue(AccessSettings::kInboxPaths, QStringList{"~/Inbox", "~/Other"});
        // The exact order is compared: approved folders first, then the inboxes as stored, and
        // ~/Stash last.
        QCOMPARE(P::selectedRoots(), (QStringList{"~/Work", "~/Inbox", "~/Other", "~/Stash"}));
        d.setValue(AccessSettings::kInboxPaths, QVariantList{1, 2});
        // Numbers name no folder, so the inbox part is empty while the approved folder and ~/Stash
        // remain.
        QCOMPARE(P::selectedRoots(), (QStringList{"~/Work", "~/Stash"}));
    }

    void broadModeRoots()
    {
        setBroad(true);
        QVERIFY(P::permits(H("Documents/a.txt")));
        // outside lies below the media root, but no connected drive covers it. In whole-computer
        // mode that is enough to refuse it, whereas folder mode permits the same place.
        QVERIFY(!P::permits(outside + "/x"));
        QVERIFY(!P::permits("/opt/data"));
        const QString usb = mkdirs(m_drives->mediaRoot() + "/USB");
        // The folder exists under the media root, but existing is not being connected: the answer
        // changes only when the registry lists it, two steps further on.
        QVERIFY(!P::permits(usb + "/a.txt"));
        P::registry().replace({{usb, QStringLiteral("ABCD-1234")}});
        QVERIFY(P::permits(usb + "/a.txt"));
        QCOMPARE(P::broadRoots(), (QStringList{h, usb}));
        // In whole-computer mode the roots handed in are disregarded, so ~/ignored does not appear
        // and the home folder and connected drives stand in its place.
        QCOMPARE(P::roots({"~/ignored"}), (QStringList{h, usb}));
    }

    void discoverable()
    {
        QVERIFY(P::discoverable(H("code/node_modules/x")));
        setBroad(true);
        QVERIFY(P::permits(H("code/node_modules/x")));
        // In this mode the two answers part: a path below node_modules is permitted when asked
        // for, but is not to be turned up by discovery. In folder mode, checked first, it was
        // discoverable.
        QVERIFY(!P::discoverable(H("code/node_modules/x")));
        QVERIFY(P::discoverable(H("code/src/x")));
    }

    void exclusionsFromSettings()
    {
        setExclusions({{H("Work/Private"), std::nullopt, std::nullopt}});
        QVERIFY(!P::permits(H("Work/Private/secret.txt")));
        QVERIFY(P::permits(H("Work/PrivateNotes/n.txt")));
        // Undecodable data counts as no exclusions.
        UserDefaults::standard().setValue(AccessSettings::kExclusions, QByteArray("{not json"));
        QVERIFY(P::exclusions().empty());
        QVERIFY(P::permits(H("Work/Private/secret.txt")));
    }

    void resolvedExclusionsAreSortedAndUnique()
    {
        const std::vector<P::Exclusion> list = {
            {"/b", std::nullopt, std::nullopt},
            {"/a", QStringLiteral("abcd-1234"), QStringLiteral("Secret")},
            {"/b", std::nullopt, std::nullopt},
        };
        // The drive is matched without regard to case: abcd-1234 finds ABCD-1234 at /m/USB, and
        // with the relative path Secret gives /m/USB/Secret. The entry's plain path /a stays in
        // the result as well, and the doubled /b comes out once.
        QCOMPARE(P::resolvedExclusions(list, {{"/m/USB", QStringLiteral("ABCD-1234")}}),
                 (QStringList{"/a", "/b", "/m/USB/Secret"}));
        // The ID joins the drive and the relative path with a colon, keeping the stored case of
        // the drive. An exclusion without a drive has nothing before the colon and its full path
        // after it.
        QCOMPARE(P::exclusionID(list[1]), QStringLiteral("abcd-1234:Secret"));
        QCOMPARE(P::exclusionID(list[0]), QStringLiteral(":/b"));
    }

    void driveBoundExclusionFollowsTheDrive()
    {
        m_drives->setMounts({{"USB", "sdb1", "vfat", "ABCD-1234"}});
        const QString usb = m_drives->mediaRoot() + "/USB";
        touch(usb + "/Secret/plan.txt");
        // The mounts have to be set by now: the exclusion takes the drive's ID from them and keeps
        // the rest of the path, Secret, relative to the drive.
        const P::Exclusion e = P::exclusion(usb + "/Secret");
        QCOMPARE(e.volumeID, std::optional(QStringLiteral("ABCD-1234")));
        QCOMPARE(e.relativePath, std::optional(QStringLiteral("Secret")));
        setExclusions({e});
        QVERIFY(!P::permits(usb + "/Secret/plan.txt"));

        // Remounted under another name: the live UUID still finds it.
        const QString usb1 = m_drives->mediaRoot() + "/USB 1";
        touch(usb1 + "/Secret/plan.txt");
        touch(usb1 + "/Open/a.txt");
        m_drives->setMounts({{"USB 1", "sdb1", "vfat", "ABCD-1234"}});
        // The exclusion still carries the old path under USB, which does not match this one. Only
        // the drive's ID together with Secret does, and the ID comes from the live mounts, since
        // both registries are still empty.
        QVERIFY(!P::permits(usb1 + "/Secret/plan.txt"));
        // Only the excluded folder is closed; the rest of the same drive stays open.
        QVERIFY(P::permits(usb1 + "/Open/a.txt"));
        QVERIFY(!P::permitsVolumeExclusions(usb1 + "/Secret/plan.txt", {e}));
        // The resolved list finds the new place once the registry knows it.
        P::identityRegistry().replace({{usb1, QStringLiteral("abcd-1234")}});
        QVERIFY(P::snapshot().excluded.contains(usb1 + "/Secret"));
        // An unidentifiable drive refuses while drive-bound exclusions exist.
        QVERIFY(!P::permits(m_drives->mediaRoot() + "/Gone/x"));
        // No mount is called Gone, so it could not be ruled out that the excluded drive was meant.
        // With only a plain exclusion left there is no drive to mistake it for, and the same path
        // is permitted.
        setExclusions({{H("Work/Private"), std::nullopt, std::nullopt}});
        QVERIFY(P::permits(m_drives->mediaRoot() + "/Gone/x"));
    }

    void exclusionOffRemovableMediaIsPlain()
    {
        const P::Exclusion e = P::exclusion("~/Work/Private");
        // "~" is expanded when the exclusion is made, so what gets stored is an absolute path,
        // bound to the place and to no drive.
        QCOMPARE(e.path, H("Work/Private"));
        QVERIFY(!e.volumeID);
        QVERIFY(!e.relativePath);
    }

    // A snapshot answers the deny test as the live gate does: a root that
    // lost its anchor refuses what lies under its name, and the whole-computer
    // mode refuses what lies outside the home folder and the drives.
    void snapshotDeniesWhatTheLiveGateDenies_data()
    {
        QTest::addColumn<bool>("broad");
        QTest::addColumn<bool>("replaceWork");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("permitted");
        QTest::newRow("folder mode, approved folder") << false << false << "Work/docs/a.txt" << true;
        QTest::newRow("folder mode, root lost its anchor") << false << true << "Work/docs/a.txt" << false;
        QTest::newRow("folder mode, outside every root") << false << false << "@outside/x.txt" << true;
        QTest::newRow("whole computer, home") << true << false << "Documents/a.txt" << true;
        QTest::newRow("whole computer, outside home and drives") << true << false << "@outside/x.txt" << false;
    }
    void snapshotDeniesWhatTheLiveGateDenies()
    {
        QFETCH(bool, broad);
        QFETCH(bool, replaceWork);
        QFETCH(QString, path);
        QFETCH(bool, permitted);
        setBroad(broad);
        if (replaceWork) {
            QVERIFY(QDir(h).rename("Work", "Work-old"));
            mkdirs(H("Work/docs"));
        }
        // "@outside" has eight characters, so mid(8) leaves "/x.txt" to be put behind the real
        // folder. Other rows are relative to the home folder.
        const QString full = path.startsWith('@') ? outside + path.mid(8) : H(path);
        QCOMPARE(P::permits(full), permitted);
        // Taken after the mode and the folders were changed, so that it describes the same state
        // the live gate has just answered from.
        const P::Snapshot snapshot = P::snapshot();
        QCOMPARE(snapshot.permits(full), permitted);
        // allows asks for more than permits. "@outside/x.txt" is permitted in folder mode but lies
        // under no root, so false is expected. Documents/a.txt is allowed because the whole
        // computer is open, and Work/docs/a.txt because it lies in the approved folder.
        QCOMPARE(snapshot.allows(full), permitted && !path.startsWith('@') && (broad || path.startsWith("Work")));
    }

    void snapshots()
    {
        const P::Snapshot first = P::snapshot();
        // Two snapshots of an unchanged state compare equal, so comparing them tells whether
        // anything has changed. The exclusion set further down has to make them differ.
        QCOMPARE(P::snapshot(), first);
        QVERIFY(first.allows(H("Work/docs/a.txt")));
        QVERIFY(!first.allows(outside + "/a.txt"));
        QVERIFY(first.permits(outside + "/a.txt"));
        setExclusions({{H("Work/docs"), std::nullopt, std::nullopt}});
        const P::Snapshot second = P::snapshot();
        QVERIFY(!(second == first));
        QVERIFY(!second.allows(H("Work/docs/a.txt")));
    }

    // ---- guarded operations ----------------------------------------------------

    void moveNeverOverwrites()
    {
        touch(H("Work/docs/b.txt"), "other");
        const auto r = P::moveItem(H("Work/docs/a.txt"), H("Work/docs/b.txt"));
        QVERIFY(!r);
        // A taken name is reported with the system's own code and not as a refusal by the gate, so
        // a caller can tell the two apart and, for instance, try another name.
        QCOMPARE(r.error().code, EEXIST);
        // Both contents are compared, since a swap or an overwrite would leave two files in place
        // and go unnoticed by an existence check.
        QCOMPARE(readAll(H("Work/docs/a.txt")), QByteArray("x"));
        QCOMPARE(readAll(H("Work/docs/b.txt")), QByteArray("other"));
        QVERIFY(P::moveItem(H("Work/docs/a.txt"), H("Work/docs/c.txt")));
        QCOMPARE(readAll(H("Work/docs/c.txt")), QByteArray("x"));
    }

    // A move between checked paths is judged again against the settings of
    // the moment it runs: an exclusion made since refuses it, nothing moves.
    void checkedMoveIsJudgedWhenItRuns()
    {
        mkdirs(H("Work/folder/inner"));
        touch(H("Work/folder/inner/f.txt"));
        // All four values are made while nothing is excluded. They have to exist before the
        // exclusions are set, or they would be refused when made and the move would never be
        // tried.
        const auto file = CheckedPath::permitted("~/Work/docs/a.txt");
        const auto folder = CheckedPath::permitted(H("Work/folder"));
        const auto fileTarget = CheckedPath::permitted(H("Work/moved.txt"));
        const auto folderTarget = CheckedPath::permitted(H("Work/docs/folder"));
        QVERIFY(file && folder && fileTarget && folderTarget);
        // The first move is refused for its source, which lies in docs. The second has two
        // grounds: its target lies in docs, and the folder being moved holds the excluded inner.
        setExclusions({{H("Work/docs"), std::nullopt, std::nullopt}, {H("Work/folder/inner"), std::nullopt, std::nullopt}});
        const auto refused = [](const std::expected<void, FileAccessError> &r) {
            return !r && r.error() == FileAccessError::readNoPermission();
        };
        QVERIFY(refused(P::moveItem(*file, *fileTarget)));
        QVERIFY(refused(P::moveItem(*folder, *folderTarget)));
        QVERIFY(QFileInfo::exists(H("Work/docs/a.txt")));
        QVERIFY(QFileInfo::exists(H("Work/folder/inner/f.txt")));
        setExclusions({});
        // The very same values serve once the exclusions are lifted, so the refusals came from the
        // settings and not from the values.
        QVERIFY(P::moveItem(*file, *fileTarget));
        QVERIFY(P::moveItem(*folder, *folderTarget));
        QCOMPARE(readAll(H("Work/moved.txt")), QByteArray("x"));
        QVERIFY(QFileInfo::exists(H("Work/docs/folder/inner/f.txt")));
    }

    void refusedMoves_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("broad");
        QTest::addColumn<bool>("withExclusion");
        QTest::newRow("into an excluded folder") << "Work/docs/a.txt" << "Work/Private/a.txt" << false << true;
        QTest::newRow("into autostart") << "Work/docs/a.txt" << ".config/autostart/a.desktop" << false << false;
        QTest::newRow("into systemd user units") << "Work/docs/a.txt" << ".config/systemd/user/a.service" << false << false;
        QTest::newRow("out of ssh") << ".ssh/id_rsa" << "Work/id" << false << false;
        // Work/linked holds a link to its own a.txt. A folder is searched before it moves when
        // there are exclusions or the whole computer is open, and a link found inside stops the
        // move. In folder mode without exclusions the same folder moves, as the next test shows.
        QTest::newRow("folder with a link, exclusions present") << "Work/linked" << "Work/moved" << false << true;
        QTest::newRow("folder with a link, broad") << "Work/linked" << "Work/moved" << true << false;
        QTest::newRow("folder with hidden file, broad") << "Work/hidden" << "Work/moved" << true << false;
        QTest::newRow("folder above an exclusion") << "Work/PrivateNotes" << "Work/Private/x" << false << true;
        // The target Work is not excluded itself but holds the excluded Private, so putting
        // another folder in its place would touch what the exclusion protects.
        QTest::newRow("folder onto an ancestor of an exclusion") << "Work/docs" << "Work" << false << true;
    }
    void refusedMoves()
    {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(bool, broad);
        QFETCH(bool, withExclusion);
        touch(H(".ssh/id_rsa"));
        touch(H("Work/linked/a.txt"));
        QFile::link(H("Work/linked/a.txt"), H("Work/linked/inner-link"));
        touch(H("Work/hidden/.env"));
        setBroad(broad);
        if (withExclusion)
            setExclusions({{H("Work/Private"), std::nullopt, std::nullopt}});
        const auto r = P::moveItem(H(source), H(destination));
        QVERIFY(!r);
        // Comparing the error matters here: moving docs onto the existing Work would fail on disk
        // as well, but has to be refused before it gets that far.
        QCOMPARE(r.error(), FileAccessError::readNoPermission());
        QVERIFY(QFileInfo::exists(H(source)));
        // In the last row the target is Work itself, which exists from the start, so its presence
        // proves nothing. In the other rows the target must not have appeared.
        QVERIFY(!QFileInfo::exists(H(destination)) || H(destination) == H("Work"));
    }

    void folderWithLinkMovesWithoutWalkInFolderMode()
    {
        touch(H("Work/linked/a.txt"));
        QFile::link(H("Work/linked/a.txt"), H("Work/linked/inner-link"));
        QVERIFY(P::moveItem(H("Work/linked"), H("Work/moved")));
        // The link moves as a link and keeps its absolute target Work/linked/a.txt, which has just
        // moved away. exists() would follow it and say no, so the test asks whether it is a link.
        QVERIFY(QFileInfo(H("Work/moved/inner-link")).isSymLink());
    }

    void missingSourcePassesValidationAndFailsTheMove()
    {
        // Validation judges places and not whether a file is there. The missing source shows only
        // when the move runs, as ENOENT, which does not count as a refusal.
        QVERIFY(P::validateTransfer(H("Work/none.txt"), H("Work/docs/none.txt")));
        const auto r = P::moveItem(H("Work/none.txt"), H("Work/docs/none.txt"));
        QVERIFY(!r);
        QVERIFY(!r.error().isRefusal());
        QCOMPARE(r.error().code, ENOENT);
    }

    void walkLimits()
    {
        // Without any exclusion, folder mode would not search the folder and no limit would apply.
        // The excluded folder lies elsewhere, so it does not itself refuse big.
        setExclusions({{H("Work/Private"), std::nullopt, std::nullopt}});
        ManualClock still;
        // Time stands still here, so only the number of entries can end the walk, however slow the
        // disk is.
        P::setClockForTesting(&still);
        const QString big = mkdirs(H("Work/big"));
        for (int i = 0; i < P::kDirectoryWalkLimit; ++i)
            touch(big + QStringLiteral("/f%1").arg(i));
        // The limit is inclusive: exactly kDirectoryWalkLimit entries still pass, and the one file
        // added next tips the answer.
        QVERIFY(P::permitsDirectoryTransfer(big));
        touch(big + "/one-more");
        QVERIFY(!P::permitsDirectoryTransfer(big));
    }

    void walkDeadline()
    {
        setExclusions({{H("Work/Private"), std::nullopt, std::nullopt}});
        for (int i = 0; i < 5; ++i)
            touch(H("Work/slow/f%1").arg(i));
        ManualClock still;
        P::setClockForTesting(&still);
        // The same five files are asked about twice. They pass while time stands still, so the
        // refusal further down can only come from the clock.
        QVERIFY(P::permitsDirectoryTransfer(H("Work/slow")));
        JumpingClock jumping;
        // Every read moves this clock on by a second, so the deadline passes during the walk
        // although hardly any real time does.
        P::setClockForTesting(&jumping);
        QVERIFY(!P::permitsDirectoryTransfer(H("Work/slow")));
    }

    void createDirectory()
    {
        setExclusions({{H("Work/Private"), std::nullopt, std::nullopt}});
        const auto refused = P::createDirectory(H("Work/Private/new"), false);
        QVERIFY(!refused);
        // Creating is refused with the write error, where the moves above give the read error;
        // callers that compare errors have to tell them apart.
        QCOMPARE(refused.error(), FileAccessError::writeNoPermission());
        QVERIFY(!QFileInfo::exists(H("Work/Private/new")));
        // The flag has the missing parent "made" created too. outside lies under no approved root,
        // so being permitted is enough to create a folder.
        QVERIFY(P::createDirectory(outside + "/made/deep", true));
        QVERIFY(QFileInfo(outside + "/made/deep").isDir());
        QVERIFY(P::createDirectory(outside + "/made/deep", true)); // already there
        const auto exists = P::createDirectory(outside + "/made", false);
        // An existing folder is a success with the flag set, as just seen, but without it the call
        // reports EEXIST.
        QVERIFY(!exists);
        QCOMPARE(exists.error().code, EEXIST);
    }

    void trash()
    {
        QString inTrash;
        QVERIFY(P::trashItem(H("Work/docs/a.txt"), &inTrash));
        QVERIFY(!QFileInfo::exists(H("Work/docs/a.txt")));
        QVERIFY(QFileInfo::exists(inTrash));
        QVERIFY(inTrash.contains("Trash"));

        // From here on Work is a new folder under the approved name, so even a file just made in
        // it is refused, and it has to stay where it is. The successful case had to come first.
        QVERIFY(QDir(h).rename("Work", "Work-old"));
        touch(H("Work/b.txt"));
        const auto r = P::trashItem(H("Work/b.txt"));
        QVERIFY(!r);
        QCOMPARE(r.error(), FileAccessError::readNoPermission());
        QVERIFY(QFileInfo::exists(H("Work/b.txt")));
    }

    // A file whose name is not UTF-8 goes to the Trash as itself: the name
    // in the Trash is its bytes, and the info file gives the place it left.
    void trashNameThatIsNotUtf8()
    {
        // The byte E9 opens a three-byte sequence in UTF-8, and the space after it cannot continue
        // one, so the name has no valid UTF-8 reading.
        const QByteArray name("caf\xE9 menu.pdf");
        const QByteArray raw = QFile::encodeName(H("Work/docs")) + '/' + name;
        // Made with the system call on the raw bytes, so that no text conversion touches the name.
        // O_EXCL makes sure the file is new.
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "menu", 4), ssize_t(4));
        ::close(fd);
        QString inTrash;
        // The name goes through text on its way in and out. The test relies on decode and encode
        // giving back the same bytes, E9 included.
        QVERIFY(P::trashItem(FileName::decode(raw), &inTrash));
        struct stat st {};
        QCOMPARE(::lstat(raw.constData(), &st), -1);
        const QByteArray trashed = FileName::encode(inTrash);
        QVERIFY(trashed.endsWith("/Trash/files/" + name));
        QCOMPARE(::lstat(trashed.constData(), &st), 0);
        QCOMPARE(st.st_size, off_t(4));
        // Cutting at "/files/" leaves the Trash folder itself; the record then lies in its info
        // folder under the same raw name with .trashinfo added.
        const QByteArray infoPath = trashed.left(trashed.indexOf("/files/")) + "/info/" + name + ".trashinfo";
        const int infoFd = ::open(infoPath.constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(infoFd >= 0);
        char record[512] = {};
        // Reads one byte less than the buffer holds. As the buffer starts out zeroed, a NUL always
        // remains at the end and the text can be used as a string below.
        const ssize_t got = ::read(infoFd, record, sizeof record - 1);
        ::close(infoFd);
        QVERIFY(got > 0);
        // The path is escaped byte by byte with the slashes kept, so the name is recorded as
        // caf%E9%20menu.pdf and the original bytes can be recovered from it.
        QVERIFY(QByteArray(record).startsWith("[Trash Info]\nPath=" + raw.toPercentEncoding("/") + "\nDeletionDate="));

        // A second file of that name takes the next free place beside it.
        const int again = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        QVERIFY(again >= 0);
        ::close(again);
        QString second;
        QVERIFY(P::trashItem(FileName::decode(raw), &second));
        // The first file keeps the plain name, so this one gets ".1" behind the whole name, after
        // the .pdf. The check that follows makes sure the first was not replaced.
        QVERIFY(FileName::encode(second).endsWith("/Trash/files/" + name + ".1"));
        QCOMPARE(::lstat(trashed.constData(), &st), 0);
    }
};

// QtTest runs the private slots as tests, apart from init, cleanup and those ending in _data. A
// helper such as H therefore has to stay outside the slots section.
QTEST_GUILESS_MAIN(TestPolicy)
#include "tst_policy.moc"
