/*
 * Turns a stored key code and modifier flags into an X11 key grab and runs an action when the key
 * is pressed. Registration maps the code to a key symbol, then to the keycodes of the current
 * keyboard, grabs each under the lock-key variants and installs a native event filter. A matching
 * press is queued to trigger(), which first lets observers claim it and then runs the action. The
 * grabbed keycodes and mask are kept so that ungrab() can release them, and a preview claim uses
 * the same registration with an action that does nothing.
 */
#include "HotkeyManager.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <map>

namespace quimo {

namespace {

const QString kHotkeyLog = QStringLiteral("HotkeyManager");

// Stored key codes (the virtual key codes of the settings) and their X key symbols.
const std::map<quint16, std::pair<quint32, const char *>> &keyTable()
{
    // Each key symbol occurs once, so the reverse lookup in keyCodeForKeysym has one answer.
    // Letters are held as lower-case symbols with upper-case labels.
    static const std::map<quint16, std::pair<quint32, const char *>> table = {
        {0x00, {0x61, "A"}}, {0x01, {0x73, "S"}}, {0x02, {0x64, "D"}}, {0x03, {0x66, "F"}}, {0x04, {0x68, "H"}},
        {0x05, {0x67, "G"}}, {0x06, {0x7a, "Z"}}, {0x07, {0x78, "X"}}, {0x08, {0x63, "C"}}, {0x09, {0x76, "V"}},
        {0x0B, {0x62, "B"}}, {0x0C, {0x71, "Q"}}, {0x0D, {0x77, "W"}}, {0x0E, {0x65, "E"}}, {0x0F, {0x72, "R"}},
        {0x10, {0x79, "Y"}}, {0x11, {0x74, "T"}}, {0x12, {0x31, "1"}}, {0x13, {0x32, "2"}}, {0x14, {0x33, "3"}},
        {0x15, {0x34, "4"}}, {0x16, {0x36, "6"}}, {0x17, {0x35, "5"}}, {0x18, {0x3d, "="}}, {0x19, {0x39, "9"}},
        {0x1A, {0x37, "7"}}, {0x1B, {0x2d, "-"}}, {0x1C, {0x38, "8"}}, {0x1D, {0x30, "0"}}, {0x1E, {0x5d, "]"}},
        {0x1F, {0x6f, "O"}}, {0x20, {0x75, "U"}}, {0x21, {0x5b, "["}}, {0x22, {0x69, "I"}}, {0x23, {0x70, "P"}},
        {0x24, {0xff0d, "Return"}}, {0x25, {0x6c, "L"}}, {0x26, {0x6a, "J"}}, {0x27, {0x27, "'"}},
        {0x28, {0x6b, "K"}}, {0x29, {0x3b, ";"}}, {0x2A, {0x5c, "\\"}}, {0x2B, {0x2c, ","}}, {0x2C, {0x2f, "/"}},
        {0x2D, {0x6e, "N"}}, {0x2E, {0x6d, "M"}}, {0x2F, {0x2e, "."}}, {0x30, {0xff09, "Tab"}},
        {0x31, {0x20, "Space"}}, {0x32, {0x60, "`"}}, {0x33, {0xff08, "Backspace"}}, {0x35, {0xff1b, "Escape"}},
        {0x60, {0xffc2, "F5"}}, {0x61, {0xffc3, "F6"}}, {0x62, {0xffc4, "F7"}}, {0x63, {0xffc0, "F3"}},
        {0x64, {0xffc5, "F8"}}, {0x65, {0xffc6, "F9"}}, {0x67, {0xffc8, "F11"}}, {0x6D, {0xffc7, "F10"}},
        {0x6F, {0xffc9, "F12"}}, {0x76, {0xffc1, "F4"}}, {0x78, {0xffbf, "F2"}}, {0x7A, {0xffbe, "F1"}},
        {0x7B, {0xff51, "Left"}}, {0x7C, {0xff53, "Right"}}, {0x7D, {0xff54, "Down"}}, {0x7E, {0xff52, "Up"}},
    };
    return table;
}

xcb_connection_t *x11Connection()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    // Null when the platform is not X11, such as Wayland; the callers treat that as no grab being
    // possible.
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The lock keys (Caps Lock, Num Lock) must not stop the shortcut.
constexpr quint16 kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

} // namespace

HotkeyManager::HotkeyManager(QObject *parent) : QObject(parent) {}

HotkeyManager::~HotkeyManager()
{
    unregister();
}

std::optional<quint32> HotkeyManager::keysymForKeyCode(quint16 keyCode)
{
    const auto it = keyTable().find(keyCode);
    if (it == keyTable().end())
        return std::nullopt;
    return it->second.first;
}

std::optional<quint16> HotkeyManager::keyCodeForKeysym(quint32 keysym)
{
    // The table holds lower-case letters, so 'K' (0x4b) becomes 'k' (0x6b) and finds code 0x28.
    if (keysym >= 'A' && keysym <= 'Z')
        keysym += 'a' - 'A';
    for (const auto &[code, entry] : keyTable())
        if (entry.first == keysym)
            return code;
    return std::nullopt;
}

quint16 HotkeyManager::x11Modifiers(quint64 modifiers)
{
    quint16 mask = 0;
    if (modifiers & kCommand)
        mask |= XCB_MOD_MASK_4;
    if (modifiers & kOption)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & kControl)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & kShift)
        mask |= XCB_MOD_MASK_SHIFT;
    return mask;
}

