// The settings screen: every control stores its key where the application's
// readers find it, hotkey changes take effect at once, the vault figures are
// read off the main thread with the newest reading winning, the vocabulary
// editor survives hostile input, folder rows follow the disk and the
// settings, and both tabs draw offscreen without a QML warning.

#include "../files/FilesFixture.h"
#include "support/QuickItems.h"
#include "support/TempHome.h"

#include "core/KeychainWrapper.h"
#include "core/NotificationCenter.h"
#include "core/UserDefaults.h"
#include "files/FolderApproval.h"
#include "files/VaultManager.h"
#include "model/ContainerFactory.h"
#include "store/DataStore.h"
#include "platform/Volumes.h"
#include "store/FileAccessExclusion.h"
#include "service/ContextEstimator.h"
#include "store/SettingsManager.h"
#include "store/VocabularyEntry.h"
#include "ui/design/DesignTokens.h"
#include "ui/design/NameDisplay.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/settings/SettingsScreenModel.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include "arrival/InboxWatchStatus.h"

#include <cerrno>
#include <QThread>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoro/QCoroTask>

#include <atomic>

#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <map>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_SettingsPlugin)

using namespace quimo;
using namespace quimo::test;

namespace {

// The folder chooser answers at once with the folder a test set.
class PickedFolder : public SettingsFolderAccess
{
public:
    std::optional<QString> next;
    QCoro::Task<std::optional<QString>> pickFolder() override { co_return next; }
    std::expected<QString, QString> approvableFolder(const QString &path) override { return FolderApproval::check(path); }
    void recordGrant(const QString &path, UserDefaults &defaults) override { ApprovedPath::recordGrant(path, defaults); }
    QString bookmarkKey(const QString &path) override { return QStringLiteral("bookmark:") + path; }
    std::optional<QByteArray> makeBookmark(const QString &resolvedPath) override { return resolvedPath.toUtf8(); }
    void refreshFileAccess() override {}
};

// The settings screen's model over the standard defaults of a temp home.
struct Bed {
    PickedFolder folders;
    SettingsManager settings{UserDefaults::standard(), &folders};
    bool microphone = true;
    ContextEstimator estimator;
    SettingsScreenModel model{SettingsScreenModel::Services{&settings, &UserDefaults::standard(), nullptr,
                                                            [this] { return microphone; }, nullptr, &estimator}};
};

// One control of the screen: what a person does with it, the key it must
// store, and what the code that acts on that key then reads.
struct ControlCase {
    const char *control;
    std::function<void(Bed &, const QString &home)> act;
    QString key;
    std::function<QVariant(const UserDefaults &)> reader;
    QVariant seen;
};

QVariant raw(const UserDefaults &d, const QString &key) { return d.value(key); }

const std::vector<ControlCase> &controlCases()
{
    using B = BannerBehaviourSettings;
    static const std::vector<ControlCase> cases = {
        // Banner behaviour: the engine, the banner, the voice service and the
        // tray read these keys themselves when they act.
        {"default input", [](Bed &b, auto &) { b.model.banner()->setDefaultInputMode("type"); }, B::kDefaultInputModeKey,
         [](auto &d) { return raw(d, B::kDefaultInputModeKey).toString(); }, "type"},
        {"when a file arrives", [](Bed &b, auto &) { b.model.banner()->setArrivalMode("skip"); }, B::kArrivalModeKey,
         [](auto &d) { return raw(d, B::kArrivalModeKey).toString(); }, "skip"},
        {"keep listening", [](Bed &b, auto &) { b.model.banner()->setWaitKeepListening(true); }, B::kWaitKeepListeningKey,
         [](auto &d) { return raw(d, B::kWaitKeepListeningKey).toBool(); }, true},
        {"drag a copy", [](Bed &b, auto &) { b.model.banner()->setDragCopyEnabled(false); }, B::kDragCopyEnabledKey,
         [](auto &d) { return d.boolValue(B::kDragCopyEnabledKey, true); }, false},
        {"auto-focus text bar", [](Bed &b, auto &) { b.model.banner()->setAutoFocusTextBar(false); }, B::kAutoFocusTextBarKey,
         [](auto &d) { return d.boolValue(B::kAutoFocusTextBarKey, true); }, false},
        {"auto-dismiss", [](Bed &b, auto &) { b.model.banner()->setDismissDuration("long"); }, B::kDismissDurationKey,
         [](auto &d) { return raw(d, B::kDismissDurationKey).toString(); }, "long"},
        {"audio", [](Bed &b, auto &) { b.model.banner()->setAudioEnabled(false); }, B::kAudioEnabledKey,
         [](auto &d) { return raw(d, B::kAudioEnabledKey); }, false},
        {"banner position reset", [](Bed &b, auto &) { b.model.banner()->resetBannerPosition(); }, B::kIsFreeKey,
         [](auto &d) { return d.boolValue(B::kIsFreeKey, true); }, false},
        // The shortcut: read by the registration at start and on each change.
        {"hotkey switch", [](Bed &b, auto &) { b.model.hotkey()->setEnabled(false); }, SettingsManager::kHotkeyEnabledKey,
         [](auto &d) { return SettingsManager(const_cast<UserDefaults &>(d)).hotkeyEnabled(); }, false},
        {"shortcut recorder",
         [](Bed &b, auto &) {
             b.model.hotkey()->toggleRecording();
             b.model.hotkey()->handleKey(Qt::Key_K, Qt::MetaModifier | Qt::ShiftModifier);
         },
         SettingsManager::kHotkeyKeyCodeKey,
         [](auto &d) {
             SettingsManager s(const_cast<UserDefaults &>(d));
             return QStringLiteral("%1/%2").arg(s.hotkeyModifiers(), 0, 16).arg(s.hotkeyKeyCode());
         },
         "120000/40"},
        // Who the person is: read by the sort context for every request.
        {"first name", [](Bed &b, auto &) { b.model.setUserName(QString(40, 'a')); }, SettingsManager::kUserNameKey,
         [](auto &d) { return raw(d, SettingsManager::kUserNameKey).toString(); }, QString(30, 'a')},
        {"about you", [](Bed &b, auto &) { b.model.setAboutText(QString(200, 'b')); }, SettingsManager::kAboutTextKey,
         [](auto &d) { return raw(d, SettingsManager::kAboutTextKey).toString(); }, QString(150, 'b')},
        {"voice vocabulary",
         [](Bed &b, auto &) {
             b.model.vocabulary()->addEntry();
             const int last = b.model.vocabulary()->count() - 1;
             b.model.vocabulary()->setTarget(last, "Figma");
             b.model.vocabulary()->commitVariant(last, "fig ma");
         },
         VocabularyEntry::kDefaultsKey,
         [](auto &d) {
             const auto list = VocabularyEntry::loadFrom(d);
             return list.empty() ? QString() : list.back().target + '=' + list.back().variants.join(',');
         },
         "Figma=fig ma"},
        // Content access: the index, the sort context and the history hint.
        {"read contents", [](Bed &b, auto &) { b.model.contentAccess()->setReadContents(true); },
         SettingsManager::kFileContentAccessEnabledKey,
         [](auto &d) { return d.boolValue(SettingsManager::kFileContentAccessEnabledKey, false); }, true},
        {"smarter filenames", [](Bed &b, auto &) { b.model.contentAccess()->setRenameOnArrival(false); },
         SettingsManager::kRenameOnArrivalEnabledKey,
         [](auto &d) { return raw(d, SettingsManager::kRenameOnArrivalEnabledKey); }, false},
        {"learn from earlier downloads", [](Bed &b, auto &) { b.model.contentAccess()->setDownloadHints(false); },
         ContentAccessSettings::kDownloadHintsKey,
         [](auto &d) {
             const QVariant v = raw(d, ContentAccessSettings::kDownloadHintsKey);
             return !(v.typeId() == QMetaType::Bool && !v.toBool());
         },
         false},
        {"do not read", [](Bed &b, auto &h) { b.model.contentAccess()->addDoNotRead({h + "/Work/private/"}); },
         SettingsManager::kFileContentDoNotReadPathsKey,
         [](auto &d) { return SettingsManager::readPaths(d, SettingsManager::kFileContentDoNotReadPathsKey).paths; },
         QStringList{"~/Work/private/"}},
        // File access: the gate reads the mode and the exclusions.
        {"whole computer", [](Bed &b, auto &) { b.model.permissions()->setWholeComputer(true); },
         SettingsManager::kMacAndDrivesKey, [](auto &d) { return d.boolValue(SettingsManager::kMacAndDrivesKey, false); },
         true},
        {"exclusion", [](Bed &b, auto &h) { b.model.permissions()->addExclusionPath(h + "/Private/"); },
         FileAccessExclusion::kDefaultsKey,
         [](auto &d) {
             QStringList paths;
             for (const auto &e : FileAccessExclusion::load(d))
                 paths << e.path;
             return paths;
         },
         QStringList{"HOME/Private"}},
        {"approved folder removed", [](Bed &b, auto &) { b.model.folders()->removeApprovedFolder(0); },
         SettingsManager::kApprovedFoldersKey,
         [](auto &d) { return SettingsManager::readPaths(d, SettingsManager::kApprovedFoldersKey).paths; },
         QStringList{"~/Projects"}},
        {"inbox removed", [](Bed &b, auto &) { b.model.folders()->removeInbox(1); }, SettingsManager::kInboxPathKey,
         [](auto &d) { return SettingsManager::loadInboxPaths(d); }, QStringList{"~/Downloads"}},
        // Safekeeping: the journal and the stash read the day counts.
        {"vault retention", [](Bed &b, auto &) { b.model.vault()->setRetentionDays(30); },
         SettingsManager::kVaultRetentionDaysKey,
         [](auto &d) { return SettingsManager::clampedDayCount(d.integerValue(SettingsManager::kVaultRetentionDaysKey, 7)); },
         30},
        {"stash life", [](Bed &b, auto &) { b.model.setStashLifeDays(3); }, SettingsManager::kStashLifeDaysKey,
         [](auto &d) { return SettingsManager::clampedDayCount(d.integerValue(SettingsManager::kStashLifeDaysKey, 7)); }, 3},
    };
    return cases;
}

const char kHarness[] = R"(
    import QtQuick
    import QtQuick.Window
    import Quimo.Settings
    Window {
        id: w
        required property SettingsScreenModel model
        property string tab: "general"
        property alias screen: settings
        width: 760; height: 900; visible: true; color: "#161618"
        SettingsScreen {
            id: settings
            anchors.fill: parent
            services: w.model
            selectedTab: w.tab
            onTabSelected: t => w.tab = t
        }
    })";

