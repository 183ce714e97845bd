#include "HotkeySettings.h"

#include "store/SettingsManager.h"
#include "voice/HotkeyManager.h"

#include <QHash>

namespace quimo {

HotkeySettings::HotkeySettings(SettingsManager &settings, QObject *parent) : QObject(parent), m_settings(settings)
{
    for (auto signal : {&SettingsManager::hotkeyEnabledChanged, &SettingsManager::hotkeyModifiersChanged,
                        &SettingsManager::hotkeyKeyCodeChanged})
        connect(&settings, signal, this, &HotkeySettings::changed);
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

void HotkeySettings::toggleRecording()
{
    if (m_recording) {
        stopRecording();
        return;
    }
    m_recording = true;
    emit recordingChanged();
}

void HotkeySettings::stopRecording()
{
    if (!m_recording)
        return;
    m_recording = false;
    emit recordingChanged();
}

bool HotkeySettings::handleKey(int key, int modifiers)
{
    if (!m_recording)
        return false;
    if (key == Qt::Key_Escape) {
        stopRecording();
        return true;
    }
    const quint32 stored = storedModifiers(modifiers);
    const auto code = storedKeyCode(key);
    // A modifier on its own, a key without one, or a key the shortcut cannot
    // be grabbed by: keep waiting for a usable combination.
    if (stored == 0 || !code)
        return true;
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
