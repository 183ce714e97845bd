#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quimo {

// The user's global shortcut. On X11 the key is grabbed on the root window
// (every lock-key variant of it), so that it fires whichever application is in
// front; where no grab is possible (Wayland), `quimo --hotkey` reaches the
// running instance over D-Bus and calls trigger(), for the user to bind in the
// desktop's own shortcut settings. The stored settings keep their key codes
// and modifier flags; a table maps them to X key symbols (Command is Super).
class HotkeyManager : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // Modifier flags as stored in the settings.
    static constexpr quint64 kCommand = 0x100000;
    static constexpr quint64 kOption = 0x80000;
    static constexpr quint64 kControl = 0x40000;
    static constexpr quint64 kShift = 0x20000;
    // The stored key code of Escape, which the banner takes while it listens.
    static constexpr quint16 kEscapeKeyCode = 0x35;
    // The stored key code of Space, which previews the waiting file under the pointer.
    static constexpr quint16 kSpaceKeyCode = 0x31;

    // The object of the preview announcement: an observer sets `handled` to
    // claim the key press (the onboarding step that teaches the shortcut).
    struct PreviewShortcut {
        quint64 modifiers = 0;
        quint16 keyCode = 0;
        bool handled = false;
    };

    explicit HotkeyManager(QObject *parent = nullptr);
    ~HotkeyManager() override;

    // Replaces any earlier registration. False when no grab was made (no X11
    // display, or the key is taken); the action still runs on trigger().
    bool registerHotkey(quint64 modifiers, quint16 keyCode, std::function<void()> action);
    void unregister();
    bool isGrabbed() const { return m_grabbed; }
    // Whether this session allows a global grab at all.
    static bool grabAvailable();
    // Tries a combination on the desktop and gives it straight back: whether
    // another program holds it. A grab of our own on the same combination is
    // replaced and released too, so the caller registers again afterwards.
    enum class Probe { free, taken, unavailable };
    static Probe probeGrab(quint64 modifiers, quint16 keyCode);

    // Announces the shortcut, then runs the action unless an observer claimed it.
    void trigger();

    // The screen that teaches the shortcut takes it while it shows, so that
    // pressing it anywhere reaches that screen (through `previewShortcut`)
    // even before the application has registered it; the application's own
    // registration, when there is one, is kept and simply announced. Claiming
    // again with another combination moves the claim; release gives back only
    // what the claim itself took.
    void claimForPreview(quint64 modifiers, quint16 keyCode);
    void releasePreview();
    bool claimedForPreview() const { return m_previewClaim; }

    // The X key symbol of a stored key code; nothing for an unknown code.
    static std::optional<quint32> keysymForKeyCode(quint16 keyCode);
    // The stored key code of an X key symbol (letters in either case);
    // nothing for a key the shortcut table does not hold.
    static std::optional<quint16> keyCodeForKeysym(quint32 keysym);
    // The X modifier mask of stored modifier flags (other bits ignored).
    static quint16 x11Modifiers(quint64 modifiers);
    // The event-hot-key form of the flags, as the registration line logs it.
    static quint32 carbonModifiers(quint64 modifiers);
    // "Super+Shift+K": how the settings show a shortcut.
    static QString shortcutText(quint64 modifiers, quint16 keyCode);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    // Posted just before the action would run.
    void previewShortcut(quimo::HotkeyManager::PreviewShortcut *shortcut);

private:
    void ungrab();

    std::function<void()> m_action;
    quint64 m_modifiers = 0;
    quint16 m_keyCode = 0;
    bool m_grabbed = false;
    bool m_filterInstalled = false;
    // The registration is the preview claim's, not the application's.
    bool m_previewClaim = false;
    std::vector<quint8> m_grabbedKeycodes;
    quint16 m_grabbedMask = 0;
};

} // namespace quimo
