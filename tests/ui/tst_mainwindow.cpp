// The main window's router, its root's choice and its views: every tab switch
// through the router and its unsaved-rules guard, the tab names, and each view
// loaded offscreen with any QML warning failing the test.

#include "../support/QuickItems.h"
#include "../support/TempHome.h"

#include "core/KeychainWrapper.h"
#include "core/NotificationCenter.h"
#include "core/UserDefaults.h"
#include "store/SettingsManager.h"
#include "ui/chat/ChatScreenServices.h"
#include "ui/content/PreparationStatusModel.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/main/WindowPlacement.h"
#include "ui/main/MainRouter.h"
#include "ui/main/NavigationTab.h"
#include "ui/main/UpdateStatus.h"
#include "ui/main/WindowGlass.h"
#include "ui/main/WindowStage.h"
#include "ui/settings/SettingsScreenModel.h"

#include <QQmlAbstractUrlInterceptor>
#include <QQmlEngine>
#include <QQuickItem>
#include <QPointer>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ContentPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_MainPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ProjectsPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_TreePlugin)
Q_IMPORT_QML_PLUGIN(Quimo_RulesPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_OnboardingPlugin)

using namespace quimo;
using namespace quimo::mainui;
using quimo::test::fullyShown;
using quimo::test::g_warnings;
using quimo::test::itemsNamed;
using quimo::test::keysOn;
using quimo::test::keysOnWithRing;

namespace {

// The two settings the window's root reads, without a store behind them.
class StageSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool onboardingComplete MEMBER onboardingComplete NOTIFY changed)
    Q_PROPERTY(bool alphaContinuationSeen MEMBER alphaContinuationSeen NOTIFY changed)
public:
    bool onboardingComplete = true;
    bool alphaContinuationSeen = true;
    void set(bool onboarded, bool seen)
    {
        onboardingComplete = onboarded;
        alphaContinuationSeen = seen;
        emit changed();
    }
signals:
    void changed();
};

// Pause and quit, as the tray's model offers them.
class Controls : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool paused MEMBER paused NOTIFY pausedChanged)
    Q_PROPERTY(QString watchLine MEMBER watchLine NOTIFY pausedChanged)
    Q_PROPERTY(bool allWatched MEMBER allWatched NOTIFY pausedChanged)
public:
    bool paused = false;
    QString watchLine = QStringLiteral("Watching");
    bool allWatched = true;
    int quits = 0;
    Q_INVOKABLE void quit() { ++quits; }
signals:
    void pausedChanged();
};

QQuickItem *sidebarItem(QQuickWindow &window) { return itemsNamed(&window, QStringLiteral("sidebar")).value(0); }

// With QUIMO_SCREENSHOTS set, the window is saved there to be looked at.
void shoot(QQuickWindow &window, const QString &name) { test::saveScreenshot(&window, name); }

// What the screens are handed, as the application puts them into the
// window: the settings screen's model over a temporary home.
struct ScreenServices {
    test::TempHome home;
    SettingsManager settings{UserDefaults::standard()};
    SettingsScreenModel settingsScreen{SettingsScreenModel::Services{&settings, &UserDefaults::standard(), nullptr, {}}};
    chatui::ChatScreenServices chat; // no engine: a chat screen without its controls
    QVariantMap map()
    {
        return {{QStringLiteral("settings"), QVariant::fromValue(&settingsScreen)},
                {QStringLiteral("chat"), QVariant::fromValue(&chat)}};
    }
};

// A router standing on `tab`, following the notices, with the guard as given.
void standOn(MainRouter &router, const QString &tab, bool unsaved)
{
    router.setListening(true);
    router.setHasUnsavedProjectRules(false);
    QVERIFY(router.select(tab));
    router.setHasUnsavedProjectRules(unsaved);
}

// Notes the address of every QML file the engine builds a type from.
struct FilesBuilt : QQmlAbstractUrlInterceptor {
    QStringList names;
    QUrl intercept(const QUrl &url, DataType type) override
    {
        if (type == QmlFile)
            names.append(url.fileName());
        return url;
    }
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

    // The root over `settings` in an offscreen window; screens made at once.
    std::unique_ptr<ScreenServices> m_services;

    // The window opened on the dashboard with switches allowed, once exposed;
    // none when it could not be.
    std::unique_ptr<QQuickView> shownAtHome(MainRouter &router, StageSettings &settings)
    {
        router.setListening(true);
        if (!router.request(QStringLiteral("home")))
            return {};
        auto view = showRoot(router, settings);
        if (!QTest::qWaitForWindowExposed(view.get()))
            return {};
        return view;
    }

    std::unique_ptr<QQuickView> showRoot(MainRouter &router, StageSettings &settings, bool collapsed = false,
                                         UpdateStatus *updates = nullptr, Controls *controls = nullptr,
                                         QQmlAbstractUrlInterceptor *interceptor = nullptr, QSize size = {1100, 700})
    {
        router.setSidebarCollapsed(collapsed);
        auto view = std::make_unique<QQuickView>();
        installDesignSystem(*view->engine());
        if (interceptor)
            view->engine()->addUrlInterceptor(interceptor);
        if (!m_services) {
            KeychainWrapper::setBackend(std::make_shared<MemoryKeychainBackend>());
            m_services = std::make_unique<ScreenServices>();
        }
        view->setInitialProperties({{QStringLiteral("router"), QVariant::fromValue(&router)},
                                    {QStringLiteral("settings"), QVariant::fromValue(&settings)},
                                    {QStringLiteral("updates"), QVariant::fromValue(updates)},
                                    {QStringLiteral("controls"), QVariant::fromValue(controls)},
                                    {QStringLiteral("services"), m_services->map()}});
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(size);
        view->setColor(QColor(0x16, 0x16, 0x18));
        view->setSource(QUrl(QStringLiteral("qrc:/Quimo/Main/MainRoot.qml")));
        if (view->status() != QQuickView::Ready)
            qWarning() << view->errors();
        view->show();
        view->requestActivate();
        return view;
    }

private slots:
    void initTestCase() { test::g_previous = qInstallMessageHandler(test::recordWarnings); }
    void cleanupTestCase()
    {
        qInstallMessageHandler(test::g_previous);
        m_services.reset();
        KeychainWrapper::setBackend(nullptr);
    }
    void init() { g_warnings.clear(); }