// Command with Shift gives 0x100 | 0x200 = 0x300. Registration only logs this value; the grab
// itself uses x11Modifiers.
quint32 HotkeyManager::carbonModifiers(quint64 modifiers)
{
    quint32 out = 0;
    if (modifiers & kCommand)
        out |= 0x100;
    if (modifiers & kOption)
        out |= 0x800;
    if (modifiers & kControl)
        out |= 0x1000;
    if (modifiers & kShift)
        out |= 0x200;
    return out;
}

// The order of the names is fixed here: Command with Shift and code 0x28 reads "Shift+Super+K". A
// code outside the table still gets a label, such as "Key 200".
QString HotkeyManager::shortcutText(quint64 modifiers, quint16 keyCode)
{
    QStringList parts;
    if (modifiers & kControl)
        parts << QStringLiteral("Ctrl");
    if (modifiers & kOption)
        parts << QStringLiteral("Alt");
    if (modifiers & kShift)
        parts << QStringLiteral("Shift");
    if (modifiers & kCommand)
        parts << QStringLiteral("Super");
    const auto it = keyTable().find(keyCode);
    parts << (it == keyTable().end() ? QStringLiteral("Key %1").arg(keyCode) : QString::fromLatin1(it->second.second));
    return parts.join(QLatin1Char('+'));
}

bool HotkeyManager::grabAvailable()
{
    return x11Connection() != nullptr;
}

// Takes and releases the grab under each lock variant on each keycode that produces the symbol;
// one refusal makes the whole combination taken.
HotkeyManager::Probe HotkeyManager::probeGrab(quint64 modifiers, quint16 keyCode)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return Probe::unavailable;
    const auto keysym = keysymForKeyCode(keyCode);
    // A key code without a symbol cannot be grabbed, so it is reported as taken; unavailable is
    // kept for a session without X11.
    if (!keysym)
        return Probe::taken;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t *codes = symbols ? xcb_key_symbols_get_keycode(symbols, *keysym) : nullptr;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const quint16 mask = x11Modifiers(modifiers);
    bool taken = !codes || codes[0] == XCB_NO_SYMBOL;
    for (int i = 0; codes && codes[i] != XCB_NO_SYMBOL; ++i) {
        for (quint16 variant : kLockVariants) {
            // The checked request and xcb_request_check wait for the server's answer, so a refusal
            // is known here and does not arrive later as an event.
            const auto cookie = xcb_grab_key_checked(connection, 1, root, mask | variant, codes[i],
                                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
                free(error);
                taken = true;
            } else {
                xcb_ungrab_key(connection, codes[i], root, mask | variant);
            }
        }
    }
    // The ungrab requests may still be buffered; without this flush the key could stay held after
    // the probe.
    xcb_flush(connection);
    free(codes);
    if (symbols)
        xcb_key_symbols_free(symbols);
    return taken ? Probe::taken : Probe::free;
}

void HotkeyManager::claimForPreview(quint64 modifiers, quint16 keyCode)
{
    if (m_action && !m_previewClaim)
        return; // the application's own registration announces every press
    if (m_previewClaim && modifiers == m_modifiers && keyCode == m_keyCode)
        return;
    // The empty lambda still counts as an action, which trigger() needs: with none it returns
    // before announcing anything.
    registerHotkey(modifiers, keyCode, [] {});
    // Set after registerHotkey, whose call to unregister() clears the flag. It is set even when
    // the grab failed, so a trigger() from elsewhere still reaches the lesson.
    m_previewClaim = true;
    Log::info(kHotkeyLog, QStringLiteral("shortcut %1 claimed for its lesson").arg(shortcutText(modifiers, keyCode)));
}

