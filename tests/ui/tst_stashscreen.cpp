#include "../files/FilesFixture.h"
#include "ScreenWindow.h"
#include "support/QuickItems.h"
#include "core/FileName.h"
#include "core/FileSizeText.h"
#include "ui/design/NameDisplay.h"
#include "support/TempHome.h"

#include "arrival/EngineDoors.h"
#include "core/UserDefaults.h"
#include "files/AccessSettings.h"
#include "files/StashManager.h"
#include "files/StashWatcher.h"
#include "files/StoreFileServices.h"
#include "model/ContainerFactory.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/StashEntry.h"
#include "store/DataStore.h"
#include "ui/answer/AnswerFiles.h"
#include "ui/answer/FilePreview.h"
#include "ui/design/ScreenLog.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/stash/StashListModel.h"
#include "ui/stash/StashListing.h"
#include "ui/stash/StashRecords.h"

#include <algorithm>
#include <optional>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QSemaphore>
#include <QThreadPool>
#include <QScopeGuard>
#include <QThread>
#include <QTest>

#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_StashPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_BannerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ContentPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_AnswerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_DragCopyPlugin)

using namespace quimo;
using namespace quimo::test;
namespace S = quimo::StashListing;

namespace {

const char kHarness[] = R"(
    import QtQuick
    import QtQuick.Window
    import Quimo.Stash
    Window {
        id: w
        required property StashScreenServices services
        width: 900; height: 640; visible: true; color: "#161618"
        StashScreen { anchors.fill: parent; services: w.services }
    })";

// The screen made hidden, as a window may keep it ready before its tab is shown.
const char kHiddenHarness[] = R"(
    import QtQuick
    import QtQuick.Window
    import Quimo.Stash
    Window {
        id: w
        required property StashScreenServices services
        width: 900; height: 640; visible: true; color: "#161618"
        StashScreen { objectName: "kept"; anchors.fill: parent; visible: false; services: w.services }
    })";

// Records a sort hand-off and lets it end at once.
class RecordingStashDoor final : public StashDoor
{
public:
    QStringList sorted;
    void stashFromInbox(const DetectedFile &, StashDone) override {}
    QCoro::Task<void> handleStashFileAndWait(DetectedFile file) override
    {
        sorted << file.path();
        co_return;
    }
};

} // namespace

class TestStashScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    QString h;
    QString stash;
    std::shared_ptr<ModelContainer> m_container;
    StashScreenServices m_services;
    RecordingStashDoor m_door;
    int m_life = 7;

    std::vector<StashEntry> records()
    {
        auto reader = std::move(*m_container->makeContext());
        return *reader->fetch<StashEntry>();
    }

    // A file stashed the way the banner does it, with its record.
    QString stashed(const QString &name, const QByteArray &bytes, int lifeDays = 7)
    {
        const QString source = touch(h + "/Downloads/" + name, bytes);
        const auto moved = StashManager::stashFile(source);
        [&] { QVERIFY(moved); }();
        DataStore store(m_container);
        QCoro::waitFor(store.createStashEntry(name, QFileInfo(name).suffix(), bytes.size(), source, moved->destination, lifeDays,
                                              std::nullopt, moved->identity));
        return moved->destination;
    }

    std::unique_ptr<StashListModel> shownModel()
    {
        auto model = std::make_unique<StashListModel>();
        model->setServices(&m_services);
        return model;
    }

    // The screen shown in `mode` ("grid" or "list"); `window` null when it
    // did not show.
    std::unique_ptr<QObject> shownIn(const QString &mode, QQmlEngine &engine, QQuickWindow *&window)
    {
        UserDefaults::standard().setValue(QStringLiteral("quimo.stash.viewMode"), mode);
        return showScreen(engine, kHarness, &m_services, &window);
    }
    // The object name of a file's name on its card or row in `mode`.
    static QString nameOnItem(const QString &mode)
    {
        return mode == "grid" ? QStringLiteral("stashCardName") : QStringLiteral("stashRowName");
    }

    // The screen shown in `mode` once it holds its one stashed file: that
    // file's card or row, null when it did not come.
    QQuickItem *shownItem(const QString &mode, QQmlEngine &engine, std::unique_ptr<QObject> &root, QQuickWindow *&window)
    {
        root = shownIn(mode, engine, window);
        if (!window)
            return nullptr;
        const QString name = nameOnItem(mode);
        if (!QTest::qWaitFor([&] { return itemsNamed(window, name).size() == 1; }))
            return nullptr;
        return itemsNamed(window, name).front();
    }

    // The names on the shown cards or rows (`item` names which), sorted.
    static QStringList shownNames(QQuickWindow *window, const QString &item)
    {
        QStringList names;
        for (QQuickItem *shown : itemsNamed(window, item))
            names << shown->property("name").toString();
        names.sort();
        return names;
    }

    // Waits for the named step of the model to end; false when it failed.
    static bool finished(QSignalSpy &spy, const QString &action)
    {
        std::optional<bool> succeeded;
        const auto ended = [&] {
            for (const auto &call : std::as_const(spy))
                if (call.at(0).toString() == action) {
                    succeeded = call.at(1).toBool();
                    return true;
                }
            return false;
        };
        if (!QTest::qWaitFor(ended, 5000)) {
            qWarning() << "no end of" << action;
            return false;
        }
        return *succeeded;
    }


