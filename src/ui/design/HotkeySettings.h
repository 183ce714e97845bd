#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quimo {

class SettingsManager;

// The global shortcut: the on/off switch and the recorder, shared by the
// settings screen and the first run. A change of either goes through the
// settings' hotkey change handler, so the
// shortcut is taken (or given back) at once, not at the next start. The
// recorder takes the first key pressed with Super, Ctrl, Alt or Shift; Escape
// cancels; a key without one of them is swallowed and recording goes on.
class HotkeySettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screen that shows the shortcut")
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)
    Q_PROPERTY(QString displayString READ displayString NOTIFY changed)

public:
    explicit HotkeySettings(SettingsManager &settings, QObject *parent = nullptr);

    bool enabled() const;
    void setEnabled(bool value);
    bool recording() const { return m_recording; }
    QString displayString() const;

    // The chip: starts recording, or stops a running one without writing.
    Q_INVOKABLE void toggleRecording();
    // Leaving the screen ends a recording; nothing is written.
    Q_INVOKABLE void stopRecording();
    // A key press while recording (Qt key and modifiers). True when it was
    // consumed, which is every press while recording.
    Q_INVOKABLE bool handleKey(int key, int modifiers);

    // The stored form of a Qt key press: the key code of the shortcut table,
    // nothing for a key it does not hold. Shifted symbols read as their key.
    static std::optional<quint16> storedKeyCode(int qtKey);
    static quint32 storedModifiers(int qtModifiers);

signals:
    void changed();
    void recordingChanged();

private:
    void applied();

    SettingsManager &m_settings;
    bool m_recording = false;
};

} // namespace quimo
