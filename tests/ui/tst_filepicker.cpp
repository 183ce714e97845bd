// The application's one chooser: each mode opens Qt's file dialog with its
// title, label and filters in the home folder or the last folder chosen;
// what is accepted comes back as file URLs, a cancel as nothing; and without
// a widget application it says why instead of crashing.

#include "support/TempHome.h"

#include "ui/design/FilePicker.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QSignalSpy>
#include <QTest>

using namespace quimo;
using namespace quimo::test;

namespace {

// Returns the first visible file dialog, or null while there is none, which lets callers poll it
// until the dialog shows. Hidden ones are skipped because a closed dialog may exist until it is
// deleted.
QFileDialog *openDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Each visible file dialog adds one, as true counts as 1. openDialog stops at the first match and
// so could not reveal a second.
int openDialogs()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += qobject_cast<QFileDialog *>(widget) && widget->isVisible();
    return count;
}

} // namespace

class TestFilePicker : public QObject
{
    Q_OBJECT

private slots:
    // The last folder is shared by all pickers, not kept in one of them. Clearing it before each
    // test and each row makes every one start from the home folder.
    void init() { FilePicker::forget(); }

    void choosesInEachMode_data()
    {
        QTest::addColumn<FilePicker::Mode>("mode");
        QTest::addColumn<QStringList>("picked");       // below the home
        QTest::addColumn<QString>("nextStart");        // below the home
        QTest::addColumn<int>("dialogMode");
        // A chosen folder becomes the next start itself. For chosen files, as in the rows below,
        // it is the folder that holds them: Pictures/shot.png gives Pictures.
        QTest::newRow("a folder") << FilePicker::Mode::Folder << QStringList{"Documents/Taxes"} << "Documents/Taxes"
                                  << int(QFileDialog::Directory);
        QTest::newRow("a file") << FilePicker::Mode::File << QStringList{"Pictures/shot.png"} << "Pictures"
                                << int(QFileDialog::ExistingFile);
        QTest::newRow("files") << FilePicker::Mode::Files << QStringList{"Pictures/shot.png", "Pictures/b.txt"} << "Pictures"
                               << int(QFileDialog::ExistingFiles);
    }
    void choosesInEachMode()
    {
        QFETCH(FilePicker::Mode, mode);
        QFETCH(QStringList, picked);
        QFETCH(QString, nextStart);
        QFETCH(int, dialogMode);
        TempHome home;
        const QString h = home.home();
        QVERIFY(QDir().mkpath(h + "/Documents/Taxes"));
        home.writeFile("Pictures/shot.png", "png");
        home.writeFile("Pictures/b.txt", "b");
        // Started somewhere else, as D-Bus activation starts it in "/".
        const QString before = QDir::currentPath();
        QDir::setCurrent(QStringLiteral("/"));
        // A failed check returns from the function at once, so the guard is what puts the working
        // folder back in that case too.
        const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });

        FilePicker picker;
        picker.setTitle(QStringLiteral("Pick something"));
        picker.setAcceptLabel(QStringLiteral("Take"));
        picker.setMode(mode);
        picker.setNameFilters({QStringLiteral("All files (*)")});
        QSignalSpy chosen(&picker, &FilePicker::chosen);
        picker.open();
        QVERIFY(picker.isOpen());
        QFileDialog *dialog = nullptr;
        // The assignment is repeated on each try while events are processed, so the pointer is set
        // as soon as the dialog is visible.
        QTRY_VERIFY((dialog = openDialog()));
        QCOMPARE(int(dialog->fileMode()), dialogMode);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Pick something"));
        QCOMPARE(dialog->labelText(QFileDialog::Accept), QStringLiteral("Take"));
        // Canonical paths are compared because the temporary home may be reached through a link.
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(h).canonicalPath());
        QVERIFY(dialog->testOption(QFileDialog::ReadOnly));

        // A second press while it is open opens no second dialog.
        picker.open();
        QCOMPARE(openDialogs(), 1);

        QStringList absolute;
        for (const QString &p : picked)
            absolute << h + u'/' + p;
        if (mode == FilePicker::Mode::Files) {
            // Several names typed into the name field, as the dialog quotes them.
            dialog->setDirectory(h + QStringLiteral("/Pictures"));
            dialog->selectFile(QStringLiteral("\"shot.png\" \"b.txt\""));
        } else {
            dialog->selectFile(absolute.constFirst());
        }
        // QFileDialog makes accept() protected, so the call goes through the public one of
        // QDialog.
        static_cast<QDialog *>(dialog)->accept(); // virtual: the file dialog's own
        QTRY_COMPARE(chosen.size(), 1);
        QStringList got;
        for (const QUrl &url : chosen.first().first().value<QList<QUrl>>())
            got << url.toLocalFile();
        // Both lists are sorted because the order in which the dialog returns files is not part of
        // the check: shot.png and b.txt become b.txt and shot.png on both sides.
        got.sort();
        absolute.sort();
        QCOMPARE(got, absolute);
        QVERIFY(!picker.isOpen());
        QVERIFY(picker.error().isEmpty());
        // Accepting has stored the new start. For the two files it is Pictures below the home.
        QCOMPARE(FilePicker::startFolder(), h + u'/' + nextStart);
    }

    void cancelChoosesNothingAndKeepsTheStart()
    {
        TempHome home;
        const QString h = home.home();
        QVERIFY(QDir().mkpath(h + "/Music"));
        // A start other than the home, so the later checks can tell "kept" from "reset".
        FilePicker::remember(h + "/Music", FilePicker::Mode::Folder);
        FilePicker picker;
        QSignalSpy chosen(&picker, &FilePicker::chosen);
        QSignalSpy cancelled(&picker, &FilePicker::cancelled);
        picker.open();
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog()));
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(h + "/Music").canonicalPath());
        dialog->reject();
        // Waits for the cancel first. Only after it has arrived does an empty chosen list show
        // that nothing was chosen.
        QTRY_COMPARE(cancelled.size(), 1);
        QCOMPARE(chosen.size(), 0);
        QCOMPARE(FilePicker::startFolder(), h + "/Music");
    }

    // Nothing is forgotten between the two calls, so the different answers show that startFolder
    // checks on each call whether the remembered folder still exists.
    void aRemovedLastFolderFallsBackToTheHome()
    {
        TempHome home;
        const QString gone = home.home() + QStringLiteral("/Old");
        QVERIFY(QDir().mkpath(gone));
        FilePicker::remember(gone, FilePicker::Mode::Folder);
        QCOMPARE(FilePicker::startFolder(), gone);
        QVERIFY(QDir(gone).removeRecursively());
        QCOMPARE(FilePicker::startFolder(), QDir::homePath());
    }

    // The screen that asked went away while the dialog was open.
    void pickerGoneBeforeTheAnswer()
    {
        TempHome home;
        auto picker = std::make_unique<FilePicker>();
        picker->setMode(FilePicker::Mode::Folder);
        picker->open();
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog()));
        // The dialog is still used after this, so it has to outlive its picker, and its answer
        // must not reach the destroyed object.
        picker.reset();
        dialog->selectFile(home.home());
        static_cast<QDialog *>(dialog)->accept(); // virtual: the file dialog's own
        QTRY_COMPARE(openDialogs(), 0);
    }
};

