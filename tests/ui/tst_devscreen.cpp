// The developer tab offscreen: its three sections, the answer-card gallery's
// cycling, its examples as the card draws them and its swap, and the preview
// windows (one mock window, one fresh window per flow), all without a QML
// warning and without writing a setting.

#include "ScreenWindow.h"

#include "support/QuickItems.h"
#include "support/TempHome.h"

#include "core/KeychainWrapper.h"
#include "core/UserDefaults.h"
#include "store/SettingsManager.h"
#include "ui/answer/AnswerFiles.h"
#include "ui/banner/BannerModel.h"
#include "ui/banner/QueueTrayModel.h"
#include "ui/dev/AnswerExamples.h"
#include "ui/dev/ArrivalQueueMockModel.h"
#include "ui/dev/DevSamples.h"

#include <QFont>
#include <QGuiApplication>
#include <QPointer>
#include <QSet>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace quimo;
using namespace quimo::test;

namespace {

// The root window every screen test loads. Because services is a required property, creation fails
// unless a value for it is supplied up front, even if that value is null, as most tests here pass.
const char kHarness[] = R"(
import QtQuick
import Quimo.Dev
Window {
    id: harness
    required property var services
    width: 1100; height: 760; visible: true; color: "#161618"
    DevScreen { objectName: "devScreen"; anchors.fill: parent; services: harness.services }
}
)";

using devui::ArrivalQueueMockState;
using devui::MockArrival;

// The mock's state in words: the banner's files, the phase, the waiting
// files (a group's files share "@A", "@B" in order of appearance, "↓" marks
// one still downloading) and the pick.
QString render(const ArrivalQueueMockState &s)
{
    // The letters live for one call only, and the banner's files are named before the waiting
    // ones. So the text depends on order alone and never on the random ids, which differ from run
    // to run.
    QHash<QUuid, QChar> letters;
    auto name = [&](const MockArrival &f) {
        QString out = f.filename;
        // The letter is worked out before the insert takes effect: the first group met sees an
        // empty hash and gets A, the second sees one entry and gets B. Later members of either
        // look theirs up.
        if (f.groupID) {
            if (!letters.contains(*f.groupID))
                letters.insert(*f.groupID, QChar(char16_t(u'A' + letters.size())));
            out += u'@' + QString(letters.value(*f.groupID));
        }
        // The mark comes after the group letter, so a grouped file still downloading reads
        // "notes.md@B↓". Expected strings must keep that order.
        if (f.isDownloading)
            out += QString::fromUtf8("↓");
        return out;
    };
    QStringList active, queue, picked;
    for (const MockArrival &f : s.active)
        active << name(f);
    // The pick is listed in queue order, not in the order files were picked, and by bare file name
    // without letter or arrow.
    for (const MockArrival &f : s.queue) {
        queue << name(f);
        if (s.picking && s.picking->contains(f.id))
            picked << f.filename;
    }
    // An empty banner or queue leaves its field blank but keeps the separators: no files at all in
    // the done phase gives " | Done | ".
    QString out = active.join(u'+') + " | " + ArrivalQueueMockState::phaseName(s.phase) + " | " + queue.join(", ");
    // An open pick always adds its suffix, even with nothing chosen, so an expected string without
    // " | pick " also asserts that picking has ended.
    if (s.picking)
        out += " | pick " + picked.join(", ");
    return out;
}

// Runs one step ("advance", "sortFirst:name", "phase:Done", ...) on the
// state; a name stands for the id of the file with that name.
void step(ArrivalQueueMockState &s, const QString &text)
{
    // Everything after the first colon is the argument. A step without a colon, such as "advance",
    // gets an empty one.
    const QString op = text.section(u':', 0, 0);
    const QString arg = text.section(u':', 1);
    // An unmatched name still yields a valid id that no file holds. "sortFirst:nothing.txt" relies
    // on this to show that an unknown id leaves the queue as it was.
    QUuid id = QUuid::createUuid(); // no such file unless named below
    std::optional<QUuid> group;
    // The search covers the banner as well as the queue and does not stop at the first hit, so
    // with two files of one name the later one would win. Rows should name files that are unique
    // in their state.
    for (const MockArrival &f : s.active + s.queue)
        if (f.filename == arg) {
            id = f.id;
            group = f.groupID;
        }
    // "ungroup" names a file but passes on the id of that file's group, or a random one if it has
    // none. "phase" writes the field directly, without touching the files, and its argument must
    // be a name phaseNamed knows. QFAIL marks the test failed but returns only from this function.
    if (op == "advance") s.advance();
    else if (op == "arriveSingle") s.arriveSingle();
    else if (op == "arriveBurst") s.arriveBurst();
    else if (op == "sortFirst") s.sortFirst(id);
    else if (op == "beginPicking") s.beginPicking(id);
    else if (op == "togglePick") s.togglePick(id);
    else if (op == "commitPicking") s.commitPicking();
    else if (op == "cancelPicking") s.cancelPicking();
    else if (op == "groupAll") s.groupAll();
    else if (op == "ungroup") s.ungroup(group.value_or(QUuid::createUuid()));
    else if (op == "ungroupActive") s.ungroupActive();
    else if (op == "remove") s.remove(id);
    else if (op == "clear") s.clear();
    else if (op == "phase") s.phase = *ArrivalQueueMockState::phaseNamed(arg);
    else QFAIL(qPrintable("unknown step " + text));
}

