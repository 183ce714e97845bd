/*
 * Checks how path text is resolved, accepted and tied to approved folders, using a real tree with
 * working, dangling and self-referencing links. QtTest calls init before each test function, and
 * before each row of a data-driven one, so every case starts from a fresh tree with h holding its
 * home folder. The path tests feed one table row at a time to a call and compare the optional it
 * returns. The anchor tests work in a fixed order: record a grant in the shared UserDefaults,
 * change the folders on disk, then ask for the anchor again.
 */
#include "FilesFixture.h"

#include "files/ApprovedPath.h"
#include "files/CanonicalPath.h"

#include <QScopeGuard>

using namespace quimo;
using namespace quimo::test;

class TestPaths : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TempHome> m_home;
    QString h; // the home folder

private slots:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        h = m_home->home();
        mkdirs(h + "/Work/sub");
        mkdirs(h + "/Other");
        QFile::link(h + "/Work", h + "/WorkLink");
        // Neither this link nor the next can be resolved: this one names a target that is never
        // made, and Loop names itself, so following it never ends.
        QFile::link(h + "/nowhere/target", h + "/Dangling");
        QFile::link(h + "/Loop", h + "/Loop");
    }
    void cleanup() { m_home.reset(); }

    void canonicalize_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected"); // "-" for nothing; "H" stands for the home folder
        // Once a link stands before "..", the parent on disk can differ from the parent in the
        // text, so folding the text could name another folder.
        QTest::newRow("dotdot refused") << "~/Documents/../Library" << "-";
        QTest::newRow("empty") << "" << "-";
        QTest::newRow("root") << "/" << "/";
        QTest::newRow("tilde") << "~" << "H";
        QTest::newRow("trailing slash") << "~/Work/" << "H/Work";
        QTest::newRow("dot and repeated slashes") << "~//Work/./sub//" << "H/Work/sub";
        QTest::newRow("link resolved") << "~/WorkLink/sub" << "H/Work/sub";
        // The link is resolved although nothing below it exists: ~/WorkLink becomes H/Work and the
        // missing /new/file.txt is kept behind it.
        QTest::newRow("missing name behind link") << "~/WorkLink/new/file.txt" << "H/Work/new/file.txt";
        QTest::newRow("nothing below root exists") << "/quimo-none/a/b" << "/quimo-none/a/b";
        // A dangling link is not a merely missing name: the absent names in the rows above still
        // give a path, this gives nothing.
        QTest::newRow("dangling link refused") << "~/Dangling" << "-";
        QTest::newRow("name behind dangling link refused") << "~/Dangling/x.txt" << "-";
        QTest::newRow("looping link refused") << "~/Loop/x" << "-";
        QTest::newRow("below a file") << "~/Work/sub/f.txt/x" << "H/Work/sub/f.txt/x";
    }
    void canonicalize()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // Needed by the "below a file" row. Without it f.txt would be one more missing name and
        // not a regular file in the middle of the path.
        touch(h + "/Work/sub/f.txt");
        const auto result = CanonicalPath::canonicalize(input);
        if (expected == "-") {
            // value_or keeps the message valid when there is no result, and prints the path when
            // one came back unexpectedly.
            QVERIFY2(!result, qPrintable(result.value_or(QString())));
        } else {
            QVERIFY(result);
            // "H/Work" loses its first letter and gains the home folder, giving h + "/Work". A
            // lone "H" is h itself, and paths such as "/" are compared as written.
            QCOMPARE(*result, expected == "H" ? h : expected.startsWith("H/") ? h + expected.mid(1) : expected);
        }
    }

    void containment_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("inside");
        // "/a/bc" begins with the text "/a/b", so a bare prefix comparison would call it inside;
        // the match has to end at a slash.
        QTest::newRow("sibling with common prefix") << "/a/bc" << "/a/b" << false;
        QTest::newRow("root with trailing slash") << "/a/b" << "/a/b/" << true;
        QTest::newRow("below") << "/a/b/c" << "/a/b" << true;
        QTest::newRow("through link") << "~/WorkLink/sub/x" << "~/Work" << true;
        QTest::newRow("unresolvable root") << "/a/b" << "/a/../b" << false;
        QTest::newRow("unresolvable path") << "~/Dangling/x" << "~" << false;
    }
    void containment()
    {
        QFETCH(QString, path);
        QFETCH(QString, root);
        QFETCH(bool, inside);
        QCOMPARE(CanonicalPath::isInside(path, {root}), inside);
        // An empty list of roots holds nothing, whatever the row expects for its own root.
        QVERIFY(!CanonicalPath::isInside(path, {}));
    }

    // Paths from outside are taken only when their bytes survive the trip
    // through text; a URL's escapes are bytes.
    void pathsFromOutside_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected"); // empty: refused
        const QString fffd = QString(QChar::ReplacementCharacter);
        QTest::newRow("plain") << "/home/u/a b.pdf" << "/home/u/a b.pdf";
        QTest::newRow("plain, not ASCII") << QString::fromUtf8("/home/u/r\u00e9sum\u00e9.pdf") << QString::fromUtf8("/home/u/r\u00e9sum\u00e9.pdf");
        QTest::newRow("url") << "file:///home/u/a%20b.pdf" << "/home/u/a b.pdf";
        QTest::newRow("url, localhost") << "file://localhost/home/u/a.pdf" << "/home/u/a.pdf";
        QTest::newRow("url, UTF-8 escapes") << "file:///home/u/r%C3%A9sum%C3%A9.pdf" << QString::fromUtf8("/home/u/r\u00e9sum\u00e9.pdf");
        QTest::newRow("url, byte that is not UTF-8") << "file:///home/u/a%FF.pdf" << "";
        // %C3 opens a two-byte UTF-8 sequence that the "." after it cannot finish, while the %FF
        // of the row above occurs nowhere in UTF-8.
        QTest::newRow("url, cut sequence") << "file:///home/u/a%C3.pdf" << "";
        QTest::newRow("url, NUL") << "file:///home/u/a%00.pdf" << "";
        // In a file URL an empty host and localhost mean this machine. Another host names a file
        // elsewhere, so its path part is no local path.
        QTest::newRow("url, other host") << "file://server/home/u/a.pdf" << "";
        QTest::newRow("url, not a file") << "sftp://host/a.pdf" << "";
        // Decoders put U+FFFD where they could not read the bytes, so the original name can no
        // longer be told from such a text.
        QTest::newRow("replacement character") << "/home/u/a" + fffd + ".pdf" << "";
        // 0xD800 is one half of a surrogate pair and has no UTF-8 form alone.
        QTest::newRow("lone surrogate") << "/home/u/a" + QString(QChar(0xD800)) + ".pdf" << "";
        // The length is given because fromLatin1 would otherwise stop at the NUL: nine characters,
        // the NUL and "b" make 11.
        QTest::newRow("NUL") << QString::fromLatin1("/home/u/a\0b", 11) << "";
        QTest::newRow("relative") << "home/u/a.pdf" << "";
    }
    void pathsFromOutside()
    {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        const auto path = CanonicalPath::fromOutside(given);
        QCOMPARE(path.value_or(QString()), expected);
    }

    // What a screen is given: "~" expanded there, the text cleaned, and
    // nothing that is not an absolute path.
    void pathsFromScreens_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected"); // empty: refused; "H" stands for the home folder
        QTest::newRow("absolute") << "/srv/Work/" << "/srv/Work";
        QTest::newRow("home") << "~" << "H";
        QTest::newRow("below home") << "~/Work/./Clients" << "H/Work/Clients";
        // Where canonicalize gives nothing for "..", the screen form drops Work together with the
        // ".." and gives H/Other.
        QTest::newRow("dot-dot folded as text") << "~/Work/../Other" << "H/Other";
        QTest::newRow("url") << "file:///srv/a%20b" << "/srv/a b";
        QTest::newRow("tilde inside a name") << "/srv/a~b" << "/srv/a~b";
        QTest::newRow("another user's home") << "~bob/Work" << "";
        QTest::newRow("relative") << "Work" << "";
        QTest::newRow("NUL") << QString::fromLatin1("/srv/a\0b", 7) << "";
    }
    void pathsFromScreens()
    {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        if (expected == "H" || expected.startsWith("H/"))
            expected = h + expected.mid(1);
        QCOMPARE(CanonicalPath::fromScreen(given).value_or(QString()), expected);
    }

    void exactVersusEquivalentUnicode()
    {
        // ext4 keeps these two names apart: granting must not mix them up,
        // refusing may.
        const QString nfc = QString::fromUtf8("/x/caf\xc3\xa9");
        // Here the accent is a separate combining mark, CC 81, after a plain "e"; the name above
        // holds the letter as one character, C3 A9.
        const QString nfd = QString::fromUtf8("/x/cafe\xcc\x81");
        QVERIFY(!CanonicalPath::isWithin(nfd + "/a", nfc));
        // The looser match has to be asked for. By default names are compared exactly, so
        // approving one spelling does not approve the other.
        QVERIFY(CanonicalPath::isWithin(nfd + "/a", nfc, CanonicalPath::Match::Equivalent));
        QVERIFY(!ApprovedPath::containsCanonical(nfd + "/a", {nfc}));
    }

    void anchorFollowsTheGrantedFolder()
    {
        UserDefaults &d = UserDefaults::standard();
        ApprovedPath::recordGrant("~/Work", d);
        QCOMPARE(ApprovedPath::anchor("~/Work", d), std::optional(h + "/Work"));
        // The grant was given with "~", but its key is made from the expanded path.
        QVERIFY(d.contains(ApprovedPath::key(h + "/Work")));

        // Replaced by a link to another folder: no anchor.
        QVERIFY(QDir(h + "/Work").removeRecursively());
        QVERIFY(QFile::link(h + "/Other", h + "/Work"));
        QVERIFY(!ApprovedPath::anchor("~/Work", d));
    }

    void anchorRefusesAReplacementFolderOfTheSameName()
    {
        UserDefaults &d = UserDefaults::standard();
        ApprovedPath::recordGrant("~/Work", d);
        // Moved aside and not deleted: while the old folder exists its inode number cannot pass to
        // the new one, so the two differ in identity though they share a path.
        QVERIFY(QDir(h).rename("Work", "Moved"));
        mkdirs(h + "/Work");
        QVERIFY(!ApprovedPath::anchor("~/Work", d));
        // Approving again anchors the new folder.
        ApprovedPath::recordGrant("~/Work", d);
        QVERIFY(ApprovedPath::anchor("~/Work", d));
    }

    // An inbox made again at its path keeps the approval recorded for that
    // path; nothing else is approved through it.
    void aRemadeInboxKeepsItsApproval_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("followed");
        QTest::addColumn<bool>("approvedAfter");
        QTest::newRow("made again") << "~/Work" << "remade" << true << true;
        QTest::newRow("replaced by a link") << "~/Work" << "linked" << false << false;
        // The recorded folder is still in place, so there is nothing to follow and the approval
        // simply stands.
        QTest::newRow("the same folder") << "~/Work" << "" << false << true;
        // Here the granted name is the link and the folder made again is its target; such a root
        // is not followed and its approval ends.
        QTest::newRow("granted through a link") << "~/WorkLink" << "remadeTarget" << false << false;
    }
    void aRemadeInboxKeepsItsApproval()
    {
        QFETCH(QString, root);
        QFETCH(QString, change);
        QFETCH(bool, followed);
        QFETCH(bool, approvedAfter);
        UserDefaults &d = UserDefaults::standard();
        ApprovedPath::recordGrant(root, d);
        if (change == "remade" || change == "remadeTarget") {
            QVERIFY(QDir(h).rename("Work", "Moved"));
            mkdirs(h + "/Work");
        } else if (change == "linked") {
            QVERIFY(QDir(h).rename("Work", "Moved"));
            QVERIFY(QFile::link(h + "/Moved", h + "/Work"));
        }
        // Has to come before the anchor is read. In the "made again" row this call renews the
        // approval; without it the same change leaves no anchor.
        QCOMPARE(ApprovedPath::followRemadeInbox(root, d), followed);
        QCOMPARE(ApprovedPath::anchor(root, d).has_value(), approvedAfter);
    }

    // A root listed by hand (no grant recorded) is anchored where it is,
    // also with the home reached through a link (/x/home -> data/home); a
    // link inside the home still needs a grant.
    void anchorOfUngrantedRoots_data()
    {
        QTest::addColumn<bool>("linkedHome");
        QTest::newRow("home as it is") << false;
        QTest::newRow("home through a link") << true;
    }
    void anchorOfUngrantedRoots()
    {
        QFETCH(bool, linkedHome);
        const QString linked = m_home->path() + "/linked-home";
        if (linkedHome) {
            QVERIFY(QFile::link(h, linked));
            // HOME now names the link while h stays the real path, so linked-home/Other is
            // expected to give h + "/Other".
            qputenv("HOME", QFile::encodeName(linked));
        }
        // Runs also when a failed check returns early, so later cases do not inherit the linked
        // home.
        const auto homeBack = qScopeGuard([this] { qputenv("HOME", QFile::encodeName(h)); });
        UserDefaults &d = UserDefaults::standard();
        QCOMPARE(ApprovedPath::anchor("~/Other", d), std::optional(h + "/Other"));
        QCOMPARE(ApprovedPath::anchor((linkedHome ? linked : h) + "/Other", d), std::optional(h + "/Other"));
        QVERIFY(!ApprovedPath::anchor("~/WorkLink", d));
        QVERIFY(!ApprovedPath::anchor("relative/x", d));
    }

    void grantThroughLinkWritesTheCanonicalKey()
    {
        UserDefaults &d = UserDefaults::standard();
        // One grant through a link writes two entries, under the link's path and under the
        // folder's, both holding the folder's path.
        ApprovedPath::recordGrant("~/WorkLink", d);
        QCOMPARE(d.stringValue(ApprovedPath::key(h + "/WorkLink")), h + "/Work");
        QCOMPARE(d.stringValue(ApprovedPath::key(h + "/Work")), h + "/Work");
        // Both spellings lead to the folder that was approved.
        QCOMPARE(ApprovedPath::anchor("~/WorkLink", d), std::optional(h + "/Work"));
        QCOMPARE(ApprovedPath::anchor("~/Work", d), std::optional(h + "/Work"));
    }

    void spellingAndContains()
    {
        QCOMPARE(ApprovedPath::spelling("~/a//b/./"), std::optional(h + "/a/b"));
        QVERIFY(!ApprovedPath::spelling("tmp/x"));
        QVERIFY(!ApprovedPath::spelling("/a/../b"));
        QVERIFY(ApprovedPath::contains("/a/b/c", {"/a/b/"}));
        QVERIFY(ApprovedPath::contains("/a/b", {"/a/b"}));
        QVERIFY(!ApprovedPath::contains("/a/bc", {"/a/b"}));
        // Every absolute path lies below "/", so this can only be refused for its "..".
        QVERIFY(!ApprovedPath::contains("/a/../b", {"/"}));
    }
};

// The guiless main needs no display. The moc include after it is required because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
