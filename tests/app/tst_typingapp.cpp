// Typing as a person types: real pointer presses and key events on the main
// window the application builds, over a temporary home with the fake hosted
// service in the same process. Every key typed into a text field lands there,
// however often the field is clicked while it has focus; the composer keeps
// its text within its limit without losing the cursor or scrambling the text.

#include "AppRoads.h"
#include "files/FilesFixture.h"
#include "support/LogCapture.h"
#include "support/QuickItems.h"
#include "support/fakeservice/ServiceTestBed.h"

#include "app/QuimoApplication.h"
#include "arrival/NotificationEngine.h"
#include "ui/banner/BannerModel.h"
#include "ui/banner/NotificationWindow.h"

#include "core/UserDefaults.h"
#include "files/BookmarkManager.h"
#include "store/DataStore.h"
#include "store/SettingsManager.h"
#include "ui/design/NameDisplay.h"
#include "ui/design/TextFieldDismissal.h"
#include "ui/main/MainRouter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QWheelEvent>

using namespace quimo;
using namespace quimo::test;

namespace {

// One step of a sequence: "click" (a press on the field), "type:<text>" (one
// key event per character as the user sees it), "key:<name>" (see keyNamed),
// "paste:<text>" (the text on the clipboard, then
// Ctrl+V).
using Steps = QStringList;

QList<QString> characters(const QString &text)
{
    QList<QString> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    while (finder.toNextBoundary() > 0) {
        out << text.mid(from, finder.position() - from);
        from = finder.position();
    }
    return out;
}

// "Return", "Ctrl+Home": a key and its modifiers.
std::pair<Qt::Key, Qt::KeyboardModifiers> keyNamed(const QString &name)
{
    static const QHash<QString, Qt::Key> keys{{QStringLiteral("Return"), Qt::Key_Return},
                                              {QStringLiteral("Home"), Qt::Key_Home},
                                              {QStringLiteral("End"), Qt::Key_End},
                                              {QStringLiteral("Left"), Qt::Key_Left},
                                              {QStringLiteral("Right"), Qt::Key_Right},
                                              {QStringLiteral("Backspace"), Qt::Key_Backspace}};
    const bool ctrl = name.startsWith(QStringLiteral("Ctrl+"));
    return {keys.value(ctrl ? name.mid(5) : name, Qt::Key_unknown), ctrl ? Qt::ControlModifier : Qt::NoModifier};
}

} // namespace

