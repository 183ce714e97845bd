// Files dropped on the main window: only local files and folders the access
// gate allows are taken, in the drag's order, checked off the main thread and
// handed to the arrival flow's drop door; everything else is refused with one
// short sentence.

#include "ui/main/DropIntake.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace quimo::mainui;

namespace {

// A home with an approved folder and a place outside it.
struct DropBed {
    QTemporaryDir dir;
    QString approved = dir.path() + QStringLiteral("/Approved");
    QString outside = dir.path() + QStringLiteral("/Outside");

    DropBed()
    {
        QDir().mkpath(approved + QStringLiteral("/Folder"));
        QDir().mkpath(outside);
    }
    QString file(const QString &in, const QString &name)
    {
        QFile f(in + u'/' + name);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write the fixture");
        f.write("x");
        return f.fileName();
    }
    // Allows what lies in the approved folder, the folder itself not counted.
    DropGate gate() const
    {
        const QString root = QDir(approved).canonicalPath() + u'/';
        return {[root](const QString &path) { return path.startsWith(root); },
                [](const QString &) { return true; }};
    }
};

QUrl local(const QString &path) { return QUrl::fromLocalFile(path); }

} // namespace

class TestWindowDrop : public QObject
{
    Q_OBJECT

private slots:
    // Each kind of item a drag can carry: what is taken, in which order, and
    // the refusal said.
    void drops_data()
    {
        QTest::addColumn<QStringList>("items"); // "file:<name>", "outside:<name>", "folder", "link", "web", "gone"
        QTest::addColumn<bool>("hadText");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("two files, in drag order")
            << QStringList{"file:b.pdf", "file:a.pdf"} << false << QStringList{"b.pdf", "a.pdf"} << "";
        QTest::newRow("the same file twice") << QStringList{"file:a.pdf", "file:a.pdf"} << false
                                             << QStringList{"a.pdf", "a.pdf"} << "";
        QTest::newRow("a folder") << QStringList{"folder"} << false << QStringList{"Folder"} << "";
        QTest::newRow("a symbolic link") << QStringList{"link"} << false << QStringList{}
                                         << "“\u2068shortcut.pdf\u2069” is a link: drop the file itself.";
        QTest::newRow("a web link") << QStringList{"web"} << false << QStringList{}
                                    << "Only files from this computer can be dropped here.";
        QTest::newRow("plain text") << QStringList{} << true << QStringList{}
                                    << "Only files from this computer can be dropped here.";
        QTest::newRow("a file with text") << QStringList{"file:a.pdf"} << true << QStringList{"a.pdf"} << "";
        QTest::newRow("outside the approved folders")
            << QStringList{"outside:c.pdf"} << false << QStringList{}
            << "“\u2068c.pdf\u2069” is outside the folders Quimo may use. Add its folder in Settings first.";
        QTest::newRow("gone meanwhile") << QStringList{"gone"} << false << QStringList{} << "“\u2068gone.pdf\u2069” isn’t there any more.";
        QTest::newRow("some taken, two refused")
            << QStringList{"web", "file:a.pdf", "outside:c.pdf"} << false << QStringList{"a.pdf"}
            << "2 of the dropped items weren’t taken. Only files from this computer can be dropped here.";
    }
    void drops()
    {
        QFETCH(QStringList, items);
        QFETCH(bool, hadText);
        DropBed bed;
        QList<QUrl> urls;
        for (const QString &item : items) {
            if (item.startsWith(QLatin1String("file:")))
                urls << local(bed.file(bed.approved, item.mid(5)));
            else if (item.startsWith(QLatin1String("outside:")))
                urls << local(bed.file(bed.outside, item.mid(8)));
            else if (item == QLatin1String("folder"))
                urls << local(bed.approved + QStringLiteral("/Folder"));
            else if (item == QLatin1String("link")) {
                const QString target = bed.file(bed.approved, QStringLiteral("real.pdf"));
                QVERIFY(QFile::link(target, bed.approved + QStringLiteral("/shortcut.pdf")));
                urls << local(bed.approved + QStringLiteral("/shortcut.pdf"));
            } else if (item == QLatin1String("web"))
                urls << QUrl(QStringLiteral("https://example.org/report.pdf"));
            else if (item == QLatin1String("gone"))
                urls << local(bed.approved + QStringLiteral("/gone.pdf"));
        }
        const DropSorting sorting = checkDrop(urls, hadText, bed.gate());
        QStringList names;
        for (const QUrl &url : sorting.taken) {
            QVERIFY(url.isLocalFile());
            QVERIFY(url.toLocalFile().startsWith(QDir(bed.approved).canonicalPath() + u'/'));
            names << url.fileName();
        }
        QTEST(names, "taken");
        QTEST(sorting.refusal, "refusal");
    }

