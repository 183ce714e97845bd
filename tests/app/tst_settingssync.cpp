// The tray's quick settings and the settings screen's banner block are two
// views of the same stored keys: a change made in either shows in the other at
// once, both call each setting by the same name, and the tray's Settings
// entry opens the screen.

#include "support/TempHome.h"

#include "app/Appearance.h"
#include "app/TrayMenuModel.h"

#include "core/NotificationCenter.h"
#include "core/UserDefaults.h"
#include "ui/settings/BannerBehaviourSettings.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <functional>

// Changes each shared setting through a TrayMenuModel or a BannerBehaviourSettings, both built on
// UserDefaults::standard(), and checks that the other object reads the new value and that both
// signal a change. The table in cases() drives that test: its data function turns each entry into
// two rows, and the test looks the entry up again by index. A second test loads the QML of both
// sides and compares the texts they draw, and a third follows the tray's settings entry to its
// callback and notification. Each row runs in its own temporary home, so stored values do not
// carry over.
Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_SettingsPlugin)

using namespace quimo;

namespace {

// Every text a shown view draws, in order.
QStringList shownTexts(QQuickItem *root)
{
    QStringList texts;
    QList<QQuickItem *> all{root};
    // The list grows inside the loop, so it is walked by index with the size read again on each
    // pass; an iterator could be invalidated by the append. Texts come out level by level, not in
    // reading order.
    for (qsizetype i = 0; i < all.size(); ++i) {
        // Skipping before the children are appended leaves out the whole subtree of a hidden item.
        if (!all.at(i)->isVisible())
            continue;
        all.append(all.at(i)->childItems());
        // The check goes by class name, so types derived from QQuickText count too.
        if (all.at(i)->inherits("QQuickText"))
            texts << all.at(i)->property("text").toString();
    }
    return texts;
}

bool showsName(const QStringList &texts, const QString &name)
{
    // The whole text must match: "SOUNDS" matches "Sounds", but "Sounds on" would not.
    return std::ranges::any_of(texts, [&](const QString &t) { return t.compare(name, Qt::CaseInsensitive) == 0; });
}

// One setting with a setter and a getter for each side. The value both setters store must read
// back as `shown`, and must differ from what a fresh home gives, which bothSidesAgree checks
// first.
struct SyncCase {
    const char *name;
    std::function<void(TrayMenuModel &)> inTray;
    std::function<void(BannerBehaviourSettings &)> inWindow;
    // What each side shows afterwards, as text.
    std::function<QString(const TrayMenuModel &)> tray;
    std::function<QString(const BannerBehaviourSettings &)> window;
    QString shown;
};

// Turns a switch into a string, so that on/off settings and named modes fit the same table.
QString text(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

const std::vector<SyncCase> &cases()
{
    using T = TrayMenuModel;
    using W = BannerBehaviourSettings;
    static const std::vector<SyncCase> all = {
        {"arrival mode", [](T &t) { t.setArrivalMode("wait"); }, [](W &w) { w.setArrivalMode("wait"); },
         [](const T &t) { return t.arrivalMode(); }, [](const W &w) { return w.arrivalMode(); }, "wait"},
        {"keep listening", [](T &t) { t.setWaitKeepListening(true); }, [](W &w) { w.setWaitKeepListening(true); },
         [](const T &t) { return text(t.waitKeepListening()); }, [](const W &w) { return text(w.waitKeepListening()); }, "on"},
        {"default input", [](T &t) { t.setDefaultInputMode("type"); }, [](W &w) { w.setDefaultInputMode("type"); },
         [](const T &t) { return t.defaultInputMode(); }, [](const W &w) { return w.defaultInputMode(); }, "type"},
        {"auto-dismiss", [](T &t) { t.setDismissDuration("quick"); }, [](W &w) { w.setDismissDuration("quick"); },
         [](const T &t) { return t.dismissDuration(); }, [](const W &w) { return w.dismissDuration(); }, "quick"},
        {"drag a copy", [](T &t) { t.setDragCopyEnabled(false); }, [](W &w) { w.setDragCopyEnabled(false); },
         [](const T &t) { return text(t.dragCopyEnabled()); }, [](const W &w) { return text(w.dragCopyEnabled()); }, "off"},
        {"audio", [](T &t) { t.setAudioEnabled(false); }, [](W &w) { w.setAudioEnabled(false); },
         [](const T &t) { return text(t.audioEnabled()); }, [](const W &w) { return text(w.audioEnabled()); }, "off"},
    };
    return all;
}

} // namespace

class TestSettingsSync : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TempHome> m_home;

private slots:
    // Qt Test calls this before every data row, not just once per test function, so a value stored
    // by one row is gone in the next.
    void init() { m_home = std::make_unique<test::TempHome>(); }
    void cleanup() { m_home.reset(); }

