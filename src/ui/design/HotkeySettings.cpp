#include "HotkeySettings.h"

#include "store/SettingsManager.h"
#include "voice/HotkeyManager.h"

#include <QHash>

namespace quimo {

HotkeySettings::HotkeySettings(SettingsManager &settings, QObject *parent) : QObject(parent), m_settings(settings)
{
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

QString HotkeySettings::displayString() const
{
    return HotkeyManager::shortcutText(m_settings.hotkeyModifiers(), m_settings.hotkeyKeyCode());
}

bool HotkeySettings::custom() const
{
    return m_settings.hotkeyModifiers() != SettingsManager::kCommandFlag || m_settings.hotkeyKeyCode() != 42;
}

void HotkeySettings::resetToDefault()
{
    if (!custom())
        return;
    m_settings.setHotkeyModifiers(SettingsManager::kCommandFlag);
    m_settings.setHotkeyKeyCode(42);
    setRefusal(QString());
    applied();
}

void HotkeySettings::toggleRecording()
{
    if (m_recording) {
        stopRecording();
        return;
    }
    m_recording = true;
    setRefusal(QString());
    emit recordingChanged();
}

void HotkeySettings::stopRecording()
{
    if (!m_recording)
        return;
    m_recording = false;
    emit recordingChanged();
}

bool HotkeySettings::handleKey(int key, int modifiers) { return handleKeyWithScanCode(key, modifiers, 0); }

bool HotkeySettings::handleKeyWithScanCode(int key, int modifiers, quint32 scanCode)
{
    if (!m_recording)
        return false;
    if (key == Qt::Key_Escape) {
        stopRecording();
        return true;
    }
    const quint32 stored = storedModifiers(modifiers);
    auto code = storedKeyCode(key);
    if (!code && scanCode != 0)
        code = storedKeyCodeForScanCode(scanCode);
    // A modifier on its own, a key without one, or a key the shortcut cannot
    // be grabbed by: keep waiting for a usable combination.
    if (stored == 0 || !code)
        return true;
    if (m_probe && m_probe(stored, *code) == GrabCheck::taken) {
        setRefusal(QStringLiteral("%1 is already used by your desktop or another app. Try another shortcut.")
                       .arg(HotkeyManager::shortcutText(stored, *code)));
        return true;
    }
    setRefusal(QString());
    m_settings.setHotkeyModifiers(stored);
    m_settings.setHotkeyKeyCode(*code);
    applied();
    stopRecording();
    return true;
}

void HotkeySettings::applied()
{
    if (m_settings.onHotkeyChanged)
        m_settings.onHotkeyChanged();
}

quint32 HotkeySettings::storedModifiers(int qtModifiers)
{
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
    static const QHash<int, quint32> special{
        {Qt::Key_Return, 0xff0d}, {Qt::Key_Enter, 0xff0d}, {Qt::Key_Tab, 0xff09},  {Qt::Key_Backtab, 0xff09},
        {Qt::Key_Backspace, 0xff08}, {Qt::Key_Left, 0xff51}, {Qt::Key_Up, 0xff52}, {Qt::Key_Right, 0xff53},
        {Qt::Key_Down, 0xff54},
    };
    quint32 keysym = 0;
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