class TestTypingApp : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceTestBed> m_bed;
    LogCapture m_log;
    std::unique_ptr<QuimoApplication> m_app;
    bool m_projectMade = false;

    QString H(const QString &relative) const { return m_bed->home.home() + u'/' + relative; }
    QQuickWindow *window() const { return m_app->mainWindow(); }

    QQuickItem *shown(const QString &objectName) const
    {
        const QList<QQuickItem *> items = itemsNamed(window(), objectName);
        return items.isEmpty() ? nullptr : items.first();
    }

    // A press and release at the middle of the item, as the pointer gives it,
    // a second after the click before (by the events' times: nothing waits),
    // so that two clicks are never one double click. What the press set off
    // (the end of editing an outside click schedules) has run before the next
    // key, as it has for a person.
    void clickOn(QQuickItem *item)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::lastMouseTimestamp += 1000;
        QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // A press and release at a point of the window, a second after the click
    // before (see clickOn).
    void clickAt(QQuickWindow *window, QPointF scenePos)
    {
        QTest::lastMouseTimestamp += 1000;
        QTest::mouseClick(window, Qt::LeftButton, {}, scenePos.toPoint());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Whether the rectangle of the item is drawn: inside the window and
    // inside every ancestor that clips it.
    static bool drawn(const QQuickItem *item, const QRectF &rect)
    {
        const QRectF scene = item->mapRectToScene(rect);
        if (!QRectF(QPointF(0, 0), item->window()->size()).contains(scene))
            return false;
        for (const QQuickItem *above = item; above; above = above->parentItem())
            if (above->clip() && !above->mapRectToScene(QRectF(0, 0, above->width(), above->height())).contains(scene))
                return false;
        return true;
    }

    static QRectF characterRect(QQuickItem *field, int position)
    {
        QRectF rect;
        QMetaObject::invokeMethod(field, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, position));
        return rect;
    }

    // A wheel turn of `notches` over the scene point, as the pointer gives it.
    static void wheel(QQuickWindow *window, QPointF scenePos, int notches)
    {
        QWheelEvent event(scenePos, window->mapToGlobal(scenePos), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &event);
    }

    // The composer, emptied by the keys a person would use.
    QQuickItem *emptyComposer()
    {
        QQuickItem *field = composer();
        if (!field)
            return nullptr;
        clickOn(field);
        QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window(), Qt::Key_Delete);
        return field->property("text").toString().isEmpty() ? field : nullptr;
    }

    // The steps on the field, in the window that shows it.
    void run(QQuickItem *field, const Steps &steps)
    {
        QQuickWindow *window = field->window();
        for (const QString &step : steps) {
            const QString verb = step.section(u':', 0, 0);
            const QString argument = step.section(u':', 1);
            if (verb == u"click") {
                clickOn(field);
            } else if (verb == u"type") {
                for (const QString &character : characters(argument))
                    QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, character, Qt::NoModifier);
            } else if (verb == u"key") {
                const auto [key, modifiers] = keyNamed(argument);
                QVERIFY2(key != Qt::Key_unknown, qPrintable(step));
                QTest::keyClick(window, key, modifiers);
            } else if (verb == u"paste") {
                QGuiApplication::clipboard()->setText(argument);
                QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
        }
    }

    static bool inView(QQuickItem *item)
    {
        const QRectF drawn = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return QRectF(QPointF(0, 0), item->window()->size()).contains(drawn);
    }

    // Whether the item is drawn as a person sees it once it has come in:
    // neither it nor anything it lies in is faded, so a screen or tab still
    // loading behind its fade (whose fields are not made yet) does not count.
    static bool opaque(const QQuickItem *item)
    {
        for (; item; item = item->parentItem())
            if (!item->isVisible() || item->opacity() < 1)
                return false;
        return true;
    }

    // Whether the item has come in and stands still: drawn whole, where the
    // last two looks found it, inside its window.
    static bool settles(QQuickItem *item)
    {
        QPointF last(-1, -1);
        auto settled = [&] {
            const QPointF now = item->mapToScene(QPointF(0, 0));
            const bool still = now == last;
            last = now;
            return still && inView(item) && opaque(item);
        };
        return QTest::qWaitFor(settled, 10000);
    }

    // The text editor a design field draws its text in.
    static QQuickItem *editorIn(QQuickItem *item)
    {
        if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = editorIn(child))
                return found;
        return nullptr;
    }

    // The end of editing after an outside click comes at once rather than a
    // moment later, so that it has happened when the next key comes; the
    // window tall enough that every field of the rows shows without
    // scrolling, as on a tall screen, and active.
    static void prepareWindow(QQuickWindow *window)
    {
        auto *dismissal = window->findChild<TextFieldDismissal *>();
        QVERIFY(dismissal);
        dismissal->filter().setDelay(0);
        window->resize(1100, 1500);
        QTRY_COMPARE(window->height(), 1500);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

    // Click, A, click, B, two clicks, C: the field shows ABC after what it
    // held, and is left as it was found for the rows after.
    void keepsClickedKeys(QQuickItem *item, const QString &name)
    {
        const QString before = item->property("text").toString();
        run(item, Steps{"click", "type:A", "click", "type:B", "click", "click", "type:C"});
        QCOMPARE(item->property("text").toString(), before + QStringLiteral("ABC"));
        saveScreenshot(item->window(), QStringLiteral("typed-") + name);
        run(item, Steps{"key:Backspace", "key:Backspace", "key:Backspace"});
        QTRY_COMPARE(item->property("text").toString(), before);
    }

    // The texts drawn in the chat's message list.
    QStringList transcriptTexts() const
    {
        QStringList out;
        QQuickItem *list = shown(QStringLiteral("chatMessageList"));
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (!item->isVisible())
                return;
            const QVariant text = item->property("text");
            if (text.typeId() == QMetaType::QString && !text.toString().isEmpty())
                out << text.toString();
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        if (list)
            walk(list);
        return out;
    }

    QQuickItem *composer()
    {
        if (!m_app->router().select(QStringLiteral("chat")))
            return nullptr;
        QQuickItem *field = nullptr;
        (void)QTest::qWaitFor([&] { return (field = shown(QStringLiteral("composerField"))) && field->isEnabled(); }, 10000);
        return field && field->isEnabled() ? field : nullptr;
    }

    // The application as a person finds it after onboarding, started once
    // for every test but onboarding's own, which come last and start their
    // own in a fresh home.
    void startOnboarded()
    {
        m_bed = std::make_unique<ServiceTestBed>();
        prepareOnboardedDefaults(m_bed->home.home(), QStringLiteral("skip"));
        // Every chat turn gets a short answer at once.
        m_bed->service->script(QStringLiteral("/v2/chat/stream"), {serviceRound(respondCall(QStringLiteral("Noted."))).second});

        // The hotkey's question listens until the person switches to typing.
        UserDefaults::standard().setValue(QStringLiteral("quimo.arrival.waitKeepListening"), true);

        m_app = startApplication(Microphone::standIn);
        QVERIFY(m_app);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("chatScreen")), 10000);
        QTRY_COMPARE(shown(QStringLiteral("chatScreen"))->opacity(), 1.0);
        prepareWindow(window());
        if (QTest::currentTestFailed())
            return;
        // The guided first chat leaves the composer to the user, focused.
        if (QQuickItem *exit = shown(QStringLiteral("exitWalkthrough")))
            clickOn(exit);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("exitWalkthrough")), 10000);
    }

