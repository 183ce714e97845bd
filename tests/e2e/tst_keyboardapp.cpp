// Quimo with the keyboard alone, through the real program under a window
// manager: every key is typed through the X server's test extension, as a
// keyboard types it; the accessibility bus is only asked where the focus is,
// never to press. Tab and Shift+Tab go from control to control, the arrows
// through lists and the folder tree, Space and Return press, the menu key
// opens a line's menu, Escape closes. Each step's screen is kept in
// QUIMO_SCREENSHOTS, where it is set, to look at where the focus is drawn.
// The walk: History searched and a line undone; a setting changed; a folder
// made in a project's tree; a folder's rule
// written and saved. "Quit Quimo" is passed by, never pressed, and the
// program still runs at the end.

#include "AccessibilityBus.h"
#include "OnboardedHome.h"
#include "ProjectSteps.h"
#include "SortedReport.h"
#include "WindowManager.h"
#include "XPointer.h"

#include "model/ContainerFactory.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/Project.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cstdlib>

using namespace quimo;
using namespace quimo::test;

namespace {

// Keys typed as a keyboard types them: the X keysym's key pressed and
// released, with Shift or Control held around it.
class Keyboard
{
public:
    Keyboard()
    {
        if (!m_x.ok())
            return;
        const xcb_setup_t *setup = xcb_get_setup(m_x.c);
        m_first = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *map =
            xcb_get_keyboard_mapping_reply(m_x.c, xcb_get_keyboard_mapping(m_x.c, m_first, uint8_t(count)), nullptr);
        if (!map)
            return;
        m_perCode = map->keysyms_per_keycode;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        m_syms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map));
        std::free(map);
    }
    bool ok() const { return !m_syms.empty(); }

    bool tap(quint32 keysym, bool shift = false, bool control = false)
    {
        const auto [code, shifted] = codeOf(keysym);
        if (!code)
            return false;
        const xcb_keycode_t shiftKey = codeOf(0xffe1).first, controlKey = codeOf(0xffe3).first;
        shift = shift || shifted;
        if (shift)
            fakeKey(m_x.c, shiftKey, true);
        if (control)
            fakeKey(m_x.c, controlKey, true);
        fakeKey(m_x.c, code, true);
        fakeKey(m_x.c, code, false);
        if (control)
            fakeKey(m_x.c, controlKey, false);
        if (shift)
            fakeKey(m_x.c, shiftKey, false);
        roundTrip(m_x.c);
        return true;
    }
    bool type(const QString &text)
    {
        for (QChar c : text)
            if (!tap(c.unicode()))
                return false;
        return true;
    }

    static constexpr quint32 kTab = 0xff09, kReturn = 0xff0d, kEscape = 0xff1b, kUp = 0xff52, kDown = 0xff54,
                             kRight = 0xff53, kMenu = 0xff67, kSpace = 0x20;

private:
    // The key of a keysym, and whether it takes Shift (its second column).
    std::pair<xcb_keycode_t, bool> codeOf(quint32 keysym) const
    {
        for (size_t i = 0; m_perCode > 0 && i < m_syms.size(); ++i)
            if (m_syms[i] == keysym && i % m_perCode < 2)
                return {xcb_keycode_t(m_first + i / m_perCode), i % m_perCode == 1};
        return {0, false};
    }
    XConnection m_x;
    xcb_keycode_t m_first = 0;
    int m_perCode = 0;
    std::vector<xcb_keysym_t> m_syms;
};

} // namespace

class TestKeyboardApp : public QObject
{
    Q_OBJECT
    WindowManager m_manager;
    std::unique_ptr<TempHome> m_home;
    QString h;
    int m_shot = 0;

    void shoot(const QString &what) { shootScreen(QStringLiteral("keyboard-%1-%2").arg(++m_shot, 2, 10, QLatin1Char('0')).arg(what)); }

