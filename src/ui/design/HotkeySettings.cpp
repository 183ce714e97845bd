/*
 * Records a keyboard shortcut from key events and stores it, either in the settings or as a
 * preview that leaves the settings alone. Key events count only while recording. In the lesson
 * style a press captures the combination and the release of that key submits it; otherwise the
 * press submits it at once. Both ways end in take(), which asks the grab probe, then commit() and
 * stopRecording(). Keys are translated by name first and by position second, and reads prefer the
 * preview values over the saved ones.
 */
#include "HotkeySettings.h"

#include "core/Log.h"
#include "store/SettingsManager.h"
#include "voice/HotkeyManager.h"

#include <QHash>

namespace quimo {

namespace {
const QString kRecorderLog = QStringLiteral("HotkeyRec");

// The stored flag a modifier key itself stands for; nothing for another key.
std::optional<quint32> modifierOfKey(int key)
{
    // Zero and nothing differ: Caps Lock and the like give 0, which still counts as a modifier key
    // but adds no flag, while an ordinary key gives nothing.
    switch (key) {
    case Qt::Key_Shift:
        return SettingsManager::kShiftFlag;
    case Qt::Key_Control:
        return SettingsManager::kControlFlag;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return SettingsManager::kOptionFlag;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return SettingsManager::kCommandFlag;
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return 0u;
    default:
        return std::nullopt;
    }
}
} // namespace

HotkeySettings::HotkeySettings(SettingsManager &settings, QObject *parent) : QObject(parent), m_settings(settings)
{
    // The default probe asks the real HotkeyManager; setGrabProbe() can replace it. `settings` is
    // kept by reference and must outlive this object.
    setGrabProbe([](quint64 modifiers, quint16 keyCode) {
        switch (HotkeyManager::probeGrab(modifiers, keyCode)) {
        case HotkeyManager::Probe::free:
            return GrabCheck::free;
        case HotkeyManager::Probe::taken:
            return GrabCheck::taken;
        case HotkeyManager::Probe::unavailable:
            break;
        }
        return GrabCheck::unavailable;
    });
    // A change made to the saved shortcut elsewhere is passed on too, not only one made through
    // this object.
    for (auto signal : {&SettingsManager::hotkeyEnabledChanged, &SettingsManager::hotkeyModifiersChanged,
                        &SettingsManager::hotkeyKeyCodeChanged})
        connect(&settings, signal, this, &HotkeySettings::changed);
}

void HotkeySettings::setGrabProbe(GrabProbe probe)
{
    m_probe = std::move(probe);
    // Asked with the default shortcut: only whether any grab is possible.
    m_grabAvailable = m_probe(SettingsManager::kCommandFlag, 42) != GrabCheck::unavailable;
    emit changed();
}

void HotkeySettings::setRefusal(const QString &text)
{
    if (text == m_refusal)
        return;
    m_refusal = text;
    emit refusalChanged();
}

bool HotkeySettings::enabled() const { return m_settings.hotkeyEnabled(); }

void HotkeySettings::setEnabled(bool value)
{
    if (value == m_settings.hotkeyEnabled())
        return;
    m_settings.setHotkeyEnabled(value);
    // Switching off must give the key back now, switching on take it now.
    applied();
}

void HotkeySettings::setPreviewOnly(bool previewOnly)
{
    if (previewOnly == m_previewOnly)
        return;
    // Switching in either direction drops the preview values, so the saved shortcut shows again.
    m_previewOnly = previewOnly;
    m_previewModifiers.reset();
    m_previewKeyCode.reset();
    emit changed();
}

quint64 HotkeySettings::modifiers() const
{
    return m_previewModifiers.value_or(m_settings.hotkeyModifiers());
}

quint16 HotkeySettings::keyCode() const
{
    return m_previewKeyCode.value_or(m_settings.hotkeyKeyCode());
}

QString HotkeySettings::displayString() const
{
    return HotkeyManager::shortcutText(modifiers(), keyCode());
}

QString HotkeySettings::heldText() const
{
    // Modifiers alone give an empty text; it takes a held key as well.
    return m_recording && m_heldKeyCode ? HotkeyManager::shortcutText(m_heldModifiers, *m_heldKeyCode) : QString();
}

bool HotkeySettings::custom() const
{
    return modifiers() != SettingsManager::kCommandFlag || keyCode() != 42;
}

void HotkeySettings::resetToDefault()
{
    // Judged by the shortcut shown, so in preview the preview values decide, not the saved ones.
    if (!custom())
        return;
    setRefusal(QString());
    if (m_previewOnly) {
        m_previewModifiers = SettingsManager::kCommandFlag;
        m_previewKeyCode = 42;
        emit changed();
        return;
    }
    m_settings.setHotkeyModifiers(SettingsManager::kCommandFlag);
    m_settings.setHotkeyKeyCode(42);
    // Called after both values are written, so the callback finds a complete pair. The lesson
    // style saves without calling it.
    if (m_style == Style::settings)
        applied();
}

void HotkeySettings::toggleRecording()
{
    if (m_recording) {
        stopRecording();
        return;
    }
    if (m_style == Style::lesson)
        Log::info(kRecorderLog, QStringLiteral("starting (3 monitors)"));
    m_recording = true;
    // Clears what an earlier recording may have left, so a stray release cannot submit an old
    // combination.
    setHeld(0, std::nullopt, 0);
    setRefusal(QString());
    emit recordingChanged();
    // The recorder's three listeners (modifier changes, key down, key up) are
    // the chip's own key handlers, in place while it records.
    if (m_style == Style::lesson)
        Log::info(kRecorderLog, QStringLiteral("3 monitors installed"));
}

void HotkeySettings::stopRecording()
{
    if (!m_recording)
        return;
    m_recording = false;
    setHeld(0, std::nullopt, 0);
    emit recordingChanged();
    if (m_style == Style::lesson)
        Log::info(kRecorderLog, QStringLiteral("monitors removed"));
}

void HotkeySettings::setHeld(quint32 modifiers, std::optional<quint16> keyCode, quint32 captured)
{
    // The text is compared before and after, so a change to the captured modifiers alone, or to
    // modifiers with no key held, emits nothing.
    const QString before = heldText();
    m_heldModifiers = modifiers;
    m_heldKeyCode = keyCode;
    m_capturedModifiers = captured;
    if (heldText() != before)
        emit heldChanged();
}

std::optional<quint16> HotkeySettings::keyCodeOf(int key, quint32 scanCode)
{
    // The name wins and the position is the fallback. A key value of 0x419 is in none of the name
    // ranges, but with scan code 24 it resolves through 'q'. A scan code of 0 means none was
    // given.
    auto code = storedKeyCode(key);
    if (!code && scanCode != 0)
        code = storedKeyCodeForScanCode(scanCode);
    return code;
}

void HotkeySettings::take(quint32 modifiers, quint16 keyCode)
{
    // A combination the desktop holds would never reach Quimo: refused, and
    // the recording goes on.
    if (m_probe && m_probe(modifiers, keyCode) == GrabCheck::taken) {
        setRefusal(QStringLiteral("%1 is already used by your desktop or another app. Try another shortcut.")
                       .arg(HotkeyManager::shortcutText(modifiers, keyCode)));
        return;
    }
    // Reached for `free` and for `unavailable` alike: where the probe cannot tell, the combination
    // is accepted.
    setRefusal(QString());
    commit(modifiers, keyCode);
    stopRecording();
}

bool HotkeySettings::lessonKeyDown(int key, int modifiers, quint32 scanCode)
{
    const quint32 stored = storedModifiers(modifiers);
    if (const auto modifier = modifierOfKey(key)) {
        // A modifier going down: what is held now, shown live.
        const quint32 held = stored | *modifier;
        Log::info(kRecorderLog, QStringLiteral("flagsChanged \u2192 0x%1").arg(held, 0, 16));
        setHeld(held, m_heldKeyCode, m_capturedModifiers);
        return true;
    }
    const auto code = keyCodeOf(key, scanCode);
    Log::info(kRecorderLog, QStringLiteral("keyDown keyCode=%1 mods=0x%2").arg(code ? int(*code) : -1).arg(stored, 0, 16));
    // Tested before the check for modifiers, which would otherwise swallow a plain Escape as a key
    // to wait past.
    if (key == Qt::Key_Escape) {
        Log::info(kRecorderLog, QStringLiteral("Esc \u2014 cancel"));
        stopRecording();
        return true;
    }
    if (stored == 0) {
        Log::info(kRecorderLog, QStringLiteral("no modifiers \u2014 waiting"));
        return true;
    }
    // A key the shortcut cannot be grabbed by is not captured.
    if (!code)
        return true;
    // The modifiers are kept a second time as the captured set. Later modifier presses and
    // releases change only the held set, and another usable key press replaces both.
    setHeld(stored, *code, stored);
    return true;
}

bool HotkeySettings::handleKeyRelease(int key, int modifiers, quint32 scanCode)
{
    // Outside the lesson style the press has already done the work; a release is merely reported
    // as handled while recording goes on.
    if (!m_recording || m_style != Style::lesson)
        return m_recording;
    if (const auto modifier = modifierOfKey(key)) {
        // The opposite of a press: the event may still list the modifier being let go, so its flag
        // is removed.
        const quint32 held = storedModifiers(modifiers) & ~*modifier;
        Log::info(kRecorderLog, QStringLiteral("flagsChanged \u2192 0x%1").arg(held, 0, 16));
        setHeld(held, m_heldKeyCode, m_capturedModifiers);
        return true;
    }
    const auto code = keyCodeOf(key, scanCode);
    // Only the last captured key ends the recording. With A then B pressed, letting go of A does
    // nothing and letting go of B submits.
    if (!m_heldKeyCode || !code || *code != *m_heldKeyCode)
        return true;
    // The key that ends the recording, with the modifiers held when it went
    // down: letting go of a modifier first changes nothing.
    const quint32 captured = m_capturedModifiers;
    // This resets the captured modifiers, hence the copy above. If take() refuses the combination,
    // the next press starts afresh.
    setHeld(m_heldModifiers, std::nullopt, 0);
    if (captured == 0) {
        Log::info(kRecorderLog, QStringLiteral("keyUp without captured mods \u2014 skip commit"));
        return true;
    }
    take(captured, *code);
    return true;
}

void HotkeySettings::commit(quint32 modifiers, quint16 keyCode)
{
    // Preview values live in this object only; neither the settings nor the callback is touched.
    if (m_previewOnly) {
        m_previewModifiers = modifiers;
        m_previewKeyCode = keyCode;
        Log::info(QString(), QStringLiteral("HotkeyRec COMMIT (preview-local) keyCode=%1 mods=0x%2").arg(keyCode).arg(modifiers, 0, 16));
        emit changed();
        return;
    }
    m_settings.setHotkeyModifiers(modifiers);
    m_settings.setHotkeyKeyCode(keyCode);
    if (m_style == Style::lesson)
        Log::info(QString(), QStringLiteral("HotkeyRec COMMIT (saved) keyCode=%1 mods=0x%2").arg(keyCode).arg(modifiers, 0, 16));
    else
        applied();
}

// Without a scan code there is no fallback by position, so a key is known by its name or not at
// all.
bool HotkeySettings::handleKey(int key, int modifiers) { return handleKeyWithScanCode(key, modifiers, 0); }

bool HotkeySettings::handleKeyWithScanCode(int key, int modifiers, quint32 scanCode)
{
    // False tells the caller that the key was not used here.
    if (!m_recording)
        return false;
    if (m_style == Style::lesson)
        return lessonKeyDown(key, modifiers, scanCode);
    if (key == Qt::Key_Escape) {
        stopRecording();
        return true;
    }
    const quint32 stored = storedModifiers(modifiers);
    const auto code = keyCodeOf(key, scanCode);
    // A modifier on its own, a key without one, or a key the shortcut cannot
    // be grabbed by: keep waiting for a usable combination.
    if (stored == 0 || !code)
        return true;
    take(stored, *code);
    return true;
}

void HotkeySettings::applied()
{
    // The callback is optional; without one the settings are changed and nothing more happens.
    if (m_settings.onHotkeyChanged)
        m_settings.onHotkeyChanged();
}

quint32 HotkeySettings::storedModifiers(int qtModifiers)
{
    // Other Qt bits, such as the keypad one, are dropped, so a keypad key pressed alone counts as
    // having no modifier.
    quint32 out = 0;
    if (qtModifiers & Qt::MetaModifier)
        out |= SettingsManager::kCommandFlag;
    if (qtModifiers & Qt::AltModifier)
        out |= SettingsManager::kOptionFlag;
    if (qtModifiers & Qt::ControlModifier)
        out |= SettingsManager::kControlFlag;
    if (qtModifiers & Qt::ShiftModifier)
        out |= SettingsManager::kShiftFlag;
    return out;
}

std::optional<quint16> HotkeySettings::storedKeyCodeForScanCode(quint32 scanCode)
{
    // X key codes (evdev + 8) of the keys the shortcut table holds, named by
    // what they carry on a US keyboard; the position stays whatever the layout.
    static const QHash<quint32, char> positions{
        {10, '1'},  {11, '2'},  {12, '3'},  {13, '4'},  {14, '5'},  {15, '6'},  {16, '7'},  {17, '8'},
        {18, '9'},  {19, '0'},  {20, '-'},  {21, '='},  {24, 'q'},  {25, 'w'},  {26, 'e'},  {27, 'r'},
        {28, 't'},  {29, 'y'},  {30, 'u'},  {31, 'i'},  {32, 'o'},  {33, 'p'},  {34, '['},  {35, ']'},
        {38, 'a'},  {39, 's'},  {40, 'd'},  {41, 'f'},  {42, 'g'},  {43, 'h'},  {44, 'j'},  {45, 'k'},
        {46, 'l'},  {47, ';'},  {48, '\''}, {49, '`'},  {51, '\\'}, {52, 'z'},  {53, 'x'},  {54, 'c'},
        {55, 'v'},  {56, 'b'},  {57, 'n'},  {58, 'm'},  {59, ','},  {60, '.'},  {61, '/'},  {65, ' '},
    };
    const auto it = positions.find(scanCode);
    if (it == positions.end())
        return std::nullopt;
    // For these characters the X keysym equals the character code: scan code 24 gives 'q', passed
    // on as 0x71.
    return HotkeyManager::keyCodeForKeysym(quint32(it.value()));
}

std::optional<quint16> HotkeySettings::storedKeyCode(int qtKey)
{
    // With Shift held Qt names the symbol; the shortcut names the key.
    static const QHash<int, char> unshifted{
        {Qt::Key_Exclam, '1'},     {Qt::Key_At, '2'},         {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'},
        {Qt::Key_Percent, '5'},    {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'},  {Qt::Key_Asterisk, '8'},
        {Qt::Key_ParenLeft, '9'},  {Qt::Key_ParenRight, '0'}, {Qt::Key_Underscore, '-'}, {Qt::Key_Plus, '='},
        {Qt::Key_BraceLeft, '['},  {Qt::Key_BraceRight, ']'}, {Qt::Key_Bar, '\\'},       {Qt::Key_Colon, ';'},
        {Qt::Key_QuoteDbl, '\''},  {Qt::Key_Less, ','},       {Qt::Key_Greater, '.'},    {Qt::Key_Question, '/'},
        {Qt::Key_AsciiTilde, '`'},
    };
    // Qt reports Shift+Tab as Backtab, so both names lead to the same key, as Return and Enter do.
    static const QHash<int, quint32> special{
        {Qt::Key_Return, 0xff0d}, {Qt::Key_Enter, 0xff0d}, {Qt::Key_Tab, 0xff09},  {Qt::Key_Backtab, 0xff09},
        {Qt::Key_Backspace, 0xff08}, {Qt::Key_Left, 0xff51}, {Qt::Key_Up, 0xff52}, {Qt::Key_Right, 0xff53},
        {Qt::Key_Down, 0xff54},
    };
    quint32 keysym = 0;
    // The order matters: '!' is 0x21 and would also pass the printable range below, but has to
    // become '1' (0x31) first. Letters come from Qt in upper case, so A is passed on as 0x41,
    // while the position table gives 0x61. F5 becomes 0xffbe + 4 = 0xffc2.
    if (const auto it = unshifted.find(qtKey); it != unshifted.end())
        keysym = quint32(it.value());
    else if (const auto sp = special.find(qtKey); sp != special.end())
        keysym = sp.value();
    else if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        keysym = 0xffbe + quint32(qtKey - Qt::Key_F1);
    else if (qtKey >= 0x20 && qtKey <= 0x7e)
        keysym = quint32(qtKey);
    else
        return std::nullopt;
    return HotkeyManager::keyCodeForKeysym(keysym);
}

} // namespace quimo