// Without a widget application no dialog can be made: the screen gets the
// reason and nothing else happens.
class TestFilePickerWithoutWidgets : public QObject
{
    Q_OBJECT

private slots:
    void saysWhyItCannotOpen()
    {
        FilePicker picker;
        QSignalSpy chosen(&picker, &FilePicker::chosen);
        QSignalSpy error(&picker, &FilePicker::errorChanged);
        picker.open();
        // Waits, since the error may be reported only after open() has returned.
        QTRY_COMPARE(error.size(), 1);
        QCOMPARE(picker.error(), FilePicker::unavailableText());
        QVERIFY(!picker.isOpen());
        QCOMPARE(chosen.size(), 0);
    }
};

// Runs both test classes in one process and returns the sum of their failures, so zero means that
// both passed.
static int runBoth(int argc, char *argv[])
{
    int failures = 0;
    {
        // Qt allows one application object at a time. The inner block destroys this one, which has
        // no widget support, before the QApplication for the second class is made.
        QGuiApplication app(argc, argv);
        TestFilePickerWithoutWidgets withoutWidgets;
        failures += QTest::qExec(&withoutWidgets, argc, argv);
    }
    QApplication app(argc, argv);
    TestFilePicker picker;
    failures += QTest::qExec(&picker, argc, argv);
    return failures;
}
QUIMO_TEST_GROUP_MAIN(runBoth)

#include "tst_filepicker.moc"