private slots:
    void initTestCase() { g_previous = qInstallMessageHandler(recordWarnings); }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        h = m_home->home();
        stash = h + "/Stash";
        mkdirs(h + "/Downloads");
        StashManager::setStashDirectoryForTesting(stash);
        mkdirs(stash);
        approve({"~/Downloads"});
        StoreFileServices::install();
        m_container = ContainerFactory::makeContainer(m_home->path() + "/test.store");
        m_services.container = m_container;
        m_services.stashDoor = &m_door;
        m_life = 7;
        m_services.stashLifeDays = [this] { return m_life; };
        m_services.setStashLifeDays = [this](int d) { m_life = d; };
        m_door.sorted.clear();
        g_warnings.clear();
    }
    void cleanup()
    {
        StashManager::setStashDirectoryForTesting(std::nullopt);
        m_container.reset();
        m_home.reset();
    }

    // ---- order and texts -------------------------------------------------------

    void order_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("records"); // name|stashedMinutesAgo|expiresInHours|size|source ("-" none)
        QTest::addColumn<QString>("expected");
        QTest::newRow("recent, ties keep their order")
            << "recent" << QStringList{"a|10|1|1|-", "b|5|1|1|-", "c|10|1|1|-"} << "b,a,c";
        QTest::newRow("expiring soonest first") << "expiring" << QStringList{"a|1|30|1|-", "b|1|2|1|-", "c|1|10|1|-"} << "b,c,a";
        QTest::newRow("an unknown stored key reads as recent")
            << "oldest" << QStringList{"a|10|1|1|-", "b|5|1|1|-"} << "b,a";
        QTest::newRow("name, letter case ignored, equal names keep their order")
            << "name" << QStringList{"report.pdf|1|1|1|-", "b.txt|1|1|1|-", "Report.pdf|1|1|1|-"}
            << "b.txt,report.pdf,Report.pdf";
        QTest::newRow("size, equal sizes keep their order")
            << "size" << QStringList{"a|1|1|5|-", "b|1|1|9|-", "c|1|1|5|-"} << "b,a,c";
        QTest::newRow("source: with a source first, A to Z")
            << "source" << QStringList{"w|1|1|1|beta", "x|1|1|1|-", "y|1|1|1|alpha", "z|1|1|1|"} << "y,w,x,z";
    }
    void order()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, records);
        QFETCH(QString, expected);
        const Instant now = Instant::now();
        std::vector<S::Item> items;
        for (const QString &spec : records) {
            const QStringList p = spec.split(u'|');
            items.push_back({p[0], p[3].toLongLong(), now.addSeconds(-p[1].toLongLong() * 60), now.addSeconds(p[2].toLongLong() * 3600),
                             p[4] == "-" ? std::nullopt : std::optional<QString>(p[4])});
        }
        QStringList names;
        for (int i : S::order(items, S::sortKeyFromRaw(key)))
            names << items[size_t(i)].filename;
        QCOMPARE(names.join(u','), expected);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("age 59 s") << "age" << qint64(59) << "just now";
        QTest::newRow("age 60 s") << "age" << qint64(60) << "1m ago";
        QTest::newRow("age 3600 s") << "age" << qint64(3600) << "1h ago";
        QTest::newRow("age 2 d") << "age" << qint64(2 * 86400 + 5) << "2d ago";
        QTest::newRow("expired") << "left" << qint64(-1) << "expired";
        QTest::newRow("under an hour") << "left" << qint64(3599) << "<1h left";
        QTest::newRow("5 h") << "left" << qint64(5 * 3600 + 10) << "5h left";
        QTest::newRow("2 d 4 h") << "left" << qint64(2 * 86400 + 4 * 3600) << "2d 4h left";
        QTest::newRow("3 d") << "left" << qint64(3 * 86400 + 100) << "3d left";
        QTest::newRow("red under a day") << "color" << qint64(86399) << "#F87171";
        QTest::newRow("red when expired") << "color" << qint64(-10) << "#F87171";
        QTest::newRow("amber under three days") << "color" << qint64(259199) << "#FBBF24";
        QTest::newRow("plain later") << "color" << qint64(259200) << "";
        QTest::newRow("0 files") << "count" << qint64(0) << "0 files";
        QTest::newRow("1 file") << "count" << qint64(1) << "1 file";
        QTest::newRow("2 files") << "count" << qint64(2) << "2 files";
        QTest::newRow("life 14 shows 7") << "life" << qint64(14) << "7";
        QTest::newRow("life 30") << "life" << qint64(30) << "30";
    }
    void texts()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        const Instant now = Instant::now();
        QString got;
        if (kind == "age")
            got = S::stashedAgo(now.addSeconds(-seconds), now);
        else if (kind == "left")
            got = S::expiryLabel(now.addSeconds(seconds), now);
        else if (kind == "color")
            got = S::expiryColor(now.addSeconds(seconds), now);
        else if (kind == "count")
            got = S::countLine(int(seconds));
        else
            got = QString::number(S::lifeChoice(int(seconds)));
        QCOMPARE(got, expected);
    }

    void sizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << qint64(0) << "0 bytes";
        QTest::newRow("one byte") << qint64(1) << "1 byte";
        QTest::newRow("two bytes") << qint64(2) << "2 bytes";
        QTest::newRow("999 bytes") << qint64(999) << "999 bytes";
        QTest::newRow("a thousand is a kilobyte") << qint64(1000) << "1 KB";
        QTest::newRow("kilobytes are whole") << qint64(12'499) << "12 KB";
        QTest::newRow("rounds half up") << qint64(1500) << "2 KB";
        QTest::newRow("999.4 KB") << qint64(999'499) << "999 KB";
        QTest::newRow("999.5 KB is a megabyte") << qint64(999'500) << "1 MB";
        QTest::newRow("megabytes to a tenth") << qint64(2'500'000) << "2.5 MB";
        QTest::newRow("a whole gigabyte") << qint64(1'000'000'000) << "1 GB";
        QTest::newRow("999.96 MB is a gigabyte") << qint64(999'960'000) << "1 GB";
        QTest::newRow("gigabytes to a tenth") << qint64(1'234'567'890) << "1.2 GB";
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "9.2 EB";
    }
    void sizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(FileSizeText::text(bytes), expected);
    }

    // ---- the preview of a card -------------------------------------------------------

    void previewKind_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("kind");
        QTest::newRow("png") << "png" << "image";
        QTest::newRow("upper case") << "PNG" << "image";
        QTest::newRow("mixed case pdf") << "Pdf" << "image";
        QTest::newRow("heic") << "heic" << "image";
        QTest::newRow("md") << "Md" << "text";
        QTest::newRow("yml") << "yml" << "text";
        QTest::newRow("command") << "command" << "text";
        QTest::newRow("plist") << "plist" << "text";
        for (const char *outside : {"tif", "htm", "svg", "heif", "markdown", "ini", "", "docx"})
            QTest::newRow(outside) << QString::fromLatin1(outside) << "none";
    }
    void previewKind()
    {
        QFETCH(QString, extension);
        QFETCH(QString, kind);
        QCOMPARE(FilePreview::stashKindFor(extension), kind);
    }

    void previewText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ten lines give six")
            << QByteArray("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n") << "1\n2\n3\n4\n5\n6";
        QTest::newRow("two lines") << QByteArray("one\ntwo") << "one\ntwo";
        QTest::newRow("CR LF: each a break of its own") << QByteArray("a\r\nb\r\nc\r\nd\r\n") << "a\n\nb\n\nc";
        QTest::newRow("the other breaks") << QByteArray("a\x0B" "b\x0C" "c\xC2\x85" "d\xE2\x80\xA8" "e\xE2\x80\xA9" "f\ng")
                                          << "a\nb\nc\nd\ne\nf";
        QTest::newRow("blank lines first are trimmed") << QByteArray("\n\n  hello\n") << "hello";
        QTest::newRow("six blank lines first") << QByteArray("\n\n\n\n\n\nhello") << QString();
        // 1,023 bytes of text, then a three-byte character cut after its first byte.
        QTest::newRow("a character cut at the limit") << QByteArray(1023, 'a') + QByteArray("\xE2\x82\xAC") << QString();
        QTest::newRow("a whole character at the limit stays")
            << QByteArray(1021, 'a') + QByteArray("\xE2\x82\xAC") << QString(1021, u'a') + QChar(0x20AC);
        QTest::newRow("not UTF-8") << QByteArray("caf\xE9 cr\xE8me") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void previewText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        const auto note = AnswerFileAccess::stashTarget(touch(stash + "/note.txt", bytes));
        QVERIFY(note);
        QCOMPARE(FilePreview::readStashText(*note), expected);
    }

    // What a stashed file's preview comes to: its lines or its picture only
    // for a file of the stash folder itself, never through a link out of it
    // nor for a file elsewhere, however readable; a kind without a view of
    // its own at once. A path set after another owns the preview.
    void stashPreviewState_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("a text of the stash") << "Stash/notes.txt" << "txt" << "text" << "Meeting notes";
        QTest::newRow("a picture of the stash") << "Stash/photo.png" << "png" << "image" << QString();
        QTest::newRow("a text outside the stash") << "Downloads/notes.txt" << "txt" << "none" << QString();
        QTest::newRow("a link out of the stash") << "Stash/link.txt" << "txt" << "none" << QString();
        QTest::newRow("a kind without a view") << "Stash/archive.zip" << "zip" << "none" << QString();
        QTest::newRow("an empty text") << "Stash/empty.txt" << "txt" << "none" << QString();
    }
    void stashPreviewState()
    {
        QFETCH(QString, file);
        QFETCH(QString, extension);
        QFETCH(QString, state);
        QFETCH(QString, text);
        for (const char *name : {"Stash/notes.txt", "Stash/photo.png", "Downloads/notes.txt", "Stash/archive.zip"})
            touch(h + '/' + QString::fromLatin1(name), "Meeting notes");
        touch(h + "/Stash/empty.txt", "");
        QVERIFY(QFile::link(touch(h + "/Downloads/other.txt", "Elsewhere"), h + "/Stash/link.txt"));
        FilePreview preview;
        preview.setStash(true);
        preview.setExtension(QStringLiteral("txt"));
        preview.setPath(h + "/Stash/notes.txt");
        // Overtaken before its answer came: only the later one shows.
        preview.setExtension(extension);
        preview.setPath(h + '/' + file);
        QTRY_VERIFY(preview.state() != QLatin1String("pending"));
        QCOMPARE(preview.state(), state);
        QCOMPARE(preview.text(), text);
        // Every answer in, the first path's too: the later one still shows.
        AnswerFileAccess::pool().waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(preview.state(), state);
        QCOMPARE(preview.text(), text);
    }

    void extendDays_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("days"); // 0: refused
        QTest::newRow("7") << "7" << qint64(7);
        QTest::newRow("+3") << "+3" << qint64(3);
        QTest::newRow("999999") << "999999" << qint64(999999);
        QTest::newRow("beyond a 32-bit count") << "5000000000" << qint64(5000000000);
        for (const char *refused : {"", "0", "-2", " 5", "5 ", "2.5", "abc", "+", "99999999999999999999"})
            QTest::newRow(refused[0] ? refused : "empty") << QString::fromLatin1(refused) << qint64(0);
    }
    void extendDays()
    {
        QFETCH(QString, text);
        QFETCH(qint64, days);
        QCOMPARE(S::extendDays(text).value_or(0), days);
    }

    // With content reading off (as it starts), a card still previews its
    // stashed text and picture; a control in the file's lines shows as the
    // name display shows it, and reorders nothing.
    void cardsPreviewWithoutContentReading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("lines") << QByteArray("Meeting notes\n- agenda") << QStringLiteral("Meeting notes\n- agenda");
        QTest::newRow("a direction override and a terminal escape")
            << QByteArray("Pay bill\xE2\x80\xAEtxt.exe\x1B[2J\nby Friday") << QStringLiteral("Pay bill\\u202Etxt.exe\\x1B[2J\nby Friday");
    }
    void cardsPreviewWithoutContentReading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        UserDefaults::standard().setValue(AccessSettings::kContentAccess, false);
        stashed("notes.txt", bytes);
        QQmlEngine engine;
        std::unique_ptr<QObject> root;
        QQuickWindow *window = nullptr;
        QVERIFY(shownItem("grid", engine, root, window));
        QTRY_COMPARE(itemsNamed(window, QStringLiteral("stashPreviewText")).size(), 1);
        QCOMPARE(itemsNamed(window, QStringLiteral("stashPreviewText")).front()->property("text").toString(), shown);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Extend opens "Add days" inside the window, reading 7 each time it
    // opens; Add takes a whole number of days and closes, anything else
    // leaves it open as typed.
    void addDays_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("card") << "grid";
        QTest::newRow("list row") << "list";
    }
    void addDays()
    {
        QFETCH(QString, mode);
        stashed("notes.txt", "Meeting notes");
        const Instant before = records().front().expiresAt();
        QQmlEngine engine;
        std::unique_ptr<QObject> root;
        QQuickWindow *window = nullptr;
        QQuickItem *item = shownItem(mode, engine, root, window);
        QVERIFY(item);
        const auto click = [&](QQuickItem *target) {
            QTest::mouseClick(window, Qt::LeftButton, {}, target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        };
        const auto open = [&]() -> QQuickItem * {
            QTest::mouseMove(window, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
            if (!QTest::qWaitFor([&] { return itemsNamed(window, QStringLiteral("stashExtend")).size() == 1; }))
                return nullptr;
            QQuickItem *extend = itemsNamed(window, QStringLiteral("stashExtend")).front();
            if (!QTest::qWaitFor([&] { return extend->opacity() * extend->parentItem()->opacity() > 0.99; }))
                return nullptr;
            click(extend);
            if (!QTest::qWaitFor([&] { return itemsNamed(window, QStringLiteral("stashExtendDays")).size() == 1; }))
                return nullptr;
            return itemsNamed(window, QStringLiteral("stashExtendDays")).front();
        };
        QQuickItem *days = open();
        QVERIFY(days);
        QCOMPARE(days->property("text").toString(), QStringLiteral("7"));
        // The whole popover, its Add button too, lies inside the window.
        QQuickItem *add = itemsNamed(window, QStringLiteral("stashExtendAdd")).value(0);
        QVERIFY(add);
        QTRY_VERIFY(add->width() > 0);
        const QRectF addBox = add->mapRectToScene(QRectF(0, 0, add->width(), add->height()));
        QVERIFY2(QRectF(0, 0, window->width(), window->height()).contains(addBox),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(addBox.x()).arg(addBox.y()).arg(addBox.width()).arg(addBox.height())));

        // Refused: stays open as typed, nothing extended.
        days->setProperty("text", QStringLiteral("2.5"));
        click(add);
        QVERIFY(add->isVisible());
        QCOMPARE(days->property("text").toString(), QStringLiteral("2.5"));
        // Dismissed with 12 typed, opened again: 7.
        days->setProperty("text", QStringLiteral("12"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!add->isVisible());
        days = open();
        QVERIFY(days);
        QCOMPARE(days->property("text").toString(), QStringLiteral("7"));
        days->setProperty("text", QStringLiteral("9999"));
        add = itemsNamed(window, QStringLiteral("stashExtendAdd")).value(0);
        QVERIFY(add);
        click(add);
        QTRY_VERIFY(!add->isVisible());
        QTRY_VERIFY(records().front().expiresAt() > before.addSeconds(9998LL * 86400));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // ---- the folder and the records in step -------------------------------------

    void filesAddedBehindQuimosBackAreAdopted()
    {
        touch(stash + "/loose.pdf", "loose");
        touch(stash + "/Reports/q3.pdf", "q3");
        touch(stash + "/.hidden.txt", "h");
        touch(stash + "/.cache/inside.txt", "h");
        auto model = shownModel();
        QTRY_COMPARE_WITH_TIMEOUT(model->count(), 2, 10000);
        QStringList names;
        for (const StashEntry &e : records())
            names << e.filename();
        names.sort();
        QCOMPARE(names, (QStringList{"Reports/q3.pdf", "loose.pdf"}));
        // Shown by its own name only.
        QStringList shown;
        for (int i = 0; i < model->count(); ++i)
            shown << model->data(model->index(i), StashListModel::FilenameRole).toString();
        QVERIFY(shown.contains("q3.pdf"));
        QCOMPARE(model->countLine(), QStringLiteral("2 files"));
    }

    // A name that is not UTF-8 is taken in like any other (so it expires),
    // its record naming the very file, and is shown with the byte escaped.
    void fileNamedInAnotherEncodingIsAdopted()
    {
        const QByteArray raw = QFile::encodeName(stash) + "/caf\xE9.pdf";
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        touch(stash + "/plain.pdf", "p");
        auto model = shownModel();
        QTRY_COMPARE_WITH_TIMEOUT(model->count(), 2, 10000);
        QStringList paths;
        for (const StashEntry &e : records())
            paths << e.stashPath();
        QVERIFY(paths.contains(FileName::decode(raw)));
        QStringList shown;
        for (int i = 0; i < model->count(); ++i)
            shown << NameDisplay::text(model->data(model->index(i), StashListModel::FilenameRole).toString());
        QVERIFY2(shown.contains(NameDisplay::text(FileName::decode("caf\xE9.pdf"))), qPrintable(shown.join(u' ')));
        QVERIFY(NameDisplay::text(FileName::decode("caf\xE9.pdf")).contains(QStringLiteral("caf\\xE9.pdf")));
        // Checked against the disk, the record stands: the file is found by its bytes.
        QSignalSpy finished(model.get(), &StashListModel::actionFinished);
        const auto finishedAs = [&](const QString &action) {
            for (const QVariantList &args : finished)
                if (args.at(0).toString() == action)
                    return std::optional<bool>(args.at(1).toBool());
            return std::optional<bool>();
        };
        model->cleanRemovedFromDisk();
        QTRY_VERIFY(finishedAs(QStringLiteral("clean")));
        QCOMPARE(records().size(), size_t(2));
        // And it leaves for the Trash the way an expired file does.
        int row = 0;
        while (model->data(model->index(row), StashListModel::StashPathRole).toString() != FileName::decode(raw))
            ++row;
        model->trash(row);
        QTRY_VERIFY(finishedAs(QStringLiteral("trash")));
        QCOMPARE(finishedAs(QStringLiteral("trash")), std::optional<bool>(true));
        struct stat st {};
        QCOMPARE(::lstat(raw.constData(), &st), -1);
        const QByteArray inTrash = qgetenv("XDG_DATA_HOME") + "/Trash/files/caf\xE9.pdf";
        QCOMPARE(::lstat(inTrash.constData(), &st), 0);
        QTRY_COMPARE(model->count(), 1);
    }

    // A file deleted from the folder or moved out of it outside Quimo (in the
    // file manager) leaves the screen shown, told by the folder's watcher;
    // its record stays, so the file put back shows again.
    void fileTakenAwayOutsideLeavesTheShownScreen_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("card, deleted") << "grid" << true;
        QTest::newRow("card, moved away") << "grid" << false;
        QTest::newRow("list row, deleted") << "list" << true;
    }
    void fileTakenAwayOutsideLeavesTheShownScreen()
    {
        QFETCH(QString, mode);
        QFETCH(bool, deleted);
        stashed("kept.pdf", "kept");
        const QString path = stashed("gone.pdf", "bytes");
        StashWatcher watcher;
        watcher.start();
        QTRY_VERIFY(watcher.isWatching());
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = shownIn(mode, engine, window);
        QVERIFY(window);
        const QString name = nameOnItem(mode);
        QTRY_COMPARE(shownNames(window, name), (QStringList{"gone.pdf", "kept.pdf"}));
        const QString away = h + "/Elsewhere/gone.pdf";
        QDir().mkpath(h + "/Elsewhere");
        QVERIFY(deleted ? QFile::remove(path) : QFile::rename(path, away));
        QTRY_COMPARE(shownNames(window, name), QStringList{"kept.pdf"});
        QCOMPARE(records().size(), size_t(2));
        if (deleted)
            return;
        QVERIFY(QFile::rename(away, path));
        QTRY_COMPARE(shownNames(window, name), (QStringList{"gone.pdf", "kept.pdf"}));
    }

    void removedFilesLeaveOnlyWhenSortedAway_data()
    {
        QTest::addColumn<bool>("sortedAway");
        QTest::newRow("moved by a journalled sort") << true;
        QTest::newRow("removed by someone else") << false;
    }
    void removedFilesLeaveOnlyWhenSortedAway()
    {
        QFETCH(bool, sortedAway);
        const QString path = stashed("gone.pdf", "bytes");
        auto model = shownModel();
        QTRY_COMPARE(model->count(), 1);
        QVERIFY(QFile::remove(path));
        if (sortedAway) {
            HistoryEntry::Init init;
            init.id = QUuid::createUuid();
            init.filename = "gone.pdf";
            init.sourcePath = stash;
            init.destinationPath = h + "/Work";
            init.ruleType = QStringLiteral("chat_transaction");
            init.timestamp = Instant::now().addSeconds(5);
            auto writer = std::move(*m_container->makeContext());
            writer->insert(HistoryEntry(init));
            QVERIFY(writer->save());
        }
        QSignalSpy steps(model.get(), &StashListModel::actionFinished);
        model->cleanRemovedFromDisk();
        QVERIFY(finished(steps, "clean"));
        QTRY_COMPARE(int(records().size()), sortedAway ? 0 : 1);
    }

    // ---- what the first read shows ------------------------------------------------

    // The list and the history's open trash records are read apart: the
    // first read shows both together, the stashed file and whether a trash
    // left open asks for attention.
    void openTrashAsksForAttention_data()
    {
        QTest::addColumn<QString>("ruleType"); // empty: no history record
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("attention");
        QTest::newRow("no history") << QString() << false << false;
        QTest::newRow("a trash left open") << "stash_trash" << true << true;
        QTest::newRow("a trash that ended") << "stash_trash" << false << false;
        QTest::newRow("another rule's open move") << "extension" << true << false;
    }
    void openTrashAsksForAttention()
    {
        QFETCH(QString, ruleType);
        QFETCH(bool, pending);
        QFETCH(bool, attention);
        stashed("kept.txt", "notes");
        if (!ruleType.isEmpty()) {
            HistoryEntry::Init init;
            init.id = QUuid::createUuid();
            init.filename = "earlier.txt";
            init.fileExtension = "txt";
            init.sourcePath = stash + "/earlier.txt";
            init.destinationPath = h + "/.local/share/Trash/files/earlier.txt";
            init.ruleType = ruleType;
            init.isPending = pending;
            init.timestamp = Instant::now();
            auto writer = std::move(*m_container->makeContext());
            writer->insert(HistoryEntry(init));
            QVERIFY(writer->save());
        }
        // The first read may be in before the model is handed back (a
        // worker that finished first is not waited for): wait for the state.
        auto model = shownModel();
        QTRY_VERIFY(model->ready());
        QCOMPARE(model->count(), 1);
        QCOMPARE(model->data(model->index(0), StashListModel::FilenameRole).toString(), QStringLiteral("kept.txt"));
        QCOMPARE(model->needsAttention(), attention);
    }

    // Records read ahead follow the store while no screen is shown: a screen
    // made after a change opens on the change at once, without a read of
    // its own, and follows the changes made while it is shown.
    // A file stashed while a read of the open-trash count alone is on its
    // way, a read that ends before the one the file brings begins: the file
    // is still read, not taken as read by the count's end.
    void aChangeSavedDuringAReadIsReadToo()
    {
        stashed("first.txt", "one");
        StashRecords records(m_container);
        QSignalSpy updated(&records, &StashRecords::updated);
        records.start();
        // A read whose workers end before it awaits them ends within start().
        QVERIFY(!updated.isEmpty() || updated.wait());
        const Instant now = Instant::now();
        {
            // A history save: the count alone is read again, and ends first.
            HistoryEntry::Init init;
            init.id = QUuid::createUuid();
            init.filename = "sorted.txt";
            init.sourcePath = h + "/Downloads/sorted.txt";
            init.destinationPath = h + "/Documents/sorted.txt";
            init.timestamp = now;
            auto writer = std::move(*m_container->makeContext());
            writer->insert(HistoryEntry(init));
            QVERIFY(writer->save());
        }
        QCoreApplication::processEvents(); // the count's read begins
        QThreadPool::globalInstance()->waitForDone(); // and its end is on its way
        {
            const QString path = touch(stash + "/second.txt", "two");
            auto writer = std::move(*m_container->makeContext());
            writer->insert(StashEntry(QUuid::createUuid(), "second.txt", "txt", 3, QString(), path, now, now.addDays(7), std::nullopt));
            QVERIFY(writer->save());
        }
        QTRY_COMPARE(records.current()->entries.size(), size_t(2));
    }

    void recordsReadAheadStayCurrent_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("attention");
        QTest::newRow("a file stashed") << "stash" << QStringList{"first.txt", "second.txt"} << false;
        QTest::newRow("a record gone") << "remove" << QStringList{} << false;
        QTest::newRow("a trash left open") << "openTrash" << QStringList{"first.txt"} << true;
        QTest::newRow("the order changed") << "order" << QStringList{"first.txt"} << false;
    }
    void recordsReadAheadStayCurrent()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, shown);
        QFETCH(bool, attention);
        UserDefaults::standard().setValue(QStringLiteral("quimo.stash.sortKey"), QStringLiteral("name"));
        const QString first = stashed("first.txt", "one");
        StashRecords records(m_container);
        QSignalSpy updated(&records, &StashRecords::updated);
        records.start();
        // A read whose workers end before it awaits them ends within start().
        QVERIFY(!updated.isEmpty() || updated.wait());
        QCOMPARE(records.current()->entries.size(), size_t(1));
        const auto names = [&] {
            QStringList out;
            for (int i : records.current()->order)
                out << records.current()->entries[size_t(i)].filename;
            return out;
        };
        // The change, made while no screen is shown, and the read it brings.
        updated.clear();
        if (change == "stash") {
            stashed("second.txt", "two");
        } else if (change == "remove") {
            // Sorted away: the file and its record gone.
            QVERIFY(QFile::remove(first));
            auto writer = std::move(*m_container->makeContext());
            auto all = writer->fetch<StashEntry>();
            QVERIFY(all);
            for (const StashEntry &e : *all)
                writer->remove(e);
            QVERIFY(writer->save());
        } else if (change == "openTrash") {
            HistoryEntry::Init init;
            init.id = QUuid::createUuid();
            init.filename = "earlier.txt";
            init.sourcePath = stash + "/earlier.txt";
            init.destinationPath = h + "/.local/share/Trash/files/earlier.txt";
            init.ruleType = QStringLiteral("stash_trash");
            init.isPending = true;
            init.timestamp = Instant::now();
            auto writer = std::move(*m_container->makeContext());
            writer->insert(HistoryEntry(init));
            QVERIFY(writer->save());
        } else {
            UserDefaults::standard().setValue(QStringLiteral("quimo.stash.sortKey"), QStringLiteral("recent"));
        }
        // A stash waits for its record in an event loop of its own, in which
        // the read the save brings may already have arrived.
        QVERIFY(!updated.isEmpty() || updated.wait());
        QCOMPARE(names(), shown);
        QCOMPARE(records.current()->openTrashRows > 0, attention);

        // A screen made now shows the records as they are, at once.
        m_services.records = &records;
        const auto handedBack = qScopeGuard([&] { m_services.records = nullptr; });
        auto model = shownModel();
        QVERIFY(model->ready());
        QStringList listed;
        for (int i = 0; i < model->count(); ++i)
            listed << model->data(model->index(i), StashListModel::FilenameRole).toString();
        QCOMPARE(listed, shown);
        QCOMPARE(model->needsAttention(), attention);

        // And it follows what is saved while it is shown.
        stashed("third.txt", "three");
        QTRY_COMPARE(model->count(), int(shown.size()) + 1);
    }

    // A stashed file is in the folder a moment before its record is written,
    // and a screen shown meanwhile adopts it as a file found without one: the
    // record written then becomes that file's one record, with its origin,
    // and the screen shows the file once.
    void aFileAdoptedBeforeItsRecordIsShownOnce()
    {
        stashed("first.txt", "one");
        auto model = shownModel();
        QTRY_COMPARE(model->count(), 1);
        const QString source = touch(h + "/Downloads/third.txt", "three");
        const auto moved = StashManager::stashFile(source);
        QVERIFY(moved);
        model->syncDiskToDatabase();
        QTRY_COMPARE(model->count(), 2);
        const auto adopted = [&] {
            for (const StashEntry &e : records())
                if (e.stashPath() == moved->destination)
                    return e.id();
            return QUuid();
        }();
        QVERIFY(!adopted.isNull());

        DataStore store(m_container);
        QVERIFY(QCoro::waitFor(store.createStashEntry("third.txt", "txt", 5, h + "/Downloads", moved->destination, 7,
                                                      QStringLiteral("example.com"), moved->identity)));
        const auto all = records();
        QCOMPARE(all.size(), size_t(2));
        const auto third = std::find_if(all.begin(), all.end(), [&](const StashEntry &e) { return e.stashPath() == moved->destination; });
        QVERIFY(third != all.end());
        QCOMPARE(third->id(), adopted);
        QCOMPARE(third->originalPath(), h + "/Downloads");
        QCOMPARE(third->sourceDomain(), std::optional<QString>(QStringLiteral("example.com")));
        const auto sources = [&] {
            QStringList out;
            for (int i = 0; i < model->count(); ++i)
                out << model->data(model->index(i), StashListModel::FilenameRole).toString() + u'|'
                        + model->data(model->index(i), StashListModel::SourceDomainRole).toString();
            out.sort();
            return out;
        };
        QTRY_COMPARE(sources(), (QStringList{"first.txt|", "third.txt|example.com"}));
    }

    // ---- each action, end to end --------------------------------------------------

    void actions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("extend") << "extend";
        QTest::newRow("trash") << "trash";
        QTest::newRow("trash of a file replaced behind Quimo's back") << "trashReplaced";
        QTest::newRow("sort") << "sort";
        QTest::newRow("sort of a file removed meanwhile") << "sortGone";
    }
    void actions()
    {
        QFETCH(QString, action);
        const QString path = stashed("item.pdf", "original");
        const Instant expiresBefore = records().front().expiresAt();
        auto model = shownModel();
        QTRY_COMPARE(model->count(), 1);
        QSignalSpy steps(model.get(), &StashListModel::actionFinished);
        if (action == "extend") {
            model->extend(0, 3);
            QVERIFY(finished(steps, "extend"));
            QCOMPARE(records().front().expiresAt(), expiresBefore.addSeconds(3 * 86400));
        } else if (action == "trash") {
            model->trash(0);
            QVERIFY(finished(steps, "trash"));
            QVERIFY(!QFileInfo::exists(path));
            QVERIFY(QFileInfo::exists(h + "/.local/share/Trash/files/item.pdf"));
            QVERIFY(records().empty());
            // The list reads the store again after the action's last save,
            // which may be after the action says it is done.
            QTRY_VERIFY(!model->needsAttention());
        } else if (action == "trashReplaced") {
            QVERIFY(QFile::remove(path));
            touch(path, "someone else's");
            model->trash(0);
            finished(steps, "trash");
            // The replacement is never thrown away.
            QFile kept(path);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray("someone else's"));
            QVERIFY(!QFileInfo::exists(h + "/.local/share/Trash/files/item.pdf"));
        } else if (action == "sort") {
            model->sortItem(0);
            QVERIFY(finished(steps, "sort"));
            QCOMPARE(m_door.sorted, QStringList{path});
            QCOMPARE(records().size(), size_t(1)); // the file stayed: its record too
        } else {
            QVERIFY(QFile::remove(path));
            model->sortItem(0);
            QVERIFY(!finished(steps, "sort"));
            QVERIFY(m_door.sorted.isEmpty());
            QVERIFY(model->needsAttention());
        }
    }

    void settingsAreKept()
    {
        UserDefaults::standard().setValue(QStringLiteral("quimo.stash.sortKey"), QStringLiteral("oldest"));
        UserDefaults::standard().setValue(QStringLiteral("quimo.stash.viewMode"), QStringLiteral("table"));
        m_life = 14;
        auto model = shownModel();
        QCOMPARE(model->sortKey(), QStringLiteral("recent"));
        QCOMPARE(model->sortHelp(), QStringLiteral("Sort: Recently Stashed"));
        QCOMPARE(model->viewMode(), QStringLiteral("grid"));
        QCOMPARE(model->lifeDays(), 7);
        QCOMPARE(m_life, 14);
        model->setLifeDays(3);
        QCOMPARE(m_life, 3);
        QCOMPARE(UserDefaults::standard().stringValue(QStringLiteral("quimo.stash.sortKey")), QStringLiteral("oldest"));
    }

    // The settings are made on the first click on the gear: the folder and
    // the life of new files, chosen there, are the services'.
    void settingsComeWithTheGear()
    {
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = showScreen(engine, kHarness, &m_services, &window);
        QVERIFY(window);
        QQuickItem *gear = itemsNamed(window, QStringLiteral("stashGear")).value(0);
        QVERIFY(gear);
        QVERIFY(itemsNamed(window, QStringLiteral("stashFolder"), false).isEmpty());
        QTest::mouseClick(window, Qt::LeftButton, {}, gear->mapToScene(QPointF(gear->width() / 2, gear->height() / 2)).toPoint());
        QTRY_COMPARE(itemsNamed(window, QStringLiteral("stashFolder")).size(), 1);
        QCOMPARE(itemsNamed(window, QStringLiteral("stashFolder")).front()->property("text").toString(),
                 NameDisplay::text(QString(stash).replace(QDir::homePath(), QStringLiteral("~"))));
        QQuickItem *month = itemsNamed(window, QStringLiteral("stashLife30")).value(0);
        QVERIFY(month);
        QTRY_VERIFY(month->opacity() > 0);
        // Under the choices, inside the header that clips them, what they change.
        QQuickItem *caption = itemsNamed(window, QStringLiteral("stashLifeCaption")).value(0);
        QVERIFY(caption);
        QCOMPARE(caption->property("text").toString(), QStringLiteral("Applies to future files only"));
        QQuickItem *header = gear->parentItem();
        const QRectF shown = caption->mapRectToItem(header, QRectF(0, 0, caption->width(), caption->height()));
        QVERIFY2(QRectF(0, 0, header->width(), header->height()).contains(shown), "the caption is cut off");
        QVERIFY(shown.top() >= month->mapRectToItem(header, QRectF(0, 0, month->width(), month->height())).bottom());
        shootScreen(window, QStringLiteral("stash-settings"));
        QTest::mouseClick(window, Qt::LeftButton, {}, month->mapToScene(QPointF(month->width() / 2, month->height() / 2)).toPoint());
        QCOMPARE(m_life, 30);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The layout's tabs show their symbols, not words, and a click on each
    // lays the files out its way; the size reads as a file manager's does.
    void layoutTabsShowTheirSymbols()
    {
        stashed("note.txt", "x");
        QQmlEngine engine;
        std::unique_ptr<QObject> root;
        QQuickWindow *window = nullptr;
        QVERIFY(shownItem("grid", engine, root, window));
        const QStringList modes{QStringLiteral("Grid"), QStringLiteral("List")};
        const QStringList symbols{QStringLiteral("square.grid.2x2"), QStringLiteral("list.bullet")};
        for (int i = 0; i < modes.size(); ++i) {
            QQuickItem *tab = itemsNamed(window, "stashMode" + modes[i]).value(0);
            QVERIFY(tab);
            // A symbol and no words (beside it only the keyboard's road, which
            // draws its ring alone).
            QQuickItem *symbol = nullptr;
            for (QQuickItem *drawn : tab->childItems()) {
                QVERIFY(!drawn->inherits("QQuickText"));
                if (drawn->objectName() == QLatin1String("stashModeSymbol"))
                    symbol = drawn;
            }
            QVERIFY(symbol);
            QCOMPARE(symbol->property("name").toString(), symbols[i]);
            // The symbol is one of the bundled drawings, so it shows.
            QVERIFY(symbol->isVisible());
            QVERIFY(!symbol->property("file").toString().isEmpty());
        }
        QCOMPARE(itemsNamed(window, QStringLiteral("stashCardSize")).value(0)->property("text").toString(), QStringLiteral("1 byte"));
        shootScreen(window, QStringLiteral("stash-grid"));

        const auto click = [&](const QString &mode) {
            QQuickItem *tab = itemsNamed(window, "stashMode" + mode).value(0);
            QTest::mouseClick(window, Qt::LeftButton, {}, tab->mapToScene(QPointF(tab->width() / 2, tab->height() / 2)).toPoint());
        };
        click(QStringLiteral("List"));
        QTRY_COMPARE(itemsNamed(window, QStringLiteral("stashRowName")).size(), 1);
        QTRY_VERIFY(itemsNamed(window, QStringLiteral("stashCardName")).isEmpty());
        QCOMPARE(itemsNamed(window, QStringLiteral("stashRowSize")).value(0)->property("text").toString(), QStringLiteral("1 byte"));
        QCOMPARE(UserDefaults::standard().stringValue(QStringLiteral("quimo.stash.viewMode")), QStringLiteral("list"));
        shootScreen(window, QStringLiteral("stash-list"));
        click(QStringLiteral("Grid"));
        QTRY_COMPARE(itemsNamed(window, QStringLiteral("stashCardName")).size(), 1);
        QCOMPARE(UserDefaults::standard().stringValue(QStringLiteral("quimo.stash.viewMode")), QStringLiteral("grid"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The sort menu is made on the first click on its button, opens under
    // it wholly inside the window at any size the main window takes (its
    // smallest included), and the order chosen there is the list's and is
    // kept.
    void sortMenuChoosesTheOrder_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("a roomy window") << QSize(1100, 700);
        QTest::newRow("the main window at its smallest") << QSize(700, 520);
        QTest::newRow("a narrow window") << QSize(480, 520);
    }
    void sortMenuChoosesTheOrder()
    {
        QFETCH(QSize, size);
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = showScreen(engine, kHarness, &m_services, &window);
        QVERIFY(window);
        window->resize(size);
        QTRY_COMPARE(window->contentItem()->size(), QSizeF(size));
        auto *model = window->findChild<QObject *>(QStringLiteral("stashModel"));
        QVERIFY(model);
        QCOMPARE(model->property("sortKey").toString(), QStringLiteral("expiring"));
        QQuickItem *button = itemsNamed(window, QStringLiteral("stashSortButton")).value(0);
        QVERIFY(button);
        QTest::mouseClick(window, Qt::LeftButton, {}, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        // The menu's entries, one per order, in the window's overlay.
        QList<QQuickItem *> entries;
        QTRY_VERIFY((entries = shownMenuEntries(window)).size() == model->property("sortKeys").toStringList().size());
        // The whole menu, as drawn: inside the window with room to spare,
        // below its button.
        QQuickItem *menu = entries.first();
        while (menu && !menu->inherits("QQuickPopupItem"))
            menu = menu->parentItem();
        QVERIFY(menu);
        QTRY_COMPARE(menu->opacity(), 1.0);
        const QRectF drawn = menu->mapRectToScene(QRectF(0, 0, menu->width(), menu->height()));
        QVERIFY2(QRectF(4, 4, size.width() - 8, size.height() - 8).contains(drawn),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())));
        QVERIFY(drawn.top() >= button->mapToScene(QPointF(0, button->height())).y());
        // As drawn: no box to tick; the current order's checkmark, each
        // other order its own symbol.
        const QString fault = sortMenuFault(entries, model->property("sortKeys").toStringList(), QStringLiteral("expiring"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(QQmlProperty::read(entries.first(), QStringLiteral("icon.source")).toString().contains(QStringLiteral("/clock/")));
        shootScreen(window, QStringLiteral("stash-sort-menu-") + QString::fromUtf8(QTest::currentDataTag()));
        QQuickItem *last = entries.last();
        const QString wanted = model->property("sortKeys").toStringList().last();
        QTest::mouseClick(window, Qt::LeftButton, {}, last->mapToScene(QPointF(last->width() / 2, last->height() / 2)).toPoint());
        QTRY_COMPARE(model->property("sortKey").toString(), wanted);
        QCOMPARE(UserDefaults::standard().stringValue(QStringLiteral("quimo.stash.sortKey")), wanted);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The files are read off the main thread, and the screen shows no empty
    // folder meanwhile; a read that a newer one overtook (the order changed
    // while it was on its way) is dropped when it comes.
    void aReadOvertakenByANewerOneIsDropped()
    {
        stashed("a.pdf", "a");
        stashed("b.pdf", "b"); // stashed after a.pdf: the most recent
        UserDefaults::standard().setValue(QStringLiteral("quimo.stash.sortKey"), QStringLiteral("name"));
        QSemaphore held;
        std::atomic<int> reads = 0;
        std::atomic<bool> readOnMain = false;
        QThread *const main = QThread::currentThread();
        m_services.readingOnWorker = [&] {
            readOnMain = readOnMain || QThread::currentThread() == main;
            if (++reads == 1)
                held.acquire();
        };
        const auto cleared = qScopeGuard([&] {
            held.release(); // never left waiting, whatever failed
            QThreadPool::globalInstance()->waitForDone();
            m_services.readingOnWorker = nullptr;
        });
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = showScreen(engine, kHarness, &m_services, &window);
        QVERIFY(window);
        auto *model = window->findChild<StashListModel *>(QStringLiteral("stashModel"));
        QVERIFY(model);
        QTRY_COMPARE(reads.load(), 1);
        QVERIFY(!model->ready());
        QVERIFY(itemsNamed(window, QStringLiteral("stashEmpty")).isEmpty());

        model->setSortKey(QStringLiteral("recent"));
        QTRY_VERIFY(model->ready());
        const auto shown = [&] {
            QStringList names;
            for (int i = 0; i < model->count(); ++i)
                names << model->data(model->index(i), StashListModel::FilenameRole).toString();
            return names;
        };
        QCOMPARE(shown(), (QStringList{"b.pdf", "a.pdf"}));
        held.release();
        QTRY_COMPARE(reads.load(), 2);
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(50);
        QCOMPARE(shown(), (QStringList{"b.pdf", "a.pdf"}));
        QVERIFY(!readOnMain);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // ---- the screen drawn ----------------------------------------------------------

    // Space over a card or row previews its file, and dragging it drags out
    // the file itself as a copy; a link in the file's place is not handed out.
    void itemHandsOutItsFile_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("linked");
        QTest::newRow("card") << "grid" << false;
        QTest::newRow("list row") << "list" << false;
        QTest::newRow("card over a link") << "grid" << true;
        QTest::newRow("list row over a link") << "list" << true;
    }
    void itemHandsOutItsFile()
    {
        QFETCH(QString, mode);
        QFETCH(bool, linked);
        const QString file = stashed("notes.txt", "Meeting notes");
        if (linked) {
            QVERIFY(QFile::remove(file));
            QVERIFY(QFile::link(touch(h + "/Downloads/other.txt", "other"), file));
        }
        QQmlEngine engine;
        std::unique_ptr<QObject> root;
        QQuickWindow *window = nullptr;
        QQuickItem *item = shownItem(mode, engine, root, window);
        QVERIFY(item);
        const HandedOut out = handOut(engine, window, item);
        QCOMPARE(out.previewed, linked ? QString() : file);
        QCOMPARE(out.dragged, linked ? QStringList() : QStringList{file});
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A card or row at rest holds no actions; the pointer over it brings
    // them, and they work: Trash takes the file away.
    void actionsComeOnHover_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("card") << "grid";
        QTest::newRow("list row") << "list";
    }
    void actionsComeOnHover()
    {
        QFETCH(QString, mode);
        const QString file = stashed("notes.txt", "Meeting notes");
        QQmlEngine engine;
        std::unique_ptr<QObject> root;
        QQuickWindow *window = nullptr;
        QQuickItem *item = shownItem(mode, engine, root, window);
        QVERIFY(item);
        QVERIFY(itemsNamed(window, QStringLiteral("stashTrash"), false).isEmpty());

        QTest::mouseMove(window, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        QTRY_COMPARE(itemsNamed(window, QStringLiteral("stashTrash")).size(), 1);
        QQuickItem *trash = itemsNamed(window, QStringLiteral("stashTrash")).front();
        QTRY_VERIFY(trash->opacity() * trash->parentItem()->opacity() > 0.99);
        QTest::mouseClick(window, Qt::LeftButton, {}, trash->mapToScene(QPointF(trash->width() / 2, trash->height() / 2)).toPoint());
        QTRY_VERIFY(!QFileInfo::exists(file));
        QTRY_VERIFY(records().empty());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The file an arrow chooses among five laid out three a line.
    void keyStepChoosesTheFileBeside_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::newRow("none chosen: the first") << -1 << int(Qt::Key_Down) << 0;
        QTest::newRow("right") << 0 << int(Qt::Key_Right) << 1;
        QTest::newRow("left at the first stays") << 0 << int(Qt::Key_Left) << 0;
        QTest::newRow("down a line") << 1 << int(Qt::Key_Down) << 4;
        QTest::newRow("down onto a shorter last line ends on its last") << 2 << int(Qt::Key_Down) << 4;
        QTest::newRow("down on the last line stays") << 3 << int(Qt::Key_Down) << 3;
        QTest::newRow("up a line") << 4 << int(Qt::Key_Up) << 1;
        QTest::newRow("up on the first line stays") << 2 << int(Qt::Key_Up) << 2;
        QTest::newRow("right at the last stays") << 4 << int(Qt::Key_Right) << 4;
        QTest::newRow("home") << 3 << int(Qt::Key_Home) << 0;
        QTest::newRow("end") << 1 << int(Qt::Key_End) << 4;
        QTest::newRow("a key it does not take") << 1 << int(Qt::Key_A) << 1;
    }
    void keyStepChoosesTheFileBeside()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
            stashed(name, "notes");
        auto model = shownModel();
        QTRY_COMPARE(model->count(), 5);
        QCOMPARE(model->keyStep(from, key, 3), to);
    }

    // The files by keyboard alone: Tab reaches them, an arrow chooses one and
    // its actions come, Tab goes on to them; Extend takes a typed count with
    // Return, Trash takes the file, and the keyboard stays with the files,
    // on the one now in that place.
    void filesByKeyboardAlone_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("next");
        QTest::newRow("cards") << "grid" << int(Qt::Key_Right);
        QTest::newRow("list rows") << "list" << int(Qt::Key_Down);
    }
    void filesByKeyboardAlone()
    {
        QFETCH(QString, mode);
        QFETCH(int, next);
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            stashed(name, "notes");
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = shownIn(mode, engine, window);
        QVERIFY(window);
        QTRY_COMPARE(itemsNamed(window, nameOnItem(mode)).size(), 3);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // The pointer out of the way: a file moved under it is pointed at.
        QTest::mouseMove(window, QPoint(1, 1));
        QQuickItem *files = itemsNamed(window, QStringLiteral("stashContent")).value(0);
        auto *model = window->findChild<StashListModel *>(QStringLiteral("stashModel"));
        QVERIFY(files && model);
        QQuickItem *screen = files->parentItem();
        // Tab goes from the screen's header to its files.
        files->setFocus(false);
        QTest::keyClick(window, Qt::Key_Tab);
        for (int i = 0; i < 8 && !files->hasActiveFocus(); ++i)
            QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY2(files->hasActiveFocus(), "Tab never reaches the files");
        QCOMPARE(screen->property("pointedIndex").toInt(), -1);
        // None chosen yet, the files' place shows where the keyboard is.
        QQuickItem *ring = itemsNamed(window, QStringLiteral("stashFilesFocusRing"), false).value(0);
        QVERIFY(ring);
        QTRY_VERIFY(ring->isVisible());

        QTest::keyClick(window, Qt::Key(next));
        QCOMPARE(screen->property("pointedIndex").toInt(), 0);
        QVERIFY(!ring->isVisible());
        QTest::keyClick(window, Qt::Key(next));
        QCOMPARE(screen->property("pointedIndex").toInt(), 1);
        const QString chosen = model->pathAt(1);
        // The chosen file's actions, and Tab reaches each.
        // (The files read again meanwhile put the keyboard back on them, and
        // Tab goes on from there.)
        const auto tabTo = [&](const QString &action) -> QQuickItem * {
            for (int i = 0; i < 10; ++i) {
                QTest::keyClick(window, Qt::Key_Tab);
                for (QQuickItem *at = window->activeFocusItem(); at; at = at->parentItem())
                    if (at->objectName() == action)
                        return at;
            }
            return nullptr;
        };
        const Instant before = records().front().expiresAt();
        const auto expiryShown = [&] {
            return model->data(model->index(model->rowOfPath(chosen)), StashListModel::ExpiryLabelRole).toString();
        };
        const QString expiryBefore = expiryShown();
        QVERIFY2(tabTo(QStringLiteral("stashExtend")), "Tab never reaches Extend");
        QTest::keyClick(window, Qt::Key_Space);
        QQuickItem *days = nullptr;
        QTRY_VERIFY((days = itemsNamed(window, QStringLiteral("stashExtendDays")).value(0)) && days->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_3);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!days->isVisible());
        QTRY_VERIFY(std::ranges::any_of(records(), [&](const StashEntry &e) { return e.expiresAt() > before.addSeconds(2 * 86400); }));
        // The files read again, the new time shown: before that, the file
        // is still where it was, which the checks below would take for
        // where it went.
        QTRY_VERIFY(expiryShown() != expiryBefore);
        // The keyboard stays on the file extended, wherever its new time
        // puts it once the files are read again: on its Extend, or on the
        // files with it chosen; and goes on to its Trash.
        QTRY_COMPARE(model->pathAt(screen->property("pointedIndex").toInt()), chosen);
        QTRY_VERIFY(files->hasActiveFocus()
                    || (window->activeFocusItem() && window->activeFocusItem()->parentItem()->objectName() == QLatin1String("stashExtend")));
        QVERIFY2(tabTo(QStringLiteral("stashTrash")), "Tab never reaches Trash");
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(!QFileInfo::exists(chosen));
        QTRY_COMPARE(records().size(), size_t(2));
        // On a file still there (the one then in its place, followed through
        // later readings).
        QTRY_VERIFY(files->hasActiveFocus());
        QTRY_VERIFY(screen->property("pointedIndex").toInt() >= 0);
        QVERIFY(screen->property("pointedIndex").toInt() < model->count());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A card lifts under the pointer while its resting line makes way for
    // the actions; once the pointer leaves, it settles back and lets go of
    // what moved it (at once where motion is reduced).
    void cardFollowsThePointer_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("springs") << false;
        QTest::newRow("reduce motion") << true;
    }
    void cardFollowsThePointer()
    {
        QFETCH(bool, reduceMotion);
        stashed("notes.txt", "Meeting notes");
        QQmlEngine engine;
        std::unique_ptr<QObject> root;
        QQuickWindow *window = nullptr;
        QVERIFY(shownItem("grid", engine, root, window));
        QQmlComponent motion(&engine);
        motion.setData(QByteArray("import QtQml\nimport Quimo.Design\nQtObject { Component.onCompleted: Design.reduceMotion = ") +
                           (reduceMotion ? "true" : "false") + " }",
                       QUrl(QStringLiteral("qrc:/motionsetting.qml")));
        const std::unique_ptr<QObject> setting(motion.create());
        QVERIFY2(setting, qPrintable(motion.errorString()));
        const QList<QQuickItem *> cards = itemsNamed(window, QStringLiteral("stashCard"));
        QCOMPARE(cards.size(), 1);
        QQuickItem *card = cards.front();
        const auto lift = [&] { return card->property("lift").toReal(); };
        const auto restingLine = [&] { return card->property("restingLine").toReal(); };
        QCOMPARE(lift(), 0.0);
        QCOMPARE(restingLine(), 1.0);
        QVERIFY(itemsNamed(window, QStringLiteral("stashCardMotion"), false).isEmpty());

        QTest::mouseMove(window, card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint());
        QTRY_COMPARE(itemsNamed(window, QStringLiteral("stashCardMotion"), false).size(), 1);
        if (reduceMotion) {
            QCOMPARE(lift(), 1.0);
            QCOMPARE(restingLine(), 0.0);
        }
        QTRY_COMPARE(lift(), 1.0);
        QTRY_COMPARE(restingLine(), 0.0);

        QTest::mouseMove(window, QPoint(window->width() - 4, window->height() - 4));
        if (reduceMotion) {
            QTRY_VERIFY(itemsNamed(window, QStringLiteral("stashCardMotion"), false).isEmpty());
            QCOMPARE(lift(), 0.0);
            QCOMPARE(restingLine(), 1.0);
        }
        QTRY_COMPARE(lift(), 0.0);
        QTRY_COMPARE(restingLine(), 1.0);
        QTRY_VERIFY(itemsNamed(window, QStringLiteral("stashCardMotion"), false).isEmpty());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A screen made hidden has its cards ready and tells of no frame until
    // it is shown; shown again after it was left, it is as a screen made
    // afresh: settings folded, nothing pointed at, at the top.
    void screenMadeHiddenArrivesReady()
    {
        UserDefaults::standard().setValue(QStringLiteral("quimo.stash.viewMode"), QStringLiteral("grid"));
        for (int i = 0; i < 3; ++i)
            stashed(QStringLiteral("notes %1.txt").arg(i), "Meeting notes");
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = showScreen(engine, kHiddenHarness, &m_services, &window);
        QVERIFY(window);
        auto *screen = root->findChild<QQuickItem *>(QStringLiteral("kept"));
        QVERIFY(screen);
        auto *frames = screen->findChild<ScreenLog *>();
        QVERIFY(frames);
        QSignalSpy told(frames, &ScreenLog::onScreen);
        QTRY_COMPARE(itemsNamed(window, QStringLiteral("stashCardName"), false).size(), 3);
        // A frame drawn while it is hidden is not its own.
        QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
        window->update();
        QVERIFY(swapped.wait());
        QCoreApplication::processEvents();
        QCOMPARE(told.size(), 0);

        screen->setVisible(true);
        QVERIFY(QMetaObject::invokeMethod(screen, "arrive"));
        QVERIFY(told.wait());
        QCOMPARE(told.front().front().toString(), QStringLiteral("3 items"));
        QTRY_COMPARE(screen->opacity(), 1.0);

        // A failed action: its notice shows until the tab is left.
        auto *model = screen->findChild<StashListModel *>(QStringLiteral("stashModel"));
        QVERIFY(model);
        const QString removed = QFileInfo(model->pathAt(0)).fileName();
        QVERIFY(QFile::remove(model->pathAt(0)));
        QSignalSpy steps(model, &StashListModel::actionFinished);
        model->sortItem(0);
        QVERIFY(!steps.isEmpty() || steps.wait());
        QVERIFY(model->needsAttention());

        screen->setProperty("showConfig", true);
        screen->setProperty("pointedIndex", 1);
        screen->setVisible(false);
        QVERIFY(QMetaObject::invokeMethod(screen, "leave"));
        // Hidden, it goes back at once: nothing moves while nobody sees it.
        QCOMPARE(screen->opacity(), 0.0);
        // Put into the folder by hand while the tab was away.
        touch(stash + "/by hand.txt", "dropped in");
        screen->setVisible(true);
        QVERIFY(QMetaObject::invokeMethod(screen, "arrive"));
        QCOMPARE(screen->property("showConfig").toBool(), false);
        QCOMPARE(screen->property("pointedIndex").toInt(), -1);
        // Back as a screen made now: the notice is gone, and the folder is
        // reconciled with the records (the missing file's record stays but
        // its card does not show, the new file is adopted).
        QVERIFY(!model->needsAttention());
        QTRY_COMPARE(records().size(), size_t(4));
        // The old three cards are three as well: the names tell the folder's
        // new reading from them.
        QStringList expected{QStringLiteral("by hand.txt"), QStringLiteral("notes 0.txt"), QStringLiteral("notes 1.txt"),
                             QStringLiteral("notes 2.txt")};
        expected.removeOne(removed);
        QTRY_COMPARE(shownNames(window, QStringLiteral("stashCardName")), expected);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void screenDrawn_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("mode");
        QTest::newRow("empty") << 0 << "grid";
        QTest::newRow("one, grid") << 1 << "grid";
        QTest::newRow("one, list") << 1 << "list";
        QTest::newRow("2000, grid") << 2000 << "grid";
        QTest::newRow("2000, list") << 2000 << "list";
    }
    void screenDrawn()
    {
        QFETCH(int, files);
        QFETCH(QString, mode);
        UserDefaults::standard().setValue(QStringLiteral("quimo.stash.viewMode"), mode);
        // The cards may read the files, so their previews show.
        UserDefaults::standard().setValue(AccessSettings::kContentAccess, true);
        {
            auto writer = std::move(*m_container->makeContext());
            const Instant now = Instant::now();
            for (int i = 0; i < files; ++i) {
                const QString ext = i % 2 ? QStringLiteral("txt") : QStringLiteral("pdf");
                const QString name = QStringLiteral("Stashed download %1.%2").arg(i).arg(ext);
                const QString path = touch(stash + '/' + name, "Meeting notes\n- agenda\n- budget for the next quarter");
                writer->insert(StashEntry(QUuid::createUuid(), name, ext, 1000 + i, QString(), path, now.addSeconds(-i * 600),
                                          now.addSeconds(qint64(i % 9) * 36000 + 600), i % 3 ? std::optional<QString>("example.com") : std::nullopt));
            }
            QVERIFY(writer->save());
        }
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = showScreen(engine, kHarness, &m_services, &window);
        QVERIFY(window);
        if (files == 0) {
            QTRY_VERIFY(!itemsNamed(window, QStringLiteral("stashEmpty")).isEmpty());
        } else {
            const QString name = nameOnItem(mode);
            QTRY_VERIFY(!itemsNamed(window, name).isEmpty());
            QVERIFY(itemsNamed(window, name, false).size() < 200);
        }
        shootScreen(window, "stash-" + QString::fromUtf8(QTest::currentDataTag()));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }
};

QTEST_MAIN(TestStashScreen)
#include "tst_stashscreen.moc"
