// The space-bar preview: what it reads of each kind of file (under the access
// rules, through descriptors that follow no link), its view model, and its
// own window drawn offscreen when no desktop previewer answers.

#include "../support/QuickItems.h"

#include "arrival/StructuredAnswer.h"
#include "core/Json.h"
#include "core/UserDefaults.h"
#include "files/AccessSettings.h"
#include "files/FilesFixture.h"
#include "support/TempHome.h"
#include "ui/design/NameDisplay.h"
#include "ui/answer/AnswerFiles.h"
#include "ui/answer/ReferencedFiles.h"
#include "ui/banner/NotificationWindow.h"
#include "ui/banner/QueueTrayModel.h"
#include "ui/banner/QuickLook.h"
#include "ui/design/SymbolImageProvider.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QScreen>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_AnswerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_BannerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ContentPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_DragCopyPlugin)

using namespace quimo;
using quimo::test::g_previous;
using quimo::test::g_warnings;
using quimo::test::recordWarnings;
using Kind = QuickLookContent::Kind;

namespace {

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The banner's panel in an engine of its own, and the preview its views
// reach (registered once the panel is made), asking no desktop previewer.
// Our own preview window, made in an engine with the application's views.
struct OwnPreview {
    QQmlEngine engine;
    QuickLook look;

    OwnPreview()
    {
        installDesignSystem(engine);
        installAnswerViews(engine);
        QQmlEngine::setContextForObject(&look, engine.rootContext());
        look.setPreviewerServiceForTesting(QString());
    }
};

struct PreviewingPanel {
    QQmlEngine engine;
    std::unique_ptr<NotificationWindow> window;
    QuickLook *look = nullptr;

    PreviewingPanel()
    {
        installDesignSystem(engine);
        installAnswerViews(engine);
        window = std::make_unique<NotificationWindow>(&engine);
    }
    // Shows `update` once the panel has slid in.
    bool show(const BannerUpdate &update)
    {
        window->updateBanner(update);
        if (!QTest::qWaitForWindowExposed(window->panel()) || !QTest::qWaitFor([&] { return window->hasFinishedSlideIn(); }))
            return false;
        look = engine.singletonInstance<QuickLook *>(qmlTypeId("Quimo.Banner", 1, 0, "QuickLook"));
        if (look)
            look->setPreviewerServiceForTesting(QString());
        return look != nullptr;
    }
};

// Space as the banner hears it: the key reaching its window, or what the
// grab delivers while another window is in front.
void pressSpace(NotificationWindow &window, bool fromAnywhere)
{
    if (fromAnywhere)
        window.spacePressed();
    else
        QTest::keyClick(window.panel(), Qt::Key_Space);
}

} // namespace

class TestQuickLook : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;
    QString docs;    // approved
    QString outside; // not approved

    QString D(const QString &rel) const { return docs + QLatin1Char('/') + rel; }
    void setContentReading(bool on) { UserDefaults::standard().setValue(AccessSettings::kContentAccess, on); }