    // Exactly the eight raw values name a tab; other spellings, labels and
    // the empty text name none.
    void tabsFromRawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("isTab");
        for (NavigationTab tab : kAllTabs)
            QTest::newRow(qPrintable(rawValue(tab))) << rawValue(tab) << true;
        QTest::newRow("other case") << "BugReport" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("a sidebar label") << "Dashboard" << false;
        QTest::newRow("padded") << " chat" << false;
    }
    void tabsFromRawValues()
    {
        QFETCH(QString, raw);
        QFETCH(bool, isTab);
        const std::optional<NavigationTab> tab = navigationTabFromRaw(raw);
        QCOMPARE(tab.has_value(), isTab);
        if (tab)
            QCOMPARE(rawValue(*tab), raw);
    }

    // Every way a tab is asked for, with the guard up or down: the screen
    // shown, the question the guard holds, the refusals and the raising.
    void routing_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("unsaved");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<int>("refusals");
        QTest::addColumn<bool>("raised");
        QTest::newRow("sidebar, free") << "home" << false << "sidebar" << "history" << "history" << "" << 0 << false;
        QTest::newRow("sidebar, guarded") << "projects" << true << "sidebar" << "history" << "projects" << "" << 1 << false;
        QTest::newRow("sidebar, guarded, same tab") << "projects" << true << "sidebar" << "projects" << "projects" << ""
                                                   << 0 << false;
        QTest::newRow("sidebar, no such tab") << "home" << false << "sidebar" << "Dashboard" << "home" << "" << 0 << false;
        QTest::newRow("screen link, free") << "chat" << false << "request" << "home" << "home" << "" << 0 << false;
        QTest::newRow("screen link, guarded") << "projects" << true << "request" << "home" << "projects" << "home" << 0
                                              << false;
        QTest::newRow("stash notice, free") << "history" << false << "openStash" << "" << "stash" << "" << 0 << false;
        QTest::newRow("stash notice, guarded") << "projects" << true << "openStash" << "" << "projects" << "stash" << 0
                                               << false;
        QTest::newRow("project notice, free") << "history" << false << "openProject" << "" << "projects" << "" << 0
                                              << false;
        QTest::newRow("project notice, guarded on projects")
            << "projects" << true << "openProject" << "" << "projects" << "" << 0 << false;
        QTest::newRow("chat hand-off, free") << "settings" << false << "chatHandOff" << "" << "chat" << "" << 0 << true;
        QTest::newRow("chat hand-off, guarded") << "projects" << true << "chatHandOff" << "" << "projects" << "chat" << 0
                                                << true;
    }
    void routing()
    {
        QFETCH(QString, start);
        QFETCH(bool, unsaved);
        QFETCH(QString, how);
        QFETCH(QString, target);
        MainRouter router;
        standOn(router, start, unsaved);
        QSignalSpy refused(&router, &MainRouter::refused);
        QSignalSpy raised(&router, &MainRouter::raiseRequested);
        if (how == QLatin1String("sidebar"))
            router.select(target);
        else if (how == QLatin1String("request"))
            router.request(target);
        else if (how == QLatin1String("openStash"))
            NotificationCenter::instance().post(Notifications::menuOpenStash);
        else if (how == QLatin1String("openProject"))
            NotificationCenter::instance().post(MainRouter::kOpenProject,
                                                {{QStringLiteral("projectId"), QUuid::createUuid()}});
        else if (how == QLatin1String("chatHandOff"))
            router.chatHandOff();
        QTEST(router.selectedTab(), "shown");
        QTEST(router.guardPromptTab(), "prompt");
        QTEST(int(refused.count()), "refusals");
        QCOMPARE(router.blockSignal(), int(refused.count()));
        QTEST(!raised.isEmpty(), "raised");
    }

    // The chat surface outlives tab switches; a chat hand-off puts it back on
    // the empty chat before the chat tab is shown, so that the chat screen it
    // makes already opens on the empty chat. Before the main screens show,
    // a hand-off changes nothing.
    void chatSurfaceAcrossSwitches_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("modeOnSwitch");
        QTest::newRow("hand-off from settings") << "settings" << true << "chatHandOff" << "emptyChat" << "emptyChat";
        QTest::newRow("hand-off on the chat tab") << "chat" << true << "chatHandOff" << "emptyChat" << "";
        QTest::newRow("sidebar to chat") << "settings" << true << "sidebar" << "folderSorterReview"
                                         << "folderSorterReview";
        QTest::newRow("hand-off before the main screens") << "chat" << false << "chatHandOff" << "folderSorterReview"
                                                          << "";
    }
    void chatSurfaceAcrossSwitches()
    {
        QFETCH(QString, start);
        QFETCH(bool, listening);
        QFETCH(QString, how);
        MainRouter router;
        QCOMPARE(router.chatSurfaceMode(), QStringLiteral("emptyChat"));
        standOn(router, start, false);
        router.setListening(listening);
        router.setChatSurfaceMode(QStringLiteral("folderSorterReview"));
        QString modeOnSwitch;
        connect(&router, &MainRouter::selectedTabChanged, this, [&] { modeOnSwitch = router.chatSurfaceMode(); });
        if (how == QLatin1String("chatHandOff"))
            router.chatHandOff();
        else
            router.select(QStringLiteral("chat"));
        QCOMPARE(router.selectedTab(), QStringLiteral("chat"));
        QTEST(router.chatSurfaceMode(), "mode");
        QTEST(modeOnSwitch, "modeOnSwitch");
    }

    // The guard's question answered: leaving drops the edits' flag and goes
    // on; staying keeps both; saving meanwhile lets the held switch through.
    void guardAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("unsaved");
        QTest::newRow("leave") << "leave" << "stash" << false;
        QTest::newRow("stay") << "stay" << "projects" << true;
        QTest::newRow("saved meanwhile") << "saved" << "stash" << false;
    }
    void guardAnswers()
    {
        QFETCH(QString, answer);
        MainRouter router;
        standOn(router, QStringLiteral("projects"), true);
        QVERIFY(!router.request(QStringLiteral("stash")));
        if (answer == QLatin1String("leave"))
            router.leaveUnsaved();
        else if (answer == QLatin1String("stay"))
            router.stay();
        else
            router.setHasUnsavedProjectRules(false);
        QTEST(router.selectedTab(), "shown");
        QTEST(router.hasUnsavedProjectRules(), "unsaved");
        QCOMPARE(router.guardPromptTab(), QString());
    }

    // The window closing over unsaved rule edits: it closes at once when
    // nothing is unsaved; otherwise only once the edits are stored or dropped,
    // and never when the user cancels or the store refuses the save.
    void closeGuard_data()
    {
        QTest::addColumn<bool>("unsaved");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("saveAsked");
        QTest::addColumn<int>("discardAsked");
        QTest::addColumn<int>("closed");
        QTest::addColumn<bool>("stillUnsaved");
        QTest::newRow("nothing unsaved") << false << "" << 0 << 0 << 0 << false;
        QTest::newRow("save, stored") << true << "save" << 1 << 0 << 1 << false;
        QTest::newRow("save, refused") << true << "save refused" << 1 << 0 << 0 << true;
        QTest::newRow("discard") << true << "discard" << 0 << 1 << 1 << false;
        QTest::newRow("cancel") << true << "cancel" << 0 << 0 << 0 << true;
    }
    void closeGuard()
    {
        QFETCH(bool, unsaved);
        QFETCH(QString, answer);
        MainRouter router;
        standOn(router, QStringLiteral("projects"), unsaved);
        QSignalSpy saveAsked(&router, &MainRouter::saveRulesRequested);
        QSignalSpy discardAsked(&router, &MainRouter::discardRulesRequested);
        QSignalSpy closed(&router, &MainRouter::closeApproved);
        QCOMPARE(router.mayClose(), !unsaved);
        QCOMPARE(router.closePrompt(), unsaved);
        if (answer == QLatin1String("save")) {
            router.saveAndClose();
            router.setHasUnsavedProjectRules(false); // the editor stored them
        } else if (answer == QLatin1String("save refused")) {
            router.saveAndClose();
            router.cancelClose(); // the screen reports the refusal
            router.setHasUnsavedProjectRules(false); // a later save by hand
        } else if (answer == QLatin1String("discard")) {
            router.discardAndClose();
        } else if (answer == QLatin1String("cancel")) {
            router.cancelClose();
        }
        QVERIFY(!router.closePrompt());
        QTEST(int(saveAsked.size()), "saveAsked");
        QTEST(int(discardAsked.size()), "discardAsked");
        QTEST(int(closed.size()), "closed");
        if (answer != QLatin1String("save refused"))
            QTEST(router.hasUnsavedProjectRules(), "stillUnsaved");
        QCOMPARE(router.selectedTab(), QStringLiteral("projects"));
    }

    // The close question is a sheet whose buttons reach the router.
    void closePromptSheet_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("closed");
        QTest::newRow("save") << "closeSave" << 0; // closes once the editor stored them
        QTest::newRow("discard") << "closeDiscard" << 1;
        QTest::newRow("cancel") << "closeCancel" << 0;
    }
    void closePromptSheet()
    {
        QFETCH(QString, button);
        MainRouter router;
        standOn(router, QStringLiteral("projects"), true);
        StageSettings settings;
        auto view = showRoot(router, settings);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QSignalSpy closed(&router, &MainRouter::closeApproved);
        QVERIFY(!router.mayClose());
        QQuickItem *pressed = nullptr;
        QTRY_VERIFY((pressed = itemsNamed(view.get(), button).value(0)));
        QTRY_VERIFY(fullyShown(pressed)); // the sheet has come in
        shoot(*view, QStringLiteral("close-prompt"));
        QMetaObject::invokeMethod(pressed, "clicked");
        QVERIFY(!router.closePrompt());
        QTEST(int(closed.size()), "closed");
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The project notice: a UUID becomes the project the Projects screen
    // selects next; anything else leaves that alone. The tab changes anyway.
    void projectNotice_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<bool>("selects");
        const QUuid id = QUuid::createUuid();
        QTest::newRow("uuid") << QVariantMap{{QStringLiteral("projectId"), id}} << true;
        QTest::newRow("uuid as text") << QVariantMap{{QStringLiteral("projectId"), id.toString(QUuid::WithoutBraces)}}
                                      << false;
        QTest::newRow("no id") << QVariantMap{} << false;
    }
    void projectNotice()
    {
        QFETCH(QVariantMap, info);
        QFETCH(bool, selects);
        MainRouter router;
        standOn(router, QStringLiteral("history"), false);
        router.setPendingSelectProjectId(QStringLiteral("earlier"));
        NotificationCenter::instance().post(MainRouter::kOpenProject, info);
        QCOMPARE(router.selectedTab(), QStringLiteral("projects"));
        const QString expected = selects ? info.value(QStringLiteral("projectId")).toUuid().toString(QUuid::WithoutBraces)
                                         : QStringLiteral("earlier");
        QCOMPARE(router.pendingSelectProjectId(), expected);
    }

    // Before the main screens show (onboarding, welcome back) notices and
    // hand-offs switch nothing; the what's-new notice opens one sheet.
    void noticesWhileNotListening()
    {
        MainRouter router;
        QSignalSpy raised(&router, &MainRouter::raiseRequested);
        NotificationCenter::instance().post(Notifications::menuOpenStash);
        router.chatHandOff();
        NotificationCenter::instance().post(Notifications::showWhatsNew);
        QCOMPARE(router.selectedTab(), QStringLiteral("chat"));
        QVERIFY(raised.isEmpty());
        QVERIFY(!router.showWhatsNew());
        router.setListening(true);
        QSignalSpy sheet(&router, &MainRouter::showWhatsNewChanged);
        NotificationCenter::instance().post(Notifications::showWhatsNew);
        NotificationCenter::instance().post(Notifications::showWhatsNew);
        QVERIFY(router.showWhatsNew());
        QCOMPARE(sheet.count(), 1);
    }

    // Up and down walk the sidebar's order and stop at its ends.
    void keyboardSteps_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("to");
        QTest::newRow("top, up") << "chat" << -1 << "chat";
        QTest::newRow("top, down") << "chat" << 1 << "home";
        QTest::newRow("middle, up") << "projects" << -1 << "history";
        QTest::newRow("bottom, down") << "bugReport" << 1 << "bugReport";
    }
    void keyboardSteps()
    {
        QFETCH(QString, from);
        QFETCH(int, step);
        MainRouter router;
        standOn(router, from, false);
        QTEST(router.neighbour(step), "to");
    }

    // The root's choice between the first-run flow, the welcome-back flow
    // and the main screens.
    void rootChoice_data()
    {
        QTest::addColumn<bool>("onboarded");
        QTest::addColumn<bool>("seen");
        QTest::addColumn<QString>("stage");
        QTest::newRow("fresh home") << false << false << "onboarding";
        QTest::newRow("onboarded") << true << true << "main";
        QTest::newRow("welcome back") << true << false << "welcomeBack";
        QTest::newRow("onboarding reset") << false << true << "onboarding";
    }
    void rootChoice()
    {
        QFETCH(bool, onboarded);
        QFETCH(bool, seen);
        QTEST(stageName(chooseStage(onboarded, seen)), "stage");
    }

    // The window follows the settings as they change, keeping the router's
    // state, and follows notices only while the main screens are shown.
    void rootFollowsTheSettings()
    {
        MainRouter router;
        QVERIFY(router.request(QStringLiteral("home")));
        StageSettings settings;
        settings.set(false, false);
        auto view = showRoot(router, settings);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QVERIFY(!itemsNamed(view.get(), QStringLiteral("onboardingStage")).isEmpty());
        QVERIFY(!router.listening());
        shoot(*view, QStringLiteral("stage-onboarding"));
        // The first-run flow is shown; once it has recorded both flags (its own
        // tests drive it), straight to the main screens.
        QTRY_VERIFY(!itemsNamed(view.get(), QStringLiteral("welcomeStep")).isEmpty());
        settings.set(true, true);
        QTRY_VERIFY(!itemsNamed(view.get(), QStringLiteral("mainContent")).isEmpty());
        QVERIFY(router.listening());
        QVERIFY(router.request(QStringLiteral("history")));
        // The start-up found no approved folder: back to the first-run flow.
        settings.set(false, true);
        QTRY_VERIFY(!itemsNamed(view.get(), QStringLiteral("onboardingStage")).isEmpty());
        QVERIFY(itemsNamed(view.get(), QStringLiteral("mainContent")).isEmpty());
        settings.set(true, false);
        QTRY_VERIFY(!itemsNamed(view.get(), QStringLiteral("introStep")).isEmpty());
        settings.set(true, true);
        QTRY_VERIFY(!itemsNamed(view.get(), QStringLiteral("historyScreen")).isEmpty());
        QCOMPARE(router.selectedTab(), QStringLiteral("history"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Each tab's screen in the window, the sidebar expanded and collapsed:
    // no warning, the screen made under its tab's name, seven entries.
    void screensLoadCleanly_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<bool>("collapsed");
        for (const QString tab : {"home", "history", "projects", "stash", "settings", "bugReport", "dev"}) {
            QTest::addRow("%s", qPrintable(tab)) << tab << false;
            QTest::addRow("%s, collapsed", qPrintable(tab)) << tab << true;
        }
    }
    void screensLoadCleanly()
    {
        QFETCH(QString, tab);
        QFETCH(bool, collapsed);
        MainRouter router;
        router.setListening(true);
        // The developer tab is reached only in developer mode, and listed then.
        const bool developer = tab == QStringLiteral("dev");
        QCOMPARE(router.request(tab), !developer);
        router.setDeveloperMode(developer);
        QVERIFY(router.request(tab));
        StageSettings settings;
        UpdateStatus updates(QStringLiteral("1.4.2"));
        Controls controls;
        // Folded by a window narrow enough for it.
        auto view = showRoot(router, settings, collapsed, &updates, &controls, nullptr,
                             collapsed ? QSize(700, 520) : QSize(1100, 700));
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTRY_VERIFY(!itemsNamed(view.get(), tab + QStringLiteral("Screen")).isEmpty());
        // The screen has faded in.
        QTRY_COMPARE(itemsNamed(view.get(), QStringLiteral("screenLoader")).first()->opacity(), 1.0);
        auto *sidebar = itemsNamed(view.get(), QStringLiteral("sidebar")).value(0);
        QVERIFY(sidebar);
        QTRY_COMPARE(sidebar->width(), collapsed ? 52.0 : 170.0);
        int entries = 0;
        for (const QVariant &entry : router.sidebarTabs())
            entries += itemsNamed(view.get(), QStringLiteral("tab_") + entry.toMap().value("tab").toString()).size();
        QCOMPARE(entries, developer ? 8 : 7);
        QCOMPARE(itemsNamed(view.get(), QStringLiteral("sidebarTitle")).isEmpty(), collapsed);
        shoot(*view, QStringLiteral("main-%1%2").arg(tab, collapsed ? QStringLiteral("-collapsed") : QString()));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A switch shows the new screen at once and hides the one left, which is
    // taken apart once the window has drawn again; switches in quick
    // succession keep no more than the screen shown and the one just left.
    void theScreenLeftGoesOnceTheNewOneIsDrawn_data()
    {
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("one switch") << QStringList{"settings"};
        QTest::newRow("three in a row") << QStringList{"stash", "history", "settings"};
        QTest::newRow("there and back") << QStringList{"history", "home"};
    }
    void theScreenLeftGoesOnceTheNewOneIsDrawn()
    {
        QFETCH(QStringList, tabs);
        MainRouter router;
        StageSettings settings;
        auto view = shownAtHome(router, settings);
        QVERIFY(view);
        // Shown, not only begun: a first screen still being made is dropped
        // by a switch, and may linger in the scene until it is deleted.
        QTRY_COMPARE(itemsNamed(view.get(), QStringLiteral("screenLoader")).value(0)->property("status").toInt(),
                     int(1)); // Loader.Ready
        QTRY_VERIFY(!itemsNamed(view.get(), QStringLiteral("homeScreen")).isEmpty());
        const QStringList all{"home", "history", "stash", "settings"};
        // A screen kept hidden for its tab is no screen left behind.
        const auto made = [&](bool visibleOnly) {
            QStringList out;
            for (const QString &tab : all)
                for (QQuickItem *screen : itemsNamed(view.get(), tab + QStringLiteral("Screen"), visibleOnly))
                    if (visibleOnly || screen->parentItem()->objectName() != QLatin1String("keptScreens"))
                        out << tab;
            return out;
        };
        for (const QString &tab : tabs) {
            QVERIFY(router.request(tab));
            QCOMPARE(made(true), QStringList{tab});
            QVERIFY(made(false).size() <= 2);
        }
        QSignalSpy drawn(view.get(), &QQuickWindow::frameSwapped);
        QTRY_COMPARE(made(false), QStringList{tabs.last()});
        QVERIFY(!drawn.isEmpty());
        QTRY_COMPARE(itemsNamed(view.get(), QStringLiteral("screenLoader")).first()->opacity(), 1.0);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // History and the Stash are made hidden once the screens are compiled,
    // and each one's tab shows that one screen every time: away from its tab
    // it is hidden, never taken apart, and no screen of a loader stands in
    // for it.
    void aKeptScreenIsKeptForItsTab_data()
    {
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("stash") << QStringLiteral("stash") << QStringList{"stash", "history", "stash", "home", "stash"};
        QTest::newRow("history") << QStringLiteral("history") << QStringList{"history", "stash", "history", "settings", "history"};
    }
    void aKeptScreenIsKeptForItsTab()
    {
        QFETCH(QString, kept);
        QFETCH(QStringList, tabs);
        MainRouter router;
        StageSettings settings;
        auto view = shownAtHome(router, settings);
        QVERIFY(view);
        const QString name = kept + QStringLiteral("Screen");
        QTRY_COMPARE(itemsNamed(view.get(), name, false).size(), qsizetype(1));
        QPointer<QQuickItem> screen = itemsNamed(view.get(), name, false).front();
        QVERIFY(!screen->isVisible());
        for (const QString &tab : tabs) {
            QVERIFY(router.request(tab));
            QVERIFY(screen);
            QCOMPARE(screen->isVisible(), tab == kept);
            QCOMPARE(itemsNamed(view.get(), name, false).size(), qsizetype(1));
            QTRY_VERIFY(!itemsNamed(view.get(), tab + QStringLiteral("Screen")).isEmpty());
            if (tab == kept)
                QTRY_COMPARE(screen->opacity(), 1.0);
        }
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A switch fades the new screen in. Over a backdrop known to be opaque it
    // does so by clearing a veil of that colour, leaving the screen's own
    // opacity alone (so that its drawing stays as it is from frame to
    // frame); over an unknown one the screen's opacity rises. Either way the
    // screen ends fully shown and the veil hidden.
    void aSwitchFadesTheNewScreenIn_data()
    {
        QTest::addColumn<QColor>("backdrop");
        QTest::newRow("opaque backdrop") << QColor(0x1d, 0x1d, 0x1f);
        QTest::newRow("translucent backdrop") << QColor(255, 255, 255, 8);
        QTest::newRow("no backdrop") << QColor(Qt::transparent);
    }
    void aSwitchFadesTheNewScreenIn()
    {
        QFETCH(QColor, backdrop);
        MainRouter router;
        StageSettings settings;
        auto view = shownAtHome(router, settings);
        QVERIFY(view);
        QTRY_VERIFY(!itemsNamed(view.get(), QStringLiteral("homeScreen")).isEmpty());
        QTRY_COMPARE(itemsNamed(view.get(), QStringLiteral("screenLoader")).value(0)->opacity(), 1.0);
        view->rootObject()->setProperty("backdrop", backdrop);
        QQuickItem *veil = itemsNamed(view.get(), QStringLiteral("screenVeil"), false).value(0);
        QVERIFY(veil);
        QList<qreal> screenOpacities;
        QList<qreal> veilOpacities;
        for (QQuickItem *loader : itemsNamed(view.get(), QStringLiteral("screenLoader"), false)
                                      + itemsNamed(view.get(), QStringLiteral("screenLeaving"), false))
            connect(loader, &QQuickItem::opacityChanged, this, [&, loader] { screenOpacities << loader->opacity(); });
        connect(veil, &QQuickItem::opacityChanged, this, [&] { veilOpacities << veil->opacity(); });
        QVERIFY(router.request(QStringLiteral("settings")));
        QTRY_VERIFY(!itemsNamed(view.get(), QStringLiteral("settingsScreen")).isEmpty());
        QTRY_VERIFY(!veil->isVisible());
        QTRY_COMPARE(itemsNamed(view.get(), QStringLiteral("screenLoader")).value(0)->opacity(), 1.0);
        const bool veiled = backdrop.alpha() == 255;
        QCOMPARE(!veilOpacities.isEmpty() && veilOpacities.first() == 1.0, veiled);
        QCOMPARE(screenOpacities.isEmpty(), veiled);
        QCOMPARE(veil->opacity(), 0.0);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A tab chosen while the first screen is still being made (off the main
    // thread) replaces it cleanly: the unfinished screen is dropped, never
    // forced to finish without what it was to be given.
    void switchWhileTheFirstScreenIsMade_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("then");
        QTest::newRow("chat, then projects") << "chat" << "projects";
        QTest::newRow("chat, then history") << "chat" << "history";
        QTest::newRow("home, then chat") << "home" << "chat";
    }
    void switchWhileTheFirstScreenIsMade()
    {
        QFETCH(QString, first);
        QFETCH(QString, then);
        MainRouter router;
        router.setListening(true);
        QVERIFY(router.select(first));
        StageSettings settings;
        auto view = showRoot(router, settings);
        auto *loader = itemsNamed(view.get(), QStringLiteral("screenLoader")).value(0);
        QVERIFY(loader);
        QCOMPARE(loader->property("status").toInt(), 2); // Loader.Loading
        QVERIFY(router.request(then));
        QTRY_VERIFY(!itemsNamed(view.get(), then + QStringLiteral("Screen")).isEmpty());
        QVERIFY(itemsNamed(view.get(), first + QStringLiteral("Screen")).isEmpty());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The sidebar folds to its icons while the window is narrower than 750,
    // from the start: a window opened at a width is folded as one resized to
    // it; resized across the edge it folds or opens.
    void sidebarFoldsWithTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<qreal>("sidebarWidth");
        QTest::newRow("narrow") << 700 << true << 52.0;
        QTest::newRow("at the edge") << 750 << false << 170.0;
        QTest::newRow("wide") << 1000 << false << 170.0;
    }
    void sidebarFoldsWithTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, collapsed);
        QFETCH(qreal, sidebarWidth);
        MainRouter router;
        QVERIFY(router.request(QStringLiteral("home")));
        StageSettings settings;
        // Started at that width, the router's flag set the other way first.
        auto view = showRoot(router, settings, !collapsed, nullptr, nullptr, nullptr, QSize(width, 520));
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QQuickItem *sidebar = itemsNamed(view.get(), QStringLiteral("sidebar")).value(0);
        QVERIFY(sidebar);
        QCOMPARE(router.sidebarCollapsed(), collapsed);
        QTRY_COMPARE(sidebar->width(), sidebarWidth);
        shoot(*view, QStringLiteral("sidebar-started-%1").arg(width));
        // Across the edge and back.
        view->resize(collapsed ? 1000 : 700, 520);
        QTRY_COMPARE(router.sidebarCollapsed(), !collapsed);
        QTRY_COMPARE(sidebar->width(), collapsed ? 170.0 : 52.0);
        view->resize(width, 520);
        QTRY_COMPARE(router.sidebarCollapsed(), collapsed);
        QTRY_COMPARE(sidebar->width(), sidebarWidth);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A click on a sidebar entry goes through the router: it switches when
    // free, and is refused (the column shakes, the screen stays) when guarded.
    void sidebarClicks_data()
    {
        QTest::addColumn<bool>("unsaved");
        QTest::addColumn<QString>("shown");
        QTest::newRow("free") << false << "stash";
        QTest::newRow("guarded") << true << "projects";
    }
    void sidebarClicks()
    {
        QFETCH(bool, unsaved);
        MainRouter router;
        standOn(router, QStringLiteral("projects"), unsaved);
        StageSettings settings;
        auto view = showRoot(router, settings);
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QTRY_VERIFY(!itemsNamed(view.get(), QStringLiteral("projectsScreen")).isEmpty());
        QQuickItem *entry = itemsNamed(view.get(), QStringLiteral("tab_stash")).value(0);
        QVERIFY(entry);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, entry->mapToScene(QPointF(40, 10)).toPoint());
        QTEST(router.selectedTab(), "shown");
        QTRY_VERIFY(!itemsNamed(view.get(), router.selectedTab() + QStringLiteral("Screen")).isEmpty());
        QCOMPARE(router.blockSignal(), unsaved ? 1 : 0);
        // With the keyboard in the sidebar, down and up walk its entries.
        sidebarItem(*view)->forceActiveFocus();
        QTest::keyClick(view.get(), Qt::Key_Down);
        QCOMPARE(router.selectedTab(), unsaved ? QStringLiteral("projects") : QStringLiteral("settings"));
        QTest::keyClick(view.get(), Qt::Key_Up);
        QCOMPARE(router.selectedTab(), unsaved ? QStringLiteral("projects") : QStringLiteral("stash"));
        // Ctrl and a digit pick by the sidebar's order (5: Stash).
        router.setHasUnsavedProjectRules(false);
        QVERIFY(router.select(QStringLiteral("home")));
        QTest::keyClick(view.get(), Qt::Key_5, Qt::ControlModifier);
        QCOMPARE(router.selectedTab(), QStringLiteral("stash"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A switch by Ctrl and a digit leaves the keyboard on the screen shown,
    // its focus look drawn: on a control of a screen made afresh, and back on
    // the control a kept screen had when it was left.
    void aSwitchByKeysHandsTheKeyboardToTheScreen()
    {
        MainRouter router;
        StageSettings settings;
        auto view = shownAtHome(router, settings);
        QVERIFY(view);
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QTRY_VERIFY(!itemsNamed(view.get(), QStringLiteral("homeScreen")).isEmpty());
        QTRY_COMPARE(itemsNamed(view.get(), QStringLiteral("stashScreen"), false).size(), qsizetype(1));
        const auto onScreen = [&view](const QString &name) {
            const QList<QQuickItem *> screens = itemsNamed(view.get(), name);
            QQuickItem *now = view->activeFocusItem();
            return !screens.isEmpty() && now && screens.front()->isAncestorOf(now) && keysOnWithRing(view.get(), now);
        };
        const auto press = [&view](Qt::Key key, Qt::KeyboardModifiers modifiers) { QTest::keyClick(view.get(), key, modifiers); };
        // The keyboard on the Dashboard, as Tab would put it there.
        QQuickItem *home = itemsNamed(view.get(), QStringLiteral("homeScreen")).front();
        home->nextItemInFocusChain(true)->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(home->isAncestorOf(view->activeFocusItem()));
        press(Qt::Key_6, Qt::ControlModifier);
        QTRY_VERIFY2(onScreen(QStringLiteral("settingsScreen")), keysOn(view.get()));
        press(Qt::Key_5, Qt::ControlModifier);
        QTRY_VERIFY2(onScreen(QStringLiteral("stashScreen")), keysOn(view.get()));
        press(Qt::Key_Tab, {});
        QPointer<QQuickItem> left = view->activeFocusItem();
        QTRY_VERIFY2(onScreen(QStringLiteral("stashScreen")), keysOn(view.get()));
        press(Qt::Key_2, Qt::ControlModifier);
        QTRY_VERIFY2(onScreen(QStringLiteral("homeScreen")), keysOn(view.get()));
        press(Qt::Key_5, Qt::ControlModifier);
        QTRY_VERIFY2(left && keysOnWithRing(view.get(), left), keysOn(view.get()));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The header's version corner: the running version, or the update
    // button while a newer one is known; each click does its own thing.
    void versionCorner_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("opensNotes");
        QTest::addColumn<int>("updatesStarted");
        QTest::newRow("no update known") << false << "versionButton" << true << 0;
        QTest::newRow("update known") << true << "updateButton" << false << 1;
    }
    void versionCorner()
    {
        QFETCH(bool, available);
        QFETCH(QString, shown);
        MainRouter router;
        router.setListening(true);
        QVERIFY(router.request(QStringLiteral("history")));
        StageSettings settings;
        UpdateStatus updates(QStringLiteral("1.4.2"));
        int started = 0;
        updates.startUpdate = [&] { ++started; };
        updates.setUpdateAvailable(available);
        auto view = showRoot(router, settings, false, &updates);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QQuickItem *button = nullptr;
        QTRY_VERIFY((button = itemsNamed(view.get(), shown).value(0)));
        if (!available)
            QCOMPARE(button->property("contentItem").value<QQuickItem *>()->property("text").toString(),
                     QStringLiteral("v1.4.2"));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, button->mapToScene(QPointF(4, 4)).toPoint());
        QTEST(router.showWhatsNew(), "opensNotes");
        QTEST(started, "updatesStarted");
        // A newer version found later swaps the corner.
        updates.setUpdateAvailable(!available);
        QTRY_VERIFY(itemsNamed(view.get(), shown).isEmpty());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // What the main screens' first frame does not show is built from its
    // own file when first asked for: neither it nor the types only it uses
    // are built with the window.
    void partsBuiltWhenAsked_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("file"); // not built with the window
        QTest::addColumn<QString>("shown");
        QTest::newRow("what's new") << "whatsNew" << "WhatsNewSheet.qml" << "whatsNewSheet";
        QTest::newRow("guard question") << "guard" << "GuardPromptSheet.qml" << "guardPrompt";
        QTest::newRow("close question") << "close" << "ClosePromptSheet.qml" << "closePrompt";
        QTest::newRow("update button") << "update" << "UpdateAvailableButton.qml" << "updateButton";
        QTest::newRow("preparation pill") << "preparation" << "FilePreparationIndicator.qml"
                                          << "preparationIndicator";
    }
    void partsBuiltWhenAsked()
    {
        QFETCH(QString, part);
        QFETCH(QString, file);
        QFETCH(QString, shown);
        MainRouter router;
        standOn(router, QStringLiteral("projects"), true);
        StageSettings settings;
        UpdateStatus updates(QStringLiteral("1.4.2"));
        FilesBuilt built;
        auto view = showRoot(router, settings, false, &updates, nullptr, &built);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTRY_VERIFY(!itemsNamed(view.get(), QStringLiteral("versionButton")).isEmpty());
        QVERIFY2(!built.names.contains(file), qPrintable(file + QStringLiteral(" built with the window")));
        QVERIFY(itemsNamed(view.get(), shown, false).isEmpty());
        if (part == QLatin1String("whatsNew")) {
            router.setShowWhatsNew(true);
        } else if (part == QLatin1String("guard")) {
            NotificationCenter::instance().post(Notifications::menuOpenStash);
        } else if (part == QLatin1String("close")) {
            QVERIFY(!router.mayClose());
        } else if (part == QLatin1String("update")) {
            updates.setUpdateAvailable(true);
        } else {
            auto *model = view->rootObject()->findChild<PreparationStatusModel *>();
            QVERIFY(model);
            ContentPreparationProgress running;
            running.isInitialPreparation = true;
            running.phase = ContentPreparationProgress::Phase::processing;
            running.estimatedTotal = 10;
            model->setPreview(running);
        }
        QTRY_VERIFY(!itemsNamed(view.get(), shown).isEmpty());
        QVERIFY(built.names.contains(file));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The welcome-back flow's corner: the update capsule while a newer
    // version is known, else "Check for updates", which asks the feed now.
    void welcomeBackUpdateControl_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("checks");
        QTest::addColumn<int>("updatesStarted");
        QTest::newRow("no update known") << false << "checkForUpdates" << 1 << 0;
        QTest::newRow("update known") << true << "welcomeBackUpdateButton" << 0 << 1;
    }
    void welcomeBackUpdateControl()
    {
        QFETCH(bool, available);
        QFETCH(QString, shown);
        MainRouter router;
        StageSettings settings;
        settings.set(true, false);
        UpdateStatus updates(QStringLiteral("1.4.2"));
        int checks = 0;
        int started = 0;
        updates.startCheck = [&] { ++checks; };
        updates.startUpdate = [&] { ++started; };
        updates.setUpdateAvailable(available);
        auto view = showRoot(router, settings, false, &updates);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QQuickItem *button = nullptr;
        QTRY_VERIFY((button = itemsNamed(view.get(), shown).value(0)));
        const QPointF corner = button->mapToScene(QPointF(button->width(), 0));
        QVERIFY(corner.x() > view->width() - 40 && corner.y() < 40); // the top-right corner
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, button->mapToScene(QPointF(4, 4)).toPoint());
        QTEST(checks, "checks");
        QTEST(started, "updatesStarted");
        // A newer version found by the check swaps the control.
        updates.setUpdateAvailable(!available);
        QTRY_VERIFY(itemsNamed(view.get(), shown).isEmpty());
        shoot(*view, QStringLiteral("welcome-back-") + shown);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The what's-new sheet: the notes or its own fallback; only its button
    // records the running version as seen.
    void whatsNewSheet_data()
    {
        QTest::addColumn<QString>("notes");
        // The blocks drawn, "kind:text" one after another; "fallback" alone
        // when the sheet says it has no notes.
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("notes") << "## Faster\n- one *two*\nplain\nlines" << QStringList{
            "heading:Faster", "bullet:one *two*", "paragraph:plain lines"};
        QTest::newRow("no notes") << "" << QStringList{"fallback"};
        QTest::newRow("blank notes") << " \n\t\n" << QStringList{"fallback"};
    }
    void whatsNewSheet()
    {
        QFETCH(QString, notes);
        MainRouter router;
        router.setListening(true);
        QVERIFY(router.request(QStringLiteral("home")));
        StageSettings settings;
        UpdateStatus updates(QStringLiteral("1.4.2"));
        updates.setReleaseNotes(notes);
        QStringList seen;
        updates.notesSeen = [&](const QString &version) { seen << version; };
        auto view = showRoot(router, settings, false, &updates);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        NotificationCenter::instance().post(Notifications::showWhatsNew);
        QTRY_VERIFY(!itemsNamed(view.get(), QStringLiteral("releaseNotes")).isEmpty());
        QStringList shown;
        QQuickItem *fallback = itemsNamed(view.get(), QStringLiteral("notesFallback"), false).value(0);
        QVERIFY(fallback);
        if (fallback->isVisible())
            shown << QStringLiteral("fallback");
        for (QQuickItem *item : itemsNamed(view.get(), QStringLiteral("notesColumn")).value(0)->childItems()) {
            const QString name = item->objectName();
            if (name.startsWith(QStringLiteral("notesBlock_")))
                shown << name.mid(11) + u':' + item->property("modelData").toMap().value(QStringLiteral("text")).toString();
        }
        QTEST(shown, "shown");
        QCOMPARE(itemsNamed(view.get(), QStringLiteral("whatsNewVersion")).value(0)->property("text").toString(),
                 QStringLiteral("v1.4.2"));
        QTRY_VERIFY(fullyShown(itemsNamed(view.get(), QStringLiteral("whatsNewVersion")).value(0)));
        shoot(*view, QStringLiteral("whats-new-") + QTest::currentDataTag());
        // Closed another way: nothing recorded.
        QQuickItem *sheet = itemsNamed(view.get(), QStringLiteral("whatsNewSheet")).value(0);
        QMetaObject::invokeMethod(sheet, "closeRequested");
        QVERIFY(!router.showWhatsNew());
        QVERIFY(seen.isEmpty());
        router.setShowWhatsNew(true);
        QQuickItem *done = nullptr;
        QTRY_VERIFY((done = itemsNamed(view.get(), QStringLiteral("whatsNewDone")).value(0)));
        QMetaObject::invokeMethod(done, "clicked");
        QCOMPARE(seen, QStringList{QStringLiteral("1.4.2")});
        QVERIFY(!router.showWhatsNew());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A switch held by the guard asks in a sheet; its answers reach the router.
    void guardPromptSheet_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("leave") << "guardLeave" << "stash";
        QTest::newRow("stay") << "guardStay" << "projects";
    }
    void guardPromptSheet()
    {
        QFETCH(QString, answer);
        MainRouter router;
        standOn(router, QStringLiteral("projects"), true);
        StageSettings settings;
        auto view = showRoot(router, settings);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        NotificationCenter::instance().post(Notifications::menuOpenStash);
        QQuickItem *button = nullptr;
        QTRY_VERIFY((button = itemsNamed(view.get(), answer).value(0)));
        QTRY_VERIFY(fullyShown(button));
        shoot(*view, QStringLiteral("guard-prompt"));
        QMetaObject::invokeMethod(button, "clicked");
        QTEST(router.selectedTab(), "shown");
        QCOMPARE(router.guardPromptTab(), QString());
        QTRY_VERIFY(!itemsNamed(view.get(), router.selectedTab() + QStringLiteral("Screen")).isEmpty());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The header's switch is on while Quimo watches and off while it is
    // paused, and says which; flipping it flips the pause.
    void watchingSwitch_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<QString>("watchLine");
        QTest::addColumn<QString>("says");
        QTest::newRow("watching") << false << true << "Watching" << "Watching";
        QTest::newRow("paused") << true << false << "Watching" << "Paused";
        const QString unwatched = QStringLiteral("Not watching ~/Downloads: the folder is missing");
        QTest::newRow("an inbox not watched") << false << true << unwatched << unwatched;
    }
    void watchingSwitch()
    {
        QFETCH(bool, paused);
        QFETCH(QString, watchLine);
        MainRouter router;
        QVERIFY(router.request(QStringLiteral("home")));
        StageSettings settings;
        Controls controls;
        controls.paused = paused;
        controls.watchLine = watchLine;
        controls.allWatched = watchLine == QLatin1String("Watching");
        auto view = showRoot(router, settings, false, nullptr, &controls);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QQuickItem *toggle = itemsNamed(view.get(), QStringLiteral("watchingSwitch")).value(0);
        QVERIFY(toggle);
        QTEST(toggle->property("isOn").toBool(), "switchOn");
        QQuickItem *label = itemsNamed(view.get(), QStringLiteral("watchingLabel")).value(0);
        QVERIFY(label);
        QTEST(label->property("text").toString(), "says");
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, toggle->mapToScene(QPointF(10, 8)).toPoint());
        QCOMPARE(controls.paused, !paused);
        QCOMPARE(toggle->property("isOn").toBool(), paused);
        QQuickItem *quit = itemsNamed(view.get(), QStringLiteral("quitButton")).value(0);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, quit->mapToScene(QPointF(10, 8)).toPoint());
        QCOMPARE(controls.quits, 1);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The kept frame is fitted to the screens of this session.
    void placementFitsTheScreens_data()
    {
        QTest::addColumn<QRect>("kept");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<QRect>("frame");
        const QList<QRect> one{QRect(0, 0, 1920, 1080)};
        const QList<QRect> two{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
        const int unplaced = mainui::kUnplaced;
        QTest::newRow("as kept") << QRect(40, 30, 900, 640) << one << true << QRect(40, 30, 900, 640);
        QTest::newRow("on the second screen") << QRect(2000, 100, 900, 640) << two << true << QRect(2000, 100, 900, 640);
        QTest::newRow("second screen gone: placed by the window manager")
            << QRect(2000, 100, 900, 640) << one << true << QRect(unplaced, unplaced, 900, 640);
        QTest::newRow("larger than every screen") << QRect(0, 0, 2500, 1400) << two << true << QRect(0, 0, 1920, 1080);
        QTest::newRow("empty") << QRect() << one << false << QRect();
        QTest::newRow("no screen") << QRect(40, 30, 900, 640) << QList<QRect>{} << false << QRect();
    }
    void placementFitsTheScreens()
    {
        QFETCH(QRect, kept);
        QFETCH(QList<QRect>, screens);
        const auto fitted = mainui::fitToScreens({kept, true}, screens);
        QTEST(fitted.has_value(), "restored");
        if (fitted) {
            QTEST(fitted->normal, "frame");
            QVERIFY(fitted->maximized);
        }
        // What is kept reads back as it was written, and damage reads as nothing.
        const mainui::Placement written{QRect(40, 30, 900, 640), true};
        QCOMPARE(mainui::Placement::fromMap(written.toMap())->normal, written.normal);
        QVERIFY(!mainui::Placement::fromMap({{QStringLiteral("x"), QStringLiteral("left")}}));
    }

    // Translucent only where a compositor draws what is behind the window;
    // the same colour either way.
    void windowBackground_data()
    {
        QTest::addColumn<bool>("composited");
        QTest::addColumn<bool>("opaque");
        QTest::newRow("compositor") << true << false;
        QTest::newRow("no compositor") << false << true;
    }
    void windowBackground()
    {
        QFETCH(bool, composited);
        const QColor fill = mainui::windowBackground(composited);
        QTEST(fill.alpha() == 255, "opaque");
        QCOMPARE(fill.rgb(), mainui::windowBackground(!composited).rgb());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
