/*
 * Tests how stored access settings become a FileContentSnapshot, and how that snapshot then
 * answers questions about paths. Each test gets a fresh temporary home with ~/Work approved,
 * writes its settings to the shared UserDefaults and only then calls current(), because a snapshot
 * keeps the switch and the list of its own moment. Read answers combine that captured state with
 * the live access gate, so the order of settings, snapshot and question is the point of many
 * tests. The remaining tests cover the epoch counter that follows the settings and the saved
 * onboarding checkpoint.
 */
#include "FilesFixture.h"

#include "files/AccessSettings.h"
#include "files/CheckedPath.h"
#include "files/ContentAccessEpoch.h"
#include "files/FileContentSnapshot.h"
#include "files/OnboardingAccessCheckpoint.h"

#include <QHash>

using namespace quimo;
using namespace quimo::test;

class TestContent : public QObject
{
    Q_OBJECT
private:
    // Replaced in init and released in cleanup. The tests count on unset settings at the start:
    // switchAndList expects content access to be off before it has written anything.
    std::unique_ptr<TempHome> m_home;
    QString h;

    void setContentAccess(bool on) { UserDefaults::standard().setValue(AccessSettings::kContentAccess, on); }
    void setDoNotRead(const QStringList &list)
    {
        UserDefaults::standard().setValue(AccessSettings::kDoNotReadPaths, jsonStrings(list));
    }

private slots:
    // Private and PrivateNotes share a text prefix on purpose: a list check that compared bare
    // prefixes without the separator would also block PrivateNotes/a.txt.
    void init()
    {
        m_home = std::make_unique<TempHome>();
        h = m_home->home();
        touch(h + "/Work/Private/notes.txt");
        touch(h + "/Work/PrivateNotes/a.txt");
        touch(h + "/Work/open.txt");
        approve({"~/Work"});
    }
    void cleanup() { m_home.reset(); }

    void switchAndList()
    {
        // With the switch off reading is refused although the file is on no list, so the two
        // questions have separate answers.
        FileContentSnapshot off = FileContentSnapshot::current();
        QVERIFY(!off.canReadContent(h + "/Work/open.txt"));
        QVERIFY(!off.isDoNotRead(h + "/Work/open.txt"));

        setContentAccess(true);
        setDoNotRead({"~/Work/Private"});
        const FileContentSnapshot s = FileContentSnapshot::current();
        // The list is stored with a tilde, but the snapshot holds absolute paths.
        QCOMPARE(s.doNotReadPaths, QStringList{h + "/Work/Private"});
        QVERIFY(!s.canReadContent(h + "/Work/Private/notes.txt"));
        // A listed folder covers itself as well as what lies inside it.
        QVERIFY(!s.canReadContent(h + "/Work/Private"));
        QVERIFY(s.canReadContent(h + "/Work/PrivateNotes/a.txt"));
        QVERIFY(s.isDoNotRead(h + "/Work/Private/notes.txt"));
        // Outside the captured roots counts as not to be read.
        QVERIFY(s.isDoNotRead(m_home->path() + "/elsewhere.txt"));
        QVERIFY(!s.canReadContent(m_home->path() + "/elsewhere.txt"));
    }

