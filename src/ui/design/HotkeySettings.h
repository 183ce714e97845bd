#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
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
    // Why the last combination was not taken ("" when none was refused).
    Q_PROPERTY(QString refusal READ refusal NOTIFY refusalChanged)
    // Whether this session lets Quimo take a global shortcut at all; where it
    // does not, the desktop's own keyboard settings run `quimo --hotkey`.
    Q_PROPERTY(bool grabAvailable READ grabAvailable NOTIFY changed)
    // The shortcut is not the default Super+\ (Reset is offered).
    Q_PROPERTY(bool custom READ custom NOTIFY changed)
    // The lesson's recorder (the first run's shortcut step) shows the keys
    // held while recording ("" until a key goes down with a modifier).
    Q_PROPERTY(QString heldText READ heldText NOTIFY heldChanged)

public:
    // What trying a combination on the desktop found.
    enum class GrabCheck { free, taken, unavailable };
    using GrabProbe = std::function<GrabCheck(quint64 modifiers, quint16 keyCode)>;

    explicit HotkeySettings(SettingsManager &settings, QObject *parent = nullptr);

    // Settings commit on the key-down of the first key pressed with a
    // modifier and register the shortcut again at once. The lesson shows the
    // held keys, commits when the captured key is released, writes a log line
    // for every event and leaves the registration to the start-up; in a
    // preview it keeps the shortcut to itself and writes no setting.
    enum class Style { settings, lesson };
    void setStyle(Style style) { m_style = style; }
    void setPreviewOnly(bool previewOnly);
    // The shortcut in force: the preview's own once one was recorded there.
    quint64 modifiers() const;
    quint16 keyCode() const;
    QString heldText() const;

    // For tests: how a combination is tried (the X server otherwise).
    void setGrabProbe(GrabProbe probe);
    QString refusal() const { return m_refusal; }
    bool grabAvailable() const { return m_grabAvailable; }
    bool custom() const;

    bool enabled() const;
    void setEnabled(bool value);
    bool recording() const { return m_recording; }
    QString displayString() const;

    // The chip: starts recording, or stops a running one without writing.
    Q_INVOKABLE void toggleRecording();
    // Back to Super+\.
    Q_INVOKABLE void resetToDefault();
    // Leaving the screen ends a recording; nothing is written.
    Q_INVOKABLE void stopRecording();
    // A key press while recording (Qt key and modifiers). True when it was
    // consumed, which is every press while recording.
    Q_INVOKABLE bool handleKey(int key, int modifiers);
    // The same, with the key's native scan code: a layout without Latin
    // letters names the key by its position instead.
    Q_INVOKABLE bool handleKeyWithScanCode(int key, int modifiers, quint32 scanCode);
    // A key release while recording; the lesson commits on the release of the
    // captured key. True when it was consumed.
    Q_INVOKABLE bool handleKeyRelease(int key, int modifiers, quint32 scanCode);

    // The stored form of a Qt key press: the key code of the shortcut table,
    // nothing for a key it does not hold. Shifted symbols read as their key.
    static std::optional<quint16> storedKeyCode(int qtKey);
    static quint32 storedModifiers(int qtModifiers);
    // The stored key code of an X key code (the key's position on a US
    // keyboard), for keys whose Qt key names a non-Latin letter.
    static std::optional<quint16> storedKeyCodeForScanCode(quint32 scanCode);

signals:
    void changed();
    void recordingChanged();
    void refusalChanged();
    void heldChanged();

private:
    void applied();

    void setRefusal(const QString &text);
    bool lessonKeyDown(int key, int modifiers, quint32 scanCode);
    void setHeld(quint32 modifiers, std::optional<quint16> keyCode, quint32 captured);
    static std::optional<quint16> keyCodeOf(int key, quint32 scanCode);
    // Commits a combination unless the desktop already holds it.
    void take(quint32 modifiers, quint16 keyCode);
    void commit(quint32 modifiers, quint16 keyCode);

    SettingsManager &m_settings;
    bool m_recording = false;
    GrabProbe m_probe;
    bool m_grabAvailable = true;
    QString m_refusal;
    Style m_style = Style::settings;
    bool m_previewOnly = false;
    std::optional<quint64> m_previewModifiers;
    std::optional<quint16> m_previewKeyCode;
    quint32 m_heldModifiers = 0;
    std::optional<quint16> m_heldKeyCode;
    quint32 m_capturedModifiers = 0;
};

} // namespace quimo
