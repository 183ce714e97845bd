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
// program still runs after every step. The first run, from a fresh home to
// its end, is walked the same way, at the size the window opens at and at
// the smallest window, the focus look seen drawn on every control reached.

#include "AccessibilityBus.h"
#include "MainRoadBed.h"
#include "OnboardedHome.h"
#include "ProjectSteps.h"
#include "SortedReport.h"
#include "support/BuildTree.h"
#include "WindowManager.h"
#include "XPointer.h"

#include "model/ContainerFactory.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/Project.h"
#include "core/AppPaths.h"
#include "core/UserDefaults.h"
#include "store/SettingsManager.h"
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
                             kRight = 0xff53, kLeft = 0xff51, kMenu = 0xff67, kSpace = 0x20;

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
    // on the way, but the walk stops before anything is pressed on it. Each
    // press waits for the focus to leave where it was before the next: a
    // loaded machine takes its time over a key, and a press made before the
    // last one landed walks past the control sought.
    static bool tabTo(Keyboard &keys, AccessibleTree &tree, const Node &app, const QString &role, const QString &name,
                      bool backwards = false, int most = 40)
    {
        for (int i = 0; i <= most; ++i) {
            const auto before = tree.focusedBelow(app);
            if (before && (role.isEmpty() || tree.role(*before) == role) && tree.name(*before).startsWith(name))
                return true;
            if (i == most || !keys.tap(Keyboard::kTab, backwards))
                break;
            // Where the press leaves the focus where it was (the only
            // control), the bound ends the wait.
            if (before)
                (void)QTest::qWaitFor([&] { return !tree.focused(*before); }, 10000);
        }
        const auto focused = tree.focusedBelow(app);
        qWarning().noquote() << "no" << role << name << "reached by Tab; the focus is on"
                             << (focused ? tree.name(*focused) : QStringLiteral("nothing"));
        return false;
    }
    // One key that moves the focus, and its move awaited: the next key is
    // not pressed before this one has landed. False when the focus stays.
    static bool moveFocus(Keyboard &keys, AccessibleTree &tree, const Node &app, quint32 key, bool shifted = false)
    {
        const auto before = tree.focusedBelow(app);
        if (!keys.tap(key, shifted))
            return false;
        return before && QTest::qWaitFor([&] { return !tree.focused(*before); }, 10000);
    }
    // Where the keyboard is and what the History list shows, told when a
    // step did not come: the failure says which key went astray.
    static void tellWhatShows(AccessibleTree &tree, const Node &app)
    {
        const auto focused = tree.focusedBelow(app);
        qWarning().noquote() << "the focus is on"
                             << (focused ? tree.role(*focused) + QLatin1Char(' ') + tree.name(*focused) : QStringLiteral("nothing"));
        QList<Node> queue{app};
        for (int visited = 0; !queue.isEmpty() && visited < 20000; ++visited) {
            const Node node = queue.takeFirst();
            const QList<Node> inside = tree.children(node);
            if (tree.role(node) != QLatin1String("list item")) {
                queue.append(inside);
                continue;
            }
            QStringList parts;
            for (const Node &child : inside)
                parts << tree.role(child) + QLatin1Char(':') + tree.name(child) + (tree.showing(child) ? "" : " (hidden)");
            qWarning().noquote() << "line" << tree.name(node) << (tree.showing(node) ? "shown" : "hidden")
                                 << (tree.selected(node) ? "chosen" : "not chosen") << parts.join(QStringLiteral(", "));
        }
    }
    // Whether `role` named `name` holds the focus, once it does.
    static bool focusOn(AccessibleTree &tree, const Node &app, const QString &role, const QString &name)
    {
        return bool(waitFor([&]() -> std::optional<Node> {
            auto node = tree.find(app, role, name);
            return node && tree.focused(*node) ? node : std::nullopt;
        }));
    }

    // The main window given the keyboard as the window manager gives it,
    // at `size` where one is given; none when it does not show or take it.
    static std::optional<ManagedWindow> keyboardOnMainWindow(std::optional<QSize> size = std::nullopt)
    {
        const auto mainWindow = []() -> std::optional<ManagedWindow> {
            for (const ManagedWindow &managed : managedWindows())
                if (managed.title.contains(QStringLiteral("Quimo")))
                    return managed;
            return std::nullopt;
        };
        std::optional<ManagedWindow> window;
        if (!QTest::qWaitFor([&] { return bool(window = mainWindow()); }, 15000))
            return std::nullopt;
        if (size) {
            run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), window->id, QStringLiteral("-e"),
                                           QStringLiteral("0,40,30,%1,%2").arg(size->width()).arg(size->height())});
            if (!QTest::qWaitFor([&] { return (window = mainWindow()) && window->box.size() == *size; }, 10000))
                return std::nullopt;
        }
        run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-a"), window->id});
        if (!QTest::qWaitFor([&] { return keyboardFocusAt(window->box.center()); }, 10000))
            return std::nullopt;
        return window;
    }

    // Whether the focus look is drawn around `box` on the screen: the ring's
    // blue, along at least a quarter of the way round, in the band just
    // outside the box and just inside it (a list's line draws it inside).
    static bool ringDrawnAround(const QRect &box)
    {
        const QImage screen = grabScreen();
        const QRect outer = box.adjusted(-5, -5, 5, 5).intersected(screen.rect()), inner = box.adjusted(4, 4, -4, -4);
        int blue = 0;
        for (int y = outer.top(); y <= outer.bottom(); ++y)
            for (int x = outer.left(); x <= outer.right(); ++x) {
                if (inner.contains(x, y))
                    continue;
                const QRgb pixel = screen.pixel(x, y);
                blue += qBlue(pixel) >= 100 && qBlue(pixel) - qRed(pixel) >= 50 && qBlue(pixel) - qGreen(pixel) >= 20;
            }
        return !box.isEmpty() && blue >= (box.width() + box.height()) / 2;
    }
    // Tab (or Shift+Tab) to `role` named `name`, as tabTo does, and there the
    // focus look drawn, the screen kept as `what`.
    bool tabToSeen(Keyboard &keys, AccessibleTree &tree, const Node &app, const QString &role, const QString &name,
                   const QString &what, bool backwards = false)
    {
        return tabTo(keys, tree, app, role, name, backwards) && focusSeen(tree, app, role, name, what);
    }
    // The focus on `role` named `name`, drawn there, the screen kept as `what`.
    bool focusSeen(AccessibleTree &tree, const Node &app, const QString &role, const QString &name, const QString &what)
    {
        return focusSeen(tree, tree.find(app, role, name), what);
    }
    bool focusSeen(AccessibleTree &tree, const std::optional<Node> &node, const QString &what)
    {
        const bool drawn = node && tree.focused(*node) && QTest::qWaitFor([&] {
            const auto box = tree.extents(*node);
            return box && ringDrawnAround(*box);
        });
        shoot(what);
        if (!drawn)
            qWarning().noquote() << "no focus look drawn on" << (node ? tree.name(*node) : QStringLiteral("what was not found"));
        return drawn;
    }

    static bool write(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("%PDF-1.4 the quarterly report") > 0;
    }

    // report.pdf and an older notes.txt sorted from ~/Downloads into
    // ~/Documents/Invoices, and the project Clients with its folder Acme, as
    // the program's store keeps them.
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
        // An older line the search leaves out, its file beside the report:
        // a line is named by where its file is now.
        const QString notes = h + QStringLiteral("/Documents/Invoices/notes.txt");
        if (!write(notes))
            return false;
        init.id = QUuid::createUuid();
        init.filename = QStringLiteral("notes.txt");
        init.fileExtension = QStringLiteral("txt");
        init.currentFilePath = notes;
        init.fileSize = QFileInfo(notes).size();
        init.timestamp = Instant::now().addSeconds(-60);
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
    }
    void cleanup() { m_home.reset(); }

    void walkWithTheKeyboardAlone()
    {
        prepareOnboardedHome(h, QStringLiteral("skip"));
        QVERIFY(seed());
        Keyboard keys;
        QVERIFY2(keys.ok(), "the X server gives no keyboard map");
        AccessibleProgram quimo(test::builtFile("quimo"), {});
        QVERIFY(quimo.waitToSay("MainWindow: shows main"));
        QUIMO_ACCESSIBLE_APP(tree, app);
        QVERIFY(keyboardOnMainWindow());
        shoot(QStringLiteral("start"));

        // History by its key; the search field by Tab, "report" typed.
        QVERIFY(keys.tap('3', false, true));
        QVERIFY(tree.waitToFind(*app, QStringLiteral("list item"), QStringLiteral("\u2068report.pdf")));
        QVERIFY(tree.waitToFind(*app, QStringLiteral("list item"), QStringLiteral("\u2068notes.txt")));
        QVERIFY(tabTo(keys, tree, *app, QStringLiteral("text"), QStringLiteral("Search files")));
        shoot(QStringLiteral("history-search"));
        QVERIFY(keys.type(QStringLiteral("report")));
        const auto search = tree.find(*app, QStringLiteral("text"), QStringLiteral("Search files"));
        QVERIFY(search);
        QTRY_COMPARE_WITH_TIMEOUT(tree.text(*search), QStringLiteral("report"), 10000);
        // The search's line shown, the other gone, as a person sees it before
        // going on: until the whole list is read the search shows no line,
        // and Tab passes the empty list by.
        QVERIFY(waitFor([&]() -> std::optional<Node> {
            if (tree.find(*app, QStringLiteral("list item"), QStringLiteral("\u2068notes.txt")))
                return std::nullopt;
            return tree.find(*app, QStringLiteral("list item"), QStringLiteral("\u2068report.pdf"));
        }));
        // On to the list, the line chosen with Down, its Undo by Tab, pressed with Space.
        QVERIFY(moveFocus(keys, tree, *app, Keyboard::kTab));
        QVERIFY(keys.tap(Keyboard::kDown));
        // The line chosen shows its actions.
        if (!tree.waitToFind(*app, QStringLiteral("push button"), QStringLiteral("Undo"))) {
            tellWhatShows(tree, *app);
            QFAIL("the line chosen shows no Undo");
        }
        shoot(QStringLiteral("history-line"));
        QVERIFY(tabTo(keys, tree, *app, QStringLiteral("push button"), QStringLiteral("Undo"), false, 4));
        shoot(QStringLiteral("history-undo"));
        QVERIFY(keys.tap(Keyboard::kSpace));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(h + QStringLiteral("/Downloads/report.pdf")), 20000);
        QVERIFY(!QFileInfo::exists(h + QStringLiteral("/Documents/Invoices/report.pdf")));
        shoot(QStringLiteral("history-undone"));
        QVERIFY(quimo.running());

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
        QVERIFY(quimo.running());

        // Projects by its key, its one project shown; the tree reached by
        // Tab (the line before its "Add Folder"), its folder chosen with Down.
        QVERIFY(keys.tap('4', false, true));
        QVERIFY(tree.waitToFind(*app, QStringLiteral("push button"), QStringLiteral("\u2068Acme")));
        shoot(QStringLiteral("projects"));
        QVERIFY(tabTo(keys, tree, *app, QStringLiteral("push button"), QStringLiteral("Add Folder")));
        QVERIFY(moveFocus(keys, tree, *app, Keyboard::kTab, true));
        QVERIFY(keys.tap(Keyboard::kDown));
        // The folder chosen shows its rules beside the tree.
        QVERIFY(tree.waitToFind(*app, QStringLiteral("text"), QStringLiteral("What belongs in this folder?")));
        shoot(QStringLiteral("tree-line"));
        QVERIFY(quimo.running());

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
        QVERIFY(quimo.running());
        QVERIFY(tabTo(keys, tree, *app, QStringLiteral("push button"), QStringLiteral("Add Folder")));
        QVERIFY(moveFocus(keys, tree, *app, Keyboard::kTab, true));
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

    // A download sorted from its banner with the keyboard alone, against the
    // stand-in service: the banner's "When a file arrives" set to Type in
    // Settings by Tab and the arrows (Wait, which the first run leaves, asks
    // with buttons for the pointer); the file arrives, the banner opens its
    // text field and takes the keyboard by itself, the instruction is typed
    // and sent with Return; the file ends where the service put it, and the
    // keyboard is back in the main window.
    void bannerSortWithTheKeyboardAlone()
    {
        Keyboard keys;
        QVERIFY2(keys.ok(), "the X server gives no keyboard map");
        MainRoadBed bed(QStringLiteral("wait"));
        UserDefaults::standard().setValue(QStringLiteral("quimo.banner.dismissDuration"), QStringLiteral("long"));
        QVERIFY(bed.startService(test::sourceFile("tests/e2e/scenarios/try-it.json")));
        QVERIFY(bed.startQuimoAccessible());
        QUIMO_ACCESSIBLE_APP(tree, app);
        const auto window = keyboardOnMainWindow();
        QVERIFY(window);

        // Settings by its key; the arrival mode's chosen Wait by Tab, Type
        // beside it by the arrow.
        QVERIFY(keys.tap('6', false, true));
        QVERIFY(tree.waitToFind(*app, QString(), QStringLiteral("Wait")));
        QVERIFY(tabToSeen(keys, tree, *app, QString(), QStringLiteral("Wait"), QStringLiteral("banner-arrival-wait")));
        QVERIFY(keys.tap(Keyboard::kRight));
        // The hotkey's input has a Type of its own: the one meant is the one
        // the focus went to.
        const auto type = waitFor([&]() -> std::optional<Node> {
            const auto focused = tree.focusedBelow(*app);
            return focused && tree.name(*focused) == QLatin1String("Type") ? focused : std::nullopt;
        });
        QVERIFY(focusSeen(tree, type, QStringLiteral("banner-arrival-type")));
        QTRY_COMPARE_WITH_TIMEOUT(UserDefaults(AppPaths::configDir() + QStringLiteral("/defaults.json"))
                                      .stringValue(QStringLiteral("quimo.arrival.mode")),
                                  QStringLiteral("type"), 10000);
        QVERIFY(bed.quimo->running());

        // The file arrives; the banner's text field takes the keys typed.
        bed.download(QStringLiteral("invoice.pdf"), "%PDF-1.4 the March invoice");
        const auto field = waitFor([&] { return tree.find(*app, QString(), QStringLiteral("Instruction"), true, true); });
        QVERIFY2(field, "the banner shows no text field");
        QVERIFY2(QTest::qWaitFor([&] { return takesKeys(tree, *field); }, 10000), whereKeysGo(tree, *field).constData());
        QVERIFY(keys.type(QStringLiteral("file it with the invoices")));
        QTRY_COMPARE_WITH_TIMEOUT(tree.text(*field), QStringLiteral("file it with the invoices"), 10000);
        shoot(QStringLiteral("banner-typed"));
        QVERIFY(keys.tap(Keyboard::kReturn));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(bed.H(QStringLiteral("Documents/Invoices/invoice.pdf"))), 30000);
        QVERIFY(!QFileInfo::exists(bed.H(QStringLiteral("Downloads/invoice.pdf"))));
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: shows done"), 10000);
        shoot(QStringLiteral("banner-sorted"));
        // The instruction went with the sort.
        bool instructed = false;
        for (const ServiceRequest &request : bed.requests())
            instructed = instructed || (request.path.startsWith(QLatin1String("/v2/sort")) && request.body.contains("file it with the invoices"));
        QVERIFY2(instructed, bed.requestLog().constData());
        // Typing over, the keyboard is the main window's again.
        QTRY_VERIFY_WITH_TIMEOUT(keyboardFocusAt(window->box.center()), 10000);
        QVERIFY(bed.quimo->running());
    }

    // The first run from a fresh home to its end with the keyboard alone, at
    // the size the window opens at and at the smallest window: every step's
    // choices and its forward button reached by Tab, the focus look drawn
    // on each, the choices made with the arrows, Return and Space. The
    // program still runs after each step, and the setup is as chosen.
    void firstRunWithTheKeyboardAlone_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("as it opens") << QSize();
        QTest::newRow("smallest window") << QSize(700, 520);
    }
    void firstRunWithTheKeyboardAlone()
    {
        QFETCH(const QSize, size);
        const QString at = size.isValid() ? QStringLiteral("small-") : QString();
        Keyboard keys;
        QVERIFY2(keys.ok(), "the X server gives no keyboard map");
        QVERIFY(QDir().mkpath(h + QStringLiteral("/Downloads")) && QDir().mkpath(h + QStringLiteral("/Documents")));
        AccessibleProgram quimo(test::builtFile("quimo"), {});
        QVERIFY(quimo.waitToSay("MainWindow: shows onboarding"));
        QUIMO_ACCESSIBLE_APP(tree, app);
        QVERIFY(keyboardOnMainWindow(size.isValid() ? std::optional<QSize>(size) : std::nullopt));
        const QString button = QStringLiteral("push button"), heading = QStringLiteral("heading");
        const auto shown = [&](const QString &role, const QString &name) { return bool(tree.waitToFind(*app, role, name)); };
        // Tab (Shift+Tab when `backwards`) to a control, its focus look seen
        // and kept as `what`, then pressed with `key`; the program runs on.
        const auto press = [&](const QString &role, const QString &name, const QString &what, quint32 key, bool backwards = false) {
            return tabToSeen(keys, tree, *app, role, name, at + what, backwards) && keys.tap(key) && quimo.running();
        };

        // The welcome: its one button.
        QVERIFY(shown(button, QStringLiteral("Let\u2019s get started")));
        QVERIFY(press(button, QStringLiteral("Let\u2019s get started"), QStringLiteral("welcome"), Keyboard::kReturn));

        // The profile: the name field has the keyboard, Return moves on to
        // the description, Tab out of it to Continue.
        QVERIFY(shown(heading, QStringLiteral("A little about you")));
        QVERIFY(focusOn(tree, *app, QStringLiteral("text"), QStringLiteral("Your first name")));
        QVERIFY(keys.type(QStringLiteral("Ada")));
        QVERIFY(focusSeen(tree, *app, QStringLiteral("text"), QStringLiteral("Your first name"), at + QStringLiteral("profile-name")));
        QVERIFY(keys.tap(Keyboard::kReturn));
        QVERIFY(focusOn(tree, *app, QStringLiteral("text"), QStringLiteral("About you")));
        QVERIFY(keys.type(QStringLiteral("Invoices")));
        QVERIFY(focusSeen(tree, *app, QStringLiteral("text"), QStringLiteral("About you"), at + QStringLiteral("profile-about")));
        QVERIFY(press(button, QStringLiteral("Continue"), QStringLiteral("profile-continue"), Keyboard::kSpace));

        // Content access: its answers are the step's buttons.
        QVERIFY(shown(button, QStringLiteral("Keep content access off")));
        QVERIFY(press(button, QStringLiteral("Keep content access off"), QStringLiteral("content-access"), Keyboard::kSpace));

        // The folder step: the access choice by the arrows; ~/Documents
        // added through the desktop's folder chooser, its path typed and
        // taken with Return; then Continue.
        QVERIFY(shown(heading, QStringLiteral("Where may Quimo work?")));
        QVERIFY(tabToSeen(keys, tree, *app, QString(), QStringLiteral("Everything I can open"), at + QStringLiteral("folders-everything")));
        const auto everything = tree.find(*app, QString(), QStringLiteral("Everything I can open"));
        QVERIFY(everything);
        const auto everythingBox = tree.extents(*everything);
        QVERIFY(everythingBox);
        QVERIFY(keys.tap(Keyboard::kLeft));
        QVERIFY(focusSeen(tree, *app, QString(), QStringLiteral("Specific folders"), at + QStringLiteral("folders-specific")));
        // The look went with the focus: the segment left shows none.
        QVERIFY(!ringDrawnAround(*everythingBox));
        QVERIFY(tabToSeen(keys, tree, *app, button, QStringLiteral("Add Folder"), at + QStringLiteral("folders-add")));
        QVERIFY(keys.tap(Keyboard::kReturn));
        QVERIFY(focusOn(tree, *app, QStringLiteral("text"), QStringLiteral("Directory")));
        QVERIFY(keys.type(h + QStringLiteral("/Documents")));
        shoot(at + QStringLiteral("folders-chooser"));
        QVERIFY(keys.tap(Keyboard::kReturn));
        QVERIFY(shown(button, QStringLiteral("Remove ~/Documents")));
        // Its Exclusions open on Return, take the keyboard, and close on
        // Escape, giving it back to the link.
        QVERIFY(tabToSeen(keys, tree, *app, QString(), QStringLiteral("Exclusions"), at + QStringLiteral("folders-exclusions")));
        QVERIFY(keys.tap(Keyboard::kReturn));
        QVERIFY(focusOn(tree, *app, button, QStringLiteral("Exclude a folder or drive")));
        QVERIFY(focusSeen(tree, *app, button, QStringLiteral("Exclude a folder or drive"), at + QStringLiteral("folders-exclusions-sheet")));
        QVERIFY(keys.tap(Keyboard::kEscape));
        QVERIFY(focusOn(tree, *app, QString(), QStringLiteral("Exclusions")));
        QVERIFY(press(button, QStringLiteral("Continue"), QStringLiteral("folders-continue"), Keyboard::kReturn));

        // The inboxes: ~/Downloads approved where the step asks for it
        // (its offer takes the keyboard as it shows), then Continue.
        QVERIFY(shown(heading, QStringLiteral("Which folders are your inboxes?")));
        const auto approvedOrOffered = [&]() -> std::optional<Node> {
            if (auto done = tree.find(*app, QStringLiteral("label"), QStringLiteral("Downloads, approved")))
                return done;
            return tree.find(*app, button, QStringLiteral("Allow ~/Downloads"));
        };
        const auto inbox = waitFor(approvedOrOffered);
        QVERIFY2(inbox, "~/Downloads is neither approved nor offered for approval");
        if (tree.name(*inbox) != QLatin1String("Downloads, approved")) {
            QVERIFY(focusOn(tree, *app, button, QStringLiteral("Allow ~/Downloads")));
            QVERIFY(focusSeen(tree, *app, button, QStringLiteral("Allow ~/Downloads"), at + QStringLiteral("inbox-allow")));
            QVERIFY(keys.tap(Keyboard::kSpace));
            QVERIFY(shown(QStringLiteral("label"), QStringLiteral("Downloads, approved")));
        }
        QVERIFY(press(button, QStringLiteral("Continue"), QStringLiteral("inbox-continue"), Keyboard::kReturn));

        // The stash: thirty days by the arrows, then Continue.
        QVERIFY(shown(heading, QStringLiteral("Not every file needs a permanent home.")));
        QVERIFY(tabToSeen(keys, tree, *app, QString(), QStringLiteral("7 days"), at + QStringLiteral("stash-days")));
        QVERIFY(keys.tap(Keyboard::kRight));
        QVERIFY(focusSeen(tree, *app, QString(), QStringLiteral("30 days"), at + QStringLiteral("stash-thirty")));
        // Back round to Continue, past the choices and Back, with Shift+Tab.
        QVERIFY(press(button, QStringLiteral("Continue"), QStringLiteral("stash-continue"), Keyboard::kSpace, true));

        // The shortcut step, then the last check (no file-manager
        // integration in a fresh home), then the end.
        QVERIFY(shown(heading, QStringLiteral("Your files.")));
        QVERIFY(press(button, QStringLiteral("Continue"), QStringLiteral("shortcut-continue"), Keyboard::kSpace));
        QVERIFY(shown(heading, QStringLiteral("One last check")));
        QVERIFY(press(button, QStringLiteral("Continue"), QStringLiteral("last-check-continue"), Keyboard::kSpace));
        QVERIFY(shown(button, QStringLiteral("Open Quimo")));
        QVERIFY(tabToSeen(keys, tree, *app, button, QStringLiteral("Open Quimo"), at + QStringLiteral("done")));
        QVERIFY(keys.tap(Keyboard::kReturn));
        QTRY_VERIFY_WITH_TIMEOUT(quimo.said("MainWindow: shows main"), 20000);
        shoot(at + QStringLiteral("main"));
        QVERIFY(quimo.running());

        // What the next start reads, read back by a reader of its own once
        // it is written (the main screens come up as it is).
        const QString file = AppPaths::configDir() + QStringLiteral("/defaults.json");
        QTRY_VERIFY_WITH_TIMEOUT(UserDefaults(file).boolValue(QStringLiteral("onboardingComplete")), 10000);
        UserDefaults stored(file);
        const SettingsManager settings(stored);
        QCOMPARE(settings.userName(), QStringLiteral("Ada"));
        QCOMPARE(settings.aboutText(), QStringLiteral("Invoices"));
        QVERIFY(!settings.fileContentAccessEnabled());
        QVERIFY2(settings.approvedFolders().contains(QStringLiteral("~/Documents")), qPrintable(settings.approvedFolders().join(u' ')));
        QCOMPARE(settings.inboxPaths(), QStringList{QStringLiteral("~/Downloads")});
        QCOMPARE(settings.stashLifeDays(), 30);
        QVERIFY2(!quimo.said(".qml:"), quimo.log().constData());
    }
};

QTEST_MAIN(TestKeyboardApp)
#include "tst_keyboardapp.moc"