// Emits the button's signal directly instead of sending a mouse event, so position and overlap
// play no part. The handlers run before this returns, which lets callers compare results without
// waiting. A null button fails the test, but only this helper returns early; the caller carries
// on.
void click(QQuickItem *button)
{
    QVERIFY(button);
    QMetaObject::invokeMethod(button, "clicked");
}

// Takes the first item of that name. A missing item reads as an empty string, so comparing with a
// non-empty text also proves the item is there.
QString textOf(QQuickWindow *window, const char *name)
{
    QQuickItem *item = itemsNamed(window, QLatin1String(name)).value(0);
    return item ? item->property("text").toString() : QString();
}

// The developer tab shown on its answer-card gallery.
struct Gallery {
    // Owns the loaded object tree; the two pointers below only borrow from it and are valid as
    // long as it lives. Tests declare the engine before the Gallery, so the tree is destroyed
    // first.
    std::unique_ptr<QObject> root;
    QQuickWindow *window = nullptr;
    // Stays null when the window did not load or the first card was never laid out in time.
    // Callers verify it before going further.
    QQuickItem *item = nullptr;
};
// Loads the screen, sets the motion preference, opens the gallery section and waits for a card
// with a real height. Failure is reported only through a null item, since a function that returns
// a value cannot use QVERIFY.
Gallery showGallery(QQmlEngine &engine, bool reduceMotion)
{
    installAnswerViews(engine);
    Gallery g;
    g.root = showScreen(engine, kHarness, nullptr, &g.window);
    if (!g.window)
        return g;
    // Set before the section is opened, so the first card already appears under the chosen
    // preference.
    setReduceMotion(engine, reduceMotion);
    click(itemsNamed(g.window, QStringLiteral("section_notificationDisplay")).value(0));
    // Until the first card is laid out, as a person sees it before pressing.
    QQuickItem *gallery = nullptr;
    // The gallery is looked up again on each poll because it may not exist right after the press.
    // A card counts as ready once its implicit height is above zero; on timeout item is left null.
    if (QTest::qWaitFor([&] {
            gallery = itemsNamed(g.window, QStringLiteral("answerGallery")).value(0);
            auto *card = gallery ? gallery->property("activeCard").value<QQuickItem *>() : nullptr;
            return card && card->implicitHeight() > 0;
        }))
        g.item = gallery;
    QTest::qWait(200); // the card's inner rows lay out over a few frames
    return g;
}

} // namespace