void HotkeyManager::releasePreview()
{
    if (!m_previewClaim)
        return;
    unregister();
    Log::info(kHotkeyLog, QStringLiteral("shortcut released by its lesson"));
}

bool HotkeyManager::registerHotkey(quint64 modifiers, quint16 keyCode, std::function<void()> action)
{
    unregister();
    // Stored before the grab is tried, so that trigger() can run it even when this method returns
    // false.
    m_action = std::move(action);
    m_modifiers = modifiers;
    m_keyCode = keyCode;
    xcb_connection_t *connection = x11Connection();
    const auto keysym = keysymForKeyCode(keyCode);
    if (!connection) {
        Log::info(kHotkeyLog, QStringLiteral("no global key grab in this session — bind `quimo --hotkey` to %1 in the "
                                             "desktop's shortcut settings")
                                  .arg(shortcutText(modifiers, keyCode)));
        return false;
    }
    if (!keysym) {
        Log::info(kHotkeyLog, QStringLiteral("failed to register hotkey: unknown key code %1").arg(keyCode));
        return false;
    }
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t *codes = symbols ? xcb_key_symbols_get_keycode(symbols, *keysym) : nullptr;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const quint16 mask = x11Modifiers(modifiers);
    bool failed = !codes || codes[0] == XCB_NO_SYMBOL;
    // A symbol may sit on several keycodes, and xcb ends the list with XCB_NO_SYMBOL. The first
    // refusal ends both loops.
    for (int i = 0; codes && codes[i] != XCB_NO_SYMBOL && !failed; ++i) {
        for (quint16 variant : kLockVariants) {
            const auto cookie = xcb_grab_key_checked(connection, 1, root, mask | variant, codes[i],
                                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
                Log::info(kHotkeyLog, QStringLiteral("failed to register hotkey: %1").arg(error->error_code));
                free(error);
                failed = true;
                break;
            }
        }
        // Recorded even when a variant failed, so that ungrab() also gives back the variants of
        // this keycode taken before the refusal.
        m_grabbedKeycodes.push_back(codes[i]);
    }
    free(codes);
    if (symbols)
        xcb_key_symbols_free(symbols);
    // Must be set before ungrab() runs below, which builds the combinations to release from it.
    m_grabbedMask = mask;
    if (failed) {
        ungrab();
        return false;
    }
    m_grabbed = true;
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    Log::info(kHotkeyLog, QStringLiteral("registered hotkey (keyCode=%1, mods=%2) — no permissions needed")
                              .arg(keyCode)
                              .arg(carbonModifiers(modifiers)));
    return true;
}

void HotkeyManager::ungrab()
{
    xcb_connection_t *connection = x11Connection();
    if (connection && !m_grabbedKeycodes.empty()) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        for (quint8 code : m_grabbedKeycodes)
            for (quint16 variant : kLockVariants)
                xcb_ungrab_key(connection, code, root, m_grabbedMask | variant);
        xcb_flush(connection);
    }
    m_grabbedKeycodes.clear();
    m_grabbed = false;
}

void HotkeyManager::unregister()
{
    ungrab();
    // The application object may already be gone when the destructor gets here.
    if (m_filterInstalled && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        m_filterInstalled = false;
    }
    m_action = nullptr;
    m_previewClaim = false;
}

void HotkeyManager::trigger()
{
    if (!m_action)
        return;
    // Lives on the stack, so an observer must set handled during the emit; a queued connection
    // would be left with a dangling pointer.
    PreviewShortcut shortcut{m_modifiers, m_keyCode, false};
    emit previewShortcut(&shortcut);
    // The action is tested again because an observer may have called unregister() during the emit.
    if (!shortcut.handled && m_action)
        m_action();
}

bool HotkeyManager::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    Q_UNUSED(result);
    if (!m_grabbed || eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    // The top bit of response_type only marks an event sent by another client, so it is masked off
    // before the comparison.
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS)
        return false;
    auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
    // The lock bits are removed so that the state can equal m_grabbedMask, which holds none:
    // Super+Shift with Caps Lock on still matches.
    const quint16 state = press->state & ~(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
    const bool ours = state == m_grabbedMask &&
                      std::find(m_grabbedKeycodes.begin(), m_grabbedKeycodes.end(), press->detail) != m_grabbedKeycodes.end();
    if (!ours)
        return false;
    // The action runs after the event has been handled, never inside it.
    QMetaObject::invokeMethod(this, [self = QPointer<HotkeyManager>(this)] {
        if (self)
            self->trigger();
    }, Qt::QueuedConnection);
    // Tells Qt that the event is consumed, so the press is not handled as ordinary key input as
    // well.
    return true;
}

} // namespace quimo