    // Tab (or Shift+Tab) until `role` named `name` holds the focus; never
    // further than `most` presses. The sidebar's "Quit Quimo" may be passed
    // on the way, but the walk stops before anything is pressed on it.
    static bool tabTo(Keyboard &keys, AccessibleTree &tree, const Node &app, const QString &role, const QString &name,
                      bool backwards = false, int most = 40)
    {
        for (int i = 0; i <= most; ++i) {
            if (const auto node = tree.find(app, role, name); node && tree.focused(*node))
                return true;
            if (i == most || !keys.tap(Keyboard::kTab, backwards))
                break;
            // The focus moves as the key is taken: look for it there a while
            // before the next press.
            const bool there = QTest::qWaitFor(
                [&] {
                    const auto node = tree.find(app, role, name);
                    return node && tree.focused(*node);
                },
                500);
            if (there)
                return true;
        }
        qWarning().noquote() << "no" << role << name << "reached by Tab";
        return false;
    }
    // Whether `role` named `name` holds the focus, once it does.
    static bool focusOn(AccessibleTree &tree, const Node &app, const QString &role, const QString &name)
    {
        return bool(waitFor([&]() -> std::optional<Node> {
            auto node = tree.find(app, role, name);
            return node && tree.focused(*node) ? node : std::nullopt;
        }));
    }

    static bool write(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("%PDF-1.4 the quarterly report") > 0;
    }