    // The drag's source is told what the drop does: a file the gate takes
    // from outside the inbox is moved; one already in the inbox, one refused
    // or a web link stays where it is.
    void theSourceIsToldWhatIsDone_data()
    {
        QTest::addColumn<QStringList>("items"); // "file", "inbox", "outside", "web"
        QTest::addColumn<int>("action");
        QTest::newRow("a file from an approved folder") << QStringList{"file"} << int(Qt::MoveAction);
        QTest::newRow("a file already in the inbox") << QStringList{"inbox"} << int(Qt::CopyAction);
        QTest::newRow("a file refused") << QStringList{"outside"} << int(Qt::CopyAction);
        QTest::newRow("a web link") << QStringList{"web"} << int(Qt::CopyAction);
        QTest::newRow("one moved among others") << QStringList{"inbox", "outside", "file"} << int(Qt::MoveAction);
    }
    void theSourceIsToldWhatIsDone()
    {
        QFETCH(QStringList, items);
        DropBed bed;
        const QString inbox = bed.approved + QStringLiteral("/Inbox");
        QDir().mkpath(inbox);
        QList<QUrl> urls;
        for (const QString &item : items) {
            if (item == QLatin1String("file"))
                urls << local(bed.file(bed.approved, QStringLiteral("a.pdf")));
            else if (item == QLatin1String("inbox"))
                urls << local(bed.file(inbox, QStringLiteral("b.pdf")));
            else if (item == QLatin1String("outside"))
                urls << local(bed.file(bed.outside, QStringLiteral("c.pdf")));
            else
                urls << QUrl(QStringLiteral("https://example.org/d.pdf"));
        }
        DropIntake intake;
        intake.gate = [&] { return bed.gate(); };
        intake.inboxes = [&] { return QStringList{inbox}; };
        QTEST(intake.actionFor(urls), "action");
    }

    // A drop marked as one of Quimo's own lists' drags takes nothing, and
    // says what the file is: one the person keeps waiting in an inbox, or
    // one Quimo filed.
    void ownDragsAreRefusedSayingWhatTheFileIs_data()
    {
        QTest::addColumn<bool>("inInbox");
        QTest::addColumn<QString>("said");
        QTest::newRow("a file of the inbox list")
            << true << QStringLiteral("“\u2068b.pdf\u2069” is already in your inbox: drag it to another program to hand out a copy.");
        QTest::newRow("a filed file")
            << false << QStringLiteral("“\u2068b.pdf\u2069” is one of Quimo’s own files: drag it to another program to hand out a copy.");
    }
    void ownDragsAreRefusedSayingWhatTheFileIs()
    {
        QFETCH(bool, inInbox);
        DropBed bed;
        const QString inbox = bed.approved + QStringLiteral("/Inbox");
        QDir().mkpath(inbox);
        const QString path = bed.file(inInbox ? inbox : bed.approved, QStringLiteral("b.pdf"));
        DropIntake intake;
        intake.gate = [&] { return bed.gate(); };
        intake.inboxes = [&] { return QStringList{inbox}; };
        intake.ownFileType = QStringLiteral("application/x-own");
        intake.waitingFileType = QStringLiteral("application/x-waiting");
        int calls = 0;
        intake.door = [&](const QList<QUrl> &) { ++calls; };
        const QString marker = intake.markerIn({QStringLiteral("text/uri-list"), intake.ownFileType});
        QCOMPARE(marker, intake.ownFileType);
        intake.refuseMarked(marker, path);
        QTEST(intake.message(), "said");
        QCOMPARE(calls, 0);
        QVERIFY(QFile::exists(path));
    }