private slots:
    void initTestCase()
    {
        g_previous = qInstallMessageHandler(recordWarnings);
        home = std::make_unique<test::TempHome>();
        // The preview takes paths exactly as they are on disk.
        const QString base = QFileInfo(home->home()).canonicalFilePath();
        docs = base + QStringLiteral("/Docs");
        outside = base + QStringLiteral("/Private");
        QDir().mkpath(docs);
        QDir().mkpath(outside);
        test::approve({docs});
        setContentReading(true);

        write(D("photo.png"), png(64, 48));
        {
            QPdfWriter pdf(D("letter.pdf"));
            QPainter painter(&pdf);
            painter.drawText(QPointF(100, 200), QStringLiteral("Dear reader"));
            for (int i = 0; i < 4; ++i)
                pdf.newPage(); // five pages: only the first few are drawn
        }
        write(D("notes.txt"), "Grüße\nline two\n");
        // A picture's name on text: what the bytes are decides, not the name.
        write(D("notes.jpg"), "plain words\n");
        write(D("blob.bin"), QByteArray("\x7f" "ELF\0\0\0\x01", 8) + QByteArray(100, '\0'));
        write(D("empty.txt"), QByteArray());
        // A two-byte letter cut by the end of what is read is still text.
        write(D("long.txt"), QByteArray(QuickLookReader::kTextBytes - 1, 'a') + "é" + QByteArray(10, 'b'));
        QVERIFY(QFile::link(D("notes.txt"), D("link.txt")));
        QDir().mkpath(D("Sub"));
        write(D("Sub/inner.txt"), "inner\n");
        QVERIFY(QFile::link(D("Sub"), D("LinkedSub")));
        write(outside + QStringLiteral("/secret.txt"), "secret\n");
        QVERIFY(QFile::link(outside + QStringLiteral("/secret.txt"), D("secret-link.txt")));
    }
    void init()
    {
        g_warnings.clear();
        setContentReading(true);
    }
    void cleanup() { QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(u'\n'))); }
    void cleanupTestCase()
    {
        qInstallMessageHandler(g_previous);
        home.reset();
    }

    // What is read of each kind of file, and which paths are refused.
    void read_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("images");
        QTest::addColumn<QString>("textStart");

        QTest::newRow("picture") << D("photo.png") << int(Kind::image) << 1 << QString();
        QTest::newRow("pdf: its first pages") << D("letter.pdf") << int(Kind::pages) << QuickLookReader::kMaxPages << QString();
        QTest::newRow("text") << D("notes.txt") << int(Kind::text) << 0 << QStringLiteral("Grüße\nline two");
        QTest::newRow("text under a picture's name") << D("notes.jpg") << int(Kind::text) << 0 << QStringLiteral("plain words");
        QTest::newRow("text cut inside a letter") << D("long.txt") << int(Kind::text) << 0 << QStringLiteral("aaaa");
        QTest::newRow("binary: facts only") << D("blob.bin") << int(Kind::info) << 0 << QString();
        QTest::newRow("empty file: facts only") << D("empty.txt") << int(Kind::info) << 0 << QString();
        QTest::newRow("folder: facts only") << D("Sub") << int(Kind::info) << 0 << QString();
        QTest::newRow("missing file") << D("gone.txt") << int(Kind::missing) << 0 << QString();
        QTest::newRow("symlink refused") << D("link.txt") << int(Kind::refused) << 0 << QString();
        QTest::newRow("link on the way refused") << D("LinkedSub/inner.txt") << int(Kind::refused) << 0 << QString();
        QTest::newRow("link out of the folders refused") << D("secret-link.txt") << int(Kind::refused) << 0 << QString();
        QTest::newRow("outside the approved folders") << outside + QStringLiteral("/secret.txt") << int(Kind::refused) << 0 << QString();
        QTest::newRow("missing outside: refused, not missing") << outside + QStringLiteral("/gone.txt") << int(Kind::refused) << 0 << QString();
        QTest::newRow("dot-dot out of the folders") << D("../Private/secret.txt") << int(Kind::refused) << 0 << QString();
        QTest::newRow("relative path") << QStringLiteral("Docs/notes.txt") << int(Kind::refused) << 0 << QString();
    }
    void read()
    {
        QFETCH(QString, path);
        QFETCH(int, kind);
        QFETCH(int, images);
        QFETCH(QString, textStart);
        const QuickLookContent content = QuickLookReader::read(path, QSize(400, 300));
        QCOMPARE(int(content.kind), kind);
        QCOMPARE(content.images.size(), images);
        for (const QImage &image : content.images)
            QVERIFY(image.width() <= 400 && image.height() <= 300);
        QVERIFY2(content.text.startsWith(textStart), qPrintable(content.text.left(40)));
        if (kind == int(Kind::refused)) {
            QVERIFY(content.text.isEmpty());
            QCOMPARE(content.size, 0); // nothing about the file leaks
        }
        if (kind == int(Kind::text) || kind == int(Kind::info) || kind == int(Kind::image)) {
            QCOMPARE(content.name, path.mid(path.lastIndexOf(u'/') + 1));
            QCOMPARE(content.size, QFileInfo(path).size());
            QVERIFY(content.modified.isValid());
        }
    }

    // With content reading off, a file inside the approved folders shows only its facts.
    void contentReadingOffShowsFacts()
    {
        setContentReading(false);
        for (const QString &name : {QStringLiteral("photo.png"), QStringLiteral("notes.txt"), QStringLiteral("letter.pdf")}) {
            const QuickLookContent content = QuickLookReader::read(D(name), QSize(400, 300));
            QCOMPARE(int(content.kind), int(Kind::info));
            QVERIFY(content.images.isEmpty());
            QVERIFY(content.text.isEmpty());
            QCOMPARE(content.size, QFileInfo(D(name)).size());
        }
    }

    // The view model reads off the main thread and keeps only the latest path.
    void modelKeepsLatestPath()
    {
        QuickLookModel model;
        model.setPath(D("letter.pdf"));
        QCOMPARE(model.state(), QStringLiteral("pending"));
        model.setPath(D("notes.txt"));
        QTRY_COMPARE(model.state(), QStringLiteral("text"));
        // A late result for the first path must not replace it: once the
        // reads are done, their answers are in the queue of this thread.
        AnswerFileAccess::pool().waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(model.state(), QStringLiteral("text"));
        QCOMPARE(model.text(), QStringLiteral("Grüße\nline two\n"));
        QCOMPARE(model.name(), QStringLiteral("notes.txt"));
        QVERIFY(!model.sizeText().isEmpty());
        QVERIFY(!model.modifiedText().isEmpty());
        QCOMPARE(model.iconSource(), QStringLiteral("image://fileicon/text/plain"));
    }

    // A text file's own lines in the window: a control in them shows as the
    // name display shows it, and reorders nothing.
    void textShowsControlsEscaped()
    {
        const QString path = D("bill.txt");
        write(path, "Pay bill\xE2\x80\xAEtxt.exe\x1B[2J\nby Friday\n");
        OwnPreview own;
        QuickLook &look = own.look;
        QVERIFY(look.toggle(path));
        QTRY_COMPARE(look.model()->state(), QStringLiteral("text"));
        QQuickItem *shown = nullptr;
        QTRY_VERIFY((shown = test::itemsNamed(look.window(), QStringLiteral("previewText")).value(0)));
        QCOMPARE(shown->property("text").toString(), QStringLiteral("Pay bill\\u202Etxt.exe\\x1B[2J\nby Friday\n"));
        QVERIFY(look.toggle(path));
        QFile::remove(path);
    }

    // Our own window, when the desktop previewer does not answer: Space on the
    // same file closes it, another file replaces what it shows, a refused
    // path opens nothing.
    void ownWindow_data()
    {
        QTest::addColumn<QString>("service");
        QTest::newRow("no previewer asked") << QString();
        QTest::newRow("previewer not on the bus") << QStringLiteral("org.quimo.test.NoPreviewer");
    }
    void ownWindow()
    {
        QFETCH(QString, service);
        QQmlEngine engine;
        installDesignSystem(engine);
        installAnswerViews(engine);
        QuickLook look;
        QQmlEngine::setContextForObject(&look, engine.rootContext());
        look.setPreviewerServiceForTesting(service);

        QVERIFY(!look.toggle(D("link.txt")));
        QVERIFY(!look.toggle(outside + QStringLiteral("/secret.txt")));
        QVERIFY(!look.shown());

        QVERIFY(look.toggle(D("photo.png")));
        QTRY_VERIFY(look.shown());
        QCOMPARE(look.shownPath(), D("photo.png"));
        QTRY_COMPARE(look.model()->state(), QStringLiteral("image"));
        const QList<QQuickItem *> images = test::itemsNamed(look.window(), QStringLiteral("previewImage"));
        QCOMPARE(images.size(), 1);
        // Wholly on the screen it opened on.
        QQuickWindow *window = look.window();
        QVERIFY(window->screen());
        QVERIFY2(window->screen()->availableGeometry().contains(window->geometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(window->x()).arg(window->y()).arg(window->width()).arg(window->height())));

        QVERIFY(look.toggle(D("blob.bin")));
        QTRY_COMPARE(look.shownPath(), D("blob.bin"));
        QTRY_COMPARE(look.model()->state(), QStringLiteral("info"));
        const QList<QQuickItem *> facts = test::itemsNamed(look.window(), QStringLiteral("factsName"));
        QCOMPARE(facts.size(), 1);
        QCOMPARE(facts.first()->property("text").toString(), NameDisplay::text(QStringLiteral("blob.bin")));

        QVERIFY(look.toggle(D("blob.bin")));
        QVERIFY(!look.shown());
        QVERIFY(look.shownPath().isEmpty());
    }

    // The preview window lies wholly on the screen it opens on, centred in
    // the screen's free area, smaller where that area is small.
    void placedOnItsScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("placed");
        QTest::newRow("roomy screen") << QRect(0, 0, 1920, 1080) << QRect(600, 260, 720, 560);
        QTest::newRow("1000 px high, a panel on top") << QRect(0, 32, 1600, 968) << QRect(440, 236, 720, 560);
        QTest::newRow("second screen to the right") << QRect(1920, 0, 1280, 1000) << QRect(2200, 220, 720, 560);
        QTest::newRow("small screen: smaller window") << QRect(0, 0, 700, 500) << QRect(20, 20, 660, 460);
    }
    void placedOnItsScreen()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, placed);
        const QRect got = QuickLook::placedWithin(available, QSize(720, 560));
        QCOMPARE(got, placed);
        QVERIFY(available.contains(got));
    }

    // The preview's facts give a file's size as the Stash gives it, in
    // decimal units and with "byte" for one.
    void sizeReadsAsTheStashReadsIt_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one byte") << 1 << "1 byte";
        QTest::newRow("two bytes") << 2 << "2 bytes";
        QTest::newRow("1500 bytes") << 1500 << "2 KB";
        QTest::newRow("2.5 million bytes") << 2'500'000 << "2.5 MB";
    }
    void sizeReadsAsTheStashReadsIt()
    {
        QFETCH(int, bytes);
        QFETCH(QString, shown);
        // Bytes that are no text: the preview shows the file's facts.
        const QString path = D(QStringLiteral("size-%1.bin").arg(bytes));
        write(path, QByteArray(bytes, '\0'));
        OwnPreview own;
        QuickLook &look = own.look;
        QVERIFY(look.toggle(path));
        QTRY_COMPARE(look.model()->state(), QStringLiteral("info"));
        QList<QQuickItem *> details;
        QTRY_VERIFY(!(details = test::itemsNamed(look.window(), QStringLiteral("factsDetail"))).isEmpty());
        QCOMPARE(details.first()->property("text").toString().split(u'\n').first(), shown);
        QVERIFY(look.toggle(path));
        QFile::remove(path);
    }

    // A name too long for the preview is cut in the middle, so that both its
    // ends show, and is drawn within the window; a short one shows whole. The
    // window's title shows it through the name display too.
    void nameIsDrawnWithinTheWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("cut");
        QTest::newRow("long") << QStringLiteral("Quarterly-report-%1-final.bin").arg(QString(180, u'x')) << true;
        QTest::newRow("short") << QStringLiteral("blob.bin") << false;
        QTest::newRow("direction control") << QStringLiteral("invoice\u202Efdp.exe") << false;
    }
    void nameIsDrawnWithinTheWindow()
    {
        QFETCH(QString, name);
        QFETCH(bool, cut);
        const QString path = D(name);
        write(path, QByteArray(64, '\0')); // no text: the preview shows the file's facts
        OwnPreview own;
        QuickLook &look = own.look;
        QVERIFY(look.toggle(path));
        QTRY_COMPARE(look.model()->state(), QStringLiteral("info"));
        QQuickItem *shown = nullptr;
        QTRY_VERIFY((shown = test::itemsNamed(look.window(), QStringLiteral("factsName")).value(0)));
        QVERIFY(QTest::qWaitForWindowExposed(look.window()));
        const QString text = shown->property("text").toString();
        QCOMPARE(text.contains(QChar(0x2026)), cut);
        if (cut)
            QVERIFY2(text.startsWith(QChar(0x2068) + name.left(10)) && text.endsWith(name.right(10) + QChar(0x2069)), qPrintable(text));
        else
            QCOMPARE(text, NameDisplay::text(name));
        QCOMPARE(look.window()->title(), NameDisplay::text(name));
        const qreal drawn = shown->property("contentWidth").toReal();
        const qreal left = shown->mapToScene(QPointF((shown->width() - drawn) / 2, 0)).x();
        QVERIFY2(left >= 0 && left + drawn <= look.window()->width(),
                 qPrintable(QStringLiteral("%1 + %2 in %3").arg(left).arg(drawn).arg(look.window()->width())));
        test::saveScreenshot(look.window(), QStringLiteral("quicklook-name-") + QTest::currentDataTag());
        QVERIFY(look.toggle(path));
        QFile::remove(path);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Space over a waiting file in the banner's tray previews that file, and
    // Space again (now in the preview) closes it; with no row under the
    // pointer it does nothing.
    void spaceOnAWaitingRow()
    {
        PreviewingPanel panel;
        NotificationWindow &window = *panel.window;
        ArrivalQueueRow photo{QUuid::createUuid(), QStringLiteral("photo.png"), QStringLiteral("png"), false, {}, {}};
        photo.sourceURL = QUrl::fromLocalFile(D("photo.png"));
        ArrivalQueueRow unplaced{QUuid::createUuid(), QStringLiteral("soon.txt"), QStringLiteral("txt"), true, {}, {}};
        window.updateQueue({photo, unplaced}, std::nullopt);
        BannerUpdate update;
        update.state = BannerState::processing{QStringLiteral("a.pdf"), QStringLiteral("pdf"), {}};
        QVERIFY(panel.show(update));
        QuickLook *look = panel.look;

        QTest::keyClick(window.panel(), Qt::Key_Space); // nothing under the pointer
        QVERIFY(!look->shown());

        const QList<QQuickItem *> rows = test::itemsNamed(window.panel(), QStringLiteral("queueRow"));
        QCOMPARE(rows.size(), 2);
        const auto pathOf = [](QQuickItem *row) { return row->property("row").toMap().value("path").toString(); };
        QCOMPARE(pathOf(rows.at(0)), D("photo.png"));
        QCOMPARE(pathOf(rows.at(1)), QString()); // a row without a file on disk previews nothing
        const QPointF over = rows.at(0)->mapToScene(QPointF(rows.at(0)->width() / 2, rows.at(0)->height() / 2));
        QTest::mouseMove(window.panel(), over.toPoint());
        QTRY_COMPARE(window.tray()->hoveredPath(), D("photo.png"));
        QTest::keyClick(window.panel(), Qt::Key_Space);
        QTRY_VERIFY(look->shown());
        QCOMPARE(look->shownPath(), D("photo.png"));
        QTest::keyClick(look->window(), Qt::Key_Space); // the preview took the keyboard: Space there closes it
        QVERIFY(!look->shown());

        window.updateQueue({unplaced}, std::nullopt); // the hovered row went
        QTRY_COMPARE(window.tray()->hoveredPath(), QString());
    }

    // Space over a file a hotkey answer names previews it, and Space again
    // closes it: the key reaching the banner, or through the grab from
    // whichever window is in front (the banner takes Space only while such a
    // row is under the pointer). A row without a place, or whose move was put
    // back, previews nothing and gives Space back.
    void spaceOnAReferencedFile_data()
    {
        QTest::addColumn<bool>("fromAnywhere");
        QTest::newRow("key to the banner") << false;
        QTest::newRow("another window in front") << true;
    }
    void spaceOnAReferencedFile()
    {
        QFETCH(bool, fromAnywhere);
        PreviewingPanel panel;
        NotificationWindow &window = *panel.window;
        QList<bool> grabs;
        window.spaceGrab = [&](bool on) { grabs << on; };
        ReferencedFileItem photo{QUuid::createUuid(), ReferencedFileKind::moved, QStringLiteral("photo.png"), {}, {}, {}, {}, {}};
        photo.moved = MovedFile{QStringLiteral("photo.png"), QStringLiteral("~/Downloads"), docs, {}, QUuid::createUuid()};
        const ReferencedFileItem gone{QUuid::createUuid(), ReferencedFileKind::found, QStringLiteral("gone.txt"), {}, {}, {}, {}, {}};
        BannerUpdate update;
        update.state = BannerState::hotkeyResponse{QStringLiteral("q"), QStringLiteral("v"), nullptr};
        update.callbacks.referencedFiles = {photo, gone};
        update.callbacks.onResolveReferencedFileURL = [&](const ReferencedFileItem &item) -> std::optional<QUrl> {
            if (item.id == photo.id)
                return QUrl::fromLocalFile(D(QStringLiteral("photo.png")));
            return std::nullopt;
        };
        update.callbacks.onUndoReferencedFile = [](ReferencedFileItem) -> QCoro::Task<bool> { co_return true; };
        QVERIFY(panel.show(update));
        QuickLook *look = panel.look;
        const auto press = [&] { pressSpace(window, fromAnywhere); };
        const auto rowOf = [&](const QString &name) -> QQuickItem * {
            for (QQuickItem *row : test::itemsNamed(window.panel(), QStringLiteral("referencedFileRow")))
                if (row->property("item").toMap().value("name").toString() == name)
                    return row;
            return nullptr;
        };
        QTRY_VERIFY(rowOf(QStringLiteral("photo.png"))
                    && !rowOf(QStringLiteral("photo.png"))->property("item").toMap().value("resolvedPath").toString().isEmpty());
        const auto hover = [&](const QString &name) {
            QQuickItem *row = rowOf(name);
            QVERIFY(row);
            const QPoint over = row->mapToScene(QPointF(row->width() / 3, row->height() / 2)).toPoint();
            QTest::mouseMove(window.panel(), over + QPoint(0, 1)); // a move, wherever the pointer was
            QTest::mouseMove(window.panel(), over);
            QTRY_VERIFY(rowOf(name)->property("hovered").toBool());
        };
        QVERIFY(grabs.isEmpty());

        hover(QStringLiteral("photo.png"));
        QTRY_COMPARE(grabs, QList<bool>{true});
        press();
        QTRY_VERIFY(look->shown());
        QCOMPARE(look->shownPath(), D("photo.png"));
        if (fromAnywhere)
            press();
        else
            QTest::keyClick(look->window(), Qt::Key_Space); // the preview took the keyboard
        QTRY_VERIFY(!look->shown());

        hover(QStringLiteral("gone.txt")); // no place on disk: nothing to preview
        QTRY_COMPARE(grabs, (QList<bool>{true, false}));
        press();
        QVERIFY(!look->shown());

        // Put back, the file is no longer the answer's to preview.
        hover(QStringLiteral("photo.png"));
        QTRY_COMPARE(grabs, (QList<bool>{true, false, true}));
        QQuickItem *undo = nullptr;
        for (QQuickItem *button : test::itemsNamed(window.panel(), QStringLiteral("undoButton")))
            undo = button; // the only row that can be put back
        QVERIFY(undo);
        QTest::mouseClick(window.panel(), Qt::LeftButton, {}, undo->mapToScene(QPointF(undo->width() / 2, undo->height() / 2)).toPoint());
        QTRY_VERIFY(rowOf(QStringLiteral("photo.png"))->property("item").toMap().value("undone").toBool());
        QTRY_COMPARE(grabs, (QList<bool>{true, false, true, false}));
        press();
        QVERIFY(!look->shown());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Space over a file of a hotkey answer (its rows, its hero) previews that
    // file, and Space again closes it: the key reaching the banner, or through
    // the grab from whichever window is in front, as for a referenced file.
    // The banner gives Space back when the pointer leaves the file.
    void spaceOnAnAnswerFile_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("fromAnywhere");
        const QStringList one{QStringLiteral("photo.png")};
        const QStringList two{QStringLiteral("notes.txt"), QStringLiteral("photo.png")};
        QTest::newRow("hero, another window in front") << one << "fileHero" << true;
        QTest::newRow("rows, another window in front") << two << "fileRow" << true;
        QTest::newRow("rows, key to the banner") << two << "fileRow" << false;
    }
    void spaceOnAnAnswerFile()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, item);
        QFETCH(bool, fromAnywhere);
        PreviewingPanel panel;
        NotificationWindow &window = *panel.window;
        QList<bool> grabs;
        window.spaceGrab = [&](bool on) { grabs << on; };
        json listed = json::array();
        for (const QString &name : files)
            listed.push_back({{"path", D(name).toStdString()}});
        auto decoded = QuimoResponse::fromJson({{"voice", "v"}, {"presentation", {{"mode", "files"}, {"files", listed}}}});
        QVERIFY(decoded);
        BannerUpdate update;
        update.state = BannerState::hotkeyResponse{QStringLiteral("q"), QStringLiteral("v"),
                                                   std::make_shared<const StructuredAnswer>(StructuredAnswer{*decoded})};
        QVERIFY(panel.show(update));
        QuickLook *look = panel.look;
        const auto press = [&] { pressSpace(window, fromAnywhere); };
        QQuickItem *target = nullptr;
        QTRY_VERIFY(!test::itemsNamed(window.panel(), item).isEmpty());
        for (QQuickItem *candidate : test::itemsNamed(window.panel(), item))
            if (candidate->property("entry").toMap().value("path").toString() == D("photo.png"))
                target = candidate;
        QVERIFY(target);
        QVERIFY(grabs.isEmpty());

        const QPoint over = target->mapToScene(QPointF(target->width() / 3, target->height() / 2)).toPoint();
        QTest::mouseMove(window.panel(), over + QPoint(0, 1)); // a move, wherever the pointer was
        QTest::mouseMove(window.panel(), over);
        QTRY_VERIFY(target->property("hovered").toBool());
        QTRY_COMPARE(grabs, QList<bool>{true});
        press();
        QTRY_VERIFY(look->shown());
        QCOMPARE(look->shownPath(), D("photo.png"));
        press(); // once only, though the banner hears it in two ways
        QTRY_VERIFY(!look->shown());

        // The pointer off the file: Space is given back and previews nothing.
        QTest::mouseMove(window.panel(), QPoint(1, 1));
        QTRY_VERIFY(!target->property("hovered").toBool());
        QTRY_COMPARE(grabs, (QList<bool>{true, false}));
        press();
        QVERIFY(!look->shown());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The banner drawn again while the pointer rests on a file's row (the
    // same answer drawn again, another row's move put back): the row is
    // still the hovered one, with its look and controls, and Space still
    // previews its file, until the pointer leaves it.
    void hoverOutlivesARedraw_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("undoOther"); // else the same answer is drawn again
        QTest::newRow("a file the answer names, the answer drawn again") << "referencedFileRow" << false;
        QTest::newRow("a file the answer names, another row put back") << "referencedFileRow" << true;
        QTest::newRow("a row of the answer, the answer drawn again") << "fileRow" << false;
    }
    void hoverOutlivesARedraw()
    {
        QFETCH(QString, item);
        QFETCH(bool, undoOther);
        PreviewingPanel panel;
        NotificationWindow &window = *panel.window;
        json listed = json::array({{{"path", D("notes.txt").toStdString()}}, {{"path", D("photo.png").toStdString()}}});
        auto decoded = QuimoResponse::fromJson({{"voice", "v"}, {"presentation", {{"mode", "files"}, {"files", listed}}}});
        QVERIFY(decoded);
        ReferencedFileItem notes{QUuid::createUuid(), ReferencedFileKind::moved, QStringLiteral("notes.txt"), {}, {}, {}, {}, {}};
        notes.moved = MovedFile{QStringLiteral("notes.txt"), QStringLiteral("~/Downloads"), docs, {}, QUuid::createUuid()};
        ReferencedFileItem photo{QUuid::createUuid(), ReferencedFileKind::found, QStringLiteral("photo.png"), {}, {}, {}, {}, {}};
        BannerUpdate update;
        update.state = BannerState::hotkeyResponse{QStringLiteral("q"), QStringLiteral("v"),
                                                   std::make_shared<const StructuredAnswer>(StructuredAnswer{*decoded})};
        update.callbacks.referencedFiles = {photo, notes}; // the row put back below, so that it moves no other
        update.callbacks.onResolveReferencedFileURL = [&](const ReferencedFileItem &file) -> std::optional<QUrl> {
            return QUrl::fromLocalFile(D(file.displayName));
        };
        // A put-back that ends when told to.
        QObject undoEnds;
        update.callbacks.onUndoReferencedFile = [&](ReferencedFileItem) -> QCoro::Task<bool> {
            co_await qCoro(&undoEnds, &QObject::objectNameChanged);
            co_return true;
        };
        QVERIFY(panel.show(update));
        // The row of a file, as drawn now.
        const auto rowOf = [&](const QString &name) -> QQuickItem * {
            for (QQuickItem *candidate : test::itemsNamed(window.panel(), item)) {
                const QVariantMap map = candidate->property(item == QLatin1String("fileRow") ? "entry" : "item").toMap();
                if (map.value(QStringLiteral("path")).toString() == D(name) || map.value(QStringLiteral("resolvedPath")).toString() == D(name))
                    return candidate;
            }
            return nullptr;
        };
        const auto row = [&] { return rowOf(QStringLiteral("photo.png")); };
        QTRY_VERIFY(row() && rowOf(QStringLiteral("notes.txt")));
        if (undoOther) {
            QQuickItem *undo = rowOf(QStringLiteral("notes.txt"))->findChild<QQuickItem *>(QStringLiteral("undoButton"));
            QVERIFY(undo && undo->isVisible());
            QTest::mouseClick(window.panel(), Qt::LeftButton, {}, undo->mapToScene(QPointF(undo->width() / 2, undo->height() / 2)).toPoint());
            QTRY_VERIFY(rowOf(QStringLiteral("notes.txt"))->property("item").toMap().value("pending").toBool());
        }
        // The pointer moved onto the row where it is drawn now (the card
        // settles as the files' places come in).
        const auto sceneRect = [](const QQuickItem *item) { return item->mapRectToScene(QRectF(QPointF(), item->size())); };
        QPoint pointer;
        const auto aimed = [&] {
            const QRectF place = sceneRect(row());
            pointer = QPointF(place.left() + place.width() / 3, place.center().y()).toPoint();
            QTest::mouseMove(window.panel(), pointer);
            return row()->property("hovered").toBool();
        };
        QTest::mouseMove(window.panel(), QPoint(1, 1));
        QTRY_VERIFY(aimed());
        QTRY_COMPARE(window.hoveredFile(), D("photo.png"));
        QQuickItem *first = row();
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        test::saveScreenshot(window.panel(), QStringLiteral("hover before a redraw, ") + tag);

        // The pointer rests meanwhile.
        if (undoOther) {
            undoEnds.setObjectName(QStringLiteral("put back"));
            QTRY_VERIFY(rowOf(QStringLiteral("notes.txt"))->property("item").toMap().value("undone").toBool());
        } else {
            window.updateBanner(update);
        }
        QTRY_VERIFY(row()->property("hovered").toBool());
        QVERIFY(sceneRect(row()).contains(pointer)); // still under the pointer, which has not moved
        QCOMPARE(row() != first, undoOther); // drawn anew, or drawn as it was
        QCOMPARE(window.hoveredFile(), D("photo.png"));
        test::saveScreenshot(window.panel(), QStringLiteral("hover after a redraw, ") + tag);
        QTest::keyClick(window.panel(), Qt::Key_Space);
        QTRY_VERIFY(panel.look->shown());
        QCOMPARE(panel.look->shownPath(), D("photo.png"));
        QTest::keyClick(panel.look->window(), Qt::Key_Space);
        QTRY_VERIFY(!panel.look->shown());

        // Left, it is hovered no longer.
        QTest::mouseMove(window.panel(), QPoint(1, 1));
        QTRY_VERIFY(!row()->property("hovered").toBool());
        QTRY_COMPARE(window.hoveredFile(), QString());
    }
};

QTEST_MAIN(TestQuickLook)
#include "tst_quicklook.moc"