    // A path checked once by the gate answers as its text does, whatever the
    // switch, the list and the exclusions say.
    void checkedValueAnswersAsItsText()
    {
        // The text of a path through this link does not begin with the listed folder; only
        // resolving the link shows that it leads there.
        QVERIFY(QFile::link(h + "/Work/Private", h + "/Work/to-private"));
        const QStringList paths{h + "/Work/open.txt", h + "/Work/Private/notes.txt", h + "/Work/to-private/notes.txt",
                                "~/Work/PrivateNotes/a.txt", m_home->path() + "/elsewhere.txt"};
        // Compares the answers for a checked path with those for its text. A failing QVERIFY2
        // leaves just this lambda, so the test records the failure and goes on with the next
        // state.
        const auto agree = [&](const FileContentSnapshot &s, const char *state) {
            for (const QString &p : paths) {
                // Asked anew on each call, since the gate's answer depends on the settings of that
                // moment. A refused path has no checked value to compare, so its text must then be
                // unreadable too.
                const auto checked = CheckedPath::permitted(p);
                if (!checked) {
                    QVERIFY2(!s.canReadContent(p), qPrintable(p));
                    continue;
                }
                const QByteArray where = QByteArray(state) + ": " + p.toUtf8();
                QVERIFY2(s.canReadContent(*checked) == s.canReadContent(p), where.constData());
                QVERIFY2(s.isDoNotRead(*checked) == s.isDoNotRead(p), where.constData());
                QVERIFY2(s.isListedDoNotRead(*checked) == s.isListedDoNotRead(p), where.constData());
            }
        };
        agree(FileContentSnapshot::current(), "off");
        setContentAccess(true);
        agree(FileContentSnapshot::current(), "on");
        setDoNotRead({"~/Work/Private"});
        const FileContentSnapshot listed = FileContentSnapshot::current();
        agree(listed, "listed");
        // The dereference needs a value: being on the do-not-read list does not keep the gate from
        // permitting the path, it only makes its content unreadable.
        QVERIFY(!listed.canReadContent(*CheckedPath::permitted(h + "/Work/to-private/notes.txt")));
        UserDefaults::standard().setValue(AccessSettings::kExclusions,
                                          *FileAccessExclusion::encodeList({{h + "/Work", std::nullopt, std::nullopt}}));
        agree(listed, "excluded after the snapshot");
        agree(FileContentSnapshot::current(), "excluded");
    }

    void storedForms()
    {
        UserDefaults &d = UserDefaults::standard();
        d.setValue(AccessSettings::kDoNotReadPaths, QStringList{"~/b", "~/a", "~/b"});
        // Entries are expanded and sorted, but duplicates stay: b, a, b becomes a, b, b.
        QCOMPARE(FileContentSnapshot::current().doNotReadPaths, (QStringList{h + "/a", h + "/b", h + "/b"}));
        // The paths of a list with other entries are still kept from reading.
        d.setValue(AccessSettings::kDoNotReadPaths, QVariantList{"~/a", 3});
        QCOMPARE(FileContentSnapshot::current().doNotReadPaths, QStringList{h + "/a"});
        d.setValue(AccessSettings::kContentAccess, 1); // a Boolean as a file edited by hand spells it
        QVERIFY(FileContentSnapshot::current().contentAccessEnabled);
        d.setValue(AccessSettings::kContentAccess, QStringLiteral("yes")); // no Boolean: off
        QVERIFY(!FileContentSnapshot::current().contentAccessEnabled);
    }

    void equalityTracksEveryChoice()
    {
        setContentAccess(true);
        const FileContentSnapshot base = FileContentSnapshot::current();
        QCOMPARE(FileContentSnapshot::current(), base);
        setDoNotRead({"~/Work/Private"});
        QVERIFY(!(FileContentSnapshot::current() == base));
        // An empty stored list equals the missing list that base was taken with.
        setDoNotRead({});
        QCOMPARE(FileContentSnapshot::current(), base);
        UserDefaults::standard().setValue(AccessSettings::kBroadAccess, true);
        QVERIFY(!(FileContentSnapshot::current() == base));
        UserDefaults::standard().setValue(AccessSettings::kBroadAccess, false);
        // Dropping the captured access state must also count as a difference, because a snapshot
        // without it decides by fewer rules.
        FileContentSnapshot bare = base;
        bare.accessAtEntry.reset();
        QVERIFY(!(bare == base));
    }

