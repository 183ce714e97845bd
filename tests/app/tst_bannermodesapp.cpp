// The banner as the application builds it, with a stand-in microphone, driven
// through its own controls: pointer clicks and key presses on its panel. Each
// switch between speaking and typing shows, at once, the controls of the way
// chosen: the text bar takes the keys typed, and back to voice listens again
// with the text bar gone.

#include "AppRoads.h"
#include "support/LogCapture.h"
#include "support/QuickItems.h"
#include "support/fakeservice/ServiceTestBed.h"

#include "app/QuimoApplication.h"

#include "arrival/InboxWatcher.h"
#include "arrival/NotificationEngine.h"
#include "core/UserDefaults.h"
#include "ui/banner/BannerModel.h"
#include "ui/banner/NotificationWindow.h"
#include "ui/design/NameDisplay.h"
#include "ui/main/MainRouter.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

using namespace quimo;
using namespace quimo::test;

namespace {

// What the banner puts on screen for a capture, read from its panel.
enum class Capture { listening, typing };

} // namespace

class TestBannerModesApp : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceTestBed> m_bed;
    LogCapture m_log;
    std::unique_ptr<QuimoApplication> m_app;
    int m_arrivals = 0;

    QString H(const QString &relative) const { return m_bed->home.home() + u'/' + relative; }
    QQuickWindow *panel() { return m_app->bannerWindow().panel(); }
    QString bannerState() { return m_app->bannerWindow().model() ? m_app->bannerWindow().model()->stateId() : QString(); }

    bool shows(const QString &objectName) { return panel() && !itemsNamed(panel(), objectName).isEmpty(); }

    // The files written into the inbox as files that come together: between
    // two of the watcher's looks at the folder, which finds them in one.
    // Written one after another from here, a loaded machine can let a look
    // fall between them, and they arrive one by one.
    void landTogether(const QStringList &paths, const QByteArray &bytes)
    {
        const auto &watchers = m_app->arrivalEngine().services().watchers();
        QCOMPARE(watchers.size(), qsizetype(1));
        watchers.first()->runBetweenLooks([&] {
            for (const QString &path : paths)
                touch(path, bytes);
        });
    }

    // Listening: the waveform and the stop button, no text bar. Typing: the
    // text bar holding the keyboard, no waveform.
    bool showsCapture(Capture capture)
    {
        if (capture == Capture::listening)
            return shows(QStringLiteral("liveWaveform")) && shows(QStringLiteral("stopButton"))
                && !shows(QStringLiteral("instructionField"));
        const QList<QQuickItem *> fields = itemsNamed(panel(), QStringLiteral("instructionField"));
        return !fields.isEmpty() && fields.first()->hasActiveFocus() && !shows(QStringLiteral("liveWaveform"));
    }

    // A real click on the banner panel, on the first visible item of that name.
    bool click(const QString &objectName)
    {
        if (!panel())
            return false;
        const QList<QQuickItem *> items = itemsNamed(panel(), objectName);
        if (items.isEmpty())
            return false;
        QQuickItem *item = items.first();
        QTest::mouseClick(panel(), Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        return true;
    }

    // Key presses on the panel, one per character.
    void typeKeys(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(panel(), c.toLatin1());
    }

    QString typedText()
    {
        const QList<QQuickItem *> fields = itemsNamed(panel(), QStringLiteral("instructionField"));
        return fields.isEmpty() ? QString() : fields.first()->property("text").toString();
    }

    // Every visible text of the panel, and whether one holds a name raw.
    QStringList panelTexts(QQuickItem *item = nullptr)
    {
        QStringList out;
        if (!item)
            item = panel()->contentItem();
        if (item->inherits("QQuickText") && item->isVisible())
            out << item->property("text").toString();
        for (QQuickItem *child : item->childItems())
            out << panelTexts(child);
        return out;
    }

    static void failOnQmlWarnings() { QTest::failOnWarning(QRegularExpression(QStringLiteral("^(qrc|file):/.*\\.qml"))); }

private slots:
    void initTestCase()
    {
        failOnQmlWarnings();
        m_bed = std::make_unique<ServiceTestBed>();
        mkdirs(H(QStringLiteral("Documents/Taxes")));
        prepareOnboardedDefaults(m_bed->home.home(), QStringLiteral("wait"));
        // The capture listens until it is stopped, so that only the person's
        // switches end it.
        UserDefaults::standard().setValue(QStringLiteral("quimo.arrival.waitKeepListening"), true);

        m_app = startApplication(Microphone::standIn);
        QVERIFY(m_app);
        QTRY_VERIFY_WITH_TIMEOUT(m_log.contains(QStringLiteral("InboxWatcher: monitoring")), 5000);
    }

    void init() { failOnQmlWarnings(); }

    void cleanup()
    {
        if (m_app->arrivalEngine().banner().currentState())
            m_app->arrivalEngine().dismiss();
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->bannerWindow().isUp(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->speech().isListening(), 5000);
    }

    void cleanupTestCase()
    {
        m_app.reset();
        m_bed.reset();
    }

    // Each row opens a capture the way a person does and switches through
    // its controls: the Type pill of a listening banner (an arriving file's,
    // or the hotkey question's), then back to voice, then Type again.
    void switchesShowTheirControlsAtOnce_data()
    {
        QTest::addColumn<bool>("hotkey");
        QTest::newRow("arriving file: speak, type, speak, type") << false;
        QTest::newRow("hotkey question: listen, type, listen, type") << true;
    }
    void switchesShowTheirControlsAtOnce()
    {
        QFETCH(bool, hotkey);
        if (hotkey) {
            m_app->arrivalEngine().startHotkey(); // the global shortcut
            QTRY_COMPARE_WITH_TIMEOUT(bannerState(), QStringLiteral("hotkey-listening"), 5000);
        } else {
            const QString name = QStringLiteral("tax-return-%1.pdf").arg(++m_arrivals);
            touch(H(QStringLiteral("Downloads/") + name), QByteArray("%PDF-1.4 a tax return\n").repeated(20));
            QTRY_COMPARE_WITH_TIMEOUT(bannerState(), QStringLiteral("awaiting-") + name, 15000);
            QTRY_VERIFY_WITH_TIMEOUT(m_app->bannerWindow().hasFinishedSlideIn(), 3000);
            QVERIFY(click(QStringLiteral("pill_arrivalSpeak")));
            QTRY_COMPARE_WITH_TIMEOUT(bannerState(), QStringLiteral("listening-") + name, 5000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(showsCapture(Capture::listening), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->speech().isListening(), 5000);

        // Type: the capture stops and the text bar takes the keys.
        QVERIFY(click(QStringLiteral("pill_type")));
        QTRY_VERIFY_WITH_TIMEOUT(showsCapture(Capture::typing), 5000);
        QTRY_VERIFY(!m_app->speech().isListening());
        typeKeys(QStringLiteral("taxes"));
        QTRY_COMPARE(typedText(), QStringLiteral("taxes"));
        saveScreenshot(panel(), QStringLiteral("banner typing ") + QString::fromLatin1(hotkey ? "hotkey" : "arrival"));

        // Back to voice: listening again, the text bar and its words gone.
        QVERIFY(click(QStringLiteral("backToVoiceButton")));
        QTRY_VERIFY_WITH_TIMEOUT(showsCapture(Capture::listening), 5000);
        saveScreenshot(panel(), QStringLiteral("banner listening again ") + QString::fromLatin1(hotkey ? "hotkey" : "arrival"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->speech().isListening(), 5000);

        // And typing once more starts with an empty text bar, whose words
        // are the instruction sent.
        QVERIFY(click(QStringLiteral("pill_type")));
        QTRY_VERIFY_WITH_TIMEOUT(showsCapture(Capture::typing), 5000);
        QCOMPARE(typedText(), QString());
        m_bed->service->clearRecord();
        typeKeys(QStringLiteral("into Taxes"));
        QTest::keyClick(panel(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!m_bed->service->requests().isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(m_bed->service->requests().cbegin(), m_bed->service->requests().cend(),
                        [](const RecordedRequest &r) { return r.body.contains("into Taxes"); }),
            10000);
        QVERIFY(!bannerState().startsWith(QStringLiteral("listening")) && !bannerState().startsWith(QStringLiteral("hotkey-listening")));
    }

    // A waiting file's banner takes no keyboard as it shows. F6 in Quimo's
    // window hands it over: the first pill has it, with the focus look; the
    // arrows and Tab move along the pills; Return and Space press the one
    // reached, Escape dismisses; and the keyboard is the window's again once
    // the banner has gone.
    void f6HandsTheKeyboardToTheWaitingBanner_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("stashed");
        QTest::newRow("Return on Stash") << int(Qt::Key_Return) << true;
        QTest::newRow("Space on Stash") << int(Qt::Key_Space) << true;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    }
    void f6HandsTheKeyboardToTheWaitingBanner()
    {
        QFETCH(int, key);
        QFETCH(bool, stashed);
        QQuickWindow *window = m_app->mainWindow();
        const QString name = QStringLiteral("letter-%1.pdf").arg(++m_arrivals);
        const QString inbox = H(QStringLiteral("Downloads/") + name);
        touch(inbox, QByteArray("%PDF-1.4 a letter\n").repeated(20));
        QTRY_COMPARE_WITH_TIMEOUT(bannerState(), QStringLiteral("awaiting-") + name, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->bannerWindow().hasFinishedSlideIn(), 3000);
        // The offscreen platform activates every window it shows, the panel
        // too (on an X server it takes nothing: tst_bannerfocus): the person's
        // window is made the active one, as it stays on a desktop.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(!panel()->isActive());

        const auto pill = [&](const QString &pillKey) -> QQuickItem * {
            const QList<QQuickItem *> pills = itemsNamed(panel(), QStringLiteral("pill_") + pillKey);
            return pills.isEmpty() ? nullptr : pills.first();
        };
        const auto ringShown = [](const QQuickItem *item) {
            const QList<QQuickItem *> rings = item->findChildren<QQuickItem *>(QStringLiteral("focusRing"));
            return rings.size() == 1 && rings.first()->isVisible();
        };
        QQuickItem *speak = pill(QStringLiteral("arrivalSpeak"));
        QQuickItem *type = pill(QStringLiteral("arrivalType"));
        QQuickItem *stash = pill(QStringLiteral("stash"));
        QVERIFY(speak && type && stash);

        QTest::keyClick(window, Qt::Key_F6);
        QTRY_VERIFY(panel()->isActive());
        QVERIFY(speak->hasActiveFocus());
        QVERIFY(ringShown(speak));
        QTest::keyClick(panel(), Qt::Key_Right);
        QVERIFY(type->hasActiveFocus());
        QTest::keyClick(panel(), Qt::Key_Left);
        QVERIFY(speak->hasActiveFocus());
        // Tab goes along the pills in their order, Stash after Speak and Type.
        for (int tabs = 0; tabs < 4 && !stash->hasActiveFocus(); ++tabs)
            QTest::keyClick(panel(), Qt::Key_Tab);
        QVERIFY(stash->hasActiveFocus());
        QVERIFY(ringShown(stash));
        QVERIFY(!ringShown(speak));
        saveScreenshot(panel(), QStringLiteral("banner reached by keyboard"));

        QTest::keyClick(panel(), Qt::Key(key));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->bannerWindow().isUp(), 10000);
        QTRY_VERIFY(window->isActive());
        QVERIFY(!panel()->isActive());
        if (stashed) {
            QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(inbox), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(H(QStringLiteral("Stash/") + name)), 10000);
        } else {
            QVERIFY(QFile::exists(inbox));
        }
    }

    // Two files land together and one of them is trashed: what is left is
    // no group but that file on its own, its name as the title, no group tag
    // and no count; the other leaving too takes the banner down.
    void aGroupDownToOneFileIsShownAsThatFile_data()
    {
        QTest::addColumn<bool>("dashboard");
        QTest::newRow("moved to the Trash by another program") << false;
        QTest::newRow("the Dashboard's Trash button clicked") << true;
    }
    void aGroupDownToOneFileIsShownAsThatFile()
    {
        QFETCH(bool, dashboard);
        // The file goes as a person sends it: through the file system, or by
        // a click on its row's Trash button on the Dashboard's inbox card.
        const auto trash = [&](const QString &name) {
            if (!dashboard)
                return QFile::moveToTrash(H(QStringLiteral("Downloads/") + name));
            if (!m_app->router().select(QStringLiteral("home")))
                return false;
            QQuickItem *button = nullptr;
            const auto listed = [&] {
                for (QQuickItem *b : itemsNamed(m_app->mainWindow(), QStringLiteral("inboxTrashButton")))
                    if (b->parentItem() && b->parentItem()->parentItem()
                        && b->parentItem()->parentItem()->property("name").toString() == name)
                        button = b;
                return button != nullptr;
            };
            if (!QTest::qWaitFor(listed, 10000))
                return false;
            QTest::mouseClick(m_app->mainWindow(), Qt::LeftButton, {},
                              button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
            return true;
        };
        const QString kept = QStringLiteral("receipt-%1-b.pdf").arg(++m_arrivals);
        const QString trashed = QStringLiteral("receipt-%1-a.pdf").arg(m_arrivals);
        landTogether({H(QStringLiteral("Downloads/") + trashed), H(QStringLiteral("Downloads/") + kept)},
                     QByteArray("%PDF-1.4 a receipt\n").repeated(20));
        QTRY_COMPARE_WITH_TIMEOUT(bannerState(), QStringLiteral("group-awaiting-2-") + trashed, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->bannerWindow().hasFinishedSlideIn(), 3000);
        QTRY_VERIFY(shows(QStringLiteral("groupTag")));

        QVERIFY(trash(trashed));
        QTRY_COMPARE_WITH_TIMEOUT(bannerState(), QStringLiteral("awaiting-") + kept, 5000);
        const auto title = [&] {
            const QList<QQuickItem *> titles = itemsNamed(panel(), QStringLiteral("title"));
            return titles.isEmpty() ? QString() : titles.first()->property("text").toString();
        };
        QTRY_COMPARE(title(), NameDisplay::text(kept));
        QTRY_VERIFY(!shows(QStringLiteral("groupTag")));
        QVERIFY2(!panelTexts().join(u'|').contains(QStringLiteral("arrived")), qPrintable(panelTexts().join(u'|')));
        QVERIFY(shows(QStringLiteral("pill_arrivalSpeak")));
        saveScreenshot(panel(), QStringLiteral("banner group down to one file ") + QString::fromLatin1(dashboard ? "dashboard" : "trash"));

        // The last file trashed closes its own banner.
        QVERIFY(trash(kept));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->bannerWindow().isUp(), 5000);
    }

    // Files with hostile names land together: the group banner, its
    // listening state and the tray show each name through the name display
    // and none raw.
    void hostileNamesOnTheGroupAndTheTray()
    {
        const QList<QByteArray> names = {"invoice\xE2\x80\xAE" "fdp.exe", "two\nlines.txt", "<b>bold report.pdf"};
        const QByteArray downloads = QFile::encodeName(H(QStringLiteral("Downloads/")));
        QStringList paths;
        for (const QByteArray &name : names)
            paths.append(QFile::decodeName(downloads + name));
        landTogether(paths, "a download\n");
        QTRY_VERIFY_WITH_TIMEOUT(bannerState().startsWith(QStringLiteral("group-awaiting-3-")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->bannerWindow().hasFinishedSlideIn(), 3000);
        const auto showsEveryName = [&] {
            const QStringList texts = panelTexts();
            for (const QByteArray &name : names)
                if (!std::any_of(texts.cbegin(), texts.cend(),
                                 [&](const QString &t) { return t.contains(NameDisplay::text(QFile::decodeName(name))); }))
                    return false;
            return true;
        };
        const auto showsNoneRaw = [&] {
            const QStringList texts = panelTexts();
            return std::none_of(texts.cbegin(), texts.cend(), [](const QString &t) {
                return t.contains(u'\n') || t.contains(QChar(0x202E))
                    || (t.contains(QStringLiteral("<b>bold report")) && !t.contains(QChar(0x2068)));
            });
        };
        QTRY_VERIFY2(showsEveryName(), qPrintable(panelTexts().join(u'|')));
        QVERIFY2(showsNoneRaw(), qPrintable(panelTexts().join(u'|')));

        // One more arrives while the group waits: it waits in the tray.
        const QByteArray late = "late\nnotes.txt";
        touch(QFile::decodeName(downloads + late), "a late download\n");
        QTRY_VERIFY_WITH_TIMEOUT(!itemsNamed(panel(), QStringLiteral("queueRow")).isEmpty(), 15000);
        QTRY_VERIFY2(panelTexts().contains(NameDisplay::text(QFile::decodeName(late))), qPrintable(panelTexts().join(u'|')));
        QVERIFY2(showsNoneRaw(), qPrintable(panelTexts().join(u'|')));

        // Typing the group's one instruction: the names line stays escaped.
        QVERIFY(click(QStringLiteral("pill_arrivalType")));
        QTRY_VERIFY_WITH_TIMEOUT(bannerState().startsWith(QStringLiteral("batch-listening-")), 5000);
        QTRY_VERIFY(showsEveryName());
        QVERIFY2(showsNoneRaw(), qPrintable(panelTexts().join(u'|')));
        saveScreenshot(panel(), QStringLiteral("banner group hostile names"));
    }
};

QTEST_MAIN(TestBannerModesApp)
#include "tst_bannermodesapp.moc"
