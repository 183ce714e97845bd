/*
 * Checks how a stored shortcut is translated for X11 and for display, and what a press does. The
 * mapping tests call static functions of HotkeyManager with stored flags and key codes. The
 * trigger test registers an action without a grab and calls trigger() directly, following the
 * press from the preview signal to the action.
 */
#include "support/LogCapture.h"

#include "voice/HotkeyManager.h"

#include <QTest>

#include <xcb/xcb.h>

using namespace quimo;

class HotkeyTest : public QObject
{
    Q_OBJECT

private slots:
    void mapsStoredModifiers_data()
    {
        QTest::addColumn<quint64>("flags");
        QTest::addColumn<quint32>("carbon");
        QTest::addColumn<quint16>("x11");
        QTest::addColumn<QString>("text");
        // 0x120000 is 0x100000 for command plus 0x20000 for shift, which become 0x100 and 0x200,
        // together 0x300. Command appears as Super on X11.
        QTest::newRow("command + shift") << quint64(0x120000) << quint32(0x300)
                                         << quint16(XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT) << "Shift+Super+K";
        QTest::newRow("option + control") << quint64(0xC0000) << quint32(0x1800)
                                          << quint16(XCB_MOD_MASK_1 | XCB_MOD_MASK_CONTROL) << "Ctrl+Alt+K";
        QTest::newRow("none") << quint64(0) << quint32(0) << quint16(0) << "K";
        // Only the command bit is translated. 0x10000 and 0x1 leave no trace in any of the three
        // results.
        QTest::newRow("other bits ignored") << quint64(0x100000 | 0x10000 | 0x1) << quint32(0x100)
                                            << quint16(XCB_MOD_MASK_4) << "Super+K";
    }

    void mapsStoredModifiers()
    {
        QFETCH(quint64, flags);
        QFETCH(quint32, carbon);
        QFETCH(quint16, x11);
        QFETCH(QString, text);
        QCOMPARE(HotkeyManager::carbonModifiers(flags), carbon);
        QCOMPARE(HotkeyManager::x11Modifiers(flags), x11);
        QCOMPARE(HotkeyManager::shortcutText(flags, 0x28), text);
    }

    void mapsStoredKeyCodesToKeySymbols()
    {
        // Key symbols of Latin-1 characters equal their character codes: 0x5c is the backslash,
        // 0x61 "a" and 0x20 the space. Function keys lie elsewhere, with F1 at 0xffbe. A missing
        // mapping becomes 0 and fails the comparison.
        QCOMPARE(HotkeyManager::keysymForKeyCode(42).value_or(0), quint32(0x5c)); // the default: backslash
        QCOMPARE(HotkeyManager::keysymForKeyCode(0x00).value_or(0), quint32(0x61));
        QCOMPARE(HotkeyManager::keysymForKeyCode(0x31).value_or(0), quint32(0x20));
        QCOMPARE(HotkeyManager::keysymForKeyCode(0x7A).value_or(0), quint32(0xffbe));
        QVERIFY(!HotkeyManager::keysymForKeyCode(0x34));
        QCOMPARE(HotkeyManager::shortcutText(0x100000, 42), QStringLiteral("Super+\\"));
    }

    // Without a display to grab on, the shortcut still answers `quimo --hotkey`;
    // an observer of the preview may claim the press.
    void triggerAnnouncesThenActs()
    {
        test::LogCapture log;
        HotkeyManager manager;
        int fired = 0;
        // Registration reports false because nothing was grabbed, yet it keeps the action for
        // trigger().
        QVERIFY(!manager.registerHotkey(0x100000, 42, [&fired] { ++fired; }));
        QVERIFY(log.contains(QStringLiteral("bind `quimo --hotkey` to Super+\\")));
        QVERIFY(!manager.isGrabbed());
        bool claim = false;
        int previews = 0;
        HotkeyManager::PreviewShortcut seen;
        // The slot runs directly inside trigger(), so the value it writes to handled is there when
        // the manager decides whether to act. The shortcut is copied for the checks made
        // afterwards.
        connect(&manager, &HotkeyManager::previewShortcut, this, [&](HotkeyManager::PreviewShortcut *shortcut) {
            ++previews;
            seen = *shortcut;
            shortcut->handled = claim;
        });
        manager.trigger();
        QCOMPARE(fired, 1);
        QCOMPARE(seen.keyCode, quint16(42));
        QCOMPARE(seen.modifiers, quint64(0x100000));
        claim = true;
        manager.trigger();
        // The claimed press was announced but did not run the action.
        QCOMPARE(fired, 1);
        QCOMPARE(previews, 2);
        // A second registration replaces the first action; unregistering drops it.
        int second = 0;
        manager.registerHotkey(0, 0x31, [&second] { ++second; });
        // The observer is still connected and would otherwise claim this press too.
        claim = false;
        manager.trigger();
        QCOMPARE(fired, 1);
        QCOMPARE(second, 1);
        manager.unregister();
        manager.trigger();
        QCOMPARE(second, 1);
    }
};

QTEST_GUILESS_MAIN(HotkeyTest)
#include "tst_hotkey.moc"