    void snapshotNarrowsNeverWidens()
    {
        setContentAccess(true);
        const FileContentSnapshot before = FileContentSnapshot::current();
        // Approved after the snapshot: still unreadable under it.
        touch(h + "/Later/x.txt");
        approve({"~/Work", "~/Later"});
        // The live gate would now allow the file, but the access state captured earlier does not.
        // Both have to agree.
        QVERIFY(!before.canReadContent(h + "/Later/x.txt"));
        QVERIFY(FileContentSnapshot::current().canReadContent(h + "/Later/x.txt"));
        // Excluded after the snapshot: the live gate refuses it.
        UserDefaults::standard().setValue(AccessSettings::kExclusions,
                                          *FileAccessExclusion::encodeList({{h + "/Work", std::nullopt, std::nullopt}}));
        QVERIFY(!before.canReadContent(h + "/Work/open.txt"));
        // Without an access state only the live gate and the list decide.
        FileContentSnapshot bare{true, {}, std::nullopt};
        // Succeeds because ~/Later is approved by now and the exclusion covers only ~/Work.
        QVERIFY(bare.canReadContent(h + "/Later/x.txt"));
    }

    void epoch()
    {
        UserDefaults &d = UserDefaults::standard();
        // Following the same settings twice must not count each change twice, or the single write
        // below would move the epoch by two and fail the start + 1 check.
        ContentAccessEpoch::followSettings(d);
        ContentAccessEpoch::followSettings(d);
        const quint64 start = ContentAccessEpoch::current();
        QVERIFY(ContentAccessEpoch::isCurrent(start));
        d.setValue("userName", QStringLiteral("Ann"));
        // A setting unrelated to content access leaves work started under this epoch valid.
        QCOMPARE(ContentAccessEpoch::current(), start);
        setContentAccess(true);
        QCOMPARE(ContentAccessEpoch::current(), start + 1);
        QVERIFY(!ContentAccessEpoch::isCurrent(start));
        // The explicit step returns the new value: one for the setting above and one for this call
        // make start + 2.
        QCOMPARE(ContentAccessEpoch::advance(), start + 2);
    }

    void origin()
    {
        QHash<QString, SortRequestOrigin> byPath{{"/a", SortRequestOrigin::userRequest},
                                                 {"/b", SortRequestOrigin::backgroundArrival}};
        QCOMPARE(byPath.value("/a"), SortRequestOrigin::userRequest);
        QVERIFY(SortRequestOrigin::userRequest != SortRequestOrigin::backgroundArrival);
    }

    void checkpoint()
    {
        UserDefaults &d = UserDefaults::standard();
        OnboardingAccessCheckpoint first{"Ann", "likes tidy folders", true, {"~/Work"}, {}};
        OnboardingAccessCheckpoint second{"Bo", "", false, {"~/A", "~/B"},
                                          {{"/m/USB/Secret", QStringLiteral("ABCD-1234"), QStringLiteral("Secret")}}};
        first.save(d);
        second.save(d);
        // The second save replaces the first; nothing is merged or queued.
        QCOMPARE(OnboardingAccessCheckpoint::load(d, false), std::optional(second));
        QVERIFY(!OnboardingAccessCheckpoint::load(d, true));
        // Compares the raw text, so the order of the keys is part of the stored form and not just
        // their values.
        QVERIFY(QString::fromUtf8(d.dataValue(OnboardingAccessCheckpoint::kDefaultsKey))
                    .startsWith(R"({"name":"Bo","about":"","contentAccess":false,"paths":)"));

        d.setValue(OnboardingAccessCheckpoint::kDefaultsKey,
                   QByteArray(R"({"name":"x","about":"","contentAccess":true,"paths":[]})"));
        // The exclusions key is absent, and a checkpoint with a missing field is rejected as a
        // whole instead of being filled with a default.
        QVERIFY(!OnboardingAccessCheckpoint::load(d, false));
        QVERIFY(d.contains(OnboardingAccessCheckpoint::kDefaultsKey)); // left in place
        d.setValue(OnboardingAccessCheckpoint::kDefaultsKey,
                   QByteArray(R"({"name":"x","about":"","contentAccess":"yes","paths":[],"exclusions":[]})"));
        // A text in place of the Boolean also rejects everything, unlike the plain content access
        // setting, where a text just reads as off.
        QVERIFY(!OnboardingAccessCheckpoint::load(d, false));
    }
};

// The tests need an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(TestContent)
#include "tst_content.moc"