    // Five hundred files at once reach the door in one call, in order, and
    // the files are looked at off the main thread.
    void manyFilesOffTheMainThread()
    {
        DropBed bed;
        QList<QUrl> urls;
        for (int i = 0; i < 500; ++i)
            urls << local(bed.file(bed.approved, QStringLiteral("file-%1.txt").arg(i)));
        DropIntake intake;
        QThread *checkedOn = nullptr;
        const DropGate inner = bed.gate();
        intake.gate = [&] {
            return DropGate{[&, inner](const QString &path) {
                                checkedOn = QThread::currentThread();
                                return inner.allows(path);
                            },
                            inner.folderMayMove};
        };
        QList<QList<QUrl>> handed;
        intake.door = [&](const QList<QUrl> &taken) { handed << taken; };
        QSignalSpy checked(&intake, &DropIntake::checked);
        intake.take(urls, false);
        // The check may be over before take() returns.
        QTRY_COMPARE_WITH_TIMEOUT(checked.count(), 1, 10000);
        QCOMPARE(handed.size(), 1);
        QCOMPARE(handed.first().size(), 500);
        QCOMPARE(handed.first().first().fileName(), QStringLiteral("file-0.txt"));
        QCOMPARE(handed.first().last().fileName(), QStringLiteral("file-499.txt"));
        QVERIFY(checkedOn && checkedOn != QThread::currentThread());
        QCOMPARE(intake.message(), QString());
    }

    // A refusal reaches nothing at the door and is said for a while, then goes.
    void refusalIsSaidThenGoes()
    {
        DropIntake intake;
        intake.gate = [] { return DropBed().gate(); };
        intake.messageMs = 50;
        int calls = 0;
        intake.door = [&](const QList<QUrl> &) { ++calls; };
        QSignalSpy checked(&intake, &DropIntake::checked);
        intake.take({}, true);
        QTRY_COMPARE(checked.count(), 1);
        QCOMPARE(calls, 0);
        QCOMPARE(intake.message(), QStringLiteral("Only files from this computer can be dropped here."));
        QTRY_COMPARE(intake.message(), QString());
    }

    // Files the arrival flow could not move into the inbox are said in the
    // same place, their names shown as names, then the message goes.
    void filesNotTakenAreSaid_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("reasons");
        QTest::addColumn<QString>("said");
        const QString shared = QStringLiteral("the original belongs to another user in a shared folder, which lets only its owner remove it");
        QTest::newRow("one") << QStringList{"meeting-notes.pdf"} << QStringList{shared}
                             << "“\u2068meeting-notes.pdf\u2069” couldn’t be taken into your inbox, so it stays where it was: " + shared + ".";
        QTest::newRow("several, one reason") << QStringList{"a.pdf", "b.pdf"} << QStringList{shared, shared}
                                             << "2 files couldn’t be taken into your inbox, so they stay where they were: " + shared + ".";
        QTest::newRow("several, reasons of their own")
            << QStringList{"a.pdf", "b.pdf"} << QStringList{shared, "a file of the same name is already in your inbox"}
            << "2 files couldn’t be taken into your inbox, so they stay where they were. “\u2068a.pdf\u2069”: " + shared + ".";
    }
    void filesNotTakenAreSaid()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, reasons);
        QFETCH(QString, said);
        DropIntake intake;
        intake.messageMs = 50;
        intake.tellNotTaken(names, reasons);
        QCOMPARE(intake.message(), said);
        QTRY_COMPARE(intake.message(), QString());
    }

    // The chat screen and the bug report take no window drops.
    void tabsThatTakeDrops_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<bool>("takes");
        QTest::newRow("chat") << "chat" << false;
        QTest::newRow("bug report") << "bugReport" << false;
        QTest::newRow("history") << "history" << true;
        QTest::newRow("dashboard") << "home" << true;
        QTest::newRow("projects") << "projects" << true;
    }
    void tabsThatTakeDrops()
    {
        QFETCH(QString, tab);
        DropIntake intake;
        QTEST(intake.acceptsOn(tab), "takes");
    }
};

QTEST_MAIN(TestWindowDrop)
#include "tst_windowdrop.moc"