// The settings screen as the application builds it, shown in a window.
std::unique_ptr<QObject> showSettings(QQmlEngine &engine, SettingsScreenModel &model, QQuickWindow **window)
{
    installDesignSystem(engine);
    QQmlComponent component(&engine);
    component.setData(kHarness, QUrl(QStringLiteral("qrc:/settingsscreen.qml")));
    std::unique_ptr<QObject> root(component.createWithInitialProperties({{"model", QVariant::fromValue(&model)}}));
    *window = qobject_cast<QQuickWindow *>(root.get());
    if (*window && !QTest::qWaitForWindowExposed(*window))
        *window = nullptr;
    return root;
}

// The settings screen with content access on, in the room the smallest main
// window leaves it.
struct SmallestScreen {
    Bed bed;
    QQmlEngine engine;
    QQuickWindow *window = nullptr;
    std::unique_ptr<QObject> root;
    SmallestScreen()
    {
        bed.settings.setFileContentAccessEnabled(true);
        root = showSettings(engine, bed.model, &window);
        if (window)
            window->resize(700 - 52, 520 - 28);
    }
};

// The items of `type` under `field`, itself among them.
QList<QQuickItem *> itemsOfType(QQuickItem *field, const char *type)
{
    QList<QQuickItem *> found;
    QList<QQuickItem *> all{field};
    for (qsizetype i = 0; i < all.size(); ++i) {
        all.append(all.at(i)->childItems());
        if (all.at(i)->inherits(type))
            found << all.at(i);
    }
    return found;
}

// A form field's editor brought into view and clicked, as a person scrolls
// to it: whether it then has the keyboard.
bool clickInto(QQuickWindow *window, QQuickItem *field, QQuickItem *editor)
{
    QQuickItem *scroll = itemsNamed(window, "settingsScroll").value(0);
    if (!scroll)
        return false;
    const qreal top = scroll->property("contentY").toReal() + field->mapToItem(scroll, QPointF()).y();
    scroll->setProperty("contentY", std::max(0.0, top - 100));
    if (!QTest::qWaitFor([editor] { return editor->mapToScene(QPointF(0, 0)).y() > 0; }))
        return false;
    QTest::mouseClick(window, Qt::LeftButton, {}, editor->mapToScene(QPointF(20, 12)).toPoint());
    return QTest::qWaitFor([editor] { return editor->hasActiveFocus(); });
}

} // namespace

class TestSettingsScreen : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempHome> m_home;
    QString h;