    void bothSidesAgree_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("fromTray");
        // The six cases give twelve rows; the row carries the index because SyncCase is not a type
        // registered for test columns.
        for (size_t i = 0; i < cases().size(); ++i) {
            QTest::addRow("%s, changed in the tray", cases()[i].name) << int(i) << true;
            QTest::addRow("%s, changed in the window", cases()[i].name) << int(i) << false;
        }
    }
    void bothSidesAgree()
    {
        QFETCH(int, row);
        QFETCH(bool, fromTray);
        const SyncCase &c = cases()[size_t(row)];
        // Both objects exist before the change, so the one left alone has to follow it live rather
        // than read it at construction.
        TrayMenuModel tray(UserDefaults::standard(), nullptr);
        BannerBehaviourSettings window(UserDefaults::standard());
        QSignalSpy trayRedraws(&tray, &TrayMenuModel::settingsChanged);
        QSignalSpy windowRedraws(&window, &BannerBehaviourSettings::changed);
        // Without this check a setter that does nothing could pass, because the expected value
        // would already be there.
        QVERIFY(c.tray(tray) != c.shown);
        QCOMPARE(c.window(window), c.tray(tray));
        if (fromTray)
            c.inTray(tray);
        else
            c.inWindow(window);
        QCOMPARE(c.tray(tray), c.shown);
        QCOMPARE(c.window(window), c.shown);
        // The side that made the change must signal as well; how often is left open.
        QVERIFY(!trayRedraws.isEmpty());
        QVERIFY(!windowRedraws.isEmpty());
    }

    // The tray's quick settings and the settings screen call each shared
    // setting by one name (the tray's captions are the same words in upper
    // case), and neither shows a second name for it.
    void oneNameForEachSetting_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("other"); // a name it went by on one side
        QTest::newRow("arrival mode") << "When a file arrives" << "";
        QTest::newRow("keep listening") << "Keep listening until I tap Stop" << "Keep listening until I stop";
        QTest::newRow("hotkey input") << "Hotkey input" << "Default input";
        QTest::newRow("auto-dismiss") << "Auto-dismiss" << "";
        QTest::newRow("drag a copy") << "Drag a copy" << "";
        QTest::newRow("sounds") << "Sounds" << "Audio";
    }
    void oneNameForEachSetting()
    {
        QFETCH(QString, name);
        QFETCH(QString, other);
        // Stored before the models and views are built, so both sides draw with this mode from the
        // start.
        UserDefaults::standard().setValue(QStringLiteral("quimo.arrival.mode"), QStringLiteral("wait"));
        // The views get plain pointers to these two objects, so they are declared first and
        // destroyed last.
        TrayMenuModel tray(UserDefaults::standard(), nullptr);
        BannerBehaviourSettings window(UserDefaults::standard());
        QQuickView trayView;
        addQuimoImportPaths(*trayView.engine());
        // Initial properties apply when the root object is created, so they are set before
        // setSource.
        trayView.setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&tray)}});
        trayView.setSource(QUrl(QStringLiteral("qrc:/qml/TrayPanel.qml")));
        QVERIFY(trayView.status() == QQuickView::Ready);
        trayView.show();
        QVERIFY(QTest::qWaitForWindowExposed(&trayView));
        QQuickView settingsView;
        addQuimoImportPaths(*settingsView.engine());
        settingsView.setInitialProperties({{QStringLiteral("banner"), QVariant::fromValue(&window)}});
        settingsView.setResizeMode(QQuickView::SizeRootObjectToView);
        settingsView.resize(520, 900);
        settingsView.setSource(QUrl(QStringLiteral("qrc:/Quimo/Settings/BannerSection.qml")));
        QVERIFY2(settingsView.status() == QQuickView::Ready,
                 qPrintable(settingsView.errors().isEmpty() ? QString() : settingsView.errors().first().toString()));
        settingsView.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settingsView));
        const QStringList inTray = shownTexts(trayView.rootObject());
        const QStringList inSettings = shownTexts(settingsView.rootObject());
        QVERIFY2(showsName(inTray, name), qPrintable(inTray.join(" | ")));
        QVERIFY2(showsName(inSettings, name), qPrintable(inSettings.join(" | ")));
        // An empty `other` means there is no second name to rule out.
        if (!other.isEmpty()) {
            QVERIFY2(!showsName(inTray, other), qPrintable(other));
            QVERIFY2(!showsName(inSettings, other), qPrintable(other));
        }
    }

    void traySettingsEntryOpensTheScreen()
    {
        TrayMenuModel tray(UserDefaults::standard(), nullptr);
        int opened = 0;
        tray.onOpenWindow = [&] { ++opened; };
        QSignalSpy posted(&NotificationCenter::instance(), &NotificationCenter::posted);
        tray.openSettings();
        QCOMPARE(opened, 1);
        QCOMPARE(posted.count(), 1);
        // The first argument of the posted signal is the notification's name.
        QCOMPARE(posted.first().first().toString(), Notifications::menuOpenSettings);
    }
};

// The quick views need a GUI application object, which the guiless main would not create.
QTEST_MAIN(TestSettingsSync)
#include "tst_settingssync.moc"