    // report.pdf sorted from ~/Downloads into ~/Documents/Invoices, and the
    // project Clients with its folder Acme, as the program's store keeps them.
    bool seed()
    {
        const QString sorted = h + QStringLiteral("/Documents/Invoices/report.pdf");
        if (!write(sorted) || !QDir().mkpath(h + QStringLiteral("/Documents/Clients/Acme")))
            return false;
        auto container = ContainerFactory::makeContainer();
        if (!container)
            return false;
        HistoryEntry::Init init = sortedReportRecord(h);
        init.id = QUuid::createUuid();
        init.timestamp = Instant::now();
        container->mainContext().insert(HistoryEntry(init));
        container->mainContext().insert(Project(QUuid::createUuid(), QStringLiteral("Clients"), QStringLiteral("#60A5FA"),
                                                h + QStringLiteral("/Documents/Clients"), QString(), true, false, Instant::now(),
                                                Instant::now()));
        return bool(container->mainContext().save());
    }

private slots:
    void initTestCase() { QUIMO_START_WINDOW_MANAGER(m_manager); }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        h = m_home->home();
        prepareOnboardedHome(h, QStringLiteral("skip"));
        QVERIFY(seed());
    }
    void cleanup() { m_home.reset(); }

    void walkWithTheKeyboardAlone()
    {
        Keyboard keys;
        QVERIFY2(keys.ok(), "the X server gives no keyboard map");
        AccessibleProgram quimo(QStringLiteral(QUIMO_BINARY), {});
        QVERIFY(quimo.waitToSay("MainWindow: shows main"));
        QUIMO_ACCESSIBLE_APP(tree, app);
        // The window given the keyboard as the window manager gives it.
        std::optional<ManagedWindow> window;
        const auto mainWindow = [&]() -> std::optional<ManagedWindow> {
            for (const ManagedWindow &managed : managedWindows())
                if (managed.title.contains(QStringLiteral("Quimo")))
                    return managed;
            return std::nullopt;
        };
        QTRY_VERIFY_WITH_TIMEOUT((window = mainWindow()), 15000);
        run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-a"), window->id});
        QTRY_VERIFY_WITH_TIMEOUT(keyboardFocusAt(window->box.center()), 10000);
        shoot(QStringLiteral("start"));

        // History by its key; the search field by Tab, "report" typed.
        QVERIFY(keys.tap('3', false, true));
        QVERIFY(tree.waitToFind(*app, QStringLiteral("list item"), QStringLiteral("\u2068report.pdf")));
        QVERIFY(tabTo(keys, tree, *app, QStringLiteral("text"), QStringLiteral("Search files")));
        shoot(QStringLiteral("history-search"));
        QVERIFY(keys.type(QStringLiteral("report")));
        const auto search = tree.find(*app, QStringLiteral("text"), QStringLiteral("Search files"));
        QVERIFY(search);
        QTRY_COMPARE_WITH_TIMEOUT(tree.text(*search), QStringLiteral("report"), 10000);
        // On to the list, the line chosen with Down, its Undo by Tab, pressed with Space.
        QVERIFY(keys.tap(Keyboard::kTab));
        QVERIFY(keys.tap(Keyboard::kDown));
        shoot(QStringLiteral("history-line"));
        QVERIFY(tabTo(keys, tree, *app, QStringLiteral("push button"), QStringLiteral("Undo"), false, 4));
        shoot(QStringLiteral("history-undo"));
        QVERIFY(keys.tap(Keyboard::kSpace));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(h + QStringLiteral("/Downloads/report.pdf")), 20000);
        QVERIFY(!QFileInfo::exists(h + QStringLiteral("/Documents/Invoices/report.pdf")));
        shoot(QStringLiteral("history-undone"));

        // Settings by its key; its "Drag a copy" switch by Tab, past the
        // header's "Quit Quimo", turned off with Space.
        QVERIFY(keys.tap('6', false, true));
        QVERIFY(tree.waitToFind(*app, QStringLiteral("push button"), QStringLiteral("Drag a copy")));
        QVERIFY(tabTo(keys, tree, *app, QStringLiteral("push button"), QStringLiteral("Drag a copy")));
        shoot(QStringLiteral("settings-switch"));
        QVERIFY(keys.tap(Keyboard::kSpace));
        const QString defaults = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Quimo/defaults.json");
        const auto dragCopy = [&] {
            QFile file(defaults);
            return file.open(QIODevice::ReadOnly)
                ? QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("quimo.banner.dragCopyEnabled"))
                : QJsonValue();
        };
        QTRY_COMPARE_WITH_TIMEOUT(dragCopy(), QJsonValue(false), 10000);
        shoot(QStringLiteral("settings-changed"));

        // Projects by its key, its one project shown; the tree reached by
        // Tab (the line before its "Add Folder"), its folder chosen with Down.
        QVERIFY(keys.tap('4', false, true));
        QVERIFY(tree.waitToFind(*app, QStringLiteral("push button"), QStringLiteral("\u2068Acme")));
        shoot(QStringLiteral("projects"));
        QVERIFY(tabTo(keys, tree, *app, QStringLiteral("push button"), QStringLiteral("Add Folder")));
        QVERIFY(keys.tap(Keyboard::kTab, true));
        QVERIFY(keys.tap(Keyboard::kDown));
        shoot(QStringLiteral("tree-line"));

        // The chosen folder's rules beside the tree: its notes by Tab,
        // typed, saved with Space on "Save Rules"; back to the tree by
        // Tab round to "Add Folder" and Shift+Tab.
        QVERIFY(tabTo(keys, tree, *app, QStringLiteral("text"), QStringLiteral("What belongs in this folder?")));
        QVERIFY(keys.type(QStringLiteral("Client work")));
        const auto notes = tree.find(*app, QStringLiteral("text"), QStringLiteral("What belongs in this folder?"));
        QVERIFY(notes);
        QTRY_COMPARE_WITH_TIMEOUT(tree.text(*notes), QStringLiteral("Client work"), 10000);
        shoot(QStringLiteral("rule-notes"));
        QVERIFY(tabTo(keys, tree, *app, QStringLiteral("push button"), QStringLiteral("Save Rules")));
        shoot(QStringLiteral("rule-save"));
        QVERIFY(keys.tap(Keyboard::kSpace));
        QTRY_COMPARE_WITH_TIMEOUT(notesOf(QStringLiteral("Acme")), QStringList{QStringLiteral("Client work")}, 20000);
        QVERIFY(tree.waitToFind(*app, QStringLiteral("push button"), QStringLiteral("Saved")));
        shoot(QStringLiteral("rule-saved"));
        QVERIFY(tabTo(keys, tree, *app, QStringLiteral("push button"), QStringLiteral("Add Folder")));
        QVERIFY(keys.tap(Keyboard::kTab, true));
        QVERIFY(keys.tap(Keyboard::kMenu));
        QVERIFY(tree.waitToFind(*app, QStringLiteral("menu item"), QStringLiteral("Add Subfolder")));
        shoot(QStringLiteral("tree-menu"));
        QVERIFY(keys.tap(Keyboard::kDown));
        QVERIFY(keys.tap(Keyboard::kReturn));
        QVERIFY(focusOn(tree, *app, QStringLiteral("text"), QStringLiteral("Folder name")));
        QVERIFY(keys.type(QStringLiteral("Invoices")));
        shoot(QStringLiteral("tree-new-folder"));
        QVERIFY(keys.tap(Keyboard::kReturn));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(h + QStringLiteral("/Documents/Clients/Acme/Invoices")).isDir(), 15000);
        shoot(QStringLiteral("tree-made"));

        // Everything passed by, nothing quit.
        QVERIFY(quimo.running());
    }
};

QTEST_MAIN(TestKeyboardApp)
#include "tst_keyboardapp.moc"