// Each test that shows a screen builds its own engine and window and ends by requiring an empty
// warning list. What the tests share is the message handler, that list and the keychain backend,
// set up once for the run.
class TestDevScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The previous handler is kept so that cleanupTestCase can put it back. Installing it
        // before any engine exists means warnings from loading QML are caught too.
        g_previous = qInstallMessageHandler(recordWarnings);
        KeychainWrapper::setBackend(std::make_shared<MemoryKeychainBackend>());
    }
    void cleanupTestCase()
    {
        qInstallMessageHandler(g_previous);
        KeychainWrapper::setBackend(nullptr);
    }
    // Qt Test calls this before every data row as well as every plain test, so a warning from one
    // row cannot fail the next.
    void init() { g_warnings.clear(); }

    void sections_data()
    {
        // The section is the suffix of the button's object name, "section_mocks" for instance; the
        // second column names an item that must appear once that section is open.
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("shows");
        QTest::newRow("arrival queue") << "arrivalQueue" << "mockBannerCard";
        QTest::newRow("mocks") << "mocks" << "open_mock";
        QTest::newRow("answer cards") << "notificationDisplay" << "galleryCard";
    }
    void sections()
    {
        QFETCH(QString, section);
        QFETCH(QString, shows);
        // Declared ahead of the engine, so it is destroyed after the engine and everything the
        // engine loaded.
        TempHome home;
        QQmlEngine engine;
        installAnswerViews(engine);
        QQuickWindow *window = nullptr;
        const auto root = showScreen(engine, kHarness, nullptr, &window);
        QVERIFY(window);
        // The tab opens on the arrival queue: its banner and its tray.
        QTRY_COMPARE(itemsNamed(window, QStringLiteral("mockBannerCard")).size(), 1);
        QVERIFY(!itemsNamed(window, QStringLiteral("mockQueueTray")).isEmpty());
        click(itemsNamed(window, QStringLiteral("section_") + section).value(0));
        QTRY_VERIFY(!itemsNamed(window, shows).isEmpty());
        // The arrival queue row presses the section that is already open, so its banner must
        // remain. For the other two, the banner must be gone, which shows that sections replace
        // each other.
        if (section != QStringLiteral("arrivalQueue"))
            QVERIFY(itemsNamed(window, QStringLiteral("mockBannerCard")).isEmpty());
        saveScreenshot(window, QStringLiteral("dev-") + section);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The mock's queue operations, from a preset through a few steps, and
    // what the banner then shows.
    void arrivalQueueOperations_data()
    {
        // Each row starts from a preset's label, applies its steps in order and compares the whole
        // state as render() writes it. An empty step list pins down the preset itself.
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("banner"); // the banner state's kind, or "idle"
        const QString chase = "Chase_stmt_March.pdf";
        QTest::newRow("the starting preset") << "Wait · 3 waiting" << QStringList{}
            << chase + " | Wait | IMG_4408.heic, export.csv↓, 1418_Maple_Avenue_lease.pdf" << "awaitingChoice";
        QTest::newRow("files arrive in turn, downloading") << "Wait · 3 waiting"
            << QStringList{"arriveSingle", "arriveSingle", "arriveSingle"}
            << chase + " | Wait | IMG_4408.heic, export.csv↓, 1418_Maple_Avenue_lease.pdf, notes.md↓, song_demo.wav↓, receipt_0912.pdf↓"
            << "awaitingChoice";
        // In these rows the number in the burst's names equals the count of files waiting when it
        // arrives: three from the preset plus one single gives batch_4, while a burst after
        // "clear" gives batch_0.
        QTest::newRow("a burst joins the end as one group") << "Wait · 3 waiting" << QStringList{"arriveSingle", "arriveBurst"}
            << chase + " | Wait | IMG_4408.heic, export.csv↓, 1418_Maple_Avenue_lease.pdf, notes.md↓, batch_4_a.jpg@A, batch_4_b.jpg@A, batch_4_c.jpg@A"
            << "awaitingChoice";
        // The first advance brings on the one waiting file in the wait phase, and the step then
        // sets Done. The second advance empties the banner without touching the phase, and the
        // third finds nothing to do.
        QTest::newRow("finishing with nothing waiting keeps the phase") << "Wait · 1 waiting"
            << QStringList{"advance", "phase:Done", "advance", "advance"} << " | Done | " << "idle";
        // The preset stands at Done with one file waiting, as its own row further down shows. The
        // newcomer must not inherit that phase.
        QTest::newRow("the next file comes on in the wait phase") << "Group receipt" << QStringList{"advance"}
            << "IMG_4408.heic | Wait | " << "awaitingChoice";
        // A group split by a pick: its members stand apart, and both come on together.
        const QStringList split{"clear", "arriveBurst", "arriveSingle", "beginPicking:batch_0_b.jpg", "togglePick:notes.md",
                                "commitPicking"};
        // Before the commit the queue is a, b, c in one group, then notes.md. The picked pair
        // forms a new group at b's place, so notes.md moves up from the end, while a and c keep
        // their old group although they no longer touch.
        QTest::newRow("a pick takes files out of their group") << "Wait · 1 waiting" << split
            << chase + " | Wait | batch_0_a.jpg@A, batch_0_b.jpg@B, notes.md@B↓, batch_0_c.jpg@A" << "awaitingChoice";
        // The head of the queue is a, so c comes on with it from three places further back. Taking
        // only neighbouring members would leave c behind.
        QTest::newRow("finishing brings the whole group on, from further back") << "Wait · 1 waiting"
            << split + QStringList{"advance"} << "batch_0_a.jpg@A+batch_0_c.jpg@A | Wait | batch_0_b.jpg@B, notes.md@B↓"
            << "groupAwaitingChoice";
        // Naming c also moves a, and the members keep their order among themselves: a still stands
        // before c.
        QTest::newRow("sort first brings every member to the head") << "Wait · 1 waiting"
            << split + QStringList{"sortFirst:batch_0_c.jpg"}
            << chase + " | Wait | batch_0_a.jpg@A, batch_0_c.jpg@A, batch_0_b.jpg@B, notes.md@B↓" << "awaitingChoice";
        QTest::newRow("sort first of a single file") << "Group + singles" << QStringList{"sortFirst:export.csv"}
            << chase + " | Wait | export.csv, Q3_deck_v4.key@A, Q3_deck_notes.docx@A, IMG_4408.heic" << "awaitingChoice";
        QTest::newRow("sort first of no waiting file") << "Group + singles" << QStringList{"sortFirst:nothing.txt"}
            << chase + " | Wait | Q3_deck_v4.key@A, Q3_deck_notes.docx@A, IMG_4408.heic, export.csv" << "awaitingChoice";
        // This preset opens with only Q3_deck_v4.key picked. One file is not enough for a group,
        // so the commit closes the pick and no letter appears.
        QTest::newRow("a pick of one file only ends") << "Picking a group" << QStringList{"commitPicking"}
            << chase + " | Wait | Q3_deck_v4.key, Q3_deck_notes.docx, IMG_4408.heic, export.csv" << "awaitingChoice";
        // export.csv jumps from last place to stand right behind the first picked file; the
        // unpicked files close up after them in their old order.
        QTest::newRow("a pick of two groups them at the first") << "Picking a group"
            << QStringList{"togglePick:export.csv", "commitPicking"}
            << chase + " | Wait | Q3_deck_v4.key@A, export.csv@A, Q3_deck_notes.docx, IMG_4408.heic" << "awaitingChoice";
        // The second beginPicking drops both earlier choices, so the pick holds just the file it
        // was called with.
        QTest::newRow("picking again starts afresh") << "Picking a group"
            << QStringList{"togglePick:export.csv", "beginPicking:IMG_4408.heic"}
            << chase + " | Wait | Q3_deck_v4.key, Q3_deck_notes.docx, IMG_4408.heic, export.csv | pick IMG_4408.heic"
            << "awaitingChoice";
        QTest::newRow("toggling with no pick does nothing") << "Group + singles" << QStringList{"togglePick:export.csv"}
            << chase + " | Wait | Q3_deck_v4.key@A, Q3_deck_notes.docx@A, IMG_4408.heic, export.csv" << "awaitingChoice";
        // Two files are picked and one of them is removed. The pick stays open with the other, and
        // must not keep the id of a file that is gone.
        QTest::newRow("a removed file leaves the pick") << "Picking a group"
            << QStringList{"togglePick:export.csv", "remove:Q3_deck_v4.key"}
            << chase + " | Wait | Q3_deck_notes.docx, IMG_4408.heic, export.csv | pick export.csv" << "awaitingChoice";
        QTest::newRow("group all ends the pick") << "Picking a group" << QStringList{"groupAll"}
            << chase + " | Wait | Q3_deck_v4.key@A, Q3_deck_notes.docx@A, IMG_4408.heic@A, export.csv@A" << "awaitingChoice";
        QTest::newRow("ungrouping a waiting group") << "Group + singles" << QStringList{"ungroup:Q3_deck_v4.key"}
            << chase + " | Wait | Q3_deck_v4.key, Q3_deck_notes.docx, IMG_4408.heic, export.csv" << "awaitingChoice";
        // The first file stays on the banner and keeps its group id, hence the @A, but a lone file
        // counts as awaitingChoice and not as a group. Its former partners wait without a group.
        QTest::newRow("ungrouping the banner's group") << "Burst · auto-grouped" << QStringList{"ungroupActive"}
            << "shoot_day2_001.cr2@A | Wait | shoot_day2_002.cr2, shoot_day2_003.cr2, shoot_day2_contact.pdf, Discover-STMT-2026-03.pdf"
            << "awaitingChoice";
        QTest::newRow("clearing leaves the banner") << "Routing a group" << QStringList{"clear"}
            << "Q3_deck_v4.key@A+Q3_deck_notes.docx@A+Q3_budget.xlsx@A | Processing | " << "batchProcessing";
        QTest::newRow("a group listening") << "Listening on a group" << QStringList{}
            << "Q3_deck_v4.key@A+Q3_deck_notes.docx@A+Q3_budget.xlsx@A | Listening | IMG_4408.heic" << "batchListening";
        QTest::newRow("a group's receipt") << "Group receipt" << QStringList{}
            << "Q3_deck_v4.key@A+Q3_deck_notes.docx@A+Q3_budget.xlsx@A | Done | IMG_4408.heic" << "batchDone";
        // The same phase gives different banner kinds by file count: one file listening is
        // "listening", the group of three above is "batchListening".
        QTest::newRow("one file, each phase") << "Wait · 1 waiting" << QStringList{"phase:Listening"}
            << chase + " | Listening | IMG_4408.heic↓" << "listening";
        QTest::newRow("one file processing") << "Wait · 1 waiting" << QStringList{"phase:Processing"}
            << chase + " | Processing | IMG_4408.heic↓" << "processing";
        QTest::newRow("one file done") << "Wait · 1 waiting" << QStringList{"phase:Done"}
            << chase + " | Done | IMG_4408.heic↓" << "done";
    }
    void arrivalQueueOperations()
    {
        QFETCH(QString, preset);
        QFETCH(QStringList, steps);
        QFETCH(QString, after);
        QFETCH(QString, banner);
        // The label must match exactly. An unknown one gives no value, and the check stops the
        // test before it is dereferenced.
        const auto chosen = ArrivalQueueMockState::presetLabelled(preset);
        QVERIFY(chosen);
        ArrivalQueueMockState s = ArrivalQueueMockState::preset(*chosen);
        for (const QString &text : steps)
            step(s, text);
        QCOMPARE(render(s), after);
        // The state is asked for its banner only when a file is on it; "idle" is this test's own
        // word for an empty banner.
        QCOMPARE(s.active.isEmpty() ? QString("idle") : BannerText::kindName(s.bannerState()), banner);
    }

    // Every preset is made afresh, and the overflow preset names its files.
    void arrivalQueuePresets()
    {
        const auto a = ArrivalQueueMockState::preset(ArrivalQueueMockState::Preset::mixed);
        const auto b = ArrivalQueueMockState::preset(ArrivalQueueMockState::Preset::mixed);
        QVERIFY(a.queue.first().id != b.queue.first().id);
        // The group ids are optional, and two absent ones would compare equal, so this also proves
        // that the first waiting file belongs to a group.
        QVERIFY(a.queue.first().groupID != b.queue.first().groupID);
        const auto overflow = ArrivalQueueMockState::preset(ArrivalQueueMockState::Preset::overflow);
        // The names run without a gap: 4401 to 4414 is 14 files.
        QCOMPARE(overflow.queue.size(), 14);
        QCOMPARE(overflow.queue.first().filename, QString("IMG_4401.heic"));
        QCOMPARE(overflow.queue.last().filename, QString("IMG_4414.heic"));
        QCOMPARE(ArrivalQueueMockState::presets().size(), 9);
        // A name without a dot falls back to "file", and an extension is given in lower case
        // whatever the name uses.
        QCOMPARE(ArrivalQueueMockState::extensionOf("notes"), QString("file"));
        QCOMPARE(ArrivalQueueMockState::extensionOf("Photo.HEIC"), QString("heic"));
    }

    // The mock as the developer tab shows it: chips, pills and the tray's own
    // controls edit its queue; the banner and the tray follow.
    void arrivalQueueMockOnScreen()
    {
        TempHome home;
        QQmlEngine engine;
        installAnswerViews(engine);
        QQuickWindow *window = nullptr;
        const auto root = showScreen(engine, kHarness, nullptr, &window);
        QVERIFY(window);
        QTRY_VERIFY(!itemsNamed(window, QStringLiteral("mockBannerCard")).isEmpty());
        auto *mockItem = itemsNamed(window, QStringLiteral("arrivalQueueMock")).value(0);
        QVERIFY(mockItem);
        auto *model = mockItem->property("model").value<devui::ArrivalQueueMockModel *>();
        QVERIFY(model);
        // Looks the item up afresh on each call, since items come and go as the state changes;
        // gives null when none has that name.
        auto named = [&](const QString &name) { return itemsNamed(window, name).value(0); };
        // Sends a real mouse click to the item's centre in window coordinates. Unlike click()
        // above, it needs the item to be inside the window and not covered by another. A missing
        // item fails the test but returns only from the lambda.
        auto press = [&](const QString &name) {
            QQuickItem *item = named(name);
            QVERIFY2(item, qPrintable(name));
            const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        };
        QCOMPARE(model->preset(), QString::fromUtf8("Wait · 3 waiting"));
        QCOMPARE(model->tray()->count(), 3);
        QCOMPARE(model->banner()->kind(), QString("awaitingChoice"));

        // The counts follow the queue: 3 waiting, 4 after one arrival, 7 after a burst of three,
        // and 6 once the banner finishes and takes the head of the queue.
        press("fileArrives");
        QTRY_COMPARE(model->tray()->count(), 4);
        QCOMPARE(model->state().queue.last().filename, QString("notes.md"));
        press("burstArrives");
        QTRY_COMPARE(model->tray()->count(), 7);
        press("phase_Listening");
        QTRY_COMPARE(model->banner()->kind(), QString("listening"));
        press("bannerFinishes");
        QTRY_COMPARE(model->banner()->kind(), QString("awaitingChoice"));
        // The banner was listening when it finished, so this shows that the next file starts again
        // in the wait phase.
        QCOMPARE(model->phase(), QString("Wait"));
        QCOMPARE(model->tray()->count(), 6);

        // The tray's own "Group all" and "Clear".
        press("groupAllPill");
        // Sections count groups, not files: all six waiting files now form one section.
        QTRY_COMPARE(model->tray()->sections().size(), 1);
        press("clearPill");
        QTRY_VERIFY(!model->trayShown());
        QTRY_VERIFY(itemsNamed(window, QStringLiteral("mockQueueTray")).isEmpty());
        // With the tray empty, finishing leaves nothing to bring on, and the idle text takes the
        // banner's place.
        press("bannerFinishes");
        QTRY_VERIFY(named("bannerIdle"));
        QCOMPARE(named("bannerIdle")->property("text").toString(),
                 QString::fromUtf8("Nothing on the banner — the queue is idle."));

        // A preset brings its arrangement back; the group's banner offers Ungroup.
        press(QString::fromUtf8("preset_Burst · auto-grouped"));
        QTRY_COMPARE(model->banner()->kind(), QString("groupAwaitingChoice"));
        QCOMPARE(model->preset(), QString::fromUtf8("Burst · auto-grouped"));
        bool ungroupOffered = false;
        for (const QVariant &p : model->banner()->arrivalPills())
            ungroupOffered = ungroupOffered || p.toMap().value("key") == "ungroup";
        QVERIFY(ungroupOffered);
        model->banner()->trigger("ungroup");
        // Compared without waiting, because the trigger changes the model before it returns. The
        // four files now waiting are the ones the ungrouping row in the table above lists.
        QCOMPARE(model->banner()->kind(), QString("awaitingChoice"));
        QCOMPARE(model->tray()->count(), 4);
        model->banner()->trigger("arrivalSpeak");
        QCOMPARE(model->phase(), QString("Listening"));
        shootScreen(window, "dev-arrival-queue");
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void galleryCyclesAndWraps_data()
    {
        QTest::addColumn<QString>("presses"); // '<' previous, '>' next
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("question");
        QTest::newRow("first") << "" << "EXAMPLE 1 OF 12" << "How much did I spend on food and dining in January?";
        QTest::newRow("previous on the first") << "<" << "EXAMPLE 12 OF 12" << "When is my passport renewal due?";
        // The first press wraps from 1 to 12, so the second is a step forward from the last
        // example and must land on 1.
        QTest::newRow("next on the last") << "<>" << "EXAMPLE 1 OF 12"
                                          << "How much did I spend on food and dining in January?";
        QTest::newRow("next twice") << ">>" << "EXAMPLE 3 OF 12" << "What was the last balance on my Discover card?";
        // Twelve steps through twelve examples is one full round, back to the start.
        QTest::newRow("round the list") << ">>>>>>>>>>>>" << "EXAMPLE 1 OF 12"
                                        << "How much did I spend on food and dining in January?";
    }
    // The arrows step through the twelve examples and wrap at both ends; the
    // header and the question follow at once. The pills and the close mark
    // of the mock banner only show.
    void galleryCyclesAndWraps()
    {
        QFETCH(QString, presses);
        QFETCH(QString, header);
        QFETCH(QString, question);
        QQmlEngine engine;
        Gallery gallery = showGallery(engine, false);
        QVERIFY(gallery.item);
        for (QChar press : presses)
            click(itemsNamed(gallery.window, press == '<' ? QStringLiteral("previousExample") : QStringLiteral("nextExample")).value(0));
        QCOMPARE(textOf(gallery.window, "exampleCounter"), header);
        QCOMPARE(textOf(gallery.window, "exampleQuestion"), QStringLiteral("“%1”").arg(question));
        // These are real mouse clicks, so a handler on the mock controls would run. The unchanged
        // counter afterwards shows that they do not step the gallery.
        for (QQuickItem *mock : itemsNamed(gallery.window, QStringLiteral("mockPill")) + itemsNamed(gallery.window, QStringLiteral("mockClose")))
            QTest::mouseClick(gallery.window, Qt::LeftButton, {}, mock->mapToScene({mock->width() / 2, mock->height() / 2}).toPoint());
        QCOMPARE(textOf(gallery.window, "exampleCounter"), header);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void galleryExamplesDrawn_data()
    {
        // Counted from one, as the gallery's header does. The mono column is compared only where a
        // hero is drawn, so its value has no effect in rows whose hero size is 0.
        QTest::addColumn<int>("example");
        QTest::addColumn<int>("heroSize"); // 0: no hero
        QTest::addColumn<bool>("mono");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("more");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("body");
        QTest::addColumn<bool>("quip");
        // Seven rows exist, of which three are drawn and four are counted in "+ 4 more". The hero
        // already states the sum, so no total is expected.
        QTest::newRow("1: money hero, long breakdown") << 1 << 42 << false << 3 << "+ 4 more" << "" << false << true;
        QTest::newRow("2: the breakdown is the answer") << 2 << 0 << false << 3 << "" << "Total $618.31" << false << true;
        QTest::newRow("3: money hero with subtext") << 3 << 42 << false << 0 << "" << "" << false << true;
        QTest::newRow("4: password") << 4 << 30 << true << 0 << "" << "" << false << true;
        QTest::newRow("5: phone number, no quip") << 5 << 30 << true << 0 << "" << "" << false << false;
        QTest::newRow("6: booking code") << 6 << 42 << true << 0 << "" << "" << false << true;
        QTest::newRow("8: lease summary") << 8 << 0 << false << 0 << "" << "" << true << true;
        // This hero is 48 characters long, past the 26-45 class, and so gets the small paragraph
        // size.
        QTest::newRow("10: address as a paragraph") << 10 << 14 << false << 0 << "" << "" << false << false;
        QTest::newRow("11: whiteboard") << 11 << 0 << false << 0 << "" << "" << true << true;
        QTest::newRow("12: date") << 12 << 42 << false << 0 << "" << "" << false << true;
    }
    // What the production card makes of each kind of example at banner size:
    // the hero's size class and face, three breakdown rows with a count of
    // the rest, the total only where no hero equals it, and the quip line
    // only where there is a quip, leaving no gap otherwise.
    void galleryExamplesDrawn()
    {
        QFETCH(int, example);
        QFETCH(int, heroSize);
        QFETCH(bool, mono);
        QFETCH(int, rows);
        QFETCH(QString, more);
        QFETCH(QString, total);
        QFETCH(bool, body);
        QFETCH(bool, quip);
        QQmlEngine engine;
        Gallery gallery = showGallery(engine, true);
        QVERIFY(gallery.item);
        // The gallery opens on example 1, so example n takes n - 1 presses: none for the first,
        // eleven for the twelfth.
        for (int i = 1; i < example; ++i)
            click(itemsNamed(gallery.window, QStringLiteral("nextExample")).value(0));
        QCOMPARE(itemsNamed(gallery.window, QStringLiteral("galleryCard")).size(), 1);
        auto *card = gallery.item->property("activeCard").value<QQuickItem *>();
        QVERIFY(card);
        // Searches inside the active card only and drops whatever is not visible, so a part that
        // exists but is hidden counts as absent. Visibility here includes that of the parents.
        const auto inCard = [card](const char *name) {
            QList<QQuickItem *> found;
            collect(card, QLatin1String(name), found);
            found.removeIf([](QQuickItem *i) { return !i->isVisible(); });
            return found;
        };
        const QQuickItem *hero = inCard("hero").value(0);
        QCOMPARE(hero ? hero->property("font").value<QFont>().pixelSize() : 0, heroSize);
        if (hero)
            QCOMPARE(hero->property("mono").toBool(), mono);
        const auto lines = inCard("breakdownRow");
        QCOMPARE(lines.size(), rows);
        // Only the first example's leading row is emphasised; in example 2, the other one with a
        // breakdown, the first row is plain.
        if (rows > 0)
            QVERIFY(lines.first()->property("strong").toBool() == (example == 1));
        const QQuickItem *moreLine = inCard("moreRows").value(0);
        QCOMPARE(moreLine ? moreLine->property("text").toString() : QString(), more);
        QString totalText;
        // Label and value are separate items, joined here with a space to read "Total $618.31".
        // Without a visible total row the text stays empty, which is what most rows expect.
        if (QQuickItem *row = inCard("totalRow").value(0)) {
            QList<QQuickItem *> label, value;
            collect(row, QStringLiteral("label"), label);
            collect(row, QStringLiteral("value"), value);
            totalText = label.value(0)->property("text").toString() + ' ' + value.value(0)->property("text").toString();
        }
        QCOMPARE(totalText, total);
        QCOMPARE(!inCard("body").isEmpty(), body);
        QCOMPARE(!inCard("quip").isEmpty(), quip);
        // With no quip the whole item must be exactly as tall as the card inside it; any leftover
        // spacing would make it taller.
        if (!quip)
            QCOMPARE(card->implicitHeight(), inCard("galleryCard").value(0)->height());
        QCOMPARE(inCard("sourceChip").size(), 1);
        saveScreenshot(gallery.window, QStringLiteral("dev-gallery-%1").arg(example));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // What the examples must hold for the gallery to show what each is for:
    // both breakdowns add up to the month's $618.31, only the code-like
    // heroes are monospaced, no hero falls in the 26-45 character class,
    // every card has a context and a source chip that points nowhere, and
    // each example keeps one identity for the life of the process.
    void galleryExamplesHoldTogether()
    {
        // Sums are compared in whole cents, because amounts like 618.31 have no exact binary form.
        // "$618.31" becomes 618.31, then 61831 after rounding. The copy is needed because remove()
        // edits the string in place.
        const auto cents = [](const QString &money) {
            return qRound(QString(money).remove('$').remove(',').toDouble() * 100);
        };
        const auto &all = devui::AnswerSpec::examples();
        QCOMPARE(all.size(), 12);
        QSet<QUuid> ids;
        for (qsizetype i = 0; i < all.size(); ++i) {
            const devui::AnswerSpec &spec = all.at(i);
            const int number = int(i) + 1;
            ids.insert(spec.id);
            QVERIFY2(!spec.question.isEmpty() && spec.context && spec.sourceLabel, qPrintable(spec.question));
            QCOMPARE(spec.mono, number >= 4 && number <= 6);
            QCOMPARE(spec.quip.has_value(), number != 5 && number != 10);
            // Lengths of 25 or less and 46 or more pass; a hero that drifts in between would be
            // drawn in a size class this gallery is not meant to show.
            if (spec.hero)
                QVERIFY2(spec.hero->size() < 26 || spec.hero->size() >= 46, qPrintable(*spec.hero));
            const PresentationAnswer answer = spec.answer();
            QCOMPARE(answer.source->path, QStringLiteral("/dev/null"));
            QCOMPARE(answer.source->label, spec.sourceLabel);
            if (spec.breakdown) {
                int sum = 0;
                for (const BreakdownRow &row : *spec.breakdown)
                    sum += cents(row.value);
                QCOMPARE(sum, 61831);
            }
        }
        // A set drops duplicates, so twelve entries mean no two examples share an id. The next
        // check calls examples() again and expects the same id for the first one.
        QCOMPARE(ids.size(), 12);
        QCOMPARE(devui::AnswerSpec::examples().first().id, all.first().id);
        QCOMPARE(all.at(0).breakdown->size(), 7);
        QCOMPARE(all.at(1).breakdown->size(), 3);
        QCOMPARE(all.at(9).hero->size(), 48);
    }

    void gallerySwapFollowsReducedMotion_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }
    // A new example replaces the card: at once under reduced motion; else
    // the old card fades and shrinks away while the new one comes in.
    void gallerySwapFollowsReducedMotion()
    {
        QFETCH(bool, reduceMotion);
        QQmlEngine engine;
        Gallery gallery = showGallery(engine, reduceMotion);
        QVERIFY(gallery.item);
        auto *first = gallery.item->property("activeCard").value<QQuickItem *>();
        // Clears itself when the card is destroyed, which is how the test sees the old card go.
        // The plain pointer beside it serves only for comparing identity and is never dereferenced
        // after the press.
        QPointer<QQuickItem> outgoing = first;
        click(itemsNamed(gallery.window, QStringLiteral("nextExample")).value(0));
        auto *incoming = gallery.item->property("activeCard").value<QQuickItem *>();
        QVERIFY(incoming && incoming != first);
        if (reduceMotion) {
            // Checked without waiting: under reduced motion the new card has to be in its final
            // state as soon as the press returns.
            QCOMPARE(incoming->opacity(), 1.0);
            QCOMPARE(incoming->scale(), 1.0);
            QTRY_VERIFY(!outgoing);
        } else {
            // These checks run before the event loop gets a turn, so they see the very start of
            // the swap: the old card still alive, the new one not yet opaque and slightly small.
            QVERIFY(outgoing);
            QVERIFY(incoming->opacity() < 1.0);
            QCOMPARE(incoming->scale(), 0.985);
            // Both conditions must hold in the same poll, which proves that the cards overlap
            // instead of following one another. Testing the pointer first matters, as the old card
            // may be destroyed between polls.
            QTRY_VERIFY(outgoing && outgoing->opacity() < 0.9 && incoming->opacity() > 0.1);
            saveScreenshot(gallery.window, QStringLiteral("dev-gallery-swapping"), 0);
            QTRY_VERIFY(!outgoing);
            QTRY_COMPARE(incoming->opacity(), 1.0);
            QTRY_COMPARE(incoming->scale(), 1.0);
        }
        QCOMPARE(itemsNamed(gallery.window, QStringLiteral("galleryCard")).size(), 1);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The mock window opens once and is brought forward after; each flow
    // button replaces its flow's window with a fresh one; closing a window
    // lets it go. The flows run in preview mode and write nothing.
    void previewWindows()
    {
        TempHome home;
        // Declared before the engine, so it outlives the screen that receives a pointer to it.
        SettingsManager settings(UserDefaults::standard());
        QQmlEngine engine;
        installAnswerViews(engine);
        QQuickWindow *window = nullptr;
        const auto root = showScreen(engine, kHarness, &settings, &window);
        QVERIFY(window);
        click(itemsNamed(window, QStringLiteral("section_mocks")).value(0));
        QTRY_VERIFY(!itemsNamed(window, QStringLiteral("open_mock")).isEmpty());
        // A QML singleton exists once per engine, so asking this engine gives the same object the
        // screen's buttons use. The module name, version and type name must match the
        // registration.
        auto *windows = engine.singletonInstance<devui::DevWindows *>(qmlTypeId("Quimo.Dev", 1, 0, "DevWindows"));
        QVERIFY(windows);

        click(itemsNamed(window, QStringLiteral("open_mock")).value(0));
        QPointer<QObject> mock = windows->window(QStringLiteral("mock"));
        QVERIFY(mock);
        click(itemsNamed(window, QStringLiteral("open_mock")).value(0));
        // The same pointer after a second press shows that the open window was reused, in contrast
        // to the flows below.
        QCOMPARE(windows->window(QStringLiteral("mock")), mock.data());
        auto *mockWindow = qobject_cast<QQuickWindow *>(mock.data());
        QCOMPARE(mockWindow->size(), QSize(1100, 700));
        // Equal minimum and maximum sizes keep the window from being resized.
        QCOMPARE(mockWindow->minimumSize(), mockWindow->maximumSize());
        QTRY_VERIFY(!itemsNamed(mockWindow, QStringLiteral("choiceCards")).isEmpty());
        saveScreenshot(mockWindow, QStringLiteral("dev-onboarding-mock"));

        for (const QString kind : {"onboarding", "continuation"}) {
            click(itemsNamed(window, QStringLiteral("open_") + kind).value(0));
            QPointer<QObject> firstRun = windows->window(kind);
            QVERIFY(firstRun);
            click(itemsNamed(window, QStringLiteral("open_") + kind).value(0));
            // The old window is not necessarily gone when the press returns, so its pointer is
            // polled. Only then is the replacement fetched, which cannot be mistaken for the first
            // one.
            QTRY_VERIFY(!firstRun);
            QPointer<QObject> second = windows->window(kind);
            QVERIFY(second);
            auto *flowWindow = qobject_cast<QQuickWindow *>(second.data());
            QTRY_VERIFY(!itemsNamed(flowWindow, QStringLiteral("previewContent")).isEmpty());
            saveScreenshot(flowWindow, QStringLiteral("dev-") + kind);
            flowWindow->close();
            QTRY_VERIFY(!second);
            // Destroying the window is not enough: the lookup by kind has to come back empty too,
            // or a later caller would get a stale entry.
            QVERIFY(!windows->window(kind));
        }
        mockWindow->close();
        QTRY_VERIFY(!mock);
        // The previews write nothing: onboarding stays as it was.
        QVERIFY(!settings.onboardingComplete());
        // Read through the same settings object the screen was given, after both flows have been
        // opened twice and closed.
        QVERIFY(!settings.alphaContinuationSeen());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// below it; without that its meta-object code would be missing at link time.
QTEST_MAIN(TestDevScreen)
#include "tst_devscreen.moc"