private slots:
    void initTestCase() { g_previous = qInstallMessageHandler(recordWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }
    void init()
    {
        g_warnings.clear();
        m_home = std::make_unique<TempHome>();
        h = m_home->home();
        KeychainWrapper::setBackend(std::make_shared<MemoryKeychainBackend>());
        mkdirs(h + "/Work/Invoices");
        mkdirs(h + "/Work/Clients");
        mkdirs(h + "/Work/.hidden");
        mkdirs(h + "/Projects");
        mkdirs(h + "/Downloads");
        mkdirs(h + "/Desktop");
        approve({"~/Work", "~/Projects"});
        UserDefaults::standard().setValue(SettingsManager::kInboxPathKey, jsonStrings({"~/Downloads", "~/Desktop"}));
    }
    void cleanup()
    {
        Volumes::setRemovableMediaRootsForTesting({});
        KeychainWrapper::setBackend(nullptr);
        m_home.reset();
    }

    // Each control stores its key at once, in the form its readers parse,
    // and the file on disk says the same (a reader in a later run).
    void everyControlWritesItsKey_data()
    {
        QTest::addColumn<int>("row");
        for (size_t i = 0; i < controlCases().size(); ++i)
            QTest::newRow(controlCases()[i].control) << int(i);
    }
    void everyControlWritesItsKey()
    {
        QFETCH(int, row);
        const ControlCase &c = controlCases()[size_t(row)];
        Bed bed;
        UserDefaults &defaults = UserDefaults::standard();
        QSignalSpy stored(&defaults, &UserDefaults::changed);
        c.act(bed, h);
        QVERIFY2(stored.contains(QVariantList{c.key}), qPrintable(c.key));
        QVariant expected = c.seen;
        if (expected.typeId() == QMetaType::QStringList)
            expected = expected.toStringList().replaceInStrings("HOME", h);
        QCOMPARE(c.reader(defaults), expected);
        UserDefaults fromDisk(defaults.filePath());
        QCOMPARE(c.reader(fromDisk), expected);
    }

    // A stored choice that names no case shows the default; picking a case
    // that does not exist stores nothing.
    void unknownChoicesReadAsDefaults()
    {
        UserDefaults &d = UserDefaults::standard();
        d.setValue(BannerBehaviourSettings::kDismissDurationKey, "forever");
        d.setValue(BannerBehaviourSettings::kArrivalModeKey, 7);
        BannerBehaviourSettings banner(d);
        QCOMPARE(banner.dismissDuration(), QString("standard"));
        QCOMPARE(banner.arrivalMode(), QString("speak"));
        QCOMPARE(banner.defaultInputMode(), QString("voice"));
        banner.setArrivalMode("shout");
        QCOMPARE(d.value(BannerBehaviourSettings::kArrivalModeKey), QVariant(7));
    }

    // Every change of the shortcut, the switch included, goes through the
    // application's hotkey handler, so the key is taken or released at once.
    void hotkeyChangesReachTheHandler_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("handled");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("shortcut");
        QTest::newRow("switch off") << "off" << 1 << false << "Super+\\";
        QTest::newRow("switch off and on") << "off,on" << 2 << true << "Super+\\";
        QTest::newRow("switch to what it is") << "on" << 0 << true << "Super+\\";
        QTest::newRow("recorded") << "record,ctrl+alt+J" << 1 << true << "Ctrl+Alt+J";
        QTest::newRow("recorded while off") << "off,record,ctrl+J" << 2 << false << "Ctrl+J";
        QTest::newRow("escape writes nothing") << "record,escape,ctrl+J" << 0 << true << "Super+\\";
        QTest::newRow("a key alone keeps recording") << "record,J,shift+F5" << 1 << true << "Shift+F5";
        QTest::newRow("super+escape cancels") << "record,super+escape" << 0 << true << "Super+\\";
        QTest::newRow("second click cancels") << "record,record,ctrl+J" << 0 << true << "Super+\\";
        QTest::newRow("shifted symbol names its key") << "record,ctrl+shift+!" << 1 << true << "Ctrl+Shift+1";
    }
    void hotkeyChangesReachTheHandler()
    {
        QFETCH(QString, steps);
        QFETCH(int, handled);
        QFETCH(bool, enabled);
        QFETCH(QString, shortcut);
        Bed bed;
        int calls = 0;
        bed.settings.onHotkeyChanged = [&] { ++calls; };
        HotkeySettings &hotkey = *bed.model.hotkey();
        for (const QString &step : steps.split(',')) {
            if (step == "on" || step == "off")
                hotkey.setEnabled(step == "on");
            else if (step == "record")
                hotkey.toggleRecording();
            else {
                int mods = 0;
                QString key = step;
                for (const auto &[name, mod] : {std::pair{"ctrl+", Qt::ControlModifier}, {"alt+", Qt::AltModifier},
                                                {"shift+", Qt::ShiftModifier}, {"super+", Qt::MetaModifier}})
                    if (key.startsWith(name)) {
                        mods |= mod;
                        key.remove(0, int(strlen(name)));
                    }
                const int code = key == "escape" ? Qt::Key_Escape
                                 : key == "F5"   ? Qt::Key_F5
                                 : key == "!"    ? Qt::Key_Exclam
                                                 : key.at(0).unicode();
                // Consumed exactly while recording.
                const bool wasRecording = hotkey.recording();
                QCOMPARE(hotkey.handleKey(code, mods), wasRecording);
            }
        }
        QCOMPARE(calls, handled);
        QCOMPARE(bed.settings.hotkeyEnabled(), enabled);
        QCOMPARE(hotkey.displayString(), shortcut);
        QVERIFY(!hotkey.recording());
    }

    // The vault's size reads as every other size on screen: a small backup
    // in bytes, not rounded down to nothing.
    void vaultSizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << 0LL << "0 bytes";
        QTest::newRow("one byte") << 1LL << "1 byte";
        QTest::newRow("a small backup") << 20LL << "20 bytes";
        QTest::newRow("just under a kilobyte") << 999LL << "999 bytes";
        QTest::newRow("a kilobyte and a half") << 1500LL << "2 KB";
        QTest::newRow("a gigabyte and a half") << 1500000000LL << "1.5 GB";
    }
    void vaultSizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        Bed bed;
        VaultSettings &vault = *bed.model.vault();
        vault.setReaderForTesting([bytes]() -> std::expected<VaultManager::Stats, FileAccessError> {
            return VaultManager::Stats{1, bytes};
        });
        vault.reload();
        // The reading comes from a worker, and may be in before a wait starts.
        QTRY_COMPARE(vault.formattedSize(), text);
    }

    // The figures are read on a worker; a slow older reading that answers
    // after a newer one is dropped, and so is one that answers after a
    // clearing began.
    void vaultFiguresNewestReadingWins()
    {
        Bed bed;
        VaultSettings &vault = *bed.model.vault();
        // The first reading of each round waits on a worker until let go.
        struct Readings {
            std::atomic<int> calls{0};
            std::atomic<bool> go{false};
            std::atomic<bool> slowAnswered{false};
            std::atomic<bool> offMain{true};
            void letGo()
            {
                go = true;
                go.notify_all();
            }
        };
        const auto readings = std::make_shared<Readings>();
        const auto letGo = qScopeGuard([readings] { readings->letGo(); });
        const Qt::HANDLE mainThread = QThread::currentThreadId();
        vault.setReaderForTesting([readings, mainThread]() -> std::expected<VaultManager::Stats, FileAccessError> {
            readings->offMain = readings->offMain && QThread::currentThreadId() != mainThread;
            const int n = ++readings->calls;
            if (n == 1) {
                readings->go.wait(false);
                readings->slowAnswered = true;
            }
            return VaultManager::Stats{n * 10, n * 1024};
        });
        QList<int> shown;
        connect(&vault, &VaultSettings::figuresChanged, &vault, [&] { shown << vault.fileCount(); });

        vault.reload();
        QTRY_COMPARE(readings->calls.load(), 1);
        vault.reload();
        QTRY_COMPARE(vault.fileCount(), 20);
        QCOMPARE(vault.formattedSize(), QString("2 KB"));
        // The slow reading's answer is in before that of a reading begun
        // after it came: the figures the later reading shows come after it.
        readings->letGo();
        QTRY_VERIFY(readings->slowAnswered);
        vault.reload();
        QTRY_COMPARE(vault.fileCount(), 30);
        QCOMPARE(shown, QList<int>({20, 30}));
        QVERIFY(readings->offMain);

        readings->calls = 0;
        readings->go = false;
        readings->slowAnswered = false;
        shown.clear();
        vault.setClearerForTesting([]() -> QCoro::Task<std::expected<VaultManager::Stats, QString>> {
            co_return VaultManager::Stats{0, 0};
        });
        vault.reload(); // slow: answers after the clearing
        QTRY_COMPARE(readings->calls.load(), 1);
        vault.clear();
        QTRY_COMPARE(vault.fileCount(), 0);
        readings->letGo();
        QTRY_VERIFY(readings->slowAnswered);
        vault.reload();
        QTRY_COMPARE(vault.fileCount(), 20);
        QCOMPARE(shown, QList<int>({0, 20}));
    }

    // What the Vault block counts is what "Clear vault" empties: backups
    // only. A file that is no backup is neither counted nor removed, so it
    // never keeps the button on; the sheet states the count it will delete
    // and keeps an inset around its content.
    void vaultCountsWhatClearingEmpties_data()
    {
        QTest::addColumn<QStringList>("entries"); // "/" at the end: a folder
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("left");
        const QString a = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEE1.pdf";
        const QString b = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEE2";
        const QString folder = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEE3./";
        QTest::newRow("backups") << QStringList{a, b} << "2 files · 2 KB" << QStringList{};
        QTest::newRow("a backup and a file that is none") << QStringList{a, "notes.txt"} << "1 file · 1 KB"
                                                          << QStringList{"notes.txt"};
        QTest::newRow("a backed-up folder and a hidden file") << QStringList{folder, ".directory"} << "1 file · 0 bytes"
                                                              << QStringList{".directory"};
        QTest::newRow("no backup at all") << QStringList{"notes.txt", "Photos/"} << "0 files · 0 bytes"
                                          << QStringList{"Photos", "notes.txt"};
    }
    void vaultCountsWhatClearingEmpties()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, summary);
        QFETCH(QStringList, left);
        const QString vault = VaultManager::vaultDirectory();
        QVERIFY(VaultManager::ensureVaultDirectory());
        for (const QString &entry : entries) {
            if (entry.endsWith('/'))
                touch(vault + '/' + entry + "inside.txt", QByteArray(3000, 'x'));
            else
                touch(vault + '/' + entry, QByteArray(1024, 'x'));
        }
        auto container = ContainerFactory::makeContainer(m_home->path() + "/vault.store");
        QVERIFY(container);
        PickedFolder folders;
        SettingsManager settings{UserDefaults::standard(), &folders};
        SettingsScreenModel model{SettingsScreenModel::Services{&settings, &UserDefaults::standard(),
                                                                std::make_shared<DataStore>(container), {}}};
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = showSettings(engine, model, &window);
        QVERIFY(window);
        root->setProperty("tab", "files");
        QTRY_VERIFY(!itemsNamed(window, "vaultSummary").isEmpty());
        QTRY_COMPARE(itemsNamed(window, "vaultSummary").first()->property("text").toString(), summary);
        QQuickItem *clear = itemsNamed(window, "clearVault").first();
        const qint64 count = summary.section(' ', 0, 0).toLongLong();
        QCOMPARE(clear->property("disabled").toBool(), count == 0);
        if (count > 0) {
            QMetaObject::invokeMethod(clear, "clicked");
            QTRY_COMPARE(itemsNamed(window, "confirmClear").size(), 1);
            QQuickItem *content = itemsNamed(window, "clearVaultContent").first();
            QQuickItem *panel = itemsNamed(window, "sheetPanel").first();
            const QPointF inset = content->mapToItem(panel, QPointF(0, 0));
            QCOMPARE(inset, QPointF(20, 20));
            QCOMPARE(panel->height(), content->height() + 40);
            QList<QQuickItem *> texts;
            collect(content, QString(), texts); // the unnamed texts of the sheet
            bool stated = false;
            for (QQuickItem *t : texts)
                stated = stated || t->property("text").toString().startsWith(
                             QStringLiteral("This will permanently delete %1 backed-up files (").arg(count));
            QVERIFY(stated);
            QMetaObject::invokeMethod(itemsNamed(window, "confirmClear").first(), "clicked");
            QTRY_COMPARE(itemsNamed(window, "vaultSummary").first()->property("text").toString(),
                         QString("0 files · 0 bytes"));
            QTRY_VERIFY(clear->property("disabled").toBool());
        }
        QStringList remaining = QDir(vault).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        QCOMPARE(remaining, left);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The rows follow a list stored from anywhere (another window, a later
    // start's rescue) with consistent model changes, and a row that stays
    // keeps pointing at its own word.
    void vocabularyRowsFollowTheList_data()
    {
        QTest::addColumn<QString>("after"); // the new list, by the letters of A B C D
        QTest::newRow("reordered") << "CAB";
        QTest::newRow("middle removed") << "AC";
        QTest::newRow("inserted in front") << "DABC";
        QTest::newRow("replaced and moved") << "BDA";
        QTest::newRow("an id stored twice") << "ABBC";
        QTest::newRow("emptied") << "";
    }
    void vocabularyRowsFollowTheList()
    {
        QFETCH(QString, after);
        Bed bed;
        std::map<QChar, VocabularyEntry> words;
        for (const QChar c : QStringLiteral("ABCD"))
            words[c] = VocabularyEntry{QUuid::createUuid(), QString(c), {QString(c).toLower()}};
        bed.settings.setVoiceVocabulary({words['A'], words['B'], words['C']});
        VocabularyEditor &editor = *bed.model.vocabulary();
        QAbstractItemModelTester tester(&editor, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QPersistentModelIndex b(editor.index(1));
        std::vector<VocabularyEntry> list;
        for (const QChar c : after)
            list.push_back(words[c]);
        if (after.count('B') == 2)
            list[2].target = "B again"; // the second copy differs in what it holds
        bed.settings.setVoiceVocabulary(list);
        QCOMPARE(editor.rows(), list);
        QCOMPARE(editor.count(), int(list.size()));
        if (after.contains('B'))
            QCOMPARE(b.data(VocabularyEditor::EntryIdRole).toString(), words['B'].id.toString(QUuid::WithoutBraces));
        else
            QVERIFY(!b.isValid());
    }

    // The editor's round trip through the stored list with hostile input.
    void vocabularyRoundTrip()
    {
        Bed bed;
        VocabularyEditor &editor = *bed.model.vocabulary();
        const int seeded = editor.count();
        editor.addEntry();
        const int at = seeded;
        using C = VocabularyEditor::Commit;
        QCOMPARE(editor.commitVariant(at, ""), C::Refused);
        QCOMPARE(editor.commitVariant(at, "  \n\t "), C::Refused);
        QCOMPARE(editor.commitVariant(at, "  Key Mo  "), C::Added);
        QCOMPARE(editor.commitVariant(at, "KEY MO"), C::Repeat);
        QCOMPARE(editor.commitVariant(at, "key mo"), C::Repeat);
        int added = 1;
        for (int i = 0; i < 10'000; ++i)
            added += editor.commitVariant(at, QStringLiteral("variant %1").arg(i)) == C::Added;
        QCOMPARE(added, VocabularyEditor::kVariantCap);
        editor.setTarget(at, QString(70, 'Q'));
        editor.setTarget(99, "stale");
        editor.removeVariant(at, 99);
        editor.removeEntry(-1);
        editor.addEntry(); // blank, kept as typed
        editor.removeVariant(at, 0);
        QCOMPARE(editor.commitVariant(at, "key mo"), C::Added); // freed by the removal

        const auto stored = VocabularyEntry::loadFrom(UserDefaults::standard());
        QCOMPARE(int(stored.size()), seeded + 2);
        QCOMPARE(stored[size_t(at)].target, QString(60, 'Q'));
        QCOMPARE(stored[size_t(at)].variants.size(), 10);
        QCOMPARE(stored[size_t(at)].variants.first(), QString("variant 0"));
        QCOMPARE(stored[size_t(at)].variants.last(), QString("key mo"));
        QVERIFY(stored.back().target.isEmpty() && stored.back().variants.isEmpty());
        // A later start reads the same list back.
        SettingsManager again(UserDefaults::standard());
        QCOMPARE(again.voiceVocabulary(), stored);
        QVERIFY(editor.data(editor.index(at), VocabularyEditor::FullRole).toBool());
    }

    // Typing into the vocabulary as a person does: every keystroke stores the
    // list, and the rows stay the same items with their focus and with what
    // is typed but not yet added in them. Return in a spelling goes on to its
    // variants; Return in a variant adds it and leaves the field ready for the
    // next one.
    void vocabularyTyping()
    {
        Bed bed;
        bed.settings.setVoiceVocabulary({VocabularyEntry{QUuid::createUuid(), "Quimo", {"kweemo"}},
                                         VocabularyEntry{QUuid::createUuid(), "Figma", {}}});
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = showSettings(engine, bed.model, &window);
        QVERIFY(window);
        QTRY_COMPARE(itemsNamed(window, "vocabularyRow").size(), 2);
        scrollToEnd(window);
        const auto rows = itemsNamed(window, "vocabularyRow");
        auto named = [](QQuickItem *row, const char *name) {
            QList<QQuickItem *> found;
            collect(row, QString::fromLatin1(name), found);
            return found.value(0);
        };
        auto stored = [] { return VocabularyEntry::loadFrom(UserDefaults::standard()); };
        // Typed key by key, as a person types (with shift for capitals).
        auto typeKeys = [&](const QString &text) {
            for (const QChar c : text)
                QTest::keyClick(window, c.toLatin1(), c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
        };
        auto clickOn = [&](QQuickItem *item) {
            QVERIFY(item);
            QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(QPointF(12, item->height() / 2)).toPoint());
        };

        // Something typed into the second row's variants, not yet added.
        QQuickItem *secondVariant = named(rows[1], "variantField");
        clickOn(secondVariant);
        QTRY_VERIFY(secondVariant->hasActiveFocus());
        typeKeys("fig ma");

        // A new spelling typed into the first row, letter by letter.
        QQuickItem *firstTarget = named(rows[0], "vocabularyTarget");
        QQuickItem *chip = named(rows[0], "variantChip");
        QVERIFY(QMetaObject::invokeMethod(firstTarget, "focusField"));
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Backspace);
        typeKeys("Nirra");
        QCOMPARE(stored()[0].target, QString("Nirra"));
        QCOMPARE(itemsNamed(window, "vocabularyRow"), rows); // the same rows
        QCOMPARE(named(rows[0], "variantChip"), chip);        // and chips
        QVERIFY(firstTarget->property("editing").toBool());
        QCOMPARE(secondVariant->property("text").toString(), QString("fig ma"));

        // Return in the spelling: the variants of the same row.
        QQuickItem *firstVariant = named(rows[0], "variantField");
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(firstVariant->hasActiveFocus());
        typeKeys("  near ah ");
        QTest::keyClick(window, Qt::Key_Return);
        typeKeys("NEAR AH"); // a repeat: taken, not added
        QTest::keyClick(window, Qt::Key_Return);
        typeKeys("nira");
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(stored()[0].variants, (QStringList{"kweemo", "near ah", "nira"}));
        QVERIFY(firstVariant->hasActiveFocus());
        QCOMPARE(firstVariant->property("text").toString(), QString());
        QCOMPARE(named(rows[0], "variantCaption")->property("text").toString(), QString("Variants (3 / 10)"));
        QCOMPARE(secondVariant->property("text").toString(), QString("fig ma"));

        // A word added and the first one removed: the second row keeps its
        // card and its typed text; nothing typed was stored.
        QMetaObject::invokeMethod(itemsNamed(window, "addWord").value(0), "clicked");
        QTRY_COMPARE(itemsNamed(window, "vocabularyRow").size(), 3);
        QMetaObject::invokeMethod(named(rows[0], "removeEntry"), "clicked");
        QTRY_COMPARE(itemsNamed(window, "vocabularyRow").size(), 2);
        QCOMPARE(itemsNamed(window, "vocabularyRow").value(0), rows[1]);
        QCOMPARE(secondVariant->property("text").toString(), QString("fig ma"));
        QCOMPARE(int(stored().size()), 2);
        QCOMPARE(stored()[0].target, QString("Figma"));
        QVERIFY(stored()[0].variants.isEmpty());
        QVERIFY(stored()[1].target.isEmpty());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A right click on a folder row opens its menu: "Remove folder" removes
    // that folder; on the last folder of a list it is disabled and a line
    // says why.
    void folderRowMenu_data()
    {
        QTest::addColumn<QString>("rowName");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("approved, two") << "approvedRow" << QStringList{"~/Work", "~/Projects"} << 1
                                       << QStringList{"~/Work"};
        QTest::newRow("approved, the last") << "approvedRow" << QStringList{"~/Work"} << 0 << QStringList{"~/Work"};
        QTest::newRow("inbox, two") << "inboxRow" << QStringList{"~/Downloads", "~/Desktop"} << 0
                                    << QStringList{"~/Desktop"};
        QTest::newRow("inbox, the last") << "inboxRow" << QStringList{"~/Downloads"} << 0 << QStringList{"~/Downloads"};
    }
    void folderRowMenu()
    {
        QFETCH(QString, rowName);
        QFETCH(QStringList, folders);
        QFETCH(int, clicked);
        QFETCH(QStringList, after);
        const bool inbox = rowName == "inboxRow";
        if (inbox)
            UserDefaults::standard().setValue(SettingsManager::kInboxPathKey, jsonStrings(folders));
        else
            approve(folders);
        Bed bed;
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = showSettings(engine, bed.model, &window);
        QVERIFY(window);
        root->setProperty("tab", "files");
        QTRY_COMPARE(itemsNamed(window, rowName).size(), int(folders.size()));
        // The rows are made again once the folders have been looked at.
        QCoro::waitFor(bed.model.folders()->settled());
        QTRY_COMPARE(itemsNamed(window, rowName).size(), int(folders.size()));
        QQuickItem *row = itemsNamed(window, rowName).value(clicked);
        // The tab lays itself out over a few frames: click where the row
        // stays from one frame to the next.
        QPointF onRowF(-1, -1);
        for (int frames = 0; frames < 100; ++frames) {
            const QPointF now = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
            if (now == onRowF)
                break;
            onRowF = now;
            QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
            window->update();
            swapped.wait(1000);
        }
        const QPoint onRow = onRowF.toPoint();
        QTest::mouseMove(window, onRow);
        QTest::mouseClick(window, Qt::RightButton, {}, onRow);
        QTRY_COMPARE(itemsNamed(window, "folderMenuRemove").size(), 1);
        QQuickItem *remove = itemsNamed(window, "folderMenuRemove").first();
        QCOMPARE(remove->property("text").toString(), QString("Remove folder"));
        const bool last = folders.size() == 1;
        QCOMPARE(remove->isEnabled(), !last);
        const auto notes = itemsNamed(window, "folderMenuNote");
        QCOMPARE(notes.size(), last ? 1 : 0);
        if (last)
            QCOMPARE(notes.first()->property("text").toString(),
                     QString::fromUtf8("Add another approved folder before removing this one — Quimo needs somewhere "
                                       "to route your files."));
        shoot(window, last ? "folder-menu-last" : "folder-menu");
        QTest::mouseClick(window, Qt::LeftButton, {}, remove->mapToScene(QPointF(remove->width() / 2, remove->height() / 2)).toPoint());
        QTRY_VERIFY(itemsNamed(window, "folderMenuRemove").isEmpty() || last);
        QTRY_COMPARE(inbox ? bed.settings.inboxPaths() : bed.settings.approvedFolders(), after);
        QTRY_COMPARE(itemsNamed(window, rowName).size(), int(after.size()));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The permission rows are read again when Quimo becomes the active
    // application again, as after fixing a folder in the file manager; not
    // before.
    void permissionsReadAgainOnActivation()
    {
        Bed bed;
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = showSettings(engine, bed.model, &window);
        QVERIFY(window);
        root->setProperty("tab", "files");
        auto states = [&] {
            QStringList out;
            for (QQuickItem *row : itemsNamed(window, "folderPermissionRow")) {
                QList<QQuickItem *> pill;
                collect(row, "permissionState", pill);
                out << (pill.isEmpty() ? QString() : pill.first()->property("state").toString());
            }
            return out;
        };
        QTRY_COMPARE(states(), (QStringList{"granted", "granted", "granted", "granted"}));
        QCoro::waitFor(bed.model.permissions()->settled());
        QVERIFY(QDir(h + "/Desktop").removeRecursively());
        QCoreApplication::processEvents();
        QCOMPARE(states()[1], QString("granted")); // nothing has read it yet
        QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QTRY_COMPARE(states(), (QStringList{"granted", "missing", "granted", "granted"}));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Rows follow the disk (a folder gone, one that cannot be read, one on a
    // removable drive) and the settings (a folder removed elsewhere).
    void folderRowsFollowTheDiskAndTheSettings()
    {
        const QString media = m_home->path() + "/media";
        mkdirs(media + "/USB/Photos");
        Volumes::setRemovableMediaRootsForTesting({media});
        approve({"~/Work", "~/Projects", media + "/USB/Photos"});
        Bed bed;
        FolderListsModel &folders = *bed.model.folders();
        folders.refresh();
        QCoro::waitFor(folders.settled());
        auto row = [&](int i) { return folders.approvedRows().at(i).toMap(); };
        // No count of its own: the estimator has not walked the folders yet.
        QCOMPARE(row(0).value("countText").toString(), QString("· \u2026 subfolders"));
        QCOMPARE(row(1).value("countText").toString(), QString("· \u2026 subfolders"));
        QVERIFY(row(2).value("removable").toBool());
        QVERIFY(!row(0).value("removable").toBool());
        // An inbox there is a drive's while it is watched; once the gate
        // refuses its folder the row says so and calls it no drive: the label
        // and the refusal judge alike.
        bed.settings.setInboxPaths({media + "/USB/Photos"});
        folders.refresh();
        QCoro::waitFor(folders.settled());
        auto inboxRow = [&] { return folders.inboxRows().value(0).toMap(); };
        QVERIFY(inboxRow().value("removable").toBool());
        InboxWatchStatus watch;
        InboxWatchStatus::Inbox refused{media + "/USB/Photos", media + "/USB/Photos"};
        refused.kind = InboxWatchStatus::Kind::refused;
        refused.hasWatcher = false;
        watch.reset({refused});
        folders.setWatchStatus(&watch);
        QCOMPARE(inboxRow().value("notWatched").toString(), QString("it is outside the folders Quimo may use"));
        QVERIFY(!inboxRow().value("removable").toBool());
        folders.setWatchStatus(nullptr);

        // Taken away while the screen shows it.
        QVERIFY(QDir(h + "/Projects").removeRecursively());
        ::chmod(QFile::encodeName(h + "/Work").constData(), 0);
        folders.refresh();
        QCoro::waitFor(folders.settled());
        ::chmod(QFile::encodeName(h + "/Work").constData(), 0755);
        QCOMPARE(row(1).value("state").toString(), QString("missing"));
        QCOMPARE(row(1).value("countText").toString(), QString()); // no count to wait for
        if (::geteuid() != 0)
            QCOMPARE(row(0).value("state").toString(), QString("unreadable"));

        // Removed by another part of the application: the rows follow at
        // once, and the last folder is guarded.
        QSignalSpy rows(&folders, &FolderListsModel::rowsChanged);
        bed.settings.setApprovedFolders({"~/Work"});
        QVERIFY(!rows.isEmpty());
        QCOMPARE(folders.approvedRows().size(), 1);
        QVERIFY(!row(0).value("canRemove").toBool());
        folders.removeApprovedFolder(0);
        QCOMPARE(bed.settings.approvedFolders(), QStringList{"~/Work"});
        // A removal with a position the screen no longer has does nothing.
        folders.removeApprovedFolder(3);
        QCOMPARE(bed.settings.approvedFolders(), QStringList{"~/Work"});
    }

    // The folder rows show the context estimator's count for each folder,
    // as stored, the same figure the service's context is sized by (every
    // folder its walk saw below, hidden ones and deeper levels included),
    // and follow it when it walks again; until its first walk they wait.
    void folderRowsShowTheEstimatorsCount()
    {
        mkdirs(h + "/Documents/Letters/2024");
        mkdirs(h + "/Documents/Taxes/.old");
        approve({"~/Documents"});
        Bed bed;
        QStringList lines{"~/Documents", "~/Documents/Letters", "~/Documents/Letters/2024", "~/Documents/Taxes",
                          "~/Documents/Taxes/.old"};
        bed.estimator.setFolderScan([&lines] { return lines; });
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        std::unique_ptr<QObject> root = showSettings(engine, bed.model, &window);
        QVERIFY(window);
        root->setProperty("tab", QStringLiteral("files"));
        const auto counts = [&] {
            QStringList out;
            for (QQuickItem *row : itemsNamed(window, "approvedRow")) {
                QList<QQuickItem *> count;
                collect(row, "folderCount", count);
                for (QQuickItem *item : count)
                    out << item->property("text").toString();
            }
            return out;
        };
        QTRY_COMPARE(counts(), (QStringList{"· \u2026 subfolders"}));
        QCoro::waitFor(bed.estimator.recalculate(bed.settings.approvedFolders(), {}, {}, {}, {}, 0));
        // Two folders directly below, four in all: the estimator's count.
        QTRY_COMPARE(counts(), (QStringList{"· 4 subfolders"}));
        lines.removeLast();
        QCoro::waitFor(bed.estimator.recalculate(bed.settings.approvedFolders(), {}, {}, {}, {}, 0));
        QTRY_COMPARE(counts(), (QStringList{"· 3 subfolders"}));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Adding goes through the folder chooser: a covered folder adds nothing;
    // the inbox button goes away at three inboxes.
    void addingFolders()
    {
        Bed bed;
        FolderListsModel &folders = *bed.model.folders();
        bed.folders.next = h + "/Work/Invoices";
        folders.addApprovedFolder();
        QTest::qWait(20);
        QCOMPARE(bed.settings.approvedFolders(), (QStringList{"~/Work", "~/Projects"}));
        bed.folders.next = h + "/Projects/Other";
        mkdirs(h + "/Projects/Other");
        QVERIFY(folders.canAddInbox());
        folders.addInbox();
        QTRY_COMPARE(bed.settings.inboxPaths().size(), 3);
        QVERIFY(!folders.canAddInbox());
        folders.addInbox(); // not offered: nothing happens
        QCOMPARE(bed.settings.inboxPaths().size(), 3);
    }

    // Permission rows: inbox folders first, each folder once however it is
    // spelled, and the state each has on disk now.
    void permissionRows()
    {
        UserDefaults::standard().setValue(SettingsManager::kInboxPathKey, jsonStrings({h + "/Work/", "~/Gone"}));
        Bed bed;
        bed.microphone = false;
        PermissionsSettings &permissions = *bed.model.permissions();
        QCOMPARE(permissions.configuredFolders(), (QStringList{"~/Work", "~/Gone", "~/Projects"}));
        permissions.refresh();
        QCoro::waitFor(permissions.settled());
        QVERIFY(!permissions.inputDevicePresent());
        QStringList states;
        for (const QVariant &r : permissions.folderRows())
            states << r.toMap().value("state").toString();
        QCOMPARE(states, (QStringList{"granted", "missing", "granted"}));
        QCOMPARE(permissions.modeText(), QString("Selected folders"));
        permissions.setWholeComputer(true);
        QCOMPARE(permissions.modeText(), QString("This computer & connected drives"));
        permissions.addExclusionPath(h + "/Private");
        permissions.addExclusionPath(h + "/Private/"); // the same place
        permissions.addExclusionPath("relative/path");
        QCOMPARE(permissions.exclusions(), QStringList{"~/Private"});
        permissions.removeExclusion(0);
        QVERIFY(permissions.exclusions().isEmpty());
    }

    void whatsNewAsksTheMainWindow()
    {
        Bed bed;
        QSignalSpy posted(&NotificationCenter::instance(), &NotificationCenter::posted);
        bed.model.showWhatsNew();
        QCOMPARE(posted.count(), 1);
        QCOMPARE(posted.first().first().toString(), Notifications::showWhatsNew);
    }

    // A tab is made between frames; switching while it is still being made
    // (the person clicks quickly, or the tray asks for the other tab) drops
    // the half-made tab and shows the one asked for last, with no warning.
    void tabSwitchesWhileATabIsMade_data()
    {
        QTest::addColumn<int>("pauseMs"); // between switches; -1: none at all, in one turn
        QTest::newRow("in one turn") << -1;
        QTest::newRow("a turn apart") << 0;
        QTest::newRow("a frame apart") << 16;
    }
    void tabSwitchesWhileATabIsMade()
    {
        QFETCH(int, pauseMs);
        approve({"~/Work"});
        Bed bed;
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        std::unique_ptr<QObject> root = showSettings(engine, bed.model, &window);
        QVERIFY(window);
        for (int i = 0; i < 25; ++i) {
            root->setProperty("tab", i % 2 ? QStringLiteral("general") : QStringLiteral("files"));
            if (pauseMs >= 0)
                QTest::qWait(pauseMs);
        }
        // The last switch asked for Files & Privacy.
        QTRY_COMPARE(itemsNamed(window, "approvedRow").size(), 1);
        QTRY_COMPARE(itemsNamed(window, "folderPermissionRow").size(), 3);
        QCOMPARE(itemsNamed(window, "hotkeyToggle").size(), 0);
        // Made once: a second switch back shows General in full.
        root->setProperty("tab", QStringLiteral("general"));
        QTRY_COMPARE(itemsNamed(window, "hotkeyToggle").size(), 1);
        QTRY_COMPARE(itemsNamed(window, "approvedRow").size(), 0);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Both tabs drawn offscreen: no QML warning, the blocks each tab holds,
    // and a click on the tab switch asks the owner for the other tab.
    void screenDrawsBothTabs()
    {
        approve({"~/Work", "/etc"}); // the second as a hand-edited file may hold it
        Bed bed;
        FolderApproval::dropRefusedStoredFolders(bed.settings);
        bed.settings.setFileContentAccessEnabled(true);
        bed.settings.addDoNotReadPath(h + "/Work/Clients");
        QQmlEngine engine;
        installDesignSystem(engine);
        QQmlComponent component(&engine);
        component.setData(kHarness, QUrl(QStringLiteral("qrc:/settingsscreen.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> root(component.createWithInitialProperties({{"model", QVariant::fromValue(&bed.model)}}));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QTRY_COMPARE(itemsNamed(window, "hotkeyToggle").size(), 1);
        QCOMPARE(itemsNamed(window, "keepListening").size(), 0);
        QVERIFY(itemsNamed(window, "approvedRow").isEmpty());
        bed.model.banner()->setArrivalMode("wait"); // from the tray, say
        QTRY_COMPARE(itemsNamed(window, "keepListening").size(), 1);
        shoot(window, "general");
        scrollToEnd(window);
        shoot(window, "general-end");

        QQuickItem *tabs = itemsNamed(window, "settingsTabs").value(0);
        QVERIFY(tabs);
        QTest::mouseClick(window, Qt::LeftButton, {}, tabs->mapToScene(QPointF(tabs->width() * 0.75, tabs->height() / 2)).toPoint());
        QTRY_COMPARE(root->property("tab").toString(), QString("files"));
        QTRY_COMPARE(itemsNamed(window, "approvedRow").size(), 2);
        QCOMPARE(itemsNamed(window, "hotkeyToggle").size(), 0);
        QCOMPARE(itemsNamed(window, "inboxRow").size(), 2);
        QCOMPARE(itemsNamed(window, "requiredBadge").size(), 1); // the only approved folder
        // An inbox that is not watched says why on its row.
        InboxWatchStatus watch;
        const QString firstInbox = bed.settings.inboxPaths().value(0);
        const quint64 generation = watch.reset({{firstInbox, QString()}});
        bed.model.folders()->setWatchStatus(&watch);
        watch.watcherSays(generation, 0, ENOENT);
        const auto inboxState = [&] {
            QList<QQuickItem *> states;
            collect(itemsNamed(window, "inboxRow").value(0), "folderState", states);
            return states.isEmpty() || !states.value(0)->isVisible() ? QString() : states.value(0)->property("text").toString();
        };
        QTRY_COMPARE(inboxState(), QString("· not watched: the folder is missing"));
        watch.watcherSays(generation, 0, 0);
        QTRY_COMPARE(inboxState(), QString());
        bed.model.folders()->setWatchStatus(nullptr);
        // The refused entry of the file is shown as such, after the others.
        QList<QQuickItem *> refusedPath, refusedState;
        collect(itemsNamed(window, "approvedRow").value(1), "folderPath", refusedPath);
        collect(itemsNamed(window, "approvedRow").value(1), "folderState", refusedState);
        // A refused folder is a name like any other: shown isolated.
        QCOMPARE(refusedPath.value(0)->property("text").toString(), QChar(0x2068) + QString("/etc") + QChar(0x2069));
        QVERIFY(refusedState.value(0)->isVisible());
        QCOMPARE(refusedState.value(0)->property("text").toString(),
                 QString("· refused: Choose a personal folder outside system files and app data."));
        // A folder chosen here and refused: its refusal under the button.
        QVERIFY(itemsNamed(window, "folderRefusal").isEmpty());
        bed.folders.next = "/usr/share";
        bed.model.folders()->addApprovedFolder();
        QTRY_COMPARE(itemsNamed(window, "folderRefusal").size(), 1);
        QCOMPARE(itemsNamed(window, "folderRefusal").value(0)->property("text").toString(), FolderApproval::kRefusal);
        QCOMPARE(bed.settings.approvedFolders(), QStringList{"~/Work"});
        QCOMPARE(itemsNamed(window, "doNotReadBlock").size(), 1);
        QTRY_COMPARE(itemsNamed(window, "folderPermissionRow").size(), 3);
        shoot(window, "files");
        scrollToEnd(window);
        shoot(window, "files-end");

        bed.settings.setMacAndDrivesAccess(true);
        QTRY_COMPARE(itemsNamed(window, "wholeComputerNote").size(), 1);
        QCOMPARE(itemsNamed(window, "approvedBlock").size(), 0);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Approved folders the settings file holds in a form that is no list of
    // them are said under the list, the file named as any name is shown; a
    // sound list says nothing.
    void unreadApprovedFoldersAreSaid_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("held");
        QTest::newRow("a number among the folders") << QVariant(QVariantList{"~/Work", 7}) << 1 << "an entry that is not a text";
        QTest::newRow("a dictionary") << QVariant(QVariantMap{{"folder", "~/Work"}}) << 0 << "a dictionary";
        QTest::newRow("a sound list") << QVariant(jsonStrings({"~/Work"})) << 1 << QString();
    }
    void unreadApprovedFoldersAreSaid()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, rows);
        QFETCH(QString, held);
        UserDefaults::standard().setValue(SettingsManager::kApprovedFoldersKey, stored);
        Bed bed;
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        std::unique_ptr<QObject> root = showSettings(engine, bed.model, &window);
        QVERIFY(window);
        root->setProperty("tab", QStringLiteral("files"));
        QTRY_COMPARE(itemsNamed(window, "approvedRow").size(), rows);
        if (held.isEmpty()) {
            QVERIFY(itemsNamed(window, "approvedUnread").isEmpty());
            return;
        }
        QTRY_COMPARE(itemsNamed(window, "approvedUnread").size(), 1);
        const QString file = QChar(0x2068) + QString("~/.config/Quimo/defaults.json") + QChar(0x2069);
        QCOMPARE(itemsNamed(window, "approvedUnread").value(0)->property("text").toString(),
                 "When Quimo started, it couldn’t read all of the approved folders in its settings file (" + file
                     + "): the file held " + held + " where folder paths belong, and that was left out.");
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A description kept longer than the limit from before is never cut
    // to the limit behind the person's back: a deletion stores the rest, and
    // only growth past the limit (or past what is kept) is cut.
    void aboutTextKeepsWhatIsShown()
    {
        Bed bed;
        bed.settings.setAboutText(QString(198, u'a'));
        bed.model.setAboutText(QString(197, u'a'));
        QCOMPARE(bed.settings.aboutText().size(), 197);
        bed.model.setAboutText(QString(198, u'a'));
        QCOMPARE(bed.settings.aboutText().size(), 197);
        bed.model.setAboutText(QString(40, u'b'));
        QCOMPARE(bed.settings.aboutText(), QString(40, u'b'));
        bed.model.setAboutText(QString(151, u'b'));
        QCOMPARE(bed.settings.aboutText(), QString(150, u'b'));
    }

    // "About You" typed with real keys at the smallest window: one field over
    // several wrapped lines showing the whole text, up to the one limit and
    // no further, and stored as shown.
    void aboutYouWrapsAndKeepsItsLimit_data()
    {
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("kept");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("a few words") << 12 << 12 << false;
        QTest::newRow("up to the limit") << DesignTokens::kAboutLimit << DesignTokens::kAboutLimit << true;
        QTest::newRow("past the limit") << DesignTokens::kAboutLimit + 20 << DesignTokens::kAboutLimit << true;
    }
    void aboutYouWrapsAndKeepsItsLimit()
    {
        QFETCH(int, typed);
        QFETCH(int, kept);
        QFETCH(bool, wraps);
        Bed bed;
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = showSettings(engine, bed.model, &window);
        QVERIFY(window);
        window->resize(700 - 52, 520 - 28);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QQuickItem *about = nullptr;
        QTRY_VERIFY((about = itemsNamed(window, "aboutYou").value(0)));
        const QList<QQuickItem *> editors = itemsOfType(about, "QQuickTextArea");
        QCOMPARE(editors.size(), 1);
        QQuickItem *editor = editors.first();
        QVERIFY(clickInto(window, about, editor));
        const QString words = QStringLiteral("freelance designer with client mockups and contracts ");
        QString text;
        while (text.size() < typed)
            text += words;
        text.truncate(typed);
        if (text.endsWith(u' '))
            text[text.size() - 1] = u'x';
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
        QTRY_COMPARE(bed.settings.aboutText(), text.left(kept));
        QCOMPARE(editor->property("text").toString(), text.left(kept));
        QCOMPARE(editor->property("lineCount").toInt() > 1, wraps);
        // The whole text is inside the field's frame: it grows, never scrolls sideways.
        QVERIFY(editor->property("contentWidth").toReal() <= editor->width());
        QVERIFY(editor->property("contentHeight").toReal() <= editor->height());
        shoot(window, qPrintable(QStringLiteral("about-you-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The profile fields show a stored setting that any program could have
    // written: a direction or control character in it shows as its visible
    // escape, as every view shows a name, and a key typed after it keeps
    // what the field shows. Markup in them needs nothing: an editor draws
    // no markup.
    void profileFieldsShowControlsEscaped_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("first name, direction override") << "firstName" << QStringLiteral("Ada\u202Eeve") << "Ada\\u202Eeve";
        QTest::newRow("first name, terminal escape") << "firstName" << QStringLiteral("Ada\x1B[31m") << "Ada\\x1B[31m";
        QTest::newRow("first name, markup") << "firstName" << QStringLiteral("<img src=http://x.invalid/a>") << "<img src=http://x.invalid/a>";
        QTest::newRow("about you, markup")
            << "aboutYou" << QStringLiteral("<b>Designer</b> <img src=http://example.invalid/a.png>") << "<b>Designer</b> <img src=http://example.invalid/a.png>";
        QTest::newRow("about you, direction override")
            << "aboutYou" << QStringLiteral("Designer of gnp.exe\u202E files") << "Designer of gnp.exe\\u202E files";
        QTest::newRow("about you, isolate and line separator")
            << "aboutYou" << QStringLiteral("a\u2067b\u2028c") << "a\\u2067b\nc";
        QTest::newRow("a word to correct to, direction override") << "vocabularyTarget" << QStringLiteral("Qui\u202Emo") << "Qui\\u202Emo";
    }
    void profileFieldsShowControlsEscaped()
    {
        QFETCH(QString, field);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        Bed bed;
        const bool multiline = field == QLatin1String("aboutYou");
        const auto kept = [&] {
            if (field == QLatin1String("vocabularyTarget"))
                return VocabularyEntry::loadFrom(UserDefaults::standard()).at(0).target;
            return multiline ? bed.settings.aboutText() : bed.settings.userName();
        };
        if (field == QLatin1String("vocabularyTarget"))
            bed.settings.setVoiceVocabulary({VocabularyEntry{QUuid::createUuid(), stored, {}}});
        else if (multiline)
            bed.settings.setAboutText(stored);
        else
            bed.settings.setUserName(stored);
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = showSettings(engine, bed.model, &window);
        QVERIFY(window);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QQuickItem *input = nullptr;
        QTRY_VERIFY((input = itemsNamed(window, field).value(0)));
        QQuickItem *editor = itemsOfType(input, multiline ? "QQuickTextEdit" : "QQuickTextInput").value(0);
        QVERIFY(editor);
        QTRY_COMPARE(editor->property("text").toString(), shown);
        QCOMPARE(kept(), stored); // shown, not yet changed
        QVERIFY(clickInto(window, input, editor));
        QTest::keyClick(window, Qt::Key_End, multiline ? Qt::KeyboardModifiers(Qt::ControlModifier) : Qt::KeyboardModifiers());
        QTest::keyClick(window, 'x');
        QTRY_COMPARE(kept(), shown + u'x');
        QCOMPARE(editor->property("text").toString(), shown + u'x');
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // At the main window's smallest size (its sidebar folded to icons) no
    // text of either tab is cut short.
    // A long variant's chip stays inside its card at the smallest window:
    // its text is shortened, its × stays on screen and removes it. The
    // variant is shown as the name display shows it.
    void vocabularyChipsStayInTheCard_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("short") << 6 << QString();
        QTest::newRow("78 characters") << 78 << QString();
        QTest::newRow("160 characters") << 160 << QString();
        QTest::newRow("a direction override") << 6 << QStringLiteral("bill\u202E");
    }
    void vocabularyChipsStayInTheCard()
    {
        QFETCH(int, length);
        QFETCH(QString, prefix);
        const QString variant = prefix + QString("kwee mo ").repeated(20).left(length);
        Bed bed;
        bed.settings.setVoiceVocabulary({VocabularyEntry{QUuid::createUuid(), "Quimo", {variant}}});
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = showSettings(engine, bed.model, &window);
        QVERIFY(window);
        window->resize(700 - 52, 520 - 28);
        QTRY_COMPARE(itemsNamed(window, "vocabularyRow").size(), 1);
        QQuickItem *card = itemsNamed(window, "vocabularyRow").value(0);
        QQuickItem *chip = itemsNamed(window, "variantChip").value(0);
        QQuickItem *remove = itemsNamed(window, "removeVariant").value(0);
        QVERIFY(card && chip && remove);
        QCOMPARE(itemsOfType(chip, "QQuickText").value(0)->property("text").toString(), NameDisplay::text(variant));
        const auto scene = [](QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
        QTRY_VERIFY2(scene(card).contains(scene(chip)), qPrintable(QString("chip %1 wide in a card %2 wide").arg(chip->width()).arg(card->width())));
        QVERIFY(scene(chip).contains(scene(remove)));
        // Scrolled to the block, once the window's new size is laid out.
        QTRY_VERIFY((scrollToEnd(window), QRectF(0, 0, window->width(), window->height()).contains(scene(remove))));
        shoot(window, qPrintable(QString("vocabulary-chip-%1").arg(length)));
        QTest::mouseClick(window, Qt::LeftButton, {}, scene(remove).center().toPoint());
        QTRY_VERIFY(VocabularyEntry::loadFrom(UserDefaults::standard()).at(0).variants.isEmpty());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void textsFitAtTheSmallestWindow()
    {
        approve({"~/Work"});
        SmallestScreen shown;
        QQuickWindow *window = shown.window;
        QVERIFY(window);
        const auto cut = [&] { return truncatedTexts(window); };
        QTRY_COMPARE(itemsNamed(window, "hotkeyToggle").size(), 1);
        QTRY_VERIFY2(cut().isEmpty(), qPrintable(cut().join(" | ")));
        shown.root->setProperty("tab", QStringLiteral("files"));
        QTRY_COMPARE(itemsNamed(window, "approvedRow").size(), 1);
        QTRY_VERIFY2(cut().isEmpty(), qPrintable(cut().join(" | ")));
        shoot(window, "files-smallest");
        scrollToEnd(window);
        QTRY_VERIFY2(cut().isEmpty(), qPrintable(cut().join(" | ")));
        shoot(window, "files-smallest-end");
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // By the keyboard alone at the smallest window, on each tab: every
    // control Tab lands on, down to the help link under the last block, is
    // scrolled into sight, and Shift+Tab back up to the tab switch scrolls
    // back to it; the keyboard never works out of sight.
    void focusStaysInSightAtTheSmallestWindow_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::newRow("general") << QStringLiteral("general");
        QTest::newRow("files & privacy") << QStringLiteral("files");
    }
    void focusStaysInSightAtTheSmallestWindow()
    {
        QFETCH(const QString, tab);
        approve({"~/Work"});
        SmallestScreen shown;
        QQuickWindow *window = shown.window;
        QVERIFY(window);
        shown.root->setProperty("tab", tab);
        QTRY_COMPARE(itemsNamed(window, tab == QLatin1String("files") ? "approvedRow" : "hotkeyToggle").size(), 1);
        QQuickItem *scroll = itemsNamed(window, "settingsScroll").value(0);
        QQuickItem *tabs = itemsNamed(window, "settingsTabs").value(0);
        QVERIFY(scroll && tabs);
        QTRY_VERIFY2(scroll->property("contentHeight").toReal() > scroll->height() * 1.5, "the tab fits without scrolling");
        const auto content = scroll->property("contentItem").value<QQuickItem *>();
        const auto inScroll = [&](QQuickItem *item) {
            for (QQuickItem *up = item; up; up = up->parentItem())
                if (up == content)
                    return true;
            return false;
        };
        const auto inSight = [&](QQuickItem *item) {
            const QRectF box = item->mapRectToItem(scroll, item->boundingRect());
            return box.top() >= 0 && box.bottom() <= scroll->height();
        };
        const auto where = [&](QQuickItem *item) {
            const QRectF box = item->mapRectToItem(scroll, item->boundingRect());
            return QStringLiteral("%1 (%2) at %3..%4 of %5").arg(item->objectName(), QString::fromLatin1(item->metaObject()->className()))
                .arg(box.top()).arg(box.bottom()).arg(scroll->height());
        };
        // From the tab switch's last segment, as Tab reaches it from the header.
        const QList<QQuickItem *> segments = itemsOfType(tabs, "QQuickAbstractButton");
        QVERIFY(!segments.isEmpty());
        segments.last()->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(window->activeFocusItem(), segments.last());
        QStringList reached;
        bool below = false;
        for (int i = 0; i < 80; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            QQuickItem *now = window->activeFocusItem();
            QVERIFY(now);
            if (!inScroll(now))
                break; // round to the tab switch again
            reached << where(now);
            below = below || now->mapRectToItem(content, now->boundingRect()).bottom() > scroll->height();
            QTRY_VERIFY2(inSight(now), qPrintable(where(now) + QStringLiteral(" holds the focus out of sight")));
        }
        QVERIFY2(below, qPrintable(QStringLiteral("Tab never went below the fold: ") + reached.join(" | ")));
        saveScreenshot(window, QStringLiteral("settings-focus-in-sight-") + tab);
        // Back up by Shift+Tab from the last control to the tab switch.
        QTest::keyClick(window, Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(inScroll(window->activeFocusItem()));
        for (int i = 0; i < 80 && inScroll(window->activeFocusItem()); ++i) {
            QTRY_VERIFY2(inSight(window->activeFocusItem()),
                         qPrintable(where(window->activeFocusItem()) + QStringLiteral(" holds the focus out of sight")));
            QTest::keyClick(window, Qt::Key_Tab, Qt::ShiftModifier);
        }
        QCOMPARE(window->activeFocusItem(), segments.last());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The shortcut chip by the keyboard alone: reached by Tab, Return, Enter
    // or Space starts a recording, and while it records Return with
    // modifiers is a combination like any other, recorded, not a new press.
    void shortcutChipByKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void shortcutChipByKeyboard()
    {
        QFETCH(const int, key);
        Bed bed;
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = showSettings(engine, bed.model, &window);
        QVERIFY(window);
        QTRY_VERIFY(!itemsNamed(window, "hotkeyToggle").isEmpty());
        QTRY_VERIFY(!itemsNamed(window, "shortcutChip").isEmpty());
        QQuickItem *chip = itemsNamed(window, "shortcutChip").first();
        // Tab from the switch before it, as a person comes to it.
        itemsNamed(window, "hotkeyToggle").first()->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(chip->hasActiveFocus());
        QTest::keyClick(window, Qt::Key(key));
        QTRY_VERIFY(bed.model.hotkey()->recording());
        QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier);
        QTRY_VERIFY(!bed.model.hotkey()->recording());
        QCOMPARE(bed.model.hotkey()->displayString(), QString("Ctrl+Alt+Return"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // What a person does on screen reaches the model: the shortcut chip
    // records keys typed into the window, and "Clear vault" asks first, then
    // clears and shows what is left.
    void screenControlsReachTheModel()
    {
        Bed bed;
        int handled = 0;
        bed.settings.onHotkeyChanged = [&] { ++handled; };
        QDir().mkpath(VaultManager::vaultDirectory());
        touch(VaultManager::vaultDirectory() + "/AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE.pdf", QByteArray(2048, 'x'));
        int cleared = 0;
        bed.model.vault()->setClearerForTesting([&]() -> QCoro::Task<std::expected<VaultManager::Stats, QString>> {
            ++cleared;
            co_return VaultManager::Stats{0, 0};
        });
        QQmlEngine engine;
        installDesignSystem(engine);
        QQmlComponent component(&engine);
        component.setData(kHarness, QUrl(QStringLiteral("qrc:/settingsscreen.qml")));
        std::unique_ptr<QObject> root(component.createWithInitialProperties({{"model", QVariant::fromValue(&bed.model)}}));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(window && QTest::qWaitForWindowExposed(window));

        QTRY_VERIFY(!itemsNamed(window, "shortcutChip").isEmpty());
        QQuickItem *chip = itemsNamed(window, "shortcutChip").first();
        QTest::mouseClick(window, Qt::LeftButton, {}, chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2)).toPoint());
        QTRY_VERIFY(bed.model.hotkey()->recording());
        QTest::keyClick(window, Qt::Key_J); // no modifier: still recording
        QVERIFY(bed.model.hotkey()->recording());
        QTest::keyClick(window, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
        QTRY_VERIFY(!bed.model.hotkey()->recording());
        QCOMPARE(bed.model.hotkey()->displayString(), QString("Ctrl+Alt+J"));
        QCOMPARE(handled, 1);

        root->setProperty("tab", "files");
        QTRY_COMPARE(bed.model.vault()->fileCount(), 1);
        QTRY_VERIFY(!itemsNamed(window, "clearVault").isEmpty());
        QQuickItem *clear = itemsNamed(window, "clearVault").first();
        QMetaObject::invokeMethod(clear, "clicked");
        QTRY_VERIFY(!itemsNamed(window, "confirmClear").isEmpty());
        QCOMPARE(cleared, 0); // nothing goes before the person confirms
        QTRY_VERIFY(fullyShown(itemsNamed(window, "confirmClear").first())); // the sheet has come in
        shoot(window, "clear-vault");
        QMetaObject::invokeMethod(itemsNamed(window, "confirmClear").first(), "clicked");
        QTRY_COMPARE(cleared, 1);
        QTRY_COMPARE(bed.model.vault()->fileCount(), 0);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

private:
    static void scrollToEnd(QQuickWindow *window)
    {
        QQuickItem *scroll = itemsNamed(window, "settingsScroll").value(0);
        if (!scroll)
            return;
        const qreal end = std::max(0.0, scroll->property("contentHeight").toReal() - scroll->height());
        scroll->setProperty("contentY", end);
    }

    static void shoot(QQuickWindow *window, const char *name)
    {
        saveScreenshot(window, QStringLiteral("settings-") + QString::fromUtf8(name));
    }
};

QTEST_MAIN(TestSettingsScreen)
#include "tst_settingsscreen.moc"