private slots:
    void initTestCase() { QTest::failOnWarning(QRegularExpression(QStringLiteral("^(qrc|file):/.*\\.qml"))); }

    void init()
    {
        if (QByteArrayView(QTest::currentTestFunction()) == "onboardingFieldKeepsEveryKey") {
            m_app.reset();
            m_bed.reset();
        } else if (!m_app) {
            startOnboarded();
        }
    }

    void cleanupTestCase()
    {
        m_app.reset();
        m_bed.reset();
    }

    // What the composer shows after the steps, where its cursor stands,
    // whether the limit note shows, and the message Return sent (none: no
    // Return in the steps).
    void composerKeepsEveryKey_data()
    {
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<QString>("shows");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<bool>("note");
        QTest::addColumn<QString>("sent");
        const QString thousand(1000, u'a');
        const QString emoji = QStringLiteral("\U0001F600");
        const QString accented = QStringLiteral("e\u0301");
        QTest::newRow("click, type, click, type, click, type, Return")
            << Steps{"click", "type:A", "click", "type:B", "click", "type:C", "key:Return"} << QString() << 0 << false
            << QStringLiteral("ABC");
        QTest::newRow("clicks between every key of a word")
            << Steps{"click", "type:f", "click", "click", "type:in", "click", "type:d"} << QStringLiteral("find") << 4
            << false << QString();
        QTest::newRow("keys past the limit are dropped")
            << Steps{"click", "paste:" + thousand, "type:XYZ"} << thousand << 1000 << true << QString();
        QTest::newRow("past the limit, then Return sends the text as it shows")
            << Steps{"click", "paste:" + thousand, "type:XYZ", "key:Return"} << QString() << 0 << false << thousand;
        QTest::newRow("a key in the middle of a full text is dropped where the cursor stands")
            << Steps{"click", "paste:" + thousand, "key:Ctrl+Home", "key:Right", "type:X"} << thousand << 1 << true << QString();
        QTest::newRow("one emoji takes the last place, the next is dropped")
            << Steps{"click", "paste:" + QString(999, u'a'), "type:" + emoji + emoji} << QString(999, u'a') + emoji
            << 1001 << true << QString();
        QTest::newRow("a letter with a combining accent is one character at the limit")
            << Steps{"click", "paste:" + QString(998, u'a'), "type:" + accented + accented + accented}
            << QString(998, u'a') + accented + accented << 1002 << true << QString();
        QTest::newRow("600 emoji pasted all stay") << Steps{"click", "paste:" + emoji.repeated(600)} << emoji.repeated(600)
                                                   << 1200 << false << QString();
        QTest::newRow("700 accented letters pasted all stay")
            << Steps{"click", "paste:" + accented.repeated(700)} << accented.repeated(700) << 1400 << false << QString();
        QTest::newRow("a paste past the limit keeps its first characters")
            << Steps{"click", "type:ab", "key:Left", "paste:" + QString(1500, u'x')}
            << QStringLiteral("a") + QString(998, u'x') + QStringLiteral("b") << 999 << true << QString();
        QTest::newRow("999 characters show no note") << Steps{"click", "paste:" + QString(999, u'a')} << QString(999, u'a')
                                                     << 999 << false << QString();
        QTest::newRow("one deleted at the limit hides the note")
            << Steps{"click", "paste:" + thousand, "key:Backspace"} << QString(999, u'a') << 999 << false << QString();
    }

    void composerKeepsEveryKey()
    {
        QFETCH(Steps, steps);
        QFETCH(QString, shows);
        QFETCH(int, cursor);
        QFETCH(bool, note);
        QFETCH(QString, sent);
        QPointer<QQuickItem> field = composer();
        QVERIFY(field);
        // From an empty composer.
        clickOn(field);
        QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window(), Qt::Key_Delete);
        QTRY_COMPARE(field->property("text").toString(), QString());

        run(field, steps);
        // A message sent from the empty state leaves for the conversation,
        // whose composer is another.
        if (!field)
            field = composer();
        QVERIFY(field);
        QCOMPARE(field->property("text").toString(), shows);
        if (shows.isEmpty())
            QTRY_VERIFY(!shown(QStringLiteral("limitNote")));
        else
            QCOMPARE(field->property("cursorPosition").toInt(), cursor);
        QCOMPARE(shown(QStringLiteral("limitNote")) != nullptr, note);
        if (!sent.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(transcriptTexts().contains(sent), 10000);
            // The turn ends before the next row (in the conversation's composer).
            QVERIFY(composer());
        }
    }

    // A press anywhere on the composer's bar off its buttons gives the field
    // the caret where a press on the nearest text line at that x would: the
    // next key lands there and nothing is selected. Where: the scene point
    // from the bar, the field and the rectangles of the text's characters;
    // the field holds "hello world" with the caret after "he", or has lost
    // the focus to the window first.
    void composerBarPlacesTheCaret_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("unfocused");
        QTest::addColumn<QString>("shows");
        QTest::newRow("the first letter's left edge") << "first letter's edge" << false << "Xhello world";
        QTest::newRow("the bar's top padding right of the text") << "bar top, right of the text" << false
                                                                  << "hello worldX";
        QTest::newRow("the bar's top padding over a letter") << "bar top, over w" << false << "hello Xworld";
        QTest::newRow("the bar's bottom padding over a letter") << "bar bottom, over w" << false << "hello Xworld";
        QTest::newRow("between the divider and the text") << "before the text" << false << "Xhello world";
        QTest::newRow("the bar's top padding, the field unfocused") << "bar top, over w" << true << "hello Xworld";
    }

    void composerBarPlacesTheCaret()
    {
        QFETCH(QString, where);
        QFETCH(bool, unfocused);
        QFETCH(QString, shows);
        QQuickItem *field = emptyComposer();
        QVERIFY(field);
        run(field, Steps{"type:hello world", "key:Home", "key:Right", "key:Right"});
        QCOMPARE(field->property("cursorPosition").toInt(), 2);
        QQuickItem *bar = shown(QStringLiteral("composerBar"));
        QVERIFY(bar);
        const QRectF barRect = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
        if (unfocused) {
            // A press just above the bar, on nothing, ends the editing.
            clickAt(window(), QPointF(barRect.center().x(), barRect.top() - 6));
            QTRY_VERIFY(!field->hasActiveFocus());
        }
        const QRectF first = field->mapRectToScene(characterRect(field, 0));
        const QRectF w = field->mapRectToScene(characterRect(field, 6));
        const QRectF end = field->mapRectToScene(characterRect(field, 11));
        const qreal line = first.center().y();
        QPointF at;
        if (where == u"first letter's edge")
            at = QPointF(first.left() + 0.5, line);
        else if (where == u"bar top, right of the text")
            at = QPointF(end.right() + 40, barRect.top() + 3);
        else if (where == u"bar top, over w")
            at = QPointF(w.left() + 1, barRect.top() + 3);
        else if (where == u"bar bottom, over w")
            at = QPointF(w.left() + 1, barRect.bottom() - 3);
        else if (where == u"before the text")
            at = QPointF(field->mapToScene(QPointF(0, 0)).x() - 3, line);
        QVERIFY2(barRect.contains(at), qPrintable(where));
        clickAt(window(), at);
        QVERIFY(field->property("selectedText").toString().isEmpty());
        run(field, Steps{"type:X"});
        QCOMPARE(field->property("text").toString(), shows);
        QVERIFY(field->hasActiveFocus());
    }

    // Past the lines the composer shows it follows the caret as text is
    // typed, the wheel scrolls it, and Ctrl+End brings the caret back.
    void composerFollowsTheCaret()
    {
        QQuickItem *field = emptyComposer();
        QVERIFY(field);
        run(field, Steps{"type:" + QStringLiteral("word ").repeated(160).trimmed()});
        QCOMPARE(field->property("text").toString().size(), 160 * 5 - 1);
        const auto caret = [field] { return field->property("cursorRectangle").toRectF(); };
        QVERIFY(drawn(field, caret()));
        QVERIFY(!drawn(field, characterRect(field, 0)));
        saveScreenshot(window(), QStringLiteral("composer-long"));

        const QPointF middle = field->mapToScene(QPointF(field->width() / 2, caret().center().y()));
        for (int turn = 0; turn < 40 && !drawn(field, characterRect(field, 0)); ++turn)
            wheel(window(), middle, 1);
        QTRY_VERIFY(drawn(field, characterRect(field, 0)));
        QVERIFY(!drawn(field, caret()));
        run(field, Steps{"key:Ctrl+End"});
        QTRY_VERIFY(drawn(field, caret()));
        run(field, Steps{"type:!"});
        QVERIFY(field->property("text").toString().endsWith(QStringLiteral("word!")));
        QVERIFY(drawn(field, caret()));
    }

    // After a dictation is confirmed with its check mark the field has the
    // focus with the caret after the result: the next keys go there, and a
    // space is a space rather than a send.
    void confirmedDictationLeavesTheFieldFocused()
    {
        QQuickItem *field = emptyComposer();
        QVERIFY(field);
        QQuickItem *mic = shown(QStringLiteral("dictationButton"));
        QVERIFY(mic);
        clickOn(mic);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("dictationLevel")), 5000);
        QQuickItem *confirm = shown(QStringLiteral("sendButton"));
        QVERIFY(confirm);
        QTRY_VERIFY_WITH_TIMEOUT(confirm->isEnabled(), 5000);
        clickOn(confirm);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("dictationLevel")) && field->isEnabled(), 10000);
        QTRY_VERIFY(field->hasActiveFocus());
        const QString result = field->property("text").toString();
        QCOMPARE(field->property("cursorPosition").toInt(), result.size());
        run(field, Steps{"type: and more"});
        QCOMPARE(field->property("text").toString(), result + QStringLiteral(" and more"));
        run(field, Steps{"key:Ctrl+Home"});
    }

    // Every other text field of the window keeps every key through clicks
    // inside it: the tab it is on, a control that opens it (none: it shows
    // on the tab), the field.
    void everyFieldKeepsEveryKey_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("field");
        QTest::newRow("Settings' first name") << "settings" << "" << "firstName";
        QTest::newRow("Settings' about you") << "settings" << "" << "aboutYou";
        QTest::newRow("a vocabulary word") << "settings" << "addWord" << "vocabularyTarget";
        QTest::newRow("History's search") << "history" << "" << "historySearch";
        QTest::newRow("the new project's name") << "projects" << "createFirstProject" << "createName";
    }

    void everyFieldKeepsEveryKey()
    {
        QFETCH(QString, tab);
        QFETCH(QString, opener);
        QFETCH(QString, field);
        QVERIFY(m_app->router().select(tab));
        // The screen left goes once the new one is drawn: until then it lies
        // over the new one and takes its clicks.
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("chatScreen")), 10000);
        if (!opener.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(shown(opener), 10000);
            clickOn(shown(opener));
        }
        QQuickItem *item = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((item = shown(field)), 10000);
        QTRY_VERIFY(item->isEnabled());
        // The screen has come in and stands still.
        QVERIFY(settles(item));
        keepsClickedKeys(item, field);
        QTest::keyClick(window(), Qt::Key_Escape);
    }

    // The rule editor of a project's folder: the notes and a filename
    // pattern, reached by clicking the project and then the folder.
    void ruleEditorKeepsEveryKey_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("the folder's notes") << "notesField";
        QTest::newRow("a filename pattern") << "pattern0";
    }

    void ruleEditorKeepsEveryKey()
    {
        QFETCH(QString, field);
        if (!m_projectMade) {
            mkdirs(H(QStringLiteral("Documents/Alpha/Invoices")));
            DataStore store(m_app->operational().container());
            QVERIFY(QCoro::waitFor(store.createProject(QStringLiteral("Alpha"), QStringLiteral("#34D399"),
                                                       H(QStringLiteral("Documents/Alpha")), {})));
            m_projectMade = true;
        }
        QVERIFY(m_app->router().select(QStringLiteral("projects")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("projectRow")), 10000);
        clickOn(shown(QStringLiteral("projectRow")));
        QQuickItem *folder = nullptr;
        auto folderRow = [&] {
            for (QQuickItem *name : itemsNamed(window(), QStringLiteral("rowName")))
                if (name->property("text").toString() == NameDisplay::text(QStringLiteral("Invoices")))
                    return name;
            return static_cast<QQuickItem *>(nullptr);
        };
        QTRY_VERIFY_WITH_TIMEOUT((folder = folderRow()), 10000);
        // Clicked again until it lands: the tree is still settling its rows
        // when the first one shows.
        QQuickItem *item = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(((item = shown(field)) && item->isEnabled() && inView(item))
                                     || ((folder = folderRow()) && (clickOn(folder), false)),
                                 10000);
        keepsClickedKeys(item, field);
    }

    // The banner's instruction, typed after the hotkey's question switched
    // to typing: the same clicks and keys, in the banner's own window.
    void bannerInstructionKeepsEveryKey()
    {
        m_app->arrivalEngine().startHotkey(); // the global shortcut
        QTRY_COMPARE_WITH_TIMEOUT(m_app->bannerWindow().model()->stateId(), QStringLiteral("hotkey-listening"), 5000);
        QQuickWindow *panel = m_app->bannerWindow().panel();
        QVERIFY(panel);
        QQuickItem *typeButton = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((typeButton = itemsNamed(panel, QStringLiteral("pill_type")).value(0)), 5000);
        clickOn(typeButton);
        QQuickItem *field = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((field = itemsNamed(panel, QStringLiteral("instructionField")).value(0))
                                     && field->hasActiveFocus(),
                                 5000);
        run(field, Steps{"click", "type:A", "click", "type:B", "click", "click", "type:C"});
        QCOMPARE(field->property("text").toString(), QStringLiteral("ABC"));
        saveScreenshot(panel, QStringLiteral("typed-instructionField"));
        QTest::keyClick(panel, Qt::Key_Escape);
    }

    // Onboarding's own fields, which exist only before onboarding is
    // complete: after the onboarded application is gone, the application
    // started in a fresh home, the profile step
    // reached by a click on the welcome's button, then the same clicks and
    // keys as every other field.
    void onboardingFieldKeepsEveryKey_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("onboarding's name") << "nameField";
        QTest::newRow("onboarding's about you") << "aboutField";
    }

    void onboardingFieldKeepsEveryKey()
    {
        QFETCH(QString, field);
        ServiceTestBed bed;
        UserDefaults::standard().setValue(QStringLiteral("quimo.banner.audioEnabled"), false);
        const auto app = startApplication();
        QVERIFY(app);
        QQuickWindow *window = app->mainWindow();
        QQuickItem *forward = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(!itemsNamed(window, QStringLiteral("welcomeStep")).isEmpty(), 10000);
        prepareWindow(window);
        if (QTest::currentTestFailed())
            return;
        // The welcome's own button, not that of a step made beside it.
        auto welcomeForward = [&] {
            QList<QQuickItem *> found;
            for (QQuickItem *welcome : itemsNamed(window, QStringLiteral("welcomeStep")))
                collect(welcome, QStringLiteral("forwardButton"), found);
            return found.value(0);
        };
        QTRY_VERIFY_WITH_TIMEOUT((forward = welcomeForward()) && forward->isVisible() && forward->isEnabled(), 10000);
        QVERIFY(settles(forward));
        clickOn(forward);
        QQuickItem *item = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((item = itemsNamed(window, field).value(0)) && item->isEnabled(), 10000);
        QVERIFY(settles(item));
        // The clicks land on the box drawn for the text, which is shorter
        // than the room the step lays out for it.
        QQuickItem *editor = editorIn(item);
        QVERIFY(editor);
        keepsClickedKeys(editor, field);
        app->arrivalEngine().dismiss();
    }
};

QTEST_MAIN(TestTypingApp)
#include "tst_typingapp.moc"
